/*
 * Shows one workbook of a spreadsheet instance in a main window: a tab per sheet, with a SheetView
 * made for a sheet only when its tab is first shown, a cell line with the current cell's value,
 * and a status bar with the sheet's source, a Count/Sum/Average summary and the zoom. refresh()
 * must run whenever the workbook's sheets change; it rebuilds the pages and keeps each existing
 * view whose sheet object is still there. Saves write under a hidden staging name beside the
 * target, off the event loop, and rename into place only at the end. Windows are listed
 * process-wide: installWorkbookWindows reuses or creates one when an instance asks to be shown,
 * and the last window of an instance makes it quit on close.
 */
#include "app/workbookwindow.h"

#include "app/apptitle.h"
#include "app/backgroundwork.h"
#include "app/cellline.h"
#include "app/dialogs.h"
#include "app/findbar.h"
#include "app/screenroom.h"
#include "app/sheetcopy.h"
#include "app/sheetlist.h"
#include "app/sheetmodel.h"
#include "app/sheetquery.h"
#include "app/sheettabs.h"
#include "app/sheetview.h"
#include "common/error.h"
#include "common/paths.h"
#include "export/excel.h"
#include "office/workbook/workbook.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QHBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <unordered_map>

namespace {

// The windows still open, in the order they were built: a window joins at the end of its
// constructor and leaves in release(). windowFor and openCount read it, and release() checks it to
// decide whether the instance still has another window. Being a function-local static, it is built
// on first use.
std::vector<WorkbookWindow*>& openWindows() {
    static std::vector<WorkbookWindow*> windows;
    return windows;
}

// The instance's active workbook: the last one added or opened.
const std::shared_ptr<tabvance::office::Workbook>* activeBookOf(const tabvance::ExcelApplication& app) {
    // The last workbook in the list, or nullptr when the instance has none. The constructor turns
    // that nullptr into an error, and windowFor turns it into no window.
    return app.workbooks().empty() ? nullptr : &app.workbooks().back();
}

QString bookName(const tabvance::office::Workbook& book) { return QString::fromStdString(book.name()); }

// The engine's errors already read "Cannot save <file>: <cause>"; anything else gets the same
// shape, so the user always learns which file and why.
QString saveFailure(const std::exception& e, const QString& path) {
    // Engine errors already carry the file and the cause, so their text is passed on unchanged. A
    // bad_alloc's own text is not meant for users, so it is replaced with a message that names the
    // file.
    if (dynamic_cast<const tabvance::Error*>(&e))
        return QString::fromUtf8(e.what());
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("Cannot save %1: there is not enough memory").arg(path);
    return QStringLiteral("Cannot save %1: %2").arg(path, QString::fromUtf8(e.what()));
}

// The rectangle around everything selected (the current cell when nothing is), widened to whole
// merges: a copy never takes half a merged cell.
std::optional<tabvance::office::Merge> selectedBox(const SheetView& view) {
    // A selection can be several separate ranges, and the box is their common bounding rectangle.
    // For example, B2:C3 together with E5 gives B2:E5, with the cells in between included.
    const QItemSelection selection = view.selectionModel()->selection();
    std::optional<tabvance::office::Merge> box;
    for (const QItemSelectionRange& range : selection) {
        const tabvance::office::Merge r{range.top(), range.left(), range.bottom(), range.right()};
        box = box ? tabvance::office::Merge{std::min(box->firstRow, r.firstRow),
                                            std::min(box->firstCol, r.firstCol),
                                            std::max(box->lastRow, r.lastRow),
                                            std::max(box->lastCol, r.lastCol)}
                  : r;
    }
    // No selected range but a valid current cell gives a one-cell box. With neither, nothing is
    // copied.
    if (!box && view.currentIndex().isValid())
        box = tabvance::office::Merge{view.currentIndex().row(), view.currentIndex().column(),
                                      view.currentIndex().row(), view.currentIndex().column()};
    if (!box)
        return std::nullopt;
    // Passes repeat until one whole pass widens nothing, because growing for one merge can reach a
    // merge that was checked earlier in the same pass. Example: a box A1:B1 with merges [A2:A3,
    // B1:B2]. The first pass skips A2:A3, then B1:B2 grows the box to A1:B2. The second pass finds
    // that A2:A3 now meets the box and grows it to A1:B3. The third pass changes nothing, so the
    // loop ends.
    for (bool widened = true; widened;) {
        widened = false;
        for (const tabvance::office::Merge& m : view.sheetModel()->sheet().merges()) {
            if (!m.intersects(*box))
                continue;
            const tabvance::office::Merge wider{
                std::min(box->firstRow, m.firstRow), std::min(box->firstCol, m.firstCol),
                std::max(box->lastRow, m.lastRow), std::max(box->lastCol, m.lastCol)};
            // Only a real change counts as widening. A merge already inside the box still
            // intersects it, and counting that would keep the loop from ever ending.
            if (!(wider == *box)) {
                *box = wider;
                widened = true;
            }
        }
    }
    return box;
}

// A name beside `target` under which a save is written before it takes the target's place, so
// that a save cancelled or failed part way leaves neither a new file nor a changed one.
QString stagingPathFor(const QString& target) {
    // The staging file sits in the target's own folder, so the final rename moves it within that
    // folder. For a target "Budget.xlsx" the name is ".~Budget.saving-<random base-36>.xlsx": a
    // leading dot, so the file is hidden on Unix-like systems, and the same suffix. The random
    // part keeps two saves to the same target from sharing a staging file.
    const QFileInfo info(target);
    return info.dir().filePath(QStringLiteral(".~") + info.completeBaseName() + QStringLiteral(".saving-") +
                               QString::number(QRandomGenerator::global()->generate(), 36) +
                               QLatin1Char('.') + info.suffix());
}

// The cause of a failed save, naming the file the user chose rather than the staging name the
// save wrote under.
QString stagedSaveFailure(const std::exception& e, const QString& staging, const QString& target) {
    // saveFailure is given the target, so a generic message already names the user's file. An
    // engine message may name the staging file instead, either in Qt form or in the local-path
    // form it was written under, so both forms are replaced.
    QString cause = saveFailure(e, target);
    cause.replace(staging, target);
    cause.replace(QString::fromStdString(tabvance::toLocalPath(staging).string()), target);
    return cause;
}

// How long a message stays in the status line before the sheet's document shows again.
constexpr int kStatusMessageMs = 10000;

// Digits are always grouped with US English separators, whatever the system locale is: 1234567
// becomes "1,234,567".
QString groupedCount(long long count) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
}

// Shows the wait cursor for as long as a blocking step is in scope, and restores it when the scope
// ends, including when an exception leaves it. Copying is deleted, so each override is restored
// exactly once.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

// Needs an instance that has at least one workbook, and throws otherwise. The window shows the
// instance's active workbook as it is at this moment.
WorkbookWindow::WorkbookWindow(std::shared_ptr<tabvance::ExcelApplication> app, Dialogs& dialogs,
                               QWidget* parent)
    : QMainWindow(parent), m_app(std::move(app)), m_dialogs(dialogs) {
    const auto* book = m_app ? activeBookOf(*m_app) : nullptr;
    if (!book)
        throw tabvance::Error("The spreadsheet instance has no workbook to show");
    // Held here as well as by the instance: the grid reads the sheets until the window is gone,
    // even after the instance has quit and dropped its workbooks.
    m_book = *book;
    // Opening the copy goes through this function object, so openInSpreadsheetApplication calls
    // m_openUrl rather than QDesktopServices directly.
    m_openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    // A close that closeEvent accepts also deletes the window, so the destructor runs right after
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(bookName(*m_book) + QStringLiteral("[*] - ") + kProductTitle);
    // The workbook exists only in memory, so the window starts as modified. refresh() also clears
    // m_saved, which makes a close ask first.
    setWindowModified(true);

    m_saveAs = new QAction(tr("Save &As..."), this);
    // The window has no file of its own to save to, so Ctrl+S opens Save As too.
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

    auto* central = new QWidget(this);
    m_cellLine = new CellLine(central);
    m_sheetArea = new QWidget(central);
    m_sheetLayout = new QVBoxLayout(m_sheetArea);
    m_sheetLayout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new SheetTabs(central);
    auto* tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    tabRow->addWidget(m_tabs, 1);
    m_findBar = new FindBar(central);
    m_findBar->hide();
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_cellLine);
    layout->addWidget(m_sheetArea, 1);
    layout->addLayout(tabRow);
    layout->addWidget(m_findBar);
    setCentralWidget(central);
    m_numbers = new QLabel(this);
    m_numbers->setContentsMargins(0, 0, 12, 0);
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    // The width fits "400%", the widest value that kMaxZoom allows, plus room on either side. The
    // label therefore keeps one width as the zoom changes.
    m_zoomLabel->setMinimumWidth(m_zoomLabel->fontMetrics().horizontalAdvance(QStringLiteral("400%")) + 16);
    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("source"));
    // A long path does not widen the window; the whole of it is in the tooltip.
    m_source->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(m_source, 1);
    statusBar()->addPermanentWidget(m_numbers);
    statusBar()->addPermanentWidget(m_zoomLabel);
    // The timer is single-shot with zero delay. summarizeSoon restarts it, so any number of
    // selection changes within one event-loop turn lead to a single summarizeSelection.
    m_summarizeTimer = new QTimer(this);
    m_summarizeTimer->setSingleShot(true);
    m_summarizeTimer->setInterval(0);
    connect(m_summarizeTimer, &QTimer::timeout, this, &WorkbookWindow::summarizeSelection);
    // Must run before the sheet-list button below, which takes m_sheetList as its action.
    createActions();
    m_sheetListButton = new QToolButton(central);
    m_sheetListButton->setDefaultAction(m_sheetList);
    m_sheetListButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_sheetListButton->setAutoRaise(true);
    tabRow->addWidget(m_sheetListButton);
    // showCurrentSheet comes first so that currentView() already returns the new tab's view when
    // the other steps read it.
    connect(m_tabs, &SheetTabs::currentChanged, this, [this] {
        showCurrentSheet();
        showSource();
        showCurrentCell();
        showZoom();
        summarizeSoon();
    });
    connect(m_findBar, &FindBar::findRequested, this, &WorkbookWindow::find);
    connect(m_findBar, &FindBar::closed, this, [this] {
        if (SheetView* view = currentView())
            view->setFocus();
    });
    // At a large scale factor the usual size passes the screen; the window then takes what the
    // screen has room for.
    resize(fittedToScreen(QSize(960, 600)));

    // refresh() builds the pages, tabs and status. The window joins the open list only after that,
    // once it is fully built.
    refresh();
    openWindows().push_back(this);
}

void WorkbookWindow::createActions() {
    // Makes each action with its shortcuts and connects it. `slot` is a generic parameter, so each
    // lambda keeps its own type.
    const auto action = [this](const QString& text, QList<QKeySequence> keys, auto slot) {
        auto* a = new QAction(text, this);
        a->setShortcuts(keys);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    m_copy = action(tr("&Copy"), {QKeySequence::Copy}, [this] { copySelection(); });
    m_selectAll = action(tr("Select &All"), {QKeySequence::SelectAll}, [this] {
        if (SheetView* view = currentView())
            view->selectAll();
    });
    m_find = action(tr("&Find..."), {QKeySequence::Find}, [this] { m_findBar->open(); });
    m_findNext = action(tr("Find &Next"), {QKeySequence::FindNext}, [this] { find(true); });
    m_findPrevious = action(tr("Find &Previous"), {QKeySequence::FindPrevious}, [this] { find(false); });
    // A step past the first or the last tab does nothing: the tabs never wrap around.
    const auto stepSheet = [this](int step) {
        const int tab = m_tabs->currentIndex() + step;
        if (tab >= 0 && tab < m_tabs->count())
            m_tabs->setCurrentIndex(tab);
    };
    m_nextSheet =
        action(tr("&Next Sheet"), {QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, [stepSheet] { stepSheet(1); });
    m_previousSheet = action(tr("&Previous Sheet"), {QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
                             [stepSheet] { stepSheet(-1); });
    // Ctrl+= is the plus key without Shift on most keyboards.
    m_zoomIn = action(tr("Zoom &In"), {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)}, [this] {
        if (SheetView* view = currentView())
            view->zoomIn();
    });
    m_zoomOut = action(tr("Zoom &Out"), {QKeySequence::ZoomOut}, [this] {
        if (SheetView* view = currentView())
            view->zoomOut();
    });
    m_sheetList =
        action(tr("Go to &Sheet..."), {QKeySequence(Qt::CTRL | Qt::Key_G)}, [this] { openSheetList(); });
    m_sheetList->setToolTip(tr("List every sheet, to go to one by its name or its document's name (Ctrl+G)"));
    m_zoomReset = action(tr("&Actual Size"), {QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] {
        if (SheetView* view = currentView())
            view->setZoom(100);
    });

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(m_copy);
    edit->addAction(m_selectAll);
    edit->addSeparator();
    edit->addAction(m_find);
    edit->addAction(m_findNext);
    edit->addAction(m_findPrevious);
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addAction(m_zoomIn);
    view->addAction(m_zoomOut);
    view->addAction(m_zoomReset);
    view->addSeparator();
    view->addAction(m_nextSheet);
    view->addAction(m_previousSheet);
    view->addAction(m_sheetList);
}

// A window deleted without going through closeEvent still releases its instance. m_open makes sure
// release() runs only once.
WorkbookWindow::~WorkbookWindow() {
    if (m_open)
        release();
    // The views read the sheets while they are torn down; they go before the workbook does.
    // What they signal on the way no longer reaches this window (no current view any more).
    m_shown = nullptr;
    m_pages.clear();
    QWidget* area = m_sheetArea;
    m_sheetArea = nullptr;
    // m_sheetArea is cleared before the delete. Deleting the area also deletes the views, which
    // are its children, while m_book is still held, because members are destroyed only after this
    // body.
    delete area;
}

int WorkbookWindow::openCount() { return static_cast<int>(openWindows().size()); }

// Matches both the instance and that instance's current active workbook. After the instance adds
// or opens another workbook, the old window no longer matches, so the show handler builds a new
// one.
WorkbookWindow* WorkbookWindow::windowFor(const tabvance::ExcelApplication& app) {
    const auto* book = activeBookOf(app);
    if (!book)
        return nullptr;
    for (WorkbookWindow* window : openWindows())
        if (window->m_app.get() == &app && window->m_book == *book)
            return window;
    return nullptr;
}

QTableView* WorkbookWindow::sheetView(int tab) { return viewOf(tab); }

// Out-of-range tabs give nullptr. Otherwise the view is made on first request, hidden, and put on
// screen only by showCurrentSheet. Each handler checks that its view is the current one, so a tab
// in the background never updates the cell line, the summary or the zoom label.
SheetView* WorkbookWindow::viewOf(int tab) {
    if (tab < 0 || tab >= static_cast<int>(m_pages.size()))
        return nullptr;
    Page& page = m_pages[static_cast<std::size_t>(tab)];
    if (page.view)
        return page.view;
    auto* view = new SheetView(*page.sheet, m_sheetArea);
    view->hide();
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this, view] {
        if (view == currentView())
            showCurrentCell();
    });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, view] {
        if (view == currentView())
            summarizeSoon();
    });
    connect(view, &SheetView::zoomChanged, this, [this, view] {
        if (view == currentView())
            showZoom();
    });
    // Lays out merges, widths and the active cell before the view is stored and can be shown.
    view->applySheetLayout();
    page.view = view;
    return view;
}

void WorkbookWindow::showCurrentSheet() {
    SheetView* view = viewOf(m_tabs->currentIndex());
    if (view == m_shown)
        return;
    // Focus moves to the new view only if the old view or a child of it, such as a cell editor,
    // had focus. Keyboard focus in the find bar or the cell line stays where it is.
    const bool hadFocus =
        m_shown && (m_shown->hasFocus() || m_shown->isAncestorOf(QApplication::focusWidget()));
    if (m_shown) {
        m_sheetLayout->removeWidget(m_shown);
        m_shown->hide();
    }
    m_shown = view;
    // With no valid tab, the area stays empty and m_shown stays null.
    if (!view)
        return;
    m_sheetLayout->addWidget(view);
    view->show();
    if (hadFocus)
        view->setFocus();
}

void WorkbookWindow::refresh() {
    // Existing views are keyed by the address of their sheet. A sheet still at the same address
    // keeps its view, zoom and scroll position, while a new sheet gets a null view that viewOf
    // fills when its tab is first shown.
    std::unordered_map<const tabvance::office::Worksheet*, SheetView*> views;
    for (const Page& page : m_pages)
        if (page.view)
            views.emplace(page.sheet, page.view);
    std::vector<Page> pages;
    pages.reserve(static_cast<std::size_t>(m_book->sheetCount()));
    for (int i = 0; i < m_book->sheetCount(); ++i) {
        const tabvance::office::Worksheet& sheet = m_book->sheet(i);
        const auto known = views.find(&sheet);
        pages.push_back({&sheet, known != views.end() ? known->second : nullptr});
    }
    m_pages = std::move(pages);
    // Sheets are inserted before the active one, so tabs are laid out again in workbook order.
    std::vector<SheetTabs::Tab> tabs;
    tabs.reserve(m_pages.size());
    for (const Page& page : m_pages)
        tabs.push_back(
            {QString::fromStdString(page.sheet->name()), QString::fromStdString(page.sheet->source())});
    // The tab for the workbook's active sheet becomes the current one.
    m_tabs->setTabs(std::move(tabs), m_book->activeIndex());
    // Kept views re-read their sheet and its layout, because the sheet's contents may have
    // changed.
    for (const Page& page : m_pages)
        if (page.view) {
            page.view->sheetModel()->refresh();
            page.view->applySheetLayout();
        }
    showCurrentSheet();
    // The list's entries were taken from the old pages, so it is closed and cannot offer stale
    // names.
    if (m_sheetListWindow)
        m_sheetListWindow->close();
    showSource();
    showCurrentCell();
    showZoom();
    summarizeSoon();
    // Each refresh means the workbook changed after any save, so the window counts as unsaved
    // again.
    m_saved = false;
    setWindowModified(true);
}

// Shows the name and value of the current cell, or of the top-left cell of the merge that covers
// it. Text is shown as it is, and a number is formatted with the sheet's number format for that
// cell. A boolean is read from the number field, where any nonzero value means true. Any other
// kind of value shows an empty text.
void WorkbookWindow::showCurrentCell() {
    const SheetView* view = currentView();
    const QModelIndex current = view ? view->currentIndex() : QModelIndex();
    if (!current.isValid()) {
        m_cellLine->showCell({}, {});
        return;
    }
    const tabvance::office::Worksheet& sheet = view->sheetModel()->sheet();
    tabvance::office::CellRef cell{current.row(), current.column()};
    // A merged cell is known by its top-left cell, which holds its value.
    if (const tabvance::office::Merge* merge = sheet.mergeAt(cell.row, cell.col))
        cell = {merge->firstRow, merge->firstCol};
    const tabvance::office::CellView value = sheet.view(cell.row, cell.col);
    QString text;
    if (value.kind == tabvance::office::CellValue::Kind::Text)
        text = QString::fromUtf8(value.text.data(), static_cast<qsizetype>(value.text.size()));
    else if (value.kind == tabvance::office::CellValue::Kind::Number)
        text = cellValueText(value.number, parseNumberFormat(sheet.formatAt(value.format).numberFormat));
    else if (value.kind == tabvance::office::CellValue::Kind::Boolean)
        text = QString::fromLatin1(tabvance::office::booleanText(value.number != 0));
    m_cellLine->showCell(QString::fromStdString(tabvance::office::cellName(cell)), text);
}

void WorkbookWindow::showSource() {
    // With no tab bar yet, or a sheet that has no source, the label and its tooltip are emptied.
    const tabvance::office::Worksheet* sheet = m_tabs ? currentSheet() : nullptr;
    const QString source = sheet && !sheet->source().empty()
                               ? QDir::toNativeSeparators(QString::fromStdString(sheet->source()))
                               : QString();
    m_source->setText(source);
    m_source->setToolTip(source);
}

// The list is built on first use from the pages' names and sources, then shown with the current
// tab picked. Choosing a sheet switches to its tab and gives the grid focus.
SheetList* WorkbookWindow::openSheetList() {
    if (!m_sheetListWindow) {
        std::vector<SheetList::Entry> entries;
        entries.reserve(m_pages.size());
        for (const Page& page : m_pages)
            entries.push_back(
                {QString::fromStdString(page.sheet->name()), QString::fromStdString(page.sheet->source())});
        m_sheetListWindow = new SheetList(std::move(entries), this);
        connect(m_sheetListWindow, &SheetList::sheetChosen, this, [this](int tab) {
            m_tabs->setCurrentIndex(tab);
            if (SheetView* view = currentView())
                view->setFocus();
        });
    }
    m_sheetListWindow->showAt(m_tabs->currentIndex());
    return m_sheetListWindow;
}

void WorkbookWindow::showZoom() {
    const SheetView* view = currentView();
    m_zoomLabel->setText(view ? QStringLiteral("%1%").arg(view->zoom()) : QString());
}

void WorkbookWindow::summarizeSoon() {
    // Dragging a selection changes it many times a second; the numbers follow once per turn.
    m_summarizeTimer->start();
}

// Summarizes the numbers in every selected range of the current view, using the number format that
// summarizeNumbers reports for the result. With fewer than two numbers, or no view at all, the
// label is cleared.
void WorkbookWindow::summarizeSelection() {
    const SheetView* view = currentView();
    NumberSummary numbers;
    if (view) {
        std::vector<tabvance::office::Merge> ranges;
        for (const QItemSelectionRange& range : view->selectionModel()->selection())
            ranges.push_back({range.top(), range.left(), range.bottom(), range.right()});
        numbers = summarizeNumbers(view->sheetModel()->sheet(), ranges);
    }
    // One number says nothing the cell does not; a spreadsheet's status bar stays empty too.
    if (numbers.count < 2) {
        m_numbers->clear();
        return;
    }
    const NumberFormat format = parseNumberFormat(numbers.numberFormat);
    m_numbers->setText(tr("Count: %1   Sum: %2   Average: %3")
                           .arg(groupedCount(numbers.count), formatCellNumber(numbers.sum, format),
                                formatCellNumber(numbers.average(), format)));
}

// Returns true only when something reached the clipboard. Text selected in a line edit or text
// edit inside this window is copied first. Otherwise the selected box is trimmed by copyRange,
// whose message says the cells were empty when it gives no range, then checked against
// kMaxCopiedCells, and finally copied as both plain text and HTML.
bool WorkbookWindow::copySelection() {
    // A text selected in the cell line or the find bar is copied as text, as anywhere else.
    QWidget* focus = QApplication::focusWidget();
    // isAncestorOf keeps this to widgets inside this window. A selection in some other window is
    // left alone.
    if (auto* line = qobject_cast<QLineEdit*>(focus); line && line->hasSelectedText() && isAncestorOf(line)) {
        line->copy();
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus);
        text && text->textCursor().hasSelection() && isAncestorOf(text)) {
        text->copy();
        return true;
    }
    const SheetView* view = currentView();
    const std::optional<tabvance::office::Merge> selected = view ? selectedBox(*view) : std::nullopt;
    if (!selected)
        return false;
    const tabvance::office::Worksheet& sheet = view->sheetModel()->sheet();
    const std::optional<tabvance::office::Merge> range = copyRange(sheet, *selected);
    if (!range) {
        statusBar()->showMessage(tr("Nothing was copied: the selected cells are empty."), kStatusMessageMs);
        return false;
    }
    // The product is computed in long long because a large range passes int: 100,000 rows × 30,000
    // columns is 3,000,000,000, which is more than 2,147,483,647.
    const long long cells = static_cast<long long>(range->rows()) * range->columns();
    if (cells > kMaxCopiedCells) {
        m_dialogs.msgBox(
            tr("The selection cannot be copied: from %1 to the last cell that holds data it spans %2 cells, "
               "and at most %3 cells can be copied at once.\r\rSelect fewer cells, or save the workbook as "
               ".xlsx or .csv.")
                .arg(rangeName(*range), groupedCount(cells), groupedCount(kMaxCopiedCells)),
            Dialogs::OkOnly | Dialogs::Warning, kProductTitle);
        return false;
    }
    CopiedCells copied;
    {
        const WaitCursor wait;
        copied = copyCells(sheet, *range);
    }
    // Set as UTF-8 bytes, which is what the clipboard hands to other programs; setText() and
    // setHtml() would hold a second, UTF-16 copy of a big selection.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), copied.text);
    data->setData(QStringLiteral("text/html"), copied.html);
    QGuiApplication::clipboard()->setMimeData(data);
    // When copyRange trimmed the selection's empty tail, the message says so. Selecting A1:Z1000
    // with data only up to C10 gives "Copied A1:C10: the selection up to…".
    statusBar()->showMessage(
        range->lastRow < selected->lastRow || range->lastCol < selected->lastCol
            ? tr("Copied %1: the selection up to its last row and column that hold data.")
                  .arg(rangeName(*range))
            : tr("Copied %1.").arg(rangeName(*range)),
        kStatusMessageMs);
    return true;
}

// A sheet with a view reports the rows and columns its model shows. A sheet without one reports
// SheetModel's counts for that sheet, so a search can cover every tab without building views for
// them.
std::vector<ShownSheet> WorkbookWindow::shownSheets() const {
    std::vector<ShownSheet> sheets;
    sheets.reserve(m_pages.size());
    for (const Page& page : m_pages) {
        if (page.view)
            sheets.push_back(
                {page.sheet, page.view->sheetModel()->rowCount(), page.view->sheetModel()->columnCount()});
        else
            sheets.push_back(
                {page.sheet, SheetModel::shownRows(*page.sheet), SheetModel::shownColumns(*page.sheet)});
    }
    return sheets;
}

// An empty search text only opens the bar and returns false. Otherwise the search starts at the
// current cell and takes in every sheet, wrapping around at the end of the workbook. It returns
// true when a cell is found and made current.
bool WorkbookWindow::find(bool forward) {
    const QString text = m_findBar->text();
    if (text.isEmpty()) {
        m_findBar->open();
        return false;
    }
    // With no current tab (index -1), the search starts on the first sheet.
    const int tab = std::max(m_tabs->currentIndex(), 0);
    const SheetView* view = currentView();
    const QModelIndex current = view ? view->currentIndex() : QModelIndex();
    // With no current cell, the search starts before A1 (after the last cell, backwards).
    const CellPosition from = current.isValid() ? CellPosition{tab, current.row(), current.column()}
                              : forward         ? CellPosition{tab, 0, -1}
                                                : CellPosition{tab, tabvance::office::kMaxRows, 0};
    FindResult result;
    {
        const WaitCursor wait;
        result = findCell(shownSheets(), text, m_findBar->matchCase(), forward, from);
    }
    // F3 with the bar closed: the bar comes back to say how the search went.
    m_findBar->show();
    if (!result.found) {
        m_findBar->setResult(tr("No cell contains \"%1\".").arg(text));
        return false;
    }
    // Switching tabs runs showCurrentSheet through currentChanged, so currentView() then returns
    // the found sheet's view, built for it if needed.
    m_tabs->setCurrentIndex(result.found->sheet);
    SheetView* target = currentView();
    const QModelIndex cell = target->sheetModel()->index(result.found->row, result.found->col);
    target->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect);
    target->scrollTo(cell);
    m_findBar->setResult(!result.wrapped ? QString()
                         : forward       ? tr("Passed the end of the workbook; continued from the beginning.")
                                   : tr("Passed the beginning of the workbook; continued from the end."));
    return true;
}

// When no tab is valid, the workbook's active sheet stands in as the current sheet.
const tabvance::office::Worksheet* WorkbookWindow::currentSheet() const {
    const int tab = m_tabs->currentIndex();
    if (tab >= 0 && tab < static_cast<int>(m_pages.size()))
        return m_pages[static_cast<std::size_t>(tab)].sheet;
    return &m_book->activeSheet();
}

// Starts from the last saved path, or from <Documents>/<book name>.xlsx. A chosen name without the
// suffix .xlsx or .csv gets ".xlsx" added: "report" becomes "report.xlsx", and "data.txt" becomes
// "data.txt.xlsx". `suffix` keeps its old value, so a name that was extended never takes the CSV
// branch.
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
        if (QFileInfo::exists(path) &&
            m_dialogs.msgBox(
                tr("%1 already exists.\rDo you want to replace it?").arg(QFileInfo(path).fileName()),
                Dialogs::YesNo | Dialogs::Warning, kProductTitle) != Dialogs::Yes)
            return false;
    }
    // An .xlsx holds the whole workbook, and a one-sheet workbook fits in a single .csv, so both
    // save directly.
    if (suffix != QLatin1String("csv") || m_book->sheetCount() == 1)
        return saveTo(path);
    // A .csv holds one sheet: the user says which part of the workbook to save, and nothing
    // is called saved that was not.
    const QFileInfo chosen(path);
    // The folder for one CSV per sheet is the chosen path without its suffix: "out/book.csv" gives
    // "out/book".
    const QString folder = chosen.absoluteDir().filePath(chosen.completeBaseName());
    const QString sheetName = QString::fromStdString(currentSheet()->name());
    const Dialogs::Answer answer = m_dialogs.msgBox(
        tr("A CSV file holds one sheet, and this workbook has %1 sheets.\r\r"
           "Yes: save only the sheet \"%2\" as %3; the other sheets stay unsaved.\r"
           "No: save every sheet as a CSV file of its own, named after the sheet, in the folder %4.\r"
           "Cancel: save nothing.")
            .arg(groupedCount(m_book->sheetCount()), sheetName, QDir::toNativeSeparators(path),
                 QDir::toNativeSeparators(folder)),
        Dialogs::YesNoCancel, kProductTitle);
    if (answer == Dialogs::Yes)
        return saveTo(path);
    if (answer == Dialogs::No)
        return saveSheetsAsCsv(folder);
    return false;
}

QString csvFileNameOfSheet(const QString& sheetName) {
    QString name = sheetName;
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return name + QStringLiteral(".csv");
}

bool WorkbookWindow::saveSheetsAsCsv(const QString& folder) {
    QStringList paths;
    QSet<QString> taken; // names are told apart regardless of case, as on some file systems
    for (int i = 0; i < m_book->sheetCount(); ++i) {
        const QString base = csvFileNameOfSheet(QString::fromStdString(m_book->sheet(i).name()));
        QString name = base;
        // Names that differ only in case get a number: sheets "Data" and "data" give "Data.csv"
        // and "data (2).csv". chopped(4) removes ".csv" before the number is added.
        for (int n = 2; taken.contains(name.toLower()); ++n)
            name = base.chopped(4) + QStringLiteral(" (%1).csv").arg(n);
        taken.insert(name.toLower());
        paths.append(QDir(folder).filePath(name));
    }
    const qsizetype existing =
        std::count_if(paths.cbegin(), paths.cend(), [](const QString& p) { return QFileInfo::exists(p); });
    if (existing > 0 &&
        m_dialogs.msgBox(
            tr("The folder %1 already holds %2 of the %3 files.\rDo you want to replace them?")
                .arg(QDir::toNativeSeparators(folder), groupedCount(existing), groupedCount(paths.size())),
            Dialogs::YesNo | Dialogs::Warning, kProductTitle) != Dialogs::Yes)
        return false;
    // Checked before mkpath, so that cleanup removes only a folder this call created. rmdir
    // removes a folder only when it is empty.
    const bool folderExisted = QFileInfo(folder).isDir();
    if (!QDir().mkpath(folder)) {
        m_dialogs.msgBox(tr("Cannot save the sheets in %1: the folder cannot be created.")
                             .arg(QDir::toNativeSeparators(folder)),
                         Dialogs::OkOnly | Dialogs::Warning, kProductTitle);
        return false;
    }
    // Every sheet is written under a staging name in the folder first and put in place only once
    // all are written: a cancel or a failure part way leaves the folder as it was.
    std::vector<QString> staged;
    for (const QString& path : paths)
        staged.push_back(stagingPathFor(path));
    const auto removeStaged = [&] {
        for (const QString& s : staged)
            QFile::remove(s);
        if (!folderExisted)
            QDir().rmdir(folder);
    };
    // Set before each write and each rename, so the catch below can name the file that failed.
    QString failedPath;
    bool completed = false;
    try {
        const int count = m_book->sheetCount();
        completed = runOffTheEventLoop(
            this,
            tr("Saving %1 sheets as CSV files in %2...")
                .arg(groupedCount(count), QDir::toNativeSeparators(folder)),
            count, [&](WorkProgress& progress) {
                for (int i = 0; i < count; ++i) {
                    if (progress.cancelRequested)
                        return false;
                    failedPath = paths[i];
                    tabvance::office::saveCsv(m_book->sheet(i), tabvance::toLocalPath(staged[i]));
                    progress.done = i + 1;
                }
                // Cancel is checked one last time once every file is written. After that the
                // renames run with no further check for a cancel.
                progress.committing = true;
                if (progress.cancelRequested)
                    return false;
                for (int i = 0; i < count; ++i) {
                    failedPath = paths[i];
                    std::error_code error;
                    std::filesystem::rename(tabvance::toLocalPath(staged[i]), tabvance::toLocalPath(paths[i]),
                                            error);
                    if (error)
                        throw tabvance::Error("Cannot save " + paths[i].toStdString() + ": " +
                                              error.message());
                }
                return true;
            });
    } catch (const std::exception& e) {
        removeStaged();
        // Finds the staging name that belongs to the failed file, so that the message names the
        // user's file instead of the staging file.
        const qsizetype at = paths.indexOf(failedPath);
        m_dialogs.msgBox(stagedSaveFailure(e, at >= 0 ? staged[at] : QString(), failedPath) +
                             tr("\r\rThe workbook is not saved."),
                         Dialogs::OkOnly | Dialogs::Warning, kProductTitle);
        return false;
    }
    if (!completed) {
        removeStaged();
        statusBar()->showMessage(
            tr("Saving cancelled: nothing was written in %1").arg(QDir::toNativeSeparators(folder)),
            kStatusMessageMs);
        return false;
    }
    // Set to the path the user chose, "out/book" becoming "out/book.csv" again, so the next Save
    // As offers it.
    m_lastSavedPath = folder + QStringLiteral(".csv");
    m_saved = true;
    setWindowModified(false);
    statusBar()->showMessage(tr("Saved %1 sheets as CSV files in %2")
                                 .arg(groupedCount(paths.size()), QDir::toNativeSeparators(folder)),
                             kStatusMessageMs);
    return true;
}

// A .csv path gets the current sheet only, and any other path gets the whole workbook as .xlsx.
// The sheet is taken before the work starts, so the sheet written is the one that was current when
// the user saved. A cancel noticed after writing removes the staging file and leaves the target as
// it was.
bool WorkbookWindow::saveTo(const QString& path) {
    const bool csv = QFileInfo(path).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0;
    const QString staging = stagingPathFor(path);
    bool completed = false;
    try {
        const tabvance::office::Worksheet& sheet = *currentSheet();
        completed = runOffTheEventLoop(
            this, tr("Saving %1...").arg(QDir::toNativeSeparators(path)), 0, [&](WorkProgress& progress) {
                if (csv)
                    tabvance::office::saveCsv(sheet, tabvance::toLocalPath(staging));
                else
                    tabvance::office::saveXlsx(*m_book, tabvance::toLocalPath(staging));
                progress.committing = true;
                if (progress.cancelRequested) {
                    QFile::remove(staging);
                    return false;
                }
                std::error_code error;
                std::filesystem::rename(tabvance::toLocalPath(staging), tabvance::toLocalPath(path), error);
                if (error) {
                    QFile::remove(staging);
                    // The staging file is removed here and again in the catch. Removing a file
                    // that is already gone just fails, with no effect.
                    throw tabvance::Error("Cannot save " + path.toStdString() + ": " + error.message());
                }
                return true;
            });
    } catch (const std::exception& e) {
        QFile::remove(staging);
        m_dialogs.msgBox(stagedSaveFailure(e, staging, path), Dialogs::OkOnly | Dialogs::Warning,
                         kProductTitle);
        return false;
    }
    if (!completed) {
        statusBar()->showMessage(
            tr("Saving cancelled: %1 was not written").arg(QDir::toNativeSeparators(path)), kStatusMessageMs);
        return false;
    }
    m_lastSavedPath = path;
    // A .csv holds one sheet: the others are still only here, so closing must still ask.
    m_saved = !csv || m_book->sheetCount() == 1;
    setWindowModified(!m_saved);
    statusBar()->showMessage(
        m_saved ? tr("Saved as %1").arg(QDir::toNativeSeparators(path))
                : tr("Saved the sheet \"%1\" as %2; the workbook's other sheets are not saved")
                      .arg(QString::fromStdString(currentSheet()->name()), QDir::toNativeSeparators(path)),
        kStatusMessageMs);
    return true;
}

// Writes the workbook as .xlsx into a new temporary folder whose name starts with "tabvance-",
// then asks the system to open it. Returns the copy's path, or an empty string when no copy could
// be made. When no application opens it, the path is still returned and the user is told where the
// copy is.
QString WorkbookWindow::openInSpreadsheetApplication() {
    QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("tabvance-XXXXXX")));
    if (!folder.isValid()) {
        m_dialogs.msgBox(
            tr("Cannot make a copy of %1 to open: no temporary folder could be created in %2 (%3).")
                .arg(bookName(*m_book), QDir::tempPath(), folder.errorString()),
            Dialogs::OkOnly | Dialogs::Warning, kProductTitle);
        return {};
    }
    // The copy stays after this window and this program are gone: the other application may
    // still have it open, and the user may be editing and saving it there.
    folder.setAutoRemove(false);
    QString fileName = bookName(*m_book);
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    // '/' in the name becomes '_', and an empty name or one starting with a dot gets "Workbook" in
    // front: ".data" gives "Workbook.data.xlsx".
    if (fileName.isEmpty() || fileName.startsWith(QLatin1Char('.')))
        fileName.prepend(QStringLiteral("Workbook"));
    const QString path = folder.filePath(fileName + QStringLiteral(".xlsx"));
    try {
        const WaitCursor wait;
        tabvance::office::saveXlsx(*m_book, tabvance::toLocalPath(path));
    } catch (const std::exception& e) {
        // The copy failed, so the folder made for it is removed after all.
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

// Returns true when the window may close. Yes runs Save As, and the function then asks again,
// because a .csv of one sheet out of several leaves m_saved false. A cancelled Save As refuses the
// close. Cancel, or any other answer, also keeps the window open.
bool WorkbookWindow::confirmClose() {
    if (m_saved)
        return true;
    const Dialogs::Answer answer =
        m_dialogs.msgBox(tr("Do you want to save the changes you made to %1?").arg(bookName(*m_book)),
                         Dialogs::SaveChanges, kProductTitle);
    switch (answer) {
        // A .csv of one of several sheets leaves the others unsaved: the question comes again.
        case Dialogs::Yes:
            return saveAs() && confirmClose();
        case Dialogs::No:
            return true;
        default:
            return false;
    }
}

// A window that is still open asks first and stays open on refusal. Otherwise it releases its
// instance before the close is accepted, which then deletes the window.
void WorkbookWindow::closeEvent(QCloseEvent* event) {
    if (m_open && !confirmClose()) {
        event->ignore();
        return;
    }
    if (m_open)
        release();
    event->accept();
}

// Leaves the open list, and makes the instance quit only if no other window still holds it. m_book
// is kept, because the views go on reading the sheets until the window itself is destroyed.
void WorkbookWindow::release() {
    m_open = false;
    std::erase(openWindows(), this);
    const bool shared = std::any_of(openWindows().begin(), openWindows().end(),
                                    [this](const WorkbookWindow* w) { return w->m_app == m_app; });
    if (!shared)
        m_app->quit();
    m_app.reset();
}

// `dialogs` is captured by reference and must outlive the registry's handler. A request for a null
// instance, one that has quit, or one with no workbook is ignored. A window already showing the
// instance's active workbook is refreshed; otherwise a new window is made. Either way the window
// is un-minimized, raised and activated.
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
