/*
 * Builds the two clipboard texts of a sheet rectangle: tab-separated lines and an HTML table. Both
 * walk the rectangle row by row through cellsOf, which binary-searches each row's column-ordered
 * cells, and take each cell's shown text from DisplayText, which parses each number format once
 * per copy. The HTML pass also caches one inline style per format and number flag, and tracks the
 * sheet's merges cut to the rectangle, so that covered cells are skipped and the spanning cells
 * get rowspan and colspan. contentsOf runs first in each pass so the output is allocated once.
 */
#include "app/sheetcopy.h"

#include "app/sheetmodel.h"
#include "office/workbook/workbook.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tabvance::office::detail::Cell;
using tabvance::office::detail::CellStore;

// The display text of stored cells, with each format's number format read once per copy: a
// copy of a million numbers would otherwise parse the same format a million times.
class DisplayText {
public:
    explicit DisplayText(const CellStore& store) : m_store(store) {}

    // The cell's text as the grid shows it (UTF-8); valid until the next call.
    std::string_view of(const Cell& cell) {
        // Text points into the store's pool; a number is formatted into m_number, which the next
        // number overwrites; any other kind shows as empty.
        if (cell.kind == tabvance::office::CellValue::Kind::Text)
            return m_store.pool()->get(cell.text);
        if (cell.kind == tabvance::office::CellValue::Kind::Number) {
            m_number = formatCellNumber(cell.number, numberFormat(cell.format)).toUtf8();
            return {m_number.constData(), static_cast<std::size_t>(m_number.size())};
        }
        if (cell.kind == tabvance::office::CellValue::Kind::Boolean)
            return tabvance::office::booleanText(cell.number != 0);
        return {};
    }

private:
    // Parses each format index on first use, growing the cache to reach it; an empty optional
    // marks a format not yet parsed.
    const NumberFormat& numberFormat(std::uint32_t format) {
        if (format >= m_parsed.size())
            m_parsed.resize(format + 1);
        if (!m_parsed[format])
            m_parsed[format] = parseNumberFormat(m_store.formatAt(format).numberFormat);
        return *m_parsed[format];
    }

    const CellStore& m_store;
    std::vector<std::optional<NumberFormat>> m_parsed;
    QByteArray m_number;
};

bool needsQuotes(std::string_view text) { return text.find_first_of("\t\n\r\"") != std::string_view::npos; }

// For example a"b goes out as "a""b", while a text with no tab, CR, LF or quote goes out
// unchanged.
void appendTabSeparated(QByteArray& out, std::string_view text) {
    if (!needsQuotes(text)) {
        out.append(text.data(), static_cast<qsizetype>(text.size()));
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// Copies each run of plain bytes with one append and only the special bytes one by one; for
// example a<b becomes a&lt;b and a line break becomes <br>.
void appendHtmlEscaped(QByteArray& out, std::string_view text) {
    std::size_t plain = 0; // start of the run of characters that need no escaping
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* escaped = nullptr;
        switch (text[i]) {
            case '&':
                escaped = "&amp;";
                break;
            case '<':
                escaped = "&lt;";
                break;
            case '>':
                escaped = "&gt;";
                break;
            case '"':
                escaped = "&quot;";
                break;
            case '\n':
                escaped = "<br>";
                break;
            default:
                continue;
        }
        // Flush the plain run before the escape, then restart just after the escaped byte.
        out.append(text.data() + plain, static_cast<qsizetype>(i - plain));
        out += escaped;
        plain = i + 1;
    }
    // The tail after the last special byte, or the whole text when there is none.
    out.append(text.data() + plain, static_cast<qsizetype>(text.size() - plain));
}

// Keeps the low 24 bits as #RRGGBB, so 0xFF8000 gives #FF8000; the 8-byte buffer holds the hash,
// six digits and the terminator.
std::string cssColor(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

// Adds nothing for BorderStyle::None; a Thin black top border gives border-top:1px solid #000000;.
void appendBorder(std::string& style, const char* side, const tabvance::office::Border& border) {
    const char* line = nullptr;
    switch (border.style) {
        case tabvance::office::BorderStyle::None:
            return;
        case tabvance::office::BorderStyle::Thin:
            line = "1px solid";
            break;
        case tabvance::office::BorderStyle::Medium:
            line = "2px solid";
            break;
        case tabvance::office::BorderStyle::Thick:
            line = "3px solid";
            break;
        case tabvance::office::BorderStyle::Double:
            line = "3px double";
            break;
        case tabvance::office::BorderStyle::Dashed:
            line = "1px dashed";
            break;
        case tabvance::office::BorderStyle::Dotted:
            line = "1px dotted";
            break;
    }
    style += std::string("border-") + side + ':' + line + ' ' + cssColor(border.color) + ';';
}

// The inline style of a cell: inline because mail editors drop style sheets on paste.
std::string cssStyle(const tabvance::office::CellFormat& f, bool isNumber) {
    std::string style;
    if (f.bold)
        style += "font-weight:bold;";
    if (f.italic)
        style += "font-style:italic;";
    if (f.underline)
        style += "text-decoration:underline;";
    if (f.fontColor)
        style += "color:" + cssColor(*f.fontColor) + ';';
    if (f.fill)
        style += "background:" + cssColor(*f.fill) + ';';
    // General alignment right-aligns numbers only, as alignmentOf does for the grid; text gets no
    // rule.
    switch (f.hAlign) {
        case tabvance::office::HAlign::General:
            if (isNumber)
                style += "text-align:right;";
            break;
        case tabvance::office::HAlign::Left:
            style += "text-align:left;";
            break;
        case tabvance::office::HAlign::Center:
            style += "text-align:center;";
            break;
        case tabvance::office::HAlign::Right:
            style += "text-align:right;";
            break;
        case tabvance::office::HAlign::Justify:
            style += "text-align:justify;";
            break;
    }
    switch (f.vAlign) {
        case tabvance::office::VAlign::Bottom:
            break;
        case tabvance::office::VAlign::Center:
            style += "vertical-align:middle;";
            break;
        case tabvance::office::VAlign::Top:
            style += "vertical-align:top;";
            break;
    }
    appendBorder(style, "top", f.top);
    appendBorder(style, "bottom", f.bottom);
    appendBorder(style, "left", f.left);
    appendBorder(style, "right", f.right);
    return style;
}

// Styles per format, for text and for numbers (which a General alignment puts on the right).
class Styles {
public:
    explicit Styles(const CellStore& store) : m_store(store) {}

    // One cache slot per format and number flag, key = format*2, plus 1 for numbers: format 3 uses
    // slot 6 for text and 7 for numbers.
    const std::string& of(std::uint32_t format, bool isNumber) {
        const std::size_t key = std::size_t{format} * 2 + (isNumber ? 1 : 0);
        if (key >= m_styles.size())
            m_styles.resize(key + 1);
        if (!m_styles[key])
            m_styles[key] = cssStyle(m_store.formatAt(format), isNumber);
        return *m_styles[key];
    }

private:
    const CellStore& m_store;
    std::vector<std::optional<std::string>> m_styles;
};

// A merge that reaches into the copied rectangle, cut to it.
struct Span {
    tabvance::office::Merge cut;
    bool anchorInside; // the merge's own top-left cell, which holds its value, is copied
};

// The cells of a row inside [firstCol, lastCol], in column order.
std::pair<const Cell*, const Cell*> cellsOf(const CellStore& store, int row, int firstCol, int lastCol) {
    const tabvance::office::detail::RowCells cells = store.row(row);
    // A row with no cells yields a pair of null pointers, which the loops read as no cells.
    if (cells.empty())
        return {nullptr, nullptr};
    // Relies on the row's cells being sorted by column: cells at columns 0, 2 and 5 with the
    // bounds 1 and 4 give the range holding only column 2.
    const Cell* begin = std::lower_bound(cells.data(), cells.data() + cells.size(), firstCol,
                                         [](const Cell& c, int col) { return c.col < col; });
    const Cell* end = std::upper_bound(begin, cells.data() + cells.size(), lastCol,
                                       [](int col, const Cell& c) { return col < c.col; });
    return {begin, end};
}

// Bytes of the stored texts in the rectangle and its number of numbers: what the texts of a
// copy will roughly take, so that they are allocated once instead of grown and moved a dozen
// times (a copy runs to tens of megabytes).
struct Contents {
    std::size_t textBytes = 0;
    std::size_t numbers = 0;
};

// Counts only Text and Number cells; booleans and blanks fall within the per-cell allowance the
// callers add.
Contents contentsOf(const CellStore& store, const tabvance::office::Merge& range) {
    Contents contents;
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
        auto [cell, end] = cellsOf(store, row, range.firstCol, range.lastCol);
        for (; cell != end; ++cell) {
            if (cell->kind == tabvance::office::CellValue::Kind::Text)
                contents.textBytes += store.pool()->get(cell->text).size();
            else if (cell->kind == tabvance::office::CellValue::Kind::Number)
                ++contents.numbers;
        }
    }
    return contents;
}

constexpr std::size_t kNumberBytes = 16; // "-1,234,567.89" and the like

QByteArray tabSeparated(const CellStore& store, const tabvance::office::Merge& range) {
    DisplayText display(store);
    const Contents contents = contentsOf(store, range);
    QByteArray out;
    // One byte per cell covers the tabs and line breaks, plus the texts and about kNumberBytes per
    // number; an estimate, not a bound.
    out.reserve(static_cast<qsizetype>(std::size_t(range.rows()) * std::size_t(range.columns()) +
                                       contents.textBytes + contents.numbers * kNumberBytes));
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
        if (row > range.firstRow)
            out += '\n';
        auto [cell, end] = cellsOf(store, row, range.firstCol, range.lastCol);
        int col = range.firstCol;
        for (; cell != end; ++cell) {
            // Pads with one tab per column stepped over: for columns 0 to 3 with cell X at 1 and Y
            // at 3 the line is tab, X, tab, tab, Y.
            out.append(cell->col - col, '\t');
            col = cell->col;
            appendTabSeparated(out, display.of(*cell));
        }
        // Trailing tabs up to the last column, so every line holds columns−1 tabs, even a row with
        // no cells; lines are joined by line breaks with none after the last.
        out.append(range.lastCol - col, '\t');
    }
    return out;
}

QByteArray htmlTable(const tabvance::office::Worksheet& sheet, const tabvance::office::Merge& range) {
    const CellStore& store = sheet.store();
    DisplayText display(store);
    Styles styles(store);

    std::vector<Span> spans;
    for (const tabvance::office::Merge& m : sheet.merges()) {
        if (!m.intersects(range))
            continue;
        // Cuts the merge to the copied rectangle: merge B2:D3 with range C1:E5 gives C2:D3, whose
        // anchor B2 lies outside.
        const tabvance::office::Merge cut{
            std::max(m.firstRow, range.firstRow), std::max(m.firstCol, range.firstCol),
            std::min(m.lastRow, range.lastRow), std::min(m.lastCol, range.lastCol)};
        spans.push_back({cut, cut.firstRow == m.firstRow && cut.firstCol == m.firstCol});
    }
    // Sorted by first row so the row loop can admit spans with a single forward index.
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.cut.firstRow < b.cut.firstRow; });

    const Contents contents = contentsOf(store, range);
    QByteArray out;
    // Tags of every row and cell, the texts, the numbers with their right alignment.
    out.reserve(static_cast<qsizetype>(std::size_t(range.rows()) * (12 + 9 * std::size_t(range.columns())) +
                                       contents.textBytes + contents.numbers * (kNumberBytes + 28) + 200));
    out += "<html><head><meta charset=\"utf-8\"></head><body>\n<table style=\"border-collapse:collapse\">\n";
    // Column widths scaled by 4/3 and rounded, at least 1: a width of 48 gives 64.
    for (int col = range.firstCol; col <= range.lastCol; ++col)
        out += "<col width=\"" +
               QByteArray::number(std::max(1, static_cast<int>(sheet.columnWidth(col) * 4.0 / 3.0 + 0.5))) +
               "\">";
    out += '\n';

    std::vector<const Span*> active; // the spans over the current row, by first column
    std::size_t nextSpan = 0;
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
        // Drops spans that ended above this row, adds those starting on it, and re-sorts by first
        // column only when something was added.
        std::erase_if(active, [row](const Span* s) { return s->cut.lastRow < row; });
        bool added = false;
        for (; nextSpan < spans.size() && spans[nextSpan].cut.firstRow == row; ++nextSpan, added = true)
            active.push_back(&spans[nextSpan]);
        if (added)
            std::sort(active.begin(), active.end(),
                      [](const Span* a, const Span* b) { return a->cut.firstCol < b->cut.firstCol; });

        out += "<tr>";
        auto [cell, end] = cellsOf(store, row, range.firstCol, range.lastCol);
        // The cell and span iterators only move forward as col grows, one pass per row, taking the
        // active spans as disjoint column ranges.
        auto span = active.begin();
        for (int col = range.firstCol; col <= range.lastCol; ++col) {
            while (cell != end && cell->col < col)
                ++cell;
            const Cell* here = cell != end && cell->col == col ? cell : nullptr;
            while (span != active.end() && (*span)->cut.lastCol < col)
                ++span;
            const Span* over = span != active.end() && (*span)->cut.firstCol <= col ? *span : nullptr;
            // A column covered by a span but not at its cut's top-left gets no td at all, since
            // the td spanning from above or the left stands for it; col jumps to the span's last
            // column.
            if (over && (row != over->cut.firstRow || col != over->cut.firstCol)) {
                col = over->cut.lastCol; // covered by the merge's cell
                continue;
            }
            out += "<td";
            if (over) {
                if (over->cut.rows() > 1)
                    out += " rowspan=\"" + QByteArray::number(over->cut.rows()) + '"';
                if (over->cut.columns() > 1)
                    out += " colspan=\"" + QByteArray::number(over->cut.columns()) + '"';
                // When the merge's own top-left lies outside the copy, its value is not copied and
                // the spanning td is empty, as for C2:D3 above.
                if (!over->anchorInside)
                    here = nullptr;
            }
            if (here) {
                const std::string& style =
                    styles.of(here->format, here->kind == tabvance::office::CellValue::Kind::Number);
                if (!style.empty()) {
                    out += " style=\"";
                    out.append(style.data(), static_cast<qsizetype>(style.size()));
                    out += '"';
                }
            }
            out += '>';
            if (here)
                appendHtmlEscaped(out, display.of(*here));
            out += "</td>";
            // Skips the remaining columns this td spans.
            if (over)
                col = over->cut.lastCol;
        }
        out += "</tr>\n";
    }
    out += "</table>\n</body></html>\n";
    return out;
}

} // namespace

std::optional<tabvance::office::Merge> copyRange(const tabvance::office::Worksheet& sheet,
                                                 const tabvance::office::Merge& selection) {
    // An empty sheet has no used range and nothing to copy.
    const std::optional<tabvance::office::Merge> used = sheet.usedRange();
    if (!used)
        return std::nullopt;
    // Only the end is clamped: selecting the whole sheet with data in A1:C10 copies A1:C10, and a
    // selection starting past the data ends before it starts and yields nullopt.
    const tabvance::office::Merge range{selection.firstRow, selection.firstCol,
                                        std::min(selection.lastRow, used->lastRow),
                                        std::min(selection.lastCol, used->lastCol)};
    if (range.lastRow < range.firstRow || range.lastCol < range.firstCol)
        return std::nullopt;
    return range;
}

CopiedCells copyCells(const tabvance::office::Worksheet& sheet, const tabvance::office::Merge& range) {
    CopiedCells copied;
    copied.range = range;
    copied.text = tabSeparated(sheet.store(), range);
    copied.html = htmlTable(sheet, range);
    return copied;
}

QString tabSeparatedField(const QString& text) {
    QByteArray out;
    // Through UTF-8 and back, with the same quoting as the tab-separated copy.
    appendTabSeparated(out, text.toStdString());
    return QString::fromUtf8(out);
}

QString rangeName(const tabvance::office::Merge& range) {
    const std::string first = tabvance::office::cellName({range.firstRow, range.firstCol});
    if (range.rows() == 1 && range.columns() == 1)
        return QString::fromStdString(first);
    return QString::fromStdString(first + ':' + tabvance::office::cellName({range.lastRow, range.lastCol}));
}
