#pragma once

// Sheet content the workbook engine's tests build again and again: a row of texts, and a block
// whose one text sits over a merged area.

#include "office/workbook/workbook.h"

#include <initializer_list>
#include <string_view>

namespace workbooktest {

using namespace tabvance;

// The texts side by side in one row from column `col` on, in a Worksheet or a CellBlock.
template <class Cells>
void setRow(Cells& cells, int row, int col, std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts)
        cells.setText(row, col++, text);
}

// A block with `text` at its top-left cell and the merge (which begins there) over it.
inline office::CellBlock mergedBlock(std::string_view text, const office::Merge& merge,
                                     const office::CellFormat& format = {}) {
    office::CellBlock block;
    block.setText(merge.firstRow, merge.firstCol, text, format);
    block.addMerge(merge);
    return block;
}

} // namespace workbooktest
