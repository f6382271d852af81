// `tabvance-cli export` in-process on documents built here: a table of arguments, exit status,
// what standard error says, and the output read back by independent readers (openpyxl for
// .xlsx, Python's csv module for .csv and for what standard output carried).

#include "tests/cli/clirun.h"
#include "tests/support/docxbuilder.h"
#include "tests/support/python.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <memory>
#include <optional>
#include <sstream>

using clitest::joined;
using clitest::runCli;

namespace {

namespace fs = std::filesystem;

// The documents every case reads:
//   docs/a.docx      "Alpha one", a table Name|Qty / apple|12%
//   docs/b.docx      "leftcommaright", "up none down", a table Name|Qty / pear|1,234.50
//   docs/notes.txt   "x y"
//   docs/sub/c.docx  "Gamma", a table Name|Qty / =1+2|007
//   broken/broken.docx, broken/fine.docx ("fine"), empty/
class CliExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testsupport::TempDir;
        const fs::path docs = *s_dir / "docs";
        using testsupport::paragraphXml;
        using testsupport::tableXml;
        testsupport::DocxBuilder()
            .body(paragraphXml("Alpha one") + tableXml({{"Name", "Qty"}, {"apple", "12%"}}))
            .write(docs / "a.docx");
        testsupport::DocxBuilder()
            .body(paragraphXml("leftcommaright") + paragraphXml("up none down") +
                  tableXml({{"Name", "Qty"}, {"pear", "1,234.50"}}))
            .write(docs / "b.docx");
        testsupport::writeFile(docs / "notes.txt", "x y\n");
        testsupport::DocxBuilder()
            .body(paragraphXml("Gamma") + tableXml({{"Name", "Qty"}, {"=1+2", "007"}}))
            .write(docs / "sub" / "c.docx");
        testsupport::writeFile(*s_dir / "broken" / "broken.docx", std::string("PK\x03\x04 not really", 16));
        testsupport::DocxBuilder().body(paragraphXml("fine")).write(*s_dir / "broken" / "fine.docx");
        fs::create_directories(*s_dir / "empty");
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // The arguments with $A, $B, $C, $NOTES, $DOCS, $BROKEN, $EMPTY, $MISSING (fixtures) and
    // $OUT (out in this case's own folder) replaced.
    std::vector<std::string> expand(const std::vector<std::string>& args) const {
        const std::pair<std::string, fs::path> names[] = {
            // no name before one it begins
            {"$NOTES", *s_dir / "docs" / "notes.txt"},
            {"$DOCS", *s_dir / "docs"},
            {"$BROKEN", *s_dir / "broken"},
            {"$EMPTY", *s_dir / "empty"},
            {"$MISSING", *s_dir / "no-such.docx"},
            {"$OUT", m_out / "out"},
            {"$A", *s_dir / "docs" / "a.docx"},
            {"$B", *s_dir / "docs" / "b.docx"},
            {"$C", *s_dir / "docs" / "sub" / "c.docx"},
        };
        std::vector<std::string> out;
        for (std::string a : args) {
            for (const auto& [token, path] : names) {
                if (const auto at = a.find(token); at != std::string::npos) {
                    a.replace(at, token.size(), path.string());
                    break;
                }
            }
            out.push_back(a);
        }
        return out;
    }

    // What sheets.py reads from a file.
    std::string readBack(const fs::path& file) {
        static const std::optional<std::string> python = testsupport::pythonWith("openpyxl");
        if (!python)
            return "(no python3 with openpyxl)";
        return testsupport::runPython(*python, TABVANCE_SOURCE_DIR "/tests/cli/sheets.py", {file.string()});
    }

    // A fresh folder for the output.
    void newOutputFolder() {
        m_outDir = std::make_unique<testsupport::TempDir>();
        m_out = m_outDir->path();
    }

    static testsupport::TempDir* s_dir;
    std::unique_ptr<testsupport::TempDir> m_outDir = std::make_unique<testsupport::TempDir>();
    fs::path m_out = m_outDir->path();
};
testsupport::TempDir* CliExport::s_dir = nullptr;

struct ExportCase {
    std::vector<std::string> args; // after "export"
    int status;
    const char* err;     // a fragment of standard error ("" : standard error stays empty)
    const char* summary; // a fragment of the summary line, on standard output (or error with -o -)
    const char*
        output; // the written file, or standard output, as sheets.py reads it; nullptr: nothing written
};

const char* const kTablesAB =
    "== Sheet1\n"
    "[\"Name\", \"Qty\"]\n[\"apple\", 0.12]\n[]\n[\"Name\", \"Qty\"]\n[\"pear\", 1234.5]\n";

const ExportCase kCases[] = {
    // Tables, one sheet, .xlsx; the jobs do not change the result.
    {{"--tables", "-o", "$OUT.xlsx", "$A", "$B"},
     0,
     "",
     "Exported 2 of 2 documents to $OUT.xlsx\n",
     kTablesAB},
    {{"--tables", "--jobs", "0", "-o", "$OUT.xlsx", "$A", "$B"},
     0,
     "",
     "Exported 2 of 2 documents",
     kTablesAB},
    {{"--jobs=3", "--tables", "--output=$OUT.xlsx", "$A", "$B"},
     0,
     "",
     "Exported 2 of 2 documents",
     kTablesAB},
    {{"--tables", "--layout", "single", "--output", "$OUT.xlsx", "$A", "$B"},
     0,
     "",
     "Exported 2 of 2",
     kTablesAB},
    // Tables, a sheet per table, named after the document.
    {{"--tables", "--layout", "per-file", "-o", "$OUT.xlsx", "$A", "$B"},
     0,
     "",
     "Exported 2 of 2 documents",
     "== bdocx_1\n[\"Name\", \"Qty\"]\n[\"pear\", 1234.5]\n== adocx_1\n[\"Name\", \"Qty\"]\n[\"apple\", "
     "0.12]\n"
     "== Sheet1\n"},
    {{"--tables", "--layout=per-file", "-o", "$OUT.xlsx", "$A"},
     0,
     "",
     "Exported 1 of 1 documents",
     "== adocx_1\n[\"Name\", \"Qty\"]\n[\"apple\", 0.12]\n== Sheet1\n"},
    // Whole text, split at the words' characters or at any text, to a .csv file: every record
    // as wide as the sheet's used range.
    {{"--split", "space", "-o", "$OUT.csv", "$A"},
     0,
     "",
     "Exported 1 of 1 documents to $OUT.csv",
     "== csv\n[\"Alpha\", \"one\"]\n[\"Name\", \"\"]\n[\"Qty\", \"\"]\n[\"apple\", \"\"]\n[\"12%\", \"\"]\n"},
    {{"--split=comma", "-o", "$OUT.csv", "$B"},
     0,
     "",
     "Exported 1 of 1",
     "== csv\n[\"leftcommaright\", \"\"]\n[\"up none down\", \"\"]\n[\"Name\", \"\"]\n[\"Qty\", "
     "\"\"]\n[\"pear\", \"\"]\n"
     "[\"1\", \"234.50\"]\n"},
    {{"--split-text", "comma", "-o", "$OUT.csv", "$B"},
     0,
     "",
     "Exported 1 of 1",
     "== csv\n[\"left\", \"right\"]\n[\"up none down\", \"\"]\n[\"Name\", \"\"]\n[\"Qty\", \"\"]\n[\"pear\", "
     "\"\"]\n"
     "[\"1,234.50\", \"\"]\n"},
    {{"--split-text=none", "-o", "$OUT.csv", "$B"},
     0,
     "",
     "Exported 1 of 1",
     "== csv\n[\"leftcommaright\", \"\"]\n[\"up \", \" down\"]\n[\"Name\", \"\"]\n[\"Qty\", "
     "\"\"]\n[\"pear\", \"\"]\n"
     "[\"1,234.50\", \"\"]\n"},
    {{"--split-text=tab", "-o", "$OUT.csv", "$A"},
     0,
     "",
     "Exported 1 of 1",
     "== csv\n[\"Alpha one\"]\n[\"Name\"]\n[\"Qty\"]\n[\"apple\"]\n[\"12%\"]\n"},
    {{"--split", "none", "-o", "$OUT.csv", "$A"},
     0,
     "",
     "Exported 1 of 1",
     "== csv\n[\"Alpha one\"]\n[\"Name\"]\n[\"Qty\"]\n[\"apple\"]\n[\"12%\"]\n"},
    {{"--split", "tab", "-o", "$OUT.csv", "$NOTES"}, 0, "", "Exported 1 of 1", "== csv\n[\"x y\"]\n"},
    {{"--split", "e o", "-o", "$OUT.csv", "$A"},
     0,
     "",
     "Exported 1 of 1",
     "== csv\n[\"Alpha one\"]\n[\"Name\"]\n[\"Qty\"]\n[\"apple\"]\n[\"12%\"]\n"},
    {{"--split", "a o", "-o", "$OUT.csv", "$A"},
     0,
     "",
     "Exported 1 of 1",
     "== csv\n[\"Alph\", \"ne\"]\n[\"Name\", \"\"]\n[\"Qty\", \"\"]\n[\"apple\", \"\"]\n[\"12%\", \"\"]\n"},
    // Whole text, a sheet per document (named after it; the new workbook's first sheet stays).
    {{"--layout", "per-file", "-o", "$OUT.xlsx", "$NOTES", "$A"},
     0,
     "",
     "Exported 2 of 2",
     "== adocx\n[\"Alpha one\"]\n[\"Name\"]\n[\"Qty\"]\n[\"apple\"]\n[0.12]\n== notestxt\n[\"x y\"]\n== "
     "Sheet1\n"},
    // CSV on standard output; the summary goes to standard error.
    {{"--tables", "-o", "-", "$C"},
     0,
     "Exported 1 of 1 documents to standard output\n",
     nullptr,
     "== csv\n[\"Name\", \"Qty\"]\n[\"'=1+2\", \"007\"]\n"},
    {{"--output=-", "--split=space", "$A"},
     0,
     "Exported 1 of 1 documents to standard output\n",
     nullptr,
     "== csv\n[\"Alpha\", \"one\"]\n[\"Name\", \"\"]\n[\"Qty\", \"\"]\n[\"apple\", \"\"]\n[\"12%\", \"\"]\n"},
    // Folders, with and without --ext (a leading dot ignored).
    {{"--tables", "-o", "$OUT.xlsx", "$DOCS"}, 0, "", "Exported 4 of 4 documents", nullptr},
    {{"--tables", "--ext", "docx", "-o", "$OUT.xlsx", "$DOCS"}, 0, "", "Exported 3 of 3 documents", nullptr},
    {{"--tables", "--ext=.docx", "-o", "$OUT.xlsx", "$DOCS"}, 0, "", "Exported 3 of 3 documents", nullptr},
    {{"--ext", "txt", "-o", "$OUT.csv", "$DOCS"}, 0, "", "Exported 1 of 1 documents", "== csv\n[\"x y\"]\n"},
    {{"--tables", "--ext", "doc", "-o", "$OUT.xlsx", "$DOCS/sub"},
     0,
     "",
     "Exported 1 of 1 documents",
     "== Sheet1\n[\"Name\", \"Qty\"]\n[\"=1+2\", \"007\"]\n"},
    // A document that fails: reported with its name, the others exported, exit status 1.
    {{"-o", "$OUT.csv", "$BROKEN/fine.docx", "$BROKEN/broken.docx"},
     1,
     "broken.docx",
     "Exported 1 of 2 documents to $OUT.csv (1 failure)",
     "== csv\n[\"fine\"]\n"},
    {{"-o", "$OUT.csv", "$MISSING"},
     1,
     "no-such.docx",
     "Exported 0 of 1 documents to $OUT.csv (1 failure)",
     "== csv\n"},
    {{"-o", "$OUT.xlsx", "$EMPTY"},
     1,
     "no documents found in the inputs",
     "Exported 0 of 0 documents; nothing written",
     nullptr},
    // A result of several sheets does not fit a .csv file: nothing is written.
    {{"--tables", "--layout", "per-file", "-o", "$OUT.csv", "$A", "$B"},
     1,
     "sheets; CSV holds one. Save it as .xlsx instead",
     "Exported 2 of 2 documents; nothing written",
     nullptr},
    // The output's folder is missing.
    {{"-o", "$OUT/missing/out.xlsx", "$A"}, 1, "does not exist", "nothing written", nullptr},
};

TEST_F(CliExport, ArgumentsExitStatusMessagesAndOutput) {
    for (const ExportCase& c : kCases) {
        newOutputFolder();
        std::vector<std::string> args = expand(c.args);
        args.insert(args.begin(), "export");
        SCOPED_TRACE(joined(args));
        const auto r = runCli(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string err = expand({c.err})[0];
        if (err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(err), std::string::npos) << r.err;
        }

        const bool toStandardOutput = std::find(args.begin(), args.end(), "-o") != args.end()
                                          ? *(std::find(args.begin(), args.end(), "-o") + 1) == "-"
                                          : std::find(args.begin(), args.end(), "--output=-") != args.end();
        if (c.summary) {
            EXPECT_NE(r.out.find(expand({c.summary})[0]), std::string::npos) << r.out;
        }

        std::vector<fs::path> written;
        for (const auto& e : fs::directory_iterator(m_out))
            written.push_back(e.path());
        if (toStandardOutput) {
            EXPECT_TRUE(written.empty());
            testsupport::writeFile(m_out / "stdout.csv", r.out);
            if (c.output) {
                EXPECT_EQ(readBack(m_out / "stdout.csv"), c.output);
            }
            EXPECT_EQ(r.out.find("Exported"), std::string::npos) << "the summary stays out of the data";
            continue;
        }
        if (!c.output) {
            if (c.status != 0) {
                EXPECT_TRUE(written.empty()) << written.front();
            }
            continue;
        }
        ASSERT_EQ(written.size(), 1u) << "only the output, no temporary file left";
        EXPECT_EQ(readBack(written.front()), c.output);
    }
}

TEST_F(CliExport, AnExistingOutputIsReplacedOnlyWithForce) {
    testsupport::writeFile(m_out / "out.csv", "earlier");
    const auto refused = runCli(expand({"export", "-o", "$OUT.csv", "$NOTES"}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("exists already; add --force to replace it"), std::string::npos)
        << refused.err;
    EXPECT_EQ(testsupport::readFile(m_out / "out.csv"), "earlier");

    const auto forced = runCli(expand({"export", "--force", "-o", "$OUT.csv", "$NOTES"}));
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(testsupport::readFile(m_out / "out.csv"), "x y\r\n");
}

TEST_F(CliExport, TextThatASpreadsheetWouldRunIsGuardedInEveryCsv) {
    // The same guarded cells in a .csv file and on standard output; the .xlsx keeps the text as
    // it is (a text cell there is never a formula).
    const auto file = runCli(expand({"export", "--tables", "-o", "$OUT.csv", "$C"}));
    ASSERT_EQ(file.status, 0) << file.err;
    const auto piped = runCli(expand({"export", "--tables", "-o", "-", "$C"}));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, "Name,Qty\r\n'=1+2,007\r\n");
    EXPECT_EQ(testsupport::readFile(m_out / "out.csv"), piped.out);
    ASSERT_EQ(runCli(expand({"export", "--tables", "-o", "$OUT.xlsx", "$C"})).status, 0);
    EXPECT_EQ(readBack(m_out / "out.xlsx"), "== Sheet1\n[\"Name\", \"Qty\"]\n[\"=1+2\", \"007\"]\n");
}

// On a terminal, progress goes to standard error and leaves the line clean; standard output
// carries the same CSV as in a pipe, and no progress outside a terminal.
TEST_F(CliExport, ProgressGoesToAStandardErrorThatIsATerminalOnly) {
    const std::vector<std::string> args = expand({"export", "--tables", "-o", "-", "$A", "$B"});
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        std::ostringstream out, err;
        ASSERT_EQ(tabvance::cli::run(args, out, err, terminal), 0) << err.str();
        EXPECT_EQ(out.str(), "Name,Qty\r\napple,12%\r\n,\r\nName,Qty\r\npear,\"1,234.50\"\r\n");
        const std::string progress = "Processing: b.docx (2/2)";
        EXPECT_EQ(err.str().find(progress) != std::string::npos, terminal) << err.str();
        EXPECT_EQ(err.str().find('\r') != std::string::npos, terminal) << err.str();
        const std::string summary = "Exported 2 of 2 documents to standard output\n";
        ASSERT_GE(err.str().size(), summary.size());
        EXPECT_EQ(err.str().substr(err.str().size() - summary.size()), summary)
            << "the summary on a line of its own";
        if (terminal) {
            EXPECT_NE(err.str().find("\r\033[K" + summary), std::string::npos) << err.str();
        }
    }
}

// A document whose text landed cut to the sheet's limits counts as exported; the cut is
// reported and the exit status is 3. The counting belongs to the export engine (ExportSummary's
// cutDocuments and cellsCut); enabled once it fills them.
TEST_F(CliExport, ContentCutToTheSheetLimitsExitsWithThree) {
    testsupport::writeFile(m_out / "long.txt", std::string(40000, 'a') + "\n");
    const auto r = runCli(expand({"export", "-o", "$OUT.xlsx", (m_out / "long.txt").string()}));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("32,767"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Exported 1 of 1 documents to " + (m_out / "out.xlsx").string() + " (1 cell cut)\n"),
              std::string::npos)
        << r.out;
}

// A truncated document is exported as far as it goes, told with its cause, counted apart in
// the summary, and the exit status is 3, as for a cut.
TEST_F(CliExport, ADocumentCutShortIsReadInPartAndExitsWithThree) {
    testsupport::writeFile(m_out / "cut.rtf", "{\\rtf1\\ansi First paragraph\\par Second {\\b bold");
    const auto r = runCli(expand({"export", "-o", "$OUT.csv", "$A", (m_out / "cut.rtf").string()}));
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(
        r.err.find((m_out / "cut.rtf").string() + ": cut.rtf: read in part: the file ends inside a group"),
        std::string::npos)
        << r.err;
    EXPECT_NE(
        r.out.find("Exported 2 of 2 documents to " + (m_out / "out.csv").string() + " (1 read in part)\n"),
        std::string::npos)
        << r.out;
    std::ifstream in(m_out / "out.csv", std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(csv.find("First paragraph\r\nSecond bold"), std::string::npos) << csv;
}

// --source-column and --one-header reach the run (test_options); what the run makes of them
// belongs to the export engine and is checked here once it does.
TEST_F(CliExport, FormsFromOneTemplateBecomeOneListWithTheirFileNames) {
    const auto r = runCli(expand({"export", "--tables", "--layout", "single", "--one-header",
                                  "--source-column", "-o", "$OUT.xlsx", "$A", "$B"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readBack(m_out / "out.xlsx"), "== Sheet1\n[\"a.docx\", \"Name\", \"Qty\"]\n[\"a.docx\", "
                                            "\"apple\", 0.12]\n[\"b.docx\", \"pear\", 1234.5]\n");
}

// Scripts diff two runs: with SOURCE_DATE_EPOCH set, the same inputs give the same bytes, a
// taken sheet name gets the smallest free number instead of a random one, and the workbook states
// the epoch as its creation time. A value that is no time is a usage error, before any reading.
TEST_F(CliExport, TwoRunsOnTheSameInputsWriteTheSameBytes) {
    const testsupport::TempDir copies;
    const fs::path again = copies / "again" / "a.docx";
    const fs::path third = copies / "third" / "a.docx";
    fs::create_directories(again.parent_path());
    fs::create_directories(third.parent_path());
    fs::copy_file(*s_dir / "docs" / "a.docx", again);
    fs::copy_file(*s_dir / "docs" / "a.docx", third);
    const testsupport::ScopedEnv epoch("SOURCE_DATE_EPOCH", "1700000000");
    struct Case {
        std::vector<std::string> args;
        const char* ext;
    };
    const Case cases[] = {
        {{"--tables", "--layout", "per-file", "$DOCS", again.string(), third.string()}, ".xlsx"},
        {{"--split", "space", "--layout", "per-file", "$DOCS", again.string()}, ".xlsx"},
        {{"--tables", "--source-column", "$DOCS", again.string()}, ".csv"},
        {{"--form", "$DOCS"}, ".xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        std::string bytes[2];
        for (int run = 0; run < 2; ++run) {
            newOutputFolder();
            std::vector<std::string> args = {"export", "-o", std::string("$OUT") + c.ext};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const auto r = runCli(expand(args));
            ASSERT_EQ(r.status, 0) << r.err;
            bytes[run] = testsupport::readFile(m_out / (std::string("out") + c.ext));
        }
        ASSERT_FALSE(bytes[0].empty());
        EXPECT_TRUE(bytes[0] == bytes[1]) << "the two runs' files differ";
    }

    // The three documents named a.docx: the first keeps the name, the others take 1 and 2.
    newOutputFolder();
    ASSERT_EQ(runCli(expand({"export", "--tables", "--layout", "per-file", "-o", "$OUT.xlsx", "$A",
                             again.string(), third.string()}))
                  .status,
              0);
    EXPECT_EQ(readBack(m_out / "out.xlsx"), "== 2adocx_1\n[\"Name\", \"Qty\"]\n[\"apple\", 0.12]\n"
                                            "== 1adocx_1\n[\"Name\", \"Qty\"]\n[\"apple\", 0.12]\n"
                                            "== adocx_1\n[\"Name\", \"Qty\"]\n[\"apple\", 0.12]\n"
                                            "== Sheet1\n");
    if (const auto python = testsupport::pythonWith("zipfile")) {
        EXPECT_EQ(testsupport::runPython(*python,
                                         TABVANCE_SOURCE_DIR "/tests/office/workbook/xlsx_created.py",
                                         {(m_out / "out.xlsx").string()}),
                  "created\t2023-11-14T22:13:20Z\nmodified\t2023-11-14T22:13:20Z\n");
    }

    newOutputFolder();
    const testsupport::ScopedEnv wrong("SOURCE_DATE_EPOCH", "2023-11-14");
    const auto refused = runCli(expand({"export", "-o", "$OUT.xlsx", "$A"}));
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("SOURCE_DATE_EPOCH is \"2023-11-14\""), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(m_out / "out.xlsx"));
    // A .csv states no time: the variable does not concern it.
    EXPECT_EQ(runCli(expand({"export", "-o", "$OUT.csv", "$NOTES"})).status, 0);
}

} // namespace
