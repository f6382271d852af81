/*
 * Checks the Word and Excel objects and the table conversion under them. A WordApplication opens a
 * file into a WordDocument, a table picked by its number from one is copied, and an
 * ExcelApplication pastes it at the selected cell. The tests check that text, bold, merges,
 * numbers and column widths arrive, and that Error is thrown by calls after close or quit and by a
 * paste with nothing copied. tableToBlock is checked alone for reading numbers and dates in the
 * language of a run, a style, the document or a language passed in. Last come CheckWordAvailable
 * and the ExcelRegistry's choice of instance.
 */
#include "export/clipboard.h"
#include "export/excel.h"
#include "export/word.h"

#include "exporthost.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <sstream>

using namespace tabvance;

namespace {

TEST(WordObjects, OpenCountSelectCopyPasteCarriesGridMergesAndValues) {
    testsupport::TempDir dir;
    // Two grid columns 2000 and 1000 wide; the first row is one bold cell spanning both, the
    // second has a cell of two paragraphs and a cell holding "1,234.5".
    const std::string merged =
        "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"1000\"/></w:tblGrid>"
        "<w:tr><w:tc><w:tcPr><w:gridSpan "
        "w:val=\"2\"/></w:tcPr><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Head</w:t></w:r></w:p></w:tc></w:tr>"
        "<w:tr><w:tc><w:p><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>1,234.5</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    const QString path = writeDocx(dir, "t.docx", paragraphXml("before") + merged + paragraphXml("after"));

    WordApplication word;
    WordDocument& doc = word.open(path.toStdString());
    // Tables are numbered from one and this document has exactly one, so selectTable(2) throws.
    ASSERT_EQ(doc.tablesCount(), 1);
    EXPECT_EQ(doc.tableRowsCount(1), 2);
    EXPECT_THROW(doc.selectTable(2), Error);
    doc.selectTable(1);
    // The copy goes to the shared clipboard that paste reads; the last ExcelObjects test shows
    // that a paste with nothing copied throws.
    word.copySelection();

    auto excel = ExcelApplication::create();
    excel->addWorkbook();
    // Pasting at B2 puts the table's top-left at row 1, column 1, so the spanned heading's merge
    // reaches column 2 and the number lands at (2, 2).
    excel->selectCell("B2");
    excel->paste();
    const office::Worksheet& sheet = excel->activeWorkbook().activeSheet();
    EXPECT_EQ(textAt(sheet, 1, 1), "Head");
    EXPECT_TRUE(sheet.format(1, 1).bold);
    ASSERT_NE(sheet.mergeAt(1, 2), nullptr);
    EXPECT_EQ(textAt(sheet, 2, 1), "one\ntwo"); // a cell's paragraphs stay in one cell
    ASSERT_TRUE(sheet.cell(2, 2).has_value());
    EXPECT_EQ(sheet.cell(2, 2)->kind, office::CellValue::Kind::Number);
    // "1,234.5" arrived as a Number, the comma taken as a thousands separator.
    EXPECT_DOUBLE_EQ(sheet.cell(2, 2)->number, 1234.5);
    EXPECT_GT(sheet.columnWidth(1), sheet.columnWidth(2)); // widths come along

    // Paragraph ends show up as '\r' in the document's text.
    EXPECT_NE(doc.rangeText().find("before\r"), std::string::npos);
    // After close the document throws on use, and after quit so does the application.
    doc.close();
    EXPECT_THROW(doc.rangeText(), Error);
    word.quit();
    EXPECT_THROW(word.open(path.toStdString()), Error);
}

// A table whose first row is one cell across two columns ("Region", bold), and whose first
// column holds "North" down two rows.
std::string mergedAreasTable() {
    return "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"1000\"/></w:tblGrid>"
           "<w:tr><w:tc><w:tcPr><w:gridSpan "
           "w:val=\"2\"/></w:tcPr><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Region</w:t></w:r></w:p></w:tc></w:tr>"
           "<w:tr><w:tc><w:tcPr><w:vMerge "
           "w:val=\"restart\"/></w:tcPr><w:p><w:r><w:t>North</w:t></w:r></w:p></w:tc>"
           "<w:tc><w:p><w:r><w:t>12</w:t></w:r></w:p></w:tc></w:tr>"
           "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>"
           "<w:tc><w:p><w:r><w:t>30</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

// Merged areas stay merges, or become their value in every cell they cover: in a block and in
// both tables layouts.
TEST_F(ExportRunTest, MergedAreasAreKeptOrFilled) {
    // One document, run four times: merges kept or filled, in one sheet or a sheet per table.
    host.rows = {writeDocx(dir, "m.docx", mergedAreasTable())};
    for (const bool fill : {false, true}) {
        for (const bool single : {true, false}) {
            SCOPED_TRACE(std::string(fill ? "fill" : "keep") +
                         (single ? ", single sheet" : ", sheet per table"));
            host.options = tables(single);
            host.options.fillMerges = fill;
            shown.shown.clear();
            run();
            ASSERT_TRUE(host.failures.empty());
            const office::Worksheet& sheet = result().activeSheet();
            // In every combination the table starts at A1, and values and the bold heading sit
            // where the Word table had them.
            EXPECT_EQ(textAt(sheet, 0, 0), "Region");
            EXPECT_EQ(textAt(sheet, 1, 0), "North");
            EXPECT_EQ(textAt(sheet, 1, 1), "12");
            EXPECT_EQ(textAt(sheet, 2, 1), "30");
            EXPECT_TRUE(sheet.format(0, 0).bold);
            if (fill) {
                // Filling removes each merge and writes the area's value into the cells it
                // covered, here "Region" at (0, 1) and "North" at (2, 0).
                EXPECT_TRUE(sheet.merges().empty());
                EXPECT_EQ(textAt(sheet, 0, 1), "Region");
                EXPECT_TRUE(sheet.format(0, 1).bold); // the area's format goes with its value
                EXPECT_EQ(textAt(sheet, 2, 0), "North");
            } else {
                // Keeping turns the gridSpan and the vMerge into two merges, with the covered
                // cells left empty.
                EXPECT_EQ(sheet.merges().size(), 2u);
                EXPECT_NE(sheet.mergeAt(0, 1), nullptr);
                EXPECT_NE(sheet.mergeAt(2, 0), nullptr);
                EXPECT_EQ(textAt(sheet, 0, 1), "");
                EXPECT_EQ(textAt(sheet, 2, 0), "");
            }
        }
    }
}

// A cell as a paste leaves it: "12.5 0.000" for a number and its format, "'text" for text.
std::string pasted(const office::CellBlock& block, int col) {
    // Only row 0 is read; a missing cell shows as "-".
    const auto v = block.cell(0, col);
    if (!v)
        return "-";
    if (v->kind == office::CellValue::Kind::Text)
        return "'" + v->text;
    std::ostringstream out;
    // Fifteen significant digits in default float form, so 1234.56 prints as 1234.56 and 45657
    // without a decimal point; a cell with no number format, as "3.25", prints the number alone.
    out << std::setprecision(15) << v->number;
    const std::string& format = block.format(0, col).numberFormat;
    return format.empty() ? out.str() : out.str() + " " + format;
}

std::string oneRowTable(const std::vector<std::string>& runs) {
    std::string cells;
    for (const std::string& run : runs)
        cells += "<w:tc><w:p>" + run + "</w:p></w:tc>";
    return "<w:tbl><w:tr>" + cells + "</w:tr></w:tbl>";
}
std::string run(const std::string& text, const std::string& rPr = "") {
    // xml:space="preserve" keeps spaces at the ends of a run's text.
    return "<w:r>" + (rPr.empty() ? "" : "<w:rPr>" + rPr + "</w:rPr>") + "<w:t xml:space=\"preserve\">" +
           text + "</w:t></w:r>";
}
std::string odfRow(const std::vector<std::string>& texts, const std::string& paragraphStyle = "") {
    std::string cells;
    for (const std::string& t : texts)
        cells += "<table:table-cell><text:p" +
                 (paragraphStyle.empty() ? "" : " text:style-name=\"" + paragraphStyle + "\"") + ">" + t +
                 "</text:p></table:table-cell>";
    // An ODF table of one row, each cell one paragraph, optionally given a paragraph style name.
    return "<table:table table:name=\"T\"><table:table-row>" + cells + "</table:table-row></table:table>";
}
// The opening of an ODF styles part with the office, style and fo namespaces; a case appends its
// styles and closes office:styles and office:document-styles itself.
const char* const kOdfStylesHead =
    "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\"><office:styles>";

struct LanguageCase {
    const char* name;
    std::string bytes; // the document
    const char* fileName;
    std::string language; // what --locale would say; empty: the document's own
    std::vector<std::string> cells;
};

// Numbers and dates are read as the language of their text writes them: the run's, its
// styles' or the document's defaults; an English document reads as it always has.
TEST(WordObjects, TablesReadNumbersAndDatesInTheLanguageOfTheirText) {
    // The same four texts read under each language: under German defaults "12,500" is 12.5 with
    // format 0.000, under English or no language it is 12500 with #,##0, and "2024-12-31" stays
    // text in every case that reads it.
    const std::vector<std::string> mixed = {"12,500", "1.234,56", "31.12.2024", "2024-12-31"};
    // For these Latin-script texts only w:val decides; the JapaneseTextTakesTheEastAsianLanguage
    // case is where eastAsia decides, for its first cell.
    const std::string germanDefaults = "<w:docDefaults><w:rPrDefault><w:rPr><w:lang w:val=\"de-DE\" "
                                       "w:eastAsia=\"en-US\"/></w:rPr></w:rPrDefault></w:docDefaults>";
    const std::string englishDefaults = "<w:docDefaults><w:rPrDefault><w:rPr><w:lang "
                                        "w:val=\"en-US\"/></w:rPr></w:rPrDefault></w:docDefaults>";
    // Wraps every text in a run with the same run properties, so a case sets one language for all
    // its cells.
    const auto runs = [](const std::vector<std::string>& texts, const std::string& rPr = "") {
        std::vector<std::string> out;
        for (const std::string& t : texts)
            out.push_back(run(t, rPr));
        return out;
    };
    // A run's w:lang beats English defaults, a paragraph style's language applies only to
    // paragraphs using it ("3,25" is 3.25 in one cell, text in the other), and a language passed
    // to tableToBlock beats the document's.
    const std::vector<LanguageCase> cases = {
        {"GermanByDocumentDefaults",
         testsupport::DocxBuilder().styles(germanDefaults).body(oneRowTable(runs(mixed))).bytes(),
         "de.docx",
         "",
         {"12.5 0.000", "1234.56 #,##0.00", "45657 dd\\.mm\\.yyyy", "'2024-12-31"}},
        {"EnglishAsBefore",
         testsupport::DocxBuilder().styles(englishDefaults).body(oneRowTable(runs(mixed))).bytes(),
         "en.docx",
         "",
         {"12500 #,##0", "'1.234,56", "'31.12.2024", "'2024-12-31"}},
        {"NoLanguageIsEnglish",
         testsupport::DocxBuilder().body(oneRowTable(runs(mixed))).bytes(),
         "none.docx",
         "",
         {"12500 #,##0", "'1.234,56", "'31.12.2024", "'2024-12-31"}},
        {"LocaleOverridesTheDocument",
         testsupport::DocxBuilder().styles(englishDefaults).body(oneRowTable(runs(mixed))).bytes(),
         "en.docx",
         "de-DE",
         {"12.5 0.000", "1234.56 #,##0.00", "45657 dd\\.mm\\.yyyy", "'2024-12-31"}},
        {"FrenchRunsInAnEnglishDocument",
         testsupport::DocxBuilder()
             .styles(englishDefaults)
             .body(oneRowTable(runs({"1\xE2\x80\xAF"
                                     "234,5",
                                     "31/12/2024", "1,5"},
                                    "<w:lang w:val=\"fr-FR\"/>")))
             .bytes(),
         "fr.docx",
         "",
         {"1234.5 #,##0.0", "45657 dd\\/mm\\/yyyy", "1.5"}},
        {"LanguageOfTheParagraphStyle",
         testsupport::DocxBuilder()
             .styles(englishDefaults + "<w:style w:type=\"paragraph\" w:styleId=\"Zahl\"><w:rPr><w:lang "
                                       "w:val=\"de-DE\"/></w:rPr></w:style>")
             .body("<w:tbl><w:tr><w:tc><w:p><w:pPr><w:pStyle w:val=\"Zahl\"/></w:pPr>" + run("3,25") +
                   "</w:p></w:tc>"
                   "<w:tc><w:p>" +
                   run("3,25") + "</w:p></w:tc></w:tr></w:tbl>")
             .bytes(),
         "style.docx",
         "",
         {"3.25", "'3,25"}},
        {"JapaneseTextTakesTheEastAsianLanguage",
         testsupport::DocxBuilder()
             .styles("<w:docDefaults><w:rPrDefault><w:rPr><w:lang w:val=\"en-US\" "
                     "w:eastAsia=\"ja-JP\"/></w:rPr></w:rPrDefault></w:docDefaults>")
             .body(oneRowTable(runs({"2024\xE5\xB9\xB4"
                                     "12\xE6\x9C\x88"
                                     "31\xE6\x97\xA5",
                                     "1,234.5", "31.12.2024"})))
             .bytes(),
         "ja.docx",
         "",
         {"45657 yyyy\"\xE5\xB9\xB4\"mm\"\xE6\x9C\x88\"dd\"\xE6\x97\xA5\"", "1234.5 #,##0.0", "'31.12.2024"}},
        {"JapaneseDocument",
         testsupport::DocxBuilder()
             .body(oneRowTable(runs({"2024/12/31", "1,234"}, "<w:lang w:val=\"ja-JP\"/>")))
             .bytes(),
         "ja.docx",
         "",
         {"45657 yyyy\\/mm\\/dd", "1234 #,##0"}},
        {"OdfGermanByDefaultStyle",
         testsupport::OdtBuilder()
             .part("styles.xml", std::string(kOdfStylesHead) +
                                     "<style:default-style style:family=\"paragraph\"><style:text-properties "
                                     "fo:language=\"de\" fo:country=\"DE\"/></style:default-style>"
                                     "</office:styles></office:document-styles>")
             .body(odfRow(mixed))
             .bytes(),
         "de.odt",
         "",
         {"12.5 0.000", "1234.56 #,##0.00", "45657 dd\\.mm\\.yyyy", "'2024-12-31"}},
        {"OdfFrenchParagraphStyle",
         testsupport::OdtBuilder()
             .automaticStyles(
                 "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:text-properties "
                 "fo:language=\"fr\" fo:country=\"FR\"/></style:style>")
             .body(odfRow({"1 234,56", "31/12/2024"}, "P1"))
             .bytes(),
         "fr.odt",
         "",
         {"1234.56 #,##0.00", "45657 dd\\/mm\\/yyyy"}},
        {"OdfWithoutLanguage",
         testsupport::OdtBuilder().body(odfRow(mixed)).bytes(),
         "en.odt",
         "",
         {"12500 #,##0", "'1.234,56", "'31.12.2024", "'2024-12-31"}},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const office::Document d = office::readDocumentFromMemory(c.bytes, c.fileName);
        ASSERT_EQ(d.tables.size(), 1u);
        // No Word or Excel object is involved: tableToBlock alone turns the read table and the
        // language into cells with number formats.
        const office::CellBlock block = tableToBlock(d.tables[0], c.language);
        // Only as many columns as the case lists are compared.
        for (std::size_t col = 0; col < c.cells.size(); ++col)
            EXPECT_EQ(pasted(block, static_cast<int>(col)), c.cells[col]) << "column " << col;
    }
}

TEST(WordObjects, OpeningAFileThatIsNotADocumentNamesTheFile) {
    testsupport::TempDir dir;
    // The length 12 is passed because the bytes include zeros that would end a C string early.
    testsupport::writeFile(dir / "broken.docx",
                           std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\xff\xfe", 12));
    WordApplication word;
    try {
        word.open((dir / "broken.docx").string());
        FAIL() << "opened a broken file";
    } catch (const Error& e) {
        // The error's text must name the file so the failing document can be told apart.
        EXPECT_NE(std::string(e.what()).find("broken.docx"), std::string::npos) << e.what();
    }
}

TEST(WordObjects, CheckWordAvailableIsFalseOnlyWhenCreationFails) {
    // The factory maps a DocumentReader to a WordApplication; availability is false both when it
    // throws and when it returns an empty pointer.
    EXPECT_TRUE(CheckWordAvailable(defaultWordFactory()));
    EXPECT_FALSE(CheckWordAvailable(
        [](DocumentReader) -> std::unique_ptr<WordApplication> { throw Error("no word"); }));
    EXPECT_FALSE(CheckWordAvailable([](DocumentReader) { return std::unique_ptr<WordApplication>(); }));
}

TEST(ExcelObjects, RunningUntilQuitAttachGivesTheMostRecent) {
    EXPECT_FALSE(IsExcelRunning());
    // Creating an instance makes Excel count as running until it is quit or released.
    auto first = ExcelApplication::create();
    EXPECT_TRUE(IsExcelRunning());
    {
        auto second = ExcelApplication::create();
        // attach returns the most recently created instance not yet quit; once second quits, first
        // comes back.
        EXPECT_EQ(ExcelRegistry::instance().attach(), second);
        second->quit();
        EXPECT_EQ(ExcelRegistry::instance().attach(), first);
    }
    first.reset(); // released without quitting: nothing holds it any more
    EXPECT_FALSE(IsExcelRunning());
    // The temporary instance is released at the end of the statement, so nothing is running
    // afterwards.
    EXPECT_EQ(ExcelApplication::create()->name(), ExcelApplication::applicationName());
    EXPECT_FALSE(IsExcelRunning());
}

TEST(ExcelObjects, PasteWithNothingCopiedAndCallsAfterQuitFail) {
    // Cleared first so no copy left by an earlier test can be pasted.
    Clipboard::instance().clear();
    auto excel = ExcelApplication::create();
    // Before addWorkbook there is no active workbook to return.
    EXPECT_THROW(excel->activeWorkbook(), Error);
    excel->addWorkbook();
    EXPECT_THROW(excel->paste(), Error);
    excel->quit();
    EXPECT_THROW(excel->addWorkbook(), Error);
}

} // namespace
