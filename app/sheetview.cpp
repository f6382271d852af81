#include "app/sheetview.h"

#include "app/cellpainter.h"
#include "app/sheetmodel.h"
#include "office/workbook/workbook.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QTimer>

#include <algorithm>

namespace {

int pointsToPixels(const QWidget* widget, double points) {
    return std::max(1, qRound(points * widget->logicalDpiX() / 72.0));
}

} // namespace

SheetView::SheetView(const office::Worksheet& sheet, QWidget* parent)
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
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() / 2);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setDefaultSectionSize(pointsToPixels(this, office::kDefaultColumnWidth));
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

void SheetView::applySheetLayout() {
    const office::Worksheet& sheet = m_model->sheet();
    clearSpans();
    for (const office::Merge& m : sheet.merges())
        if (m.lastRow < m_model->rowCount() && m.lastCol < m_model->columnCount())
            setSpan(m.firstRow, m.firstCol, m.rows(), m.columns());
    const int widths = std::min(static_cast<int>(sheet.store().widths.size()), m_model->columnCount());
    for (int col = 0; col < widths; ++col)
        if (sheet.store().widths[static_cast<std::size_t>(col)])
            setColumnWidth(col, pointsToPixels(this, sheet.columnWidth(col)));
    const office::CellRef active = sheet.activeCell();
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
