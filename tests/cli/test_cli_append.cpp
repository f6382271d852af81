// `tabvance-cli export --form --append`: a list made by a form run, edited by a person, grows by
// the forms of a later batch; read back by independent readers (openpyxl, Python's zipfile and
// csv modules).

#include "tests/cli/clirun.h"
#include "tests/support/docxbuilder.h"
#include "tests/support/formbuilder.h"
#include "tests/support/python.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>

using clitest::joined;
using clitest::runCli;

namespace {

namespace fs = std::filesystem;
namespace form = testsupport::form;

// Looks for a Python with openpyxl; the function-local static makes the search run once per
// process, and each test that reads an xlsx back skips when it comes back empty.
std::optional<std::string> python() {
    static const std::optional<std::string> p = testsupport::pythonWith("openpyxl");
    return p;
}

// Runs append_check.py with a mode word and the file's path and returns what it prints; it
// dereferences python(), so callers must have seen it hold a value first.
std::string check(const std::string& what, const fs::path& file) {
    return testsupport::runPython(*python(), TABVANCE_SOURCE_DIR "/tests/cli/append_check.py",
                                  {what, file.string()});
}

// The lines of `entries` output whose part is not `except`.
std::string entriesBut(const std::string& entries, const std::string& except) {
    // Keeps each line that does not start with `except` and a space; rfind at position 0 is a
    // prefix test. With except "xl/styles.xml", a line beginning "xl/styles.xml " is dropped while
    // "xl/workbook.xml ..." is kept, and the space keeps a longer name with the same start from
    // being dropped too.
    std::istringstream in(entries);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.rfind(except + " ", 0) != 0)
            kept += line + "\n";
    return kept;
}

// Puts the export subcommand in front; args is taken by value, so the caller's vector is left as
// it was.
clitest::CliResult exportArgs(std::vector<std::string> args) {
    args.insert(args.begin(), "export");
    SCOPED_TRACE(joined(args));
    return runCli(args);
}

// first/: anna and jan. second/: anna and jan again, olga, and eve, whose form has a field the
// others lack.
class CliAppend : public ::testing::Test {
protected:
    // Both folders get the same anna and jan documents, so appending second/ finds them already
    // listed; only olga and eve are new there, and eve's form brings the Shoe size and Motto
    // columns.
    void SetUp() override {
        form::Applicant anna = form::filledApplicant("Anna Berg");
        form::Applicant jan = form::filledApplicant("Jan Novák");
        // birthDate is the picker's stored value and birthShown its shown text; the xlsx reads
        // back date 1985-03-02 and the CSV writes 02.03.1985.
        jan.birthDate = "1985-03-02";
        jan.birthShown = "02.03.1985";
        form::Applicant olga = form::filledApplicant("Olga Petrova");
        olga.notes = "Paid";
        for (const char* folder : {"first", "second"}) {
            testsupport::DocxBuilder().body(form::applicationForm(anna)).write(m_dir / folder / "anna.docx");
            testsupport::DocxBuilder().body(form::applicationForm(jan)).write(m_dir / folder / "jan.docx");
        }
        testsupport::DocxBuilder().body(form::applicationForm(olga)).write(m_dir / "second" / "olga.docx");
        testsupport::DocxBuilder()
            .body(form::paragraph(form::plainText("Name", "Eve") + form::plainText("Shoe size", "38") +
                                  form::plainText("Motto", "=carpe diem")))
            .write(m_dir / "second" / "eve.docx");
    }

    // at() joins a name onto the test's temporary folder; m_dir holds every document and list a
    // test makes.
    fs::path at(const char* name) const { return m_dir / name; }

    testsupport::TempDir m_dir;
};

TEST_F(CliAppend, NewFormsJoinAnEditedListAndEverythingElseKeepsItsBytes) {
    if (!python())
        GTEST_SKIP() << testsupport::noPythonWith("openpyxl");
    const fs::path list = at("list.xlsx");
    // A plain form run makes the list, so --append later works on a file that a run has written.
    ASSERT_EQ(exportArgs({"--form", "-o", list.string(), at("first").string()}).status, 0);
    // The "edit" mode changes the list in place; the expected rows below show what it leaves: Anna
    // Berg-Lund, a "My notes" column, a formula, a Summary sheet, a filter and a column width.
    check("edit", list);
    // Both readouts are taken before the append, so later ones can be compared line by line.
    const std::string before = check("entries", list);
    const std::string rowsBefore = check("rows", list);

    const clitest::CliResult r =
        exportArgs({"--form", "--append", "-o", list.string(), at("second").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // second/ holds four documents: anna and jan match rows already there, eve and olga are added.
    EXPECT_EQ(r.out, list.string() + ": 2 added, 2 already in the list\n");
    // Only the list's sheet changed; every other part has its packed bytes.
    const std::string after = check("entries", list);
    // Every part but sheet1.xml must list the same; the check below makes sure the sheet itself
    // did change.
    EXPECT_EQ(entriesBut(after, "xl/worksheets/sheet1.xml"), entriesBut(before, "xl/worksheets/sheet1.xml"));
    EXPECT_NE(after, before);

    const std::string rows = check("rows", list);
    // The old rows, the person's column, formula, second sheet, filter and width as they were:
    // every line the reader saw before but the header, which has grown.
    std::istringstream lines(rowsBefore);
    std::string line;
    // n starts at 0, so n == 1 is the header row after "== Forms"; it is the one line that gains
    // Shoe size and Motto and so cannot be found unchanged.
    for (int n = 0; std::getline(lines, line); ++n)
        if (n != 1) {
            EXPECT_NE(rows.find(line + "\n"), std::string::npos) << line << "\n" << rows;
        }
    // The new columns sit after My notes at the right end, eve's row comes before olga's, the
    // Motto text stays a string rather than a formula, and the filter still covers A1:J3 only.
    EXPECT_EQ(
        rows,
        "== Forms\n"
        "[\"File\", \"Name\", \"Region\", \"BirthDate\", \"Agree\", \"Reference\", \"Newsletter\", "
        "\"Contact\", \"Notes\", \"My notes\", \"Shoe size\", \"Motto\"]\n"
        "[\"anna.docx\", \"Anna Berg-Lund\", \"South\", \"date 1990-12-31 dd.mm.yyyy\", true, \"R-17\", "
        "true, \"E-mail\", null, \"called back\"]\n"
        "[\"jan.docx\", \"Jan Novák\", \"South\", \"date 1985-03-02 dd.mm.yyyy\", true, \"R-17\", true, "
        "\"E-mail\", null, \"=LEN(A3)\"]\n"
        "[\"eve.docx\", \"Eve\", null, null, null, null, null, null, null, null, 38, \"=carpe diem\"]\n"
        "[\"olga.docx\", \"Olga Petrova\", \"South\", \"date 1990-12-31 dd.mm.yyyy\", true, \"R-17\", "
        "true, \"E-mail\", \"Paid\"]\n"
        "== Summary\n[\"Forms\", \"=COUNTA(Forms!A:A)-1\"]\n"
        "filter A1:J3 width B 30.0\n");

    // The same batch again: nothing new, and the file is not touched.
    const std::string bytes = testsupport::readFile(list);
    // first/ and second/ together hold six documents, and every one of them is already listed.
    const clitest::CliResult again =
        exportArgs({"--form", "--append", "-o", list.string(), at("first").string(), at("second").string()});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, list.string() + ": 0 added, 6 already in the list\n");
    // With nothing to add the run writes nothing, so the bytes are the same as before.
    EXPECT_EQ(testsupport::readFile(list), bytes);

    // A number shown with a thousands separator, which no style of the workbook shows: the
    // styles part gets one, the other parts keep their bytes.
    testsupport::DocxBuilder()
        .body(form::paragraph(
            form::plainText("Name", "Ida") + form::plainText("Notes", "1,250") +
            form::datePicker("BirthDate", "2001-02-03T00:00:00Z", "yyyy-MM-dd", "2001-02-03")))
        .write(at("third") / "ida.docx");
    // Notes "1,250" becomes the number 1250 shown as #,##0, which the expected row for ida checks
    // below.
    EXPECT_EQ(exportArgs({"--form", "--append", "-o", list.string(), at("third").string()}).out,
              list.string() + ": 1 added, 0 already in the list\n");
    const std::string styled = check("entries", list);
    // Only sheet1.xml and styles.xml may differ from the listing taken after the first append.
    EXPECT_EQ(entriesBut(entriesBut(styled, "xl/worksheets/sheet1.xml"), "xl/styles.xml"),
              entriesBut(entriesBut(after, "xl/worksheets/sheet1.xml"), "xl/styles.xml"));
    // The date takes the date style of its column, as the list shows its dates.
    const std::string ida = "[\"ida.docx\", \"Ida\", null, \"date 2001-02-03 dd.mm.yyyy\", null, null, null, "
                            "null, \"number 1250 #,##0\"]";
    // The picker's yyyy-MM-dd format is not kept: the cell takes the dd.mm.yyyy style the
    // BirthDate column already uses.
    EXPECT_NE(check("rows", list).find(ida), std::string::npos) << check("rows", list);
}

// The CSV is read back as plain bytes, so this test needs no Python.
TEST_F(CliAppend, ACsvListKeepsItsLinesAndGetsTheNewColumns) {
    const fs::path list = at("list.csv");
    ASSERT_EQ(exportArgs({"--form", "-o", list.string(), at("first").string()}).status, 0);
    const clitest::CliResult r =
        exportArgs({"--form", "--append", "-o", list.string(), at("second").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected file shows the old rows padded with two empty fields, eve's "=carpe diem"
    // written with a leading apostrophe, and CRLF line ends.
    EXPECT_EQ(r.out, list.string() + ": 2 added, 2 already in the list\n");
    // The header line gets the new columns, the rows are padded to them.
    EXPECT_EQ(testsupport::readFile(list),
              "File,Name,Region,BirthDate,Agree,Reference,Newsletter,Contact,Notes,Shoe size,Motto\r\n"
              "anna.docx,Anna Berg,South,31.12.1990,TRUE,R-17,TRUE,E-mail,,,\r\n"
              "jan.docx,Jan Novák,South,02.03.1985,TRUE,R-17,TRUE,E-mail,,,\r\n"
              "eve.docx,Eve,,,,,,,,38,'=carpe diem\r\n"
              "olga.docx,Olga Petrova,South,31.12.1990,TRUE,R-17,TRUE,E-mail,Paid,,\r\n");
    // Without new columns, the file's bytes are kept and the rows follow them.
    const std::string grown = testsupport::readFile(list);
    // Ida uses only columns the list already has, so the header stays and the file only grows at
    // its end.
    testsupport::DocxBuilder()
        .body(form::paragraph(form::plainText("Name", "Ida") + form::plainText("Shoe size", "39")))
        .write(at("third") / "ida.docx");
    EXPECT_EQ(exportArgs({"--form", "--append", "-o", list.string(), at("third").string()}).out,
              list.string() + ": 1 added, 0 already in the list\n");
    // The empty field after 39 is the Motto column; the seven empty fields before it run from
    // Region to Notes.
    EXPECT_EQ(testsupport::readFile(list), grown + "ida.docx,Ida,,,,,,,,39,\r\n");
}

// These are three kinds of file that are no form list: an export made without --form, a CSV with
// another header, and bytes that are no workbook.
TEST_F(CliAppend, AFileThatIsNoListIsRefusedAndLeftAsItIs) {
    const fs::path text = at("text.xlsx");
    ASSERT_EQ(exportArgs({"-o", text.string(), at("first").string()}).status, 0);
    testsupport::writeFile(at("plain.csv"), "Name,Date\r\nAnna,1.1.2024\r\n");
    testsupport::writeFile(at("broken.xlsx"), "not a workbook");
    for (const fs::path& file : {text, at("plain.csv"), at("broken.xlsx")}) {
        SCOPED_TRACE(file.string());
        const std::string bytes = testsupport::readFile(file);
        const clitest::CliResult r =
            exportArgs({"--form", "--append", "-o", file.string(), at("second").string()});
        // Each is refused with status 1 and a message naming the file, the report says nothing was
        // written, and the bytes stay as they were.
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("tabvance-cli: " + file.string() + " "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, file.string() + ": 0 added, 0 already in the list; nothing written\n");
        EXPECT_EQ(testsupport::readFile(file), bytes);
    }
}

// With no file at the path, append makes one as a plain run would, so every document counts as
// added.
TEST_F(CliAppend, AMissingListIsMadeAsARunMakesIt) {
    const fs::path list = at("new.xlsx");
    const clitest::CliResult r =
        exportArgs({"--form", "--append", "-o", list.string(), at("first").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, list.string() + ": 2 added, 0 already in the list\n");
    EXPECT_TRUE(fs::exists(list));
}

// first/ and second/ both hold anna.docx, so the list made from them tells rows apart by folder;
// third/anna.docx is new though first/anna.docx is listed.
TEST_F(CliAppend, DocumentsOfOneNameAreToldApartByTheirFolder) {
    if (!python())
        GTEST_SKIP() << testsupport::noPythonWith("openpyxl");
    const fs::path list = at("list.xlsx");
    ASSERT_EQ(exportArgs({"--form", "-o", list.string(), at("first").string(), at("second").string()}).status,
              0);
    testsupport::DocxBuilder()
        .body(form::paragraph(form::plainText("Name", "Ann")))
        .write(at("third") / "anna.docx");
    const clitest::CliResult r =
        exportArgs({"--form", "--append", "-o", list.string(), at("first").string(), at("third").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, list.string() + ": 1 added, 2 already in the list\n");
    const std::string rows = check("rows", list);
    // In this list the folder follows the file name, before Name.
    EXPECT_NE(rows.find("[\"anna.docx\", \"" + at("third").string() + "\", \"Ann\"]"), std::string::npos)
        << rows;
}

// The list from first/ alone has no folder column; two new.docx files in x and y need one, and it
// is added at the end after Notes.
TEST_F(CliAppend, NewDocumentsOfOneNameBringAFolderColumnToAListWithoutOne) {
    if (!python())
        GTEST_SKIP() << testsupport::noPythonWith("openpyxl");
    const fs::path list = at("list.xlsx");
    ASSERT_EQ(exportArgs({"--form", "-o", list.string(), at("first").string()}).status, 0);
    for (const char* folder : {"x", "y"})
        testsupport::DocxBuilder()
            .body(form::paragraph(form::plainText("Name", folder)))
            .write(at("third") / folder / "new.docx");
    const clitest::CliResult r =
        exportArgs({"--form", "--append", "-o", list.string(), at("third").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, list.string() + ": 2 added, 0 already in the list\n");
    const std::string rows = check("rows", list);
    EXPECT_NE(rows.find("\"Notes\", \"Folder\"]\n"), std::string::npos) << rows;
    // Each new row holds the folder's name as Name, seven nulls from Region to Notes, and its full
    // folder path.
    for (const char* folder : {"x", "y"})
        EXPECT_NE(rows.find(std::string("[\"new.docx\", \"") + folder +
                            "\", null, null, null, null, null, null, "
                            "null, \"" +
                            (at("third") / folder).string() + "\"]"),
                  std::string::npos)
            << rows;
}

// Each call is a usage error with status 2 and a message naming --append: it is used without
// --form, with -o - (which is no file), and together with --force.
TEST(CliAppendUsage, AppendGoesWithFormsIntoAFile) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"export", "--append", "-o", "x.xlsx", "x.docx"},
             {"export", "--form", "--append", "-o", "-", "x.docx"},
             {"export", "--form", "--append", "--force", "-o", "x.xlsx", "x.docx"}}) {
        SCOPED_TRACE(joined(args));
        const clitest::CliResult r = runCli(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--append"), std::string::npos) << r.err;
    }
}

} // namespace
