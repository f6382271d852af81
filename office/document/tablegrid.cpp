// Placing a table's cells on its grid, as the readers of Word's formats (.docx, .doc, .rtf) share it.

#include "office/document/internal.h"
#include "office/linebreaks.h"

#include <algorithm>
#include <limits>

namespace tabvance::office::detail {

std::string cellParagraphText(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (isPageOrColumnBreak(s[i])) {
            if (breakEndsLine(out, std::string_view(s).substr(i + 1)))
                out += '\n';
        } else {
            out += s[i] == '\v' ? '\n' : s[i];
        }
    }
    return out;
}

bool hasVisibleText(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\v' && c != '\f' && c != '\x0e' && c != '\n')
            return true;
    return false;
}

// Merges a continuation cell into an earlier cell and returns true, or returns false so the caller
// places it itself. A vertical merge needs the column's open anchor to have the same column and
// span and to end exactly on the row above. Failing that, a horizontal continuation widens the
// previous cell when it lies on the same row, ends where this one starts and spans one row.
bool MergeGrid::join(Table& t, const Cell& c, const std::string& text) {
    // Grows the table to cover every column the cell spans, filling new columns with -1 (no open
    // anchor).
    if (m_open.size() < static_cast<std::size_t>(c.col + c.span))
        m_open.resize(static_cast<std::size_t>(c.col + c.span), -1);
    int anchor = c.continues ? m_open[static_cast<std::size_t>(c.col)] : -1;
    if (anchor >= 0) {
        const TableCell& a = t.cells[static_cast<std::size_t>(anchor)];
        if (a.col != c.col || a.colSpan != c.span || a.row + a.rowSpan != c.row)
            anchor = -1;
    }
    if (anchor < 0 && c.hContinues && !t.cells.empty()) {
        TableCell& prev = t.cells.back();
        if (prev.row == c.row && prev.col + prev.colSpan == c.col && prev.rowSpan == 1) {
            prev.colSpan += c.span;
            append(prev, text);
            return true;
        }
    }
    if (anchor < 0)
        return false;
    TableCell& a = t.cells[static_cast<std::size_t>(anchor)];
    // An anchor at row 2 with rowSpan 1, joined by a cell on row 3, gets rowSpan 2.
    a.rowSpan = c.row - a.row + 1;
    append(a, text);
    markContinued(c.col, true);
    return true;
}

void MergeGrid::anchored(const Table& t, const Cell& c) {
    // Called after the cell is pushed, so size() - 1 is its index; a cell that starts no merge
    // closes its column.
    m_open[static_cast<std::size_t>(c.col)] = c.vMerge ? static_cast<int>(t.cells.size()) - 1 : -1;
    markContinued(c.col, c.vMerge);
}

// Columns whose last cell neither started nor continued a vertical merge lose their anchor.
void MergeGrid::endRow() {
    for (std::size_t k = 0; k < m_open.size(); ++k)
        if (k >= m_continued.size() || !m_continued[k])
            m_open[k] = -1;
}

void MergeGrid::append(TableCell& anchor, const std::string& text) {
    // Text with no visible characters is dropped, and a newline separates texts only when the
    // anchor already has some.
    if (hasVisibleText(text))
        anchor.text += (anchor.text.empty() ? "" : "\n") + text;
}

void MergeGrid::markContinued(int col, bool value) {
    if (m_continued.size() < m_open.size())
        m_continued.resize(m_open.size(), 0);
    m_continued[static_cast<std::size_t>(col)] = value ? 1 : 0;
}

} // namespace tabvance::office::detail
