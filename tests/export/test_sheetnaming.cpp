#include "export/excel.h"
#include "export/sheetnaming.h"

#include <gtest/gtest.h>

using namespace tabvance;

namespace {

TEST(SheetNaming, FileNameOfTakesWhatFollowsTheLastSeparator) {
    EXPECT_EQ(FileNameOf(QStringLiteral("/home/me/Report 2.docx")), QStringLiteral("Report 2.docx"));
    EXPECT_EQ(FileNameOf(QStringLiteral("Report.docx")), QStringLiteral("Report.docx"));
    EXPECT_EQ(FileNameOf(QStringLiteral("/home/me/")), QString());
    EXPECT_EQ(FileNameOf(QStringLiteral("a\\b.docx")), QStringLiteral("a\\b.docx"));  // no separator here
    EXPECT_EQ(FileNameOf(QString()), QString());
}

TEST(SheetNaming, KeepSheetCharsKeepsLettersDigitsAndSpacesOnly) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"Report 2.docx", "Report 2docx"},
        {"Q3 Report.final.docx", "Q3 Reportfinaldocx"},
        {"Minutes (June).doc", "Minutes Junedoc"},
        {"Отчёт.docx", "docx"},
        {"  a  b  ", "  a  b  "},
        {"[x]:*?/\\'.docx", "xdocx"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepSheetChars(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
    EXPECT_EQ(FilterChars(QStringLiteral("a1-b2"), QStringLiteral("0123456789"), false), QStringLiteral("a-b"));
}

TEST(SheetNaming, ClipSheetNameDropsBracketsThenCuts) {
    EXPECT_EQ(ClipSheetName(QStringLiteral("[ab]c"), 25), QStringLiteral("abc"));
    EXPECT_EQ(ClipSheetName(QString(40, QLatin1Char('x')), 30).size(), 30);
    EXPECT_EQ(ClipSheetName(QStringLiteral("[[[[abcdef"), 3), QStringLiteral("abc"));
    EXPECT_EQ(ClipSheetName(QString(), 30), QString());
}

TEST(SheetNaming, RandomUpToRoundsHalfToEvenAndAddsOne) {
    struct Case { double draw; int expected; };
    const Case cases[] = {{0.0, 1}, {0.999999999, 8001}, {0.5, 4001}, {0.5 / 8000, 1}, {1.5 / 8000, 3}, {0.4 / 8000, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(RandomUpTo(8000, [&] { return c.draw; }), c.expected) << c.draw;
    const RandomSource clock = clockSeededRandom();
    for (int i = 0; i < 50; ++i) {
        const int n = RandomUpTo(8000, clock);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 8001);
    }
}

TEST(SheetNaming, SheetExistsComparesExactlyAcrossAllSheets) {
    auto excel = ExcelApplication::create();
    office::Workbook& book = excel->addWorkbook();
    book.addSheet().setName("Report docx");
    book.addSheet();
    EXPECT_TRUE(SheetExists(*excel, QStringLiteral("Report docx")));
    EXPECT_TRUE(SheetExists(*excel, QStringLiteral("Sheet1")));
    EXPECT_FALSE(SheetExists(*excel, QStringLiteral("report docx")));  // case counts
    EXPECT_FALSE(SheetExists(*excel, QStringLiteral("Report")));
    excel->quit();
    EXPECT_THROW(SheetExists(*excel, QStringLiteral("Sheet1")), std::exception);
}

} // namespace
