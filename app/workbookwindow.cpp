#include "app/workbookwindow.h"

#include "app/apptitle.h"
#include "app/dialogs.h"
#include "app/sheetmodel.h"
#include "app/sheetview.h"
#include "common/error.h"
#include "export/excel.h"
#include "office/workbook/workbook.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>

#include <algorithm>
#include <exception>
#include <filesystem>

namespace {

std::vector<WorkbookWindow*>& openWindows() {
    static std::vector<WorkbookWindow*> windows;
    return windows;
}

// The instance's active workbook: the last one added or opened.
const std::shared_ptr<office::Workbook>* activeBookOf(const tabvance::ExcelApplication& app) {
    return app.workbooks().empty() ? nullptr : &app.workbooks().back();
}

QString bookName(const office::Workbook& book) {
    return QString::fromStdString(book.name());
}

std::filesystem::path toPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The engine's errors already read "Cannot save <file>: <cause>"; anything else gets the same
// shape, so the user always learns which file and why.
QString saveFailure(const std::exception& e, const QString& path) {
    if (dynamic_cast<const tabvance::Error*>(&e))
        return QString::fromUtf8(e.what());
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("Cannot save %1: there is not enough memory").arg(path);
    return QStringLiteral("Cannot save %1: %2").arg(path, QString::fromUtf8(e.what()));
}

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

WorkbookWindow::WorkbookWindow(std::shared_ptr<tabvance::ExcelApplication> app, Dialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_app(std::move(app)), m_dialogs(dialogs) {
    const auto* book = m_app ? activeBookOf(*m_app) : nullptr;
    if (!book)
        throw tabvance::Error("The spreadsheet instance has no workbook to show");
    // Held here as well as by the instance: the grid reads the sheets until the window is gone,
    // even after the instance has quit and dropped its workbooks.
    m_book = *book;
    m_openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(bookName(*m_book) + QStringLiteral("[*] - ") + kProductTitle);
    setWindowModified(true);

    m_saveAs = new QAction(tr("Save &As..."), this);
    m_saveAs->setShortcuts({QKeySequence::SaveAs, QKeySequence::Save});
    connect(m_saveAs, &QAction::triggered, this, [this] { saveAs(); });
    m_openExternally = new QAction(tr("&Open in Spreadsheet Application"), this);
    connect(m_openExternally, &QAction::triggered, this, [this] { openInSpreadsheetApplication(); });
    m_close = new QAction(tr("&Close"), this);
    m_close->setShortcut(QKeySequence::Close);
    connect(m_close, &QAction::triggered, this, &QWidget::close);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(m_saveAs);
    file->addAction(m_openExternally);
    file->addSeparator();
    file->addAction(m_close);
    QToolBar* tools = addToolBar(tr("Workbook"));
    tools->setMovable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addAction(m_saveAs);
    tools->addAction(m_openExternally);

    m_tabs = new QTabWidget(this);
    m_tabs->setTabPosition(QTabWidget::South);
    m_tabs->setDocumentMode(true);
    setCentralWidget(m_tabs);
    statusBar();
    resize(960, 600);

    refresh();
    openWindows().push_back(this);
}

WorkbookWindow::~WorkbookWindow() {
    if (m_open)
        release();
    // The views read the sheets while they are torn down; they go before the workbook does.
    delete m_tabs;
    m_tabs = nullptr;
}

int WorkbookWindow::openCount() {
    return static_cast<int>(openWindows().size());
}

WorkbookWindow* WorkbookWindow::windowFor(const tabvance::ExcelApplication& app) {
    const auto* book = activeBookOf(app);
    if (!book)
        return nullptr;
    for (WorkbookWindow* window : openWindows())
        if (window->m_app.get() == &app && window->m_book == *book)
            return window;
    return nullptr;
}

QTableView* WorkbookWindow::sheetView(int tab) const {
    return qobject_cast<QTableView*>(m_tabs->widget(tab));
}

void WorkbookWindow::refresh() {
    std::vector<Page> pages;
    for (int i = 0; i < m_book->sheetCount(); ++i) {
        const office::Worksheet& sheet = m_book->sheet(i);
        auto known = std::find_if(m_pages.begin(), m_pages.end(), [&](const Page& p) { return p.sheet == &sheet; });
        if (known != m_pages.end()) {
            known->view->sheetModel()->refresh();
            pages.push_back(*known);
        } else {
            pages.push_back({&sheet, new SheetView(sheet, m_tabs)});
        }
    }
    // Sheets are inserted before the active one, so tabs are laid out again in workbook order.
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (const Page& page : pages)
        m_tabs->addTab(page.view, QString::fromStdString(page.sheet->name()));
    m_tabs->setCurrentIndex(m_book->activeIndex());
    m_pages = std::move(pages);
    for (const Page& page : m_pages)
        page.view->applySheetLayout();
    m_saved = false;
    setWindowModified(true);
}

const office::Worksheet* WorkbookWindow::currentSheet() const {
    const int tab = m_tabs->currentIndex();
    if (tab >= 0 && tab < static_cast<int>(m_pages.size()))
        return m_pages[static_cast<std::size_t>(tab)].sheet;
    return &m_book->activeSheet();
}

bool WorkbookWindow::saveAs() {
    const QString start = !m_lastSavedPath.isEmpty()
        ? m_lastSavedPath
        : QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
              .filePath(bookName(*m_book) + QStringLiteral(".xlsx"));
    QString path = m_dialogs.saveFile(tr("Save As"), start,
                                      tr("Excel Workbook (*.xlsx);;CSV UTF-8 (comma delimited) (*.csv)"));
    if (path.isEmpty())
        return false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv")) {
        path += QStringLiteral(".xlsx");
        // The file dialog asked about the name as typed, not about this one.
        if (QFileInfo::exists(path)
            && m_dialogs.msgBox(tr("%1 already exists.\rDo you want to replace it?").arg(QFileInfo(path).fileName()),
                                Dialogs::YesNo | Dialogs::Warning, kProductTitle) != Dialogs::Yes)
            return false;
    }
    return saveTo(path);
}

bool WorkbookWindow::saveTo(const QString& path) {
    const bool csv = QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    try {
        const WaitCursor wait;
        if (csv)
            office::saveCsv(*currentSheet(), toPath(path));
        else
            office::saveXlsx(*m_book, toPath(path));
    } catch (const std::exception& e) {
        m_dialogs.msgBox(saveFailure(e, path), Dialogs::OkOnly | Dialogs::Warning, kProductTitle);
        return false;
    }
    m_lastSavedPath = path;
    // A .csv holds one sheet: the others are still only here, so closing must still ask.
    m_saved = !csv || m_book->sheetCount() == 1;
    setWindowModified(!m_saved);
    statusBar()->showMessage(tr("Saved as %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

QString WorkbookWindow::openInSpreadsheetApplication() {
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("tabvance-XXXXXX")));
    if (!folder.isValid()) {
        m_dialogs.msgBox(tr("Cannot make a copy of %1 to open: no temporary folder could be created in %2 (%3).")
                             .arg(bookName(*m_book), QDir::tempPath(), folder.errorString()),
                         Dialogs::OkOnly | Dialogs::Warning, kProductTitle);
        return {};
    }
    // The copy stays after this window and this program are gone: the other application may
    // still have it open, and the user may be editing and saving it there.
    folder.setAutoRemove(false);
    QString fileName = bookName(*m_book);
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('.')))
        fileName.prepend(QStringLiteral("Workbook"));
    const QString path = folder.filePath(fileName + QStringLiteral(".xlsx"));
    try {
        const WaitCursor wait;
        office::saveXlsx(*m_book, toPath(path));
    } catch (const std::exception& e) {
        folder.remove();
        m_dialogs.msgBox(saveFailure(e, path), Dialogs::OkOnly | Dialogs::Warning, kProductTitle);
        return {};
    }
    if (!m_openUrl(QUrl::fromLocalFile(path))) {
        m_dialogs.msgBox(tr("%1 cannot be opened in a spreadsheet application: no application is registered "
                            "for .xlsx files on this computer.\r\rA copy of the workbook was saved as %2.")
                             .arg(bookName(*m_book), QDir::toNativeSeparators(path)),
                         Dialogs::OkOnly | Dialogs::Warning, kProductTitle);
    }
    return path;
}

bool WorkbookWindow::confirmClose() {
    if (m_saved)
        return true;
    const int answer = m_dialogs.msgBox(
        tr("Do you want to save the changes you made to %1?").arg(bookName(*m_book)), Dialogs::SaveChanges,
        kProductTitle);
    switch (answer) {
    // A .csv of one of several sheets leaves the others unsaved: the question comes again.
    case Dialogs::Yes: return saveAs() && confirmClose();
    case Dialogs::No: return true;
    default: return false;
    }
}

void WorkbookWindow::closeEvent(QCloseEvent* event) {
    if (m_open && !confirmClose()) {
        event->ignore();
        return;
    }
    if (m_open)
        release();
    event->accept();
}

void WorkbookWindow::release() {
    m_open = false;
    std::erase(openWindows(), this);
    const bool shared = std::any_of(openWindows().begin(), openWindows().end(),
                                    [this](const WorkbookWindow* w) { return w->m_app == m_app; });
    if (!shared)
        m_app->quit();
    m_app.reset();
}

void installWorkbookWindows(Dialogs& dialogs) {
    tabvance::ExcelRegistry::instance().setShowHandler(
        [&dialogs](const std::shared_ptr<tabvance::ExcelApplication>& app) {
            if (!app || app->hasQuit() || !app->hasWorkbook())
                return;
            WorkbookWindow* window = WorkbookWindow::windowFor(*app);
            if (window)
                window->refresh();
            else
                window = new WorkbookWindow(app, dialogs);
            window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            window->show();
            window->raise();
            window->activateWindow();
        });
}
