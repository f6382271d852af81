// WordprocessingML: the text rules of Word's Range, the table grid and the formatting a paste
// carries. Each case is one small body fragment.

#include "helpers.h"

#include "common/error.h"

#include <gtest/gtest.h>

using namespace documenttest;
using testsupport::DocxBuilder;

namespace {

// Each case gives a body fragment and the exact main-story text expected from it.
class DocxText : public ::testing::TestWithParam<TextCase> {};

// The whole text is compared, so every paragraph's trailing \r has to be right.
TEST_P(DocxText, MainStoryAsWordsRangeGivesIt) { EXPECT_EQ(docx(GetParam().input).text, GetParam().text); }

// The three fldChar runs mark a complex field: its code lies between begin and separate, its
// result between separate and end. The cases expect only the result. A field inside another
// field's code, like MERGEFIELD inside IF, is dropped with that code, so its "inner" result never
// appears.
const std::string fieldBegin = "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>";
const std::string fieldSeparate = "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>";
const std::string fieldEnd = "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
// xml:space="preserve" keeps the padding spaces in field codes such as " PAGE ".
std::string instr(const std::string& code) {
    return "<w:r><w:instrText xml:space=\"preserve\">" + code + "</w:instrText></w:r>";
}
// Preserving space lets runs like " here" and " " keep their spaces, which RunsJoin and
// WhitespaceOnlyRunKept rely on.
std::string run(const std::string& text) {
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// Worked examples: an empty body still gives one "\r". A plain break, textWrapping or cr gives \v,
// a page break \f and a column break \x0e. moveFrom text is dropped and moveTo text kept, giving
// "xmoved". A deleted paragraph mark joins "one" and "two". Each table cell paragraph ends with
// \r, so the empty last cell adds "\r" right after "d\r". The w:char code of w:sym and numeric
// character references come out as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Rules, DocxText,
    ::testing::Values(
        TextCase{"EmptyBodyIsOneParagraphMark", "", "\r"},
        TextCase{"EveryParagraphEndsWithCr", p("one") + p("two") + "<w:p/>", "one\rtwo\r\r"},
        TextCase{"RunsJoin", "<w:p>" + run("a") + run("b c") + "</w:p>", "ab c\r"},
        TextCase{"WhitespaceOnlyRunKept", "<w:p>" + run("a") + run(" ") + run("b") + "</w:p>", "a b\r"},
        TextCase{"TabKept", "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r></w:p>", "a\tb\r"},
        TextCase{"LineBreakIsVerticalTab",
                 "<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:br "
                 "w:type=\"textWrapping\"/><w:t>c</w:t><w:cr/><w:t>d</w:t></w:r></w:p>",
                 "a\vb\vc\vd\r"},
        TextCase{"PageAndColumnBreaksAsWordGivesThem",
                 "<w:p><w:r><w:t>a</w:t><w:br w:type=\"page\"/><w:t>b</w:t><w:br "
                 "w:type=\"column\"/><w:t>c</w:t></w:r></w:p>",
                 "a\fb\x0e"
                 "c\r"},
        // Pretty-printed XML and generators put line ends inside w:t: a space where the word
        // processors show it, never a paragraph's end.
        TextCase{
            "LineEndsInsideTextAreSpaces",
            "<w:p><w:r><w:t xml:space=\"preserve\">one paragraph\nsame\r\nparagraph&#13;still</w:t></w:r>"
            "<w:r><w:t>\n</w:t></w:r></w:p><w:p><w:r><w:t>x</w:t><w:br/><w:t>y</w:t></w:r></w:p>",
            "one paragraph same paragraph still \rx\vy\r"},
        TextCase{"Hyphens",
                 "<w:p><w:r><w:t>non</w:t><w:noBreakHyphen/><w:t>stop</w:t><w:softHyphen/><w:t>x</w:t></"
                 "w:r></w:p>",
                 "non-stopx\r"},
        TextCase{"Symbol", "<w:p><w:r><w:sym w:font=\"Wingdings\" w:char=\"00E9\"/></w:r></w:p>",
                 "\xC3\xA9\r"},
        TextCase{"ComplexFieldGivesItsResultNotItsCode",
                 "<w:p>" + run("Page ") + fieldBegin + instr(" PAGE ") + fieldSeparate + run("7") + fieldEnd +
                     run(".") + "</w:p>",
                 "Page 7.\r"},
        TextCase{"NestedFieldInCodeLeftOut",
                 "<w:p>" + fieldBegin + instr(" IF ") + fieldBegin + instr(" MERGEFIELD x ") + fieldSeparate +
                     run("inner") + fieldEnd + instr(" = 1 \"yes\" ") + fieldSeparate + run("yes") +
                     fieldEnd + "</w:p>",
                 "yes\r"},
        TextCase{"FieldWithoutResult",
                 "<w:p>" + run("a") + fieldBegin + instr(" TOC ") + fieldEnd + run("b") + "</w:p>", "ab\r"},
        TextCase{"FieldResultAcrossParagraphs",
                 "<w:p>" + fieldBegin + instr(" TOC ") + fieldSeparate + run("one") + "</w:p><w:p>" +
                     run("two") + fieldEnd + "</w:p>",
                 "one\rtwo\r"},
        TextCase{"SimpleFieldGivesItsResult",
                 "<w:p><w:fldSimple w:instr=\" DATE \">" + run("1 May") + "</w:fldSimple></w:p>", "1 May\r"},
        TextCase{"DeletedTextOutInsertedIn",
                 "<w:p>" + run("keep ") +
                     "<w:del w:id=\"1\" w:author=\"a\"><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins "
                     "w:id=\"2\" w:author=\"a\">" +
                     run("new") + "</w:ins></w:p>",
                 "keep new\r"},
        TextCase{"MovedTextOnceAtItsTarget",
                 "<w:p><w:moveFrom w:id=\"1\" w:author=\"a\">" + run("moved") + "</w:moveFrom>" + run("x") +
                     "<w:moveTo w:id=\"2\" w:author=\"a\">" + run("moved") + "</w:moveTo></w:p>",
                 "xmoved\r"},
        TextCase{"DeletedParagraphMarkJoinsParagraphs",
                 "<w:p><w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"a\"/></w:rPr></w:pPr>" + run("one") +
                     "</w:p>" + p("two"),
                 "onetwo\r"},
        TextCase{"HyperlinkAndSmartTagText",
                 "<w:p><w:hyperlink r:id=\"rId9\">" + run("link") +
                     "</w:hyperlink><w:smartTag w:element=\"place\">" + run(" here") + "</w:smartTag></w:p>",
                 "link here\r"},
        TextCase{"ContentControlsWalkedThrough",
                 "<w:sdt><w:sdtPr><w:alias w:val=\"block\"/></w:sdtPr><w:sdtContent>" + p("block") +
                     "</w:sdtContent></w:sdt><w:p><w:sdt><w:sdtContent>" + run("inline") +
                     "</w:sdtContent></w:sdt></w:p>",
                 "block\rinline\r"},
        TextCase{"CustomXmlWalkedThrough",
                 "<w:customXml w:element=\"x\">" + p("block") +
                     "</w:customXml><w:p><w:customXml w:element=\"y\">" + run("inline") +
                     "</w:customXml></w:p>",
                 "block\rinline\r"},
        TextCase{
            "TextBoxesAreNotTheMainStory",
            "<w:p>" + run("body") +
                "<w:r><w:drawing><wp:inline><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent>" +
                p("in box") +
                "</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:inline></w:drawing></"
                "w:r><w:r><w:pict><v:shape><v:textbox><w:txbxContent>" +
                p("vml box") + "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>",
            "body\r"},
        TextCase{
            "AlternateContentTextBoxLeftOut",
            "<w:p>" + run("a") +
                "<w:r><mc:AlternateContent><mc:Choice "
                "Requires=\"wps\"><w:drawing/></mc:Choice><mc:Fallback><w:pict><v:textbox><w:txbxContent>" +
                p("box") +
                "</w:txbxContent></v:textbox></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>",
            "a\r"},
        TextCase{"NoteReferencesAndCommentsLeftOut",
                 "<w:p>" + run("a") +
                     "<w:r><w:footnoteReference w:id=\"1\"/></w:r><w:commentRangeStart w:id=\"0\"/>" +
                     run("b") +
                     "<w:commentRangeEnd w:id=\"0\"/><w:r><w:commentReference w:id=\"0\"/></w:r></w:p>",
                 "ab\r"},
        TextCase{"EquationText", "<w:p>" + run("x") + "<m:oMath><m:r><m:t>a+b</m:t></m:r></m:oMath></w:p>",
                 "xa+b\r"},
        TextCase{"SectionPropertiesIgnored", p("a") + "<w:sectPr><w:pgSz w:w=\"12240\"/></w:sectPr>", "a\r"},
        TextCase{"TableCellsGiveTheirParagraphsInOrder",
                 tbl(tr(tc(p("a") + p("b")) + tc(p("c"))) + tr(tc(p("d")) + tc("<w:p/>"))) + p("after"),
                 "a\rb\rc\rd\r\rafter\r"},
        TextCase{"EntitiesDecoded", p("a &amp; b &lt;c&gt; &#x263A;"), "a & b <c> \xE2\x98\xBA\r"}),
    CaseName());

// ---------------------------------------------------------------------------------------------
// Tables

class DocxGrid : public ::testing::TestWithParam<GridCase> {};

// Each GridCase gives a body and the expected row count, column count and layout.
TEST_P(DocxGrid, CellsMergesAndRowCount) { expectGrid(docx(GetParam().body), GetParam()); }

// "restart" starts a vertical merge; a bare vMerge, whose value defaults to continue, extends the
// merge above it.
const std::string vRestart = "<w:vMerge w:val=\"restart\"/>";
const std::string vContinue = "<w:vMerge/>";
// For example, span(2) gives <w:gridSpan w:val="2"/>, so the cell covers two grid columns.
std::string span(int n) { return "<w:gridSpan w:val=\"" + std::to_string(n) + "\"/>"; }

// A paragraph of runs with breaks between them: "a|page|b" gives a, a page break, b.
std::string withBreaks(const std::string& spec) {
    // Splits spec on '|'. bar clamps npos to the end of spec, and the loop runs while from <= size
    // so the last piece is handled. "Text|page" gives a text run and then a page-break run; empty
    // pieces, as from "||", add nothing.
    std::string runs;
    std::size_t from = 0;
    while (from <= spec.size()) {
        const std::size_t bar = std::min(spec.find('|', from), spec.size());
        const std::string piece = spec.substr(from, bar - from);
        if (piece == "page" || piece == "column")
            runs += "<w:r><w:br w:type=\"" + piece + "\"/></w:r>";
        else if (piece == "line")
            runs += "<w:r><w:br/></w:r>";
        else if (piece == "rendered")
            runs += "<w:r><w:lastRenderedPageBreak/></w:r>";
        else if (!piece.empty())
            runs += "<w:r><w:t>" + piece + "</w:t></w:r>";
        from = bar + 1;
    }
    return "<w:p>" + runs + "</w:p>";
}

// In the first case, "a|line|page|b" followed by "column|c" gives "a\nb\nc": the page break beside
// a line break and the column break at a paragraph start add nothing, and the paragraph boundary
// adds \n. "x|rendered|y" gives "xy". In VMergeBlockAcrossAndDown, span 2 with restart, continued
// below, covers a 2-by-2 block.
INSTANTIATE_TEST_SUITE_P(
    Rules, DocxGrid,
    ::testing::Values(
        // A page or column break inside a line ends it, as the text layouts show it; at a
        // paragraph's start or end, or beside a line break, it ends no line of its own. Where Word
        // last broke the page is no break.
        GridCase{"PageAndColumnBreaksInCells",
                 tbl(tr(tc(withBreaks("Before|page|After")) + tc(withBreaks("Left|column|Right")) +
                        tc(withBreaks("Text|page")) + tc(withBreaks("page")) +
                        tc(withBreaks("a|line|page|b") + withBreaks("column|c")) +
                        tc(withBreaks("x|rendered|y")))),
                 1, 6, "Before\nAfter,Left\nRight,Text,,a\nb\nc,xy"},
        GridCase{"Simple", tbl(tr(tc(p("a")) + tc(p("b"))) + tr(tc(p("c")) + tc(p("d"))), 2), 2, 2,
                 "a,b|c,d"},
        GridCase{"GridSpanAcross",
                 tbl(tr(tc(p("wide"), span(2)) + tc(p("x"))) + tr(tc(p("a")) + tc(p("b")) + tc(p("c"))), 3),
                 2, 3, "wide,^,x|a,b,c"},
        GridCase{"VMergeDown",
                 tbl(tr(tc(p("tall"), vRestart) + tc(p("b"))) + tr(tc("<w:p/>", vContinue) + tc(p("d"))) +
                         tr(tc("<w:p/>", vContinue) + tc(p("f"))),
                     2),
                 3, 2, "tall,b|^,d|^,f"},
        GridCase{"VMergeBlockAcrossAndDown",
                 tbl(tr(tc(p("big"), span(2) + vRestart) + tc(p("c"))) +
                         tr(tc("<w:p/>", span(2) + vContinue) + tc(p("f"))),
                     3),
                 2, 3, "big,^,c|^,^,f"},
        GridCase{"VMergeEndsWhereNotContinued",
                 tbl(tr(tc(p("a"), vRestart)) + tr(tc("<w:p/>", vContinue)) + tr(tc(p("c")))), 3, 1, "a|^|c"},
        GridCase{"ContinueWithoutRestartStandsAlone", tbl(tr(tc(p("a"), vContinue) + tc(p("b")))), 1, 2,
                 "a,b"},
        GridCase{"ContinueTextJoinsItsAnchor", tbl(tr(tc(p("top"), vRestart)) + tr(tc(p("more"), vContinue))),
                 2, 1, "top\nmore|^"},
        GridCase{"GridBeforeAndAfter",
                 tbl(tr(tc(p("a")) + tc(p("b")) + tc(p("c"))) +
                         tr(tc(p("x")), "<w:gridBefore w:val=\"1\"/><w:gridAfter w:val=\"1\"/>"),
                     3),
                 2, 3, "a,b,c|-,x,-"},
        GridCase{"NoTblGrid", tbl(tr(tc(p("a")) + tc(p("b")))), 1, 2, "a,b"},
        GridCase{"RowsOfDifferentLengths", tbl(tr(tc(p("a"))) + tr(tc(p("b")) + tc(p("c")) + tc(p("d")))), 2,
                 3, "a,-,-|b,c,d"},
        GridCase{
            "LegacyHMerge",
            tbl(tr(tc(p("a"), "<w:hMerge w:val=\"restart\"/>") + tc("<w:p/>", "<w:hMerge/>") + tc(p("c")))),
            1, 3, "a,^,c"},
        GridCase{"CellParagraphsJoinedByLineFeed",
                 tbl(tr(tc(p("one") + p("two") + "<w:p><w:r><w:t>x</w:t><w:br/><w:t>y</w:t></w:r></w:p>"))),
                 1, 1, "one\ntwo\nx\ny"},
        GridCase{"NestedTableFlattenedIntoItsCell",
                 tbl(tr(tc(p("before") + tbl(tr(tc(p("n1")) + tc(p("n2"))) + tr(tc(p("n3")) + tc(p("n4")))) +
                           p("after")) +
                        tc(p("b")))),
                 1, 2, "before\nn1\nn2\nn3\nn4\nafter,b"},
        GridCase{
            "DeletedRowLeftOut",
            tbl(tr(tc(p("a"))) + tr(tc(p("gone")), "<w:del w:id=\"1\" w:author=\"a\"/>") + tr(tc(p("c")))), 2,
            1, "a|c"},
        // "nan" parses as a number; taking it as one was undefined behaviour (the sanitize build
        // stops on it; found by the fuzzer). Like any unreadable number it counts as absent.
        GridCase{
            "NotANumberCountsAsAbsent",
            tbl(tr(tc(p("a"), "<w:gridSpan w:val=\"nan\"/>") + tc(p("b"), "<w:gridSpan w:val=\"-NAN\"/>"),
                   "<w:gridBefore w:val=\"nan\"/><w:gridAfter w:val=\"nan(0x1)\"/>") +
                    tr(tc(p("c")) + tc(p("d"))),
                2),
            2, 2, "a,b|c,d"},
        GridCase{"RowAndCellInContentControls",
                 tbl("<w:sdt><w:sdtContent>" +
                     tr(tc(p("a")) + "<w:sdt><w:sdtContent>" + tc(p("b")) + "</w:sdtContent></w:sdt>") +
                     "</w:sdtContent></w:sdt>" + "<w:customXml w:element=\"r\">" +
                     tr(tc(p("c")) + tc(p("d"))) + "</w:customXml>"),
                 2, 2, "a,b|c,d"}),
    CaseName());

// Only top-level tables are listed: the nested one stays inside its parent's first cell text as
// "first\nnested". Tables inside sdt and customXml count, and the main text still includes the
// nested table's paragraphs.
TEST(DocxTables, TopLevelTablesInDocumentOrderIncludingContentControls) {
    const office::Document d =
        docx(tbl(tr(tc(p("first") + tbl(tr(tc(p("nested"))))))) + p("x") + "<w:sdt><w:sdtContent>" +
             tbl(tr(tc(p("second")))) + "</w:sdtContent></w:sdt>" + "<w:customXml>" +
             tbl(tr(tc(p("third")))) + "</w:customXml>");
    ASSERT_EQ(d.tables.size(), 3u);
    EXPECT_EQ(d.tables[0].cells.at(0).text, "first\nnested");
    EXPECT_EQ(d.tables[1].cells.at(0).text, "second");
    EXPECT_EQ(d.tables[2].cells.at(0).text, "third");
    EXPECT_EQ(d.text, "first\rnested\rx\rsecond\rthird\r");
}

// A table inside a text box is not one of the document's tables, just as text-box paragraphs are
// not in the main text.
TEST(DocxTables, TablesInTextBoxesAreNotTablesOfTheDocument) {
    const office::Document d =
        docx("<w:p><w:r><w:pict><v:shape><v:textbox><w:txbxContent>" + tbl(tr(tc(p("boxed")))) +
             "</w:txbxContent></v:textbox></v:shape></w:pict></w:r></w:p>");
    EXPECT_TRUE(d.tables.empty());
}

// Grid widths are given in twentieths of a point, so 1440 gives 72.0 and 2880 gives 144.0.
TEST(DocxTables, ColumnWidthsInPoints) {
    const office::Document d =
        docx("<w:tbl><w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"2880\"/></w:tblGrid>" +
             tr(tc(p("a")) + tc(p("b"))) + "</w:tbl>");
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(d.tables[0].columnWidths, (std::vector<double>{72.0, 144.0}));
    // Unknown without a grid.
    EXPECT_TRUE(docx(tbl(tr(tc(p("a"))))).tables.at(0).columnWidths.empty());
}

// 2000 levels of nesting must raise a tabvance::Error whose message mentions nesting and names
// test.docx. Twenty levels still read, and the innermost "deep" becomes the top cell's text
// because nested tables flatten into their cells.
TEST(DocxTables, DeepNestingIsRefusedNotACrash) {
    std::string body = p("x");
    for (int i = 0; i < 2000; ++i)
        body = tbl(tr(tc(body)));
    try {
        docx(body);
        FAIL() << "no error";
    } catch (const tabvance::Error& e) {
        EXPECT_NE(std::string(e.what()).find("nested"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("test.docx"), std::string::npos) << e.what();
    }
    // Moderate nesting reads.
    std::string ok = p("deep");
    for (int i = 0; i < 20; ++i)
        ok = tbl(tr(tc(ok)));
    EXPECT_EQ(docx(ok).tables.at(0).cells.at(0).text, "deep");
}

// ---------------------------------------------------------------------------------------------
// Formatting

office::CellFormat onlyCellFormat(const std::string& body, const std::string& styles = "") {
    // An empty styles argument leaves the builder's default styles part in place. The document is
    // read from memory as f.docx, and the first cell's format is returned through Table::format.
    DocxBuilder b;
    b.body(body);
    if (!styles.empty())
        b.styles(styles);
    const office::Document d = office::readDocumentFromMemory(b.bytes(), "f.docx");
    EXPECT_EQ(d.tables.size(), 1u);
    return d.tables.at(0).format(d.tables.at(0).cells.at(0));
}

// The second run's w:b val="1" counts the same as a bare w:b. Because both runs agree on every
// property, the cell carries all of them; the color "FF0000" becomes 0xFF0000.
TEST(DocxFormat, UniformRunPropertiesCarry) {
    const auto c =
        onlyCellFormat(tbl(tr(tc("<w:p><w:r><w:rPr><w:b/><w:i/><w:u w:val=\"single\"/><w:color "
                                 "w:val=\"FF0000\"/></w:rPr><w:t>x</w:t></w:r>"
                                 "<w:r><w:rPr><w:b w:val=\"1\"/><w:i/><w:u w:val=\"single\"/><w:color "
                                 "w:val=\"FF0000\"/></w:rPr><w:t>y</w:t></w:r></w:p>"))));
    EXPECT_TRUE(c.bold);
    EXPECT_TRUE(c.italic);
    EXPECT_TRUE(c.underline);
    EXPECT_EQ(c.fontColor, 0xFF0000u);
}

// One bold run beside a plain run leaves the cell not bold: a run property is carried only when
// every run in the cell has it.
TEST(DocxFormat, MixedRunsCarryNothing) {
    const auto c = onlyCellFormat(
        tbl(tr(tc("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>bold</w:t></w:r><w:r><w:t>plain</w:t></w:r></w:p>"))));
    EXPECT_FALSE(c.bold);
}

// Formatting is resolved in layers. docDefaults give italic; Base gives bold and centring; Head,
// based on Base, adds blue; the cell ends up with all four. In the second cell, direct jc "right"
// replaces the style's centring, and b val="0" switches off the bold inherited from Base.
TEST(DocxFormat, StylesAndDefaultsResolve) {
    const std::string styles =
        "<w:docDefaults><w:rPrDefault><w:rPr><w:i/></w:rPr></w:rPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Base\"><w:pPr><w:jc "
        "w:val=\"center\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Head\"><w:basedOn w:val=\"Base\"/><w:rPr><w:color "
        "w:val=\"0000FF\"/></w:rPr></w:style>";
    const auto c = onlyCellFormat(
        tbl(tr(tc("<w:p><w:pPr><w:pStyle w:val=\"Head\"/></w:pPr><w:r><w:t>h</w:t></w:r></w:p>"))), styles);
    EXPECT_TRUE(c.bold);
    EXPECT_TRUE(c.italic);
    EXPECT_EQ(c.fontColor, 0x0000FFu);
    EXPECT_EQ(c.hAlign, office::HAlign::Center);
    // Direct formatting wins over the style.
    const auto d = onlyCellFormat(
        tbl(tr(tc("<w:p><w:pPr><w:pStyle w:val=\"Head\"/><w:jc w:val=\"right\"/></w:pPr><w:r><w:rPr><w:b "
                  "w:val=\"0\"/></w:rPr><w:t>h</w:t></w:r></w:p>"))),
        styles);
    EXPECT_FALSE(d.bold);
    EXPECT_EQ(d.hAlign, office::HAlign::Right);
}

// A table keeps each distinct format and language once: cells that look alike share one, and
// every cell still gets its own back.
TEST(DocxFormat, CellsThatLookAlikeShareTheirFormat) {
    auto run = [](const std::string& rPr, const std::string& text) {
        return "<w:p><w:r><w:rPr>" + rPr + "</w:rPr><w:t>" + text + "</w:t></w:r></w:p>";
    };
    const std::string bold = "<w:b/>", italicGerman = "<w:i/><w:lang w:val=\"de-DE\"/>";
    const office::Table t =
        docx(tbl(tr(tc(run(bold, "a")) + tc(p("b"))) + tr(tc(run(bold, "c")) + tc(p("d"))) +
                 tr(tc(run(italicGerman, "e")) + tc(run(bold, "f"))) +
                 tr(tc(run(italicGerman, "g")) + tc(p("h")))))
            .tables.at(0);
    ASSERT_EQ(t.cells.size(), 8u);
    const struct {
        bool bold, italic;
        const char* language;
    } expected[] = {{true, false, ""},      {false, false, ""}, {true, false, ""},      {false, false, ""},
                    {false, true, "de-DE"}, {true, false, ""},  {false, true, "de-DE"}, {false, false, ""}};
    for (std::size_t i = 0; i < t.cells.size(); ++i) {
        SCOPED_TRACE(t.cells[i].text);
        EXPECT_EQ(t.format(t.cells[i]).bold, expected[i].bold);
        EXPECT_EQ(t.format(t.cells[i]).italic, expected[i].italic);
        EXPECT_EQ(t.language(t.cells[i]), expected[i].language);
        // Compares each cell with every earlier one: the same bold and italic pair must mean the
        // same format reference, and a different pair a different one.
        for (std::size_t j = 0; j < i; ++j) {
            const bool alike =
                expected[i].bold == expected[j].bold && expected[i].italic == expected[j].italic;
            EXPECT_EQ(t.cells[i].format == t.cells[j].format, alike) << "and " << t.cells[j].text;
        }
    }
    EXPECT_EQ(t.cells[4].language, t.cells[6].language);
    EXPECT_NE(t.cells[4].language, t.cells[5].language);
}

// Read without tables (the text layouts paste text only), a document gives the same text, and
// no styles part is read: a damaged one is not noticed. The tables' limits still hold.
TEST(DocxTables, WithoutTablesTheSameText) {
    const std::string styles = "<w:style w:type=\"paragraph\" w:styleId=\"Head\"><w:pPr><w:jc "
                               "w:val=\"center\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>";
    const std::string body =
        p("before") +
        "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr>"
        "<w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol w:w=\"2880\"/></w:tblGrid>" +
        tr(tc("<w:p><w:pPr><w:pStyle w:val=\"Head\"/></w:pPr><w:r><w:t>h</w:t></w:r></w:p>",
              "<w:vMerge w:val=\"restart\"/>") +
           tc(p("b") + tbl(tr(tc(p("nested"))), 1), "<w:shd w:val=\"clear\" w:fill=\"D9D9D9\"/>")) +
        tr(tc(p(""), "<w:vMerge/>") + tc(p("c") + p("d"))) + "</w:tbl>" + p("after");
    office::ReadOptions textOnly;
    textOnly.tables = false;
    const std::string bytes = DocxBuilder().styles(styles).body(body).bytes();
    const office::Document with = office::readDocumentFromMemory(bytes, "f.docx");
    const office::Document without = office::readDocumentFromMemory(bytes, "f.docx", textOnly);
    EXPECT_EQ(without.text, with.text);
    EXPECT_EQ(with.tables.size(), 1u);
    EXPECT_TRUE(without.tables.empty());

    // The styles part is replaced by unterminated XML. Reading with tables throws, but the
    // text-only read ignores the part and still gives the full text.
    const std::string damagedStyles =
        DocxBuilder().styles("").part("word/styles.xml", "<w:styles").body(body).bytes();
    EXPECT_THROW(office::readDocumentFromMemory(damagedStyles, "f.docx"), tabvance::Error);
    EXPECT_EQ(office::readDocumentFromMemory(damagedStyles, "f.docx", textOnly).text, with.text);

    std::string wide = "<w:tbl><w:tr>";
    // c runs from 0 through 16384, giving 16385 cells in one row, which must be refused even with
    // tables off.
    for (int c = 0; c <= 16384; ++c) // more grid columns than a sheet has
        wide += tc(p("x"));
    wide += "</w:tr></w:tbl>";
    EXPECT_THROW(office::readDocumentFromMemory(DocxBuilder().body(wide).bytes(), "w.docx", textOnly),
                 tabvance::Error);
}

// The first cell has two paragraphs and is expected to wrap, with jc "both" read as Justify and
// fill D9D9D9 as 0xD9D9D9. The single-paragraph cell with fill "auto" gets no fill, General
// alignment and no wrap.
TEST(DocxFormat, ShadingAlignmentAndWrap) {
    const auto c = onlyCellFormat(tbl(
        tr(tc("<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:t>a</w:t></w:r></w:p>" + p("b"),
              "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"D9D9D9\"/><w:vAlign w:val=\"center\"/>"))));
    EXPECT_EQ(c.fill, 0xD9D9D9u);
    EXPECT_EQ(c.hAlign, office::HAlign::Justify);
    EXPECT_EQ(c.vAlign, office::VAlign::Center);
    EXPECT_TRUE(c.wrap);
    const auto plain = onlyCellFormat(tbl(tr(tc(p("a"), "<w:shd w:val=\"clear\" w:fill=\"auto\"/>"))));
    EXPECT_FALSE(plain.fill.has_value());
    EXPECT_EQ(plain.hAlign, office::HAlign::General);
    EXPECT_EQ(plain.vAlign, office::VAlign::Top); // Word's default
    EXPECT_FALSE(plain.wrap);
}

// Table borders apply by position. Cell (0,0) takes top and left from the table edges, bottom from
// insideH because a row follows, and right from insideV (none) because a column follows. Cell
// (0,1)'s own top, sz 24 in red, overrides the table's sz-4 top, giving Thick instead of Thin.
// Cell (1,1), in the last row, takes the table's double bottom.
TEST(DocxFormat, BordersFromTableAndCell) {
    const std::string body =
        "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"4\" w:color=\"000000\"/><w:left "
        "w:val=\"single\" w:sz=\"4\"/>"
        "<w:bottom w:val=\"double\" w:sz=\"4\"/><w:right w:val=\"single\" w:sz=\"4\"/><w:insideH "
        "w:val=\"dashed\" w:sz=\"4\"/>"
        "<w:insideV w:val=\"none\"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w=\"100\"/><w:gridCol "
        "w:w=\"100\"/></w:tblGrid>" +
        tr(tc(p("a")) +
           tc(p("b"),
              "<w:tcBorders><w:top w:val=\"single\" w:sz=\"24\" w:color=\"FF0000\"/></w:tcBorders>")) +
        tr(tc(p("c")) + tc(p("d"))) + "</w:tbl>";
    const office::Table t = docx(body).tables.at(0);
    const office::CellFormat& a = t.format(*t.cellAt(0, 0));
    EXPECT_EQ(a.top.style, office::BorderStyle::Thin);
    EXPECT_EQ(a.bottom.style, office::BorderStyle::Dashed); // inside horizontal
    EXPECT_EQ(a.right.style, office::BorderStyle::None);    // inside vertical: none
    EXPECT_EQ(a.left.style, office::BorderStyle::Thin);
    const office::CellFormat& b = t.format(*t.cellAt(0, 1));
    EXPECT_EQ(b.top.style, office::BorderStyle::Thick);
    EXPECT_EQ(b.top.color, 0xFF0000u);
    const office::CellFormat& d = t.format(*t.cellAt(1, 1));
    EXPECT_EQ(d.bottom.style, office::BorderStyle::Double);
}

// ---------------------------------------------------------------------------------------------
// Packages

TEST(DocxPackage, StrictNamespacesReadTheSame) {
    // The span(2) on "a" must give the same "a,^,b" layout in both namespace flavours, and the
    // same text.
    const std::string body = p("s") + tbl(tr(tc(p("a"), span(2)) + tc(p("b"))), 3);
    const office::Document strict =
        office::readDocumentFromMemory(DocxBuilder().strict().body(body).bytes(), "s.docx");
    const office::Document transitional = docx(body);
    EXPECT_EQ(strict.text, transitional.text);
    ASSERT_EQ(strict.tables.size(), 1u);
    EXPECT_EQ(layout(strict.tables[0]), layout(transitional.tables[0]));
    EXPECT_EQ(layout(strict.tables[0]), "a,^,b");
}

// The main part sits at a non-default path containing a space; the reader must follow the package
// relationships to find it.
TEST(DocxPackage, MainPartFoundThroughRelationships) {
    const auto d = office::readDocumentFromMemory(
        DocxBuilder().mainPart("content/main body.xml").body(p("moved")).bytes(), "m.docx");
    EXPECT_EQ(d.text, "moved\r");
}

// Elements are matched by namespace URI, not by prefix. ns0 and the default namespace both read. w
// bound to urn:other, and e bound to the empty name, leave those paragraphs with only their marks,
// giving "prefixed\rdefault\r\r\r".
TEST(DocxPackage, AnyPrefixForTheWordNamespace) {
    const std::string xml =
        "<?xml version=\"1.0\"?><ns0:document "
        "xmlns:ns0=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<ns0:body><ns0:p><ns0:r><ns0:t>prefixed</ns0:t></ns0:r></ns0:p>"
        "<p xmlns=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><r><t>default</t></r></p>"
        "<ns0:p><w:r xmlns:w=\"urn:other\"><w:t>foreign</w:t></w:r></ns0:p>"
        "<ns0:p xmlns:e=\"\"><e:r><e:t>unbound</e:t></e:r></ns0:p></ns0:body></ns0:document>";
    EXPECT_EQ(office::readDocumentFromMemory(DocxBuilder().documentXml(xml).bytes(), "n.docx").text,
              "prefixed\rdefault\r\r\r");
}

// Word declares the drawing namespaces on every picture, below the root. Declarations there
// that bind prefixes as the reader spells them change nothing; any other binding below the
// root (another prefix for the Word namespace, a foreign namespace under w:, an escaped
// namespace name, a default namespace) must still be resolved.
TEST(DocxPackage, NamespacesDeclaredBelowTheRoot) {
    // In the "escaped" case, the URI loses its last two characters and gets back "in" through the
    // reference &#105; plus "n", with spaces around '=' and single quotes. The "word in text" case
    // puts a declaration-like string inside w:t, where it must stay plain text.
    const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    const struct {
        const char* name;
        std::string body, text;
    } cases[] = {
        {"picture",
         "<w:p><w:r><w:drawing><wp:inline "
         "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">"
         "<a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:t>not "
         "text</a:t></a:graphic>"
         "</wp:inline></w:drawing><w:t>pic</w:t></w:r></w:p>",
         "pic\r"},
        {"other prefix", "<ns0:p xmlns:ns0=\"" + w + "\"><ns0:r><ns0:t>nested</ns0:t></ns0:r></ns0:p>",
         "nested\r"},
        {"foreign w", "<w:p><w:r xmlns:w=\"urn:other\"><w:t>foreign</w:t></w:r></w:p>", "\r"},
        {"escaped",
         "<q:p xmlns:q = '" + w.substr(0, w.size() - 2) + "&#105;n'><q:r><q:t>escaped</q:t></q:r></q:p>",
         "escaped\r"},
        {"default", "<p xmlns=\"" + w + "\"><r><t>default</t></r></p>", "default\r"},
        {"word in text", "<w:p><w:r><w:t xml:space=\"preserve\"> xmlns:w=\"urn:other\"</w:t></w:r></w:p>",
         " xmlns:w=\"urn:other\"\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A two-column table follows each body, so a declaration that disturbs later parsing shows
        // in the layout. Only the text's start is compared, because the table's text follows it.
        const std::string body = c.body + tbl(tr(tc(p("a")) + tc(p("b"))), 2);
        const office::Document d = docx(body);
        EXPECT_EQ(d.text.substr(0, c.text.size()), c.text);
        ASSERT_EQ(d.tables.size(), 1u);
        EXPECT_EQ(layout(d.tables[0]), "a,b");
    }
}

// With _rels/.rels removed, the main part must be found through the content types part instead.
TEST(DocxPackage, MainPartFoundThroughContentTypesWhenRelationshipsAreMissing) {
    const auto d =
        office::readDocumentFromMemory(DocxBuilder().without("_rels/.rels").body(p("ct")).bytes(), "c.docx");
    EXPECT_EQ(d.text, "ct\r");
}

TEST(DocxPackage, ByteOrderMarkAndUtf16Parts) {
    const std::string xml = std::string("\xEF\xBB\xBF") +
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document" +
                            testsupport::kWordNamespaces + "><w:body>" + p("bom") + "</w:body></w:document>";
    EXPECT_EQ(office::readDocumentFromMemory(DocxBuilder().documentXml(xml).bytes(), "b.docx").text, "bom\r");
    const std::string ascii = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><w:document" +
                              std::string(testsupport::kWordNamespaces) + "><w:body>" + p("wide") +
                              "</w:body></w:document>";
    // FF FE followed by each ASCII byte and a zero byte is UTF-16 little-endian. The encoding
    // comes from the byte order mark, because the declaration's own text is written in that
    // encoding.
    std::string utf16 = "\xFF\xFE";
    for (char c : ascii) {
        utf16 += c;
        utf16 += '\0';
    }
    EXPECT_EQ(office::readDocumentFromMemory(DocxBuilder().documentXml(utf16).bytes(), "u.docx").text,
              "wide\r");
}

// The same ZIP bytes must read as a package under a .doc name and with no extension, so the format
// comes from the content.
TEST(DocxPackage, FormatRecognisedFromContentNotName) {
    const std::string bytes = DocxBuilder().body(p("zip")).bytes();
    EXPECT_EQ(office::readDocumentFromMemory(bytes, "really.doc").text, "zip\r");
    EXPECT_EQ(office::readDocumentFromMemory(bytes, "noextension").text, "zip\r");
}

} // namespace
