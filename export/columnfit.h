#pragma once

#include "office/workbook/workbook.h"

namespace tabvance {

// The widest text a column is widened for, in characters: longer text wraps or runs on, as
// in a spreadsheet, instead of making one column wider than a screen.
inline constexpr int kFittedColumnCharacters = 60;
// The rows a fit measures: the first ones show what the column holds, and a sheet of a million
// rows is not read through for its widths.
inline constexpr int kFittedRows = 5000;

// The width in points that shows `characters` characters of the sheet's default font (Calibri
// 11: about 7 pixels a character, and a margin), the default width at least.
double widthForCharacters(int characters);

// Widens each column of the sheet's first kFittedRows rows to show its values as they are
// displayed (dates and numbers in their format, the longest line of a text), capped at
// kFittedColumnCharacters; a column is never made narrower than it is. The width of a merged
// area's value is left to the columns it covers.
void fitColumnsToContents(office::Worksheet& sheet);

} // namespace tabvance
