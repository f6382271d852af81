#pragma once

#include "office/limits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabvance::office {

// Excel's limits of a cell and a sheet name, beside its sheet size (office/limits.h). Anything
// that would go past them is reported, never silently dropped.
inline constexpr int kMaxCellChars = 32767; // counted in UTF-16 code units, as Excel does
inline constexpr int kMaxSheetNameChars = 31;
inline constexpr double kDefaultColumnWidth = 48.0; // points: 8.43 characters of Calibri 11, 64 pixels

// One cell's value as callers hand it in and get it back. Empty cells are never stored.
struct CellValue {
    // Boolean is a spreadsheet's logical value: stored as 1 or 0 in `number`, shown TRUE/FALSE.
    enum class Kind : std::uint8_t { Empty, Text, Number, Boolean };
    Kind kind = Kind::Empty;
    std::string text;    // Kind::Text only
    double number = 0.0; // Kind::Number; Kind::Boolean: 1 or 0

    static CellValue fromText(std::string t) { return {Kind::Text, std::move(t), 0.0}; }
    static CellValue fromNumber(double n) { return {Kind::Number, {}, n}; }
    static CellValue fromBoolean(bool b) { return {Kind::Boolean, {}, b ? 1.0 : 0.0}; }
    bool empty() const { return kind == Kind::Empty; }
    bool operator==(const CellValue&) const = default;
};

// A cell as stored, without copying its text: the view stays valid until its sheet or block
// changes. What a grid view reads on every paint.
struct CellView {
    CellValue::Kind kind = CellValue::Kind::Empty;
    std::string_view text;
    double number = 0.0;      // Number; Boolean: 1 or 0
    std::uint32_t format = 0; // index into the owner's format table; 0 is the default format
    bool empty() const { return kind == CellValue::Kind::Empty; }
    CellValue value() const;
};

struct Merge {
    int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0; // 0-based, inclusive
    bool contains(int row, int col) const {
        return row >= firstRow && row <= lastRow && col >= firstCol && col <= lastCol;
    }
    bool intersects(const Merge& o) const {
        return firstRow <= o.lastRow && o.firstRow <= lastRow && firstCol <= o.lastCol &&
               o.firstCol <= lastCol;
    }
    int rows() const { return lastRow - firstRow + 1; }
    int columns() const { return lastCol - firstCol + 1; }
    bool operator==(const Merge&) const = default;
};

struct CellRef {
    int row = 0, col = 0; // 0-based
    bool operator==(const CellRef&) const = default;
};

// How the text of one language writes numbers and dates: what the number rule reads in it.
struct NumberLocale {
    enum class DateOrder : std::uint8_t { None, DayMonthYear, YearMonthDay };
    std::string_view decimal = ".";       // the decimal mark
    std::string_view groups = ",";        // grouping marks, each one character, "|" between
    DateOrder dates = DateOrder::None;    // None: dates stay text
    std::string_view dateSeparators = ""; // what may stand between day, month and year
    bool cjkDates = false;                // also "2024年12月31日"
    bool operator==(const NumberLocale&) const = default;
};

// The rules of English text, and of any text whose language is not known: what the number
// rule has always read. Dates stay text.
const NumberLocale& englishNumbers();
// The rules of a language, given as a language tag ("de-DE", "de", "pt_BR", "fr-CA"): by
// language and country where a country writes numbers otherwise, else by language; nullopt
// for a language not in the table.
std::optional<NumberLocale> numberLocaleFor(std::string_view languageTag);
// numberLocaleFor, English for an empty or unknown tag.
NumberLocale numberLocaleOrEnglish(std::string_view languageTag);
// How a spreadsheet shows a logical value.
inline std::string_view booleanText(bool value) { return value ? "TRUE" : "FALSE"; }

// The number rule: text that is plainly a number becomes one. An optional sign, digits, an
// optional decimal part, optional thousands separators in groups of three, an optional
// trailing percent, with the decimal and grouping marks of the text's language. Where the
// language writes dates, a date with a four-digit year in its order ("31.12.2024" in German)
// becomes the spreadsheet's day number. Leading zeros ("007"), more than 15 significant
// digits, other dates, blanks and anything else stay text, so no data changes on the way into
// a cell.
std::optional<double> parseNumber(std::string_view text, const NumberLocale& locale = englishNumbers());

// The number format that shows a number taken from this text the way the text showed it
// ("1,234.50" -> "#,##0.00", "12%" -> "0%", German "31.12.2024" -> "dd\.mm\.yyyy"); empty when
// General shows it unchanged or when the text is not a number.
std::string displayFormatFor(std::string_view text, const NumberLocale& locale = englishNumbers());

// A number when parseNumber says so, otherwise the text; empty text gives an empty value.
// The text is taken as it is: cleanCellText is applied where a cell is stored.
CellValue valueFromText(std::string_view text, const NumberLocale& locale = englishNumbers());

// What a cell may hold: line breaks from the word processor (vertical tab, carriage return,
// CR LF) become line feeds, and so do page and column breaks inside a line (office/linebreaks.h);
// other control characters except tab carry no text here (cell and
// field marks) and are dropped; what is not text (common/utf8.h: ill-formed UTF-8, U+FFFE,
// U+FFFF) becomes U+FFFD. Returns the text unchanged
// when nothing needs cleaning.
std::string cleanCellText(std::string_view text);
// True when cleanCellText would return the text unchanged.
bool isCleanCellText(std::string_view text);

// Length as Excel counts it (UTF-16 code units) of valid UTF-8.
std::size_t excelLength(std::string_view utf8);

// The longest prefix of utf8 (cut at a character boundary) of at most maxUnits UTF-16 units.
std::string_view excelPrefix(std::string_view utf8, std::size_t maxUnits);

// 1234567 -> "1,234,567": how counts appear in messages.
std::string groupDigits(long long n);
// The count with the noun that fits it: "1 cell", "1,234 cells".
std::string counted(long long n, const char* one, const char* many);
// "Sheet1" -> "\"Sheet1\"": how names appear in messages.
std::string inQuotes(std::string_view s);

// "A" for 0, "XFD" for 16383.
std::string columnName(int col);
// "A1" for {0, 0}.
std::string cellName(CellRef ref);
// Parses "A1", "$B$12", "xfd1048576"; nullopt when it is not a cell inside the sheet limits.
std::optional<CellRef> parseCellName(std::string_view a1);

} // namespace tabvance::office
