/*
 * Keeps the one cell block passed between copy and paste in a process-wide instance; each put
 * replaces the block before it.
 */
#include "export/clipboard.h"

#include "common/error.h"

namespace tabvance {

Clipboard& Clipboard::instance() {
    static Clipboard clipboard;
    return clipboard;
}

void Clipboard::put(office::CellBlock block) {
    m_block = std::make_unique<office::CellBlock>(std::move(block));
}

const office::CellBlock& Clipboard::block() const {
    // Paste relies on this throw to report an empty clipboard as a failed step.
    if (!m_block)
        throw Error("There is nothing to paste: nothing has been copied");
    return *m_block;
}

void Clipboard::clear() { m_block.reset(); }

} // namespace tabvance
