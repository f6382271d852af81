// Logical values and dates: how a cell keeps them, and how .xlsx (read back by openpyxl) and
// .csv show them.
#include "office/workbook/dates.h"
#include "office/workbook/workbook.h"
#include "tests/support/python.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace tabvance;
namespace {

using office::CellFormat;
using office::CellValue;

// Path of a reading script in the folder named by TABVANCE_WORKBOOK_SCRIPTS.
std::filesystem::path scriptFile(const char* name) {
    return std::filesystem::path(TABVANCE_WORKBOOK_SCRIPTS) / name;
}

// A cell format that sets only the number format, used to give a date serial its look.
CellFormat numberFormat(std::string f) {
    CellFormat format;
    format.numberFormat = std::move(f);
    return format;
}

// Day 1 is 1900-01-01. 1900-02-28 is 59 and 1900-03-01 is 61, so 60 is skipped, as in the
// spreadsheet. Impossible dates, such as 2023-02-29, 2024-04-31 and month 13, give nullopt, and so
// do days before 1900.
TEST(Dates, SerialsAgreeWithTheSpreadsheet) {
    struct Case {
        int y, m, d;
        std::optional<double> serial;
    } cases[] = {
        {1900, 1, 1, 1},       {1900, 2, 28, 59},       {1900, 3, 1, 61},  {2024, 12, 31, 45657},
        {1999, 12, 31, 36525}, {9999, 12, 31, 2958465}, {2023, 2, 29, {}}, {2024, 4, 31, {}},
        {1899, 12, 31, {}},    {2024, 13, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.m) + "-" + std::to_string(c.d));
        EXPECT_EQ(office::dateSerial(c.y, c.m, c.d), c.serial);
    }
    // The time adds a fraction of a day: 18:00 is 18/24 = 0.75, so 45292 becomes 45292.75.
    EXPECT_EQ(office::dateSerial(2024, 1, 1, 18, 0), 45292.75);
}

// Every format here must count as a date format and show the serial as given. Serial 61 checks the
// weekday and date just past the skipped serial.
TEST(Dates, ShownThroughTheFormat) {
    struct Case {
        double serial;
        const char* format;
        const char* shown;
    } cases[] = {
        {45657, "dd.mm.yyyy", "31.12.2024"},      {45292, "d/m/yy", "1/1/24"},
        {45292, "yyyy-mm-dd", "2024-01-01"},      {45657, "dddd, mmmm d, yyyy", "Tuesday, December 31, 2024"},
        {45657, "d mmm yyyy", "31 Dec 2024"},     {45292.75, "yyyy-mm-dd hh:mm", "2024-01-01 18:00"},
        {45292.75, "h:mm AM/PM", "6:00 PM"},      {45657, "\"Date: \"dd\\.mm", "Date: 31.12"},
        {61, "ddd d mmm yyyy", "Thu 1 Mar 1900"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_TRUE(office::isDateFormat(c.format));
        EXPECT_EQ(office::formatDateSerial(c.serial, c.format), c.shown);
    }
    // Empty, decimal, thousands, percent and text formats are not date formats.
    for (const char* notDate : {"", "0.00", "#,##0", "0%", "@"})
        EXPECT_FALSE(office::isDateFormat(notDate)) << notDate;
}

// In the pictures, MM means months and HH means hours. The conversion gives lowercase m and h,
// double-quoted literals and upper-case AM/PM, and the result must show the same text.
TEST(Dates, AWordProcessorPictureBecomesAFormatThatShowsTheSame) {
    struct Case {
        const char* picture;
        const char* format;
        const char* shown; // 2024-12-31 18:05
    } cases[] = {
        {"dd.MM.yyyy", "dd.mm.yyyy", "31.12.2024"},
        {"M/d/yyyy", "m/d/yyyy", "12/31/2024"},
        {"dddd, MMMM d, yyyy", "dddd, mmmm d, yyyy", "Tuesday, December 31, 2024"},
        {"yyyy-MM-dd HH:mm", "yyyy-mm-dd hh:mm", "2024-12-31 18:05"},
        {"h:mm am/pm", "h:mm AM/PM", "6:05 PM"},
        {"d 'de' MMMM", "d \"de\" mmmm", "31 de December"},
        {"yyyy\xE5\xB9\xB4M\xE6\x9C\x88"
         "d\xE6\x97\xA5",
         "yyyy\xE5\xB9\xB4m\xE6\x9C\x88"
         "d\xE6\x97\xA5",
         "2024\xE5\xB9\xB4"
         "12\xE6\x9C\x88"
         "31\xE6\x97\xA5"},
    };
    // One serial, 2024-12-31 at 18:05, is shown through every converted format.
    const double serial = *office::dateSerial(2024, 12, 31, 18, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const std::string format = office::numberFormatFromDatePicture(c.picture);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(office::formatDateSerial(serial, format), c.shown);
    }
}

// Booleans keep their kind through view, paste, CSV and .xlsx, while the typed text TRUE stays
// text.
TEST(LogicalValues, KeptShownAndSavedAsLogicalValues) {
    office::Workbook book;
    office::Worksheet& sheet = book.activeSheet();
    sheet.set(0, 0, CellValue::fromBoolean(true));
    sheet.set(0, 1, CellValue::fromBoolean(false));
    sheet.set(0, 2, CellValue::fromNumber(*office::dateSerial(2024, 12, 31)), numberFormat("dd.mm.yyyy"));
    sheet.setText(0, 3, "TRUE"); // typed text stays text
    EXPECT_EQ(sheet.view(0, 0).value(), CellValue::fromBoolean(true));
    EXPECT_EQ(sheet.view(0, 1).value(), CellValue::fromBoolean(false));
    EXPECT_EQ(sheet.view(0, 3).kind, CellValue::Kind::Text);

    // The block is one row by two columns with only its second cell set, so pasting it with A2
    // selected puts TRUE into B2.
    office::CellBlock block(1, 2);
    block.set(0, 1, CellValue::fromBoolean(true));
    sheet.select({1, 0});
    EXPECT_TRUE(sheet.pasteWhatFits(block).complete());
    EXPECT_EQ(sheet.view(1, 1).value(), CellValue::fromBoolean(true)) << "a paste keeps the kind";

    std::ostringstream csv;
    office::saveCsv(sheet, csv);
    // CSV shows booleans as TRUE and FALSE and the date through its format. Each row is as wide as
    // the widest and ends in CRLF, and the text TRUE looks the same as the boolean.
    EXPECT_EQ(csv.str(), "TRUE,FALSE,31.12.2024,TRUE\r\n,TRUE,,\r\n");

    // The .xlsx half needs a Python with openpyxl and is skipped without one.
    auto python = testsupport::pythonWith("openpyxl");
    if (!python)
        GTEST_SKIP() << testsupport::noPythonWith("openpyxl");
    testsupport::TempDir dir;
    office::saveXlsx(book, dir / "out.xlsx");
    const std::string cells =
        testsupport::runPython(*python, scriptFile("cell_kinds.py"), {(dir / "out.xlsx").string()});
    // For each cell, cell_kinds.py prints the coordinate, openpyxl's data type and the repr of the
    // value. That is b for the booleans, d with a datetime for the dated number, and s for the
    // text.
    EXPECT_EQ(cells,
              "A1\tb\tTrue\nB1\tb\tFalse\nC1\td\tdatetime.datetime(2024, 12, 31, 0, 0)\nD1\ts\t'TRUE'\n"
              "B2\tb\tTrue\n");
}

} // namespace
