#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStyledItemDelegate>

// Paints a sheet's cells as a spreadsheet shows them, beyond what the standard item draws:
// per-cell wrapping (a view wraps all or nothing), borders, text that runs on over the empty
// cells to its right, numbers that never clip, and a frame around the current cell.
class CellPainter : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// How far two colours stand apart, as the ratio of their relative luminances (WCAG): from 1
// (the same) to 21 (black and white).
double contrastRatio(const QColor& a, const QColor& b);
// The colour, or when it hardly shows on the background (a ratio under 2: black text or borders
// on a dark theme's grid), black or white, whichever shows more.
QColor readableOn(const QColor& color, const QColor& background);

// What a number cell shows in `width` pixels: the number when it fits, otherwise a row of "#"
// as a spreadsheet does. A clipped or elided number would show a different number.
QString numberTextForWidth(const QString& shown, const QFontMetrics& metrics, int width);
