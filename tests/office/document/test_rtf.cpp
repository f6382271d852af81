// Rich Text Format, read by our own reader: text, code pages, destinations, tables with their
// merges and nesting, looks, and damaged input.

#include "helpers.h"

#include "common/error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace documenttest;

namespace {

office::Document rtf(const std::string& content, const std::string& name = "test.rtf") {
    return office::readDocumentFromMemory(content, name);
}

// Wraps a body in a minimal RTF document: code page 1252 and one font, Arial, charset 0, as font
// 0. The header string goes after the font table, and the closing brace ends the top group. For
// example, doc("x") gives {\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;}}, a
// line end, then x}. The bare line end adds no text: the first case expects no character from the
// one before "three".
std::string doc(const std::string& body, const std::string& header = "") {
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}" + header + "\n" +
           body + "}";
}

// Each TextCase pairs RTF input with the exact text expected. The reader ends every paragraph with
// \r, so even a document without a single \par reads as one \r.
class RtfText : public ::testing::TestWithParam<TextCase> {};

// Only the text is compared; tables and readInPart are left to the other suites.
TEST_P(RtfText, GivesWordsText) {
    const TextCase& c = GetParam();
    EXPECT_EQ(rtf(c.input).text, c.text);
}

// Four fonts with different charsets for the code page cases. The cases below expect f1's bytes to
// read as Cyrillic and f2's as Japanese double bytes. They expect f3 to follow its \cpg1253 rather
// than its charset 0, and f0 to follow the document's code page 1252.
const std::string kFonts = "{\\fonttbl{\\f0\\froman\\fcharset0 Times;}{\\f1\\fswiss\\fcharset204 Arial Cyr;}"
                           "{\\f2\\fnil\\fcharset128 MS Mincho;}{\\f3\\fnil\\fcharset0\\cpg1253 Greek;}}";

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfText,
    ::testing::Values(
        TextCase{"ParagraphsTheLastOneWithoutItsMark", doc("one\\par two\\par\nthree"), "one\rtwo\rthree\r"},
        TextCase{"EmptyDocumentIsOneParagraph", "{\\rtf1\\ansi}", "\r"},
        TextCase{"NothingAfterTheLastMark", doc("only\\par\n"), "only\r"},
        TextCase{"DocumentCodePage", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par}",
                 "Привет\r"},
        TextCase{"FontCharsetsOverTheDocumentCodePage",
                 "{\\rtf1\\ansi\\ansicpg1252\\deff0" + kFonts + "\\f1 \\'c4\\'e0 \\f0 caf\\'e9 \\f3 \\'e1}",
                 "Да café α\r"},
        TextCase{"ShiftJisBytesTheTrailByteWrittenAsText",
                 "{\\rtf1\\ansi\\ansicpg1252" + kFonts + "\\f2 \\'93\\'fa\\'96\\{\\'95\\\\\\'83A\\'82\\'a0}",
                 "日本表アあ\r"},
        TextCase{"DoubleByteTextInItsEastAsianFontBesideAWesternOne",
                 "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f23\\fcharset128 Mincho;}{\\f26\\fcharset0 Century;}}"
                 "{\\loch\\af26\\hich\\af26\\dbch\\f23 \\'82\\'b1\\'82\\'f1}{\\loch\\f26 caf\\'e9}}",
                 "こんcafé\r"},
        TextCase{"ShiftJisDocumentCodePage", "{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b\\'8c\\'ea}",
                 "日本語\r"},
        TextCase{"UnicodeSkipsItsFallback",
                 doc("\\uc1\\u1055?\\u1088?\\uc2\\u26085\\'93\\'fa x\\uc0\\u8364 !"), "Пр日 x€!\r"},
        TextCase{"FallbackSkipEndsAtTheGroup", doc("{\\uc3\\u945 a}bc"), "αbc\r"},
        TextCase{"SurrogatePairs", doc("\\u-10179?\\u-8704?"), "\U0001F600\r"},
        TextCase{"UnpairedSurrogate", doc("a\\u-10179?b"), "a\uFFFDb\r"},
        TextCase{"SpecialCharacters", doc("a\\tab b\\line c\\emdash d\\~e\\_f\\{g\\}\\\\h\\-i\\bullet"),
                 "a\tb\vc—d\u00a0e-f{g}\\hi•\r"},
        TextCase{"BreaksAsWordGivesThem", doc("a\\page b\\column c"),
                 "a\fb\x0e"
                 "c\r"},
        TextCase{"SectionBreakEndsItsParagraph", doc("a\\par\\sect\\sectd b\\sect c"), "a\r\rb\rc\r"},
        TextCase{"HeaderTablesAndMetadataAreSkipped",
                 doc("{\\header head\\par}{\\footer foot}{\\info{\\title T}{\\author A}}"
                     "{\\stylesheet{\\s0 Normal;}}{\\colortbl;\\red255\\green0\\blue0;}body\\par"),
                 "body\r"},
        TextCase{"NotesCommentsPicturesAndUnknownOptionalDestinations",
                 doc("a{\\footnote\\pard note\\par}b{\\*\\atnid x}{\\annotation c}"
                     "{\\*\\shppict{\\pict\\pngblip\\bin4 }}}{}}{\\*\\unknownthing zzz}c"),
                 "abc\r"},
        TextCase{"FieldResultNotItsCode",
                 doc("see {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt {\\ul site}}} now"),
                 "see site now\r"},
        TextCase{"NestedFieldInTheCodeIsCode",
                 doc("{\\field{\\*\\fldinst IF {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} = 1 yes}{\\fldrslt "
                     "yes}}"),
                 "yes\r"},
        TextCase{"HiddenTextIsKeptAsTheDocxReaderKeepsIt", doc("a{\\v hidden}b"), "ahiddenb\r"},
        TextCase{"DeletedRevisionsOutInsertedIn", doc("a{\\deleted gone}{\\revised new}b"), "anewb\r"},
        TextCase{"DeletedParagraphMarkJoinsParagraphs", doc("one{\\deleted\\par}two\\par"), "onetwo\r"},
        TextCase{"ListNumbersWrittenForOlderReadersAreSkipped",
                 doc("{\\listtext\\pard 1.\\tab}first\\par{\\pntext\\f0 2.\\tab}second\\par"),
                 "first\rsecond\r"},
        TextCase{"UnicodeVersionOfAnUpr", doc("{\\upr{ansi}{\\*\\ud{unicode}}}"), "unicode\r"},
        TextCase{"BinaryDataIsSkipped", doc("a{\\pict\\bin3 }{}}b"), "ab\r"},
        TextCase{"BackslashNewlineIsAParagraph", doc("a\\\nb"), "a\rb\r"},
        TextCase{"TextAfterTheClosingBraceIsNoPartOfIt", "{\\rtf1 in}out", "in\r"}),
    CaseName());

// ---- Tables ---------------------------------------------------------------------------------

class RtfGrid : public ::testing::TestWithParam<GridCase> {};

// The body is wrapped by doc() and checked by expectGrid against the case's row count, column
// count and layout. In the layouts, commas separate cells and | separates rows. A ^ marks a grid
// position covered by a cell to its left or above, and - marks a position no cell fills.
TEST_P(RtfGrid, PlacesCellsOnTheGrid) {
    const GridCase& c = GetParam();
    expectGrid(rtf(doc(c.body)), c);
}

// Builds one row: \trowd, then the raw definitions, then each cell as \pard\intbl text\cell, then
// \row. Definitions come before the cells, so merge and look words such as \clmgf apply to the
// \cellx that follows them. For example, row({"a"}, "\\cellx2000") gives \trowd\cellx2000, a line
// end, then \pard\intbl a\cell \row and a line end.
std::string row(const std::vector<std::string>& cells, const std::string& defs) {
    std::string s = "\\trowd" + defs + "\n";
    for (const std::string& c : cells)
        s += "\\pard\\intbl " + c + "\\cell ";
    return s + "\\row\n";
}

// Boundaries from different rows that lie 1 to 3 twips apart here (2000, 2001, 1999 and 4000,
// 3998, 4003) share one column. Boundaries further apart make new columns: a 2000/4000 row over a
// 1000/2000/4000 row gives 3 columns, with "a" spanning two. Within one row, 2000 and 2004 stay
// two columns. Nested-table cells and paragraphs join the outer cell with line feeds. Cells beyond
// the defined boundaries count only when they hold text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfGrid,
    ::testing::Values(
        GridCase{"Simple",
                 row({"a", "b"}, "\\cellx2000\\cellx4000") + row({"c", "d"}, "\\cellx2000\\cellx4000"), 2, 2,
                 "a,b|c,d"},
        GridCase{
            "RowDefinitionAfterTheCells",
            "\\pard\\intbl a\\cell b\\cell\\pard\\intbl{\\trowd\\cellx2000\\cellx4000\\row}"
            "\\pard\\intbl c\\cell d\\cell\\pard\\intbl{\\trowd\\cellx2000\\cellx4000\\row}\\pard after\\par",
            2, 2, "a,b|c,d"},
        GridCase{"BoundariesAFewTwipsApartMakeOneColumn",
                 row({"a", "b"}, "\\cellx2000\\cellx4000") + row({"c", "d"}, "\\cellx2001\\cellx3998") +
                     row({"e", "f"}, "\\trleft-3\\cellx1999\\cellx4003"),
                 3, 2, "a,b|c,d|e,f"},
        GridCase{"BoundariesThatDifferMakeColumns",
                 row({"a", "b"}, "\\cellx2000\\cellx4000") +
                     row({"c", "d", "e"}, "\\cellx1000\\cellx2000\\cellx4000"),
                 2, 3, "a,^,b|c,d,e"},
        GridCase{"ANarrowCellKeepsItsColumn", row({"a", "b", "c"}, "\\cellx2000\\cellx2004\\cellx4000"), 1, 3,
                 "a,b,c"},
        GridCase{"IndentedRowLeavesItsLeftEmpty",
                 row({"a", "b"}, "\\cellx2000\\cellx4000") + row({"c"}, "\\trleft2000\\cellx4000"), 2, 2,
                 "a,b|-,c"},
        GridCase{"HorizontalMerge",
                 row({"ab", "", "c"}, "\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000") +
                     row({"d", "e", "f"}, "\\cellx1000\\cellx2000\\cellx3000"),
                 2, 3, "ab,^,c|d,e,f"},
        GridCase{"VerticalMerge",
                 row({"a", "b"}, "\\clvmgf\\cellx2000\\cellx4000") +
                     row({"", "c"}, "\\clvmrg\\cellx2000\\cellx4000") +
                     row({"", "d"}, "\\clvmrg\\cellx2000\\cellx4000") +
                     row({"e", "f"}, "\\cellx2000\\cellx4000"),
                 4, 2, "a,b|^,c|^,d|e,f"},
        GridCase{"BothMerges",
                 row({"x", "", "y"}, "\\clmgf\\clvmgf\\cellx1000\\clmrg\\clvmgf\\cellx2000\\cellx3000") +
                     row({"", "", "z"}, "\\clmgf\\clvmrg\\cellx1000\\clmrg\\clvmrg\\cellx2000\\cellx3000"),
                 2, 3, "x,^,y|^,^,z"},
        GridCase{"ParagraphsOfACellJoinedByLineFeeds",
                 row({"one\\par two\\line three", "b"}, "\\cellx2000\\cellx4000"), 1, 2, "one\ntwo\nthree,b"},
        GridCase{"NestedTableTextGoesIntoItsCell",
                 "\\trowd\\cellx3000\\cellx6000\n\\pard\\intbl before\\par"
                 "\\pard\\intbl\\itap2 in1\\nestcell "
                 "in2\\nestcell{\\*\\nesttableprops\\trowd\\cellx1000\\cellx2000\\nestrow}"
                 "{\\nonesttables\\par}\\pard\\intbl after\\cell\\pard\\intbl b\\cell\\row\n",
                 1, 2, "before\nin1\nin2\nafter,b"},
        GridCase{"MoreCellsThanBoundaries", row({"a", "b", "c"}, "\\cellx2000"), 1, 3, "a,b,c"},
        GridCase{"StrayEmptyCellsPastTheDefinitionAreNoCells",
                 row({"a", "b", "", ""}, "\\cellx2000\\cellx4000"), 1, 2, "a,b"},
        GridCase{"FieldResultsInCells",
                 row({"{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}", "b"}, "\\cellx2000\\cellx4000"), 1, 2,
                 "7,b"}),
    CaseName());

// A table stays in the document even though no paragraph follows it. Every cell also ends with its
// own \r in the text, so four cells add four paragraph marks.
TEST(RtfTables, DocumentEndingOnATableKeepsIt) {
    const office::Document d = rtf(doc("before\\par\n" + row({"alpha", "beta"}, "\\cellx2000\\cellx4000") +
                                       row({"west", "872415"}, "\\cellx2000\\cellx4000")));
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(layout(d.tables[0]), "alpha,beta|west,872415");
    EXPECT_EQ(d.text, "before\ralpha\rbeta\rwest\r872415\r");
}

// A paragraph without \intbl between rows closes the first table. The next two rows therefore form
// a second table of 2 rows, not a third row of the first.
TEST(RtfTables, AParagraphBetweenRowsEndsTheTable) {
    const std::string cells = row({"a"}, "\\cellx2000");
    const office::Document d = rtf(doc(cells + "\\pard between\\par\n" + cells + cells));
    ASSERT_EQ(d.tables.size(), 2u);
    EXPECT_EQ(d.tables[0].rowCount, 1);
    EXPECT_EQ(d.tables[1].rowCount, 2);
    EXPECT_EQ(d.text, "a\rbetween\ra\ra\r");
}

// The row has \trowd and \intbl but never \row. The plain \pard paragraph closes it, so "a" makes
// a one-cell table and "b" stays ordinary text.
TEST(RtfTables, ARowThatNoRowMarkEndsEndsAtTheNextParagraph) {
    const office::Document d = rtf(doc("\\trowd\\cellx2000\\pard\\intbl a\\par\\pard b\\par"));
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(layout(d.tables[0]), "a");
    EXPECT_EQ(d.text, "a\rb\r");
}

// Rows inside header and footnote groups are skipped with the rest of those groups, so they leave
// neither tables nor text.
TEST(RtfTables, TablesInHeadersAndNotesAreNoPartOfTheStory) {
    const office::Document d = rtf(doc("{\\header " + row({"h"}, "\\cellx2000") + "}{\\footnote " +
                                       row({"n"}, "\\cellx2000") + "}body\\par"));
    EXPECT_TRUE(d.tables.empty());
    EXPECT_EQ(d.text, "body\r");
}

// The widths come from the boundaries: the row starts at \trleft -108, so the cells are 1892 -
// (-108) = 2000 and 4892 - 1892 = 3000 twips wide. At 20 twips a point these give 100 and 150.
TEST(RtfTables, ColumnWidthsFromTheBoundaries) {
    const office::Document d = rtf(doc(row({"a", "b"}, "\\trleft-108\\cellx1892\\cellx4892")));
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(d.tables[0].columnWidths, (std::vector<double>{100.0, 150.0}));
}

// Colour table entry 0 is the empty one before the first semicolon, so \cf1 and \brdrcf1 are red
// and \clcbpat2 is 0,128,255. The cell-level words before the first \cellx (fill, vertical
// centring, borders) belong to the first cell only. Both of its runs are bold and red, so the cell
// takes both looks. The second cell's runs differ (italic and underline), so it takes neither.
TEST(RtfTables, CellLooks) {
    const std::string header = "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}";
    const office::Document d = rtf(doc("\\trowd\\clcbpat2\\clvertalc\\clbrdrt\\brdrs\\brdrw30\\brdrcf1\\clbrd"
                                       "rb\\brdrdb\\cellx2000\\cellx4000\n"
                                       "\\pard\\intbl\\qc{\\b\\cf1 bold}{\\b\\cf1  "
                                       "red}\\cell\\pard\\intbl\\qr{\\i it}{\\ul al}\\cell\\row\n",
                                       header));
    ASSERT_EQ(d.tables.size(), 1u);
    ASSERT_EQ(d.tables[0].cells.size(), 2u);
    const office::CellFormat& a = d.tables[0].format(d.tables[0].cells[0]);
    EXPECT_TRUE(a.bold);
    EXPECT_FALSE(a.italic);
    EXPECT_EQ(a.fontColor, 0xFF0000u);
    EXPECT_EQ(a.fill, 0x0080FFu);
    EXPECT_EQ(a.hAlign, office::HAlign::Center);
    EXPECT_EQ(a.vAlign, office::VAlign::Center);
    EXPECT_EQ(a.top, (office::Border{office::BorderStyle::Medium, 0xFF0000}));
    EXPECT_EQ(a.bottom.style, office::BorderStyle::Double);
    const office::CellFormat& b = d.tables[0].format(d.tables[0].cells[1]);
    EXPECT_FALSE(b.bold) << "the cell's runs disagree, so it keeps none of them";
    EXPECT_FALSE(b.italic);
    EXPECT_EQ(b.hAlign, office::HAlign::Right);
    EXPECT_EQ(b.vAlign, office::VAlign::Top);
    EXPECT_FALSE(b.fill.has_value());
}

// With tables off, the rows are still read as text. The text must equal what a default read gives,
// cell by cell.
TEST(RtfTables, TextLayoutsReadTheSameText) {
    office::ReadOptions textOnly;
    textOnly.tables = false;
    const std::string content = doc("a\\par " + row({"b", "c"}, "\\cellx2000\\cellx4000") + "\\pard d\\par");
    const office::Document d = office::readDocumentFromMemory(content, "t.rtf", textOnly);
    EXPECT_TRUE(d.tables.empty());
    EXPECT_EQ(d.text, rtf(content).text);
}

// ---- Documents LibreOffice wrote from a .docx ------------------------------------------------

// Generated .docx files (bench/generate_rtf_sources.py) and LibreOffice's .rtf of each: the RTF
// must read exactly as the .docx it came from, tables, cells' looks and text.
class RtfFromDocx : public ::testing::TestWithParam<const char*> {};

// Each name gives a .docx and its .rtf in the rtf folder of the test data. Cells are compared by
// index, so both readers must list a table's cells in the same order. Of the borders, only the top
// and left are compared.
TEST_P(RtfFromDocx, ReadsAsItsSource) {
    const std::filesystem::path dir = std::filesystem::path(TABVANCE_TEST_DATA_DIR) / "rtf";
    const office::Document source = office::readDocument(dir / (std::string(GetParam()) + ".docx"));
    const office::Document converted = office::readDocument(dir / (std::string(GetParam()) + ".rtf"));
    EXPECT_EQ(converted.text, source.text);
    ASSERT_EQ(converted.tables.size(), source.tables.size());
    for (std::size_t i = 0; i < source.tables.size(); ++i) {
        SCOPED_TRACE("table " + std::to_string(i));
        const office::Table& a = converted.tables[i];
        const office::Table& b = source.tables[i];
        EXPECT_EQ(a.rowCount, b.rowCount);
        EXPECT_EQ(a.columnCount, b.columnCount);
        EXPECT_EQ(layout(a), layout(b));
        ASSERT_EQ(a.cells.size(), b.cells.size());
        for (std::size_t k = 0; k < a.cells.size(); ++k) {
            EXPECT_EQ(a.cells[k].rowSpan, b.cells[k].rowSpan);
            EXPECT_EQ(a.cells[k].colSpan, b.cells[k].colSpan);
            EXPECT_EQ(a.format(a.cells[k]).bold, b.format(b.cells[k]).bold) << a.cells[k].text;
            EXPECT_EQ(a.format(a.cells[k]).italic, b.format(b.cells[k]).italic) << a.cells[k].text;
            EXPECT_EQ(a.format(a.cells[k]).wrap, b.format(b.cells[k]).wrap) << a.cells[k].text;
            EXPECT_EQ(a.format(a.cells[k]).underline, b.format(b.cells[k]).underline) << a.cells[k].text;
            EXPECT_EQ(a.format(a.cells[k]).fontColor, b.format(b.cells[k]).fontColor) << a.cells[k].text;
            EXPECT_EQ(a.format(a.cells[k]).fill, b.format(b.cells[k]).fill) << a.cells[k].text;
            EXPECT_EQ(a.format(a.cells[k]).hAlign, b.format(b.cells[k]).hAlign) << a.cells[k].text;
            EXPECT_EQ(a.format(a.cells[k]).vAlign, b.format(b.cells[k]).vAlign) << a.cells[k].text;
            EXPECT_EQ(a.format(a.cells[k]).top, b.format(b.cells[k]).top) << a.cells[k].text;
            EXPECT_EQ(a.format(a.cells[k]).left, b.format(b.cells[k]).left) << a.cells[k].text;
        }
    }
}

// The parameter is a file stem, used for both the .docx and the .rtf.
INSTANTIATE_TEST_SUITE_P(Generated, RtfFromDocx,
                         ::testing::Values("ends-on-table-nested-field", "nested-stray-cells",
                                           "cyrillic-merges-revisions", "japanese-ends-on-table"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // gtest accepts only letters, digits and underscores in parameter
                             // names, so hyphens are removed. For example, "nested-stray-cells"
                             // becomes "nestedstraycells".
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

// ---- Files from other writers ---------------------------------------------------------------

// A small file in the shape other writers give, read as those writers (and Word) show it.
struct WriterCase {
    // The test's name, printed by PrintTo and used for the generated test name.
    const char* name;
    // A path relative to TABVANCE_TEST_DATA_DIR.
    const char* file;
    std::string text;   // the document's text
    std::string layout; // its one table's grid as layout() writes it; empty: no table
};
// Lets gtest print a case by its name rather than as its bytes.
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

class RtfWriters : public ::testing::TestWithParam<WriterCase> {};

// Any of these files must read whole: a non-empty readInPart fails the case even when text and
// table match.
TEST_P(RtfWriters, ReadAsTheirWritersShowThem) {
    const WriterCase& c = GetParam();
    const office::Document d = office::readDocument(std::filesystem::path(TABVANCE_TEST_DATA_DIR) / c.file);
    EXPECT_EQ(d.text, c.text);
    EXPECT_TRUE(d.readInPart.empty()) << d.readInPart;
    if (c.layout.empty()) {
        EXPECT_TRUE(d.tables.empty());
        return;
    }
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(layout(d.tables[0]), c.layout);
}

// In CentredRowMovedByItsLeftEdge, the \\loch in the expected text is a literal backslash followed
// by loch, read as cell text, not as a control word.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfWriters,
    ::testing::Values(
        // \* marks an optional destination only where a group begins; before a character style
        // in a field's result (Word's hyperlinks) it hides nothing.
        WriterCase{"StarBeforeAStyleInAFieldResult", "r01_star_in_fldrslt.rtf",
                   "Lab of Allan Spradling (HHMI)\r", ""},
        // Merged cells that all end at the same boundary are no columns of their own.
        WriterCase{"ZeroWidthMergedCells", "r02_zero_width_clmrg.rtf",
                   "Title spanning the table\r\r\r\r\ra\rb\rc\rd\re\r\r",
                   "Title spanning the table,^,^,^,^|a,b,c,d,e"},
        // A centred table whose rows are set apart by \trleft lines up as Word centres it.
        WriterCase{"CentredRowMovedByItsLeftEdge", "r03_trleft_offset_rows.rtf",
                   "Control word\rDescription\rSection heading\r\\loch\rlow ANSI\r\r",
                   "Control word,Description|Section heading,^|\\loch,low ANSI"},
        // Code pages whose converters hold a character back for a combining mark to follow.
        WriterCase{"HebrewCodePage", "r04_cp1255_last_char.rtf", "יחד אב\r", ""},
        WriterCase{"VietnameseCodePage", "r05_cp1258_last_char.rtf", "Viê t Nam\r", ""},
        // A font's charset decides how its bytes read, not the document's code page.
        WriterCase{"WesternFontInAJapaneseDocument", "r06_cp932_doc_fcharset0_font.rtf",
                   "says \u201cquoted\u201d here\r", ""},
        WriterCase{"MacJapaneseFont", "r07_mac_fcharset78.rtf", "SC3 シン\r", ""},
        // Text some writers put inside a nested table's properties is shown by word processors.
        WriterCase{"TextInsideNestedTableProperties", "r08_text_inside_nesttableprops.rtf",
                   "OuterInner name\r\r\r", "OuterInner name\n"}),
    CaseName());

// ---- Damaged and hostile input --------------------------------------------------------------

struct ErrorCase {
    // The test's name, printed by PrintTo.
    const char* name;
    // The whole RTF input.
    std::string content;
    std::string cause; // what the error must say after the file's name
};
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RtfRefused : public ::testing::TestWithParam<ErrorCase> {};

// The name is Cyrillic and holds spaces, and the message must start with it exactly, then a space,
// then the cause. Unlike the PDF refusals, the cause must come right after the name, not anywhere
// in the message.
TEST_P(RtfRefused, OneErrorNamingTheFileAndTheCause) {
    const ErrorCase& c = GetParam();
    try {
        rtf(c.content, "Отчёт за квартал.rtf");
        FAIL() << "read without an error";
    } catch (const tabvance::Error& e) {
        // rfind with position 0 tries only the start, so this is a starts-with test.
        EXPECT_EQ(std::string(e.what()).rfind("Отчёт за квартал.rtf " + c.cause, 0), 0u) << e.what();
    }
}

// Concatenates s n times; an n of zero or less gives an empty string.
std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// 70000 opening braces are refused, while 2714 read whole among the read-in-part cases, so the
// nesting bound lies between them. A control word of 40 letters and a parameter of 14 digits count
// as damage. A row of 16385 \cellx words passes the 16384-a-row bound by one. 2000 cells over 2100
// \row marks would make 4,200,000 cells, past the bound on cells in all tables.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfRefused,
    ::testing::Values(
        ErrorCase{"GroupsNestedTooDeep", "{\\rtf1 " + repeated("{", 70000) + "x}",
                  "is refused: its groups are nested"},
        ErrorCase{"ControlWordTooLong", "{\\rtf1 \\" + std::string(40, 'a') + " x}",
                  "is damaged: a control word"},
        ErrorCase{"ParameterTooLong", "{\\rtf1 \\cellx12345678901234 x}",
                  "is damaged: the parameter of the control word \\cellx"},
        ErrorCase{"RowDefiningTooManyCells", "{\\rtf1 \\trowd" + repeated("\\cellx1", 16385) + "}",
                  "is refused: a table row defines more than 16384 cells"},
        ErrorCase{"TooManyCells",
                  "{\\rtf1 \\trowd" + repeated("\\cellx1", 2000) + repeated("\\intbl\\row", 2100) + "}",
                  "is refused: its tables hold more than"}),
    CaseName());

// Cut short anywhere, a document still reads as far as it goes.
TEST(RtfDamaged, TruncatedDocumentsReadWhatTheyHold) {
    const std::string full =
        doc("before\\par " +
            row({"\\'e9t\\'e9", "{\\field{\\*\\fldinst X}{\\fldrslt y}}"}, "\\clvmgf\\cellx2000\\cellx4000") +
            "{\\*\\nesttableprops\\trowd\\cellx1\\nestrow}\\u1055?\\uc2\\u1056\\'aa");
    // Length 5 is the first that holds all of {\rtf; every prefix from there on must read without
    // an error.
    for (std::size_t n = 5; n <= full.size(); ++n) {
        SCOPED_TRACE(n);
        const office::Document d = rtf(full.substr(0, n));
        EXPECT_FALSE(d.text.empty());
        EXPECT_EQ(d.text.back(), '\r');
        // The full document's last character is the brace closing the top group. Every shorter
        // prefix therefore ends inside a group and must say so, while the whole one must not.
        EXPECT_EQ(d.readInPart, n < full.size() ? "the file ends inside a group" : "");
    }
}

// Damage that the word processors read past: what the file holds is read, and the document
// says when it was read only in part.
struct DamageCase {
    // The test's name, printed by PrintTo.
    const char* name;
    std::string content;
    std::string text;
    // The expected note; empty when the file reads whole.
    std::string readInPart;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class RtfReadInPart : public ::testing::TestWithParam<DamageCase> {};

TEST_P(RtfReadInPart, ReadsWhatTheFileHolds) {
    const DamageCase& c = GetParam();
    const office::Document d = rtf(c.content);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.readInPart, c.readInPart);
}

// \bin3 skips exactly "xyz", so the next brace closes the \pict group and "b" is read. \bin99999
// would run past the end, so the reader keeps what came before and says why. 1500 nested fields go
// about 3000 groups deep, and they, like 2714 bare groups, read with no note at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfReadInPart,
    ::testing::Values(
        DamageCase{"CutInsideAGroup", "{\\rtf1\\ansi a\\par{\\b bo", "a\rbo\r",
                   "the file ends inside a group"},
        DamageCase{"CutBeforeTheLastBrace", "{\\rtf1\\ansi a\\par", "a\r", "the file ends inside a group"},
        DamageCase{"CutInsideAField", "{\\rtf1 x{\\field{\\*\\fldinst PAGE}{\\fldrslt 7", "x7\r",
                   "the file ends inside a group"},
        DamageCase{"BinaryDataPastTheEnd", doc("a\\par{\\pict\\bin99999 xyz"), "a\r",
                   "binary data (\\bin) runs past the end of the file"},
        DamageCase{"BinaryDataWithinTheFile", doc("a{\\pict\\bin3 xyz}b"), "ab\r", ""},
        // Outlook writes groups thousands deep.
        DamageCase{"GroupsAsDeepAsOutlookWrites",
                   "{\\rtf1 " + repeated("{", 2714) + "deep" + repeated("}", 2714) + "\\par}", "deep\r", ""},
        // Fields nested past those kept a record of still show their results.
        DamageCase{"FieldsNestedPastThoseKept",
                   "{\\rtf1 " + repeated("{\\field{\\*\\fldinst PAGE}{\\fldrslt ", 1500) + "deep" +
                       repeated("}}", 1500) + "\\par}",
                   "deep\r", ""},
        DamageCase{"FieldWordsWithoutEnd", "{\\rtf1 {" + repeated("\\field", 20000) + " x}\\par}", "x\r",
                   ""}),
    CaseName());

TEST(RtfDamaged, UnbalancedAndStrayMarksReadWithoutTables) {
    // The first closing brace after the body ends the top group, so the stray \cell, \row and
    // \nest words after it are never read.
    const office::Document d = rtf(doc("}}}\\cell\\row\\nestrow\\nestcell a\\par"));
    EXPECT_EQ(d.text, "\r"); // the document ended at its first closing brace
    // Here the stray \row, with no row open, still closes a row that holds no text, shown as -.
    // "a\cell" then starts a second row, and the last \par adds the final \r.
    const office::Document e = rtf(doc("\\nestcell\\row a\\cell\\par"));
    EXPECT_EQ(e.text, "\ra\r\r");
    ASSERT_EQ(e.tables.size(), 1u);
    EXPECT_EQ(layout(e.tables[0]), "-|a");
}

} // namespace
