#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class Dialogs;
class QAction;
class QTabWidget;
class QTableView;
class SheetView;

namespace office {
class Workbook;
class Worksheet;
}
namespace tabvance {
class ExcelApplication;
}

// What the user gets at the end of a run: one workbook of a spreadsheet instance in a window of
// its own, unsaved until the user saves it. The window holds the instance, so the instance keeps
// running (IsExcelRunning) exactly as long as the window is open; closing the window quits it,
// after asking to save a workbook that was never saved or has changed since.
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

    const office::Workbook& workbook() const { return *m_book; }
    const std::shared_ptr<tabvance::ExcelApplication>& application() const { return m_app; }

    // Reads the workbook again: sheets added since, grown sheets, merges, the active sheet.
    // The workbook counts as changed afterwards.
    void refresh();

    // False when the workbook was never saved, or has been refreshed or saved only in part
    // (a .csv of one of several sheets) since.
    bool isSaved() const { return m_saved; }

    // Asks for a file name and saves; true when saved.
    bool saveAs();
    // Saves to the path: .csv writes the current sheet, anything else the workbook as .xlsx.
    // Failures go to a message box naming the file and the cause; true when saved.
    bool saveTo(const QString& path);
    // Saves a copy into a private temporary folder and hands it to the desktop's application
    // for .xlsx files. Returns the copy's path ("" when it could not be written).
    QString openInSpreadsheetApplication();

    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    QTabWidget* sheetTabs() const { return m_tabs; }
    QTableView* sheetView(int tab) const;
    QAction* saveAsAction() const { return m_saveAs; }
    QAction* openExternallyAction() const { return m_openExternally; }
    QAction* closeAction() const { return m_close; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Page {
        const office::Worksheet* sheet;
        SheetView* view;
    };

    const office::Worksheet* currentSheet() const;
    // Asks whether to save before closing; true when the window may close.
    bool confirmClose();
    void release();

    std::shared_ptr<tabvance::ExcelApplication> m_app;
    std::shared_ptr<office::Workbook> m_book;
    Dialogs& m_dialogs;
    UrlOpener m_openUrl;
    QTabWidget* m_tabs = nullptr;
    std::vector<Page> m_pages;
    QAction* m_saveAs = nullptr;
    QAction* m_openExternally = nullptr;
    QAction* m_close = nullptr;
    QString m_lastSavedPath;
    bool m_saved = false;
    bool m_open = true;
};

// Makes every instance that is made visible appear in a workbook window: a new window for a
// workbook not shown yet, a refresh of its window (raised to the front) otherwise.
void installWorkbookWindows(Dialogs& dialogs);
