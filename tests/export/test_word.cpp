#include "export/clipboard.h"
#include "export/excel.h"
#include "export/word.h"

#include "exporthost.h"

#include <gtest/gtest.h>

using namespace tabvance;

namespace {

TEST(WordObjects, OpenCountSelectCopyPasteCarriesGridMergesAndValues) {
    testsupport::TempDir dir;
    const std::string merged =
        "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"1000\"/></w:tblGrid>"
        "<w:tr><w:tc><w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Head</w:t></w:r></w:p></w:tc></w:tr>"
        "<w:tr><w:tc><w:p><w:r><w:t>one</w:t></w:r></w:p><w:p><w:r><w:t>two</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>1,234.5</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
    const QString path = writeDocx(dir, "t.docx", paragraphXml("before") + merged + paragraphXml("after"));

    WordApplication word;
    WordDocument& doc = word.open(path.toStdString());
    ASSERT_EQ(doc.tablesCount(), 1);
    EXPECT_EQ(doc.tableRowsCount(1), 2);
    EXPECT_THROW(doc.selectTable(2), Error);
    doc.selectTable(1);
    word.copySelection();

    auto excel = ExcelApplication::create();
    excel->addWorkbook();
    excel->selectCell("B2");
    excel->paste();
    const office::Worksheet& sheet = excel->activeWorkbook().activeSheet();
    EXPECT_EQ(textAt(sheet, 1, 1), "Head");
    EXPECT_TRUE(sheet.format(1, 1).bold);
    ASSERT_NE(sheet.mergeAt(1, 2), nullptr);
    EXPECT_EQ(textAt(sheet, 2, 1), "one\ntwo");  // a cell's paragraphs stay in one cell
    ASSERT_TRUE(sheet.cell(2, 2).has_value());
    EXPECT_EQ(sheet.cell(2, 2)->kind, office::CellValue::Kind::Number);
    EXPECT_DOUBLE_EQ(sheet.cell(2, 2)->number, 1234.5);
    EXPECT_GT(sheet.columnWidth(1), sheet.columnWidth(2));  // widths come along

    EXPECT_NE(doc.rangeText().find("before\r"), std::string::npos);
    doc.close();
    EXPECT_THROW(doc.rangeText(), Error);
    word.quit();
    EXPECT_THROW(word.open(path.toStdString()), Error);
}

TEST(WordObjects, OpeningAFileThatIsNotADocumentNamesTheFile) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "broken.docx", std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\xff\xfe", 12));
    WordApplication word;
    try {
        word.open((dir / "broken.docx").string());
        FAIL() << "opened a broken file";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("broken.docx"), std::string::npos) << e.what();
    }
}

TEST(WordObjects, CheckWordAvailableIsFalseOnlyWhenCreationFails) {
    EXPECT_TRUE(CheckWordAvailable(defaultWordFactory()));
    EXPECT_FALSE(CheckWordAvailable([]() -> std::unique_ptr<WordApplication> { throw Error("no word"); }));
    EXPECT_FALSE(CheckWordAvailable([] { return std::unique_ptr<WordApplication>(); }));
}

TEST(ExcelObjects, RunningUntilQuitAttachGivesTheMostRecent) {
    EXPECT_FALSE(IsExcelRunning());
    auto first = ExcelApplication::create();
    EXPECT_TRUE(IsExcelRunning());
    {
        auto second = ExcelApplication::create();
        EXPECT_EQ(ExcelRegistry::instance().attach(), second);
        second->quit();
        EXPECT_EQ(ExcelRegistry::instance().attach(), first);
    }
    first.reset();  // released without quitting: nothing holds it any more
    EXPECT_FALSE(IsExcelRunning());
    EXPECT_EQ(ExcelApplication::create()->name(), ExcelApplication::applicationName());
    EXPECT_FALSE(IsExcelRunning());
}

TEST(ExcelObjects, PasteWithNothingCopiedAndCallsAfterQuitFail) {
    Clipboard::instance().clear();
    auto excel = ExcelApplication::create();
    EXPECT_THROW(excel->activeWorkbook(), Error);
    excel->addWorkbook();
    EXPECT_THROW(excel->paste(), Error);
    excel->quit();
    EXPECT_THROW(excel->addWorkbook(), Error);
}

} // namespace
