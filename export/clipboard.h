#pragma once

#include "office/workbook/workbook.h"

#include <memory>

namespace tabvance {

// The in-process clipboard between the word-processor and spreadsheet objects. It holds one
// block of cells; the user's own clipboard is never touched, so nothing the user copied is lost.
class Clipboard {
public:
    static Clipboard& instance();

    void put(office::CellBlock block);
    // The block last put; throws tabvance::Error when the clipboard is empty.
    const office::CellBlock& block() const;
    void clear();

private:
    std::unique_ptr<office::CellBlock> m_block;
};

} // namespace tabvance
