#pragma once

#include <QFont>
#include <QTableView>

#include <vector>

class SheetModel;

namespace tabvance::office {
class Worksheet;
}

// A sheet's grid: the cells as a spreadsheet shows them, with the sheet's merges, column widths
// and active cell. Rows take the height of their multi-line text when they first come into
// view, so a sheet of a million rows never measures more than a screenful at a time.
//
// Ctrl+Home and Ctrl+End go to the first and last used cell; Ctrl + wheel zooms, the font and
// the rows and columns together.
class SheetView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kMinZoom = 50;
    static constexpr int kMaxZoom = 400;

    explicit SheetView(const tabvance::office::Worksheet& sheet, QWidget* parent = nullptr);

    SheetModel* sheetModel() const { return m_model; }

    // Percent of the normal size.
    int zoom() const { return m_zoom; }
    void setZoom(int percent); // kept within kMinZoom .. kMaxZoom
    void zoomIn();
    void zoomOut();

    // Takes the sheet's merges, column widths and active cell as they are now (after the
    // model's refresh), and fits the rows in view.
    void applySheetLayout();
    void fitVisibleRows();
    // Brings the current cell into view, once the view has its real size: scrolling a view
    // that is not laid out yet would scroll a top-left cell away for nothing.
    void revealCurrent();

Q_SIGNALS:
    void zoomChanged(int percent);

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The height the row's multi-line cells need at their column widths, whether or not those
    // columns are scrolled into view (QTableView::sizeHintForRow measures only what is).
    int heightFor(int row, const std::vector<int>& columns) const;
    // Pixels for a length in points at the current zoom.
    int zoomedPixels(double points) const;
    // Default row height, default and the sheet's column widths at the current font and zoom.
    void applySizes();

    SheetModel* m_model = nullptr;
    QFont m_normalFont;
    int m_zoom = 100;
    int m_wheelZoom = 0; // wheel travel not yet turned into a zoom step
    std::vector<int> m_grownRows;
    bool m_fitting = false;
    bool m_revealPending = false;
};
