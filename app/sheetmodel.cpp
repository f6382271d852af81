/*
 * Presents a worksheet as a Qt table model and turns stored numbers into the text the grid shows.
 * data() reads each cell through the sheet's view, takes its format, and answers the display,
 * alignment, font, color, number and wrap roles from it. The number functions here serve the
 * clipboard copy as well, which parses each format once and passes the result to formatCellNumber.
 * The model also hands out, once per row until forgotten, the columns whose texts need more than
 * one line.
 */
#include "app/sheetmodel.h"

#include "office/workbook/workbook.h"
#include "office/workbook/dates.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// General alignment puts numbers right and everything else left; each vertical choice maps to its
// Qt flag.
Qt::Alignment alignmentOf(const tabvance::office::CellFormat& f, bool isNumber) {
    Qt::Alignment horizontal;
    switch (f.hAlign) {
        case tabvance::office::HAlign::General:
            horizontal = isNumber ? Qt::AlignRight : Qt::AlignLeft;
            break;
        case tabvance::office::HAlign::Left:
            horizontal = Qt::AlignLeft;
            break;
        case tabvance::office::HAlign::Center:
            horizontal = Qt::AlignHCenter;
            break;
        case tabvance::office::HAlign::Right:
            horizontal = Qt::AlignRight;
            break;
        case tabvance::office::HAlign::Justify:
            horizontal = Qt::AlignJustify;
            break;
    }
    Qt::Alignment vertical;
    switch (f.vAlign) {
        case tabvance::office::VAlign::Bottom:
            vertical = Qt::AlignBottom;
            break;
        case tabvance::office::VAlign::Center:
            vertical = Qt::AlignVCenter;
            break;
        case tabvance::office::VAlign::Top:
            vertical = Qt::AlignTop;
            break;
    }
    return horizontal | vertical;
}

// Numbers keep the separators they were typed with ("1,234.50"), whatever the desktop's locale:
// the cell shows what the document showed.
const QLocale& groupingLocale() {
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

// Shows up to 15 significant digits with trailing zeros removed: 1234.5 gets 14 − 3 = 11 decimals,
// 1234.50000000000, then 1234.5.
QString generalNumber(double number) {
    if (number == 0.0)
        return QStringLiteral("0");
    const double magnitude = std::fabs(number);
    // Very large or tiny magnitudes use scientific notation with its trailing zeros cut: 1e20
    // prints as 1.00000000000000E+20, then 1E+20.
    if (magnitude >= 1e15 || magnitude < 1e-9)
        return QString::number(number, 'E', 14)
            .replace(QRegularExpression(QStringLiteral("\\.?0+E")), QStringLiteral("E"));
    QString text =
        QString::number(number, 'f', std::max(0, 14 - static_cast<int>(std::floor(std::log10(magnitude)))));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

} // namespace

// Unpacks 0xRRGGBB and ignores the top byte: 0x00336699 gives red 0x33, green 0x66, blue 0x99.
QColor cellColor(std::uint32_t rgb) {
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

NumberFormat parseNumberFormat(std::string_view numberFormat) {
    // A date format is kept whole for formatDateSerial; only the date field is set.
    if (tabvance::office::isDateFormat(numberFormat))
        return {false, false, 0, false, std::string(numberFormat)};
    // Accepts only an optional grouping, optional zero decimals and an optional percent sign:
    // #,##0.00% gives grouped, 2 decimals, percent; 0 gives none of them.
    static const QRegularExpression simple(QStringLiteral("^(#,##0|0)(?:\\.(0+))?(%?)$"));
    const auto match =
        simple.match(QString::fromUtf8(numberFormat.data(), static_cast<qsizetype>(numberFormat.size())));
    // An empty or any other format falls back to a default-constructed NumberFormat.
    if (numberFormat.empty() || !match.hasMatch())
        return {};
    return {false,
            match.capturedView(1) == QLatin1String("#,##0"),
            static_cast<int>(match.capturedView(2).size()),
            !match.capturedView(3).isEmpty(),
            {}};
}

QString formatCellNumber(double number, const NumberFormat& format) {
    // Infinity and NaN show as #NUM!.
    if (!std::isfinite(number))
        return QStringLiteral("#NUM!");
    if (!format.date.empty())
        return QString::fromStdString(tabvance::office::formatDateSerial(number, format.date));
    if (format.general)
        return generalNumber(number);
    // Percent scales first, so 0.125 with 0.0% gives 12.5, then 12.5%; grouped formats use US
    // separators, so 1234.5 with #,##0.00 gives 1,234.50.
    const double shown = format.percent ? number * 100.0 : number;
    QString text = format.grouped ? groupingLocale().toString(shown, 'f', format.decimals)
                                  : QString::number(shown, 'f', format.decimals);
    // A negative number that rounds to zero shows as zero, not "-0.00".
    if (text.startsWith(QLatin1Char('-')) && !text.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        text.remove(0, 1);
    if (format.percent)
        text += QLatin1Char('%');
    return text;
}

QString formatCellNumber(double number, std::string_view numberFormat) {
    return formatCellNumber(number, parseNumberFormat(numberFormat));
}

// The value at full precision rather than as formatted, percent still scaled: 0.12345 shows as
// 12.345%; dates as in the grid.
QString cellValueText(double number, const NumberFormat& format) {
    if (!std::isfinite(number))
        return QStringLiteral("#NUM!");
    if (!format.date.empty())
        return QString::fromStdString(tabvance::office::formatDateSerial(number, format.date));
    return format.percent ? generalNumber(number * 100.0) + QLatin1Char('%') : generalNumber(number);
}

// At least kMinRows, however small or empty the sheet.
int SheetModel::shownRows(const tabvance::office::Worksheet& sheet) {
    return std::max(sheet.rowCount(), kMinRows);
}

int SheetModel::shownColumns(const tabvance::office::Worksheet& sheet) {
    return std::max(sheet.columnCount(), kMinColumns);
}

SheetModel::SheetModel(const tabvance::office::Worksheet& sheet, QObject* parent)
    : QAbstractTableModel(parent), m_sheet(sheet) {
    m_rows = shownRows(m_sheet);
    m_columns = shownColumns(m_sheet);
    // One flag per shown row for takeRowToFit, all clear.
    m_rowLooked.assign(static_cast<std::size_t>(m_rows), false);
}

void SheetModel::refresh() {
    // Counts and flags change between the begin and end of the reset, so views never see them out
    // of step.
    beginResetModel();
    m_rows = shownRows(m_sheet);
    m_columns = shownColumns(m_sheet);
    m_rowLooked.assign(static_cast<std::size_t>(m_rows), false);
    endResetModel();
}

int SheetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int SheetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

const tabvance::office::CellFormat& SheetModel::formatOf(const QModelIndex& index) const {
    return m_sheet.formatAt(m_sheet.view(index.row(), index.column()).format);
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const tabvance::office::CellView cell = m_sheet.view(index.row(), index.column());
    const tabvance::office::CellFormat& format = m_sheet.formatAt(cell.format);
    const bool isNumber = cell.kind == tabvance::office::CellValue::Kind::Number;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            // Display and edit both give the formatted text; booleans use the office library's
            // spelling.
            if (isNumber)
                return formatCellNumber(cell.number, format.numberFormat);
            if (cell.kind == tabvance::office::CellValue::Kind::Text)
                return QString::fromUtf8(cell.text.data(), static_cast<qsizetype>(cell.text.size()));
            if (cell.kind == tabvance::office::CellValue::Kind::Boolean)
                return QString::fromLatin1(tabvance::office::booleanText(cell.number != 0));
            return {};
        case Qt::TextAlignmentRole:
            return static_cast<int>(alignmentOf(format, isNumber));
        case Qt::FontRole:
            if (format.bold || format.italic || format.underline) {
                QFont font;
                font.setBold(format.bold);
                font.setItalic(format.italic);
                font.setUnderline(format.underline);
                return font;
            }
            return {};
        case Qt::ForegroundRole:
            return format.fontColor ? QVariant(QBrush(cellColor(*format.fontColor))) : QVariant();
        case Qt::BackgroundRole:
            return format.fill ? QVariant(QBrush(cellColor(*format.fill))) : QVariant();
        case NumberRole:
            return isNumber;
        case WrapRole:
            // A line break in the text forces wrapping even without the wrap flag.
            return format.wrap || cell.text.find('\n') != std::string_view::npos;
        default:
            return {};
    }
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return QString::fromStdString(tabvance::office::columnName(section));
    return section + 1;
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
    // Cells can be selected but not edited.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

std::vector<int> SheetModel::takeRowToFit(int row) {
    // Each row's columns are reported at most once until forgetFittedRows; rows out of range give
    // nothing.
    if (row < 0 || row >= m_rows || m_rowLooked[static_cast<std::size_t>(row)])
        return {};
    m_rowLooked[static_cast<std::size_t>(row)] = true;
    return multiLineColumns(row);
}

void SheetModel::forgetFittedRows() { std::fill(m_rowLooked.begin(), m_rowLooked.end(), false); }

// Reads the raw store, so only Text cells inside the shown columns count, when their format wraps
// or their text holds a line break.
std::vector<int> SheetModel::multiLineColumns(int row) const {
    std::vector<int> columns;
    const tabvance::office::detail::CellStore& store = m_sheet.store();
    for (const tabvance::office::detail::Cell& cell : store.row(row)) {
        if (cell.kind != tabvance::office::CellValue::Kind::Text || cell.col >= m_columns)
            continue;
        if (store.formatAt(cell.format).wrap ||
            store.pool()->get(cell.text).find('\n') != std::string_view::npos)
            columns.push_back(cell.col);
    }
    return columns;
}
