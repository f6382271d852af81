// `tabvance-cli export --form`: forms filled in from one template, and forms of other makes,
// exported in-process and read back by independent readers (openpyxl, Python's csv module).

#include "tests/cli/clirun.h"
#include "tests/support/docxbuilder.h"
#include "tests/support/formbuilder.h"
#include "tests/support/pdfbuilder.h"
#include "tests/support/python.h"
#include "tests/support/tempdir.h"
#include "tests/support/wordbinarybuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using clitest::joined;
using clitest::runCli;

namespace {

namespace fs = std::filesystem;
namespace form = testsupport::form;

// applications/: one template filled in three ways, and a letter without fields.
// mixed/: two documents called a.docx in two folders, a label/value table form with boxes drawn
// in Wingdings, and a field whose date does not read.
class CliForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testsupport::TempDir;
        const fs::path apps = *s_dir / "applications";
        // anna starts from filledApplicant and then gets two children and notes. The expected rows
        // show that two children give the columns "Child" and "Child (2)", and "Paid" lands in
        // Notes.
        form::Applicant anna = form::filledApplicant("Anna Berg");
        anna.children = {"Ida", "Leo"};
        anna.notes = "Paid";
        // jan is default-constructed and only some fields are set. Unset children come back as
        // null in the .xlsx and "" in the .csv. Notes "1,250" is read as the number 1250 in the
        // .xlsx but stays the text "1,250" in the .csv.
        form::Applicant jan;
        jan.name = "Jan Novák";
        jan.region = "North";
        jan.birthDate = "1985-03-02";
        // birthDate and birthShown are both given. The .xlsx expects a date cell (1985-03-02 with
        // format dd.mm.yyyy), while the .csv expects the shown text 02.03.1985.
        jan.birthShown = "02.03.1985";
        jan.reference = "R-18";
        jan.notes = "1,250";
        // In the .xlsx the row for olga ends after its last filled cell ("Маша"); the cells left
        // empty before it read as null.
        form::Applicant olga; // half filled in: placeholders left
        olga.name = "Ольга Петрова";
        olga.agree = true;
        olga.children = {"Маша"};
        // The three filled documents come from one template, so their fields share the one header
        // kHeader.
        testsupport::DocxBuilder().body(form::applicationForm(anna)).write(apps / "anna.docx");
        testsupport::DocxBuilder().body(form::applicationForm(jan)).write(apps / "jan.docx");
        testsupport::DocxBuilder().body(form::applicationForm(olga)).write(apps / "olga.docx");
        // blank.docx holds no fields. It still counts as exported, is reported as "(1 without form
        // fields)" and gets a row holding only its file name.
        testsupport::DocxBuilder().body(testsupport::paragraphXml("Dear Sir,")).write(apps / "blank.docx");

        // Both a.docx files share a file name, so the export adds a Folder column holding each
        // document's full folder path.
        const fs::path mixed = *s_dir / "mixed";
        // The When field is expected to read back as the text "soon": a date that does not read
        // keeps its text.
        testsupport::DocxBuilder()
            .body(form::paragraph(form::plainText("Id", "1") +
                                  form::datePicker("When", "next week", "dd.MM.yyyy", "soon")))
            .write(mixed / "x" / "a.docx");
        // A check box with an empty name is expected under the column title "Check box", with the
        // value true.
        testsupport::DocxBuilder()
            .body(form::paragraph(form::plainText("Id", "2") + form::checkBox("", true)))
            .write(mixed / "y" / "a.docx");
        // The label/value table only becomes form columns with --form-tables. With --form alone,
        // labels.docx counts as a document without form fields.
        testsupport::DocxBuilder()
            .body(form::labelTable({{"Name:", form::run("Eve")},
                                    {"Member", form::symbol("Wingdings", "F0FE")},
                                    {"Retired", form::symbol("Wingdings 2", "F0A3")},
                                    {"Age", form::run("61")}}))
            .write(mixed / "z" / "labels.docx");

        // A form written in German and one in English, with the same texts in their fields.
        const fs::path languages = *s_dir / "languages";
        // de.docx and en.docx get exactly these field texts; they differ only in the document's
        // default language.
        const std::string fields =
            form::paragraph(form::plainText("Amount", "12,500") + form::plainText("Total", "1.234,56") +
                            form::plainText("Due", "31.12.2024"));
        // Builds a docDefaults element that sets the default run language to the given tag.
        // DocxBuilder::styles takes it in.
        auto defaults = [](const char* tag) {
            return std::string("<w:docDefaults><w:rPrDefault><w:rPr><w:lang w:val=\"") + tag +
                   "\"/></w:rPr></w:rPrDefault></w:docDefaults>";
        };
        testsupport::DocxBuilder().styles(defaults("de-DE")).body(fields).write(languages / "de.docx");
        testsupport::DocxBuilder().styles(defaults("en-US")).body(fields).write(languages / "en.docx");
    }
    // Frees the shared fixture folder once, after every test of the suite has run.
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }

    // Takes the arguments by value and replaces, in each argument, the first occurrence of each
    // token. The pair list uses m_dir->path() for every argument, so m_dir must already be set
    // before any call, even for arguments without $OUT.
    std::vector<std::string> expand(std::vector<std::string> args) const {
        for (std::string& a : args) {
            for (const auto& [token, path] :
                 {std::pair<std::string, fs::path>{"$APPS", *s_dir / "applications"},
                  {"$MIXED", *s_dir / "mixed"},
                  {"$LANGUAGES", *s_dir / "languages"},
                  {"$OUT", m_dir->path() / "out"}})
                if (const auto at = a.find(token); at != std::string::npos)
                    a.replace(at, token.size(), path.string());
        }
        return args;
    }

    // The python lookup is a function-local static, resolved once per process. The marker string
    // returned without it is what ARowADocumentAColumnAField detects by its "(no python3" prefix
    // in order to skip.
    std::string readBack(const fs::path& file) {
        static const std::optional<std::string> python = testsupport::pythonWith("openpyxl");
        if (!python)
            return "(no python3 with openpyxl)";
        return testsupport::runPython(*python, TABVANCE_SOURCE_DIR "/tests/cli/form_cells.py",
                                      {file.string()});
    }

    // The fixture folder is built once in SetUpTestSuite and only read by the tests.
    static testsupport::TempDir* s_dir;
    // Null until a test assigns it. Each assignment deletes the previous case's folder, so no case
    // sees another's output.
    std::unique_ptr<testsupport::TempDir> m_dir;
};
testsupport::TempDir* CliForm::s_dir = nullptr;

// summary may hold $OUT and rows may hold $MIXED; the test replaces both before comparing.
struct FormCase {
    std::vector<std::string> args; // after "export"
    const char* summary;
    std::string rows; // as form_cells.py reads the output ($OUT.xlsx, $OUT.csv, or standard output)
};

// The shared header row for the applications folder. The .csv case spells the same header out in
// full.
const std::string kHeader =
    "[\"File\", \"Name\", \"Region\", \"BirthDate\", \"Agree\", \"Reference\", \"Newsletter\", \"Contact\", "
    "\"Child\", \"Child (2)\", \"Notes\"]\n";

// Every case expects exit status 0. The .xlsx rows stop at the last filled cell and show booleans
// as true/false. The .csv rows are padded to the full header width with "" and carry TRUE/FALSE as
// text.
const FormCase kCases[] = {
    {{"--form", "-o", "$OUT.xlsx", "$APPS"},
     "Exported 4 of 4 documents to $OUT.xlsx (1 without form fields)\n",
     "== Forms\n" + kHeader +
         "[\"anna.docx\", \"Anna Berg\", \"South\", \"date 1990-12-31 dd.mm.yyyy\", true, \"R-17\", true, "
         "\"E-mail\", "
         "\"Ida\", \"Leo\", \"Paid\"]\n"
         "[\"blank.docx\"]\n"
         "[\"jan.docx\", \"Jan Novák\", \"North\", \"date 1985-03-02 dd.mm.yyyy\", false, \"R-18\", false, "
         "\"Mail\", "
         "null, null, 1250]\n"
         "[\"olga.docx\", \"Ольга Петрова\", null, null, true, null, false, \"Mail\", \"Маша\"]\n"},
    {{"--form", "--jobs", "0", "-o", "$OUT.csv", "$APPS"},
     "Exported 4 of 4 documents",
     "[\"File\", \"Name\", \"Region\", \"BirthDate\", \"Agree\", \"Reference\", \"Newsletter\", \"Contact\", "
     "\"Child\", \"Child (2)\", \"Notes\"]\n"
     "[\"anna.docx\", \"Anna Berg\", \"South\", \"31.12.1990\", \"TRUE\", \"R-17\", \"TRUE\", \"E-mail\", "
     "\"Ida\", "
     "\"Leo\", \"Paid\"]\n"
     "[\"blank.docx\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"]\n"
     "[\"jan.docx\", \"Jan Novák\", \"North\", \"02.03.1985\", \"FALSE\", \"R-18\", \"FALSE\", \"Mail\", "
     "\"\", \"\", "
     "\"1,250\"]\n"
     "[\"olga.docx\", \"Ольга Петрова\", \"\", \"\", \"TRUE\", \"\", \"FALSE\", \"Mail\", \"Маша\", \"\", "
     "\"\"]\n"},
    // Documents of one name from two folders get the folder; a date that does not read keeps
    // its text; without --form-tables a table is no form.
    {{"--form", "-o", "$OUT.xlsx", "$MIXED"},
     "Exported 3 of 3 documents to $OUT.xlsx (1 without form fields)\n",
     "== Forms\n[\"File\", \"Folder\", \"Id\", \"When\", \"Check box\"]\n"
     "[\"a.docx\", \"$MIXED/x\", 1, \"soon\"]\n"
     "[\"a.docx\", \"$MIXED/y\", 2, null, true]\n"
     "[\"labels.docx\", \"$MIXED/z\"]\n"},
    {{"--form-tables", "-o", "-", "$MIXED"},
     "Exported 3 of 3 documents to standard output\n",
     "[\"File\", \"Folder\", \"Id\", \"When\", \"Check box\", \"Name\", \"Member\", \"Retired\", \"Age\"]\n"
     "[\"a.docx\", \"$MIXED/x\", \"1\", \"soon\", \"\", \"\", \"\", \"\", \"\"]\n"
     "[\"a.docx\", \"$MIXED/y\", \"2\", \"\", \"TRUE\", \"\", \"\", \"\", \"\"]\n"
     "[\"labels.docx\", \"$MIXED/z\", \"\", \"\", \"\", \"Eve\", \"TRUE\", \"FALSE\", \"61\"]\n"},
    // Numbers and dates read as the field's language writes them, or as --locale says.
    {{"--form", "-o", "$OUT.xlsx", "$LANGUAGES"},
     "Exported 2 of 2 documents to $OUT.xlsx\n",
     "== Forms\n[\"File\", \"Amount\", \"Total\", \"Due\"]\n"
     "[\"de.docx\", 12.5, 1234.56, \"date 2024-12-31 dd\\\\.mm\\\\.yyyy\"]\n"
     "[\"en.docx\", 12500, \"1.234,56\", \"31.12.2024\"]\n"},
    {{"--form", "--locale", "de-DE", "-o", "$OUT.xlsx", "$LANGUAGES"},
     "Exported 2 of 2 documents to $OUT.xlsx\n",
     "== Forms\n[\"File\", \"Amount\", \"Total\", \"Due\"]\n"
     "[\"de.docx\", 12.5, 1234.56, \"date 2024-12-31 dd\\\\.mm\\\\.yyyy\"]\n"
     "[\"en.docx\", 12.5, 1234.56, \"date 2024-12-31 dd\\\\.mm\\\\.yyyy\"]\n"},
};

// Replaces every occurrence and resumes the search after the inserted text, so a replacement that
// contains the token is not scanned again. Example: replaced("$MIXED/x", "$MIXED", "/t/m") gives
// "/t/m/x".
std::string replaced(std::string text, const std::string& token, const std::string& by) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + by.size()))
        text.replace(at, token.size(), by);
    return text;
}

TEST_F(CliForm, ARowADocumentAColumnAField) {
    for (const FormCase& c : kCases) {
        m_dir = std::make_unique<testsupport::TempDir>(); // a fresh folder for each output
        const std::vector<std::string> args = expand(c.args);
        SCOPED_TRACE(joined(args));
        std::vector<std::string> full{"export"};
        full.insert(full.end(), args.begin(), args.end());
        // Runs the command in-process and captures its status, standard output and standard error.
        const clitest::CliResult r = runCli(full);
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string out = (m_dir->path() / "out").string();
        const std::string mixed = (*s_dir / "mixed").string();
        const std::string summary = replaced(c.summary, "$OUT", out);
        // Each case ends with "-o", the output and one input, so the second-to-last argument is
        // the output. "-" means standard output.
        const bool toStdout = args[args.size() - 2] == "-";
        // When the data goes to standard output, the summary is looked for on standard error
        // instead.
        EXPECT_NE((toStdout ? r.err : r.out).find(summary), std::string::npos) << r.out << r.err;
        fs::path file = toStdout ? m_dir->path() / "stdout.csv" : fs::path(args[args.size() - 2]);
        // Saves the piped CSV to a file so the same Python reader parses it.
        if (toStdout)
            testsupport::writeFile(file, r.out);
        const std::string rows = readBack(file);
        // GTEST_SKIP here ends the whole test, so the remaining cases are not run either.
        if (rows.rfind("(no python3", 0) == 0)
            GTEST_SKIP() << rows;
        // The Folder column holds the real fixture path, so $MIXED in the expected rows is
        // replaced with it.
        EXPECT_EQ(rows, replaced(c.rows, "$MIXED", mixed));
    }
}

// x.docx does not exist. Exit status 2, rather than the 1 a missing input gives, shows the
// combination is refused before any input is read.
TEST_F(CliForm, FormGoesWithNoOtherLayout) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"export", "--form", "--tables", "-o", "-", "x.docx"},
             {"export", "--form", "--split", "comma", "-o", "-", "x.docx"},
             {"export", "--form-tables", "--layout", "per-file", "-o", "-", "x.docx"},
             {"export", "--form", "--source-column", "-o", "-", "x.docx"}}) {
        SCOPED_TRACE(joined(args));
        const clitest::CliResult r = runCli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--form"), std::string::npos) << r.err;
    }
}

} // namespace

namespace {

// Word 97-2003 and RTF forms: their legacy fields as values, check boxes as TRUE/FALSE.
TEST(CliLegacyForms, WordBinaryAndRtfFieldsAreValues) {
    testsupport::TempDir dir;
    testsupport::WordFormField box{1, 1, 0, "Agree", {}};
    testsupport::WordBinary doc;
    // The document's data block holds the form field's bytes, which the field's run points into
    // through fieldData(0).
    doc.data = box.bytes();
    // The paragraph text wraps FORMCHECKBOX in the \x13, \x14 and \x15 field marks, with a \x01
    // placeholder, and ends with '\r'.
    doc.paragraphs.push_back({"Agree: \x13 FORMCHECKBOX \x01\x14\x15", '\r', {}});
    // Offset 22 is where \x01 sits in that text: "Agree: " is 7 characters, \x13 is 1, and "
    // FORMCHECKBOX " is 14.
    doc.runs.push_back({22, 23, testsupport::fieldData(0)});
    testsupport::writeFile(dir / "a.doc", doc.bytes());
    // An RTF check box with ffres0 and a drop-down with ffres1. The expected row reads FALSE and
    // South, the second of the drop-down's two entries.
    testsupport::writeFile(dir / "b.rtf", "{\\rtf1\\ansi Agree: {\\field{\\*\\fldinst {FORMCHECKBOX "
                                          "{\\*\\formfield{\\fftype1\\ffres0{\\*\\ffname Agree}}}}}"
                                          "{\\fldrslt }}\\par Region: {\\field{\\*\\fldinst {FORMDROPDOWN "
                                          "{\\*\\formfield{\\fftype2\\ffres1{\\*\\ffname Region}"
                                          "{\\*\\ffl North}{\\*\\ffl South}}}}}{\\fldrslt }}\\par}");
    const clitest::CliResult r =
        runCli({"export", "--form", "-o", "-", (dir / "a.doc").string(), (dir / "b.rtf").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The header is the union of both documents' fields, so a.doc, which has no Region field, gets
    // an empty cell.
    EXPECT_EQ(r.out, "File,Agree,Region\r\na.doc,TRUE,\r\nb.rtf,FALSE,South\r\n");
    // Without --form, the same document is exported as text and its checked box appears as the
    // character U+2612.
    const clitest::CliResult text = runCli({"export", "-o", "-", (dir / "a.doc").string()});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("Agree: \u2612"), std::string::npos) << text.out;
}

} // namespace

namespace {

// PDF forms in one list with Word forms: values typed as the PDF formats them, checked by
// openpyxl; --columns titles and orders them; the table and text layouts refuse a PDF.
TEST(CliPdfForms, BesideWordFormsInOneList) {
    testsupport::TempDir dir;
    namespace pdf = testsupport::pdf;
    pdf::FormBuilder claim;
    // Text22 is titled Surname through columns.csv.
    claim.text("Text22", pdf::literal("Anna Berg"));
    claim.checkBox("Check3", "/Yes", "/Yes");
    // The value carries an AFNumber_Format script; the expected cell is the number 1234.5.
    claim.formatted("Amount", pdf::literal("1234.5"), "AFNumber_Format(2, 0, 0, 0, \"\", true);");
    // With AFDate_FormatEx, the text is expected as a date cell (2024-12-31) with the format
    // dd.mm.yyyy.
    claim.formatted("Due", pdf::literal("31.12.2024"), "AFDate_FormatEx(\"dd.mm.yyyy\");");
    // Fields in the group are titled with the group's name as a prefix, which gives
    // "applicant.File".
    const int applicant = claim.group("applicant");
    claim.text("File", pdf::literal("K-17"), applicant);
    // A top-level field named File clashes with the File column of document names and is titled
    // "File (field)".
    claim.text("File", pdf::literal("own"));
    testsupport::writeFile(dir / "forms" / "a.pdf", claim.bytes());
    pdf::FormBuilder plain;
    // b.pdf has no form. It still counts among the 3 exported documents and gets a row with only
    // its name.
    plain.noForm();
    testsupport::writeFile(dir / "forms" / "b.pdf", plain.bytes());
    // c.docx uses the PDF's field names, so its values fall into the same Insured and Surname
    // columns.
    testsupport::DocxBuilder()
        .body(form::paragraph(form::plainText("Text22", "Jan") + form::checkBox("Check3", false)))
        .write(dir / "forms" / "c.docx");
    // Each line maps a field name to a column title. The listed order comes first (Insured before
    // Surname), and the other fields follow.
    testsupport::writeFile(dir / "columns.csv", "Check3,Insured\nText22,Surname\n");

    const clitest::CliResult r = runCli({"export", "--form", "--columns", (dir / "columns.csv").string(),
                                         "-o", (dir / "out.xlsx").string(), (dir / "forms").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Exported 3 of 3 documents"), std::string::npos) << r.out;
    const std::optional<std::string> python = testsupport::pythonWith("openpyxl");
    // Skips with a message that names the missing module.
    if (!python)
        GTEST_SKIP() << testsupport::noPythonWith("openpyxl");
    EXPECT_EQ(
        testsupport::runPython(*python, TABVANCE_SOURCE_DIR "/tests/cli/form_cells.py",
                               {(dir / "out.xlsx").string()}),
        "== Forms\n"
        "[\"File\", \"Insured\", \"Surname\", \"Amount\", \"Due\", \"applicant.File\", \"File (field)\"]\n"
        "[\"a.pdf\", true, \"Anna Berg\", 1234.5, \"date 2024-12-31 dd.mm.yyyy\", \"K-17\", "
        "\"own\"]\n"
        "[\"b.pdf\"]\n"
        "[\"c.docx\", false, \"Jan\"]\n");
}

// A PDF outside the form layout is a failure of that document (status 1), not a usage error.
TEST(CliPdfForms, TheTableAndTextLayoutsSayTheyDoNotReadPdf) {
    testsupport::TempDir dir;
    testsupport::pdf::FormBuilder b;
    b.text("Name", testsupport::pdf::literal("Anna"));
    testsupport::writeFile(dir / "claim.pdf", b.bytes());
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"export", "--tables", "-o", "-", (dir / "claim.pdf").string()},
             {"export", "-o", "-", (dir / "claim.pdf").string()}}) {
        SCOPED_TRACE(joined(args));
        const clitest::CliResult r = runCli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("claim.pdf is a PDF file: Tabvance reads only the form fields of PDF forms"),
                  std::string::npos)
            << r.err;
    }
}

TEST(CliPdfForms, AFaultyColumnsFileIsAUsageError) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "columns.csv", "Text22,Surname\nCheck3\n");
    for (const auto& [args, cause] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"export", "--form", "--columns", (dir / "columns.csv").string(), "-o", "-", "x.pdf"},
              "--columns: " + (dir / "columns.csv").string() + ", line 2: a line holds two values"},
             {{"export", "--form", "--columns", (dir / "none.csv").string(), "-o", "-", "x.pdf"},
              "--columns: " + (dir / "none.csv").string() + " is not a file that can be read"},
             {{"export", "--columns", (dir / "columns.csv").string(), "-o", "-", "x.pdf"},
              "--columns names the columns of the form layout: use it with --form"}}) {
        SCOPED_TRACE(joined(args));
        const clitest::CliResult r = runCli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(cause), std::string::npos) << r.err;
    }
}

} // namespace
