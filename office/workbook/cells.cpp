/*
 * Turns the text of a cell into a value by a language's rules for writing numbers and dates, and
 * gives the number format that shows that value the way the text wrote it. splitNumber and
 * splitDate do the reading; parseNumber, displayFormatFor and valueFromText are built on them, and
 * the kLocales table, looked up by language tag, says which marks are allowed. The file also
 * cleans cell text of control characters and ill-formed UTF-8 and measures or cuts text in the
 * spreadsheet's length units. It also formats counts with thousands commas and converts between
 * zero-based cell positions and names such as "B2".
 */
#include "office/workbook/cells.h"

#include "common/utf8.h"
#include "office/linebreaks.h"
#include "office/workbook/dates.h"

#include <charconv>
#include <cmath>

namespace tabvance::office {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the mark of `marks` ("|" between them) that s holds at i, or 0.
std::size_t markAt(std::string_view s, std::size_t i, std::string_view marks) {
    // Each mark is tried in list order and the first that matches wins, so a mark that begins a
    // later one hides it. Empty marks are skipped. With marks "a|bc" and s holding "bc" at i, the
    // result is 2; at or past the end of s it is 0.
    while (!marks.empty() && i < s.size()) {
        const std::size_t bar = marks.find('|');
        const std::string_view mark = marks.substr(0, bar);
        if (!mark.empty() && s.compare(i, mark.size(), mark) == 0)
            return mark.size();
        if (bar == std::string_view::npos)
            break;
        marks.remove_prefix(bar + 1);
    }
    return 0;
}

// The parts of a text that the number rule accepts, or nullopt.
struct NumberParts {
    bool negative = false;
    std::string digits;   // integer digits without separators
    std::string fraction; // digits after the point
    bool separators = false;
    bool percent = false;
};

// The whole text must be used: an optional sign, digits with optional grouping, an optional
// decimal part, then an optional '%' at the very end. With de (decimal ",", groups ".") "1.234,5"
// gives digits "1234", fraction "5" and separators true.
std::optional<NumberParts> splitNumber(std::string_view s, const NumberLocale& locale) {
    NumberParts p;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        p.negative = s[i] == '-';
        ++i;
    }
    // Integer part: a first group of digits, then groups of three after a grouping mark.
    std::size_t group = 0;
    bool firstGroup = true;
    while (i < s.size()) {
        if (isDigit(s[i])) {
            p.digits.push_back(s[i]);
            ++group;
            ++i;
        } else if (const std::size_t mark = markAt(s, i, locale.groups)) {
            // The first group may hold 1 to 3 digits and each later group exactly 3. So "1234.567"
            // fails on a first group of 4, and "12.34.567" fails on a middle group of 2.
            if (group == 0 || (firstGroup ? group > 3 : group != 3))
                return std::nullopt;
            p.separators = true;
            firstGroup = false;
            group = 0;
            i += mark;
        } else {
            break;
        }
    }
    if (p.digits.empty())
        return std::nullopt;
    // The last group after a mark must also hold 3 digits. So in de "1.5" is not read as 15; it
    // fails here and may still be read as a date.
    if (p.separators ? group != 3 : false)
        return std::nullopt;
    // Leading zeros carry meaning (codes, zip codes): "0" and "0.5" are numbers, "007" is not.
    if (p.digits.size() > 1 && p.digits[0] == '0')
        return std::nullopt;
    // A decimal mark must have at least one digit after it, so "5," is rejected. A text such as
    // ",5" has already failed because it has no integer digits.
    if (i < s.size() && s.compare(i, locale.decimal.size(), locale.decimal) == 0) {
        i += locale.decimal.size();
        while (i < s.size() && isDigit(s[i]))
            p.fraction.push_back(s[i++]);
        if (p.fraction.empty())
            return std::nullopt;
    }
    if (i < s.size() && s[i] == '%') {
        p.percent = true;
        ++i;
    }
    if (i != s.size())
        return std::nullopt;
    // Excel keeps 15 significant digits; more would change the data.
    std::size_t significant = 0;
    bool seenNonZero = false;
    for (char c : p.digits + p.fraction) {
        seenNonZero = seenNonZero || c != '0';
        if (seenNonZero)
            ++significant;
    }
    if (significant > 15)
        return std::nullopt;
    return p;
}

// Dates before 1900-03-01 are left as text: the spreadsheet numbers them around a leap day 1900
// never had, so their day numbers mean other days elsewhere.
constexpr double kFirstSerial = 61; // 1900-03-01

// A date as the text wrote it: the day number and the format that shows it so.
struct DateParts {
    double serial = 0;
    std::string format;
};

// Digits at i: at least min and at most max of them; their value, i moved past them.
std::optional<unsigned> digitsAt(std::string_view s, std::size_t& i, std::size_t min, std::size_t max,
                                 std::size_t* count) {
    // Reads at most max digits and fails if fewer than min were found or if another digit follows.
    // So a five-digit year fails instead of being split. On failure neither i nor *count changes.
    std::size_t n = 0;
    unsigned v = 0;
    while (i + n < s.size() && isDigit(s[i + n]) && n < max) {
        v = v * 10 + static_cast<unsigned>(s[i + n] - '0');
        ++n;
    }
    if (n < min || (i + n < s.size() && isDigit(s[i + n])))
        return std::nullopt;
    i += n;
    *count = n;
    return v;
}

// The shortest date this accepts, such as "1.1.yyyy", has 8 characters, so shorter text is
// rejected early. Only four-digit years are read.
std::optional<DateParts> splitDate(std::string_view s, const NumberLocale& locale) {
    if (locale.dates == NumberLocale::DateOrder::None || s.size() < 8)
        return std::nullopt;
    const bool dayFirst = locale.dates == NumberLocale::DateOrder::DayMonthYear;
    std::size_t i = 0;
    std::size_t widths[3] = {0, 0, 0};
    unsigned values[3] = {0, 0, 0};
    std::string separators[2];
    bool cjk = false;
    // The CJK form is tried only with the year first, a locale that allows it, and the year mark
    // present in the text. All other text goes through the separator path.
    if (!dayFirst && locale.cjkDates && s.find("\xE5\xB9\xB4") != std::string_view::npos) {
        // 年 after the year, 月 after the month, 日 after the day.
        static const std::string_view kMarks[3] = {"\xE5\xB9\xB4", "\xE6\x9C\x88", "\xE6\x97\xA5"};
        for (int k = 0; k < 3; ++k) {
            const auto v = digitsAt(s, i, k == 0 ? 4 : 1, k == 0 ? 4 : 2, &widths[k]);
            if (!v || s.compare(i, kMarks[k].size(), kMarks[k]) != 0)
                return std::nullopt;
            values[k] = *v;
            i += kMarks[k].size();
        }
        cjk = true;
    } else {
        for (int k = 0; k < 3; ++k) {
            // Any order other than DayMonthYear reads the year first. The month is always the
            // middle field.
            const bool year = dayFirst ? k == 2 : k == 0;
            const auto v = digitsAt(s, i, year ? 4 : 1, year ? 4 : 2, &widths[k]);
            if (!v)
                return std::nullopt;
            values[k] = *v;
            if (k == 2)
                break;
            // A separator is one byte that must appear in the locale's dateSeparators.
            if (i >= s.size() || locale.dateSeparators.find(s[i]) == std::string_view::npos)
                return std::nullopt;
            separators[k] = s[i++];
        }
        // The two separators must match, so with fr-ch, which allows both '.' and '/', a date that
        // mixes them stays text.
        if (separators[0] != separators[1])
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    const unsigned year = dayFirst ? values[2] : values[0];
    const unsigned month = values[1];
    const unsigned day = dayFirst ? values[0] : values[2];
    const std::optional<double> serial =
        dateSerial(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
    // A day, month and year with no serial, or a serial before kFirstSerial, leaves the text as
    // text.
    if (!serial || *serial < kFirstSerial)
        return std::nullopt;
    DateParts d;
    d.serial = *serial;
    // The format copies the written width: a day written with two digits gives "dd" and with one
    // gives "d", and the same holds for the month. The cell then shows the date as it was typed.
    const std::string dayCode = widths[dayFirst ? 0 : 2] == 2 ? "dd" : "d";
    const std::string monthCode = widths[1] == 2 ? "mm" : "m";
    if (cjk) {
        d.format = "yyyy\"\xE5\xB9\xB4\"" + monthCode + "\"\xE6\x9C\x88\"" + dayCode + "\"\xE6\x97\xA5\"";
    } else {
        // The separator is escaped: unescaped, a spreadsheet may show its own date separator.
        const std::string sep = "\\" + separators[0];
        d.format =
            dayFirst ? dayCode + sep + monthCode + sep + "yyyy" : "yyyy" + sep + monthCode + sep + dayCode;
    }
    return d;
}

// Tags are lowercase so they compare directly with the normalized key built by numberLocaleFor.
struct LocaleEntry {
    std::string_view tag; // a language, or a language and a country where that country differs
    NumberLocale locale;
};

// Lists for markAt: alternatives separated by '|'.
constexpr std::string_view kSpaces =
    " |\xC2\xA0|\xE2\x80\xAF"; // space, no-break space, narrow no-break space
constexpr std::string_view kApostrophes = "'|\xE2\x80\x99";
using Order = NumberLocale::DateOrder;
// A default-constructed NumberLocale. It is the fallback for unknown or empty tags.
constexpr NumberLocale kEnglish{};
// Decimal comma, grouping by dots or spaces, day first.
constexpr NumberLocale commaDot(std::string_view dateSeparators) {
    // The fields in order: decimal mark, grouping marks, date order, date separator characters,
    // and whether CJK dates are read.
    return {",", ".", Order::DayMonthYear, dateSeparators, false};
}
constexpr NumberLocale commaSpace(std::string_view dateSeparators, Order order = Order::DayMonthYear) {
    return {",", kSpaces, order, dateSeparators, false};
}

// How the languages write numbers and dates (after the Unicode CLDR's data; the grouping marks
// of a language are all accepted, the dates only with a four-digit year). A language missing
// here reads as English.
constexpr LocaleEntry kLocales[] = {
    {"en", kEnglish},
    {"de", commaDot(".")},
    {"de-ch", {".", kApostrophes, Order::DayMonthYear, ".", false}},
    {"de-li", {".", kApostrophes, Order::DayMonthYear, ".", false}},
    {"fr", commaSpace("/")},
    {"fr-ca", commaSpace("-", Order::YearMonthDay)},
    {"fr-ch", commaSpace("./")},
    {"it", commaDot("/")},
    {"it-ch", {".", kApostrophes, Order::DayMonthYear, "./", false}},
    {"es", commaDot("/")},
    {"es-mx", {".", ",", Order::DayMonthYear, "/", false}},
    {"es-us", {".", ",", Order::DayMonthYear, "/", false}},
    {"pt", commaSpace("/")},
    {"pt-br", commaDot("/")},
    {"nl", commaDot("-/")},
    {"ru", commaSpace(".")},
    {"uk", commaSpace(".")},
    {"be", commaSpace(".")},
    {"bg", commaSpace(".")},
    {"kk", commaSpace(".")},
    {"pl", commaSpace(".")},
    {"cs", commaSpace(".")},
    {"sk", commaSpace(".")},
    {"fi", commaSpace(".")},
    {"nb", commaSpace(".")},
    {"nn", commaSpace(".")},
    {"no", commaSpace(".")},
    {"sv", commaSpace("-", Order::YearMonthDay)},
    {"da", commaDot(".-")},
    {"hu", commaSpace(".", Order::YearMonthDay)},
    {"lt", commaSpace("-", Order::YearMonthDay)},
    {"lv", commaSpace(".")},
    {"et", commaSpace(".")},
    {"tr", commaDot(".")},
    {"el", commaDot("/")},
    {"ro", commaDot(".")},
    {"hr", commaDot(".")},
    {"sl", commaDot(".")},
    {"sr", commaDot(".")},
    {"id", commaDot("/")},
    {"vi", commaDot("/")},
    {"ja", {".", ",", Order::YearMonthDay, "/-", true}},
    {"zh", {".", ",", Order::YearMonthDay, "/-", true}},
    {"ko", {".", ",", Order::YearMonthDay, "-", false}},
};

} // namespace

// Returns a function-local static, so the reference stays valid for the rest of the program.
const NumberLocale& englishNumbers() {
    static const NumberLocale english = kEnglish;
    return english;
}

// A language-and-country entry wins over the language alone. "DE_ch" becomes "de-ch" and matches;
// "de-AT" has no "de-at" entry and falls back to "de". In "zh-Hant-TW" the country is taken as
// "hant", which has no entry, so "zh" is used. An unknown language, or an empty tag, gives
// nullopt.
std::optional<NumberLocale> numberLocaleFor(std::string_view tag) {
    // "de-DE", "de_DE", "DE-de" alike: the language, then the country, in small letters.
    std::string key;
    for (char c : tag) {
        if (c == '_')
            c = '-';
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        key += c;
    }
    const std::size_t dash = key.find('-');
    const std::string language = key.substr(0, dash);
    const std::string country =
        dash == std::string::npos ? std::string() : key.substr(dash + 1, key.find('-', dash + 1) - dash - 1);
    if (!country.empty())
        for (const LocaleEntry& e : kLocales)
            if (e.tag == language + "-" + country)
                return e.locale;
    for (const LocaleEntry& e : kLocales)
        if (e.tag == language)
            return e.locale;
    return std::nullopt;
}

NumberLocale numberLocaleOrEnglish(std::string_view tag) {
    return tag.empty() ? kEnglish : numberLocaleFor(tag).value_or(kEnglish);
}

// A number is tried before a date. The digits are rebuilt with a '.' point whatever the locale, so
// from_chars reads them in its fixed format. "12,5%" in de becomes "125e-2"... rather "12.5e-2",
// giving 0.125 with one rounding. The sign is applied last.
std::optional<double> parseNumber(std::string_view text, const NumberLocale& locale) {
    auto parts = splitNumber(text, locale);
    if (!parts) {
        if (auto date = splitDate(text, locale))
            return date->serial;
        return std::nullopt;
    }
    std::string buf = parts->digits;
    if (!parts->fraction.empty())
        buf += '.' + parts->fraction;
    if (parts->percent)
        buf += "e-2"; // exact decimal scaling, no binary division error
    double value = 0;
    auto [ptr, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), value);
    if (ec != std::errc() || ptr != buf.data() + buf.size() || !std::isfinite(value))
        return std::nullopt;
    if (value == 0)
        return 0.0; // never -0
    return parts->negative ? -value : value;
}

// Returns an empty string when General would already show the number as written: no grouping, no
// percent, no trailing zero in the fraction. In de "1.234,50" gives "#,##0.00", "12%" gives "0%",
// and "3,25" gives an empty string. The ',' and '.' here are format codes, not locale marks.
std::string displayFormatFor(std::string_view text, const NumberLocale& locale) {
    auto parts = splitNumber(text, locale);
    if (!parts) {
        if (auto date = splitDate(text, locale))
            return date->format;
        return {};
    }
    bool trailingZero = !parts->fraction.empty() && parts->fraction.back() == '0';
    if (!parts->separators && !parts->percent && !trailingZero)
        return {};
    std::string f = parts->separators ? "#,##0" : "0";
    if (!parts->fraction.empty())
        f += '.' + std::string(parts->fraction.size(), '0');
    if (parts->percent)
        f += '%';
    return f;
}

// Empty text gives an empty value. Text that is not a number or date is stored exactly as given,
// without cleaning.
CellValue valueFromText(std::string_view text, const NumberLocale& locale) {
    if (text.empty())
        return {};
    if (auto n = parseNumber(text, locale))
        return CellValue::fromNumber(*n);
    return CellValue::fromText(std::string(text));
}

CellValue CellView::value() const {
    switch (kind) {
        case CellValue::Kind::Text:
            return CellValue::fromText(std::string(text));
        case CellValue::Kind::Number:
            return CellValue::fromNumber(number);
        case CellValue::Kind::Boolean:
            // Booleans are carried in number, and any nonzero value counts as true.
            return CellValue::fromBoolean(number != 0);
        case CellValue::Kind::Empty:
            break;
    }
    return {};
}

namespace {

// True for any control byte other than tab or newline, including '\r' and '\v', and for any
// sequence utf8::isText rejects. This matches exactly what cleanCellText would change, so its
// early return copies the input unchanged.
bool needsCleaning(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20) {
            if (b != '\t' && b != '\n')
                return true;
            ++i;
        } else if (b < 0x80) {
            ++i;
        } else {
            const tabvance::utf8::Sequence q = tabvance::utf8::sequenceAt(s, i);
            if (!tabvance::utf8::isText(q))
                return true;
            i += q.length;
        }
    }
    return false;
}

} // namespace

bool isCleanCellText(std::string_view s) { return !needsCleaning(s); }

// '\v' and a lone '\r' become '\n', "\r\n" becomes one '\n', other control bytes are dropped, and
// page or column breaks become '\n' only when breakEndsLine says so. "a\fb" gives "a\nb"; "a\f\fb"
// also gives "a\nb", because the second break follows a line end; a break at the start is dropped.
std::string cleanCellText(std::string_view s) {
    if (!needsCleaning(s))
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20) {
            if (b == '\t' || b == '\n' || b == '\v') {
                out += b == '\v' ? '\n' : static_cast<char>(b);
            } else if (isPageOrColumnBreak(static_cast<char>(b))) {
                // before is the output built so far, so line ends already converted there count.
                if (breakEndsLine(out, s.substr(i + 1)))
                    out += '\n';
            } else if (b == '\r') {
                out += '\n';
                if (i + 1 < s.size() && s[i + 1] == '\n')
                    ++i;
            }
            ++i;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else {
            // Not text (utf8.h): U+FFFD for a byte of an ill-formed sequence or a whole U+FFFE/U+FFFF.
            const tabvance::utf8::Sequence q = tabvance::utf8::sequenceAt(s, i);
            if (tabvance::utf8::isText(q))
                out.append(s.substr(i, q.length));
            else
                tabvance::utf8::append(out, tabvance::utf8::kReplacement);
            i += q.length;
        }
    }
    return out;
}

// Counts UTF-16 code units by counting lead bytes and skipping continuation bytes. A four-byte
// sequence counts 2 and any other counts 1, so "a" plus a character outside the BMP has length 3.
std::size_t excelLength(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

// Cuts only at a lead byte, so a UTF-8 sequence is never split, and a four-byte character is kept
// or dropped whole. With maxUnits 3, "ab" plus a four-byte character gives "ab".
std::string_view excelPrefix(std::string_view s, std::size_t maxUnits) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) == 0x80)
            continue;
        std::size_t w = b >= 0xF0 ? 2 : 1;
        if (units + w > maxUnits)
            return s.substr(0, i);
        units += w;
    }
    return s;
}

std::string groupDigits(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose count of remaining digits is a multiple of 3.
        // 1234567 gives "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string counted(long long n, const char* one, const char* many) {
    // Only exactly 1 takes the singular, so 0 gives "0 rows" when many is "rows".
    return groupDigits(n) + " " + (n == 1 ? one : many);
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string columnName(int col) {
    std::string name;
    // Bijective base 26 on col + 1 with a zero-based col. For col 26, c=27 gives 'A', then c=1
    // gives 'A', so the name is "AA"; col 25 gives "Z" and col 702 gives "AAA".
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

std::string cellName(CellRef ref) { return columnName(ref.col) + std::to_string(ref.row + 1); }

std::optional<CellRef> parseCellName(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '$')
        ++i;
    long col = 0;
    std::size_t letters = 0;
    // Up to 4 letters are read so that a four-letter name reaches the letters > 3 check below
    // instead of stopping early.
    for (; i < s.size() && letters < 4; ++i, ++letters) {
        char c = s[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        col = col * 26 + (c - 'A' + 1);
    }
    // The column must be within kMaxColumns, so "XFD" is the last one accepted.
    if (letters == 0 || letters > 3 || col > kMaxColumns)
        return std::nullopt;
    if (i < s.size() && s[i] == '$')
        ++i;
    long row = 0;
    std::size_t digits = 0;
    // The cap of 8 digits keeps row from overflowing. A ninth digit leaves i short of the end and
    // the name is rejected. Leading zeros pass, so "A01" is row 0. '$' may mark either part,
    // letters may be lowercase, and the result is zero-based: "$b$2" gives {1, 1}.
    for (; i < s.size() && isDigit(s[i]) && digits < 8; ++i, ++digits)
        row = row * 10 + (s[i] - '0');
    if (digits == 0 || i != s.size() || row < 1 || row > kMaxRows)
        return std::nullopt;
    return CellRef{static_cast<int>(row - 1), static_cast<int>(col - 1)};
}

} // namespace tabvance::office
