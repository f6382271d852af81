// OpenDocument text: paragraphs, white space, lists, tables with spans and covered cells.

#include "helpers.h"

#include "common/error.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace documenttest;
using testsupport::OdtBuilder;

namespace {

// Each case feeds a body fragment through odt() and compares only the main story text.
class OdtText : public ::testing::TestWithParam<TextCase> {};

TEST_P(OdtText, MainStory) { EXPECT_EQ(odt(GetParam().input).text, GetParam().text); }

// Every paragraph or heading ends in "\r", so an empty body still yields one "\r". Collapsed white
// space keeps one trailing space ("a b c \r"). text:s with c="3" gives three spaces, a tab gives
// "\t" and a line break gives "\v". Note bodies, annotations, frames and tracked deletions
// contribute nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, OdtText,
    ::testing::Values(
        TextCase{"Empty", "", "\r"},
        TextCase{"ParagraphsAndHeadings",
                 "<text:h text:outline-level=\"1\">Title</text:h><text:p>Body</text:p><text:p/>",
                 "Title\rBody\r\r"},
        TextCase{"WhiteSpaceCollapses", "<text:p>  a \n  b   c </text:p>", "a b c \r"},
        TextCase{"SpacesTabsLineBreaks",
                 "<text:p>a<text:s text:c=\"3\"/>b<text:tab/>c<text:line-break/>d</text:p>", "a   b\tc\vd\r"},
        TextCase{"SpaceBetweenSpansKept",
                 "<text:p><text:span>a</text:span> <text:span>b</text:span></text:p>", "a b\r"},
        TextCase{"SoftPageBreaksAddNothing",
                 "<text:p>a<text:soft-page-break/>b</text:p><text:soft-page-break/><text:p>c</text:p>",
                 "ab\rc\r"},
        TextCase{"NestedLists",
                 "<text:list><text:list-item><text:p>one</text:p><text:list><text:list-item><text:p>one.a</"
                 "text:p></text:list-item></text:list></text:list-item><text:list-header><text:p>h</text:p></"
                 "text:list-header></text:list>",
                 "one\rone.a\rh\r"},
        TextCase{"SectionsLinksFields",
                 "<text:section text:name=\"s\"><text:p><text:a xlink:href=\"x\">link</text:a> "
                 "p.<text:page-number>3</text:page-number></text:p></text:section>",
                 "link p.3\r"},
        TextCase{"NotesAnnotationsFramesLeftOut",
                 "<text:p>a<text:note "
                 "text:note-class=\"footnote\"><text:note-citation>1</"
                 "text:note-citation><text:note-body><text:p>note</text:p></text:note-body></"
                 "text:note><office:annotation><text:p>comment</text:p></"
                 "office:annotation><draw:frame><draw:text-box><text:p>box</text:p></draw:text-box></"
                 "draw:frame>b</text:p>",
                 "ab\r"},
        TextCase{"TrackedDeletionsLeftOut",
                 "<text:tracked-changes><text:changed-region "
                 "text:id=\"c1\"><text:deletion><text:p>gone</text:p></text:deletion></text:changed-region></"
                 "text:tracked-changes><text:p>kept<text:change text:change-id=\"c1\"/></text:p>",
                 "kept\r"}),
    CaseName());

// One paragraph per cell. attrs must begin with a space, because it is pasted straight after the
// element name.
std::string cell(const std::string& text, const std::string& attrs = "") {
    return "<table:table-cell" + attrs + "><text:p>" + text + "</text:p></table:table-cell>";
}
// Empty placeholder for a grid position that a span from another cell occupies.
const std::string covered = "<table:covered-table-cell/>";
std::string row(const std::string& cells, const std::string& attrs = "") {
    return "<table:table-row" + attrs + ">" + cells + "</table:table-row>";
}
std::string table(const std::string& content) {
    return "<table:table table:name=\"T\">" + content + "</table:table>";
}

class OdtGrid : public ::testing::TestWithParam<GridCase> {};

// True when no grid position is covered by two cells: what a paste of the table needs.
bool cellsApart(const office::Table& t) {
    // Marks every (row, column) each cell's spans reach. emplace reports false for a position
    // already taken, which ends the check. For example, a cell at (0,0) with colSpan 2 and a cell
    // at (0,1) both claim (0,1), so the result is false. A span of 0 or less marks nothing.
    std::set<std::pair<int, int>> taken;
    for (const office::TableCell& c : t.cells)
        for (int r = c.row; r < c.row + c.rowSpan; ++r)
            for (int k = c.col; k < c.col + c.colSpan; ++k)
                if (!taken.emplace(r, k).second)
                    return false;
    return true;
}

// After the shared grid checks, the first table must have no two cells claiming the same position.
TEST_P(OdtGrid, CellsMergesAndRowCount) {
    const office::Document d = odt(GetParam().body);
    expectGrid(d, GetParam());
    ASSERT_FALSE(d.tables.empty());
    EXPECT_TRUE(cellsApart(d.tables[0]));
}

// The numbers are rows then columns. In the layouts "," separates positions, "|" separates rows,
// "^" marks a position another cell's span covers, and "-" marks a position no cell fills. In
// RowSpanRepeatedWithItsRow, the first copy puts t at (0,0) spanning two rows and b at (0,1). The
// second copy finds (1,0) taken, so its t and b move to (1,1) and (1,2), and the table becomes 3
// columns wide. In ColumnSpanMeetsRowSpanFromAbove the grid stays 2 wide, so wide and tall cannot
// both claim (1,1).
INSTANTIATE_TEST_SUITE_P(
    Rules, OdtGrid,
    ::testing::Values(
        GridCase{"Simple",
                 table("<table:table-column table:number-columns-repeated=\"2\"/>" +
                       row(cell("a") + cell("b")) + row(cell("c") + cell("d"))),
                 2, 2, "a,b|c,d"},
        GridCase{"ColumnsSpanned",
                 table(row(cell("wide", " table:number-columns-spanned=\"2\"") + covered + cell("x")) +
                       row(cell("a") + cell("b") + cell("c"))),
                 2, 3, "wide,^,x|a,b,c"},
        GridCase{"RowsSpanned",
                 table(row(cell("tall", " table:number-rows-spanned=\"2\"") + cell("b")) +
                       row(covered + cell("d"))),
                 2, 2, "tall,b|^,d"},
        GridCase{"HeaderRowsAndGroups",
                 table("<table:table-header-rows>" + row(cell("h1") + cell("h2")) +
                       "</table:table-header-rows><table:table-rows>" + row(cell("a") + cell("b")) +
                       "</table:table-rows>"),
                 2, 2, "h1,h2|a,b"},
        GridCase{"RepeatedCellsAndRows",
                 table(row(cell("x", " table:number-columns-repeated=\"2\"") + cell("y")) +
                       row("<table:table-cell table:number-columns-repeated=\"3\"/>",
                           " table:number-rows-repeated=\"2\"")),
                 3, 3, "x,x,y|,,|,,"},
        // Spans without the covered cells that should follow them (some producers leave them
        // out): the next real cell goes to the first position no span covers, as other readers
        // place it, and the spans stay.
        GridCase{"SpanWithoutCoveredCellsKeepsTheNextCellsAfterIt",
                 table(row(cell("wide", " table:number-columns-spanned=\"3\"") + cell("a") + cell("b"))), 1,
                 5, "wide,^,^,a,b"},
        GridCase{"RowSpanWithoutCoveredCellsBelow",
                 table(row(cell("tall", " table:number-rows-spanned=\"2\"") + cell("b")) + row(cell("c"))), 2,
                 2, "tall,b|^,c"},
        GridCase{
            "BlockSpanWithoutCoveredCells",
            table(row(cell("big", " table:number-rows-spanned=\"2\" table:number-columns-spanned=\"2\"") +
                      cell("x")) +
                  row(cell("y"))),
            2, 3, "big,^,x|^,^,y"},
        GridCase{"SomeCoveredCellsLeftOut",
                 table(row(cell("wide", " table:number-columns-spanned=\"3\"") + covered + cell("a")) +
                       row(cell("b") + cell("c") + cell("d"))),
                 2, 4, "wide,^,^,a|b,c,d,-"},
        // Spans that disagree with the covered cells (found by the fuzzer): no two cells overlap
        // and every cell keeps its text.
        GridCase{
            "SpannedCellRepeatedTakesItsColumns",
            table(row(cell("x", " table:number-columns-spanned=\"2\" table:number-columns-repeated=\"2\"") +
                      cell("y"))),
            1, 5, "x,^,x,^,y"},
        GridCase{"LastSpanOfARowWidensTheTable",
                 table(row(cell("a") + cell("wide", " table:number-columns-spanned=\"2\"")) + row(cell("c"))),
                 2, 3, "a,wide,^|c,-,-"},
        GridCase{"RowSpanOverCellsBelow",
                 table(row(cell("tall", " table:number-rows-spanned=\"3\"") + cell("b")) +
                       row(cell("c") + cell("d")) + row(covered + cell("f"))),
                 3, 3, "tall,b,-|^,c,d|^,f,-"},
        GridCase{"RowSpanRepeatedWithItsRow",
                 table(row(cell("t", " table:number-rows-spanned=\"2\"") + cell("b"),
                           " table:number-rows-repeated=\"2\"")),
                 2, 3, "t,b,-|^,t,b"},
        GridCase{"ColumnSpanMeetsRowSpanFromAbove",
                 table(row(cell("a") + cell("tall", " table:number-rows-spanned=\"2\"")) +
                       row(cell("wide", " table:number-columns-spanned=\"2\""))),
                 2, 2, "a,tall|wide,^"},
        GridCase{
            "CellParagraphsAndNestedTable",
            table(row("<table:table-cell><text:p>one</text:p><text:p>two<text:line-break/>three</text:p>" +
                      table(row(cell("n1") + cell("n2"))) + "</table:table-cell>")),
            1, 1, "one\ntwo\nthree\nn1\nn2"}),
    CaseName());

// Table cells also reach the main story as paragraphs. Formats come from the column style, the
// cell style and the style of the cell's paragraph.
TEST(Odt, TableTextInMainStoryAndWidths) {
    const std::string styles =
        "<style:style style:name=\"c1\" style:family=\"table-column\"><style:table-column-properties "
        "style:column-width=\"1in\"/></style:style>"
        "<style:style style:name=\"cell\" style:family=\"table-cell\"><style:table-cell-properties "
        "fo:background-color=\"#ffcc00\" fo:border=\"0.5pt solid #000000\" "
        "style:vertical-align=\"middle\"/></style:style>"
        "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties "
        "fo:text-align=\"center\"/><style:text-properties fo:font-weight=\"bold\" "
        "fo:color=\"#ff0000\"/></style:style>";
    const std::string body =
        "<text:p>before</text:p>" +
        table("<table:table-column table:style-name=\"c1\" table:number-columns-repeated=\"2\"/>" +
              row("<table:table-cell table:style-name=\"cell\"><text:p "
                  "text:style-name=\"P1\">a</text:p></table:table-cell>" +
                  cell("b"))) +
        "<text:p>after</text:p>";
    const office::Document d =
        office::readDocumentFromMemory(OdtBuilder().automaticStyles(styles).body(body).bytes(), "w.odt");
    EXPECT_EQ(d.text, "before\ra\rb\rafter\r");
    ASSERT_EQ(d.tables.size(), 1u);
    // 1in is 72 points, and the column repeated twice gives two widths.
    EXPECT_EQ(d.tables[0].columnWidths, (std::vector<double>{72.0, 72.0}));
    // Bold, colour and centring come from the paragraph style P1. Fill, border and vertical
    // alignment come from the cell style. Colours are compared as 0xRRGGBB.
    const office::CellFormat& f = d.tables[0].format(d.tables[0].cells.at(0));
    EXPECT_TRUE(f.bold);
    EXPECT_EQ(f.fontColor, 0xFF0000u);
    EXPECT_EQ(f.fill, 0xFFCC00u);
    EXPECT_EQ(f.hAlign, office::HAlign::Center);
    EXPECT_EQ(f.vAlign, office::VAlign::Center);
    // A 0.5pt solid border is expected to read as Thin.
    EXPECT_EQ(f.top.style, office::BorderStyle::Thin);
    // Cell b has neither style, so no bold leaks over from its neighbour.
    EXPECT_FALSE(d.tables[0].format(d.tables[0].cells.at(1)).bold);
}

// OpenOffice.org keeps a split cell as a sub-table inside it. Its parts are no columns or rows
// of the table (the other rows do not have them): the cell holds their text in reading order,
// row by row, a line each, as a nested table's text is kept; nothing of it is lost, the text
// the sub-table's covered and repeated cells hold included, and the text layouts read the same.
TEST(Odt, SplitCellsKeepTheirTextInTheirCell) {
    // Wraps rows in a cell holding a table marked table:is-sub-table, two columns wide.
    const auto subTable = [](const std::string& rows) {
        return "<table:table-cell><table:table table:is-sub-table=\"true\"><table:table-column "
               "table:number-columns-repeated=\"2\"/>" +
               rows + "</table:table></table:table-cell>";
    };
    // The first row's sub-table splits a cell across, and the second row's splits it down. The
    // third mixes a span, a covered cell holding text, and a repeated cell.
    const std::string body = table(
        row(cell("Name") + subTable(row(cell("First") + cell("Last")))) +
        row(subTable(row(cell("Street")) + row(cell("Town"))) + cell("x")) +
        row(subTable(row(cell("wide", " table:number-columns-spanned=\"2\"") +
                         "<table:covered-table-cell><text:p>under</text:p></table:covered-table-cell>") +
                     row(cell("twice", " table:number-columns-repeated=\"2\""))) +
            cell("y")));
    const office::Document d = odt(body);
    ASSERT_EQ(d.tables.size(), 1u);
    // The outer table stays two columns by three rows. Each split cell's text is joined with "\n"
    // row by row, the covered cell's "under" included and the repeated "twice" written twice.
    EXPECT_EQ(layout(d.tables[0]), "Name,First\nLast|Street\nTown,x|wide\nunder\ntwice\ntwice,y");
    // (0,1) is the first row's split cell, whose text runs over two lines.
    EXPECT_TRUE(d.tables[0].format(*d.tables[0].cellAt(0, 1)).wrap);
    EXPECT_EQ(d.text, "Name\rFirst\rLast\rStreet\rTown\rx\rwide\runder\rtwice\rtwice\ry\r");
}

// The flat file is the whole document in one XML file. Its text and table must match what the
// package gives.
TEST(Odt, FlatOdtReadsLikeThePackage) {
    OdtBuilder b;
    b.body("<text:p>flat</text:p>" + table(row(cell("a") + cell("b"))));
    const office::Document d = office::readDocumentFromMemory(b.flatXml(), "f.fodt");
    EXPECT_EQ(d.text, "flat\ra\rb\r");
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(layout(d.tables[0]), "a,b");
}

// 16,000 cells × 1,000,000 rows asks for 16 billion cells. The read must fail with tabvance::Error
// before building them.
TEST(Odt, HugeRepeatCountsAreRefusedNotExhaustingMemory) {
    const std::string body = table(
        row("<table:table-cell table:number-columns-repeated=\"16000\"><text:p>x</text:p></table:table-cell>",
            " table:number-rows-repeated=\"1000000\""));
    EXPECT_THROW(odt(body), tabvance::Error);
}

// Repeat counts let a few hundred bytes ask for seconds of work and hundreds of megabytes (999
// rows of 4,000 repeated cells took 12 s and 575 MB; found by the fuzzer). Past a floor, what
// the repeats make may not outgrow the document's own size by more than a fixed ratio.
TEST(Odt, RepeatsFarBeyondTheDocumentsSizeAreRefused) {
    // 1,000 × 200 gives 200,000 cells. 20,000 characters × 500 rows gives 10,000,000 characters.
    // 900 × 10,000 gives 9,000,000 spaces. Each is small as XML but large once expanded.
    const struct {
        const char* name;
        std::string body;
    } refused[] = {
        {"cells",
         table(row(
             "<table:table-cell table:number-columns-repeated=\"1000\"><text:p>x</text:p></table:table-cell>",
             " table:number-rows-repeated=\"200\""))},
        {"rows of a cell with a long text",
         table(row(cell(std::string(20000, 'y')), " table:number-rows-repeated=\"500\""))},
        {"spaces",
         [] {
             std::string spaces;
             for (int i = 0; i < 900; ++i)
                 spaces += "<text:s text:c=\"10000\"/>";
             return "<text:p>" + spaces + "</text:p>";
         }()},
    };
    // Each body must throw a tabvance::Error naming the file and the size ratio. A read that
    // returns reaches ADD_FAILURE, and any other exception type escapes the loop.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            odt(c.body);
            ADD_FAILURE() << "read";
        } catch (const tabvance::Error& e) {
            EXPECT_NE(std::string(e.what()).find("test.odt is refused"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("times larger than its content"), std::string::npos)
                << e.what();
        }
    }
    // Repeats on the scale of a real table still read.
    const office::Document d = odt(table(
        row("<table:table-cell table:number-columns-repeated=\"20\"><text:p>x</text:p></table:table-cell>",
            " table:number-rows-repeated=\"2000\"")));
    // 20 × 2,000 gives 40,000 cells, below the limit, so all of them are built.
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(d.tables[0].cells.size(), 40000u);
}

TEST(Odt, SpreadsheetIsNotATextDocument) {
    OdtBuilder b;
    // The mimetype part now says spreadsheet, and the refusal must name what the file is.
    b.part("mimetype", "application/vnd.oasis.opendocument.spreadsheet");
    try {
        office::readDocumentFromMemory(b.bytes(), "sheet.ods");
        // Reached only if the read accepted the spreadsheet.
        FAIL();
    } catch (const tabvance::Error& e) {
        EXPECT_NE(std::string(e.what()).find("spreadsheet"), std::string::npos) << e.what();
    }
}

} // namespace
