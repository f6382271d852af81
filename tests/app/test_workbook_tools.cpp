// Taking things out of the workbook window and moving around in it, driven through the real
// window with the keys a user presses: Copy to the system clipboard, the cell line, Find across
// sheets, sheet switching, the first and last used cell, zoom and the status line's numbers.
#include "workbookwindowfixture.h"

#include "app/cellline.h"
#include "app/findbar.h"
#include "app/sheetcopy.h"
#include "app/sheetquery.h"
#include "app/sheettabs.h"
#include "app/sheetview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Null when that tab's view is not a SheetView.
SheetView* viewOf(WorkbookWindow* window, int tab) {
    return qobject_cast<SheetView*>(window->sheetView(tab));
}

// Shortcuts reach only the active window.
void activate(WorkbookWindow* window) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Moves the current index without touching the selection, then replaces the selection with the
// rectangle from first to last. parseCellName gives zero-based rows and columns, so A1 is index
// (0, 0).
void select(QTableView* view, const char* first, const char* last) {
    const auto a = tabvance::office::parseCellName(first);
    const auto b = tabvance::office::parseCellName(last);
    ASSERT_TRUE(a && b);
    QAbstractItemModel* model = view->model();
    view->selectionModel()->setCurrentIndex(model->index(a->row, a->col), QItemSelectionModel::NoUpdate);
    view->selectionModel()->select(QItemSelection(model->index(a->row, a->col), model->index(b->row, b->col)),
                                   QItemSelectionModel::ClearAndSelect);
}

void putOnClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

// The clipboard may hold no data, and then the result is an empty string.
QString clipboardText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->text() : QString();
}

// Empty unless the clipboard data carries HTML.
QString clipboardHtml() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasHtml() ? data->html() : QString();
}

// ---- Copy --------------------------------------------------------------------------------

struct FieldCase {
    const char* text;
    const char* field;
};

class TabSeparatedFieldTest : public ::testing::TestWithParam<FieldCase> {};

// A field is quoted only when it holds a tab, a line break or a quote, and inner quotes are
// doubled. A lone quote becomes four: the opening one, the doubled one and the closing one.
TEST_P(TabSeparatedFieldTest, QuotesWhatASpreadsheetQuotes) {
    EXPECT_EQ(tabSeparatedField(QString::fromUtf8(GetParam().text)).toStdString(), GetParam().field);
}

// Commas, semicolons and blanks at the edges stay unquoted, and non-ASCII text is kept as it is.
INSTANTIATE_TEST_SUITE_P(Cases, TabSeparatedFieldTest,
                         ::testing::Values(FieldCase{"plain", "plain"}, FieldCase{"", ""},
                                           FieldCase{"  spaced, with comma; ", "  spaced, with comma; "},
                                           FieldCase{"a\tb", "\"a\tb\""},
                                           FieldCase{"one\ntwo", "\"one\ntwo\""},
                                           FieldCase{"say \"hi\"", "\"say \"\"hi\"\"\""},
                                           FieldCase{"\"", "\"\"\"\""},
                                           FieldCase{"Ärger\n\"x\"", "\"Ärger\n\"\"x\"\"\""}));

// A sheet with what a copy has to get right: a merge across, a merge down, a formatted number,
// a percent, multi-line text, a quote, a tab, markup characters and a bold fill.
void fillCopySheet(tabvance::office::Worksheet& sheet) {
    // A 5-by-3 block pasted at the sheet's selected cell. Merges are given as first row, first
    // column, last row and last column, so {0,0,0,2} spans A1:C1 and {1,0,2,0} spans A2:A3.
    tabvance::office::CellBlock block(5, 3);
    tabvance::office::CellFormat bold;
    bold.bold = true;
    // A packed RGB value; the copied HTML shows it as #DDEBF7.
    bold.fill = 0xDDEBF7;
    bold.hAlign = tabvance::office::HAlign::Center;
    block.set(0, 0, tabvance::office::CellValue::fromText("Quarter <all> & more"), bold);
    block.addMerge({0, 0, 0, 2});
    block.set(1, 0, tabvance::office::CellValue::fromText("Q1"));
    block.addMerge({1, 0, 2, 0});
    tabvance::office::CellFormat money;
    money.numberFormat = "#,##0.00";
    block.set(1, 1, tabvance::office::CellValue::fromNumber(1234.5), money);
    tabvance::office::CellFormat percent;
    percent.numberFormat = "0.0%";
    block.set(1, 2, tabvance::office::CellValue::fromNumber(0.125), percent);
    block.set(2, 1, tabvance::office::CellValue::fromText("two\nlines"));
    block.set(2, 2, tabvance::office::CellValue::fromText("say \"hi\""));
    block.set(3, 0, tabvance::office::CellValue::fromText("a\tb"));
    block.set(4, 2, tabvance::office::CellValue::fromText("007"));
    // complete() confirms that the whole block fitted on the sheet.
    EXPECT_TRUE(sheet.pasteWhatFits(block).complete());
}

TEST_F(WorkbookWindowTest, CtrlCPutsTheSelectionOnTheClipboardAsTextAndAsAnHtmlTable) {
    fillCopySheet(book->activeSheet());
    WorkbookWindow* window = open();
    activate(window);
    SheetView* view = viewOf(window, 0);
    // A1:C5 covers the whole block.
    select(view, "A1", "C5");
    view->setFocus();
    // Known content first, so a copy that did nothing would leave this text in place.
    putOnClipboard("what the user had");

    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);

    // Rows end with a line break, except the last. Cells covered by a merge copy as empty, and
    // numbers copy as displayed. Text is quoted by tabSeparatedField's rules, as in the third row.
    EXPECT_EQ(clipboardText().toStdString(), "Quarter <all> & more\t\t\n"
                                             "Q1\t1,234.50\t12.5%\n"
                                             "\t\"two\nlines\"\t\"say \"\"hi\"\"\"\n"
                                             "\"a\tb\"\t\t\n"
                                             "\t\t007");
    const QString html = clipboardHtml();
    ASSERT_FALSE(html.isEmpty());
    // The HTML escapes markup characters, turns line breaks into <br>, and carries the bold and
    // the fill as inline styles.
    EXPECT_TRUE(html.contains("Quarter &lt;all&gt; &amp; more")) << html.toStdString();
    EXPECT_TRUE(html.contains("two<br>lines")) << html.toStdString();
    EXPECT_TRUE(html.contains("font-weight:bold;")) << html.toStdString();
    EXPECT_TRUE(html.contains("background:#DDEBF7;")) << html.toStdString();
    EXPECT_EQ(window->statusBar()->currentMessage(), "Copied A1:C5.");

    // The table as an independent HTML reader sees it: spans where the merges are, and the
    // cells as the grid shows them.
    QTextDocument document;
    document.setHtml(html);
    // The table need not start at the document's first position, so each block is tried until one
    // lies inside it.
    QTextTable* table = QTextCursor(&document).currentTable();
    for (QTextBlock block = document.begin(); !table && block.isValid(); block = block.next())
        table = QTextCursor(block).currentTable();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rows(), 5);
    ASSERT_EQ(table->columns(), 3);
    // Selects from the cell's first position to its last. QTextDocument turns <br> into a line
    // separator, which is mapped back to \n.
    const auto text = [&](int row, int col) {
        const QTextTableCell cell = table->cellAt(row, col);
        QTextCursor cursor = cell.firstCursorPosition();
        cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        return cursor.selectedText().replace(QChar::LineSeparator, '\n').toStdString();
    };
    // The merge across copies as one cell spanning three columns, and the merge down as one cell
    // spanning two rows.
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 3);
    EXPECT_EQ(table->cellAt(1, 0).rowSpan(), 2);
    EXPECT_EQ(table->cellAt(1, 1).columnSpan(), 1);
    EXPECT_EQ(text(0, 0), "Quarter <all> & more");
    EXPECT_EQ(text(1, 0), "Q1");
    EXPECT_EQ(text(1, 1), "1,234.50");
    EXPECT_EQ(text(1, 2), "12.5%");
    EXPECT_EQ(text(2, 1), "two\nlines");
    EXPECT_EQ(text(2, 2), "say \"hi\"");
    EXPECT_EQ(text(4, 2), "007");
}

TEST_F(WorkbookWindowTest, EditCopyAndAPartOfAMergeCopyTheWholeMerge) {
    fillCopySheet(book->activeSheet());
    WorkbookWindow* window = open();
    QTableView* view = window->sheetView(0);
    select(view, "B1", "B1"); // inside the merge A1:C1

    // Triggered directly, so no key press and no active window are needed.
    window->copyAction()->trigger();

    // B1 alone widens to the whole merge A1:C1: its text followed by two empty cells.
    EXPECT_EQ(clipboardText().toStdString(), "Quarter <all> & more\t\t");
    EXPECT_TRUE(clipboardHtml().contains("colspan=\"3\"")) << clipboardHtml().toStdString();
}

TEST_F(WorkbookWindowTest, CtrlASelectsTheSheetAndCopyStopsAtTheLastUsedRowAndColumn) {
    tabvance::office::Worksheet& sheet = book->activeSheet();
    sheet.setText(1, 1, "b2");
    sheet.set(2, 2, tabvance::office::CellValue::fromNumber(3));
    WorkbookWindow* window = open();
    activate(window);
    QTableView* view = window->sheetView(0);
    view->setFocus();

    // Ctrl+A, then Ctrl+C, sent as key presses into the focused grid.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);

    const QModelIndexList selected = view->selectionModel()->selectedIndexes();
    // Ctrl+A selects every cell of the model, not only the used ones.
    EXPECT_EQ(selected.size(), view->model()->rowCount() * view->model()->columnCount());
    // From A1, so a paste at A1 puts every value where it was.
    EXPECT_EQ(clipboardText().toStdString(), "\t\t\n\tb2\t\n\t\t3");
    // The status line says that the copy was cut to the last used cell, here C3.
    EXPECT_TRUE(
        window->statusBar()->currentMessage().startsWith("Copied A1:C3: the selection up to its last"))
        << window->statusBar()->currentMessage().toStdString();
}

// On the sheet with only A1 and the column's last row filled, the whole column of kMaxRows rows
// copies. On the sheet with values in opposite corners the span is too large, and the copy is
// refused.
TEST_F(WorkbookWindowTest, AWholeMillionRowColumnIsCopiedAndAFullSheetOfCellsIsRefused) {
    tabvance::office::Worksheet& sheet = book->activeSheet();
    sheet.setText(0, 0, "first");
    sheet.setText(tabvance::office::kMaxRows - 1, 0, "last");
    // addSheet puts the new sheet in front and makes it active, so after activate(1) tab 1 is the
    // first sheet, the one with the long column.
    book->addSheet();
    tabvance::office::Worksheet& corners = book->activeSheet();
    corners.setText(0, 0, "top left");
    corners.setText(tabvance::office::kMaxRows - 1, tabvance::office::kMaxColumns - 1, "bottom right");
    book->activate(1);
    WorkbookWindow* window = open();
    window->sheetTabs()->setCurrentIndex(1); // the million-row column

    window->selectAllAction()->trigger();
    ASSERT_TRUE(window->copySelection());
    const QString text = clipboardText();
    // One line break fewer than there are rows: the text runs from row 1 to the last row with no
    // trailing break.
    EXPECT_EQ(text.count('\n'), tabvance::office::kMaxRows - 1);
    EXPECT_TRUE(text.startsWith("first\n\n"));
    EXPECT_TRUE(text.endsWith("\n\nlast"));

    // 17 billion cells between two values: refused, and the clipboard keeps what it had.
    window->sheetTabs()->setCurrentIndex(0);
    putOnClipboard("what the user had");
    window->selectAllAction()->trigger();
    // copySelection returns false when it refuses and leaves the clipboard untouched.
    EXPECT_FALSE(window->copySelection());
    EXPECT_EQ(clipboardText(), "what the user had");
    ASSERT_EQ(dialogs.messages().size(), 1u);
    const QString message = dialogs.messages()[0].text;
    // Worked: XFD1048576 is 16,384 columns by 1,048,576 rows, which is 17,179,869,184 cells, far
    // above the 2,000,000-cell limit the message states.
    EXPECT_TRUE(message.startsWith(
        "The selection cannot be copied: from A1:XFD1048576 to the last cell that holds data "
        "it spans 17,179,869,184 cells, and at most 2,000,000 cells"))
        << message.toStdString();
}

TEST_F(WorkbookWindowTest, ASelectionPastTheDataCopiesNothing) {
    book->activeSheet().setText(0, 0, "data");
    WorkbookWindow* window = open();
    // C5:D9 lies wholly past the only value, in A1, so the selection trims to nothing.
    select(window->sheetView(0), "C5", "D9");
    putOnClipboard("what the user had");

    EXPECT_FALSE(window->copySelection());

    EXPECT_EQ(clipboardText(), "what the user had");
    // An empty selection earns only a status message, not a box.
    EXPECT_EQ(window->statusBar()->currentMessage(), "Nothing was copied: the selected cells are empty.");
    EXPECT_TRUE(dialogs.messages().empty());
}

TEST_F(WorkbookWindowTest, CopyInTheCellLineCopiesTheTextSelectedThere) {
    book->activeSheet().setText(0, 0, "whole text of the cell");
    WorkbookWindow* window = open();
    activate(window);
    QTextEdit* field = window->cellLine()->textField();
    field->setFocus();
    QTextCursor cursor(field->document());
    // Positions 6 to 10 of "whole text of the cell" cover "text", the word the clipboard must
    // receive.
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);

    // With the cell line focused, Ctrl+C copies its selected text instead of the grid's selection.
    QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);

    EXPECT_EQ(clipboardText(), "text");
}

// ---- The cell line ---------------------------------------------------------------------

TEST_F(WorkbookWindowTest, TheCellLineShowsTheCurrentCellsAddressAndWholeText) {
    // Sheet one gets the copy block, a 20-line text in B12 and a 300-character word in B13. A
    // second sheet goes in front, so the first sheet opens as tab 1.
    tabvance::office::Worksheet& sheet = book->activeSheet();
    fillCopySheet(sheet);
    std::string longText;
    for (int i = 1; i <= 20; ++i)
        longText += "line " + std::to_string(i) + (i < 20 ? "\n" : "");
    sheet.setText(11, 1, longText);
    sheet.setText(12, 1, std::string(300, 'w'));
    // Selected before the window opens, so the cell line starts at B12.
    sheet.select("B12");
    book->addSheet().setText(0, 0, "other sheet");
    book->activate(1);
    WorkbookWindow* window = open();
    activate(window);
    CellLine* line = window->cellLine();
    SheetView* view = viewOf(window, 1);
    EXPECT_EQ(line->address(), "B12");
    EXPECT_EQ(line->text().toStdString(), longText);
    // Twenty lines: the line grows to its most and scrolls.
    EXPECT_EQ(line->visibleLines(), CellLine::kMaxLines);

    // Each case moves the current cell and checks the address and text shown. A cell inside a
    // merge shows the merge's top-left address and text. Numbers show their full value, except
    // that the percent format keeps its percent. An empty cell shows no text.
    const struct {
        const char* cell;
        const char* address;
        std::string text;
        int lines;
    } cases[] = {
        {"C2", "C2", "12.5%", 1},  // the value, in percent as its format says
        {"B2", "B2", "1234.5", 1}, // the value, not its rounded display
        {"A3", "A2", "Q1", 1},     // inside a merge: its top-left cell
        {"C1", "A1", "Quarter <all> & more", 1},
        {"B3", "B3", "two\nlines", 2},
        {"E7", "E7", "", 1},
        {"B13", "B13", std::string(300, 'w'), 2}, // one long line wraps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        const auto ref = tabvance::office::parseCellName(c.cell);
        view->setCurrentIndex(view->model()->index(ref->row, ref->col));
        EXPECT_EQ(line->address(), c.address);
        EXPECT_EQ(line->text().toStdString(), c.text);
        // Multi-line and wrapped text needs at least the given number of lines, and single-line
        // cases must take exactly one.
        EXPECT_GE(line->visibleLines(), c.lines);
        if (c.lines == 1) {
            EXPECT_EQ(line->visibleLines(), 1);
        }
    }

    // The keyboard moves the current cell, and the line follows.
    view->setCurrentIndex(view->model()->index(11, 1));
    view->setFocus();
    // Down from B12 reaches B13, and the line follows the keyboard's move.
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(line->address(), "B13");
    // Switching tabs shows the other sheet's current cell, A1.
    window->sheetTabs()->setCurrentIndex(0);
    EXPECT_EQ(line->address(), "A1");
    EXPECT_EQ(line->text(), "other sheet");
    EXPECT_TRUE(line->textField()->isReadOnly());
    EXPECT_TRUE(line->addressField()->isReadOnly());
}

// ---- Find --------------------------------------------------------------------------------

TEST_F(WorkbookWindowTest, CtrlFFindsAcrossSheetsBringsTheSheetToTheFrontAndWrapsAround) {
    // Three sheets in tab order. Tab 0 has C3 "a NEEDLE" and A10, a formatted 1234.5. Tab 1 has D1
    // and A8, and tab 2 has B5. The search starts at A1 of tab 0.
    book->activeSheet().setText(4, 1, "Needle in Sheet1"); // tab 2
    book->addSheet().setText(0, 3, "no match here");       // tab 1
    book->activeSheet().setText(7, 0, "needle twice, needle");
    book->addSheet().setText(2, 2, "a NEEDLE"); // tab 0
    tabvance::office::CellFormat money;
    money.numberFormat = "#,##0.00";
    book->activeSheet().set(9, 0, tabvance::office::CellValue::fromNumber(1234.5), money); // shows 1,234.50
    book->activate(0);
    WorkbookWindow* window = open();
    activate(window);
    QTableView* front = window->sheetView(0);
    front->setFocus();
    front->setCurrentIndex(front->model()->index(0, 0));

    // Ctrl+F shows the find bar with its text field focused.
    QTest::keyClick(front, Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = window->findBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_TRUE(bar->textField()->hasFocus());
    QTest::keyClicks(bar->textField(), "needle");
    // The field keeps the editing keys: Ctrl+A selects its text, not the sheet.
    QTest::keyClick(bar->textField(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(bar->textField()->selectedText(), "needle");
    // The sheet still has only its current cell selected, so the grid did not take Ctrl+A.
    EXPECT_EQ(front->selectionModel()->selectedIndexes().size(), 1);

    struct Stop {
        int tab;
        const char* cell;
        bool wrapped;
    };
    // Checks the tab, the current cell, that it is selected, and the cell line's address. A result
    // beginning "Passed the" marks a search that went round the end or the beginning.
    const auto expectAt = [&](const Stop& stop) {
        EXPECT_EQ(window->sheetTabs()->currentIndex(), stop.tab);
        QTableView* view = window->sheetView(window->sheetTabs()->currentIndex());
        const auto ref = tabvance::office::parseCellName(stop.cell);
        EXPECT_EQ(view->currentIndex(), view->model()->index(ref->row, ref->col));
        EXPECT_TRUE(view->selectionModel()->isSelected(view->currentIndex()));
        EXPECT_EQ(window->cellLine()->address(), stop.cell);
        EXPECT_EQ(bar->result().startsWith("Passed the"), stop.wrapped) << bar->result().toStdString();
    };
    // Forward from A1: C3 on tab 0, then A8 on tab 1 (found once, though it holds the word twice),
    // then B5 on tab 2, then round to C3 again, marked as wrapped.
    const Stop forward[] = {{0, "C3", false}, {1, "A8", false}, {2, "B5", false}, {0, "C3", true}};
    for (const Stop& stop : forward) {
        SCOPED_TRACE(stop.cell);
        QTest::keyClick(bar->textField(), Qt::Key_Return);
        expectAt(stop);
    }
    // Shift+Enter goes back, around the beginning of the workbook.
    QTest::keyClick(bar->textField(), Qt::Key_Return, Qt::ShiftModifier);
    // From C3 the search goes back past the start of tab 0 and round to B5 on tab 2.
    expectAt({2, "B5", true});
    QTest::keyClick(bar->textField(), Qt::Key_Return, Qt::ShiftModifier);
    expectAt({1, "A8", false});

    // Match case: only the lower-case one.
    bar->matchCaseBox()->setChecked(true);
    // With case matched, only A8 holds "needle", so each search goes round to the cell it started
    // from and reports a wrap.
    for (int i = 0; i < 2; ++i) {
        QTest::keyClick(bar->textField(), Qt::Key_Return);
        expectAt({1, "A8", true});
    }

    // Numbers are found as the grid shows them.
    bar->textField()->setText("1,234.5");
    // From A8 forward, past tab 2 and round to tab 0: "1,234.5" is part of the shown "1,234.50",
    // while the stored 1234.5 has no comma.
    QTest::keyClick(bar->textField(), Qt::Key_Return);
    expectAt({0, "A10", true});

    // Nothing found: said so, and the current cell stays.
    bar->textField()->setText("haystack");
    QTest::keyClick(bar->textField(), Qt::Key_Return);
    EXPECT_EQ(bar->result(), "No cell contains \"haystack\".");
    // Not found: A10 stays current, and the result does not report a wrap.
    expectAt({0, "A10", false});

    // Escape closes the bar and gives the grid the keys again.
    QTest::keyClick(bar->textField(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(window->sheetView(0)->hasFocus());

    // F3 finds the same text again from the grid, and the bar comes back to say how it went.
    bar->textField()->setText("needle");
    // F3 repeats the search from A10 with match case still on, so the next hit is A8 on tab 1,
    // without wrapping.
    QTest::keyClick(window->sheetView(0), Qt::Key_F3);
    expectAt({1, "A8", false});
    EXPECT_TRUE(bar->isVisible());
}

struct FindCase {
    const char* name;
    const char* text;
    bool matchCase;
    bool found;
};

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

// One cell with accented and other non-ASCII letters. Ignoring case must fold Ü to ü and É to é,
// which a byte comparison would not do.
TEST_P(FindTextTest, ComparesCharactersNotBytes) {
    tabvance::office::Workbook book;
    book.activeSheet().setText(3, 2, "Ärger über Straße, ÉTÉ");
    book.activeSheet().set(5, 1, tabvance::office::CellValue::fromNumber(0.5));
    // Shown as 100 rows by 26 columns, enough to reach both cells.
    const std::vector<ShownSheet> sheets{{&book.activeSheet(), 100, 26}};
    const FindResult result =
        findCell(sheets, QString::fromUtf8(GetParam().text), GetParam().matchCase, true, {0, 0, 0});
    EXPECT_EQ(result.found.has_value(), GetParam().found);
}

// Each case is named by its name field, so a failure says which case failed.
INSTANTIATE_TEST_SUITE_P(Cases, FindTextTest,
                         ::testing::Values(FindCase{"SameCase", "über", true, true},
                                           FindCase{"OtherCaseMatchingCase", "ÜBER", true, false},
                                           FindCase{"OtherCaseIgnoringCase", "ÜBER", false, true},
                                           FindCase{"AsciiInMixedText", "STRA", false, true},
                                           FindCase{"AccentedCapitals", "été", false, true},
                                           FindCase{"NumberAsShown", "0.5", false, true},
                                           FindCase{"NotThere", "Zorn", false, false},
                                           FindCase{"Empty", "", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// 300 sheets, each with its own text in A1, all shown as 100 rows by 26 columns at first.
TEST(FindCellTest, StaysInsideTheExtentEachGridShowsAndReadsHundredsOfSheets) {
    tabvance::office::Workbook book;
    std::vector<ShownSheet> sheets;
    while (book.sheetCount() < 300)
        book.addSheet();
    for (int i = 0; i < book.sheetCount(); ++i) {
        book.sheet(i).setText(0, 0, "sheet <" + std::to_string(i) + ">");
        sheets.push_back({&book.sheet(i), 100, 26});
    }
    book.sheet(299).setText(tabvance::office::kMaxRows - 1, 5, "at the very end");
    book.sheet(150).setText(50, 30, "past the grid's columns");

    // The last cell of the last sheet, found from the first cell of the first.
    sheets[299].rows = tabvance::office::kMaxRows;
    FindResult result = findCell(sheets, "very end", false, true, {0, 0, 0});
    ASSERT_TRUE(result.found);
    EXPECT_EQ(*result.found, (CellPosition{299, tabvance::office::kMaxRows - 1, 5}));
    // Forward from the first cell reaches the last sheet's match without going round.
    EXPECT_FALSE(result.wrapped);
    // Backwards from the first cell: around the beginning.
    result = findCell(sheets, "very end", false, false, {0, 0, 0});
    ASSERT_TRUE(result.found);
    EXPECT_EQ(*result.found, (CellPosition{299, tabvance::office::kMaxRows - 1, 5}));
    EXPECT_TRUE(result.wrapped);
    // A cell the grid does not show yet (the sheet grew after it was shown) is not found.
    EXPECT_FALSE(findCell(sheets, "past the grid", false, true, {0, 0, 0}).found);
    // The only match is the cell the search starts from: found last, after going round.
    result = findCell(sheets, "sheet <7>", false, true, {7, 0, 0});
    ASSERT_TRUE(result.found);
    EXPECT_EQ(*result.found, (CellPosition{7, 0, 0}));
    EXPECT_TRUE(result.wrapped);
}

// ---- Moving around ----------------------------------------------------------------------

TEST_F(WorkbookWindowTest, CtrlPageDownAndUpSwitchSheetsAndStopAtTheEnds) {
    // Three sheets; after activate(0), the first tab is current.
    book->addSheet();
    book->addSheet();
    book->activate(0);
    WorkbookWindow* window = open();
    activate(window);
    SheetTabs* tabs = window->sheetTabs();
    const struct {
        Qt::Key key;
        int tab;
    } presses[] = {{Qt::Key_PageDown, 1}, {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 2},
                   {Qt::Key_PageUp, 1},   {Qt::Key_PageUp, 0},   {Qt::Key_PageUp, 0}};
    // Each press fetches the current tab's grid again and focuses it, because the keys go to the
    // focused view. Ctrl+PageDown twice reaches the last tab, and a third press stays there;
    // PageUp does the same back to tab 0.
    for (const auto& press : presses) {
        QWidget* grid = window->sheetView(tabs->currentIndex());
        grid->setFocus();
        QTest::keyClick(grid, press.key, Qt::ControlModifier);
        EXPECT_EQ(tabs->currentIndex(), press.tab);
    }
}

TEST_F(WorkbookWindowTest, CtrlHomeAndCtrlEndGoToTheFirstAndLastUsedCell) {
    tabvance::office::Worksheet& sheet = book->activeSheet();
    // Used cells: B3 comes first. D41 has the lowest row and G11 the rightmost column. The merge
    // F40:G41 reaches both, so the last used cell, G41, falls inside it.
    sheet.setText(2, 1, "first");
    sheet.setText(40, 3, "far down");
    sheet.setText(10, 6, "far right");
    tabvance::office::CellBlock merged(2, 2);
    merged.set(0, 0, tabvance::office::CellValue::fromText("merged corner"));
    merged.addMerge({0, 0, 1, 1});
    // The block pastes at the selected cell, so selecting F40 puts it at F40:G41.
    sheet.select("F40");
    EXPECT_TRUE(
        sheet.pasteWhatFits(merged).complete()); // F40:G41, so the last used cell G41 lies inside the merge
    // Back to A1 before opening, so the moves start there.
    sheet.select("A1");
    WorkbookWindow* window = open();
    activate(window);
    QTableView* view = window->sheetView(0);
    view->setFocus();
    QAbstractItemModel* model = view->model();

    // Ctrl+End goes to G41's merge, selecting only its top-left cell, F40, which is index (39, 5).
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->currentIndex(), model->index(39, 5)); // the merge's own cell
    EXPECT_TRUE(view->selectionModel()->isSelected(model->index(39, 5)));
    EXPECT_FALSE(view->selectionModel()->isSelected(model->index(0, 0)));
    // Ctrl+Home goes to the first used cell, B3, not to A1, and that cell alone is selected.
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view->currentIndex(), model->index(2, 1));
    EXPECT_EQ(view->selectionModel()->selectedIndexes(), QModelIndexList{model->index(2, 1)});
    EXPECT_EQ(window->cellLine()->address(), "B3");
    // Ctrl+Shift+End extends the selection from B3 to the last used cell: E21, inside that range,
    // is selected, and B2, above it, is not.
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(view->selectionModel()->isSelected(model->index(20, 4)));
    EXPECT_FALSE(view->selectionModel()->isSelected(model->index(1, 1)));
}

TEST_F(WorkbookWindowTest, ZoomScalesTheFontRowsAndColumnsTogether) {
    tabvance::office::Worksheet& sheet = book->activeSheet();
    sheet.setText(1, 0, "one\ntwo\nthree");
    sheet.setColumnWidth(2, 96.0);
    WorkbookWindow* window = open();
    activate(window);
    SheetView* view = viewOf(window, 0);
    view->setFocus();
    // Baselines at 100%: the font size, a one-line row, the three-line row, a default column and
    // the column set to width 96.
    const double font = view->font().pointSizeF();
    const int row = view->rowHeight(0);
    const int tallRow = view->rowHeight(1);
    const int column = view->columnWidth(0);
    const int wideColumn = view->columnWidth(2);
    EXPECT_EQ(window->zoomLabel()->text(), "100%");

    // Ctrl+= and Ctrl++ each zoom one step, and two steps from 100 reach 125.
    QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(view->zoom(), 125);
    EXPECT_EQ(window->zoomLabel()->text(), "125%");
    EXPECT_DOUBLE_EQ(view->font().pointSizeF(), font * 1.25);
    EXPECT_GT(view->rowHeight(0), row);
    EXPECT_GT(view->rowHeight(1), tallRow);
    // The three-line row still fits three lines of the zoomed font.
    EXPECT_GE(view->rowHeight(1), 3 * view->fontMetrics().lineSpacing());
    // Columns scale by the zoom factor, within one pixel of rounding.
    EXPECT_NEAR(view->columnWidth(0), column * 1.25, 1.0);
    EXPECT_NEAR(view->columnWidth(2), wideColumn * 1.25, 1.0);

    // Three steps down from 125 end at 90, so the steps near 100 are 90, 100, 110 and 125.
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(view->zoom(), 90);
    EXPECT_LT(view->rowHeight(0), row + 1);
    EXPECT_LT(view->columnWidth(2), wideColumn);

    // Ctrl+0 resets the zoom to 100, and every size returns exactly to its baseline, with no drift
    // left from the steps up and down.
    QTest::keyClick(view, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view->zoom(), 100);
    EXPECT_DOUBLE_EQ(view->font().pointSizeF(), font);
    EXPECT_EQ(view->rowHeight(0), row);
    EXPECT_EQ(view->rowHeight(1), tallRow);
    EXPECT_EQ(view->columnWidth(0), column);
    EXPECT_EQ(view->columnWidth(2), wideColumn);

    // Ctrl + wheel: one notch a step; without Ctrl the wheel scrolls and leaves the zoom.
    const QPointF at = view->viewport()->rect().center();
    // Sends a vertical wheel turn of delta units to the viewport; in Qt, 120 units make one notch.
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(view->zoom(), 110);
    // A half notch alone does not zoom; the second half completes a notch and steps down once.
    wheel(-60, Qt::ControlModifier);
    EXPECT_EQ(view->zoom(), 110);
    wheel(-60, Qt::ControlModifier);
    EXPECT_EQ(view->zoom(), 100);
    // Without Ctrl, the wheel leaves the zoom alone.
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(view->zoom(), 100);
    // Thirty notches down is more than enough to reach the lowest zoom, where the zoom then stays.
    for (int i = 0; i < 30; ++i)
        wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(view->zoom(), SheetView::kMinZoom);
}

// ---- The status line's numbers -----------------------------------------------------------

TEST_F(WorkbookWindowTest, TheStatusLineCountsSumsAndAveragesTheSelectedNumbers) {
    // Column A holds 10, 20.5, a text, 0.1, 0.2 and the text "12". B1 is -1, and C1 and C2 are
    // 1000.5 and 234 in the same number format, C2 also bold.
    tabvance::office::Worksheet& sheet = book->activeSheet();
    sheet.set(0, 0, tabvance::office::CellValue::fromNumber(10));
    sheet.set(1, 0, tabvance::office::CellValue::fromNumber(20.5));
    sheet.setText(2, 0, "not a number");
    sheet.set(3, 0, tabvance::office::CellValue::fromNumber(0.1));
    sheet.set(4, 0, tabvance::office::CellValue::fromNumber(0.2));
    sheet.set(5, 0,
              tabvance::office::CellValue::fromText(
                  "12")); // text that reads as a number: skipped, as in a spreadsheet
    sheet.set(0, 1, tabvance::office::CellValue::fromNumber(-1));
    tabvance::office::CellFormat money;
    money.numberFormat = "#,##0.00";
    sheet.set(0, 2, tabvance::office::CellValue::fromNumber(1000.5), money);
    tabvance::office::CellFormat boldMoney = money;
    boldMoney.bold = true;
    sheet.set(1, 2, tabvance::office::CellValue::fromNumber(234), boldMoney);
    WorkbookWindow* window = open();
    QTableView* view = window->sheetView(0);
    // Worked: A1:A6 counts four numbers, 10 + 20.5 + 0.1 + 0.2 = 30.8, average 7.7, and the two
    // texts do not count. The sum 0.1 + 0.2 shows as 0.3. Mixed formats fall back to a general
    // display, so 1233.5 / 3 shows to 15 significant digits. Fewer than two numbers show nothing.
    const struct {
        const char* first;
        const char* last;
        const char* shown;
    } cases[] = {
        {"A1", "A2", "Count: 2   Sum: 30.5   Average: 15.25"},
        {"A1", "A6", "Count: 4   Sum: 30.8   Average: 7.7"},
        {"A4", "A5", "Count: 2   Sum: 0.3   Average: 0.15"},
        {"A1", "B1", "Count: 2   Sum: 9   Average: 4.5"},
        {"C1", "C2", "Count: 2   Sum: 1,234.50   Average: 617.25"},         // their shared format
        {"B1", "C2", "Count: 3   Sum: 1233.5   Average: 411.166666666667"}, // formats differ: General
        {"A1", "A1", ""}, // one number: nothing the cell does not say itself
        {"A2", "A3", ""},
        {"D1", "E9", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + ":" + c.last);
        select(view, c.first, c.last);
        // Lets pending events reach the label before its text is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(window->numbersLabel()->text().toStdString(), c.shown);
    }
    // Select all takes the seven numbers: 10 + 20.5 + 0.1 + 0.2 - 1 + 1000.5 + 234 = 1264.3, and
    // 1264.3 / 7 is the average shown.
    window->selectAllAction()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->numbersLabel()->text().toStdString(),
              "Count: 7   Sum: 1264.3   Average: 180.614285714286");
}

} // namespace

// ---- Column widths ----------------------------------------------------------------------

// Dragging the border at the right of a column's header widens the column, and a double-click
// there fits it to what it shows; neither selects the column.
TEST_F(WorkbookWindowTest, AColumnWidensByDraggingItsHeaderBorderAndFitsByDoubleClick) {
    // Column A gets a text wider than its default width, so that fitting has something to widen
    // to.
    book->activeSheet().setText(0, 0, "a text much longer than the column is wide at first");
    book->activeSheet().setText(1, 1, "b");
    WorkbookWindow* window = open();
    auto* view = qobject_cast<SheetView*>(window->sheetView(0));
    ASSERT_NE(view, nullptr);
    QHeaderView* header = view->horizontalHeader();
    const int before = view->columnWidth(0);
    // The last pixel of section 0 in the header's viewport, halfway down, where the resize handle
    // lies.
    const QPoint border(header->sectionViewportPosition(0) + header->sectionSize(0) - 1,
                        header->height() / 2);
    view->clearSelection();
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, border);
    QTest::mouseMove(header->viewport(), border + QPoint(60, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, border + QPoint(60, 0));
    // Dragged by 60 pixels; the check leaves some slack below that, and the column must not become
    // selected.
    EXPECT_GE(view->columnWidth(0), before + 50);
    EXPECT_FALSE(view->selectionModel()->isColumnSelected(0, {}));

    // The border has moved with the wider column, so it is found again.
    const QPoint widened(header->sectionViewportPosition(0) + header->sectionSize(0) - 1,
                         header->height() / 2);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, widened);
    const int fitted = view->columnWidth(0);
    // Fitting makes the column at least as wide as A1's text in the view's font.
    EXPECT_GE(fitted, view->fontMetrics().horizontalAdvance(
                          QStringLiteral("a text much longer than the column is wide at first")));
    EXPECT_FALSE(view->selectionModel()->isColumnSelected(0, {}));
}
