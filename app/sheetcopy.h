#pragma once

#include "office/workbook/cells.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tabvance::office {
class Worksheet;
}

// What Copy puts on the system clipboard for a rectangle of a sheet: tab-separated text for
// editors and spreadsheets, and an HTML table (merges as colspan/rowspan, the cells' fonts,
// fills, borders and alignment) for spreadsheets, word processors and mail. Both carry the
// values as the grid shows them ("1,234.50", "12%"). Both are UTF-8, as the clipboard serves
// them: a copy of millions of cells is held once, not again as UTF-16.
struct CopiedCells {
    tabvance::office::Merge range;
    QByteArray text;
    QByteArray html;
};

// The most cells one copy takes. Both texts of a copy this size stay in the tens of megabytes,
// which the desktop's clipboard and the applications pasting it still handle.
inline constexpr long long kMaxCopiedCells = 2'000'000;

// The part of a selection that a copy takes: the selection cut at the sheet's last used row and
// column, so that selecting whole rows, columns or the sheet copies the data and not a million
// empty lines. Leading empty rows and columns of the selection stay, so a paste at the same
// cell puts everything where it was. nullopt when the selection lies wholly past the data.
std::optional<tabvance::office::Merge> copyRange(const tabvance::office::Worksheet& sheet,
                                                 const tabvance::office::Merge& selection);

// The texts of the rectangle (at most kMaxCopiedCells cells; the caller checks).
CopiedCells copyCells(const tabvance::office::Worksheet& sheet, const tabvance::office::Merge& range);

// One cell of tab-separated text as spreadsheets put it on the clipboard: a text holding a tab,
// a line break or a double quote is enclosed in double quotes, its quotes doubled.
QString tabSeparatedField(const QString& text);

// "A1" for a single cell, "A1:C10" otherwise.
QString rangeName(const tabvance::office::Merge& range);
