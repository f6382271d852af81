/*
 * Tests the rule that turns typed text into a number. parseNumber decides whether text is plainly
 * a number, and displayFormatFor picks a format that shows it as typed, in English and in
 * per-language locales with their own decimal and grouping marks and date orders. Date results are
 * checked to print back exactly as written through formatDateSerial. The file also checks how
 * cleanCellText treats control characters and bad bytes, length in UTF-16 units, digit grouping,
 * and A1 cell-name parsing. Case tables drive most tests, each row named through SCOPED_TRACE.
 */
#include "office/workbook/dates.h"
#include "office/workbook/workbook.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tabvance;
namespace {

using office::CellValue;

// One row of the English table: the text, the number it should become or nullopt, and the format
// that shows it as typed, empty when the default shows it unchanged.
struct NumberCase {
    const char* text;
    std::optional<double> number; // nullopt: stays text
    const char* displayFormat;
};

// The number rule: only text that is plainly a number changes into one.
const NumberCase kNumberCases[] = {
    {"0", 0.0, ""},
    {"7", 7.0, ""},
    {"-12", -12.0, ""},
    {"+3.5", 3.5, ""},
    {"0.25", 0.25, ""},
    {"-0.5", -0.5, ""},
    {"1.50", 1.5, "0.00"},
    {"1,234", 1234.0, "#,##0"},
    {"-1,234,567.89", -1234567.89, "#,##0.00"},
    {"12%", 0.12, "0%"},
    {"-1.5%", -0.015, "0.0%"},
    {"1,000%", 10.0, "#,##0%"},
    {"123456789012345", 123456789012345.0, ""},
    {"0.000000000000001", 1e-15, ""},
    // Leading zeros, too many digits, dates, times and anything else stay text.
    {"007", std::nullopt, ""},
    {"00", std::nullopt, ""},
    {"-007", std::nullopt, ""},
    {"0,123", std::nullopt, ""},
    {"1234567890123456", std::nullopt, ""},
    {"1.234567890123456", std::nullopt, ""},
    {"12,34", std::nullopt, ""},
    {"1,2345", std::nullopt, ""},
    {"1234,567", std::nullopt, ""},
    {",123", std::nullopt, ""},
    {"1,", std::nullopt, ""},
    {"1.", std::nullopt, ""},
    {".5", std::nullopt, ""},
    {"1.2.3", std::nullopt, ""},
    {"1,234.5,6", std::nullopt, ""},
    {"2024-01-31", std::nullopt, ""},
    {"31/01/2024", std::nullopt, ""},
    {"1/2", std::nullopt, ""},
    {"12:30", std::nullopt, ""},
    {" 12", std::nullopt, ""},
    {"12 ", std::nullopt, ""},
    {"1 234", std::nullopt, ""},
    {"1e5", std::nullopt, ""},
    {"0x1F", std::nullopt, ""},
    {"--1", std::nullopt, ""},
    {"+-1", std::nullopt, ""},
    {"-", std::nullopt, ""},
    {"%", std::nullopt, ""},
    {"12%%", std::nullopt, ""},
    {"% 12", std::nullopt, ""},
    {"inf", std::nullopt, ""},
    {"nan", std::nullopt, ""},
    {"12abc", std::nullopt, ""},
    {"\xEF\xBC\x91\xEF\xBC\x92", std::nullopt, ""}, // full-width digits
    {"", std::nullopt, ""},
};

TEST(NumberRule, TableOfCases) {
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(std::string("text: \"") + c.text + "\"");
        // Without a locale, parseNumber uses the English rule.
        auto got = office::parseNumber(c.text);
        ASSERT_EQ(got.has_value(), c.number.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.number);
        }
        // The format is checked for text that stays text too, where it must be empty.
        EXPECT_EQ(office::displayFormatFor(c.text), c.displayFormat);

        // valueFromText joins the two: empty text gives an Empty value, a number text a Number,
        // and anything else the text unchanged.
        CellValue v = office::valueFromText(c.text);
        if (std::string_view(c.text).empty())
            EXPECT_EQ(v.kind, CellValue::Kind::Empty);
        else if (c.number)
            EXPECT_EQ(v.kind, CellValue::Kind::Number);
        else
            EXPECT_EQ(v, CellValue::fromText(c.text));
    }
}

TEST(NumberRule, MinusZeroIsPlainZero) {
    // signbit would be set on a negative zero, so this shows "-0" yields +0.
    auto v = office::parseNumber("-0");
    ASSERT_TRUE(v);
    EXPECT_FALSE(std::signbit(*v));
}

TEST(NumberRule, PercentIsScaledExactly) {
    // 1.1 / 100 in binary is 0.011000000000000001; the value must be the nearest double to 0.011.
    EXPECT_EQ(*office::parseNumber("1.1%"), 0.011);
    EXPECT_EQ(*office::parseNumber("33.3%"), 0.333);
}

// English text, whatever its country, reads as it always has.
TEST(NumberRule, EnglishOfAnyCountryReadsAsBefore) {
    // Any English region, an empty tag and an unknown tag all fall back to English. Every English
    // case must then parse and format exactly as with no locale.
    for (const char* tag : {"en", "en-US", "en_GB", "EN-au", "", "xx-YY"}) {
        SCOPED_TRACE(tag);
        const office::NumberLocale locale = office::numberLocaleOrEnglish(tag);
        EXPECT_EQ(locale, office::englishNumbers());
        for (const NumberCase& c : kNumberCases) {
            EXPECT_EQ(office::parseNumber(c.text, locale), office::parseNumber(c.text)) << c.text;
            EXPECT_EQ(office::displayFormatFor(c.text, locale), c.displayFormat) << c.text;
        }
    }
}

// Like NumberCase, with the language tag whose locale reads the text.
struct LocaleCase {
    const char* language;
    const char* text;
    std::optional<double> number; // nullopt: stays text
    const char* displayFormat;
};

// The decimal and grouping marks and the order of dates of the text's language.
const LocaleCase kLocaleCases[] = {
    {"de-DE", "12,5", 12.5, ""},
    {"de-DE", "1.234,56", 1234.56, "#,##0.00"},
    {"de-DE", "12,500", 12.5, "0.000"},
    {"de-DE", "1.234", 1234.0, "#,##0"},
    {"de-DE", "-0,5%", -0.005, "0.0%"},
    {"de-DE", "31.12.2024", 45657.0, "dd\\.mm\\.yyyy"},
    {"de-DE", "1.3.1900", 61.0, "d\\.m\\.yyyy"},
    {"de-DE", "29.02.2024", 45351.0, "dd\\.mm\\.yyyy"},
    {"de", "1,234.56", std::nullopt, ""}, // English marks in German text: not plainly a number
    {"de", "1.23", std::nullopt, ""},
    {"de", "29.02.2023", std::nullopt, ""}, // no such day
    {"de", "31.12.24", std::nullopt, ""},   // a two-digit year is ambiguous
    {"de", "28.2.1900", std::nullopt, ""},  // before the spreadsheet's day numbers agree
    {"de", "31/12/2024", std::nullopt, ""},
    {"de", "31.12-2024", std::nullopt, ""},
    {"de", "007", std::nullopt, ""},
    {"de-CH", "1'234.56", 1234.56, "#,##0.00"},
    {"fr-FR", "1 234,56", 1234.56, "#,##0.00"},
    {"fr-FR",
     "1\xC2\xA0"
     "234\xC2\xA0"
     "567",
     1234567.0, "#,##0"},
    {"fr",
     "1\xE2\x80\xAF"
     "234,5",
     1234.5, "#,##0.0"},
    {"fr", "31/12/2024", 45657.0, "dd\\/mm\\/yyyy"},
    {"fr", "1.234,56", std::nullopt, ""},
    {"fr", "12 ", std::nullopt, ""},
    {"fr-CA", "2024-12-31", 45657.0, "yyyy\\-mm\\-dd"},
    {"ru-RU", "1 234,5", 1234.5, "#,##0.0"},
    {"ru", "31.12.2024", 45657.0, "dd\\.mm\\.yyyy"},
    {"es-ES", "1.234,5", 1234.5, "#,##0.0"},
    {"es-MX", "1,234.5", 1234.5, "#,##0.0"},
    {"pt-BR", "1.234,56", 1234.56, "#,##0.00"},
    {"pt_BR", "31/12/2024", 45657.0, "dd\\/mm\\/yyyy"},
    {"it-IT", "3,14", 3.14, ""},
    {"nl-NL", "31-12-2024", 45657.0, "dd\\-mm\\-yyyy"},
    {"ja-JP", "1,234.5", 1234.5, "#,##0.0"},
    {"ja-JP", "2024/12/31", 45657.0, "yyyy\\/mm\\/dd"},
    {"ja-JP",
     "2024\xE5\xB9\xB4"
     "1\xE6\x9C\x88"
     "5\xE6\x97\xA5",
     45296.0, "yyyy\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\""},
    {"ja", "12/31/2024", std::nullopt, ""},
    {"en-US", "12/31/2024", std::nullopt, ""},
    {"en-GB", "31.12.2024", std::nullopt, ""},
};

TEST(NumberRule, TextOfOtherLanguages) {
    for (const LocaleCase& c : kLocaleCases) {
        SCOPED_TRACE(std::string(c.language) + " \"" + c.text + "\"");
        // Every language in the table must have a locale, or the case stops here.
        const auto locale = office::numberLocaleFor(c.language);
        ASSERT_TRUE(locale);
        const auto got = office::parseNumber(c.text, *locale);
        ASSERT_EQ(got.has_value(), c.number.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.number);
        }
        EXPECT_EQ(office::displayFormatFor(c.text, *locale), c.displayFormat);
        // A date shows as it was written.
        if (got && std::string_view(c.displayFormat).find('y') != std::string_view::npos) {
            EXPECT_TRUE(office::isDateFormat(c.displayFormat));
            EXPECT_EQ(office::formatDateSerial(*got, c.displayFormat), c.text);
        }
    }
}

TEST(NumberRule, DatesReadFromTextShowAsWritten) {
    // The formats the number rule gives dates: escaped separators, quoted CJK marks.
    EXPECT_EQ(office::formatDateSerial(45657, "dd\\.mm\\.yyyy"), "31.12.2024");
    EXPECT_EQ(office::formatDateSerial(45296, "d\\.m\\.yy"), "5.1.24");
    // Serial 61 is 1900-03-01, the first day that parsing accepts.
    EXPECT_EQ(office::formatDateSerial(61, "yyyy\\-mm\\-dd"), "1900-03-01");
    // 2958465 prints as the last day of year 9999.
    EXPECT_EQ(office::formatDateSerial(2958465, "yyyy\\-mm\\-dd"), "9999-12-31");
    // Days before 1900-03-01 mean other days elsewhere: such text stays text.
    EXPECT_FALSE(office::parseNumber("28.02.1900", *office::numberLocaleFor("de-DE")));
    EXPECT_TRUE(office::parseNumber("01.03.1900", *office::numberLocaleFor("de-DE")));
    EXPECT_FALSE(office::parseNumber("29.02.2023", *office::numberLocaleFor("de-DE")));
    // Neither a number format nor an empty format counts as a date.
    EXPECT_FALSE(office::isDateFormat("#,##0.00"));
    EXPECT_FALSE(office::isDateFormat(""));
}

TEST(NumberRule, UnknownLanguagesAreNotInTheTable) {
    // Unlike numberLocaleOrEnglish, unknown or empty tags give no locale here.
    EXPECT_FALSE(office::numberLocaleFor("xx"));
    EXPECT_FALSE(office::numberLocaleFor(""));
    // A region with no entry of its own falls back to its language, while de-CH has its own marks.
    EXPECT_EQ(office::numberLocaleFor("de-AT"), office::numberLocaleFor("de"));
    EXPECT_NE(office::numberLocaleFor("de-CH"), office::numberLocaleFor("de"));
}

struct CleanCase {
    const char* in;
    const char* out;
};

TEST(CellText, WordControlCharactersNeverReachACell) {
    // Breaks become one newline between text but vanish at the start, at the end, or beside
    // another line end, and runs of breaks collapse to one. "\r\n" becomes one newline, while
    // newline and tab stay. Other control bytes are dropped, and invalid or cut-off byte sequences
    // become one replacement character each.
    const CleanCase cases[] = {
        {"plain", "plain"},
        {"a\vb", "a\nb"}, // manual line break
        {"a\rb", "a\nb"}, // paragraph mark inside a cell
        {"Before column\x0e"
         "After column",
         "Before column\nAfter column"}, // a column break ends the line before it
        {"page\fbreak", "page\nbreak"},
        {"\fafter\x0e", "after"}, // breaks ending no line of the cell
        {"\f\x0e", ""},
        {"a\f\fb", "a\nb"},
        {"a\f\vb", "a\nb"},
        {"\fTitle\f", "Title"},     // at the start or end it ends no line
        {"a\v\fb\f\rc", "a\nb\nc"}, // nor beside another line end
        {"a\r\nb", "a\nb"},
        {"a\nb\tc", "a\nb\tc"},
        {"cell\x07", "cell"}, // end-of-cell mark
        {"\x13 PAGE \x14"
         "3\x15",
         " PAGE 3"}, // field marks
        {"a\x01\x02\x1F"
         "b",
         "ab"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xC3", "cut \xEF\xBF\xBD"},
        {"\xEF\xBF\xBE", "\xEF\xBF\xBD"}, // U+FFFE cannot appear in XML
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
    };
    for (const CleanCase& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(office::cleanCellText(c.in), c.out);
        // isCleanCellText is true exactly when cleaning would leave the text unchanged.
        EXPECT_EQ(office::isCleanCellText(c.in), std::string_view(c.in) == c.out);
    }
}

TEST(CellText, LengthCountsAsExcelDoes) {
    // Length counts UTF-16 units: two- and three-byte characters count one unit each, and a
    // four-byte character counts two.
    EXPECT_EQ(office::excelLength("abc"), 3u);
    EXPECT_EQ(office::excelLength("\xC3\xA9\xE2\x82\xAC"), 2u); // é €
    EXPECT_EQ(office::excelLength("\xF0\x9F\x98\x80"), 2u);     // one emoji, two UTF-16 units
    // excelPrefix never splits a character: a limit of 3 units keeps only the first two-unit
    // character.
    EXPECT_EQ(office::excelPrefix("\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 3), "\xF0\x9F\x98\x80");
    // "ab" plus one one-unit character fills the 3 units exactly.
    EXPECT_EQ(office::excelPrefix("ab\xC3\xA9"
                                  "d",
                                  3),
              "ab\xC3\xA9");
}

TEST(Messages, CountsAreGroupedByThousands) {
    // Negative numbers keep the minus in front of the grouped digits.
    const std::pair<long long, const char*> cases[] = {{0, "0"},
                                                       {999, "999"},
                                                       {1000, "1,000"},
                                                       {32767, "32,767"},
                                                       {1048576, "1,048,576"},
                                                       {-123, "-123"},
                                                       {-1234567, "-1,234,567"}};
    for (const auto& [n, text] : cases)
        EXPECT_EQ(office::groupDigits(n), text);
}

TEST(CellNames, ParseAndPrint) {
    struct Case {
        const char* a1;
        std::optional<office::CellRef> ref;
    };
    // Columns run up to XFD and rows from 1 to 1048576. Letters may be in either case, and '$'
    // markers are accepted; all give a zero-based {row, col}.
    const Case cases[] = {
        {"A1", office::CellRef{0, 0}},
        {"a1", office::CellRef{0, 0}},
        {"$B$12", office::CellRef{11, 1}},
        {"Z3", office::CellRef{2, 25}},
        {"AA10", office::CellRef{9, 26}},
        {"XFD1048576", office::CellRef{1048575, 16383}},
        {"XFE1", std::nullopt},
        {"A1048577", std::nullopt},
        {"A0", std::nullopt},
        {"A", std::nullopt},
        {"1", std::nullopt},
        {"A1B", std::nullopt},
        {"ABCD1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a1);
        EXPECT_EQ(office::parseCellName(c.a1), c.ref);
        // Printing back is only checked for names already in the printed form, with no '$' and
        // upper-case letters.
        if (c.ref && std::string_view(c.a1).find('$') == std::string_view::npos &&
            std::isupper(static_cast<unsigned char>(c.a1[0]))) {
            EXPECT_EQ(office::cellName(*c.ref), c.a1);
        }
    }
}

} // namespace
