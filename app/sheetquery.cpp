/*
 * Searches the sheets' stored cells for text and sums the numbers in rectangles, reading the cell
 * store directly instead of the grid model. Matcher prepares the search text once and decides per
 * cell whether the text the grid would show contains it. startSheet must be called for each sheet
 * before matches, because the matcher caches parsed number formats by their index in that sheet's
 * store. scan walks one sheet between two positions in reading order, forwards or backwards,
 * within the extent the grid took. findCell chains scans across sheets with wrap-around, and
 * summarizeNumbers adds the numbers with a compensated sum while tracking whether they share one
 * number format.
 */
#include "app/sheetquery.h"

#include "app/sheetmodel.h"
#include "office/workbook/workbook.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace {

using tabvance::office::detail::Cell;
using tabvance::office::detail::CellStore;

// Every byte of a multi-byte UTF-8 character is 0x80 or above, so a single such byte makes the
// text non-ASCII.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Lowers only A to Z and leaves every other byte alone, so it never alters a byte of a multi-byte
// character.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether a cell's text as the grid shows it contains the text looked for. Texts are compared
// as stored (UTF-8) where that gives the same answer as comparing characters: always when case
// matters, and for plain ASCII when it does not; other texts are compared case-folded.
class Matcher {
public:
    // m_text keeps the text as given for the QString comparison. m_utf8 is lowered up front when
    // it is ASCII and case does not matter, so contains() lowers only the cell's bytes. For
    // example, "Total" without case becomes "total" and matches a cell "TOTAL DUE".
    Matcher(const QString& text, bool matchCase)
        : m_text(text), m_matchCase(matchCase), m_utf8(text.toStdString()), m_asciiText(isAscii(m_utf8)) {
        if (!m_matchCase && m_asciiText)
            std::transform(m_utf8.begin(), m_utf8.end(), m_utf8.begin(), asciiLower);
        // A number shows only digits, signs, separators, "%" and an exponent: any other
        // character rules every number out without formatting one.
        m_numbersMayMatch = std::all_of(m_utf8.begin(), m_utf8.end(), [](char c) {
            // This runs after the lowering above, so both e and E are listed.
            return std::string_view("0123456789.,%+-Ee").find(c) != std::string_view::npos;
        });
    }

    // Called for each sheet before its cells.
    void startSheet(const CellStore& store) {
        // The cached formats were parsed from the previous store's format table, and its indexes
        // need not mean the same formats here, so they are dropped.
        m_store = &store;
        m_formats.clear();
    }

    // Text cells are read from the store given to startSheet, and number cells are formatted as
    // the grid shows them only when the text could appear in a number. Kinds other than text,
    // number and boolean never match.
    bool matches(const Cell& cell) {
        if (cell.kind == tabvance::office::CellValue::Kind::Text)
            return contains(m_store->pool()->get(cell.text));
        if (cell.kind == tabvance::office::CellValue::Kind::Number && m_numbersMayMatch)
            return contains(formatCellNumber(cell.number, numberFormat(cell.format)).toStdString());
        if (cell.kind == tabvance::office::CellValue::Kind::Boolean)
            return contains(tabvance::office::booleanText(cell.number != 0));
        return false;
    }

private:
    // There are three paths, cheapest first. With case, a byte search of UTF-8 finds exactly the
    // character sequence. Without case, an ASCII needle in an ASCII cell is searched by lowering
    // only the cell's bytes. Otherwise the cell text is decoded and QString compares it
    // case-insensitively with the original text.
    bool contains(std::string_view haystack) const {
        if (m_matchCase)
            return haystack.find(m_utf8) != std::string_view::npos;
        if (m_asciiText && isAscii(haystack)) {
            return std::search(haystack.begin(), haystack.end(), m_utf8.begin(), m_utf8.end(),
                               [](char a, char b) { return asciiLower(a) == b; }) != haystack.end();
        }
        return QString::fromUtf8(haystack.data(), static_cast<qsizetype>(haystack.size()))
            .contains(m_text, Qt::CaseInsensitive);
    }

    // Each format index of the current store is parsed once and kept. The vector grows to the
    // highest index seen: a first cell with format 7 makes eight empty slots and fills slot 7.
    const NumberFormat& numberFormat(std::uint32_t format) {
        if (format >= m_formats.size())
            m_formats.resize(format + 1);
        if (!m_formats[format])
            m_formats[format] = parseNumberFormat(m_store->formatAt(format).numberFormat);
        return *m_formats[format];
    }

    QString m_text;
    bool m_matchCase;
    std::string m_utf8;
    bool m_asciiText;
    bool m_numbersMayMatch = false;
    const CellStore* m_store = nullptr;
    std::vector<std::optional<NumberFormat>> m_formats;
};

struct Pos {
    int row;
    int col;
};

// The first matching cell of the sheet from `first` to `last` (inclusive, reading order), or
// the last one when going backwards.
std::optional<Pos> scan(const ShownSheet& shown, Matcher& matcher, Pos first, Pos last, bool forward) {
    const CellStore& store = shown.sheet->store();
    matcher.startSheet(store);
    // The last row is cut to the grid's extent and to the rows the store holds: with kEnd, 100
    // shown rows and 40 row slots, it is 39. A negative first row starts at 0.
    const int lastRow = std::min({last.row, shown.rows - 1, store.rowSlots() - 1});
    const int firstRow = std::max(first.row, 0);
    const auto scanRow = [&](int row) -> std::optional<Pos> {
        const tabvance::office::detail::RowCells cells = store.row(row);
        if (cells.empty())
            return std::nullopt;
        // Only the first and last rows of the range are cut by column, and every row is cut to the
        // shown columns. Going backwards from column 0, the start row gets columns 0 to -1, so
        // nothing matches there and the search goes on in the row above.
        const int fromCol = row == first.row ? first.col : 0;
        const int toCol = std::min(row == last.row ? last.col : shown.columns - 1, shown.columns - 1);
        if (forward) {
            for (const Cell& cell : cells)
                if (cell.col >= fromCol && cell.col <= toCol && matcher.matches(cell))
                    return Pos{row, cell.col};
        } else {
            for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell)
                if (cell->col >= fromCol && cell->col <= toCol && matcher.matches(*cell))
                    return Pos{row, cell->col};
        }
        return std::nullopt;
    };
    if (forward) {
        for (int row = firstRow; row <= lastRow; ++row)
            if (auto hit = scanRow(row))
                return hit;
    } else {
        for (int row = lastRow; row >= firstRow; --row)
            if (auto hit = scanRow(row))
                return hit;
    }
    return std::nullopt;
}

// kEnd lies past any shown cell; scan cuts it to the sheet's extent, so it stands for the last
// cell.
constexpr Pos kStart{0, 0};
constexpr Pos kEnd{tabvance::office::kMaxRows, tabvance::office::kMaxColumns};

} // namespace

FindResult findCell(const std::vector<ShownSheet>& sheets, const QString& text, bool matchCase, bool forward,
                    CellPosition from) {
    FindResult result;
    // An empty text or no sheets gives no found cell, with wrapped false.
    if (text.isEmpty() || sheets.empty())
        return result;
    Matcher matcher(text, matchCase);
    const int count = static_cast<int>(sheets.size());
    // A sheet index out of range is pulled to the nearest sheet.
    const int home = std::clamp(from.sheet, 0, count - 1);
    const Pos at{from.row, from.col};
    const auto found = [&](int sheet, std::optional<Pos> hit, bool wrapped) {
        if (!hit)
            return false;
        result.found = CellPosition{sheet, hit->row, hit->col};
        result.wrapped = wrapped;
        return true;
    };
    // Forward order, for example with three sheets and home 1: sheet 1 after `from`, then sheet 2,
    // then, as wrapped, sheet 0 and sheet 1 from its start up to `from`.
    if (forward) {
        if (found(home, scan(sheets[home], matcher, {at.row, at.col + 1}, kEnd, true), false))
            return result;
        for (int s = home + 1; s < count; ++s)
            if (found(s, scan(sheets[s], matcher, kStart, kEnd, true), false))
                return result;
        for (int s = 0; s < home; ++s)
            if (found(s, scan(sheets[s], matcher, kStart, kEnd, true), true))
                return result;
        // This scan includes `from`, so a lone match at `from` is found again with wrapped set.
        found(home, scan(sheets[home], matcher, kStart, at, true), true);
    } else {
        // Backwards mirrors the forward order: the home sheet before `from`, the sheets before it,
        // then, as wrapped, the sheets from the last down and the home sheet from its end back to
        // `from`.
        if (found(home, scan(sheets[home], matcher, kStart, {at.row, at.col - 1}, false), false))
            return result;
        for (int s = home - 1; s >= 0; --s)
            if (found(s, scan(sheets[s], matcher, kStart, kEnd, false), false))
                return result;
        for (int s = count - 1; s > home; --s)
            if (found(s, scan(sheets[s], matcher, kStart, kEnd, false), true))
                return result;
        found(home, scan(sheets[home], matcher, at, kEnd, false), true);
    }
    return result;
}

// Each rectangle's rows are cut to the stored rows, and a binary search starts at the first cell
// at or after the first column, so empty columns cost nothing. A cell in two rectangles counts
// twice.
NumberSummary summarizeNumbers(const tabvance::office::Worksheet& sheet,
                               const std::vector<tabvance::office::Merge>& ranges) {
    NumberSummary summary;
    double compensation = 0.0; // Neumaier's: a long column of decimals sums as typed
    const CellStore& store = sheet.store();
    std::uint32_t lastFormat = 0;
    bool sharedFormat = true;
    for (const tabvance::office::Merge& range : ranges) {
        const int lastRow = std::min(range.lastRow, store.rowSlots() - 1);
        for (int row = std::max(range.firstRow, 0); row <= lastRow; ++row) {
            const tabvance::office::detail::RowCells cells = store.row(row);
            auto cell = std::lower_bound(cells.begin(), cells.end(), range.firstCol,
                                         [](const Cell& c, int col) { return c.col < col; });
            for (; cell != cells.end() && cell->col <= range.lastCol; ++cell) {
                if (cell->kind != tabvance::office::CellValue::Kind::Number)
                    continue;
                // The first number sets the format text. Later ones compare texts only when their
                // format index differs from the previous cell's, and one difference clears
                // sharedFormat for good. Two indexes with the same text still count as shared.
                if (summary.count == 0) {
                    summary.numberFormat = store.formatAt(cell->format).numberFormat;
                } else if (sharedFormat && cell->format != lastFormat) {
                    sharedFormat = store.formatAt(cell->format).numberFormat == summary.numberFormat;
                }
                lastFormat = cell->format;
                ++summary.count;
                // Each step keeps what rounding drops from the smaller operand. With a sum of
                // 1e16, adding 1 rounds t to 1e16, the compensation gains (1e16 - 1e16) + 1 = 1,
                // and the final sum gets it back.
                const double t = summary.sum + cell->number;
                compensation += std::fabs(summary.sum) >= std::fabs(cell->number)
                                    ? (summary.sum - t) + cell->number
                                    : (cell->number - t) + summary.sum;
                summary.sum = t;
            }
        }
    }
    // The compensation is added once, after all the terms.
    summary.sum += compensation;
    if (!sharedFormat)
        summary.numberFormat.clear();
    return summary;
}
