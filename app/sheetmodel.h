#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabvance::office {
class Worksheet;
struct CellFormat;
} // namespace tabvance::office

// A worksheet as a read-only table for a QTableView. It reads cells only when the view asks
// for them (what is on screen), straight from the sheet's store: a sheet of a million rows
// costs the model nothing beyond a bit per row.
//
// The sheet may change under the model (the export run pastes into a workbook that is already
// shown); the model keeps the extent it last took and reads values live inside it. refresh()
// takes the new extent.
class SheetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // True when the cell's text is shown on several lines (wrapped format or line breaks).
    static constexpr int WrapRole = Qt::UserRole + 1;
    // True when the cell holds a number.
    static constexpr int NumberRole = Qt::UserRole + 2;

    // A grid shows at least this much, as an empty spreadsheet does.
    static constexpr int kMinRows = 100;
    static constexpr int kMinColumns = 26;

    explicit SheetModel(const tabvance::office::Worksheet& sheet, QObject* parent = nullptr);

    // The rows and columns a grid shows of the sheet as it is now.
    static int shownRows(const tabvance::office::Worksheet& sheet);
    static int shownColumns(const tabvance::office::Worksheet& sheet);

    const tabvance::office::Worksheet& sheet() const { return m_sheet; }
    // Takes the sheet's current extent and forgets which rows were fitted to their text.
    void refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The format of the cell behind an index (the default format outside the sheet).
    const tabvance::office::CellFormat& formatOf(const QModelIndex& index) const;

    // The columns of a row whose text runs over several lines, so the row's height must follow
    // them. Answers once per row and refresh (an empty list afterwards): a row is fitted when it
    // first comes into view, never again.
    std::vector<int> takeRowToFit(int row);
    // Every row is fitted again as it comes into view (the grid's font size changed).
    void forgetFittedRows();

private:
    std::vector<int> multiLineColumns(int row) const;

    const tabvance::office::Worksheet& m_sheet;
    int m_rows = 0;
    int m_columns = 0;
    std::vector<bool> m_rowLooked;
};

// A colour of a cell's format (0xRRGGBB: fill, font, border) as the grid paints it.
QColor cellColor(std::uint32_t rgb);

// A number format as the grid applies it. The formats that cell values carry ("0.00", "#,##0",
// "#,##0.00", "0%", "0.0%") and date formats are understood; General and anything else show the number with
// up to 15 significant digits, in scientific notation when it is very large or small.
struct NumberFormat {
    bool general = true;
    bool grouped = false;
    int decimals = 0;
    bool percent = false;
    std::string date; // a date format: the number is a date serial
};
NumberFormat parseNumberFormat(std::string_view numberFormat);

// A number as a cell with this number format shows it.
QString formatCellNumber(double number, const NumberFormat& format);
QString formatCellNumber(double number, std::string_view numberFormat);

// A number as a spreadsheet's formula bar shows it: the value itself at full precision, not its
// rounded display; a percent format still reads as a percent ("12.5%").
QString cellValueText(double number, const NumberFormat& format);
