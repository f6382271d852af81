/*
 * Tests the helpers that turn a document's path into a worksheet name. A name is built in stages:
 * FileNameOf takes the part after the last slash, KeepSheetChars keeps only letters, digits and
 * spaces, and ComposeSheetName puts an optional number prefix in front and a suffix at the end,
 * staying within 31 characters. FreeSheetName then asks SheetNameAccepted, which relies on the
 * workbook's own check, whether a name may be used. If it may not, FreeSheetName tries numbers
 * drawn by a seeded SheetPrefixDraws, or counts upward from 1, until the workbook accepts the
 * name. The tests pass fixed seeds so that the draws can be predicted.
 */
#include "export/excel.h"
#include "export/sheetnaming.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace tabvance;

namespace {

// Only a forward slash counts as a separator, so a backslash stays part of the name.
TEST(SheetNaming, FileNameOfTakesWhatFollowsTheLastSeparator) {
    EXPECT_EQ(FileNameOf(QStringLiteral("/home/me/Report 2.docx")), QStringLiteral("Report 2.docx"));
    EXPECT_EQ(FileNameOf(QStringLiteral("Report.docx")), QStringLiteral("Report.docx"));
    // A path that ends in a slash has no name after it, so the result is empty rather than the
    // folder's name.
    EXPECT_EQ(FileNameOf(QStringLiteral("/home/me/")), QString());
    EXPECT_EQ(FileNameOf(QStringLiteral("a\\b.docx")), QStringLiteral("a\\b.docx")); // no separator here
    EXPECT_EQ(FileNameOf(QString()), QString());
}

TEST(SheetNaming, KeepSheetCharsKeepsTheLettersAndDigitsOfEveryScriptAndTheSpace) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // ASCII names keep exactly what they kept before: letters, digits, space.
        {"Report 2.docx", "Report 2docx"},
        {"Q3 Report.final.docx", "Q3 Reportfinaldocx"},
        {"Minutes (June).doc", "Minutes Junedoc"},
        {"  a  b  ", "  a  b  "},
        {"[x]:*?/\\'.docx", "xdocx"},
        {"a1-b2_c3~!@#$%^&+=,;`\"<>|{}", "a1b2c3"},
        {"", ""},
        // Every other script keeps its letters and digits.
        {"\u00dcbersicht Baustellen.docx", "\u00dcbersicht Baustellendocx"},
        {"U\u0308bersicht.docx", "U\u0308bersichtdocx"}, // decomposed: the mark stays with its letter
        {"\u65e5\u672c\u8a9e\u306e\u8868.docx", "\u65e5\u672c\u8a9e\u306e\u8868docx"},
        {"\u041e\u0442\u0447\u0451\u0442 2024.docx", "\u041e\u0442\u0447\u0451\u0442 2024docx"},
        {"\u062a\u0642\u0631\u064a\u0631 \u0662\u0660\u0662\u0664.docx",
         "\u062a\u0642\u0631\u064a\u0631 \u0662\u0660\u0662\u0664docx"},
        {"\u0939\u093f\u0902\u0926\u0940.docx", "\u0939\u093f\u0902\u0926\u0940docx"},
        {"\U00020B9F\u8868.docx", "\U00020B9F\u8868docx"}, // a letter outside the BMP
        // Symbols, punctuation and marks standing alone are not letters.
        {"\U0001F4CA \u00a7 \u20ac \u00b2 \u2013 \u00ab\u00bb \u0308x.docx", "      xdocx"},
    };
    // Both sides are compared as UTF-8 std::string, so a failure prints the readable text.
    for (const Case& c : cases)
        EXPECT_EQ(KeepSheetChars(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

// These cases run the full pipeline from path to sheet name. For example, "Annual Financial
// Statement 2024.docx" becomes "Annual Financial Statement 2024docx", is cut to its first 25
// characters, "Annual Financial Statemen", and then gets "_1", giving 27 characters.
TEST(SheetNaming, SheetNamesOfDocumentsInAnyScriptCarryTheirNames) {
    struct Case {
        const char* file;
        int limit;
        const char* suffix;
        const char* sheet;
    };
    const Case cases[] = {
        {"\u00dcbersicht Baustellen.docx", 25, "_1", "\u00dcbersicht Baustellendocx_1"},
        {"\u65e5\u672c\u8a9e\u306e\u8868.docx", 25, "_1", "\u65e5\u672c\u8a9e\u306e\u8868docx_1"},
        {"\u041e\u0442\u0447\u0451\u0442 2024.docx", 30, "", "\u041e\u0442\u0447\u0451\u0442 2024docx"},
        {"Annual Financial Statement 2024.docx", 25, "_1", "Annual Financial Statemen_1"},
        {"Annual Financial Statement 2024.docx", 30, "", "Annual Financial Statement 202"},
    };
    office::Workbook book;
    for (const Case& c : cases) {
        const QString name = ComposeSheetName(KeepSheetChars(FileNameOf(QString::fromUtf8(c.file))),
                                              QString(), c.limit, QString::fromLatin1(c.suffix));
        EXPECT_EQ(name.toStdString(), c.sheet) << c.file;
        // An empty problem string from the workbook means it would accept the composed name as it
        // stands.
        EXPECT_EQ(book.nameProblem(name.toStdString(), nullptr), "") << c.file;
    }
}

TEST(SheetNaming, ClipSheetNameDropsBracketsThenCuts) {
    // The brackets are removed before the length is checked, so they never count against the
    // limit.
    EXPECT_EQ(ClipSheetName(QStringLiteral("[ab]c"), 25), QStringLiteral("abc"));
    EXPECT_EQ(ClipSheetName(QString(40, QLatin1Char('x')), 30).size(), 30);
    // Four brackets are dropped first, and only then is "abcdef" cut to 3 characters.
    EXPECT_EQ(ClipSheetName(QStringLiteral("[[[[abcdef"), 3), QStringLiteral("abc"));
    EXPECT_EQ(ClipSheetName(QString(), 30), QString());
    // A cut never leaves half of a character outside the BMP, which no sheet name may hold.
    EXPECT_EQ(ClipSheetName(QString::fromUtf8("ab\U00020B9F\U00020B9F"), 3), QStringLiteral("ab"));
    EXPECT_EQ(ClipSheetName(QString::fromUtf8("ab\U00020B9F\U00020B9F"), 4),
              QString::fromUtf8("ab\U00020B9F"));
}

// RandomUpTo(8000, draw) scales the draw by 8000, rounds half to even, and adds one. For example,
// 0.5/8000 scales to 0.5, which rounds to 0 and gives 1. 1.5/8000 scales to 1.5, which rounds to 2
// and gives 3. 0.999999999 scales to about 7999.99999, which rounds to 8000 and gives 8001.
TEST(SheetNaming, RandomUpToRoundsHalfToEvenAndAddsOne) {
    struct Case {
        double draw;
        int expected;
    };
    const Case cases[] = {{0.0, 1},        {0.999999999, 8001}, {0.5, 4001},
                          {0.5 / 8000, 1}, {1.5 / 8000, 3},     {0.4 / 8000, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(RandomUpTo(8000, [&] { return c.draw; }), c.expected) << c.draw;
    // A generator built without a seed must still stay within 1 to 8001.
    SheetPrefixDraws unseeded;
    for (int i = 0; i < 50; ++i) {
        const int n = unseeded.next();
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 8001);
    }
}

TEST(SheetNaming, OneSeededGeneratorGivesARepeatableSequenceThatMoves) {
    // Reseeding from the clock's seconds on every draw gave every document of one second the
    // same number; one generator per run gives one sequence.
    SheetPrefixDraws a(7), b(7), c(8);
    std::vector<int> first, second, third;
    for (int i = 0; i < 20; ++i) {
        first.push_back(a.next());
        second.push_back(b.next());
        third.push_back(c.next());
    }
    EXPECT_EQ(first, second);
    EXPECT_NE(first, third);
    // With more than 15 distinct values in 20 draws, the sequence cannot be stuck on a single
    // number.
    EXPECT_GT(std::set<int>(first.begin(), first.end()).size(), 15u);
}

// The prefix and the candidate are cut to the limit together, and the suffix is added after the
// cut. For example, "4711" plus the first 21 characters of the candidate makes 25, and "_12"
// follows.
TEST(SheetNaming, ComposeSheetNamePutsThePrefixFirstAndKeepsWithin31Characters) {
    struct Case {
        const char* candidate;
        const char* prefix;
        int limit;
        const char* suffix;
        const char* name;
    };
    const Case cases[] = {
        {"Report 2docx", "", 25, "_3", "Report 2docx_3"},
        {"Quarterly report 2024  Region Northdocx", "", 25, "_1", "Quarterly report 2024  Re_1"},
        {"Quarterly report 2024  Region Northdocx", "4711", 25, "_12", "4711Quarterly report 2024_12"},
        {"Quarterly report 2024  Region Northdocx", "", 30, "", "Quarterly report 2024  Region "},
        {"Quarterly report 2024  Region Northdocx", "8001", 30, "", "8001Quarterly report 2024  Reg"},
        {"", "", 30, "", ""},
        {"", "17", 30, "", "17"},
        {"docx", "", 25, "_123456", "docx_123456"},
        {"A name long enough to be cut", "", 25, "_1234567", "A name long enough to b_1234567"}, // 31 at most
    };
    // In the last case, limit 25 plus the 8-character suffix would exceed 31. The candidate is cut
    // to 31 − 8 = 23 characters instead.
    for (const Case& c : cases) {
        const QString name = ComposeSheetName(QString::fromUtf8(c.candidate), QString::fromUtf8(c.prefix),
                                              c.limit, QString::fromUtf8(c.suffix));
        EXPECT_EQ(name.toStdString(), c.name) << c.candidate << " / " << c.prefix << " / " << c.suffix;
        EXPECT_LE(name.size(), 31);
    }
}

TEST(SheetNaming, TheWorkbooksOwnTestDecidesWhetherANameIsFree) {
    office::Workbook book;
    // The first sheet takes the name that the cases below test for collisions.
    book.addSheet().setName("Reportdocx_1");
    office::Worksheet& fresh = book.addSheet();
    struct Case {
        const char* name;
        bool accepted;
    };
    const Case cases[] = {
        {"Reportdocx_2", true},
        {"Reportdocx_1", false},
        {"REPORTDOCX_1", false}, // names are compared regardless of case
        {"History", false},      // reserved
        {"history", false},
        {"", false},
        {"Sheet1", false},
        {"1234567890123456789012345678901", true},
        {"12345678901234567890123456789012", false}, // 32 characters
    };
    // Names are rejected when they are empty, reserved, longer than 31 characters, or equal to
    // another sheet's name regardless of case.
    for (const Case& c : cases)
        EXPECT_EQ(SheetNameAccepted(book, fresh, QString::fromUtf8(c.name)), c.accepted) << c.name;
    // A sheet may keep its own name.
    EXPECT_TRUE(SheetNameAccepted(book, fresh, QString::fromStdString(fresh.name())));
}

TEST(SheetNaming, FreeSheetNameDrawsUntilTheWorkbookTakesTheName) {
    office::Workbook book;
    book.addSheet().setName("Reportdocx_1");
    // The first two draws of this seed give names that are taken as well.
    SheetPrefixDraws preview(99);
    const QString first = QString::number(preview.next());
    const QString second = QString::number(preview.next());
    const QString third = QString::number(preview.next());
    // This collision differs only in case, which shows that the case-insensitive test also applies
    // to prefixed names.
    book.addSheet().setName((first + QStringLiteral("REPORTDOCX_1")).toStdString());
    book.addSheet().setName((second + QStringLiteral("Reportdocx_1")).toStdString());
    office::Worksheet& fresh = book.addSheet();
    SheetPrefixDraws draws(99);
    QString prefix;
    const QString name =
        FreeSheetName(book, fresh, QStringLiteral("Reportdocx"), 25, QStringLiteral("_1"), draws, prefix);
    EXPECT_EQ(name, third + QStringLiteral("Reportdocx_1"));
    // The number that won is also returned through the prefix argument.
    EXPECT_EQ(prefix, third);
}

TEST(SheetNaming, FreeSheetNameCountsWhenFiftyDrawsFindNothing) {
    office::Workbook book;
    SheetPrefixDraws preview(5);
    std::set<int> drawn;
    // Every prefix the generator can offer in its kSheetPrefixDraws tries is already taken, and so
    // is 1.
    for (int i = 0; i < kSheetPrefixDraws; ++i)
        drawn.insert(preview.next());
    drawn.insert(1); // and the first count
    for (const int p : drawn)
        book.addSheet().setName(ComposeSheetName(QStringLiteral("Quarterly report 2024  Region Northdocx"),
                                                 QString::number(p), 30, QString())
                                    .toStdString());
    office::Worksheet& fresh = book.addSheet();
    SheetPrefixDraws draws(5);
    QString prefix;
    const QString name = FreeSheetName(book, fresh, QStringLiteral("Quarterly report 2024  Region Northdocx"),
                                       30, QString(), draws, prefix);
    int counted = 1;
    // Counting starts at 1 and skips every number already taken, which is the same search the
    // fallback makes.
    while (drawn.count(counted))
        ++counted;
    EXPECT_EQ(name, ComposeSheetName(QStringLiteral("Quarterly report 2024  Region Northdocx"),
                                     QString::number(counted), 30, QString()));
    EXPECT_EQ(prefix, QString::number(counted));
    EXPECT_TRUE(name.startsWith(QString::number(counted) + QStringLiteral("Quarterly report 2024")));
    // setName accepting the name confirms that the workbook takes the result.
    EXPECT_NO_THROW(fresh.setName(name.toStdString()));
}

// This overload takes no draws. It counts from 1 and always adds a number, even when the bare
// candidate would be free.
TEST(SheetNaming, FreeSheetNameWithoutDrawsTakesTheSmallestFreeNumber) {
    office::Workbook book;
    for (const char* taken : {"Reportdocx_1", "1Reportdocx_1", "2REPORTDOCX_1", "4Reportdocx_1",
                              "1Minutesdocx", "Quarterly report 2024  Region"})
        book.addSheet().setName(taken);
    office::Worksheet& fresh = book.addSheet();
    struct Case {
        const char* candidate;
        int limit;
        const char* suffix;
        const char* name;
        const char* prefix;
    };
    const Case cases[] = {
        {"Reportdocx", 25, "_1", "3Reportdocx_1", "3"}, // 1 and 2 (regardless of case) are taken
        {"Reportdocx", 25, "_2", "1Reportdocx_2", "1"}, // even where the bare name is free
        {"Minutesdocx", 30, "", "2Minutesdocx", "2"},
        {"History", 30, "", "1History", "1"}, // a reserved name
        {"", 30, "", "1", "1"},
        // The number stays in front when the name is cut.
        {"Quarterly report 2024  Region Northdocx", 30, "", "1Quarterly report 2024  Region", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate);
        // The placeholder shows that every case overwrites the prefix argument.
        QString prefix = QStringLiteral("unchanged");
        const QString name = FreeSheetName(book, fresh, QString::fromUtf8(c.candidate), c.limit,
                                           QString::fromUtf8(c.suffix), prefix);
        EXPECT_EQ(name.toStdString(), c.name);
        EXPECT_EQ(prefix.toStdString(), c.prefix);
    }
}

// SheetExists searches the sheets of the whole Excel application, not just one workbook.
TEST(SheetNaming, SheetExistsComparesExactlyAcrossAllSheets) {
    auto excel = ExcelApplication::create();
    office::Workbook& book = excel->addWorkbook();
    book.addSheet().setName("Report docx");
    book.addSheet();
    EXPECT_TRUE(SheetExists(*excel, QStringLiteral("Report docx")));
    // This is the name of a sheet that was never renamed.
    EXPECT_TRUE(SheetExists(*excel, QStringLiteral("Sheet1")));
    EXPECT_FALSE(SheetExists(*excel, QStringLiteral("report docx"))); // case counts
    EXPECT_FALSE(SheetExists(*excel, QStringLiteral("Report")));
    excel->quit();
    // Once the application has quit, a query throws instead of returning false.
    EXPECT_THROW(SheetExists(*excel, QStringLiteral("Sheet1")), std::exception);
}

} // namespace
