#include "app/sheetview.h"

#include "app/cellpainter.h"
#include "app/sheetmodel.h"
#include "office/workbook/workbook.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <iterator>

namespace {

// The steps of Zoom In and Zoom Out, in percent.
constexpr int kZoomSteps[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};

} // namespace

SheetView::SheetView(const tabvance::office::Worksheet& sheet, QWidget* parent)
    : QTableView(parent), m_model(new SheetModel(sheet, this)) {
    setItemDelegate(new CellPainter(this));
    setModel(m_model);
    setWordWrap(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setGridStyle(Qt::SolidLine);
    // A selection tints what is under it, so fills stay visible.
    QPalette tinted = palette();
    tinted.setColor(QPalette::Highlight, QColor(0x21, 0x73, 0x46, 40));
    setPalette(tinted);
    // Fixed-size sections never measure their contents: the grid stays quick on a full sheet.
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_normalFont = font();
    applySizes();
}

int SheetView::zoomedPixels(double points) const {
    return std::max(1, qRound(points * logicalDpiX() / 72.0 * m_zoom / 100.0));
}

void SheetView::applySizes() {
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() / 2);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setDefaultSectionSize(zoomedPixels(tabvance::office::kDefaultColumnWidth));
    const tabvance::office::Worksheet& sheet = m_model->sheet();
    const int widths = std::min(static_cast<int>(sheet.store().widths.size()), m_model->columnCount());
    for (int col = 0; col < widths; ++col)
        if (sheet.store().widths[static_cast<std::size_t>(col)])
            setColumnWidth(col, zoomedPixels(sheet.columnWidth(col)));
}

void SheetView::setZoom(int percent) {
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    if (percent == m_zoom)
        return;
    m_zoom = percent;
    QFont zoomed = m_normalFont;
    if (m_normalFont.pointSizeF() > 0)
        zoomed.setPointSizeF(m_normalFont.pointSizeF() * m_zoom / 100.0);
    else
        zoomed.setPixelSize(std::max(1, qRound(m_normalFont.pixelSize() * m_zoom / 100.0)));
    setFont(zoomed);
    // Rows that grew for their text grow again at the new size, as they come into view.
    const int normalHeight = fontMetrics().height() + 6;
    for (int row : m_grownRows)
        if (row < m_model->rowCount())
            setRowHeight(row, normalHeight);
    m_grownRows.clear();
    applySizes();
    m_model->forgetFittedRows();
    fitVisibleRows();
    if (currentIndex().isValid())
        scrollTo(currentIndex());
    Q_EMIT zoomChanged(m_zoom);
}

void SheetView::zoomIn() {
    const int* next = std::upper_bound(std::begin(kZoomSteps), std::end(kZoomSteps), m_zoom);
    setZoom(next != std::end(kZoomSteps) ? *next : kMaxZoom);
}

void SheetView::zoomOut() {
    const int* next = std::lower_bound(std::begin(kZoomSteps), std::end(kZoomSteps), m_zoom);
    setZoom(next != std::begin(kZoomSteps) ? *std::prev(next) : kMinZoom);
}

QModelIndex SheetView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if ((cursorAction != MoveHome && cursorAction != MoveEnd) || !(modifiers & Qt::ControlModifier))
        return QTableView::moveCursor(cursorAction, modifiers);
    // The first and last used cell, as a spreadsheet's Ctrl+Home and Ctrl+End.
    const tabvance::office::Worksheet& sheet = m_model->sheet();
    tabvance::office::CellRef target;
    if (const std::optional<tabvance::office::Merge> used = sheet.usedRange())
        target = cursorAction == MoveHome ? tabvance::office::CellRef{used->firstRow, used->firstCol}
                                          : tabvance::office::CellRef{used->lastRow, used->lastCol};
    if (const tabvance::office::Merge* merge = sheet.mergeAt(target.row, target.col))
        target = {merge->firstRow, merge->firstCol};
    return m_model->index(std::min(target.row, m_model->rowCount() - 1),
                          std::min(target.col, m_model->columnCount() - 1));
}

QItemSelectionModel::SelectionFlags SheetView::selectionCommand(const QModelIndex& index,
                                                                const QEvent* event) const {
    // An item view moves only the current cell on Ctrl+Home and Ctrl+End; a spreadsheet selects
    // the cell it lands on, and with Shift extends the selection to it.
    if (event && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Home || key->key() == Qt::Key_End) &&
            (key->modifiers() & Qt::ControlModifier)) {
            const QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ControlModifier);
            return QTableView::selectionCommand(index, &plain);
        }
    }
    return QTableView::selectionCommand(index, event);
}

void SheetView::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QTableView::wheelEvent(event);
        return;
    }
    // One notch of a wheel is 120; a touchpad sends smaller steps that add up to a notch.
    m_wheelZoom += event->angleDelta().y();
    for (; m_wheelZoom >= 120; m_wheelZoom -= 120)
        zoomIn();
    for (; m_wheelZoom <= -120; m_wheelZoom += 120)
        zoomOut();
    event->accept();
}

void SheetView::applySheetLayout() {
    const tabvance::office::Worksheet& sheet = m_model->sheet();
    clearSpans();
    m_grownRows.clear(); // the model's refresh gave every row its default height again
    for (const tabvance::office::Merge& m : sheet.merges())
        if (m.lastRow < m_model->rowCount() && m.lastCol < m_model->columnCount())
            setSpan(m.firstRow, m.firstCol, m.rows(), m.columns());
    applySizes();
    const tabvance::office::CellRef active = sheet.activeCell();
    const QModelIndex current = m_model->index(active.row, active.col);
    // Without auto-scroll for the moment, a hidden view does not note to scroll on its show,
    // which it would do before the window's layout has given it its size.
    setAutoScroll(false);
    setCurrentIndex(current);
    setAutoScroll(true);
    revealCurrent();
    fitVisibleRows();
}

void SheetView::fitVisibleRows() {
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
                m_grownRows.push_back(row);
                grown = true;
            }
        }
        if (!grown)
            break;
    }
    m_fitting = false;
}

void SheetView::revealCurrent() {
    if (isVisible())
        scrollTo(currentIndex());
    else
        m_revealPending = true;
}

// Text may run on into the cells to its right, so a change in one cell repaints its whole row
// band: the cell whose text runs over it is painted again too (the update region still limits
// what reaches the screen).
void SheetView::paintEvent(QPaintEvent* event) {
    const QRect band(0, event->rect().top(), viewport()->width(), event->rect().height());
    QPaintEvent wide(band);
    QTableView::paintEvent(&wide);
}

void SheetView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    fitVisibleRows();
}

void SheetView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitVisibleRows();
}

void SheetView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    if (m_revealPending) {
        // The window's layout gives the view its final size after the show: scroll then.
        m_revealPending = false;
        QTimer::singleShot(0, this, [this] { scrollTo(currentIndex()); });
    }
    fitVisibleRows();
}

int SheetView::heightFor(int row, const std::vector<int>& columns) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int height = rowHeight(row);
    for (int col : columns) {
        if (rowSpan(row, col) > 1)
            continue; // a merge over several rows shares their height
        int width = 0;
        for (int c = col; c < col + columnSpan(row, col); ++c)
            width += columnWidth(c);
        option.rect = QRect(0, 0, width, rowHeight(row));
        const QModelIndex index = model()->index(row, col);
        height = std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height() +
                                      (showGrid() ? 1 : 0));
    }
    return height;
}
