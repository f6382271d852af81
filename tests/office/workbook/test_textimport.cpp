/*
 * Drives importDelimitedText end to end: each test writes raw bytes to a temporary file, imports
 * them with a chosen delimiter, then checks the workbook and its TextImportReport. Whole sheets
 * are compared through rows(), which flattens every cell to text, so one expected vector covers
 * splitting, line ends and number detection. Later tests push the importer against its read-piece
 * size, the row, column and cell-length limits and bad inputs, and read the counts and describe()
 * wording the report gives for each loss.
 */
#include "office/workbook/workbook.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <charconv>

using namespace tabvance;
namespace {

using office::CellValue;
using office::Worksheet;

constexpr char32_t kCedilla = U'\u00B8'; // the column marker of the text export
// Bytes the cases splice in wherever a kCedilla delimiter should split; the lead-byte case pairs
// the same first byte, 0xC2, with a different second byte, which must split nothing.
const std::string kMarker = "\xC2\xB8";

// Keeps the book and report of one import together; sheet() dereferences book, so it can be used
// only while book is still set.
struct Imported {
    std::unique_ptr<office::Workbook> book;
    office::TextImportReport report;
    Worksheet& sheet() { return book->activeSheet(); }
};

Imported import(const std::string& bytes, char32_t delimiter) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "1.txt", bytes);
    Imported result;
    result.book = office::importDelimitedText(dir / "1.txt", delimiter, result.report);
    return result;
}

// std::to_chars without a format gives the shortest text that reads back as the same double, so
// 1234 prints as 1234 and 0.12 as 0.12, keeping expected rows short.
std::string shortest(double v) {
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

// Rows of a sheet as text, for comparing whole imports: cells joined by "|", an empty cell
// as nothing, a number with "#" in front.
std::vector<std::string> rows(const Worksheet& sheet) {
    std::vector<std::string> out;
    // Walks the whole rowCount by columnCount grid, so every line has columnCount - 1 bars even
    // where cells are empty: with two columns an empty row prints as a single bar.
    for (int r = 0; r < sheet.rowCount(); ++r) {
        std::string line;
        for (int c = 0; c < sheet.columnCount(); ++c) {
            if (c > 0)
                line += '|';
            office::CellView v = sheet.view(r, c);
            if (v.kind == CellValue::Kind::Text)
                line += v.text;
            else if (v.kind == CellValue::Kind::Number)
                line += "#" + shortest(v.number);
        }
        out.push_back(line);
    }
    return out;
}

struct ImportCase {
    const char* title;
    std::string bytes;
    char32_t delimiter;
    std::vector<std::string> rows;
};

TEST(TextImport, SplittingCases) {
    // Worked results: 1,234 becomes the number 1234 and 12% becomes 0.12 while 007 and the date
    // stay text; a vertical tab becomes a line break inside the cell and the 0x07 byte is dropped;
    // quotes do not shield a delimiter; an empty file still yields one empty row.
    const ImportCase cases[] = {
        {"no delimiter: whole lines in column A",
         "first line\rsecond, line\r",
         kCedilla,
         {"first line", "second, line"}},
        {"consecutive and trailing delimiters give empty cells", "a,,b,\r", U',', {"a||b"}},
        {"every marker ends a cell", "x" + kMarker + "y" + kMarker + kMarker + "z\r", kCedilla, {"x|y||z"}},
        {"a character sharing the marker's lead byte is no marker",
         "\xC2\xA9"
         "2024" +
             kMarker + "b\r",
         kCedilla,
         {"\xC2\xA9"
          "2024|b"}},
        {"empty first lines stay empty rows", "\r\r\rfirst\r", kCedilla, {"", "", "", "first"}},
        {"lone CR, CR LF and LF all end lines; the last line needs none",
         "a\rb\r\nc\nd",
         U',',
         {"a", "b", "c", "d"}},
        {"CR CR is an empty line between", "a\r\rb\r", U',', {"a", "", "b"}},
        {"quotes are text", "\"a,b\",c\r", U',', {"\"a|b\"|c"}},
        {"numbers by the number rule, the rest text",
         "1,234;007;12%;-3.5;2024-01-01\r",
         U';',
         {"#1234|007|#0.12|#-3.5|2024-01-01"}},
        {"a tab delimiter", "a\tb\t\tc\r", U'\t', {"a|b||c"}},
        {"control characters from the word processor",
         "a\vb;c\x07"
         "d\r",
         U';',
         {"a\nb|cd"}},
        {"a byte-order mark is skipped", "\xEF\xBB\xBFhead;x\r", U';', {"head|x"}},
        {"an astral delimiter",
         "a\xF0\x9F\x98\x80"
         "b\r",
         U'\U0001F600',
         {"a|b"}},
        {"an empty file", "", U',', {""}},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.title);
        Imported got = import(c.bytes, c.delimiter);
        EXPECT_EQ(rows(got.sheet()), c.rows);
        // No case here reaches a row, column or length limit, so every report must say nothing was
        // lost.
        EXPECT_TRUE(got.report.complete());
    }
}

TEST(TextImport, NumbersKeepTheirLook) {
    // Number detection also records a format from the text: the thousands separator and two
    // decimals give #,##0.00, the percent sign gives 0%.
    Imported got = import("1,234.50;12%\r", U';');
    EXPECT_EQ(got.sheet().format(0, 0).numberFormat, "#,##0.00");
    EXPECT_EQ(got.sheet().format(0, 1).numberFormat, "0%");
}

TEST(TextImport, FirstNonEmptyLineLandsInRowOneAfterCopyAndPaste) {
    // Two empty lines, a|b, an empty line, then c: after copying the used range into a fresh
    // workbook the leading empty lines are gone, the middle one stays, and every row is two
    // columns wide.
    Imported got = import("\r\r" + std::string("a") + kMarker + "b\r\rc\r", kCedilla);
    office::CellBlock block = got.sheet().copyUsedRange();
    got.book.reset(); // the reading instance quits before the paste
    office::Workbook target;
    EXPECT_TRUE(target.activeSheet().pasteWhatFits(block).complete());
    EXPECT_EQ(rows(target.activeSheet()), (std::vector<std::string>{"a|b", "|", "c|"}));
}

TEST(TextImport, SheetIsNamedAfterTheFile) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "Minutes June.txt", "x\r");
    office::TextImportReport report;
    auto book = office::importDelimitedText(dir / "Minutes June.txt", U',', report);
    EXPECT_EQ(book->activeSheet().name(), "Minutes June");
    EXPECT_EQ(book->sheetCount(), 1);
}

// The reader works in 1 MiB pieces: a two-byte marker or a CR LF split between two pieces
// must still be seen as one.
TEST(TextImport, SeparatorsAcrossTheReadBuffer) {
    constexpr std::size_t kPiece = 1u << 20;
    for (const std::string& separator : {kMarker, std::string("\r\n")}) {
        SCOPED_TRACE(separator == kMarker ? "marker" : "CR LF");
        std::string bytes;
        // Filler lines of seven bytes run until fewer than 100 bytes remain in the first piece;
        // q's then pad the text to kPiece - 1 bytes, so the separator's first byte ends piece one
        // and its second byte opens piece two.
        while (bytes.size() + 100 < kPiece)
            bytes += "filler\r";
        bytes += std::string(kPiece - 1 - bytes.size(), 'q'); // the separator starts at kPiece - 1
        bytes += separator + "tail\r";
        Imported got = import(bytes, kCedilla);
        Worksheet& s = got.sheet();
        int last = s.rowCount() - 1;
        // The q run holds no marker, so it is one cell in column 0; a marker seen whole puts tail
        // in column 1 of the last row.
        if (separator == kMarker) {
            EXPECT_EQ(s.cell(last, 1), CellValue::fromText("tail"));
        } else {
            EXPECT_EQ(s.cell(last, 0), CellValue::fromText("tail"));
            // A CR LF read as one line end leaves the q line as the row right above tail, with
            // nothing in column 1.
            EXPECT_FALSE(s.cell(last - 1, 1));
            EXPECT_EQ(s.view(last - 1, 0).text.back(), 'q') << "no empty line between CR and LF";
        }
    }
}

// The same import in pieces of every small size puts a piece boundary inside each marker,
// each astral delimiter, each CR LF and the byte-order mark; the sheet never changes.
TEST(TextImport, PieceBoundariesChangeNothing) {
    struct Case {
        const char* title;
        std::string bytes;
        char32_t delimiter;
    };
    const Case cases[] = {
        {"markers, CR LF, a byte-order mark",
         "\xEF\xBB\xBF"
         "Name" +
             kMarker + "1,234" + kMarker + kMarker + "\r\n\xC2\xA9" + kMarker + "x\r\r\ny" + kMarker + "\n",
         kCedilla},
        {"an astral delimiter",
         "a\xF0\x9F\x98\x80"
         "b\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
         "c\r\nd\xF0\x9F\x98\x80",
         U'\U0001F600'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const Imported whole = import(c.bytes, c.delimiter);
        testsupport::TempDir dir;
        testsupport::writeFile(dir / "1.txt", c.bytes);
        // detail::importDelimitedText takes the piece size as its last argument; sizes 4 to 12
        // change only where pieces end, never the bytes read.
        for (std::size_t piece = 4; piece <= 12; ++piece) {
            SCOPED_TRACE(piece);
            office::TextImportReport report;
            const auto book = office::detail::importDelimitedText(dir / "1.txt", c.delimiter, report, piece);
            EXPECT_EQ(rows(book->activeSheet()), rows(whole.book->activeSheet()));
        }
    }
}

TEST(TextImport, RowLimitKeepsWhatFitsAndCountsLinesLeftOut) {
    std::string bytes;
    bytes.reserve(2 * office::kMaxRows + 64);
    // kMaxRows - 1 lines of 1 fill rows 0 to kMaxRows - 2, so last row becomes line kMaxRows and
    // fills the final row.
    for (int i = 0; i < office::kMaxRows - 1; ++i)
        bytes += "1\n";
    // Four lines follow last row, one of them empty; only the three with text count as left out,
    // and the final line needs no line end.
    bytes += "last row\r\nleft 1\r\n\r\nleft 2\rleft 3";
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "long.txt", bytes);
    office::TextImportReport report;
    const auto book = office::importDelimitedText(dir / "long.txt", U',', report);
    EXPECT_FALSE(report.complete());
    EXPECT_EQ(report.linesLeftOut, 3);
    const std::string said = report.describe(dir / "long.txt");
    EXPECT_NE(said.find("long.txt"), std::string::npos) << said;
    EXPECT_NE(said.find("3 lines past row 1,048,576 were left out"), std::string::npos) << said;
    EXPECT_EQ(book->activeSheet().cell(office::kMaxRows - 1, 0), CellValue::fromText("last row"));
    EXPECT_EQ(book->activeSheet().rowCount(), office::kMaxRows);
}

TEST(TextImport, ColumnLimitCountsNonEmptyCellsLeftOut) {
    std::string line;
    // Every cell from c0 to c(kMaxColumns + 4) has text, so exactly the five past the limit count
    // as left out.
    for (int c = 0; c < office::kMaxColumns + 5; ++c)
        line += "c" + std::to_string(c) + ",";
    line += ",,,\r"; // trailing empty cells past the limit are no loss
    Imported got = import(line + "next\r", U',');
    EXPECT_EQ(got.report.cellsLeftOut, 5);
    EXPECT_EQ(got.report.linesLeftOut, 0);
    EXPECT_EQ(got.sheet().cell(0, office::kMaxColumns - 1),
              CellValue::fromText("c" + std::to_string(office::kMaxColumns - 1)));
    EXPECT_EQ(got.sheet().cell(1, 0), CellValue::fromText("next"));
    EXPECT_NE(got.report.describe("1.txt").find("5 cells past column XFD were left out"), std::string::npos);
}

TEST(TextImport, CellLimitCutsTextAtACharacterBoundary) {
    std::string emoji;
    for (int i = 0; i < 20000; ++i)
        emoji += "\xF0\x9F\x98\x80"; // 40,000 UTF-16 units
    Imported got = import(std::string(40000, 'x') + "," + emoji + ",ok\r", U',');
    // 40,000 x's are cut to 32,767; for the emoji cell, cutting at 32,767 units would split a
    // two-unit character, so it keeps 16,383 characters, 32,766 units. Both count in cellsCut
    // while ok is untouched.
    EXPECT_EQ(got.report.cellsCut, 2);
    EXPECT_EQ(got.sheet().cell(0, 0)->text, std::string(32767, 'x'));
    EXPECT_EQ(office::excelLength(got.sheet().cell(0, 1)->text), 32766u);
    EXPECT_EQ(got.sheet().cell(0, 2), CellValue::fromText("ok"));
    EXPECT_NE(got.report.describe("1.txt").find("2 cells were cut to 32,767 characters"), std::string::npos);
}

TEST(TextImport, TheReportSaysOnWhichLinesSomethingWasLost) {
    // A caller that joined several texts into one file finds whose text was cut.
    std::string wide;
    for (int c = 0; c < office::kMaxColumns + 2; ++c)
        wide += "w,";
    wide += ",,\r"; // trailing empty cells past the limit are no loss
    const std::string text = "clean\r" + std::string(40000, 'x') + ",y," + std::string(33000, 'z') + "\r\r" +
                             wide + "ok\r" + std::string(32768, 'q') + "\r";
    Imported got = import(text, U',');
    ASSERT_EQ(got.report.lineLosses.size(), 3u);
    EXPECT_EQ(got.report.lineLosses[0].line, 1);
    EXPECT_EQ(got.report.lineLosses[0].cellsCut, 2);
    EXPECT_EQ(got.report.lineLosses[0].columnsLeftOut, 0);
    EXPECT_EQ(got.report.lineLosses[1].line, 3);
    EXPECT_EQ(got.report.lineLosses[1].cellsLeftOut, 2);
    EXPECT_EQ(got.report.lineLosses[1].columnsLeftOut, 2);
    EXPECT_EQ(got.report.lineLosses[2].line, 5);
    EXPECT_EQ(got.report.lineLosses[2].cellsCut, 1);
    EXPECT_EQ(got.report.cellsCut, 3);
    EXPECT_EQ(got.report.columnsLeftOut, 2);
    EXPECT_EQ(got.report.cellsLeftOut, 2);
    EXPECT_TRUE(import("a,b\rc\r", U',').report.lineLosses.empty());
}

TEST(TextImport, FailuresNameTheFile) {
    testsupport::TempDir dir;
    office::TextImportReport report;
    try {
        office::importDelimitedText(dir / "missing.txt", U',', report);
        FAIL();
    } catch (const tabvance::Error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos) << e.what();
    }
    testsupport::writeFile(dir / "1.txt", "a\r");
    // A carriage return as the delimiter and a folder as the path both throw tabvance::Error; the
    // same report object is passed each time.
    EXPECT_THROW(office::importDelimitedText(dir / "1.txt", U'\r', report), tabvance::Error);
    EXPECT_THROW(office::importDelimitedText(dir.path(), U',', report), tabvance::Error); // a folder
}

} // namespace
