/*
 * Implements the cell block that copy and paste move, the worksheet that holds cells within
 * Excel's limits, and the workbook that owns the sheets. Both cell containers take values through
 * the same steps: text is cleaned, non-finite numbers are refused, and typedText turns raw text
 * into a value with a display format. A block checks only the bounds its storage can address,
 * while a sheet checks the sheet limits and cuts over-long text. pasteWhatFits, copyUsedRange and
 * rowsFrom move cells between stores with copyCellsTo, after share() has been called on the
 * receiving store. The workbook keeps m_byName, keyed by case-folded names, in step with every add
 * and rename, so lookups and nameProblem need no scan of the sheets.
 */
#include "office/workbook/workbook.h"

#include "common/utf8.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cwctype>
#include <locale.h>

namespace tabvance::office {

namespace {

// Rows and columns are zero-based, but the message shows them one-based, so row 0 reads as "row
// 1".
void checkPosition(int row, int col, const char* what) {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
        throw tabvance::Error(std::string(what) + ": row " + std::to_string(row + 1) + ", column " +
                              std::to_string(col + 1) + " is outside the sheet (at most " +
                              groupDigits(kMaxRows) + " rows and " + groupDigits(kMaxColumns) + " columns)");
}

// A block may be larger than a sheet (a long table from a document): the paste cuts it and
// says so. Its own bounds only keep positions within what the storage can address.
constexpr int kMaxBlockRows = 1 << 30;
constexpr int kMaxBlockColumns = 65535;

// Unlike checkPosition, this ignores the sheet limits and checks only the block's own bounds.
void checkBlockPosition(int row, int col) {
    if (row < 0 || row >= kMaxBlockRows || col < 0 || col >= kMaxBlockColumns)
        throw tabvance::Error("A block of cells has no row " + std::to_string(row + 1) + ", column " +
                              std::to_string(col + 1));
}

// Only numbers are checked; other kinds pass. NaN and both infinities throw before anything is
// stored.
void checkNumber(const CellValue& value) {
    if (value.kind == CellValue::Kind::Number && !std::isfinite(value.number))
        throw tabvance::Error("A cell cannot hold a number that is infinite or not a number");
}

// Sheet names compare regardless of case, for every script the C library knows.
std::u32string folded(std::string_view name) {
    // The locale is made once and shared by every call. When newlocale fails it stays null, and
    // only ASCII letters are folded.
    static locale_t utf8 = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    std::u32string s = tabvance::utf8::decode(name);
    for (char32_t& c : s) {
        // ASCII is folded directly, so "Sheet1" and "SHEET1" both give "sheet1" even without the
        // locale.
        if (c < 0x80)
            c = (c >= 'A' && c <= 'Z') ? c + 32 : c;
        else if (utf8)
            c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
    }
    return s;
}

bool sameName(std::string_view a, std::string_view b) { return folded(a) == folded(b); }

// A text's value read in its language, and the format that shows a number as it was written
// when the given format has no number format of its own.
struct TypedText {
    CellValue value;
    CellFormat format;
};

// The text is cleaned before it is read, so the value and the chosen display format both come from
// the cleaned text. A number format already in the given format wins, and a value that is not a
// number keeps the format as given.
TypedText typedText(std::string_view text, const CellFormat& format, const NumberLocale& locale) {
    const std::string clean = cleanCellText(text);
    TypedText typed{valueFromText(clean, locale), format};
    if (typed.value.kind == CellValue::Kind::Number && typed.format.numberFormat.empty())
        typed.format.numberFormat = displayFormatFor(clean, locale);
    return typed;
}

} // namespace

// ---- CellBlock ----------------------------------------------------------------------------

CellBlock::CellBlock(int rows, int columns) { resize(rows, columns); }

void CellBlock::resize(int rows, int columns) {
    // These are counts, so a count may equal the bound, while a position must stay below it.
    if (rows < 0 || columns < 0 || rows > kMaxBlockRows || columns > kMaxBlockColumns)
        throw tabvance::Error("A block of cells cannot have " + groupDigits(rows) + " rows and " +
                              groupDigits(columns) + " columns");
    // The requested size is set first, then grown back over everything stored. Example: a block
    // with a cell at row 4, column 2, resized to 2 x 2, ends up 5 x 3.
    m_rows = rows;
    m_columns = columns;
    // Never smaller than what is set.
    for (int r = 0; r < m_store.rowSlots(); ++r)
        if (!m_store.row(r).empty())
            include(r, m_store.row(r).back().col);
    for (const Merge& m : m_store.merges)
        include(m.lastRow, m.lastCol);
    for (int c = 0; c < static_cast<int>(m_store.widths.size()); ++c)
        if (m_store.widths[c])
            include(0, c);
}

// Sizes only ever grow here.
void CellBlock::include(int row, int col) {
    m_rows = std::max(m_rows, row + 1);
    m_columns = std::max(m_columns, col + 1);
}

// The position and number checks run before the store is touched, so a throw leaves the block
// unchanged.
void CellBlock::set(int row, int col, CellValue value, const CellFormat& format) {
    checkBlockPosition(row, col);
    checkNumber(value);
    if (value.kind == CellValue::Kind::Text)
        value.text = cleanCellText(value.text);
    m_store.set(row, col, value, format);
    include(row, col);
}

void CellBlock::setText(int row, int col, std::string_view text, const CellFormat& format,
                        const NumberLocale& locale) {
    TypedText typed = typedText(text, format, locale);
    set(row, col, std::move(typed.value), typed.format);
}

void CellBlock::addMerge(const Merge& m) {
    // This rejects negative starts, ends past the block bounds, reversed corners and a single cell
    // such as A1:A1.
    if (m.firstRow < 0 || m.firstCol < 0 || m.lastRow >= kMaxBlockRows || m.lastCol >= kMaxBlockColumns ||
        m.lastRow < m.firstRow || m.lastCol < m.firstCol || (m.rows() == 1 && m.columns() == 1))
        throw tabvance::Error("Cannot merge " + cellName({m.firstRow, m.firstCol}) + ":" +
                              cellName({m.lastRow, m.lastCol}) + ": a merge needs at least two cells");
    std::vector<Merge>& merges = m_store.merges;
    // Merges pushed directly by rowsFrom or copyUsedRange leave count behind the vector's size, so
    // the summary is rebuilt over all of them.
    if (m_mergeOrder.count != merges.size()) {
        m_mergeOrder = {};
        for (std::size_t i = 0; i < merges.size(); ++i)
            m_mergeOrder.add(merges[i], i > 0 ? &merges[i - 1] : nullptr);
    }
    // The scan runs from the newest merge to the oldest, so that with sorted merges it can stop
    // early.
    for (auto o = merges.rbegin(); o != merges.rend(); ++o) {
        // With sorted merges, every earlier merge starts no lower than o, and each spans at most
        // `tallest` rows. Example: tallest 3 and o starting at row 10 means o covers rows 10 to 12
        // at most, so a new merge at row 13 stops the scan.
        if (m_mergeOrder.sorted && o->firstRow + m_mergeOrder.tallest <= m.firstRow)
            break; // it ends above the new merge, and so do all before it
        if (o->intersects(m))
            throw tabvance::Error("Cannot merge " + cellName({m.firstRow, m.firstCol}) + ":" +
                                  cellName({m.lastRow, m.lastCol}) + ": it overlaps the merged cells " +
                                  cellName({o->firstRow, o->firstCol}) + ":" +
                                  cellName({o->lastRow, o->lastCol}));
    }
    // This runs before push_back, so `previous` is the merge that was last until now.
    m_mergeOrder.add(m, merges.empty() ? nullptr : &merges.back());
    merges.push_back(m);
    include(m.lastRow, m.lastCol);
}

void CellBlock::MergeOrder::add(const Merge& m, const Merge* previous) {
    ++count;
    // Once the order breaks, sorted stays false, and addMerge then checks every merge.
    sorted = sorted && (!previous || previous->firstRow <= m.firstRow);
    tallest = std::max(tallest, m.rows());
}

// Returns nullopt both for columns past the widths vector and for unset entries inside it.
std::optional<double> CellBlock::columnWidth(int col) const {
    if (col < 0 || col >= static_cast<int>(m_store.widths.size()))
        return std::nullopt;
    return m_store.widths[col];
}

void CellBlock::setColumnWidth(int col, double points) {
    // Row 0 is passed only so the column can go through the block check.
    checkBlockPosition(0, col);
    m_store.setWidth(col, points);
    include(0, col);
}

bool CellBlock::rowHasValue(int row) const {
    // Cells of kind Empty, which carry only a format, do not count.
    const detail::RowCells cells = m_store.row(row);
    return std::any_of(cells.begin(), cells.end(),
                       [](const detail::Cell& c) { return c.kind != CellValue::Kind::Empty; });
}

CellBlock CellBlock::rowsFrom(int first) const {
    // A negative `first` gives the whole block. A `first` at or past the end gives zero rows but
    // keeps the columns.
    first = std::clamp(first, 0, m_rows);
    CellBlock block;
    // share comes before copyCellsTo here, in the same order as in copyUsedRange.
    block.m_store.share(m_store);
    if (first < m_rows && m_columns > 0)
        m_store.copyCellsTo(block.m_store, first, 0, m_rows - 1, m_columns - 1, 0, 0);
    for (const Merge& m : m_store.merges) {
        if (m.lastRow < first)
            continue;
        // A merge straddling `first` is cut to start at row 0. Example: rows 0-2 with first 1
        // become rows 0-1. A one-column merge of rows 0-1 becomes a single cell and is dropped
        // below.
        const Merge kept{std::max(m.firstRow, first) - first, m.firstCol, m.lastRow - first, m.lastCol};
        if (kept.rows() > 1 || kept.columns() > 1)
            block.m_store.merges.push_back(kept);
    }
    block.m_store.widths = m_store.widths;
    // The new block's m_mergeOrder stays at count 0, so its first addMerge rebuilds the summary
    // over the copied merges.
    block.m_rows = m_rows - first;
    block.m_columns = m_columns;
    return block;
}

// ---- Worksheet ----------------------------------------------------------------------------

Worksheet::Worksheet(Workbook* book, std::string name)
    : m_book(book), m_name(std::move(name)), m_store(book->m_strings, book->m_formats) {}

void Worksheet::setName(const std::string& name) {
    // Passing `this` lets the sheet keep its own name in another case.
    std::string problem = m_book->nameProblem(name, this);
    if (!problem.empty())
        throw tabvance::Error(problem);
    // The old key is erased before the new one is inserted; in the other order, a rename that
    // changes only the case would erase the new entry.
    m_book->m_byName.erase(folded(m_name));
    m_name = name;
    m_book->m_byName[folded(m_name)] = this;
}

void Worksheet::select(CellRef cell) {
    checkPosition(cell.row, cell.col, ("Cannot select a cell on sheet " + inQuotes(m_name)).c_str());
    m_active = cell;
}

void Worksheet::select(std::string_view a1) {
    auto ref = parseCellName(a1);
    if (!ref)
        throw tabvance::Error("Cannot select " + inQuotes(a1) + " on sheet " + inQuotes(m_name) +
                              ": it is not a cell address such as A1");
    m_active = *ref;
}

void Worksheet::releaseCells() {
    // The extent returns to 1 x 1, the smallest a sheet reports.
    m_store.release();
    m_rowCount = 1;
    m_columnCount = 1;
}

void Worksheet::grow(int lastRow, int lastCol) {
    m_rowCount = std::max(m_rowCount, lastRow + 1);
    m_columnCount = std::max(m_columnCount, lastCol + 1);
}

void Worksheet::set(int row, int col, CellValue value, const CellFormat& format) {
    checkPosition(row, col, ("Sheet " + inQuotes(m_name)).c_str());
    checkNumber(value);
    bool cut = false;
    if (value.kind == CellValue::Kind::Text) {
        value.text = cleanCellText(value.text);
        // The byte size is tested first, so excelLength runs only for texts whose bytes exceed the
        // limit.
        if (value.text.size() > static_cast<std::size_t>(kMaxCellChars) &&
            excelLength(value.text) > static_cast<std::size_t>(kMaxCellChars)) {
            value.text = std::string(excelPrefix(value.text, kMaxCellChars));
            cut = true;
        }
    }
    // The cut text is stored and the extent grown before the throw, so a caller that catches the
    // error finds the cell already set.
    m_store.set(row, col, value, format);
    grow(row, col);
    if (cut)
        throw tabvance::Error("The text for cell " + cellName({row, col}) + " of sheet " + inQuotes(m_name) +
                              " was cut to " + groupDigits(kMaxCellChars) +
                              " characters, the most a cell can hold");
}

void Worksheet::setText(int row, int col, std::string_view text, const CellFormat& format,
                        const NumberLocale& locale) {
    TypedText typed = typedText(text, format, locale);
    set(row, col, std::move(typed.value), typed.format);
}

PasteReport Worksheet::pasteWhatFits(const CellBlock& block) {
    PasteReport report;
    if (block.rows() == 0 || block.columns() == 0)
        return report;
    const int r0 = m_active.row, c0 = m_active.col;
    // Example: with 1,048,576 rows, an active row of 1,048,570 and a 10-row block, 6 rows fit and
    // rowsCut is 4.
    const int rowsFit = std::min(block.rows(), kMaxRows - r0);
    const int colsFit = std::min(block.columns(), kMaxColumns - c0);
    report.rowsPasted = rowsFit;
    report.rowsCut = block.rows() - rowsFit;
    report.columnsCut = block.columns() - colsFit;
    const int lastRow = r0 + rowsFit - 1, lastCol = c0 + colsFit - 1;
    const Merge target{r0, c0, lastRow, lastCol};

    // The pasted rectangle replaces what was there, merges included.
    auto& merges = m_store.merges;
    // A sheet merge touching the target is removed whole, even the part that lies outside the
    // target.
    merges.erase(
        std::remove_if(merges.begin(), merges.end(), [&](const Merge& m) { return m.intersects(target); }),
        merges.end());
    m_store.clear(r0, c0, lastRow, lastCol);

    // Texts longer than a cell holds are cut after the copy; find them first.
    const detail::CellStore& src = block.m_store;
    // Over-long texts are found in the source before the copy; after it they are written again as
    // their prefix.
    std::vector<std::pair<int, int>> longTexts;
    // Rows beyond the source's row slots hold no cells.
    for (int r = 0; r < rowsFit && r < src.rowSlots(); ++r)
        for (const detail::Cell& c : src.row(r))
            if (c.col < colsFit && c.kind == CellValue::Kind::Text) {
                std::string_view t = src.pool()->get(c.text);
                if (t.size() > static_cast<std::size_t>(kMaxCellChars) &&
                    excelLength(t) > static_cast<std::size_t>(kMaxCellChars))
                    longTexts.emplace_back(r, c.col);
            }
    src.copyCellsTo(m_store, 0, 0, rowsFit - 1, colsFit - 1, r0, c0);
    for (auto [r, c] : longTexts) {
        CellView v = src.view(r, c);
        // internFormat maps the source's format into the sheet's format table.
        m_store.setText(r0 + r, c0 + c, excelPrefix(v.text, kMaxCellChars),
                        m_store.internFormat(src.formatAt(v.format)));
    }
    report.cellsCut = static_cast<long long>(longTexts.size());

    for (const Merge& m : src.merges) {
        // Merges are clipped at the last pasted row and column. Example: a merge over block rows
        // 0-9 with 6 rows fitting covers r0 to r0+5 and counts in mergesCut; a merge clipped down
        // to one cell is counted but not kept.
        Merge moved{m.firstRow + r0, m.firstCol + c0, std::min(m.lastRow + r0, lastRow),
                    std::min(m.lastCol + c0, lastCol)};
        if (moved.firstRow > lastRow || moved.firstCol > lastCol)
            continue; // wholly outside: its cells were cut and counted as rows or columns
        if (moved.lastRow != m.lastRow + r0 || moved.lastCol != m.lastCol + c0)
            ++report.mergesCut;
        if (moved.rows() > 1 || moved.columns() > 1)
            merges.push_back(moved);
    }
    // Widths go through setColumnWidth, so each one is checked against the sheet columns.
    for (int c = 0; c < colsFit && c < static_cast<int>(src.widths.size()); ++c)
        if (src.widths[c])
            setColumnWidth(c0 + c, *src.widths[c]);
    grow(lastRow, lastCol);
    return report;
}

std::optional<Merge> Worksheet::usedRange() const {
    auto box = m_store.valueBounds();
    if (!box)
        return std::nullopt;
    // Widen to whole merges so that a copy never splits one.
    for (bool changed = true; changed;) {
        changed = false;
        for (const Merge& m : m_store.merges) {
            if (!m.intersects(*box))
                continue;
            Merge wider{std::min(box->firstRow, m.firstRow), std::min(box->firstCol, m.firstCol),
                        std::max(box->lastRow, m.lastRow), std::max(box->lastCol, m.lastCol)};
            if (!(wider == *box)) {
                *box = wider;
                changed = true;
            }
        }
    }
    return box;
}

CellBlock Worksheet::copyUsedRange() const {
    CellBlock block;
    auto range = usedRange();
    if (!range)
        return block;
    block.m_store.share(m_store);
    m_store.copyCellsTo(block.m_store, range->firstRow, range->firstCol, range->lastRow, range->lastCol, 0,
                        0);
    // After usedRange every merge that touches the range lies inside it, so these offsets are
    // never negative.
    for (const Merge& m : m_store.merges)
        if (m.intersects(*range))
            block.m_store.merges.push_back({m.firstRow - range->firstRow, m.firstCol - range->firstCol,
                                            m.lastRow - range->firstRow, m.lastCol - range->firstCol});
    for (int c = range->firstCol; c <= range->lastCol && c < static_cast<int>(m_store.widths.size()); ++c)
        if (m_store.widths[c])
            block.setColumnWidth(c - range->firstCol, *m_store.widths[c]);
    // The size is set from the range, since copyCellsTo does not grow the block.
    block.m_rows = range->rows();
    block.m_columns = range->columns();
    return block;
}

const Merge* Worksheet::mergeAt(int row, int col) const {
    // Returns the first merge in the list that covers the cell.
    for (const Merge& m : m_store.merges)
        if (m.contains(row, col))
            return &m;
    return nullptr;
}

double Worksheet::columnWidth(int col) const {
    if (col >= 0 && col < static_cast<int>(m_store.widths.size()) && m_store.widths[col])
        return *m_store.widths[col];
    return kDefaultColumnWidth;
}

void Worksheet::setColumnWidth(int col, double points) {
    checkPosition(0, col, ("Sheet " + inQuotes(m_name)).c_str());
    m_store.setWidth(col, points);
}

// ---- Workbook -----------------------------------------------------------------------------

Workbook::Workbook() {
    // The constructor is private (Workbook is a friend), so the sheet is made with new, not
    // make_unique.
    m_sheets.push_back(std::unique_ptr<Worksheet>(new Worksheet(this, "Sheet1")));
    m_byName.emplace(folded("Sheet1"), m_sheets.back().get());
    // With the counter at 1, the first addSheet tries "Sheet2".
    m_lastDefaultNumber = 1;
}

Worksheet& Workbook::sheet(int index0) {
    // The non-const form forwards to the const one, so both share the same range check.
    return const_cast<Worksheet&>(static_cast<const Workbook*>(this)->sheet(index0));
}

const Worksheet& Workbook::sheet(int index0) const {
    if (index0 < 0 || index0 >= sheetCount())
        throw tabvance::Error("The workbook has no sheet number " + std::to_string(index0 + 1) + " (it has " +
                              std::to_string(sheetCount()) + ")");
    return *m_sheets[index0];
}

void Workbook::activate(int index0) {
    // When the index is out of range this throws, and m_active keeps its old value.
    sheet(index0); // range check
    m_active = index0;
}

int Workbook::indexOf(const Worksheet& s) const {
    for (int i = 0; i < sheetCount(); ++i)
        if (m_sheets[i].get() == &s)
            return i;
    return -1;
}

Worksheet* Workbook::findSheet(std::string_view name) {
    const auto it = m_byName.find(folded(name));
    return it == m_byName.end() ? nullptr : it->second;
}

void Workbook::releaseTexts() {
    // Any sheet still holding a cell ends the call with nothing changed.
    for (const auto& s : m_sheets)
        if (s->m_store.hasCells())
            return;
    // A store is built only to create the new pool. The format table stays the workbook's own.
    const detail::CellStore fresh(std::make_shared<detail::StringPool>(), m_formats);
    m_strings = fresh.pool();
    for (const auto& s : m_sheets)
        s->m_store.share(fresh);
}

Worksheet& Workbook::addSheet() {
    // Numbering continues from the counter. Example: with the counter at 3 and a sheet named
    // "Sheet4", the new sheet is "Sheet5" and the counter becomes 5.
    int n = m_lastDefaultNumber + 1;
    while (findSheet("Sheet" + std::to_string(n)))
        ++n;
    m_lastDefaultNumber = n;
    auto sheet = std::unique_ptr<Worksheet>(new Worksheet(this, "Sheet" + std::to_string(n)));
    Worksheet& added = *sheet;
    // The new sheet takes the active index and the old active sheet moves one place on, so
    // m_active, unchanged, now names the new sheet.
    m_sheets.insert(m_sheets.begin() + m_active, std::move(sheet));
    m_byName.emplace(folded(added.name()), &added);
    // m_active now points at the new sheet, which stands where the active one stood.
    return added;
}

std::string Workbook::nameProblem(std::string_view name, const Worksheet* self) const {
    const std::string shown = inQuotes(name);
    // The checks run in order and the first failure is returned, so a name with several faults
    // reports only one. The clash check comes last.
    if (name.empty())
        return "A sheet name cannot be empty";
    // When cleanCellText changes the name, the name held something that cleaning removes.
    if (cleanCellText(name) != name)
        return "The sheet name " + shown + " contains a control character or is not valid text";
    // Newline and tab are refused here as well, whatever cleanCellText keeps.
    if (name.find('\n') != std::string_view::npos || name.find('\t') != std::string_view::npos)
        return "The sheet name " + shown + " contains a control character or is not valid text";
    if (excelLength(name) > static_cast<std::size_t>(kMaxSheetNameChars))
        return "The sheet name " + shown + " is longer than " + std::to_string(kMaxSheetNameChars) +
               " characters";
    for (char c : std::string_view("[]:*?/\\"))
        if (name.find(c) != std::string_view::npos)
            return "The sheet name " + shown + " contains the character " + std::string(1, c) +
                   ", which a sheet name cannot contain (none of [ ] : * ? / \\)";
    // The name cannot be empty here, since that was returned earlier, so front() and back() are
    // valid.
    if (name.front() == '\'' || name.back() == '\'')
        return "The sheet name " + shown + " begins or ends with an apostrophe, which a sheet name cannot";
    // "History" is refused in any case, such as "HISTORY".
    if (sameName(name, "History"))
        return "The sheet name " + shown + " is reserved: a sheet cannot be named History";
    if (const auto it = m_byName.find(folded(name)); it != m_byName.end() && it->second != self)
        return "The sheet name " + shown + " is already taken by the sheet " + inQuotes(it->second->name()) +
               " (names are compared regardless of case)";
    return {};
}

} // namespace tabvance::office
