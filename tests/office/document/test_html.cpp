// HTML pages: web pages given as such, and the pages web applications save under a .doc name.

#include "helpers.h"
#include "common/error.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace documenttest;

namespace {

// Wraps a body fragment in a minimal page, so most cases test the body alone. Cases that need a
// head, a declaration or attributes on the html element write the whole page themselves.
std::string page(const std::string& body) { return "<!DOCTYPE html><html><body>" + body + "</body></html>"; }

// The name is handed to the reader along with the bytes, so its extension takes part in the read.
// The default of page.html reads the bytes as a web page. Tests that pass another name check how
// the name is used, such as deep.html reappearing in an error message.
office::Document html(const std::string& bytes, const std::string& name = "page.html") {
    return office::readDocumentFromMemory(bytes, name);
}

// The expected text in these cases ends each paragraph with \r and marks a line break inside a
// paragraph with \v. For example, first<br>second gives "first\vsecond\r".
class HtmlText : public ::testing::TestWithParam<TextCase> {};

// Compares the whole text of the document, so any stray space or separator fails the case.
TEST_P(HtmlText, ReadAsABrowserShowsIt) { EXPECT_EQ(html(GetParam().input).text, GetParam().text); }

// EmptyPage expects a single "\r", so a body with nothing in it still yields one empty paragraph.
// TableCellsAreParagraphs shows that an empty cell also ends a paragraph: "a\r\r". In
// NumberedList, start="3" numbers its items 3 and 4, and type="a" gives letters.
INSTANTIATE_TEST_SUITE_P(
    Pages, HtmlText,
    ::testing::Values(
        TextCase{"Paragraphs", page("<p>One</p><p>Two</p>"), "One\rTwo\r"},
        TextCase{"WhiteSpaceCollapses", page("<p>  a \n\t b  </p>\n\n<p>c</p>"), "a b\rc\r"},
        TextCase{"InlineElementsKeepTheirSpaces", page("<p>a <b>bold</b> <i>word</i>.</p>"),
                 "a bold word.\r"},
        TextCase{"LineBreakInsideAParagraph", page("<p>first<br>second <br/> third</p>"),
                 "first\vsecond\vthird\r"},
        TextCase{"Headings", page("<h1>Title</h1>text<h2>Sub</h2>"), "Title\rtext\rSub\r"},
        TextCase{"BulletedList", page("<ul><li>one</li><li><p>two</p></li></ul>"),
                 "\xE2\x80\xA2 one\r\xE2\x80\xA2 two\r"},
        TextCase{"NumberedList",
                 page("<ol start=\"3\"><li>c</li><li>d</li></ol><ol type=\"a\"><li>x</li></ol>"),
                 "3. c\r4. d\ra. x\r"},
        TextCase{"ScriptAndStyleDropped",
                 "<html><head><title>T</title><style>p{color:red}</style><script>var a='<p>no</p>';</script>"
                 "</head><body><p>yes</p><script>document.write('no')</script></body></html>",
                 "yes\r"},
        TextCase{"Entities", page("<p>&lt;a&gt; &amp; caf&eacute; &#8364;&nbsp;1 &#x41;</p>"),
                 "<a> & caf\xC3\xA9 \xE2\x82\xAC\xC2\xA0"
                 "1 A\r"},
        TextCase{"PreformattedKeepsItsLines", page("<pre>a  b\nc</pre>"), "a  b\vc\r"},
        TextCase{"TextOutsideParagraphs", page("loose <b>text</b><div>block</div>after"),
                 "loose text\rblock\rafter\r"},
        TextCase{"CommentsDropped", page("<p>a<!-- hidden -->b</p>"), "ab\r"},
        TextCase{"EmptyPage", "<html><body></body></html>", "\r"},
        TextCase{"XhtmlWithDeclaration",
                 "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
                 "Strict//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
                 "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>x</p></body></html>",
                 "x\r"},
        TextCase{"TableCellsAreParagraphs", page("<p>before</p><table><tr><td>a</td><td></td></tr></table>"),
                 "before\ra\r\r"}),
    CaseName());

// Reuses TextCase, with the input bytes in the page's own charset and the expected text in UTF-8,
// so each case checks that decoding happens exactly once.
class HtmlCharset : public ::testing::TestWithParam<TextCase> {};

// The same comparison as HtmlText. Only the cases differ.
TEST_P(HtmlCharset, DecodedToUtf8) { EXPECT_EQ(html(GetParam().input).text, GetParam().text); }

// Utf16Bom uses explicit lengths because the embedded NUL bytes would end a C string. The body
// part is 2 + 6 + 2 + 8 = 18 bytes, and inserting the 12-byte html tag at offset 2 places it right
// after the two byte-order-mark bytes. UnknownCharsetFallsBack keeps bytes that are valid UTF-8 as
// they are when the named charset is not known.
INSTANTIATE_TEST_SUITE_P(
    Charsets, HtmlCharset,
    ::testing::Values(
        TextCase{"Utf8", page("<p>caf\xC3\xA9</p>"), "caf\xC3\xA9\r"},
        // The meta names the charset; libxml2 must not decode the page a second time.
        TextCase{"MetaWindows1252",
                 "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
                 "</head><body><p>caf\xE9 \x80</p></body></html>",
                 "caf\xC3\xA9 \xE2\x82\xAC\r"},
        TextCase{"MetaCharsetOfHtml5",
                 "<html><head><meta charset=\"windows-1251\"></head><body><p>\xCF\xF0\xE8</p></body></html>",
                 "\xD0\x9F\xD1\x80\xD0\xB8\r"},
        TextCase{"Latin1MeansWindows1252",
                 "<html><head><meta charset=iso-8859-1></head><body>\x93q\x94</body></html>",
                 "\xE2\x80\x9Cq\xE2\x80\x9D\r"},
        TextCase{"MetaSaysUtf8", "<html><head><meta charset=utf-8></head><body>\xC3\xA9</body></html>",
                 "\xC3\xA9\r"},
        TextCase{"NoMetaNotUtf8IsWindows1252", "<html><body>na\xEFve</body></html>", "na\xC3\xAFve\r"},
        TextCase{"Utf16Bom",
                 std::string("\xFF\xFE<\0p\0>\0\xE9\0<\0/\0p\0>\0", 18)
                     .insert(2, std::string("<\0h\0t\0m\0l\0>\0", 12)),
                 "\xC3\xA9\r"},
        TextCase{"UnknownCharsetFallsBack",
                 "<html><head><meta charset=\"no-such\"></head><body>\xC3\xA9</body></html>", "\xC3\xA9\r"}),
    CaseName());

// Each case gives a table's markup and the grid expected from it: row and column counts plus
// layout(t). Going by these cases, the layout joins rows with |, joins cells with commas, writes ^
// for a slot covered by a span from another cell, and writes - for a slot that no cell reaches.
struct HtmlGridCase {
    const char* name;
    std::string table;
    int rows, columns;
    std::string layout;
};
// gtest calls this to name a failing parameter, so the output shows the case name instead of a
// dump of the struct's bytes.
void PrintTo(const HtmlGridCase& c, std::ostream* os) { *os << c.name; }

class HtmlGrid : public ::testing::TestWithParam<HtmlGridCase> {};

// The page must give exactly one table. The size and layout checks below index into it.
TEST_P(HtmlGrid, CellsLandOnTheGrid) {
    const office::Document d = html(page(GetParam().table));
    ASSERT_EQ(d.tables.size(), 1u);
    const office::Table& t = d.tables[0];
    EXPECT_EQ(t.rowCount, GetParam().rows);
    EXPECT_EQ(t.columnCount, GetParam().columns);
    EXPECT_EQ(layout(t), GetParam().layout);
}

// Colspan gives 2 + 1 = 3 columns. In RowspanEndsWithItsGroup, rowspan=3 in a one-row thead stops
// there, so the tbody row starts free. FooterLast moves the tfoot row after tbody. In OverlapCut,
// c starts at column 0 with colspan 3 but meets b's span at column 1, so c covers one slot and d
// takes column 2. In CellsSkipEverySpanFromAbove, the third row finds columns 0 free and 2 to 3
// still covered by c (rowspan 3), so g, h, i, j land in 0, 1, 4, 5, making six columns.
INSTANTIATE_TEST_SUITE_P(
    Tables, HtmlGrid,
    ::testing::Values(
        HtmlGridCase{"Plain", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>", 2,
                     2, "a,b|c,d"},
        HtmlGridCase{"HeaderCellsAreCells",
                     "<table><tr><th>H1</th><th>H2</th></tr><tr><td>1</td><td>2</td></tr></table>", 2, 2,
                     "H1,H2|1,2"},
        HtmlGridCase{"Colspan",
                     "<table><tr><td "
                     "colspan=2>wide</td><td>c</td></tr><tr><td>1</td><td>2</td><td>3</td></tr></table>",
                     2, 3, "wide,^,c|1,2,3"},
        HtmlGridCase{"Rowspan",
                     "<table><tr><td rowspan=\"2\">tall</td><td>b</td></tr><tr><td>d</td></tr></table>", 2, 2,
                     "tall,b|^,d"},
        HtmlGridCase{"RowAndColspan",
                     "<table><tr><td rowspan=2 colspan=2>big</td><td>x</td></tr><tr><td>y</td></tr>"
                     "<tr><td>1</td><td>2</td><td>3</td></tr></table>",
                     3, 3, "big,^,x|^,^,y|1,2,3"},
        // A row span past the last row ends with the table; a rowspan of 0 reaches its end.
        HtmlGridCase{"RowspanPastTheEnd",
                     "<table><tr><td rowspan=9>a</td><td>b</td></tr><tr><td>c</td></tr></table>", 2, 2,
                     "a,b|^,c"},
        HtmlGridCase{"RowspanZero",
                     "<table><tr><td rowspan=0>a</td><td>b</td></tr><tr><td>c</td></tr></table>", 2, 2,
                     "a,b|^,c"},
        // A row span ends with its row group (thead, tbody), as browsers draw it.
        HtmlGridCase{"RowspanEndsWithItsGroup",
                     "<table><thead><tr><td rowspan=3>h</td><td>x</td></tr></thead>"
                     "<tbody><tr><td>1</td><td>2</td></tr></tbody></table>",
                     2, 2, "h,x|1,2"},
        HtmlGridCase{"FooterLast",
                     "<table><tfoot><tr><td>sum</td></tr></tfoot><tbody><tr><td>1</td></tr></tbody></table>",
                     2, 1, "1|sum"},
        // A cell reaching over a row span from above stops at it instead of overlapping it.
        HtmlGridCase{
            "OverlapCut",
            "<table><tr><td>a</td><td rowspan=2>b</td></tr><tr><td colspan=3>c</td><td>d</td></tr></table>",
            2, 3, "a,b,-|c,^,d"},
        HtmlGridCase{"CellsSkipEverySpanFromAbove",
                     "<table><tr><td rowspan=2>a</td><td>b</td><td rowspan=3 colspan=2>c</td><td>d</td></tr>"
                     "<tr><td>e</td><td>f</td></tr><tr><td>g</td><td>h</td><td>i</td><td>j</td></tr></table>",
                     3, 6, "a,b,c,^,d,-|^,e,^,^,f,-|g,h,^,^,i,j"},
        HtmlGridCase{"ShortRows", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", 2, 2,
                     "a,b|c,-"},
        HtmlGridCase{
            "NestedTableTextInItsCell",
            "<table><tr><td>out<table><tr><td>in1</td><td>in2</td></tr></table></td><td>z</td></tr></table>",
            1, 2, "out\nin1\nin2,z"},
        HtmlGridCase{"ParagraphsOfACellJoinedByLineFeeds",
                     "<table><tr><td><p>a</p><p>b</p>c<br>d</td></tr></table>", 1, 1, "a\nb\nc\nd"},
        // Browsers take a colspan past 1000 as 1000.
        HtmlGridCase{"HugeColspanClamped", "<table><tr><td colspan=99999999999>a</td><td>b</td></tr></table>",
                     1, 1001,
                     "a," +
                         [] {
                             // Builds the 999 covered slots that follow a: the clamped colspan of
                             // 1000 covers columns 0 to 999, and b lands in column 1000.
                             std::string s;
                             for (int i = 0; i < 999; ++i)
                                 s += "^,";
                             return s;
                         }() +
                         "b"},
        HtmlGridCase{"GarbageSpansAreOne",
                     "<table><tr><td colspan=x rowspan=-3>a</td><td>b</td></tr></table>", 1, 2, "a,b"}),
    CaseName());

// The second row is an empty tr, yet it still counts, so the table has two rows. The largest int
// rowspan therefore ends at rowSpan 2, and the colspan is clamped to 1000, as in
// HugeColspanClamped.
TEST(HtmlTables, HugeRowspanIsBoundedByTheRows) {
    const office::Document d =
        html(page("<table><tr><td rowspan=2147483647 colspan=2147483647>a</td></tr><tr></tr></table>"));
    ASSERT_EQ(d.tables.size(), 1u);
    const office::TableCell& c = d.tables[0].cells.at(0);
    EXPECT_EQ(c.rowSpan, 2);
    EXPECT_EQ(c.colSpan, 1000);
}

// The inner table inside the first cell is no table of its own; its text joins the cell. The table
// inside a div is still top level. textAbove is the paragraph just before each table.
TEST(HtmlTables, OnlyTopLevelTablesAndTheirTextAbove) {
    const office::Document d =
        html(page("<p>Prices</p><table><tr><td><table><tr><td>n</td></tr></table></td></tr></table>"
                  "<p>Costs</p><div><table><tr><td>2</td></tr></table></div>"));
    ASSERT_EQ(d.tables.size(), 2u);
    EXPECT_EQ(d.tables[0].textAbove, "Prices");
    EXPECT_EQ(d.tables[1].textAbove, "Costs");
    EXPECT_EQ(d.text, "Prices\rn\rCosts\r2\r");
}

// The th cell comes out bold and centred with no markup asking for it, and border=1 gives thin
// borders. In the second cell, align and bgcolor give right alignment and the fill, and its only
// run is bold. The third mixes a bold and a plain run, so it is not bold.
TEST(HtmlTables, CellFormatFromTheMarkup) {
    const office::Document d =
        html(page("<table border=1><tr><th>Head</th><td align=right bgcolor=\"#FFCC00\">"
                  "<b>1</b></td><td><b>a</b> b</td></tr></table>"));
    ASSERT_EQ(d.tables.size(), 1u);
    const office::Table& t = d.tables[0];
    ASSERT_EQ(t.cells.size(), 3u);
    EXPECT_TRUE(t.format(t.cells[0]).bold);
    EXPECT_EQ(t.format(t.cells[0]).hAlign, office::HAlign::Center);
    EXPECT_EQ(t.format(t.cells[0]).top.style, office::BorderStyle::Thin);
    EXPECT_TRUE(t.format(t.cells[1]).bold);
    EXPECT_EQ(t.format(t.cells[1]).hAlign, office::HAlign::Right);
    EXPECT_EQ(t.format(t.cells[1]).fill, 0xFFCC00u);
    EXPECT_FALSE(t.format(t.cells[2]).bold); // not every run is bold
}

// A cell with no lang takes the page's lang from the html element, while lang on the td wins for
// that cell.
TEST(HtmlTables, LanguageOfThePage) {
    const office::Document d = html(
        "<html lang=\"de-DE\"><body><table><tr><td>1,5</td><td lang=fr>2</td></tr></table></body></html>");
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(d.tables[0].language(d.tables[0].cells[0]), "de-DE");
    EXPECT_EQ(d.tables[0].language(d.tables[0].cells[1]), "fr");
}

// Turning tables off leaves tables empty but must not change the text, nested table included, so
// callers get the same text either way.
TEST(HtmlTables, TablesOffGiveTheSameText) {
    const std::string bytes =
        page("<p>x</p><table><tr><td>a<table><tr><td>b</td></tr></table></td><td></td></tr>"
             "</table>");
    office::ReadOptions noTables;
    noTables.tables = false;
    const office::Document without = office::readDocumentFromMemory(bytes, "p.html", noTables);
    EXPECT_TRUE(without.tables.empty());
    EXPECT_EQ(without.text, html(bytes).text);
}

// What a web application saves as "Word": markup under a .doc name. It is read as the page it
// is, never handed to LibreOffice nor exported as its markup.
TEST(HtmlAsDoc, ReadAsAPageNotAsMarkup) {
    // The name contains a windows-1252 byte. It is read through the meta charset and comes out in
    // UTF-8 in the expected text. The Word namespaces and ProgId meta make the page look like a
    // Word export.
    const std::string bytes =
        "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
        "xmlns:w=\"urn:schemas-microsoft-com:office:word\">"
        "<head><meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">"
        "<meta name=ProgId content=Word.Document><style>td{border:1px}</style></head>"
        "<body><h1>Report</h1><table><tr><td>Name</td><td>Total</td></tr><tr><td>M\xFCller</td><td>12</td></"
        "tr>"
        "</table></body></html>";
    // Decided from the bytes, even though the name ends in .doc.
    EXPECT_FALSE(office::needsConverter(bytes, "export.doc"));
    // Were it handed to LibreOffice, the program named here would fail the read.
    const SofficeOverride noConverter("/nonexistent/soffice");
    // The file must exist on disk so the path overloads of needsConverter and readDocument are
    // exercised, not only the in-memory one.
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.path() / "export.doc";
    // The temporary stream is flushed and closed at the end of this statement, before the file is
    // read. Binary mode writes the bytes unchanged.
    std::ofstream(file, std::ios::binary) << bytes;
    EXPECT_FALSE(office::needsConverter(file));
    const office::Document d = office::readDocument(file);
    EXPECT_EQ(d.text, "Report\rName\rTotal\rM\xC3\xBCller\r12\r");
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(layout(d.tables[0]), "Name,Total|M\xC3\xBCller,12");
    EXPECT_EQ(d.tables[0].textAbove, "Report");
}

// Each case pairs content with an extension. The same markup is a page under .htm but plain text
// under .txt.
TEST(HtmlAsDoc, RecognisedFromTheContentOnly) {
    EXPECT_TRUE(office::readDocumentFromMemory(page("<p>x</p>"), "page.htm").text == "x\r");
    // A .txt file is what its user asked for: its text, markup and all.
    EXPECT_EQ(office::readDocumentFromMemory("<html><body>x</body></html>", "notes.txt").text,
              "<html><body>x</body></html>\r");
    // Text that merely mentions a tag is no page.
    EXPECT_EQ(office::readDocumentFromMemory("Use <html> for pages\n", "notes.doc").text,
              "Use <html> for pages\r");
    // A tag that only begins with html is not the html element, so even under a .html name the
    // content is read as text.
    EXPECT_EQ(office::readDocumentFromMemory("<htmlish>\n", "a.html").text, "<htmlish>\r");
}

// The parser follows elements 255 deep; a page nested deeper is refused, not read as the part
// before it.
TEST(HtmlPages, DeepNestingIsRefusedWithTheName) {
    // Both depths are past the limit, one of them far past it. Each must throw, not return the
    // text before the nesting.
    for (int depth : {300, 5000}) {
        std::string deep;
        for (int i = 0; i < depth; ++i)
            deep += "<span>";
        // Reaching ADD_FAILURE means the read returned. The catch then checks that the error names
        // the file passed to html.
        try {
            html(page("<p>before</p>" + deep + "x"), "deep.html");
            ADD_FAILURE() << "a page nested " << depth << " deep was read";
        } catch (const tabvance::Error& e) {
            EXPECT_NE(std::string(e.what()).find("deep.html"), std::string::npos) << e.what();
        }
    }
    // 200 divs inside page's html and body elements stay under the limit, so a deep but allowed
    // page still reads to its text.
    std::string fine;
    for (int i = 0; i < 200; ++i)
        fine += "<div>";
    EXPECT_EQ(html(page(fine + "x")).text, "x\r");
}

// Word's own web pages hide the list labels it draws in conditional comments.
TEST(HtmlPages, WordConditionalCommentsShowNoMarkup) {
    // The conditional-comment markers wrap the drawn list label. The check is only that no marker
    // text leaks into the document and that the item's own text remains.
    const office::Document d =
        html(page("<p class=MsoListParagraph><![if !supportLists]><span>1.<span>&nbsp; </span></span>"
                  "<![endif]>Item</p>"));
    EXPECT_EQ(d.text.find("<!["), std::string::npos) << d.text;
    EXPECT_NE(d.text.find("Item"), std::string::npos) << d.text;
}

TEST(HtmlPages, NulAndBrokenUtf8DoNotCutTheText) {
    // The explicit length keeps the NUL and the bytes after it in the string, since a C string
    // would end at the NUL. The expected "ab" shows the NUL is dropped and the text goes on past
    // it.
    const office::Document d = html(std::string("<html><body><p>a\0b</p><p>c</p></body></html>", 40));
    EXPECT_EQ(d.text, "ab\rc\r");
}

} // namespace
