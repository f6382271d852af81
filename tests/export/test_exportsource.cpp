// Rows that say where they came from (a source column), and forms filled from one template
// stacked as one list (one header row). Both are off unless asked for.
#include "exporthost.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tabvance;

namespace {

// A table whose heading spans its two columns, bold, above a row, an empty row and a row.
std::string mergedTable(const std::string& heading, const std::string& a, const std::string& b) {
    // The heading row becomes sheet row 0, spanning both columns in bold, and is followed by a|b,
    // an all-empty row, and b|a, so a test can follow a merge, a format and an empty row as the
    // table moves.
    return "<w:tbl><w:tblGrid><w:gridCol w:w=\"1500\"/><w:gridCol w:w=\"1500\"/></w:tblGrid>"
           "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>" +
           heading +
           "</w:t></w:r></w:p></w:tc></w:tr>"
           "<w:tr><w:tc><w:p><w:r><w:t>" +
           a + "</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>" + b +
           "</w:t></w:r></w:p></w:tc></w:tr>"
           "<w:tr><w:tc><w:p/></w:tc><w:tc><w:p/></w:tc></w:tr>"
           "<w:tr><w:tc><w:p><w:r><w:t>" +
           b + "</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>" + a +
           "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

// Column A and B of rows 0..rows-1.
std::vector<std::pair<std::string, std::string>> columnsAB(const office::Worksheet& sheet, int rows) {
    // Pairs of columns A and B for each row let one EXPECT_EQ compare, and print, a whole layout
    // at once.
    std::vector<std::pair<std::string, std::string>> out;
    for (int r = 0; r < rows; ++r)
        out.emplace_back(textAt(sheet, r, 0), textAt(sheet, r, 1));
    return out;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

TEST_F(ExportRunTest, SourceColumnTablesOnOneSheetNamesEveryRowAndShiftsTheTables) {
    // none.docx has no table, so it adds neither rows nor a blank gap, yet it still counts among
    // the three documents begun.
    host.rows = {writeDocx(dir, "a.docx", mergedTable("Head", "x", "y") + tableXml({{"second"}})),
                 writeDocx(dir, "none.docx", paragraphXml("no tables")),
                 writeDocx(dir, "c.docx", tableXml({{"c1", "c2"}}))};
    host.options = tables(true);
    host.options.sourceColumn = true;
    const ExportSummary summary = run();
    EXPECT_TRUE(host.failures.empty());
    EXPECT_EQ(summary.counts.documentsBegun, 3);
    const office::Worksheet& sheet = result().activeSheet();
    // Each table moves one column to the right to make room for the file name in column A. The
    // table's own empty row (row 2) gets no name. Each table is followed by one blank separator
    // row, and the last table is no exception (row 8).
    const Rows expected = {{"a.docx", "Head"},   {"a.docx", "x"}, {"", ""}, // the table's own empty row
                           {"a.docx", "y"},      {"", ""},                  // between the tables
                           {"a.docx", "second"}, {"", ""},        {"c.docx", "c1"}, {"", ""}};
    EXPECT_EQ(columnsAB(sheet, 9), expected);
    // Column C holds the tables' second column after the shift, so c2 sits beside c1 on row 7.
    EXPECT_EQ(textAt(sheet, 7, 2), "c2");
    // The merge and the format moved with the table.
    const office::Merge* merge = sheet.mergeAt(0, 1);
    // The heading's two-column span moved one column right with the table. It is found from cell
    // (0,1), while the name in (0,0) belongs to no merge.
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(*merge, (office::Merge{0, 1, 0, 2}));
    EXPECT_EQ(sheet.mergeAt(0, 0), nullptr);
    EXPECT_TRUE(sheet.format(0, 1).bold);
    // The active cell stays at the top left, on the source column rather than on the table's first
    // cell.
    EXPECT_EQ(sheet.activeCell(), (office::CellRef{0, 0}));
}

TEST_F(ExportRunTest, SourceColumnTextOnOneSheetTracesEveryLineToItsDocument) {
    // first.docx opens with an empty paragraph, which comes before any text and takes no row. Its
    // inner empty paragraph keeps a blank row that carries no name.
    host.rows = {writeDocx(dir, "first.docx",
                           paragraphXml("") + paragraphXml("a,1") + paragraphXml("") + paragraphXml("b,2")),
                 writeDocx(dir, "2024", paragraphXml("c,3")), // a name that looks like a number stays text
                 writeDocx(dir, "third.docx", paragraphXml("d,4") + paragraphXml("e,5"))};
    host.options = text(true, QStringLiteral(","));
    host.options.sourceColumn = true;
    run();
    EXPECT_TRUE(host.failures.empty());
    const office::Worksheet& sheet = result().activeSheet();
    // The used range starts at the first line with text; empty lines stay empty.
    const Rows expected = {
        {"first.docx", "a"}, {"", ""}, {"first.docx", "b"}, {"2024", "c"}, {"third.docx", "d"},
        {"third.docx", "e"}, {"", ""}};
    // The text layout puts no blank separator between documents: first.docx's b on row 2 is
    // followed directly by 2024's c on row 3.
    EXPECT_EQ(columnsAB(sheet, 7), expected);
    // After the split on the comma, row 3's second field lands in column C, beside the name in A
    // and the first field in B.
    EXPECT_EQ(textAt(sheet, 3, 2), "3");
    ASSERT_TRUE(sheet.cell(3, 0).has_value());
    // Only the kind of the source cell is checked: the file name 2024 must be stored as text.
    EXPECT_EQ(sheet.cell(3, 0)->kind, office::CellValue::Kind::Text);
}

TEST_F(ExportRunTest, SourceColumnTextOnOneSheetFollowsADelimiterLongerThanAMarker) {
    // The split text is replaced by the two-byte marker; the documents' places move with it.
    host.rows = {writeDocx(dir, "one.docx", paragraphXml("pSEPq") + paragraphXml("rSEPs")),
                 writeDocx(dir, "two.docx", paragraphXml("tSEPu"))};
    host.options = text(true, QStringLiteral("SEP"));
    host.options.sourceColumn = true;
    run();
    // Each SEP line gets one byte shorter when the delimiter becomes the two-byte marker. one.docx
    // has two such lines, so its end has moved two bytes by the time two.docx begins, and t must
    // still be named two.docx.
    const Rows expected = {{"one.docx", "p"}, {"one.docx", "r"}, {"two.docx", "t"}};
    EXPECT_EQ(columnsAB(result().activeSheet(), 3), expected);
    EXPECT_EQ(textAt(result().activeSheet(), 2, 2), "u");
}

TEST_F(ExportRunTest, SourceColumnInThePerFileLayoutsNamesEveryRowOfTheSheet) {
    host.rows = {writeDocx(dir, "a.docx", tableXml({{"a1"}, {"a2"}}) + paragraphXml("after")),
                 writeDocx(dir, "b.docx", tableXml({{"b1", "b2"}}))};
    // The same two files go through both per-file layouts. Only a's third row and column C of b's
    // sheet differ between the two.
    for (const bool tablesLayout : {true, false}) {
        SCOPED_TRACE(tablesLayout ? "tables per table" : "text per file");
        shown.shown.clear();
        host.options = tablesLayout ? tables(false) : text(false);
        host.options.sourceColumn = true;
        run();
        EXPECT_TRUE(host.failures.empty());
        const office::Workbook& book = result();
        ASSERT_EQ(book.sheetCount(), 3);
        // In the tables layout, a's paragraph after the table takes no row, so row 2 is empty. The
        // text layout names that paragraph as a third line of a.docx.
        const Rows a = tablesLayout ? Rows{{"a.docx", "a1"}, {"a.docx", "a2"}, {"", ""}}
                                    : Rows{{"a.docx", "a1"}, {"a.docx", "a2"}, {"a.docx", "after"}};
        EXPECT_EQ(columnsAB(book.sheet(1), 3), a);
        // The sheet at index 0 holds b.docx and the one at index 1 holds a.docx, and every row on
        // each carries its file's name.
        EXPECT_EQ(columnsAB(book.sheet(0), 1), (Rows{{"b.docx", "b1"}}));
        // Only the tables layout places b's second cell in column C; the text layout leaves column
        // C empty.
        EXPECT_EQ(textAt(book.sheet(0), 0, 2), tablesLayout ? "b2" : "");
    }
}

TEST_F(ExportRunTest, OneHeaderStacksFormsFromOneTemplateAsOneList) {
    const std::vector<std::string> heading = {"Name", "Amount"};
    // f2 adds two rows under a heading that is not repeated. f3's first table is a heading alone
    // and adds nothing. other.docx has the same column count but a different heading.
    host.rows = {writeDocx(dir, "f1.docx", tableXml({heading, {"ann", "1"}})),
                 writeDocx(dir, "f2.docx", tableXml({heading, {"bob", "2"}, {"bea", "3"}})),
                 writeDocx(dir, "f3.docx", tableXml({heading}) + tableXml({heading, {"cy", "4"}})),
                 writeDocx(dir, "other.docx", tableXml({{"Other", "Heading"}, {"zed", "9"}})),
                 writeDocx(dir, "f4.docx", tableXml({heading, {"dot", "5"}}))};
    struct Case {
        bool sourceColumn;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.sourceColumn);
        shown.shown.clear();
        host.options = tables(true);
        host.options.oneHeader = true;
        host.options.sourceColumn = c.sourceColumn;
        run();
        EXPECT_TRUE(host.failures.empty());
        const office::Worksheet& sheet = result().activeSheet();
        // One heading, every form's rows below it; a table with another heading starts a new
        // block one empty row down, and the heading that follows it is a change again.
        const std::vector<std::vector<std::string>> expected = {{"f1.docx", "Name", "Amount"},
                                                                {"f1.docx", "ann", "1"},
                                                                {"f2.docx", "bob", "2"},
                                                                {"f2.docx", "bea", "3"},
                                                                {"f3.docx", "cy", "4"},
                                                                {"", "", ""},
                                                                {"other.docx", "Other", "Heading"},
                                                                {"other.docx", "zed", "9"},
                                                                {"", "", ""},
                                                                {"f4.docx", "Name", "Amount"},
                                                                {"f4.docx", "dot", "5"},
                                                                {"", "", ""}};
        // With the source column off, each expected row is read from its second entry and checked
        // one column to the left: expected[r][1] against sheet column 0, and expected[r][2]
        // against column 1.
        for (std::size_t r = 0; r < expected.size(); ++r) {
            const int first = c.sourceColumn ? 0 : 1;
            for (int col = first; col < 3; ++col)
                EXPECT_EQ(textAt(sheet, static_cast<int>(r), col - (c.sourceColumn ? 0 : 1)),
                          expected[r][col])
                    << "row " << r + 1 << " column " << col;
        }
    }
}

TEST_F(ExportRunTest, WithoutTheChoicesTheLayoutsStayAsDesigned) {
    const std::vector<std::string> heading = {"Name", "Amount"};
    host.rows = {writeDocx(dir, "f1.docx", tableXml({heading, {"ann", "1"}})),
                 writeDocx(dir, "f2.docx", tableXml({heading, {"bob", "2"}}))};
    host.options = tables(true);
    run();
    const office::Worksheet& sheet = result().activeSheet();
    // Without oneHeader, each form keeps its own heading and a blank row between the tables.
    // Without the source column, the tables start in column A.
    const Rows expected = {{"Name", "Amount"}, {"ann", "1"}, {"", ""}, {"Name", "Amount"}, {"bob", "2"}};
    EXPECT_EQ(columnsAB(sheet, 5), expected);

    // One header belongs to the stacked layout only: sheet per table keeps every heading.
    shown.shown.clear();
    host.options = tables(false);
    host.options.oneHeader = true;
    run();
    // Sheets 0 and 1 each hold one form's table, and each begins with the heading at A1.
    EXPECT_EQ(textAt(result().sheet(0), 0, 0), "Name");
    EXPECT_EQ(textAt(result().sheet(1), 0, 0), "Name");
}

// A document with a header (holding a table) and a footnote, beside one without either: with
// them included, every row says which story it comes from, in all four layouts.
TEST_F(ExportRunTest, SourceColumnNamesTheStoryOfHeadersAndNotes) {
    const std::string ns = testsupport::kWordNamespaces;
    const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // The header is reached through the section's headerReference rIdH and the package
    // relationships. The footnotes part has only its relationship rIdN and is not referenced from
    // the body text.
    testsupport::DocxBuilder()
        .body(paragraphXml("Body") + tableXml({{"T"}}) +
              "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr>")
        .part("word/_rels/document.xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rIdH\" Type=\"" +
                  rels +
                  "header\" Target=\"header1.xml\"/>"
                  "<Relationship Id=\"rIdN\" Type=\"" +
                  rels + "footnotes\" Target=\"footnotes.xml\"/></Relationships>")
        .part("word/header1.xml",
              "<w:hdr" + ns + ">" + paragraphXml("Head") + tableXml({{"HT"}}) + "</w:hdr>")
        .part("word/footnotes.xml", "<w:footnotes" + ns + "><w:footnote w:id=\"1\">" + paragraphXml("Note") +
                                        "</w:footnote></w:footnotes>")
        .write(dir / "h.docx");
    host.rows = {QString::fromStdString((dir / "h.docx").string()),
                 writeDocx(dir, "plain.docx", paragraphXml("Plain"))};
    // In the text layouts the footnote's line comes before the header's lines. A story's rows are
    // named with the file name followed by the story in parentheses, while body rows and
    // plain.docx's row carry the bare name.
    const Rows textRows = {
        {"h.docx", "Body"},          {"h.docx", "T"},           {"h.docx (footnote)", "Note"},
        {"h.docx (header)", "Head"}, {"h.docx (header)", "HT"}, {"plain.docx", "Plain"}};
    // The tables layouts give only the two tables, one from the body and one from the header;
    // paragraphs and the note take no row.
    const Rows tablesRows = {{"h.docx", "T"}, {"h.docx (header)", "HT"}};
    struct Case {
        const char* name;
        ExportChoices choices;
        Rows expected; // every row with a value, sheet after sheet, sorted for a sheet per document or table
    };
    const Case cases[] = {{"text, one sheet", text(true), textRows},
                          {"text, a sheet per document", text(false), textRows},
                          {"tables, one sheet", tables(true), tablesRows},
                          {"tables, a sheet per table", tables(false), tablesRows}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.options = c.choices;
        host.options.sourceColumn = true;
        host.options.include.headers = true;
        host.options.include.footnotes = true;
        shown.shown.clear();
        run();
        ASSERT_TRUE(host.failures.empty());
        Rows rows;
        const office::Workbook& book = result();
        // The loop gathers every row with a value in column B, sheet after sheet. This skips blank
        // separator rows and sheets with no used range, so one expected list fits a layout
        // whatever its sheet count.
        for (int i = 0; i < book.sheetCount(); ++i)
            if (const auto used = book.sheet(i).usedRange())
                for (int r = 0; r <= used->lastRow; ++r)
                    if (!textAt(book.sheet(i), r, 1).empty())
                        rows.emplace_back(textAt(book.sheet(i), r, 0), textAt(book.sheet(i), r, 1));
        Rows expected = c.expected;
        // In the per-document and per-table layouts, rows are compared as sorted lists, so the
        // order of the sheets does not matter. The one-sheet layouts must match in order.
        if (!c.choices.singleSheet) {
            std::sort(rows.begin(), rows.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(rows, expected);
    }
}

} // namespace
