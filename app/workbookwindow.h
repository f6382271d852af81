#pragma once

#include "app/sheetquery.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class CellLine;
class Dialogs;
class FindBar;
class QAction;
class QLabel;
class QTableView;
class QTimer;
class QToolButton;
class QVBoxLayout;
class SheetList;
class SheetTabs;
class SheetView;

namespace tabvance::office {
class Workbook;
class Worksheet;
} // namespace tabvance::office
namespace tabvance {
class ExcelApplication;
}

// What the user gets at the end of a run: one workbook of a spreadsheet instance in a window of
// its own, unsaved until the user saves it. The window holds the instance, so the instance keeps
// running (IsExcelRunning) exactly as long as the window is open; closing the window quits it,
// after asking to save a workbook that was never saved or has changed since.
//
// The grid is read-only, but everything in it can be taken out: Copy puts the selected cells on
// the system clipboard, a line above the grid shows the current cell's whole text, Find looks
// through every sheet, and a status line sums the selected numbers.
//
// The window deletes itself when closed (WA_DeleteOnClose).
class WorkbookWindow : public QMainWindow {
    Q_OBJECT
public:
    // Opens something outside the program. Default: QDesktopServices::openUrl.
    using UrlOpener = std::function<bool(const QUrl&)>;

    // Shows the instance's active workbook. Throws tabvance::Error when the instance has none.
    WorkbookWindow(std::shared_ptr<tabvance::ExcelApplication> app, Dialogs& dialogs,
                   QWidget* parent = nullptr);
    ~WorkbookWindow() override;

    // Workbook windows currently open (constructed and not yet closed).
    static int openCount();
    // The open window that shows this instance's active workbook, or null.
    static WorkbookWindow* windowFor(const tabvance::ExcelApplication& app);

    const tabvance::office::Workbook& workbook() const { return *m_book; }
    const std::shared_ptr<tabvance::ExcelApplication>& application() const { return m_app; }

    // Reads the workbook again: sheets added since, grown sheets, merges, the active sheet.
    // The workbook counts as changed afterwards.
    void refresh();

    // False when the workbook was never saved, or has been refreshed or saved only in part
    // (a .csv of one of several sheets) since.
    bool isSaved() const { return m_saved; }

    // Asks for a file name and saves; true when saved. A .csv of a workbook of several sheets
    // asks whether to save the current sheet only or every sheet into a folder of .csv files.
    bool saveAs();
    // Saves every sheet as a .csv file of its own into folder (made when missing), each named
    // after its sheet (csvFileNameOfSheet), after asking before it replaces any file there; the
    // workbook then counts as saved. True when every sheet was written.
    bool saveSheetsAsCsv(const QString& folder);
    // Saves to the path: .csv writes the current sheet, anything else the workbook as .xlsx.
    // Failures go to a message box naming the file and the cause; true when saved.
    bool saveTo(const QString& path);
    // Saves a copy into a private temporary folder and hands it to the desktop's application
    // for .xlsx files. Returns the copy's path ("" when it could not be written).
    QString openInSpreadsheetApplication();

    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // Puts the selected cells of the current sheet on the system clipboard, as tab-separated
    // text and as an HTML table, up to the sheet's last used row and column. A selection of more
    // than kMaxCopiedCells cells is refused with a message. True when something was copied.
    bool copySelection();
    // Finds the text of the find bar from the current cell on, through every sheet; selects the
    // cell found and brings its sheet to the front. True when a cell was found.
    bool find(bool forward);

    SheetTabs* sheetTabs() const { return m_tabs; }
    // The grid of the sheet of that tab, made when first asked for (null for no such tab).
    QTableView* sheetView(int tab);
    CellLine* cellLine() const { return m_cellLine; }
    FindBar* findBar() const { return m_findBar; }
    // The count, sum and average of the selected numbers ("" for fewer than two numbers).
    QLabel* numbersLabel() const { return m_numbers; }
    QLabel* zoomLabel() const { return m_zoomLabel; }
    // The document the current sheet came from, in the status line; messages pass over it
    // and it comes back when they end.
    QLabel* sourceLabel() const { return m_source; }
    QAction* saveAsAction() const { return m_saveAs; }
    QAction* openExternallyAction() const { return m_openExternally; }
    QAction* closeAction() const { return m_close; }
    QAction* copyAction() const { return m_copy; }
    QAction* selectAllAction() const { return m_selectAll; }
    QAction* findAction() const { return m_find; }
    QAction* sheetListAction() const { return m_sheetList; }
    // The button at the end of the tab bar that opens the sheet list.
    QToolButton* sheetListButton() const { return m_sheetListButton; }
    // Opens the list of the workbook's sheets, to go to one by its name or its document's.
    SheetList* openSheetList();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A sheet's grid is made when the sheet is first shown, and kept (with its scroll position,
    // selection and zoom) for when the sheet comes back; only the current one is in the window.
    struct Page {
        const tabvance::office::Worksheet* sheet;
        SheetView* view = nullptr;
    };

    const tabvance::office::Worksheet* currentSheet() const;
    SheetView* currentView() const { return m_shown; }
    SheetView* viewOf(int tab);
    // Puts the grid of the current tab in the window, in place of the one there.
    void showCurrentSheet();
    // The sheets in tab order, each within the extent its grid shows.
    std::vector<ShownSheet> shownSheets() const;
    void createActions();
    // The document the current sheet came from, in the status line.
    void showSource();
    // The current sheet's current cell in the cell line, its zoom in the status line.
    void showCurrentCell();
    void showZoom();
    // The status line's numbers, once the selection has stopped changing for this turn.
    void summarizeSoon();
    void summarizeSelection();
    // Asks whether to save before closing; true when the window may close.
    bool confirmClose();
    void release();

    std::shared_ptr<tabvance::ExcelApplication> m_app;
    std::shared_ptr<tabvance::office::Workbook> m_book;
    Dialogs& m_dialogs;
    UrlOpener m_openUrl;
    SheetTabs* m_tabs = nullptr;
    QWidget* m_sheetArea = nullptr;
    QVBoxLayout* m_sheetLayout = nullptr;
    SheetView* m_shown = nullptr;
    std::vector<Page> m_pages;
    QAction* m_saveAs = nullptr;
    QAction* m_openExternally = nullptr;
    QAction* m_close = nullptr;
    QAction* m_copy = nullptr;
    QAction* m_selectAll = nullptr;
    QAction* m_find = nullptr;
    QAction* m_findNext = nullptr;
    QAction* m_findPrevious = nullptr;
    QAction* m_nextSheet = nullptr;
    QAction* m_previousSheet = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_zoomReset = nullptr;
    QAction* m_sheetList = nullptr;
    QToolButton* m_sheetListButton = nullptr;
    CellLine* m_cellLine = nullptr;
    FindBar* m_findBar = nullptr;
    QLabel* m_numbers = nullptr;
    QLabel* m_zoomLabel = nullptr;
    QLabel* m_source = nullptr;
    QTimer* m_summarizeTimer = nullptr;
    QPointer<SheetList> m_sheetListWindow;
    QString m_lastSavedPath;
    bool m_saved = false;
    bool m_open = true;
};

// A file name for a sheet's .csv: the sheet's name with what a file name must not hold or
// should not (path separators, the characters other systems refuse, control characters, a
// leading dot) made "_", and ".csv".
QString csvFileNameOfSheet(const QString& sheetName);

// Makes every instance that is made visible appear in a workbook window: a new window for a
// workbook not shown yet, a refresh of its window (raised to the front) otherwise.
void installWorkbookWindows(Dialogs& dialogs);
