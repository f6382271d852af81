#include "app/workbookwindow.h"

#include "app/apptitle.h"
#include "app/cellpainter.h"
#include "app/dialogs.h"
#include "app/sheetmodel.h"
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
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QStatusBar>
#include <QPaintEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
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

int pointsToPixels(const QWidget* widget, double points) {
    return std::max(1, qRound(points * widget->logicalDpiX() / 72.0));
}

// A sheet's grid. Rows take the height of their multi-line text when they first come into
// view, so a sheet of a million rows never measures more than a screenful at a time.
class SheetView : public QTableView {
public:
    using QTableView::QTableView;

    void fitVisibleRows() {
        auto* sheetModel = qobject_cast<SheetModel*>(model());
        if (!sheetModel || m_fitting || !isVisible())
            return;
        m_fitting = true;
        // A taller row pushes others out of view, so a few passes settle what is on screen.
        for (int pass = 0; pass < 4; ++pass) {
            const int first = rowAt(0);
            if (first < 0)
                break;
            int last = rowAt(viewport()->height() - 1);
            if (last < 0)
                last = sheetModel->rowCount() - 1;
            bool grown = false;
            for (int row = first; row <= last; ++row) {
                const std::vector<int> columns = sheetModel->takeRowToFit(row);
                if (columns.empty())
                    continue;
                const int wanted = heightFor(row, columns);
                if (wanted > rowHeight(row)) {
                    setRowHeight(row, wanted);
                    grown = true;
                }
            }
            if (!grown)
                break;
        }
        m_fitting = false;
    }

    // Brings the current cell into view, once the view has its real size: scrolling a view
    // that is not laid out yet would scroll a top-left cell away for nothing.
    void revealCurrent() {
        if (isVisible())
            scrollTo(currentIndex());
        else
            m_revealPending = true;
    }

protected:
    // Text may run on into the cells to its right, so a change in one cell repaints its whole
    // row band: the cell whose text runs over it is painted again too (the update region still
    // limits what reaches the screen).
    void paintEvent(QPaintEvent* event) override {
        const QRect band(0, event->rect().top(), viewport()->width(), event->rect().height());
        QPaintEvent wide(band);
        QTableView::paintEvent(&wide);
    }
    void scrollContentsBy(int dx, int dy) override {
        QTableView::scrollContentsBy(dx, dy);
        fitVisibleRows();
    }
    void resizeEvent(QResizeEvent* event) override {
        QTableView::resizeEvent(event);
        fitVisibleRows();
    }
    void showEvent(QShowEvent* event) override {
        QTableView::showEvent(event);
        if (m_revealPending) {
            // The window's layout gives the view its final size after the show: scroll then.
            m_revealPending = false;
            QTimer::singleShot(0, this, [this] { scrollTo(currentIndex()); });
        }
        fitVisibleRows();
    }

private:
    // The height the row's multi-line cells need at their column widths, whether or not those
    // columns are scrolled into view (QTableView::sizeHintForRow measures only what is).
    int heightFor(int row, const std::vector<int>& columns) const {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        int height = rowHeight(row);
        for (int col : columns) {
            if (rowSpan(row, col) > 1)
                continue;   // a merge over several rows shares their height
            int width = 0;
            for (int c = col; c < col + columnSpan(row, col); ++c)
                width += columnWidth(c);
            option.rect = QRect(0, 0, width, rowHeight(row));
            const QModelIndex index = model()->index(row, col);
            height = std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height() + (showGrid() ? 1 : 0));
        }
        return height;
    }

    bool m_fitting = false;
    bool m_revealPending = false;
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

QTableView* WorkbookWindow::createView(const office::Worksheet& sheet) {
    auto* view = new SheetView(m_tabs);
    auto* model = new SheetModel(sheet, view);
    view->setItemDelegate(new CellPainter(view));
    view->setModel(model);
    view->setWordWrap(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view->setGridStyle(Qt::SolidLine);
    // A selection tints what is under it, so fills stay visible.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Highlight, QColor(0x21, 0x73, 0x46, 40));
    view->setPalette(palette);
    // Fixed-size sections never measure their contents: the grid stays quick on a full sheet.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->verticalHeader()->setMinimumSectionSize(view->fontMetrics().height() / 2);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->horizontalHeader()->setDefaultSectionSize(pointsToPixels(view, office::kDefaultColumnWidth));
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    return view;
}

void WorkbookWindow::applyLayout(QTableView* view, SheetModel* model) {
    const office::Worksheet& sheet = model->sheet();
    view->clearSpans();
    for (const office::Merge& m : sheet.merges())
        if (m.lastRow < model->rowCount() && m.lastCol < model->columnCount())
            view->setSpan(m.firstRow, m.firstCol, m.rows(), m.columns());
    const int widths = std::min(static_cast<int>(sheet.store().widths.size()), model->columnCount());
    for (int col = 0; col < widths; ++col)
        if (sheet.store().widths[static_cast<std::size_t>(col)])
            view->setColumnWidth(col, pointsToPixels(view, sheet.columnWidth(col)));
    const office::CellRef active = sheet.activeCell();
    const QModelIndex current = model->index(active.row, active.col);
    // Without auto-scroll for the moment, a hidden view does not note to scroll on its show,
    // which it would do before the window's layout has given it its size.
    view->setAutoScroll(false);
    view->setCurrentIndex(current);
    view->setAutoScroll(true);
    static_cast<SheetView*>(view)->revealCurrent();
    static_cast<SheetView*>(view)->fitVisibleRows();
}

void WorkbookWindow::refresh() {
    std::vector<Page> pages;
    for (int i = 0; i < m_book->sheetCount(); ++i) {
        const office::Worksheet& sheet = m_book->sheet(i);
        auto known = std::find_if(m_pages.begin(), m_pages.end(), [&](const Page& p) { return p.sheet == &sheet; });
        if (known != m_pages.end()) {
            known->model->refresh();
            pages.push_back(*known);
        } else {
            QTableView* view = createView(sheet);
            pages.push_back({&sheet, view, static_cast<SheetModel*>(view->model())});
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
        applyLayout(page.view, page.model);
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
