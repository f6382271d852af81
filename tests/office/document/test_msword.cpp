// Word 97-2003 documents read natively: text through the piece table, tables from paragraph
// properties and row definitions, the same model as the .docx reader gives; what is not Word
// 97-2003 goes to the converter, and what is encrypted or damaged is refused at once.

#include "helpers.h"

#include "common/error.h"
#include "tests/support/fakesoffice.h"
#include "tests/support/tempdir.h"
#include "tests/support/wordbinarybuilder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace documenttest;
using testsupport::WordBinary;
using testsupport::WordCharacterRun;
using testsupport::WordParagraph;

namespace {

// Returns the message of the tabvance::Error thrown while reading the bytes under `name`, or the
// text "no error" when the read succeeds, so both a damaged file and the intact one are checked
// with a single string comparison. Exceptions of other types are not caught and fail the test.
std::string errorOf(const std::string& bytes, const std::string& name,
                    const office::ReadOptions& options = {}) {
    try {
        office::readDocumentFromMemory(bytes, name, options);
    } catch (const tabvance::Error& e) {
        return e.what();
    }
    // This result is what WordDamage compares against to show the unpatched file reads cleanly
    // before its patched copies are tried.
    return "no error";
}

// read() always names the bytes test.doc and uses default options, so tables are built.
office::Document read(const WordBinary& w) { return office::readDocumentFromMemory(w.bytes(), "test.doc"); }

// A cell's paragraph, the end of a cell, and a row's end.
WordParagraph para(const std::string& text) { return {text, '\r', {}}; }
// Paragraphs end in '\r' and cells in '\a'. A cell paragraph ending in '\r' continues the same
// cell, which is how "c1\nc2" arises in the table tests.
WordParagraph cellPara(const std::string& text) { return {text, '\r', testsupport::inCell()}; }
WordParagraph cell(const std::string& text) { return {text, '\a', testsupport::inCell()}; }
// A row end is an empty '\a' paragraph carrying the row's boundaries in twips and optional
// per-cell merge flags. Bounds {0, 1440, 2880} make two cells of 72 points each.
WordParagraph row(const std::vector<int>& bounds, const std::vector<std::uint16_t>& flags = {}) {
    return {"", '\a', testsupport::rowEnd(bounds, flags)};
}

// The expected shape of one table. Cells are compared index by index, so they must be listed in
// the order the reader emits them.
struct Expected {
    int rows, columns;
    std::vector<office::TableCell> cells; // row, col, rowSpan, colSpan, text
};

// Counts are checked first, and a mismatch in the number of cells stops with ASSERT, so the loop
// never indexes past either vector.
void expectTable(const office::Table& t, const Expected& e) {
    EXPECT_EQ(t.rowCount, e.rows);
    EXPECT_EQ(t.columnCount, e.columns);
    ASSERT_EQ(t.cells.size(), e.cells.size());
    for (std::size_t i = 0; i < e.cells.size(); ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        EXPECT_EQ(t.cells[i].row, e.cells[i].row);
        EXPECT_EQ(t.cells[i].col, e.cells[i].col);
        EXPECT_EQ(t.cells[i].rowSpan, e.cells[i].rowSpan);
        EXPECT_EQ(t.cells[i].colSpan, e.cells[i].colSpan);
        EXPECT_EQ(t.cells[i].text, e.cells[i].text);
    }
}

// Builds one expected cell. Spans default to 1, so only merged cells need the last two arguments.
office::TableCell at(int r, int c, const std::string& text, int rowSpan = 1, int colSpan = 1) {
    office::TableCell cell;
    cell.row = r;
    cell.col = c;
    cell.rowSpan = rowSpan;
    cell.colSpan = colSpan;
    cell.text = text;
    return cell;
}

// ---- Text ----------------------------------------------------------------------------------

struct TextCase {
    // Printed by PrintTo and used through CaseName to name each instantiated test.
    const char* name;
    WordBinary document;
    std::string text;
};

// Lets gtest print a case by its name instead of dumping the bytes of its WordBinary.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class Text : public ::testing::TestWithParam<TextCase> {};

// Each case must be read natively: FakeSoffice, alive for the whole test, must record no call.
TEST_P(Text, IsWhatWordsRangeGives) {
    const testsupport::FakeSoffice fake;
    EXPECT_EQ(read(GetParam().document).text, GetParam().text);
    EXPECT_EQ(fake.calls(), 0) << "LibreOffice was asked";
}

// A paragraph list, plus optional character runs given as (start, end, property bytes) over the
// document's character positions.
WordBinary doc(std::vector<WordParagraph> paragraphs, std::vector<WordCharacterRun> runs = {}) {
    WordBinary w;
    w.paragraphs = std::move(paragraphs);
    w.runs = std::move(runs);
    return w;
}

// The same document stored as an eight-bit piece, which the EightBitPiece case expects to be
// decoded as Windows-1252.
WordBinary compressed(std::vector<WordParagraph> paragraphs) {
    WordBinary w = doc(std::move(paragraphs));
    w.compressed = true;
    return w;
}

// In the code case, 3000 opening marks come before the first separator, so each inner field lies
// in the code of the one around it and its result "x" is hidden. In the results case each
// separator follows its field's code at once, so each next field lies in a result and "x" shows.
// "Empty" still yields one paragraph mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, Text,
    ::testing::Values(
        TextCase{"Paragraphs", doc({para("first"), para("second")}), "first\rsecond\r"},
        TextCase{"Empty", doc({}), "\r"},
        TextCase{"TextAfterTheLastMarkIsAParagraph", doc({para("a"), {"tail", '.', {}}}), "a\rtail.\r"},
        TextCase{"NonAscii", doc({para("Отчёт 報告書 \xF0\x9F\x98\x80")}), "Отчёт 報告書 \xF0\x9F\x98\x80\r"},
        TextCase{"EightBitPieceIsWindows1252", compressed({para("price \xC2\x80 5")}), "price € 5\r"},
        TextCase{"BreaksTabsAndHyphens",
                 doc({para("a\tb\x0b"
                           "c\x0c"
                           "d\x0e"
                           "e\x1e"
                           "f\x1fg")}),
                 "a\tb\vc\fd\x0e"
                 "e-fg\r"},
        TextCase{"FieldResultNotCode",
                 doc({para("page \x13 PAGE \\* MERGEFORMAT \x14"
                           "7\x15 of 9")}),
                 "page 7 of 9\r"},
        TextCase{"NestedFields",
                 doc({para("\x13 IF \x13 PAGE \x14"
                           "1\x15 = 1 \"x\" \x14yes\x15!")}),
                 "yes!\r"},
        TextCase{"FieldWithoutResult",
                 doc({para("a\x13 TC \"entry\" \x15"
                           "b")}),
                 "ab\r"},
        TextCase{"FieldsNestedThousandsDeepInTheirCode",
                 doc({para("a" + std::string(3000, '\x13') +
                           " PAGE \x14"
                           "x" +
                           std::string(3000, '\x15') + "b")}),
                 "ab\r"},
        TextCase{"FieldsNestedThousandsDeepInTheirResults",
                 doc({para("a" +
                           [] {
                               // Builds 3000 copies of an opening mark, code and separator, each
                               // field nested in the previous field's result.
                               std::string s;
                               for (int k = 0; k < 3000; ++k)
                                   s += "\x13 QUOTE \x14";
                               return s;
                           }() +
                           "x" + std::string(3000, '\x15') + "b")}),
                 "axb\r"},
        TextCase{"DeletedTextOutInsertedIn",
                 doc({para("kept gone added")},
                     {{5, 10, testsupport::sprm(0x0800, 1)}, {10, 15, testsupport::sprm(0x0801, 1)}}),
                 "kept added\r"},
        TextCase{"DeletedParagraphMarkJoinsParagraphs",
                 doc({para("one"), para("two")}, {{3, 4, testsupport::sprm(0x0800, 1)}}), "onetwo\r"},
        TextCase{
            "SymbolCharacter",
            doc({para("(")}, {{0, 1, testsupport::sprm(0x0855, 1) + testsupport::sprm(0x6A09, 0xF0FC0002)}}),
            "\xEF\x83\xBC\r"},
        TextCase{"PicturesLeftOut",
                 doc({para("a\x01"
                           "b\x08"
                           "c")},
                     {{1, 2, testsupport::sprm(0x0855, 1)}, {3, 4, testsupport::sprm(0x0855, 1)}}),
                 "abc\r"}),
    CaseName());

TEST(WordText, BreaksInsideAParagraphEndALineInTextAndCells) {
    // As Word wrote them: a column break and a line break inside paragraphs, and a table.
    const office::Document d = office::readDocument(std::filesystem::path(TABVANCE_TEST_DATA_DIR) / "msword" /
                                                    "r09_page_break_in_paragraph.doc");
    // An empty readInPart shows that nothing of the file was lost.
    EXPECT_EQ(d.text, "Before page\rAfter page\rBefore column\x0e"
                      "After column\rBefore line\vAfter line\rcellAcellB\r\r");
    EXPECT_EQ(d.readInPart, "");
    // In cells the same breaks are line feeds, as the .docx reader gives w:br there.
    const office::Document cells = read(doc({cell("page\x0c"
                                                  "break"),
                                             cell("column\x0e"
                                                  "break"),
                                             cell("line\x0b"
                                                  "break"),
                                             row({0, 1440, 2880, 4320}), para("")}));
    // Inside cells, page, column and line breaks all become '\n' in the cell text.
    ASSERT_EQ(cells.tables.size(), 1u);
    expectTable(cells.tables[0],
                {1, 3, {at(0, 0, "page\nbreak"), at(0, 1, "column\nbreak"), at(0, 2, "line\nbreak")}});
}

// ---- Tables --------------------------------------------------------------------------------

TEST(WordTables, CellsRowsAndGridAsTheDocxReaderGivesThem) {
    const office::Document d =
        read(doc({para("before"), cell("a"), cell("b"), row({0, 1440, 2880}), cellPara("c1"), cell("c2"),
                  cell(""), row({0, 1440, 2880}), para("after")}));
    // Cells and paragraphs each give one '\r' while a row's end mark adds nothing: the first row
    // gives "a\rb\r", and the empty cell gives the lone "\r" before "after".
    EXPECT_EQ(d.text, "before\ra\rb\rc1\rc2\r\rafter\r");
    ASSERT_EQ(d.tables.size(), 1u);
    expectTable(d.tables[0], {2, 2, {at(0, 0, "a"), at(0, 1, "b"), at(1, 0, "c1\nc2"), at(1, 1, "")}});
    // Widths are twips divided by 20: 1440 / 20 = 72 points per column.
    EXPECT_EQ(d.tables[0].columnWidths, (std::vector<double>{72, 72}));
}

TEST(WordTables, RowsOfDifferentBoundariesShareOneGrid) {
    // A wide cell spans the columns the other rows' boundaries make; a row that starts further
    // right leaves the grid before it empty.
    const office::Document d =
        read(doc({cell("wide"), cell("x"), row({0, 2880, 4320}), cell("a"), cell("b"), cell("c"),
                  row({0, 1440, 2880, 4320}), cell("late"), row({1440, 4320}), para("")}));
    // The grid lines are the union of every row's boundaries: 0, 1440, 2880 and 4320 give three
    // columns. "wide" covers 0–2880, which is two of them, and "late" covers 1440–4320, so it
    // starts at column 1 with column 0 left empty.
    ASSERT_EQ(d.tables.size(), 1u);
    expectTable(d.tables[0], {3,
                              3,
                              {at(0, 0, "wide", 1, 2), at(0, 2, "x"), at(1, 0, "a"), at(1, 1, "b"),
                               at(1, 2, "c"), at(2, 1, "late", 1, 2)}});
}

// 1441 and 2879 fall within a few twips of 1440 and 2880, so the second row adds no grid lines and
// the table stays 2 by 2.
TEST(WordTables, BoundariesAFewTwipsApartAreOneGridLine) {
    const office::Document d = read(doc(
        {cell("a"), cell("b"), row({0, 1440, 2880}), cell("c"), cell("d"), row({0, 1441, 2879}), para("")}));
    ASSERT_EQ(d.tables.size(), 1u);
    expectTable(d.tables[0], {2, 2, {at(0, 0, "a"), at(0, 1, "b"), at(1, 0, "c"), at(1, 1, "d")}});
}

TEST(WordTables, MergeFlagsOfTheRowDefinition) {
    // Horizontal: the second cell continues the first. Vertical: first cell opens, the cell
    // below continues, its text (when it shows any) joins the anchor's.
    const std::vector<int> b{0, 1440, 2880, 4320};
    const office::Document d =
        read(doc({cell("h"), cell(""), cell("v"), row(b, {0x0001, 0x0002, 0x0060}), cell("x"), cell("y"),
                  cell("more"), row(b, {0, 0, 0x0020}), cell("p"), cell("q"), cell("r"), row(b), para("")}));
    // The vertical merge gives "v" a row span of 2 and appends the continuing cell's "more" after
    // a '\n'. The continuing cell gets no entry of its own, and neither does the horizontally
    // continued cell next to "h".
    ASSERT_EQ(d.tables.size(), 1u);
    expectTable(d.tables[0], {3,
                              3,
                              {at(0, 0, "h", 1, 2), at(0, 2, "v\nmore", 2, 1), at(1, 0, "x"), at(1, 1, "y"),
                               at(2, 0, "p"), at(2, 1, "q"), at(2, 2, "r")}});
}

TEST(WordTables, NestedTableTextGoesIntoItsCell) {
    const std::string depth2 = testsupport::sprm(0x2416, 1) + testsupport::sprm(0x6649, 2);
    // The three depth2 paragraphs form a table inside the outer cell. The result still has one
    // table: n1 and n2 are folded into the outer cell's text rather than given cells of their own.
    const office::Document d =
        read(doc({cellPara("outer"),
                  {"n1", '\r', depth2 + testsupport::sprm(0x244B, 1)},
                  {"n2", '\r', depth2 + testsupport::sprm(0x244B, 1)},
                  {"", '\r',
                   depth2 + testsupport::sprm(0x244B, 1) + testsupport::sprm(0x244C, 1) +
                       testsupport::tableDefinition({0, 700, 1400})},
                  cell("end"),
                  cell("right"),
                  row({0, 1440, 2880}),
                  para("")}));
    EXPECT_EQ(d.text, "outer\rn1\rn2\rend\rright\r\r");
    ASSERT_EQ(d.tables.size(), 1u);
    expectTable(d.tables[0], {1, 2, {at(0, 0, "outer\nn1\nn2\nend"), at(0, 1, "right")}});
}

TEST(WordTables, ADocumentEndingOnATableKeepsIt) {
    // The table ends on its last row just before the closing empty paragraph and is still kept.
    const office::Document d =
        read(doc({para("intro"), cell("last"), cell("table"), row({0, 1440, 2880}), para("")}));
    ASSERT_EQ(d.tables.size(), 1u);
    expectTable(d.tables[0], {1, 2, {at(0, 0, "last"), at(0, 1, "table")}});
}

TEST(WordTables, TwoTablesApartAndRowsDeletedAsRevisions) {
    // The second table's middle row is a tracked deletion: its marks and text are left out.
    WordBinary w = doc({cell("t1"), row({0, 1440}), para("between"), cell("a"), row({0, 1440}), cell("gone"),
                        row({0, 1440}), cell("b"), row({0, 1440}), para("")});
    // The character position where the deleted row begins is 2 + 2 + 7 + 1 + 1 + 2 = 15. The run
    // ends 6 characters later, after "gone\a\a".
    const std::size_t from = std::string("t1\a\abetween\ra\a\a").size();
    w.runs.push_back({from, from + std::string("gone\a\a").size(), testsupport::sprm(0x0800, 1)});
    const office::Document d = read(w);
    ASSERT_EQ(d.tables.size(), 2u);
    expectTable(d.tables[0], {1, 1, {at(0, 0, "t1")}});
    expectTable(d.tables[1], {2, 1, {at(0, 0, "a"), at(1, 0, "b")}});
    // The deleted row leaves the text as well as the table, so the second table has two rows, not
    // three.
    EXPECT_EQ(d.text, "t1\rbetween\ra\rb\r\r");
}

TEST(WordTables, RightAlignedRowsStandAtTheRightEdge) {
    const std::string right = testsupport::sprm(0x5400, 2);
    // The first row, a single 1440-twip cell with right alignment, is placed against the table's
    // right edge, so its cell lands in column 1 of the two-column grid.
    const office::Document d = read(doc({cell("label"),
                                         {"", '\a', testsupport::rowEnd({0, 1440}) + right},
                                         cell("name"),
                                         cell("value"),
                                         row({0, 1440, 2880}),
                                         para("")}));
    ASSERT_EQ(d.tables.size(), 1u);
    expectTable(d.tables[0], {2, 2, {at(0, 1, "label"), at(1, 0, "name"), at(1, 1, "value")}});
}

TEST(WordTables, UniformRunLooksAndParagraphAlignmentReachTheCell) {
    const std::string centred = testsupport::inCell() + testsupport::sprm(0x2461, 1);
    WordBinary w = doc({{"bold", '\a', centred}, cell("mixed bold"), row({0, 1440, 2880}), para("")});
    // Run 0–4 covers "bold" with bold and a colour; run 5–10 covers only "mixed" of "mixed bold".
    // The stored 0x000000FF must come out as 0xFF0000 in the model.
    w.runs = {{0, 4, testsupport::sprm(0x0835, 1) + testsupport::sprm(0x6870, 0x000000FF)},
              {5, 10, testsupport::sprm(0x0835, 1)}};
    const office::Document d = read(w);
    ASSERT_EQ(d.tables.size(), 1u);
    ASSERT_EQ(d.tables[0].cells.size(), 2u);
    const office::CellFormat& first = d.tables[0].format(d.tables[0].cells[0]);
    EXPECT_TRUE(first.bold);
    EXPECT_EQ(first.fontColor, std::optional<std::uint32_t>(0xFF0000));
    EXPECT_EQ(first.hAlign, office::HAlign::Center);
    // A look reaches the cell format only when all of the cell's text carries it.
    EXPECT_FALSE(d.tables[0].format(d.tables[0].cells[1]).bold) << "only part of the cell is bold";
}

TEST(WordTables, WithoutTablesTheTextIsTheSame) {
    const WordBinary w = doc({para("x"), cell("a"), cell("b"), row({0, 1440, 2880}), para("y")});
    office::ReadOptions options;
    // Turning tables off may change only the table list: the text must match a read with tables.
    options.tables = false;
    const office::Document d = office::readDocumentFromMemory(w.bytes(), "t.doc", options);
    EXPECT_TRUE(d.tables.empty());
    EXPECT_EQ(d.text, read(w).text);
}

// ---- Which files go to the converter -------------------------------------------------------

TEST(WordRouting, EncryptedAndObfuscatedAreRefusedFromTheHeader) {
    const testsupport::FakeSoffice fake;
    WordBinary w = doc({para("secret")});
    // These header flag values must give the password message. needsConverter must also say no, so
    // such a file is refused, never converted, which the zero call count confirms.
    w.flags = 0x0300;
    EXPECT_EQ(errorOf(w.bytes(), "locked.doc"),
              "locked.doc is password-protected: Tabvance cannot read encrypted documents");
    EXPECT_FALSE(office::needsConverter(w.bytes(), "locked.doc"));
    w.flags = 0x8300;
    // rfind(prefix, 0) == 0 checks only that the message starts with the prefix; the rest of it is
    // not fixed here.
    EXPECT_EQ(errorOf(w.bytes(), "xor.doc").rfind("xor.doc is password-protected (obfuscated", 0), 0u);
    EXPECT_EQ(fake.calls(), 0);
}

TEST(WordRouting, Word95GoesToTheConverterAndWord97OnlyWhenAsked) {
    const testsupport::FakeSoffice fake;
    WordBinary word95 = doc({para("old")});
    // With these header fields the file counts as Word 95. It goes to the converter, whose result
    // here is "converted\r", and the call count becomes 1.
    word95.ident = 0xA5DC;
    word95.nFib = 0x0065;
    EXPECT_TRUE(office::needsConverter(word95.bytes(), "old.doc"));
    EXPECT_EQ(office::readDocumentFromMemory(word95.bytes(), "old.doc").text, "converted\r");
    EXPECT_EQ(fake.calls(), 1);

    const std::string word97 = doc({para("new")}).bytes();
    EXPECT_FALSE(office::needsConverter(word97, "new.doc"));
    office::ReadOptions through;
    // throughConverter sends even a natively readable Word 97 file to the converter, raising the
    // call count to 2.
    through.throughConverter = true;
    EXPECT_TRUE(office::needsConverter(word97, "new.doc", through));
    EXPECT_EQ(office::readDocumentFromMemory(word97, "new.doc", through).text, "converted\r");
    EXPECT_EQ(fake.calls(), 2);
}

TEST(WordRouting, NeedsConverterReadsTheFileItself) {
    testsupport::TempDir dir;
    // Every case is written with a .doc name, so the answer can come only from the contents. The
    // Word binary, the .docx and plain text are read natively; the other signatures and
    // unrecognised binary are passed to the converter.
    const std::pair<std::string, bool> cases[] = {
        {doc({para("x")}).bytes(), false},
        {"\xFFWPC\x10\x00\x00\x00\x01\x0A", true},
        {"<?xml version=\"1.0\"?><w:wordDocument "
         "xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"/>",
         true},
        {testsupport::DocxBuilder().body(p("x")).bytes(), false},
        {"plain text", false},
        {std::string("\x01\x02\x03\x00\x00", 5),
         true}, // not text, a legacy name: only LibreOffice may know it
    };
    int i = 0;
    for (const auto& [bytes, expected] : cases) {
        const auto path = dir / ("file" + std::to_string(i++) + ".doc");
        testsupport::writeFile(path, bytes);
        EXPECT_EQ(office::needsConverter(path), expected) << path;
    }
    // A file that does not exist gets false rather than an exception.
    EXPECT_FALSE(office::needsConverter(dir / "missing.doc"));
}

// ---- Damage --------------------------------------------------------------------------------

// Overwrites four bytes of the file at `at`.
std::string patched(std::string bytes, std::size_t at, std::uint32_t v) {
    // Writes v least significant byte first, so v = 1 becomes 01 00 00 00. Callers keep at + 4
    // within the string.
    for (int k = 0; k < 4; ++k)
        bytes[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
    return bytes;
}

TEST(WordDamage, EveryFaultIsOneClearErrorNamingTheFile) {
    const testsupport::FakeSoffice fake;
    const std::string good = doc({para("x"), cell("a"), row({0, 1440}), para("y")}).bytes();
    ASSERT_EQ(errorOf(good, "good.doc"), "no error");
    // Sector 1 is the directory; the WordDocument stream starts at the sector after it
    // (FIB at file offset 1024 + 512 = 0x600), the 1Table stream after WordDocument's.
    constexpr std::size_t fib = 0x600;
    // 512 + 4 and 512 + 8 are the 4-byte entries for sectors 1 and 2 in the sector at file offset
    // 512. Setting sector 1's entry to 1 makes the directory's chain point at itself. 1024 + 128
    // is the second 128-byte directory entry, whose size field at 0x78 is made larger than the
    // file. The FIB cases move entries of the eight-byte array at 0x9A past the table stream, or
    // set the count at 0x98 to 3.
    const std::pair<std::string, std::string> cases[] = {
        {good.substr(0, 1500), "is damaged"},
        {patched(good, 512 + 4, 1),
         "is damaged: its compound file (OLE2) structure cannot be read (a chain of sectors loops)"},
        {patched(good, 512 + 8, 0x7FFFFFF0u), "is damaged: its compound file (OLE2) structure cannot be read "
                                              "(a chain of sectors leaves the file)"},
        {patched(good, 1024 + 128 + 0x78, 0x7FFFFFF0u),
         "is damaged: its compound file (OLE2) structure cannot be read (a stream is larger than the file)"},
        {patched(good, fib + 0x9A + 8 * 33, 0x7FFFFFF0u),
         "is damaged: its piece table lies outside the table stream"},
        {patched(good, fib + 0x9A + 8 * 13 + 4, 0x7FFFFFF0u),
         "is damaged: its paragraph bin table lies outside the table stream"},
        {patched(good, fib + 0x98, 3), "is damaged: its file information block is cut short"},
    };
    // Each message must start with the file name followed by the cause; any text after the cause
    // may vary.
    for (const auto& [bytes, cause] : cases) {
        const std::string message = errorOf(bytes, "broken.doc");
        EXPECT_EQ(message.rfind("broken.doc " + cause, 0), 0u) << cause << ": " << message;
    }
    // Damage is refused at once, so no case reaches the converter.
    EXPECT_EQ(fake.calls(), 0);
}

// ---- Bounds ---------------------------------------------------------------------------------

// Rows whose row ends take their table properties (sprmPHugePapx) from a row definition in the
// Data stream, as Word does when they are too many for a property page.
WordBinary rowsDefinedInData(const std::string& grpprl, int rows,
                             const std::vector<std::string>& cells = {"A", "B"}) {
    // The Data stream holds a two-byte little-endian length followed by the property bytes. Every
    // row end below refers to offset 0, so all rows share this one definition.
    WordBinary w;
    w.data += static_cast<char>(grpprl.size() & 0xFF);
    w.data += static_cast<char>(grpprl.size() >> 8);
    w.data += grpprl;
    for (int r = 0; r < rows; ++r) {
        for (const std::string& c : cells)
            w.paragraphs.push_back(cell(c));
        w.paragraphs.push_back(
            {"", '\a',
             testsupport::sprm(0x2416, 1) + testsupport::sprm(0x2417, 1) + testsupport::sprm(0x6646, 0)});
    }
    w.paragraphs.push_back(para("after"));
    return w;
}

// sprmTInsert: `count` cells of `width` twips before cell `at`; sprmTDelete: cells [first, lim).
std::string insertCells(unsigned at, unsigned count, std::int16_t width, int times = 1) {
    // Packs the values as at | count << 8 | width << 16, with width passed through uint16_t so all
    // 16 bits survive the shift. insertCells(1, 3, 500) gives 0x01F40301.
    std::string s;
    // `times` repeats the same instruction: insertCells(0, 255, 1, 65) asks for 65 × 255 = 16,575
    // cells.
    for (int k = 0; k < times; ++k)
        s += testsupport::sprm(0x7621,
                               at | (count << 8) |
                                   (static_cast<std::uint32_t>(static_cast<std::uint16_t>(width)) << 16));
    return s;
}
std::string deleteCells(unsigned first, unsigned lim) {
    // first goes in the low byte and lim in the next one: deleteCells(0, 1) is 0x0100 and removes
    // the first cell.
    return testsupport::sprm(0x5622, first | (lim << 8));
}

TEST(WordBounds, RowDefinitionsPastWhatASheetHoldsAreRefusedAsTheyApply) {
    // Each row's definition asks for thousands of cells in a few bytes; they are counted as they
    // are inserted, not once the table is built.
    const std::string table = testsupport::tableDefinition({0, 1000, 2000});
    // Each repetition inserts 255 cells and deletes the same 255, so the row stays two cells wide.
    // Still, 100 rows × 5000 × (255 + 255) = 255,000,000 cell changes, which passes the
    // 100,000,000 limit.
    const std::string insertAndDelete = insertCells(0, 255, 100) + deleteCells(0, 255);
    std::string churn = table;
    for (int k = 0; k < 5000; ++k)
        churn += insertAndDelete;
    const struct {
        const char* name;
        WordBinary document;
        std::string error;
    } cases[] = {
        {"one row of more cells than columns", rowsDefinedInData(table + insertCells(0, 255, 1, 65), 1),
         "test.doc is refused: a table row has more than 16384 cells"},
        {"widths whose sum passes 32 bits", rowsDefinedInData(table + insertCells(0, 255, 32767, 300), 1),
         "test.doc is refused: a table row has more than 16384 cells"},
        {"thousands of rows of 255 cells each",
         rowsDefinedInData(testsupport::tableDefinition(std::vector<int>(256, 0)), 16500, {"A"}),
         "test.doc is refused: its tables hold more than 4194304 cells"},
        {"inserts and deletes without end", rowsDefinedInData(churn, 100),
         "test.doc is refused: its table rows insert and delete cells more than 100000000 times"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.document.bytes(), "test.doc"), c.error) << c.name;
}

TEST(WordBounds, TheWidestRowASheetHoldsKeepsItsWidthsExactly) {
    // 64 inserts of 255 cells of 32,767 twips: boundaries past half a billion twips.
    const office::Document d = read(
        rowsDefinedInData(testsupport::tableDefinition({0, 1000, 2000}) + insertCells(0, 255, 32767, 64), 1));
    ASSERT_EQ(d.tables.size(), 1u);
    const office::Table& t = d.tables[0];
    // 64 × 255 inserted cells plus the 2 original ones make 16,322 columns, just under 16,384. The
    // boundaries reach 16,320 × 32,767 + 2000 = 534,759,440 twips.
    EXPECT_EQ(t.columnCount, 64 * 255 + 2);
    ASSERT_EQ(t.columnWidths.size(), static_cast<std::size_t>(t.columnCount));
    // The inserts come before cell 0, so the first column is 32,767 / 20 = 1,638.35 points, and
    // the last is the original second cell, 1000 / 20 = 50.
    EXPECT_EQ(t.columnWidths.front(), 32767 / 20.0);
    EXPECT_EQ(t.columnWidths.back(), 1000 / 20.0);
    double total = 0;
    for (double w : t.columnWidths)
        total += w;
    EXPECT_NEAR(total, (64.0 * 255 * 32767 + 2000) / 20, 0.01);
    // The two cell paragraphs fill columns 0 and 1; the remaining columns get no cell entries.
    expectTable(t, {1, t.columnCount, {at(0, 0, "A"), at(0, 1, "B")}});
}

TEST(WordBounds, InsertedAndDeletedCellsMoveTheBoundariesAfterThem) {
    // Insert 3 cells of 500 before the second, delete the first: 500 500 500 1000, from 1000.
    const office::Document d = read(rowsDefinedInData(testsupport::tableDefinition({0, 1000, 2000}) +
                                                          insertCells(1, 3, 500) + deleteCells(0, 1),
                                                      1, {"a", "b", "c", "d"}));
    ASSERT_EQ(d.tables.size(), 1u);
    expectTable(d.tables[0], {1, 4, {at(0, 0, "a"), at(0, 1, "b"), at(0, 2, "c"), at(0, 3, "d")}});
    // Inserting gives 1000 500 500 500 1000, and dropping the first cell leaves 500 500 500 1000,
    // which divided by 20 is 25 25 25 50.
    EXPECT_EQ(d.tables[0].columnWidths, (std::vector<double>{25, 25, 25, 50}));
}

// ---- Files cut short -------------------------------------------------------------------------

TEST(WordCutShort, WhatTheFileStillHoldsIsReadAndTheCauseSaid) {
    // The table stream first, WordDocument last: a cut loses WordDocument's property pages and
    // the end of its text, which a word processor still shows.
    WordBinary w = doc({para("first"), para("second"), para(std::string(3000, 'x'))});
    // Placing the table stream first puts WordDocument at the end of the file, so cutting from the
    // end reaches it.
    w.tableStreamFirst = true;
    const std::string whole = w.bytes();
    const office::Document all = office::readDocumentFromMemory(whole, "whole.doc");
    EXPECT_EQ(all.readInPart, "");
    EXPECT_EQ(all.text, "first\rsecond\r" + std::string(3000, 'x') + "\r");
    // WordDocument holds 0x400 bytes of FIB, 6,036 of text (UTF-16) and its two property
    // pages: a cut of up to 1,024 bytes takes the pages alone, a longer one text as well.
    const struct {
        std::size_t cut;
        bool wholeText;
    } cases[] = {{100, true}, {512, true}, {1024, true}, {1500, false}, {3000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cut);
        const office::Document d =
            office::readDocumentFromMemory(whole.substr(0, whole.size() - c.cut), "cut.doc");
        // Every cut is reported with the same cause, yet the text read so far is still returned.
        EXPECT_EQ(d.readInPart, "the file ends before its last sector");
        if (c.wholeText) {
            EXPECT_EQ(d.text, all.text);
        } else {
            // The shortened text still starts with the first paragraphs and ends on a paragraph
            // mark.
            EXPECT_EQ(d.text.rfind("first\rsecond\rxxx", 0), 0u) << d.text.substr(0, 40);
            EXPECT_EQ(d.text.back(), '\r');
            EXPECT_LT(d.text.size(), all.text.size());
        }
    }
}

} // namespace
