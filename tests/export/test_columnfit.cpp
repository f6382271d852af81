// The widths the form and text layouts give their columns: what the cells show fits, dates
// never show as "###", long text is capped, and a column is never made narrower.
#include "export/columnfit.h"

#include "office/workbook/dates.h"
#include "tests/export/exporthost.h"

#include <gtest/gtest.h>

#include <string>

using namespace tabvance;

namespace {

office::Workbook& freshBook(std::unique_ptr<office::Workbook>& holder) {
    holder = std::make_unique<office::Workbook>();
    return *holder;
}

TEST(ColumnFit, EachColumnShowsWhatItHoldsUpToTheCap) {
    std::unique_ptr<office::Workbook> holder;
    office::Worksheet& sheet = freshBook(holder).activeSheet();
    office::CellFormat date;
    date.numberFormat = "dd mmmm yyyy";
    office::CellFormat bold;
    bold.bold = true;
    sheet.set(0, 0, office::CellValue::fromNumber(*office::dateSerial(2024, 9, 30)), date);
    sheet.setText(0, 1, std::string(500, 'x'));
    sheet.setText(0, 2, "short\na much longer second line of text");
    sheet.setText(0, 3, "Applicant's full name", bold);
    sheet.setText(1, 3, "Ann");
    sheet.setText(0, 4, "ok");
    sheet.set(0, 5, office::CellValue::fromBoolean(true));
    sheet.setColumnWidth(6, 300);
    sheet.setText(0, 6, "narrow text");

    fitColumnsToContents(sheet);

    const std::string shownDate = office::formatDateSerial(*office::dateSerial(2024, 9, 30), "dd mmmm yyyy");
    struct Expect {
        int col;
        double width;
    };
    const Expect expected[] = {
        {0, widthForCharacters(static_cast<int>(shownDate.size()))},
        {1, widthForCharacters(kFittedColumnCharacters)}, // capped
        {2, widthForCharacters(33)},                      // the longest line
        {4, office::kDefaultColumnWidth},                 // never narrower than the default
        {5, office::kDefaultColumnWidth},
        {6, 300}, // a wider column stays as it was
    };
    for (const Expect& e : expected)
        EXPECT_DOUBLE_EQ(sheet.columnWidth(e.col), e.width) << "column " << e.col;
    // Bold text takes more room than plain text of its length.
    EXPECT_GT(sheet.columnWidth(3), widthForCharacters(21));
    // What the cap shows is wider than the default: a date of ten characters fits.
    EXPECT_GT(widthForCharacters(10), office::kDefaultColumnWidth);
}

TEST(ColumnFit, AnEmptySheetKeepsItsWidths) {
    std::unique_ptr<office::Workbook> holder;
    office::Worksheet& sheet = freshBook(holder).activeSheet();
    fitColumnsToContents(sheet);
    EXPECT_TRUE(sheet.store().widths.empty());
}

// The text layouts fit the sheets they fill, as the tables layouts take their documents' widths.
TEST_F(ExportRunTest, TheTextLayoutsFitTheirColumns) {
    const std::string longLine = "Minutes of the meeting held on the thirtieth of September";
    host.rows = {writeDocx(dir, "m.docx", paragraphXml(longLine) + paragraphXml("a,b"))};
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "single" : "per file");
        shown.shown.clear();
        host.options = text(single);
        run();
        const office::Worksheet& sheet = result().activeSheet();
        EXPECT_DOUBLE_EQ(sheet.columnWidth(0), widthForCharacters(static_cast<int>(longLine.size())));
    }
}

} // namespace
