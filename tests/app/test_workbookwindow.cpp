/*
 * Exercises the workbook window through its public members: the sheet tabs and their scrolling,
 * the grid model's values, formats, spans and row heights, text overflow as actually drawn, and
 * the free functions that format numbers, fit them to a width and turn sheet names into CSV file
 * names. It also covers the close question, Save As into xlsx or CSV, opening a copy externally,
 * refreshing when shown again, and saves cancelled while they run. Most fixture tests fill `book`,
 * call open() for a window over it, and queue answers in `dialogs` before the step that asks. They
 * then read back what was asked from dialogs.messages() and what was written under `dir`.
 * Parameterised suites run one body over a table of cases, each test named by the case's name
 * field.
 */
#include "workbookwindowfixture.h"

#include "app/runreport.h"
#include "app/sheetlist.h"

#include "app/cellpainter.h"
#include "app/sheetmodel.h"
#include "app/sheettabs.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QScreen>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using tabvance::ExcelApplication;

bool isZip(const std::filesystem::path& file) {
    return std::filesystem::exists(file) && testsupport::readFile(file).rfind("PK\x03\x04", 0) == 0;
}

TEST_F(WorkbookWindowTest, ShowsOneTabPerSheetInWorkbookOrderWithTheActiveSheetInFront) {
    book->addSheet();                 // Sheet2 before Sheet1
    book->addSheet().setName("Data"); // before Sheet2
    // Index 1 is Sheet2 after the two insertions, so tab 1 must be the current one.
    book->activate(1);
    const std::string name = book->name();

    WorkbookWindow* window = open();

    SheetTabs* tabs = window->sheetTabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Data");
    EXPECT_EQ(tabs->tabText(1), "Sheet2");
    EXPECT_EQ(tabs->tabText(2), "Sheet1");
    EXPECT_EQ(tabs->currentIndex(), 1);
    // QWidget replaces the "[*]" placeholder with an asterisk only while the window is modified,
    // so the raw title keeps it right after the name.
    EXPECT_TRUE(window->windowTitle().startsWith(QString::fromStdString(name) + "[*]"))
        << window->windowTitle().toStdString();
}

// Thousands of tabs do not fit: the strip scrolls to the tab chosen, a click on a tab in view
// brings its sheet, and the keys beside the current tab walk the strip.
TEST_F(WorkbookWindowTest, TabStripOfManySheetsScrollsToTheCurrentTabAndChoosesByClickAndKeys) {
    // 399 added sheets plus the first make 400 tabs; each added sheet holds a distinct A1 text, so
    // the shown grid can be matched to its tab.
    for (int i = 1; i < 400; ++i)
        book->addSheet().setText(0, 0, "sheet " + std::to_string(i));
    book->activate(0);
    WorkbookWindow* window = open();
    SheetTabs* tabs = window->sheetTabs();
    ASSERT_EQ(tabs->count(), 400);
    // Takes the visible part of the strip to be its width less two squares of its height at the
    // right end, room for the scroll buttons; a tab counts as in view only inside this rectangle.
    const QRect strip(0, 0, tabs->width() - 2 * tabs->height(), tabs->height());
    // Reads A1 through the current tab's grid, or an empty string when that grid is hidden, so a
    // switch that does not show its sheet fails the comparison.
    const auto shownText = [&] {
        const QTableView* view = window->sheetView(tabs->currentIndex());
        return view->isVisible() ? view->model()->data(view->model()->index(0, 0)).toString() : QString();
    };
    // string_view need not end in a NUL, so the size is passed explicitly.
    const auto textOf = [&](int tab) {
        const std::string_view text = book->sheet(tab).view(0, 0).text;
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };

    // The far end, the start and a middle tab: each jump must scroll the strip until the chosen
    // tab lies wholly within it.
    for (const int tab : {399, 0, 217}) {
        tabs->setCurrentIndex(tab);
        EXPECT_TRUE(strip.contains(tabs->tabRect(tab))) << tab;
        EXPECT_EQ(shownText(), textOf(tab)) << tab;
    }
    // Clicks 218 when tab 217 answers hit-testing at its centre and 218 is fully in view,
    // otherwise falls back to 216, so the click aims at a neighbour next to the current tab.
    const int neighbour =
        tabs->tabAt(tabs->tabRect(217).center()) == 217 && strip.contains(tabs->tabRect(218)) ? 218 : 216;
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(neighbour).center());
    EXPECT_EQ(tabs->currentIndex(), neighbour);
    EXPECT_EQ(shownText(), textOf(neighbour));

    // Keys go to the strip itself: End reaches the last tab, Left steps back one, and the strip
    // keeps the new tab in view.
    tabs->setFocus();
    QTest::keyClick(tabs, Qt::Key_End);
    EXPECT_EQ(tabs->currentIndex(), 399);
    QTest::keyClick(tabs, Qt::Key_Left);
    EXPECT_EQ(tabs->currentIndex(), 398);
    EXPECT_TRUE(strip.contains(tabs->tabRect(398)));
    // Only the current sheet's grid is in the window.
    int shownGrids = 0;
    // Counts only visible grids, since hidden grids of other sheets may still be children of the
    // window.
    for (const QTableView* view : window->findChildren<QTableView*>())
        shownGrids += view->isVisible() ? 1 : 0;
    EXPECT_EQ(shownGrids, 1);
}

// Windows open within the screen whatever its size and scale factor (the offscreen screen is
// smaller than the usual sizes of these windows).
TEST_F(WorkbookWindowTest, WindowsOpenWithinTheScreen) {
    WorkbookWindow* window = open();
    RunReport report(
        QStringLiteral("Exported 0 of 1 documents (1 failure)"),
        {tabvance::Failure{QStringLiteral("Form1.PushButton2_Click"), QStringLiteral("a.docx is damaged"),
                           194, QStringLiteral("/data/a.docx"), tabvance::FailureKind::Document}},
        dialogs);
    // Available geometry leaves out areas such as task bars, so it is the room a window can really
    // take.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // Checks the workbook window, the sheet list it opens and the report dialog alike.
    for (QWidget* w : std::initializer_list<QWidget*>{window, window->openSheetList(), &report}) {
        EXPECT_LE(w->width(), screen.width()) << w->metaObject()->className();
        EXPECT_LE(w->height(), screen.height()) << w->metaObject()->className();
    }
}

TEST_F(WorkbookWindowTest, GridShowsValuesMergesAndFormats) {
    tabvance::office::Worksheet& sheet = book->activeSheet();
    tabvance::office::CellFormat bold;
    bold.bold = true;
    // Colours are 0xRRGGBB integers, read back below as QColor(255, 255, 0) for the fill and (0,
    // 0, 255) for the font.
    bold.fill = 0xFFFF00;
    bold.fontColor = 0x0000FF;
    sheet.setText(0, 0, "Name", bold);
    tabvance::office::CellFormat money;
    money.numberFormat = "#,##0.00";
    sheet.set(0, 1, tabvance::office::CellValue::fromNumber(1234.5), money);
    sheet.setText(1, 0, "spans two by two");
    sheet.setText(4, 0, "one\ntwo\nthree");
    // A multi-line cell in column 1500 lies far past the viewport; its row must still grow, so row
    // heights cannot come only from columns on screen.
    sheet.setText(5, 1500, "far\nto the\nright");
    // The width is in points and the grid turns it into pixels at the view's logical DPI: at 96
    // DPI, 96 * 96 / 72 gives 128 px.
    sheet.setColumnWidth(1, 96.0);
    // A 2x2 block whose one merge {0, 0, 1, 1} covers all four cells; pasted at C2, the merge
    // starts at row 1, column 2 and spans two each way.
    tabvance::office::CellBlock block(2, 2);
    block.set(0, 0, tabvance::office::CellValue::fromText("merged"));
    block.addMerge({0, 0, 1, 1});
    sheet.select("C2");
    EXPECT_TRUE(sheet.pasteWhatFits(block).complete());

    WorkbookWindow* window = open();
    QTableView* view = window->sheetView(0);
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();

    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "Name");
    EXPECT_TRUE(model->data(model->index(0, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(model->data(model->index(0, 0), Qt::BackgroundRole).value<QBrush>().color(),
              QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(model->data(model->index(0, 0), Qt::ForegroundRole).value<QBrush>().color(),
              QColor(0x00, 0x00, 0xFF));
    // An unformatted cell gives no FontRole value at all, leaving the view's default font in
    // place.
    EXPECT_FALSE(model->data(model->index(1, 0), Qt::FontRole).isValid());
    EXPECT_EQ(model->data(model->index(0, 1)).toString(), "1,234.50");
    // Numbers align right and text aligns left.
    EXPECT_TRUE(model->data(model->index(0, 1), Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    EXPECT_TRUE(model->data(model->index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignLeft);
    EXPECT_EQ(model->data(model->index(1, 2)).toString(), "merged");

    // The active cell is current and already in view: nothing scrolled away from A1.
    EXPECT_EQ(view->currentIndex(), model->index(1, 2));
    EXPECT_EQ(view->rowAt(0), 0);
    EXPECT_EQ(view->columnAt(0), 0);

    EXPECT_EQ(view->rowSpan(1, 2), 2);
    EXPECT_EQ(view->columnSpan(1, 2), 2);
    EXPECT_EQ(view->rowSpan(0, 0), 1);
    // Same conversion as above: 96 points at the view's DPI, rounded.
    EXPECT_EQ(view->columnWidth(1), qRound(96.0 * view->logicalDpiX() / 72.0));
    EXPECT_GT(view->columnWidth(1), view->columnWidth(0));

    // WrapRole is set on the cell whose text holds line breaks and not on the single-line one.
    EXPECT_TRUE(model->data(model->index(4, 0), SheetModel::WrapRole).toBool());
    EXPECT_FALSE(model->data(model->index(1, 0), SheetModel::WrapRole).toBool());
    // The three-line cell is on screen, so its row has grown to show all three lines.
    EXPECT_GE(view->rowHeight(4), 3 * view->fontMetrics().lineSpacing());
    // So has the row whose multi-line cell is scrolled out of view to the right.
    ASSERT_LT(view->columnAt(view->viewport()->width() - 1), 1500);
    EXPECT_GE(view->rowHeight(5), 3 * view->fontMetrics().lineSpacing());
    // A single-line row keeps its normal height, under two line spacings.
    EXPECT_LT(view->rowHeight(1), 2 * view->fontMetrics().lineSpacing());
}

// Counts the pixels of a cell's rectangle (inside its grid lines) that are dark like text.
int darkPixels(QTableView* view, int row, int col) {
    // Grabs what the viewport has painted, so overflowing text is counted wherever it was drawn.
    const QImage image = view->viewport()->grab().toImage();
    // Insets two pixels on every side so the grid lines and the current-cell frame are not
    // counted.
    const QRect cell(view->columnViewportPosition(col) + 2, view->rowViewportPosition(row) + 2,
                     view->columnWidth(col) - 4, view->rowHeight(row) - 4);
    int dark = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 110 ? 1 : 0;
    return dark;
}

TEST_F(WorkbookWindowTest, LongTextRunsOnOverEmptyCellsAndStopsAtAFilledOne) {
    tabvance::office::Worksheet& sheet = book->activeSheet();
    const std::string wide = "A heading that is much wider than its column";
    sheet.setText(0, 0, wide);
    sheet.setText(1, 0, wide);
    sheet.setText(1, 1, "|"); // the next cell holds text: the heading stops at its own cell
    sheet.setText(2, 0, wide);
    // A zero is still a value: B3 counts as filled and stops the heading at A3.
    sheet.set(2, 1, tabvance::office::CellValue::fromNumber(0));
    // Puts the active cell at D9, away from the cells measured, so its highlight does not add dark
    // pixels.
    sheet.select("D9");
    WorkbookWindow* window = open();
    QTableView* view = window->sheetView(0);
    ASSERT_NE(view, nullptr);
    EXPECT_GT(darkPixels(view, 0, 1), 10); // over the empty B1
    EXPECT_GT(darkPixels(view, 0, 2), 10); // and C1
    // C3 has no dark pixel at all, so not one letter crossed past B3.
    EXPECT_EQ(darkPixels(view, 2, 2), 0);  // C3: stopped at B3's number
    // B2 shows only its own narrow "|", not the heading's letters.
    EXPECT_LT(darkPixels(view, 1, 1), darkPixels(view, 0, 1));
}

TEST_F(WorkbookWindowTest, AFullSizeSheetShowsItsLastRow) {
    // kMaxRows - 1 is the last zero-based row; the model must hold every row of a full-size sheet.
    book->activeSheet().setText(tabvance::office::kMaxRows - 1, 3, "last");
    // The same cell by reference: column D, last row.
    book->activeSheet().select("D1048576");
    WorkbookWindow* window = open();
    QTableView* view = window->sheetView(0);
    QAbstractItemModel* model = view->model();
    ASSERT_EQ(model->rowCount(), tabvance::office::kMaxRows);
    // The window opens at the active cell.
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(view->currentIndex()).center()));
    EXPECT_EQ(view->currentIndex().row(), tabvance::office::kMaxRows - 1);
    EXPECT_EQ(model->data(model->index(tabvance::office::kMaxRows - 1, 3)).toString(), "last");
    // The vertical header numbers rows from 1, so the last row's header equals kMaxRows; column 3
    // is lettered D.
    EXPECT_EQ(model->headerData(tabvance::office::kMaxRows - 1, Qt::Vertical).toInt(),
              tabvance::office::kMaxRows);
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "D");
}

// One row of the number-format table: the value, the format string, where an empty string means
// the general format, and the exact text expected.
struct NumberCase {
    double number;
    const char* format;
    const char* shown;
};

class FormatCellNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FormatCellNumberTest, ShowsTheNumberAsItsFormatSays) {
    EXPECT_EQ(formatCellNumber(GetParam().number, GetParam().format).toStdString(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatCellNumberTest,
    ::testing::Values(NumberCase{3, "", "3"}, NumberCase{-2.5, "", "-2.5"}, NumberCase{0.1 + 0.2, "", "0.3"},
                      NumberCase{123456789012345.0, "", "123456789012345"}, NumberCase{1e20, "", "1E+20"},
                      NumberCase{1.5e-10, "", "1.5E-10"}, NumberCase{1234.5, "#,##0.00", "1,234.50"},
                      NumberCase{-1234567, "#,##0", "-1,234,567"}, NumberCase{7, "0.00", "7.00"},
                      NumberCase{-0.001, "0.00", "0.00"}, NumberCase{0.12, "0%", "12%"},
                      NumberCase{0.5, "0.0%", "50.0%"}, NumberCase{42, "yyyy-mm-dd", "1900-02-11"},
                      NumberCase{45657, "dd.mm.yyyy", "31.12.2024"}));

TEST(NumberTextForWidthTest, ANumberThatDoesNotFitShowsHashesNeverAClippedNumber) {
    const QFontMetrics metrics{QFont()};
    const QString number = QStringLiteral("27,750.25");
    const int needed = metrics.horizontalAdvance(number);
    const struct {
        int width;
        bool fits;
    } cases[] = {{needed + 10, true}, {needed, true}, {needed - 1, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const QString shown = numberTextForWidth(number, metrics, c.width);
        if (c.fits) {
            EXPECT_EQ(shown, number);
            continue;
        }
        // Too narrow never yields an empty or clipped number: the result is non-empty and made
        // only of '#'.
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown, QString(shown.size(), QLatin1Char('#')));
        // Below one hash's width a single '#' may overflow; from one hash up the hashes must fit
        // within the width.
        if (c.width >= metrics.horizontalAdvance(QLatin1Char('#'))) {
            EXPECT_LE(metrics.horizontalAdvance(shown), c.width);
        }
    }
}

// ---- Closing ----------------------------------------------------------------------------

struct CloseCase {
    // Also the test's name in the output.
    const char* name;
    // The reply to the save-changes question.
    Dialogs::Answer answer;
    const char* saveAs; // the save dialog's answer when the answer is Yes; "" cancels it
    // Whether the window, and with it the running instance, is expected to survive the close.
    bool staysOpen;
};

class CloseQuestionTest : public WorkbookWindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseQuestionTest, ClosingAnUnsavedWorkbookAsksFirst) {
    const CloseCase& c = GetParam();
    book->activeSheet().setText(0, 0, "keep me");
    const QString bookName = QString::fromStdString(book->name());
    QPointer<WorkbookWindow> window = open();
    // The open window keeps the instance running; the checks below watch it end with the window.
    ASSERT_TRUE(tabvance::IsExcelRunning());
    dialogs.msgBoxAnswers = {c.answer};
    if (c.answer == Dialogs::Yes)
        dialogs.saveAnswers = {std::string(c.saveAs).empty() ? QString() : pathOf(c.saveAs)};

    window->closeAction()->trigger();
    // Deletes the windows that accepted the close, so the QPointer goes null only for a window
    // that really closed.
    deleteClosedWindows();

    const auto asked = dialogs.messages();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Do you want to save the changes you made to " + bookName + "?");
    EXPECT_EQ(asked[0].style, Dialogs::SaveChanges);
    EXPECT_EQ(!window.isNull(), c.staysOpen);
    EXPECT_EQ(WorkbookWindow::openCount(), c.staysOpen ? 1 : 0);
    // The instance runs exactly as long as the window does.
    EXPECT_EQ(tabvance::IsExcelRunning(), c.staysOpen);
    if (!window.isNull()) {
        EXPECT_TRUE(window->isVisible());
    }
    // Only the Save case names a file, and it must be a real xlsx package.
    if (!std::string(c.saveAs).empty()) {
        EXPECT_TRUE(isZip(dir / c.saveAs));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseQuestionTest,
                         ::testing::Values(CloseCase{"Cancel", Dialogs::Cancel, "", true},
                                           CloseCase{"DontSave", Dialogs::No, "", false},
                                           CloseCase{"Save", Dialogs::Yes, "kept.xlsx", false},
                                           CloseCase{"SaveButSaveDialogCancelled", Dialogs::Yes, "", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkbookWindowTest, SavingOneOfSeveralSheetsAsCsvOnClosingAsksAgain) {
    book->addSheet();
    book->activeSheet().setText(0, 0, "front");
    QPointer<WorkbookWindow> window = open();
    // With two sheets a CSV holds only the current one, so after saving it the workbook is still
    // not fully saved and the close question comes back; the third answer cancels it.
    dialogs.msgBoxAnswers = {Dialogs::Yes, Dialogs::Yes, Dialogs::Cancel}; // save; this sheet only; cancel
    dialogs.saveAnswers = {pathOf("front.csv")};

    window->close();
    deleteClosedWindows();

    EXPECT_TRUE(std::filesystem::exists(dir / "front.csv"));
    ASSERT_EQ(dialogs.messages().size(), 3u);
    // The repeated question is word for word the first.
    EXPECT_EQ(dialogs.messages()[2].text, dialogs.messages()[0].text);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(tabvance::IsExcelRunning());
}

// One save-then-close case: how many sheets, the file name whose extension picks the format,
// whether to refresh after saving, and whether the close is expected to ask.
struct SavedCase {
    const char* name;
    int sheets;
    const char* file;
    bool refreshAfterSave;
    bool asks;
};

class SavedStateTest : public WorkbookWindowTest, public ::testing::WithParamInterface<SavedCase> {};

TEST_P(SavedStateTest, ClosingAsksOnlyWhileSomethingIsNotSaved) {
    const SavedCase& c = GetParam();
    for (int i = 1; i < c.sheets; ++i)
        book->addSheet();
    book->activeSheet().setText(0, 0, "data");
    QPointer<WorkbookWindow> window = open();
    // A saved workbook's file is written directly, without the save dialog.
    ASSERT_TRUE(window->saveTo(pathOf(c.file)));
    if (c.refreshAfterSave)
        window->refresh();
    EXPECT_EQ(window->isSaved(), !c.asks);
    // Used only in the cases that ask; No closes without saving.
    dialogs.msgBoxAnswers = {Dialogs::No};

    window->close();
    deleteClosedWindows();

    EXPECT_EQ(dialogs.messages().size(), c.asks ? 1u : 0u);
    EXPECT_TRUE(window.isNull());
    // Whether or not it asked, the close ends the instance.
    EXPECT_FALSE(tabvance::IsExcelRunning());
}

// An xlsx holds every sheet, and a CSV of the only sheet holds all there is, so both count as
// saved. A CSV of one of three sheets does not, and a refresh after any save undoes it.
INSTANTIATE_TEST_SUITE_P(Cases, SavedStateTest,
                         ::testing::Values(SavedCase{"Xlsx", 3, "book.xlsx", false, false},
                                           SavedCase{"CsvOfTheOnlySheet", 1, "book.csv", false, false},
                                           SavedCase{"CsvOfOneOfThreeSheets", 3, "book.csv", false, true},
                                           SavedCase{"ShownAgainAfterSaving", 1, "book.xlsx", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Save As ----------------------------------------------------------------------------

struct SaveAsCase {
    const char* name;
    // The name given to the save dialog, and the file it must produce.
    const char* typed;
    const char* written;
    bool csv;
};

class SaveAsTest : public WorkbookWindowTest, public ::testing::WithParamInterface<SaveAsCase> {};

TEST_P(SaveAsTest, WritesTheFormatOfTheExtension) {
    const SaveAsCase& c = GetParam();
    // A second sheet makes a .csv raise the one-sheet question.
    book->addSheet();
    book->activeSheet().setText(0, 0, "front");
    book->activeSheet().set(0, 1, tabvance::office::CellValue::fromNumber(12));
    WorkbookWindow* window = open();
    dialogs.saveAnswers = {pathOf(c.typed)};
    if (c.csv)
        dialogs.msgBoxAnswers = {Dialogs::Yes}; // the current sheet only

    window->saveAsAction()->trigger();

    EXPECT_EQ(dialogs.messages().size(), c.csv ? 1u : 0u);
    ASSERT_TRUE(std::filesystem::exists(dir / c.written));
    if (c.csv) {
        // A1's text and B1's number, the number written without decimals.
        EXPECT_EQ(testsupport::readFile(dir / c.written).substr(0, 8), "front,12");
    } else {
        EXPECT_TRUE(isZip(dir / c.written));
    }
    // The first dialog is the save dialog, whose filter text offers both formats.
    const auto& asked = dialogs.shown.front();
    EXPECT_EQ(asked.kind, "saveFile");
    EXPECT_TRUE(asked.text.contains("*.xlsx") && asked.text.contains("*.csv")) << asked.text.toStdString();
}

// The extension check ignores case; a missing or unknown extension gets .xlsx appended rather than
// replaced.
INSTANTIATE_TEST_SUITE_P(Cases, SaveAsTest,
                         ::testing::Values(SaveAsCase{"Xlsx", "out.xlsx", "out.xlsx", false},
                                           SaveAsCase{"UpperCaseXlsx", "OUT.XLSX", "OUT.XLSX", false},
                                           SaveAsCase{"NoExtensionGetsXlsx", "out", "out.xlsx", false},
                                           SaveAsCase{"OtherExtensionGetsXlsx", "report.v2", "report.v2.xlsx",
                                                      false},
                                           SaveAsCase{"CsvSavesTheCurrentSheet", "out.csv", "out.csv", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A .csv of a workbook of several sheets: the user is told that a CSV holds one sheet and saves
// this one, or every sheet into a folder; the title's "*" and the close question follow what
// was saved.
struct SeveralSheetsCase {
    const char* name;
    Dialogs::Answer answer;
    std::vector<std::string> written; // relative to the test's folder
    bool saved;
};

class CsvOfSeveralSheetsTest : public WorkbookWindowTest,
                               public ::testing::WithParamInterface<SeveralSheetsCase> {};

// Three sheets, each inserted in front and written through the active sheet, so the last added
// one, holding "quoted", is current when the window opens.
TEST_P(CsvOfSeveralSheetsTest, SavesWhatTheUserChoseAndCountsOnlyThatAsSaved) {
    const SeveralSheetsCase& c = GetParam();
    book->activeSheet().setName("Summary");
    book->activeSheet().setText(0, 0, "total");
    book->addSheet().setName("\u041e\u0442\u0447\u0451\u0442 2024docx");
    book->activeSheet().setText(0, 0, "first");
    book->addSheet().setName("A \"quoted\" <name>");
    book->activeSheet().setText(0, 0, "quoted");
    WorkbookWindow* window = open();
    dialogs.saveAnswers = {pathOf("book.csv")};
    dialogs.msgBoxAnswers = {c.answer};

    // saveAs() reports true only when some file was written.
    EXPECT_EQ(window->saveAs(), !c.written.empty());

    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith("A CSV file holds one sheet"))
        << dialogs.messages()[0].text.toStdString();
    std::vector<std::string> found;
    // Lists every file under the test folder, so any stray or extra file fails the comparison.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file())
            found.push_back(std::filesystem::relative(entry.path(), dir.path()).string());
    // Sorted so the expected list can be written in plain sorted order.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.written);
    // One file means the current sheet only, whose A1 is "quoted".
    if (c.written.size() == 1) { // the current sheet
        EXPECT_EQ(testsupport::readFile(dir / c.written[0]).substr(0, 6), "quoted");
    }
    // Every sheet goes into a folder named after the chosen file without its extension.
    if (c.written.size() == 3) {
        EXPECT_EQ(testsupport::readFile(dir / "book" / "Summary.csv").substr(0, 5), "total");
    }
    // Only writing every sheet counts as saved; the modified mark in the title is the opposite.
    EXPECT_EQ(window->isSaved(), c.saved);
    EXPECT_EQ(window->isWindowModified(), !c.saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvOfSeveralSheetsTest,
                         ::testing::Values(SeveralSheetsCase{"ThisSheet", Dialogs::Yes, {"book.csv"}, false},
                                           SeveralSheetsCase{
                                               "EverySheet",
                                               Dialogs::No,
                                               {"book/A _quoted_ _name_.csv", "book/Summary.csv",
                                                "book/\u041e\u0442\u0447\u0451\u0442 2024docx.csv"},
                                               true},
                                           SeveralSheetsCase{"Nothing", Dialogs::Cancel, {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both "a\"b" and "a_b" map to the file name a_b.csv, and that file already exists in the folder.
TEST_F(WorkbookWindowTest, SheetsIntoAFolderAskBeforeReplacingAndKeepNamesApart) {
    book->activeSheet().setName("a\"b");
    book->addSheet().setName("a_b");
    book->activeSheet().setText(0, 0, "second");
    WorkbookWindow* window = open();
    std::filesystem::create_directories(dir / "out");
    testsupport::writeFile(dir / "out" / "a_b.csv", "earlier work");

    dialogs.msgBoxAnswers = {Dialogs::No};
    // No keeps the earlier file and writes nothing, and the call returns false.
    EXPECT_FALSE(window->saveSheetsAsCsv(pathOf("out")));
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.messages()[0].text.contains("already holds 1 of the 2 files"))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_EQ(testsupport::readFile(dir / "out" / "a_b.csv"), "earlier work");
    EXPECT_FALSE(window->isSaved());

    dialogs.msgBoxAnswers = {Dialogs::Yes};
    // Yes goes ahead, and the second sheet whose name clashes gets " (2)" before its extension.
    EXPECT_TRUE(window->saveSheetsAsCsv(pathOf("out")));
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "a_b (2).csv"));
    EXPECT_TRUE(window->isSaved());
}

// Each sheet tells which document it came from (its tab's tooltip, the status line), and the
// sheet list goes to any sheet by its name or its document's, from the keyboard.
TEST_F(WorkbookWindowTest, TheSheetListGoesToASheetByItsNameOrItsDocument) {
    const std::string statement = "/data/2024/Annual Financial Statement 2024.docx";
    const std::string survey = "/data/\u00dcbersicht Baustellen.docx";
    book->addSheet().setName("734Annual Financial State_1");
    book->activeSheet().setSource(statement);
    book->addSheet().setName("\u00dcbersicht Baustellendocx_1");
    book->activeSheet().setSource(survey);
    WorkbookWindow* window = open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    SheetTabs* tabs = window->sheetTabs();
    int statementTab = -1;
    for (int tab = 0; tab < tabs->count(); ++tab) {
        const std::string name = tabs->tabText(tab).toStdString();
        // Sheet1 has no source, the sheet whose name starts with "734" came from the statement,
        // the other from the survey.
        const std::string source = name == "Sheet1" ? "" : name.rfind("734", 0) == 0 ? statement : survey;
        EXPECT_EQ(tabs->tabToolTip(tab).toStdString(), source) << name;
        if (source == statement)
            statementTab = tab;
    }
    ASSERT_GE(statementTab, 0);
    tabs->setCurrentIndex(statementTab);
    EXPECT_EQ(window->sourceLabel()->text().toStdString(), statement);
    // A message passes over the path, which is back when the message ends.
    window->statusBar()->showMessage(QStringLiteral("Copied A1."));
    EXPECT_FALSE(window->sourceLabel()->isVisible());
    window->statusBar()->clearMessage();
    EXPECT_TRUE(window->sourceLabel()->isVisible());
    EXPECT_EQ(window->sourceLabel()->text().toStdString(), statement);

    // Moves away from the statement tab so the list has somewhere to go back to.
    tabs->setCurrentIndex(statementTab == 0 ? 1 : 0);
    QTest::keyClick(window, Qt::Key_G, Qt::ControlModifier);
    auto* list = window->findChild<SheetList*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isVisible());
    // The word occurs only in the statement's path, not in any sheet name, so the filter must also
    // search sources.
    QTest::keyClicks(list->filterBox(), QStringLiteral("statement")); // a word of the document only
    int shown = 0;
    for (int row = 0; row < list->list()->count(); ++row)
        shown += list->list()->item(row)->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, 1);
    // Return goes to the one row still shown and closes the list.
    QTest::keyClick(list->filterBox(), Qt::Key_Return);
    EXPECT_EQ(tabs->currentIndex(), statementTab);
    EXPECT_FALSE(list->isVisible());

    // By its name, through the button at the end of the tab bar.
    QToolButton* button = window->sheetListButton();
    ASSERT_NE(button, nullptr);
    // The list button sits past the right end of the tab bar.
    EXPECT_GE(button->geometry().left(), tabs->geometry().right());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(list->isVisible());
    // Only Sheet1's name holds the word, and the upper-case filter still finds it, so matching
    // ignores case.
    QTest::keyClicks(list->filterBox(), QStringLiteral("SHEET"));
    QTest::keyClick(list->filterBox(), Qt::Key_Return);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QStringLiteral("Sheet1"));
    // Sheet1 has no source, so the label is empty.
    EXPECT_TRUE(window->sourceLabel()->text().isEmpty());
}

TEST(CsvFileNames, WhatAFileNameMustNotHoldBecomesAnUnderscore) {
    struct Case {
        const char* sheet;
        const char* file;
    };
    const Case cases[] = {
        {"Summary", "Summary.csv"},
        {"\u65e5\u672c\u8a9e\u306e\u8868docx_1", "\u65e5\u672c\u8a9e\u306e\u8868docx_1.csv"},
        {"a\"b<c>d|e", "a_b_c_d_e.csv"},
        {"..", "_...csv"},
        {".hidden", "_.hidden.csv"},
        {"tab\there", "tab_here.csv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csvFileNameOfSheet(QString::fromUtf8(c.sheet)).toStdString(), c.file) << c.sheet;
}

// The typed "out" becomes out.xlsx, a file that already exists, so the appended extension must
// still raise the replace question.
TEST_F(WorkbookWindowTest, AnAddedExtensionNeverReplacesAFileWithoutAsking) {
    testsupport::writeFile(dir / "out.xlsx", "earlier work");
    WorkbookWindow* window = open();
    dialogs.saveAnswers = {pathOf("out")};
    dialogs.msgBoxAnswers = {Dialogs::No};

    EXPECT_FALSE(window->saveAs());

    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith("out.xlsx already exists."));
    EXPECT_EQ(testsupport::readFile(dir / "out.xlsx"), "earlier work");
    EXPECT_FALSE(window->isSaved());
}

TEST_F(WorkbookWindowTest, AFailedSaveSaysWhichFileAndWhy) {
    WorkbookWindow* window = open();
    const QString target = pathOf("missing/out.xlsx");

    // The folder "missing" does not exist, so the write fails and must say so with the full path.
    EXPECT_FALSE(window->saveTo(target));

    ASSERT_EQ(dialogs.messages().size(), 1u);
    const QString text = dialogs.messages()[0].text;
    EXPECT_TRUE(text.contains(target)) << text.toStdString();
    EXPECT_TRUE(text.contains("does not exist")) << text.toStdString();
    EXPECT_FALSE(window->isSaved());
}

// ---- Open in spreadsheet application ----------------------------------------------------

class OpenExternallyTest : public WorkbookWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OpenExternallyTest, HandsACopyToTheDesktopOrSaysNoneIsRegistered) {
    const bool registered = GetParam();
    book->activeSheet().setText(0, 0, "copy me");
    WorkbookWindow* window = open();
    std::vector<QUrl> opened;
    // Replaces the desktop's URL opener; the return value plays whether an application is
    // registered for the file type.
    window->setUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return registered;
    });

    window->openExternallyAction()->trigger();

    ASSERT_EQ(opened.size(), 1u);
    const std::filesystem::path copy = opened[0].toLocalFile().toStdString();
    EXPECT_TRUE(isZip(copy));
    EXPECT_EQ(copy.extension(), ".xlsx");
    // The copy's folder is readable and writable only by its owner.
    EXPECT_EQ(std::filesystem::status(copy.parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    if (registered) {
        EXPECT_TRUE(dialogs.messages().empty());
    } else {
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_TRUE(dialogs.messages()[0].text.contains("no application is registered for .xlsx files"));
        EXPECT_TRUE(dialogs.messages()[0].text.contains(QString::fromStdString(copy.string())));
    }
    // A copy is not the user's save.
    EXPECT_FALSE(window->isSaved());
    // The test removes the copy itself, since the window hands it off and keeps it.
    std::filesystem::remove_all(copy.parent_path());
}

INSTANTIATE_TEST_SUITE_P(Desktop, OpenExternallyTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Registered" : "NoneRegistered"; });

// ---- Showing ----------------------------------------------------------------------------

TEST_F(WorkbookWindowTest, ShowingAnInstanceAgainRefreshesItsWindow) {
    // After this, showing the instance opens its workbook window.
    installWorkbookWindows(dialogs);
    app->setVisible(true);
    ASSERT_EQ(WorkbookWindow::openCount(), 1);
    QPointer<WorkbookWindow> window = WorkbookWindow::windowFor(*app);
    ASSERT_FALSE(window.isNull());
    windows.emplace_back(window);
    // Saved first, so the refresh below must turn it unsaved again.
    ASSERT_TRUE(window->saveTo(pathOf("first.xlsx")));

    // The added sheet goes in front and becomes current; showing again must refresh the same
    // window rather than open a second.
    tabvance::office::Worksheet& added = book->addSheet();
    added.setText(2, 1, "new");
    app->setVisible(true);

    EXPECT_EQ(WorkbookWindow::openCount(), 1);
    EXPECT_EQ(WorkbookWindow::windowFor(*app), window.data());
    ASSERT_EQ(window->sheetTabs()->count(), 2);
    EXPECT_EQ(window->sheetTabs()->tabText(0), QString::fromStdString(added.name()));
    EXPECT_EQ(window->sheetTabs()->currentIndex(), 0);
    EXPECT_EQ(window->sheetView(0)->model()->data(window->sheetView(0)->model()->index(2, 1)).toString(),
              "new");
    EXPECT_FALSE(window->isSaved());

    // The handler's window holds the instance: it runs until the window is closed.
    app.reset();
    EXPECT_TRUE(tabvance::IsExcelRunning());
    dialogs.msgBoxAnswers = {Dialogs::No};
    window->close();
    EXPECT_FALSE(tabvance::IsExcelRunning());
}

TEST_F(WorkbookWindowTest, ASheetThatGrewIsReadToItsNewEnd) {
    WorkbookWindow* window = open();
    // The model's size is the last used row and column plus one: row 499 and column 40 give 500 by
    // 41.
    book->activeSheet().setText(499, 40, "far");
    window->refresh();
    QAbstractItemModel* model = window->sheetView(0)->model();
    EXPECT_EQ(model->rowCount(), 500);
    EXPECT_EQ(model->columnCount(), 41);
    EXPECT_EQ(model->data(model->index(499, 40)).toString(), "far");
}

} // namespace

// ---- Saving off the event loop ----------------------------------------------------------

// A save runs while the window's events keep running, with a progress dialog whose Cancel
// leaves nothing behind: an earlier file as it was, no new file, no half-written one.
TEST_F(WorkbookWindowTest, ACancelledSaveLeavesNoFileAndChangesNone) {
    // 400 sheets of 30 rows make the save long enough for the event loop to run during it.
    for (int i = 0; i < 400; ++i) {
        tabvance::office::Worksheet& sheet = i == 0 ? book->activeSheet() : book->addSheet();
        sheet.setName("S" + std::to_string(i));
        for (int r = 0; r < 30; ++r)
            sheet.setText(r, 0, "row " + std::to_string(r));
    }
    WorkbookWindow* window = open();
    std::filesystem::create_directories(dir / "out");
    // An earlier file under the same name must survive a cancelled save.
    testsupport::writeFile(dir / "out" / "book.xlsx", "earlier work");
    struct Case {
        const char* name;
        std::function<bool()> save;
    };
    const Case cases[] = {
        {"Save As .xlsx", [&] { return window->saveTo(pathOf("out/book.xlsx")); }},
        {"every sheet as CSV", [&] { return window->saveSheetsAsCsv(pathOf("out/sheets")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int passes = 0;
        // The first event pass during the save: the progress dialog is there, and cancelled.
        QTimer::singleShot(0, window, [&] {
            ++passes;
            if (auto* progress = window->findChild<QProgressDialog*>())
                if (auto* cancel = progress->findChild<QPushButton*>())
                    cancel->click();
        });
        EXPECT_FALSE(c.save());
        // Exactly one pass: the timer fired, so events ran while the save worked.
        EXPECT_EQ(passes, 1); // events ran while the save worked
        EXPECT_TRUE(testsupport::readFile(dir / "out" / "book.xlsx") == "earlier work");
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir / "out"))
            if (entry.is_regular_file())
                left.push_back(entry.path().filename().string());
        // Only the earlier file is left: no temporary file and no CSV in the sheets folder.
        EXPECT_EQ(left, std::vector<std::string>{"book.xlsx"});
        EXPECT_FALSE(window->isSaved());
    }
    // Not cancelled, the same saves write their files.
    EXPECT_TRUE(window->saveTo(pathOf("out/book.xlsx")));
    EXPECT_TRUE(testsupport::readFile(dir / "out" / "book.xlsx") != "earlier work");
    EXPECT_TRUE(window->saveSheetsAsCsv(pathOf("out/sheets")));
    // The last sheet's CSV exists, so every sheet was written.
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "sheets" / "S399.csv"));
}
