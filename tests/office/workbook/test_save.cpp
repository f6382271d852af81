/*
 * Tests that save workbooks as xlsx and CSV, read the files back through Python scripts, and
 * compare their tab-separated dumps line by line. The xlsx tests build workbooks with formats,
 * merges, widths and awkward text. They then check that each mix of sheets kept in memory,
 * streamed, or streamed into memory, and a save that releases the sheets, gives the same readable
 * content or the same parts. CSV tests compare the file's bytes, the stream overload and what
 * Python's csv module parses. Failed saves must name the target and leave the folder and any
 * earlier file as they were, and SOURCE_DATE_EPOCH parsing and its stated creation time close the
 * file.
 */
#include "office/workbook/workbook.h"
#include "tests/office/workbook/content.h"
#include "tests/office/workbook/savecheck.h"
#include "tests/support/python.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempdir.h"
#include "tests/support/unprivileged.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

#include <sstream>

using namespace tabvance;
using namespace workbooktest;
namespace {

using office::CellFormat;
using office::CellValue;
using office::Workbook;

// Fixture for the xlsx tests: each test gets its own temporary folder and a Python interpreter
// that has openpyxl, or is skipped.
class SaveXlsx : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp stops the test before its body, so m_python is set whenever dump can
        // run.
        auto python = testsupport::pythonWith("openpyxl");
        if (!python)
            GTEST_SKIP() << testsupport::noPythonWith("openpyxl");
        m_python = *python;
    }
    // Runs xlsx_dump.py and returns its output, where each line starts with a kind such as
    // "sheet", "active", "merge", "selection", "cell" or "width", followed by tab-separated
    // fields; the tests pick lines out by that prefix.
    std::string dump(const std::filesystem::path& file) {
        return testsupport::runPython(m_python, script("xlsx_dump.py"), {file.string()});
    }
    testsupport::TempDir m_dir;
    std::string m_python;
};

TEST_F(SaveXlsx, ReadBackByOpenpyxl) {
    Workbook book;
    book.activeSheet().setName("Data");
    book.addSheet().setName("Second");
    book.addSheet();  // Sheet3, before Second
    book.activate(1); // Second is the active sheet

    // Each added sheet went in front, so the order is Sheet3, Second, Data, and index 2 is the
    // first sheet, renamed Data.
    office::Worksheet& data = book.sheet(2);
    CellFormat head;
    head.bold = head.italic = head.underline = true;
    head.fontColor = 0xFF0000;
    head.fill = 0xFFFF00;
    head.hAlign = office::HAlign::Center;
    head.vAlign = office::VAlign::Top;
    head.top = {office::BorderStyle::Thin, 0x000000};
    data.setText(0, 0, "Name", head);
    // Fills row 0 from column 1 rightward, so "42" is B1, "007" C1, "1,234.50" D1 and "12%" E1;
    // the checks below show which texts become numbers and which stay text.
    workbooktest::setRow(data, 0, 1, {"42", "007", "1,234.50", "12%"});
    // Row 1 from column 0: A2 holds the vertical-tab text, which reads back as a line break with
    // wrap on.
    workbooktest::setRow(data, 1, 0,
                         {"line1\vline2",
                          "Gr\xC3\xBC\xC3\x9F"
                          "e \xE2\x82\xAC \xF0\x9F\x98\x80",
                          "=1+1",                  // text, never a formula
                          "_x0041_ and _x263a_"}); // looks like the file format's character codes
    // The paste lands at the selection, so the block's merge {0, 0, 2, 1} comes out as A4:B6.
    data.select("A4");
    EXPECT_TRUE(data.pasteWhatFits(workbooktest::mergedBlock("merged", {0, 0, 2, 1}, head))
                    .complete()); // A4:B6, over three rows
    data.setColumnWidth(1, 96.0);
    // The selection is moved after the paste so the saved selection, C3, differs from where the
    // block went.
    data.select("C3");

    auto file = m_dir / "out.xlsx";
    office::saveXlsx(book, file);
    std::string d = dump(file);
    SCOPED_TRACE(d);

    EXPECT_EQ(lineStarting(d, "active"), "active\tSecond");
    std::vector<std::string> sheets;
    // rfind with position 0 is a starts-with test, and substr(6) drops the six characters of
    // "sheet\t".
    for (const std::string& line : lines(d))
        if (line.rfind("sheet\t", 0) == 0)
            sheets.push_back(line.substr(6));
    EXPECT_EQ(sheets, (std::vector<std::string>{"Sheet3", "Second", "Data"}));
    EXPECT_EQ(lineStarting(d, "merge\tData"), "merge\tData\tA4:B6");
    EXPECT_EQ(lineStarting(d, "selection\tData"), "selection\tData\tC3");

    // The full A1 line pins every part of the header format; each color is written with FF put in
    // front of its RGB value, so 0xFF0000 reads back as FFFF0000.
    EXPECT_EQ(lineStarting(d, "cell\tData\tA1\t"),
              "cell\tData\tA1\tstr\t'Name'\tb=1 i=1 u=single color=FFFF0000 fill=FFFFFF00 wrap=0 "
              "h=center v=top top=thin fmt=General");
    EXPECT_NE(lineStarting(d, "cell\tData\tB1\t").find("\tint\t42\t"), std::string::npos);
    EXPECT_NE(lineStarting(d, "cell\tData\tC1\t").find("\tstr\t'007'\t"), std::string::npos);
    // "1,234.50" becomes the number 1234.5 with format #,##0.00, and "12%" becomes 0.12 with
    // format 0%.
    std::string d1 = lineStarting(d, "cell\tData\tD1\t");
    EXPECT_NE(d1.find("\tfloat\t1234.5\t"), std::string::npos);
    EXPECT_NE(d1.find("fmt=#,##0.00"), std::string::npos);
    std::string e1 = lineStarting(d, "cell\tData\tE1\t");
    EXPECT_NE(e1.find("\tfloat\t0.12\t"), std::string::npos);
    EXPECT_NE(e1.find("fmt=0%"), std::string::npos);
    std::string a2 = lineStarting(d, "cell\tData\tA2\t");
    EXPECT_NE(a2.find("'line1\\nline2'"), std::string::npos);
    EXPECT_NE(a2.find("wrap=1"), std::string::npos) << "multi-line text wraps";
    EXPECT_NE(lineStarting(d, "cell\tData\tB2\t").find("'Grüße € 😀'"), std::string::npos);
    // Text starting with "=" and text shaped like the format's _xHHHH_ codes must both come back
    // unchanged as strings.
    EXPECT_NE(lineStarting(d, "cell\tData\tC2\t").find("\tstr\t'=1+1'"), std::string::npos);
    EXPECT_NE(lineStarting(d, "cell\tData\tD2\t").find("\tstr\t'_x0041_ and _x263a_'"), std::string::npos);
    EXPECT_NE(lineStarting(d, "cell\tData\tA4\t").find("'merged'\tb=1"), std::string::npos);

    // The width is taken from the field after the last tab; 18.3 with tolerance 0.8 accepts
    // anything from 17.5 to 19.1 characters.
    std::string width = lineStarting(d, "width\tData\tB\t");
    // If the found line does not start with "width", the test stops here and stod is never given
    // text that is not a number.
    ASSERT_EQ(width.rfind("width", 0), 0u) << "column B has its width";
    double chars = std::stod(width.substr(width.rfind('\t') + 1));
    EXPECT_NEAR(chars, 18.3, 0.8) << "96 points = 128 pixels = 17.57 characters plus padding";
}

TEST_F(SaveXlsx, LargeSheetWithSingleRowMergesStreams) {
    // No merge spans rows, so the writer may stream row by row; merges and values still arrive.
    Workbook book;
    office::Worksheet& s = book.activeSheet();
    // Row 0 holds the title merged over A1:C1; rows 1 to 1999 get a number in column A and text in
    // column B, 2000 rows in all.
    office::CellBlock block = workbooktest::mergedBlock("title", {0, 0, 0, 2});
    for (int r = 1; r < 2000; ++r) {
        block.setText(r, 0, std::to_string(r));
        block.setText(r, 1, "row " + std::to_string(r));
    }
    // A second one-row merge on the last row, B2000:D2000, shows that merges at the very end of a
    // streamed sheet are written too.
    block.addMerge({1999, 1, 1999, 3});
    EXPECT_TRUE(s.pasteWhatFits(block).complete());
    auto file = m_dir / "big.xlsx";
    office::saveXlsx(book, file);
    std::string d = dump(file);
    // The trailing newline keeps "A1:C1" from matching a longer range such as "A1:C10".
    EXPECT_NE(d.find("merge\tSheet1\tA1:C1\n"), std::string::npos);
    EXPECT_NE(d.find("merge\tSheet1\tB2000:D2000\n"), std::string::npos);
    EXPECT_NE(lineStarting(d, "cell\tSheet1\tA1\t").find("'title'"), std::string::npos);
    EXPECT_NE(lineStarting(d, "cell\tSheet1\tA2000\t").find("\tint\t1999\t"), std::string::npos);
    EXPECT_NE(lineStarting(d, "cell\tSheet1\tB2000\t").find("'row 1999'"), std::string::npos);
}

// A workbook whose sheets hold what a streamed write must bring about row by row: merges over
// several rows (their anchor formatted, or not; a value under one; one whose last rows hold no
// cells; one with multi-line text), widths, text that XML must escape or keep as it is.
std::unique_ptr<Workbook> mergeHeavyBook() {
    auto book = std::make_unique<Workbook>();
    office::Worksheet& first = book->activeSheet();
    first.setName("Tables");
    CellFormat boxed;
    boxed.bold = true;
    boxed.fill = 0xDDEEFF;
    boxed.top = boxed.bottom = boxed.left = boxed.right = {office::BorderStyle::Thin, 0x000000};
    office::CellBlock table;
    table.setText(0, 0, "head", boxed);
    table.addMerge({0, 0, 0, 2}); // one row
    table.setText(1, 0, "tall\nand wrapped", boxed);
    table.addMerge({1, 0, 4, 1}); // four rows, multi-line anchor
    table.setText(1, 2, "1,234.50", boxed);
    table.set(3, 3, CellValue::fromText("under"), boxed);
    table.addMerge({2, 3, 6, 4}); // a value sits under it
    // Row 5 (A6:C6) holds leading and trailing spaces, the XML special characters and a tab, and
    // the _x0041_ shape next to non-ASCII text.
    table.setText(5, 0, "  spaced  ");
    table.setText(5, 1, "a & b < c > d \"q\" 'a'\ttab");
    table.setText(5, 2, "_x0041_ \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE6\x97\xA5\xE6\x9C\xAC");
    table.addMerge({7, 0, 9, 2}); // nothing in it, default format
    // F11 holds text that reads as a negative number; G11 below is the anchor of G11:G13, whose
    // two lower rows hold nothing.
    table.setText(10, 5, "-5");
    table.addMerge({10, 6, 12, 6}); // its last rows hold no cells
    table.set(10, 6, CellValue::fromNumber(3.5), boxed);
    table.setColumnWidth(0, 90.0);
    table.setColumnWidth(1, 30.0);
    EXPECT_TRUE(first.pasteWhatFits(table).complete());
    first.select("B3");

    office::Worksheet& second = book->addSheet(); // before Tables
    second.setName("Numbers");
    // Forty rows of a number, a percentage and text in A1:C40, then a one-row merged block is
    // pasted.
    for (int r = 0; r < 40; ++r)
        workbooktest::setRow(second, r, 0, {std::to_string(r), "12%", "row " + std::to_string(r)});
    EXPECT_TRUE(second.pasteWhatFits(workbooktest::mergedBlock("wide", {0, 0, 0, 3}, boxed)).complete());
    book->addSheet().setText(0, 0, "first"); // before Numbers
    // The sheets now run: the unnamed one, Numbers, Tables; index 2 is Tables.
    book->activate(2);
    return book;
}

TEST_F(SaveXlsx, StreamedSheetsReadBackAsSheetsKeptInMemory) {
    const auto book = mergeHeavyBook();
    const auto inMemory = m_dir / "memory.xlsx";
    // The reference save uses bounds the next test calls "kept in memory"; its dump is the
    // expected text for every case below.
    office::detail::saveXlsx(*book, inMemory, {SIZE_MAX, 0, SIZE_MAX});
    const std::string expected = dump(inMemory);
    // The reference is checked on its own first, so a broken reference cannot make all cases agree
    // trivially.
    ASSERT_NE(expected.find("merge\tTables\tA2:B5\n"), std::string::npos) << expected;
    EXPECT_NE(expected.find("merge\tTables\tG11:G13\n"), std::string::npos) << expected;
    EXPECT_NE(lineStarting(expected, "cell\tTables\tA2\t").find("'tall\\nand wrapped'\tb=1"),
              std::string::npos);
    EXPECT_NE(lineStarting(expected, "cell\tTables\tC6\t").find("'_x0041_ "), std::string::npos);

    // Each case gives bounds and the expected output of string_kinds.py: one line per sheet part,
    // telling whether its cells hold text inline or refer to shared strings.
    const struct {
        const char* name;
        office::detail::SaveBounds bounds;
        const char* strings; // how each sheet part holds its text, in sheet order
    } cases[] = {
        {"every sheet streamed",
         {0, 0, SIZE_MAX},
         "sheet1.xml\tinline\nsheet2.xml\tinline\nsheet3.xml\tinline\n"},
        {"every sheet streamed into memory",
         {0, SIZE_MAX, SIZE_MAX},
         "sheet1.xml\tinline\nsheet2.xml\tinline\nsheet3.xml\tinline\n"},
        {"the first in memory, the others streamed",
         {8 * 1024, 0, SIZE_MAX},
         "sheet1.xml\tshared\nsheet2.xml\tinline\nsheet3.xml\tinline\n"},
        {"the first in memory, the larger streamed, the last streamed into memory",
         {8 * 1024, 16 * 1024, SIZE_MAX},
         "sheet1.xml\tshared\nsheet2.xml\tinline\nsheet3.xml\tinline\n"},
        {"within the bound, only the larger sheet streamed",
         {SIZE_MAX, 0, 16 * 1024},
         "sheet1.xml\tshared\nsheet2.xml\tinline\nsheet3.xml\tshared\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = m_dir / (std::string(c.name) + ".xlsx");
        office::detail::saveXlsx(*book, file, c.bounds);
        // A streamed sheet holds its text in the cells, where "_x0041_" is escaped as in the
        // shared strings ("_x005F_x0041_"), which Excel and LibreOffice read back as
        // "_x0041_". openpyxl undoes that escape only in the shared strings, by dropping every
        // "x005F_": so does this comparison.
        std::string streamed = dump(file);
        // Dropping every "x005F_" turns "_x005F_x0041_" into "_x0041_" (six characters removed at
        // offset 1), the shared-string reading. find restarts from the front each time because
        // erase shifts the text.
        for (std::size_t at; (at = streamed.find("x005F_")) != std::string::npos;)
            streamed.erase(at, 6);
        EXPECT_EQ(streamed, expected);
        EXPECT_EQ(testsupport::runPython(m_python, script("string_kinds.py"), {file.string()}), c.strings);
    }
    // The reference save puts the text of all three sheets in shared strings.
    EXPECT_EQ(testsupport::runPython(m_python, script("string_kinds.py"), {inMemory.string()}),
              "sheet1.xml\tshared\nsheet2.xml\tshared\nsheet3.xml\tshared\n");
}

// A last save writes what a save that keeps the workbook writes, byte for byte, in every mix of
// sheets kept in memory and streamed; afterwards the sheets are empty but keep their names,
// order and the active sheet, and the workbook takes new cells and saves them.
TEST_F(SaveXlsx, ALastSaveWritesTheSameFileAndLeavesTheSheetsEmpty) {
    const struct {
        const char* name;
        office::detail::SaveBounds bounds;
    } cases[] = {
        {"kept in memory", {SIZE_MAX, 0, SIZE_MAX}},
        {"streamed", {0, 0, SIZE_MAX}},
        {"streamed into memory", {0, SIZE_MAX, SIZE_MAX}},
        {"the first in memory, the others streamed", {8 * 1024, 0, SIZE_MAX}},
        {"the first in memory, the larger streamed, the last streamed into memory",
         {8 * 1024, 16 * 1024, SIZE_MAX}},
    };
    // Compares two files through what xlsx_parts.py prints for them, part by part.
    auto parts = [&](const std::filesystem::path& file) {
        return testsupport::runPython(m_python, script("xlsx_parts.py"), {file.string()});
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two fresh copies per case: saveXlsxAndRelease empties the one it saves, and the kept
        // copy stays as the reference.
        const auto kept = mergeHeavyBook();
        const auto released = mergeHeavyBook();
        const auto keptFile = m_dir / (std::string(c.name) + " kept.xlsx");
        const auto releasedFile = m_dir / (std::string(c.name) + " released.xlsx");
        office::detail::saveXlsx(*kept, keptFile, c.bounds);
        office::detail::saveXlsxAndRelease(*released, releasedFile, c.bounds);
        const std::string expected = parts(keptFile);
        // All three sheets must be listed, so an empty or cut-short listing cannot pass the
        // equality check below.
        ASSERT_NE(expected.find("xl/worksheets/sheet3.xml	"), std::string::npos) << expected;
        EXPECT_EQ(parts(releasedFile), expected);

        ASSERT_EQ(released->sheetCount(), kept->sheetCount());
        EXPECT_EQ(released->activeIndex(), kept->activeIndex());
        for (int i = 0; i < released->sheetCount(); ++i) {
            const office::Worksheet& s = released->sheet(i);
            EXPECT_EQ(s.name(), kept->sheet(i).name());
            // Every kept sheet has a used range, so the empty range on the released one shows the
            // release cleared something.
            EXPECT_TRUE(kept->sheet(i).usedRange().has_value());
            EXPECT_FALSE(s.usedRange().has_value()) << s.name();
            EXPECT_EQ(s.store().cellCount(), 0u) << s.name();
            EXPECT_TRUE(s.merges().empty()) << s.name();
            // Column widths go back to the default too; Tables' column 0 had been set to 90.
            EXPECT_EQ(s.columnWidth(0), office::kDefaultColumnWidth) << s.name();
        }

        // The released workbook still takes cells and saves them through the ordinary saveXlsx.
        office::Worksheet& tables = *released->findSheet("Tables");
        tables.setText(0, 0, "again");
        const auto again = m_dir / (std::string(c.name) + " again.xlsx");
        office::saveXlsx(*released, again);
        EXPECT_NE(lineStarting(dump(again), "cell\tTables\tA1\t").find("'again'"), std::string::npos)
            << dump(again);
    }
}

// A sheet streamed into memory is the sheet streamed to a temporary file, byte for byte, also
// when it holds nothing at all; between sheets, libxlsxwriter's row buffer is left empty.
TEST_F(SaveXlsx, ASheetStreamedIntoMemoryIsTheSheetStreamedToAFile) {
    auto book = mergeHeavyBook();
    // Two more sheets add a sheet with no cells and one with only a width, where a streamed sheet
    // has least to write.
    book->addSheet().setName("Empty");
    book->addSheet().setName("Only widths");
    book->findSheet("Only widths")->setColumnWidth(2, 40.0);
    const auto toFile = m_dir / "to file.xlsx";
    const auto toMemory = m_dir / "to memory.xlsx";
    // These two bounds are the ones the case names above call "streamed" and "streamed into
    // memory".
    office::detail::saveXlsx(*book, toFile, {0, 0, SIZE_MAX});
    office::detail::saveXlsx(*book, toMemory, {0, SIZE_MAX, SIZE_MAX});
    auto parts = [&](const std::filesystem::path& file) {
        return testsupport::runPython(m_python, script("xlsx_parts.py"), {file.string()});
    };
    const std::string expected = parts(toFile);
    // With five sheets, sheet5.xml must be listed.
    ASSERT_NE(expected.find("xl/worksheets/sheet5.xml\t"), std::string::npos) << expected;
    EXPECT_EQ(parts(toMemory), expected);
    // The in-memory file is also read back to show real content: a multi-row merge on Tables and
    // the last row of Numbers.
    const std::string read = dump(toMemory);
    EXPECT_NE(read.find("merge\tTables\tA2:B5\n"), std::string::npos) << read;
    EXPECT_NE(lineStarting(read, "cell\tNumbers\tC40\t").find("'row 39'"), std::string::npos) << read;
}

TEST(SaveCsv, ReadBackByPythonCsv) {
    auto python = testsupport::pythonWith("csv");
    if (!python)
        GTEST_SKIP() << testsupport::noPythonWith("csv");
    Workbook book;
    office::Worksheet& s = book.activeSheet();
    // Cells start at B2, yet the file begins at A1, giving an empty first record and an empty
    // first field; every record is as wide as the used area.
    workbooktest::setRow(s, 1, 1, {"plain", "with,comma", "with \"quotes\""});
    // "1,234.5" and "12%" come back exactly as typed, as displayed text.
    workbooktest::setRow(s, 2, 1, {"multi\vline", "1,234.5", "12%"});
    s.setText(3, 1,
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    testsupport::TempDir dir;
    office::saveCsv(s, dir / "out.csv");
    std::string out = testsupport::runPython(*python, script("csv_dump.py"), {(dir / "out.csv").string()});
    EXPECT_EQ(lines(out), (std::vector<std::string>{
                              "['', '', '', '']",
                              "['', 'plain', 'with,comma', 'with \"quotes\"']",
                              "['', 'multi\\nline', '1,234.5', '12%']",
                              "['', 'Grüße', '', '']",
                          }));
}

TEST(SaveCsv, EachCellAsDisplayedAndSafeToOpen) {
    Workbook book;
    fillCsvCases(book.activeSheet());
    testsupport::TempDir dir;
    office::saveCsv(book.activeSheet(), dir / "out.csv");
    const std::string bytes = testsupport::readFile(dir / "out.csv");
    // The file must not start with a UTF-8 byte-order mark.
    EXPECT_NE(bytes.rfind("\xEF\xBB\xBF", 0), 0u) << "no byte-order mark";

    // Each record has two fields, the case's file text and an empty cell, except the last, whose
    // second cell is "end"; three cases would read "a,\r\n", "b,\r\n", "c,end\r\n", with CRLF line
    // ends.
    std::string expected;
    const std::size_t last = std::size(kCsvCases) - 1;
    for (std::size_t i = 0; i <= last; ++i)
        expected += std::string(kCsvCases[i].inFile) + (i == last ? ",end" : ",") + "\r\n";
    EXPECT_EQ(bytes, expected);

    // The byte check runs even without Python; only the parsing half is skipped.
    auto python = testsupport::pythonWith("csv");
    if (!python)
        GTEST_SKIP() << testsupport::noPythonWith("csv");
    const std::vector<std::string> records =
        lines(testsupport::runPython(*python, script("csv_records.py"), {(dir / "out.csv").string()}));
    ASSERT_EQ(records.size(), std::size(kCsvCases));
    for (std::size_t i = 0; i <= last; ++i) {
        SCOPED_TRACE(kCsvCases[i].text);
        // csv_records.py prints each record as one JSON array per line, parsed here with Qt.
        const QJsonArray record = QJsonDocument::fromJson(QByteArray::fromStdString(records[i])).array();
        ASSERT_EQ(record.size(), 2) << records[i];
        EXPECT_EQ(record[0].toString().toStdString(), kCsvCases[i].shown);
        EXPECT_EQ(record[1].toString().toStdString(), i == last ? "end" : "");
    }
}

TEST(SaveCsv, TheStreamGetsTheSameTextAsTheFile) {
    Workbook book;
    fillCsvCases(book.activeSheet());
    // A cell at D41 widens and lengthens the used area, so the padding of rows and columns is
    // compared too.
    book.activeSheet().setText(40, 3, "far away");
    testsupport::TempDir dir;
    office::saveCsv(book.activeSheet(), dir / "out.csv");
    std::ostringstream stream;
    office::saveCsv(book.activeSheet(), stream);
    EXPECT_EQ(stream.str(), testsupport::readFile(dir / "out.csv"));

    // A stream already in a failed state must make saveCsv throw tabvance::Error.
    std::ostringstream failing;
    failing.setstate(std::ios::badbit);
    EXPECT_THROW(office::saveCsv(book.activeSheet(), failing), tabvance::Error);
}

// ---- Failed saves -----------------------------------------------------------------------

std::unique_ptr<Workbook> smallBook() {
    // A single cell, A1, whose text a CSV save starts with.
    auto book = std::make_unique<Workbook>();
    book->activeSheet().setText(0, 0, "new content");
    return book;
}

std::vector<std::string> folderEntries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Sorting makes the comparison independent of the order of directory iteration.
    std::sort(names.begin(), names.end());
    return names;
}

using SaveFunction = void (*)(const Workbook&, const std::filesystem::path&);
// These adapters give both formats one signature so the tests can loop over kSavers; the CSV one
// saves only the active sheet.
void saveBookXlsx(const Workbook& b, const std::filesystem::path& p) { office::saveXlsx(b, p); }
void saveBookCsv(const Workbook& b, const std::filesystem::path& p) { office::saveCsv(b.activeSheet(), p); }
const std::pair<const char*, SaveFunction> kSavers[] = {{"xlsx", saveBookXlsx}, {"csv", saveBookCsv}};

TEST(FailedSave, MissingFolderOrFileInTheWay) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "plain.txt", "x");
    std::filesystem::create_directory(dir / "folder.out");
    auto book = smallBook();
    for (auto [kind, save] : kSavers) {
        SCOPED_TRACE(kind);
        struct Case {
            std::filesystem::path target;
            const char* reason;
        };
        // The three targets are a parent folder that does not exist, a parent that is a file, and
        // a target that is itself a folder. Each error must hold the full target path and the
        // reason text.
        for (const Case& c : {Case{dir / "missing" / "out.file", "does not exist"},
                              Case{dir / "plain.txt" / "out.file", "is not a folder"},
                              Case{dir / "folder.out", "a folder of that name"}}) {
            try {
                save(*book, c.target);
                ADD_FAILURE() << "saving to " << c.target << " must fail";
            } catch (const tabvance::Error& e) {
                std::string what = e.what();
                EXPECT_NE(what.find(c.target.string()), std::string::npos) << what;
                EXPECT_NE(what.find(c.reason), std::string::npos) << what;
            }
        }
        // After each format only the two entries made beforehand remain, so a failed save leaves
        // no partial file.
        EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"folder.out", "plain.txt"}));
    }
}

// What saving where the folder cannot be written gives: the error's message, or "saved".
std::string saveInReadOnlyFolder(SaveFunction save, const Workbook& book,
                                 const std::filesystem::path& target) {
    // Mode 0555 stops writes only for a process without the privilege to ignore file modes, so the
    // save runs through runUnprivileged and its outcome comes back as a string.
    return testsupport::runUnprivileged([&]() -> std::string {
        try {
            save(book, target);
            return "saved";
        } catch (const tabvance::Error& e) {
            return e.what();
        }
    });
}

TEST(FailedSave, UnwritableFolderLeavesTheEarlierFileIntact) {
    testsupport::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    auto folder = dir / "readonly";
    std::filesystem::create_directory(folder);
    auto book = smallBook();
    for (auto [kind, save] : kSavers) {
        SCOPED_TRACE(kind);
        auto target = folder / (std::string("earlier.") + kind);
        testsupport::writeFile(target, "earlier bytes");
        ::chmod(target.c_str(), 0644);
        ::chmod(folder.c_str(), 0555);
        // A save that goes through returns "saved", which holds no file name, so this check fails
        // then too.
        const std::string outcome = saveInReadOnlyFolder(save, *book, target);
        EXPECT_NE(outcome.find(target.filename().string()), std::string::npos) << outcome;
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(testsupport::readFile(target), "earlier bytes");
        EXPECT_EQ(folderEntries(folder).size(), 1u) << "no temporary file is left behind";
        std::filesystem::remove(target);
    }
}

TEST(Save, ReplacesAnEarlierFileAndKeepsItsPermissions) {
    testsupport::TempDir dir;
    auto book = smallBook();
    for (auto [kind, save] : kSavers) {
        SCOPED_TRACE(kind);
        auto target = dir / (std::string("report.") + kind);
        testsupport::writeFile(target, "earlier bytes");
        ::chmod(target.c_str(), 0640);
        save(*book, target);
        std::string bytes = testsupport::readFile(target);
        EXPECT_NE(bytes, "earlier bytes");
        // An xlsx file is a zip archive and starts with "PK"; a CSV file starts straight with A1's
        // text, as no byte-order mark comes first.
        EXPECT_EQ(bytes.rfind(std::string(kind) == "xlsx" ? "PK" : "new content", 0), 0u);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
    }
    // Only the two targets remain, so no temporary file is left beside them.
    EXPECT_EQ(folderEntries(dir.path()), (std::vector<std::string>{"report.csv", "report.xlsx"}));
}

// SOURCE_DATE_EPOCH is a whole number of seconds up to the last second a workbook can state, or
// it is absent; anything else is refused with the variable named, never read as some other time.
TEST(SourceDateEpoch, AWholeNumberOfSecondsOrNothing) {
    struct Case {
        const char* value;
        std::optional<long long> seconds; // nullopt and !refused: absent
        bool refused;
    };
    // Accepted: absent, empty (read as absent), leading zeros ("0001700000000" is 1700000000), and
    // values up to 253402300799. Refused: one past that, a value that overflows, any sign,
    // surrounding spaces, fractions, exponents, hex and words.
    const Case cases[] = {
        {nullptr, std::nullopt, false},
        {"", std::nullopt, false},
        {"0", 0, false},
        {"1700000000", 1700000000, false},
        {"0001700000000", 1700000000, false},
        {"253402300799", 253402300799, false}, // 9999-12-31 23:59:59
        {"253402300800", std::nullopt, true},
        {"99999999999999999999999", std::nullopt, true},
        {"-1", std::nullopt, true},
        {"+5", std::nullopt, true},
        {" 5", std::nullopt, true},
        {"5 ", std::nullopt, true},
        {"1.5", std::nullopt, true},
        {"1e9", std::nullopt, true},
        {"0x10", std::nullopt, true},
        {"yesterday", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        if (c.refused) {
            try {
                // A null pointer stands for an unset variable.
                office::sourceDateEpoch(c.value);
                ADD_FAILURE() << "must be refused";
            } catch (const tabvance::Error& e) {
                EXPECT_NE(std::string(e.what()).find("SOURCE_DATE_EPOCH"), std::string::npos) << e.what();
            }
        } else {
            EXPECT_EQ(office::sourceDateEpoch(c.value), c.seconds);
        }
    }
}

// The creation time a workbook states is SOURCE_DATE_EPOCH's when it is set, so that two saves
// of the same content are the same bytes, whenever they are made; without it, the time of saving.
TEST(SaveXlsxCreated, StatesSourceDateEpochWhenSetAndTheTimeOfSavingOtherwise) {
    const auto python = testsupport::pythonWith("zipfile");
    if (!python)
        GTEST_SKIP() << testsupport::noPythonWith("zipfile");
    testsupport::TempDir dir;
    auto created = [&](const std::filesystem::path& file) {
        return testsupport::runPython(*python, script("xlsx_created.py"), {file.string()});
    };
    struct Case {
        const char* epoch;
        const char* stated;
    };
    // Each epoch and the UTC time it states, which must appear as both the created and the
    // modified time.
    const Case cases[] = {
        {"1700000000", "2023-11-14T22:13:20Z"},
        {"253402300799", "9999-12-31T23:59:59Z"},
        // libxlsxwriter takes 0 for "now": the closest time it can state instead.
        {"0", "1970-01-01T00:00:01Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.epoch);
        const testsupport::ScopedEnv epoch("SOURCE_DATE_EPOCH", c.epoch);
        const auto file = dir / (std::string(c.epoch) + ".xlsx");
        office::saveXlsx(*smallBook(), file);
        EXPECT_EQ(created(file), std::string("created\t") + c.stated + "\nmodified\t" + c.stated + "\n");
        auto released = smallBook();
        const auto again = dir / (std::string(c.epoch) + " again.xlsx");
        // A release save under the same epoch must give the very same bytes as the kept save.
        office::saveXlsxAndRelease(*released, again);
        EXPECT_EQ(testsupport::readFile(again), testsupport::readFile(file));
    }

    // An empty value counts as absent, as the parsing cases above require.
    const testsupport::ScopedEnv unset("SOURCE_DATE_EPOCH", "");
    const auto now = dir / "now.xlsx";
    // The time is taken before saving, and only its year is compared.
    const std::time_t before = std::time(nullptr);
    office::saveXlsx(*smallBook(), now);
    char year[8];
    std::strftime(year, sizeof year, "%Y", std::gmtime(&before));
    EXPECT_EQ(created(now).rfind(std::string("created\t") + year + "-", 0), 0u) << created(now);
}

TEST(SaveXlsxCreated, AnEpochThatIsNoNumberFailsTheSaveNamingTheFileAndTheVariable) {
    testsupport::TempDir dir;
    // A value that sourceDateEpoch refuses; the error must hold the file path and the quoted
    // value.
    const testsupport::ScopedEnv epoch("SOURCE_DATE_EPOCH", "last Tuesday");
    const auto target = dir / "out.xlsx";
    try {
        office::saveXlsx(*smallBook(), target);
        ADD_FAILURE() << "the save must fail";
    } catch (const tabvance::Error& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(target.string()), std::string::npos) << what;
        EXPECT_NE(what.find("SOURCE_DATE_EPOCH is \"last Tuesday\""), std::string::npos) << what;
    }
    // The failure comes before anything reaches the folder, which stays empty.
    EXPECT_TRUE(folderEntries(dir.path()).empty()) << "nothing is written, no temporary file is left";
}

} // namespace
