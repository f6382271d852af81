#pragma once

#include <QTableView>

#include <vector>

class SheetModel;

namespace office {
class Worksheet;
}

// A sheet's grid: the cells as a spreadsheet shows them, with the sheet's merges, column widths
// and active cell. Rows take the height of their multi-line text when they first come into
// view, so a sheet of a million rows never measures more than a screenful at a time.
class SheetView : public QTableView {
    Q_OBJECT
public:
    explicit SheetView(const office::Worksheet& sheet, QWidget* parent = nullptr);

    SheetModel* sheetModel() const { return m_model; }

    // Takes the sheet's merges, column widths and active cell as they are now (after the
    // model's refresh), and fits the rows in view.
    void applySheetLayout();
    void fitVisibleRows();
    // Brings the current cell into view, once the view has its real size: scrolling a view
    // that is not laid out yet would scroll a top-left cell away for nothing.
    void revealCurrent();

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The height the row's multi-line cells need at their column widths, whether or not those
    // columns are scrolled into view (QTableView::sizeHintForRow measures only what is).
    int heightFor(int row, const std::vector<int>& columns) const;

    SheetModel* m_model = nullptr;
    bool m_fitting = false;
    bool m_revealPending = false;
};
