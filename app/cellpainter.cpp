#include "app/cellpainter.h"

#include "app/sheetmodel.h"
#include "office/workbook/workbook.h"

#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace {

double luminance(const QColor& color) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// The colour under a cell's text and borders: its fill, or the grid's own.
QColor cellBackground(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QVariant fill = index.data(Qt::BackgroundRole);
    return fill.isValid() ? fill.value<QBrush>().color() : option.palette.color(QPalette::Base);
}

void paintBorderSide(QPainter* painter, const tabvance::office::Border& border, QPointF from, QPointF to,
                     QPointF inward, const QColor& background) {
    if (border.style == tabvance::office::BorderStyle::None)
        return;
    QPen pen(readableOn(cellColor(border.color), background));
    pen.setCapStyle(Qt::FlatCap);
    double width = 1.0;
    switch (border.style) {
        case tabvance::office::BorderStyle::Medium:
            width = 2.0;
            break;
        case tabvance::office::BorderStyle::Thick:
            width = 3.0;
            break;
        case tabvance::office::BorderStyle::Dashed:
            pen.setStyle(Qt::DashLine);
            break;
        case tabvance::office::BorderStyle::Dotted:
            pen.setStyle(Qt::DotLine);
            break;
        default:
            break;
    }
    pen.setWidthF(width);
    painter->setPen(pen);
    if (border.style == tabvance::office::BorderStyle::Double) {
        painter->drawLine(QLineF(from + inward * 0.5, to + inward * 0.5));
        painter->drawLine(QLineF(from + inward * 2.5, to + inward * 2.5));
        return;
    }
    const QPointF shift = inward * (width / 2.0);
    painter->drawLine(QLineF(from + shift, to + shift));
}

const QColor kCurrentCellFrame(0x21, 0x73, 0x46);

// The rectangle a cell's text may use: its own, widened over the empty, unmerged cells to its
// right while a single line of plain text (not a number, not wrapped) does not fit.
QRect overflowRect(const QTableView& view, const QStyleOptionViewItem& option, const QModelIndex& index) {
    QRect rect = option.rect;
    const QAbstractItemModel* model = index.model();
    if (!model || index.data(SheetModel::NumberRole).toBool() || index.data(SheetModel::WrapRole).toBool() ||
        view.columnSpan(index.row(), index.column()) > 1 || view.rowSpan(index.row(), index.column()) > 1)
        return rect;
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty() || text.contains(QLatin1Char('\n')))
        return rect;
    QFont font = option.font;
    if (const QVariant f = index.data(Qt::FontRole); f.isValid())
        font = f.value<QFont>().resolve(option.font);                  // bold or italic, at the grid's size
    const int needed = QFontMetrics(font).horizontalAdvance(text) + 8; // the item's text margins
    const int limit = view.viewport()->width();
    for (int col = index.column() + 1;
         rect.width() < needed && rect.right() < limit && col < model->columnCount(); ++col) {
        if (view.isColumnHidden(col) ||
            !model->index(index.row(), col).data(Qt::DisplayRole).toString().isEmpty() ||
            view.columnSpan(index.row(), col) > 1 || view.rowSpan(index.row(), col) > 1)
            break;
        rect.setRight(rect.right() + view.columnWidth(col));
    }
    return rect;
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& color, const QColor& background) {
    if (contrastRatio(color, background) >= 2.0)
        return color;
    const QColor black(Qt::black), white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

QString numberTextForWidth(const QString& shown, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(shown) <= width)
        return shown;
    const int hash = std::max(1, metrics.horizontalAdvance(QLatin1Char('#')));
    return QString(std::max(1, width / hash), QLatin1Char('#'));
}

void CellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    // The current cell gets a frame of its own instead of the style's dotted focus rectangle.
    QStyleOptionViewItem plain = option;
    plain.state &= ~QStyle::State_HasFocus;
    const auto* view = qobject_cast<const QTableView*>(option.widget);
    const QRect spill = view ? overflowRect(*view, option, index) : option.rect;
    if (spill == option.rect) {
        QStyledItemDelegate::paint(painter, plain, index);
    } else {
        // Text wider than its cell runs on over the empty cells to its right, as in a
        // spreadsheet, instead of being cut short: the cell's own background first, then
        // the text across the wider rectangle.
        QStyleOptionViewItem cell = plain;
        initStyleOption(&cell, index);
        QStyle* style = view->style();
        QStyleOptionViewItem background = cell;
        background.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
        QStyleOptionViewItem text = cell;
        text.rect = spill;
        text.textElideMode = Qt::ElideNone;
        text.backgroundBrush = Qt::NoBrush;
        text.state &= ~QStyle::State_Selected;
        style->drawControl(QStyle::CE_ItemViewItem, &text, painter, view);
    }
    const auto* model = qobject_cast<const SheetModel*>(index.model());
    if (!model)
        return;
    const tabvance::office::CellFormat& f = model->formatOf(index);
    const QRectF r = QRectF(option.rect).adjusted(0, 0, 1, 1);
    const QColor background = cellBackground(option, index);
    painter->save();
    paintBorderSide(painter, f.top, r.topLeft(), r.topRight(), {0, 1}, background);
    paintBorderSide(painter, f.bottom, r.bottomLeft(), r.bottomRight(), {0, -1}, background);
    paintBorderSide(painter, f.left, r.topLeft(), r.bottomLeft(), {1, 0}, background);
    paintBorderSide(painter, f.right, r.topRight(), r.bottomRight(), {-1, 0}, background);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(kCurrentCellFrame, 2.0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, 0, 0));
    }
    painter->restore();
}

void CellPainter::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(SheetModel::WrapRole).toBool())
        option->features |= QStyleOptionViewItem::WrapText;
    else
        option->features &= ~QStyleOptionViewItem::WrapText;
    // Numbers may use the whole cell, margins included, and are never elided: what does not
    // fit becomes hashes.
    if (option->rect.width() > 0 && index.data(SheetModel::NumberRole).toBool()) {
        option->textElideMode = Qt::ElideNone;
        option->text = numberTextForWidth(option->text, QFontMetrics(option->font), option->rect.width() - 2);
    }
    // A theme's text colour on a document's fill, or a document's text colour on a theme's
    // grid, may not show: such text is drawn black or white instead.
    option->palette.setColor(
        QPalette::Text, readableOn(option->palette.color(QPalette::Text), cellBackground(*option, index)));
    // The selection tints the cell; its text keeps the cell's own colour.
    option->palette.setBrush(QPalette::HighlightedText, option->palette.brush(QPalette::Text));
}
