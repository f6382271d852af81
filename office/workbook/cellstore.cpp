/*
 * Keeps a sheet's cells in one array of compact Cell records: each row owns a slot (offset, size,
 * capacity) into that array, its cells sorted by column, while texts and formats are replaced by
 * indices into a StringPool and FormatTable that several stores may share through shared_ptr.
 * Writes go through set and the typed setters into put, which finds the column by binary search
 * and asks reserveRow for room. reserveRow grows the last row in place or moves a row to the end
 * of the array, counting the room it leaves behind in m_unused until compact rebuilds the array.
 * copyCellsTo moves a rectangle between stores, re-interning texts and formats only when the pools
 * or tables differ; share must come before any cell is stored.
 */
#include "office/workbook/cellstore.h"

#include "common/error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tabvance::office::detail {

namespace {

// Equal texts always get equal 32-bit hashes; intern picks the slot from the low bits and keeps
// all 32 beside the index, so a differing hash skips the text comparison.
std::uint32_t hashText(std::string_view s) {
    // FNV-1a: short strings dominate, and it is cheap.
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    // FNV leaves similar texts ("r1c2", "r1c3") close together in the low bits that pick the
    // slot; a final avalanche spreads them so that linear probing stays short.
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

} // namespace

// ---- StringPool ---------------------------------------------------------------------------

// A sheet with a few dozen texts is the common case: the table starts small and doubles.
StringPool::StringPool() { m_table.assign(16, 0); }

// Copies the text into pool memory and returns a pointer that stays put: chunks and large blocks
// are only ever appended, never moved or freed. The copy has no terminating zero; m_len keeps the
// length. Empty text uses no memory.
const char* StringPool::store(std::string_view text) {
    if (text.empty())
        return "";
    // Chunks start at 512 bytes and double up to kChunk: every sheet and every copied block has
    // a pool of its own, and a run with thousands of small tables would otherwise hold a full,
    // mostly empty chunk for each of them (gigabytes for a few thousand sheets; every page
    // touched is a page fault).
    const auto chunkSize = [](std::size_t index) {
        // Chunk 0 is 512 bytes, chunk 1 1024, chunk 3 4096, up to kChunk; the inner min caps the
        // shift so it cannot overflow.
        return std::min(kChunk, std::size_t{512} << std::min<std::size_t>(index, 20));
    };
    // False when there is no chunk yet.
    const bool fits = !m_chunks.empty() && m_chunkUsed + text.size() <= chunkSize(m_chunks.size() - 1);
    // A text over a quarter of kChunk, or over a quarter of the chunk that would have to be
    // opened, gets its own block so it does not open a chunk and strand most of it. With no chunks
    // the next is 512 bytes: a 200-byte text (over 128) goes to m_large, a 100-byte text opens the
    // chunk.
    if (text.size() > kChunk / 4 || (!fits && text.size() > chunkSize(m_chunks.size()) / 4)) {
        auto own = std::unique_ptr<char[]>(new char[text.size()]);
        std::memcpy(own.get(), text.data(), text.size());
        m_chunkBytes += text.size();
        m_large.push_back(std::move(own));
        return m_large.back().get();
    }
    // Whatever is left of the previous chunk stays unused; m_chunkUsed then counts within the new
    // chunk.
    if (!fits) {
        const std::size_t size = chunkSize(m_chunks.size());
        m_chunks.push_back(std::unique_ptr<char[]>(new char[size]));
        m_chunkBytes += size;
        m_chunkUsed = 0;
    }
    char* p = m_chunks.back().get() + m_chunkUsed;
    std::memcpy(p, text.data(), text.size());
    m_chunkUsed += text.size();
    return p;
}

// Entries carry their hash in the high half, so reinsertion reads no text. The table size stays a
// power of two (16, 32, ...), which makes the mask a modulo.
void StringPool::grow() {
    std::vector<std::uint64_t> table(m_table.size() * 2, 0);
    std::size_t mask = table.size() - 1;
    for (std::uint64_t entry : m_table) {
        if (!entry)
            continue;
        std::size_t slot = static_cast<std::uint32_t>(entry >> 32) & mask;
        while (table[slot])
            slot = (slot + 1) & mask;
        table[slot] = entry;
    }
    m_table.swap(table);
}

// Equal texts get the same index; indices run densely from 0 in order of first appearance. Slots
// store index + 1 because 0 marks an empty slot, where probing stops.
std::uint32_t StringPool::intern(std::string_view text) {
    const std::uint32_t h = hashText(text);
    const std::size_t mask = m_table.size() - 1;
    std::size_t slot = h & mask;
    // Slots keep the hash beside the index: most probes end without touching the texts.
    while (std::uint64_t entry = m_table[slot]) {
        if (static_cast<std::uint32_t>(entry >> 32) == h) {
            auto i = static_cast<std::uint32_t>(entry) - 1;
            if (m_len[i] == text.size() && std::memcmp(m_ptr[i], text.data(), text.size()) == 0)
                return i;
        }
        slot = (slot + 1) & mask;
    }
    // Keeps index + 1 below the 32-bit maximum so it fits the low half of an entry and never wraps
    // to 0, the empty mark.
    if (m_ptr.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        throw tabvance::Error("The workbook holds more different texts than it can store");
    auto index = static_cast<std::uint32_t>(m_ptr.size());
    m_ptr.push_back(store(text));
    m_len.push_back(static_cast<std::uint32_t>(text.size()));
    // slot is the empty slot where the probe stopped.
    m_table[slot] = (static_cast<std::uint64_t>(h) << 32) | (index + 1u);
    // With 16 slots the 10th text gives 50 > 48 and the table doubles to 32; the 9th gives 45 and
    // does not.
    if (m_ptr.size() * 5 > m_table.size() * 3) // load at most 0.6
        grow();
    return index;
}

// Counts capacity, not size, so room reserved but not yet used is included.
std::size_t StringPool::bytesUsed() const {
    return m_chunkBytes + m_ptr.capacity() * sizeof(const char*) + m_len.capacity() * sizeof(std::uint32_t) +
           m_table.capacity() * sizeof(std::uint64_t) +
           (m_chunks.capacity() + m_large.capacity()) * sizeof(void*);
}

// ---- FormatTable --------------------------------------------------------------------------

FormatTable::FormatTable() {
    // Index 0 is the default format from the start, which put relies on when it removes a cell
    // that is empty with format 0.
    m_formats.emplace_back();
    m_index.emplace(m_formats.back(), 0);
}

// Equal formats share one index; entries are never removed, so an index once handed out stays
// valid.
std::uint32_t FormatTable::intern(const CellFormat& format) {
    auto it = m_index.find(format);
    if (it != m_index.end())
        return it->second;
    auto index = static_cast<std::uint32_t>(m_formats.size());
    m_formats.push_back(format);
    m_index.emplace(format, index);
    return index;
}

// ---- CellStore ----------------------------------------------------------------------------

CellStore::CellStore() : m_pool(std::make_shared<StringPool>()), m_formats(std::make_shared<FormatTable>()) {}

// Text and format indices of the cells are meaningful only against these two tables.
CellStore::CellStore(std::shared_ptr<StringPool> pool, std::shared_ptr<FormatTable> formats)
    : m_pool(std::move(pool)), m_formats(std::move(formats)) {}

// Relies on each row being sorted by column without duplicates, as put keeps it. The pointer is
// invalid after any write that can move m_cells.
const Cell* CellStore::find(int row, int col) const {
    const RowCells cells = this->row(row);
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const Cell& c, int column) { return c.col < column; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

Cell* CellStore::find(int row, int col) {
    return const_cast<Cell*>(static_cast<const CellStore*>(this)->find(row, col));
}

// The text view points into pool storage, which is never moved. A format-only cell gives kind
// Empty with its format set.
CellView CellStore::view(int row, int col) const {
    const Cell* c = find(row, col);
    if (!c)
        return {};
    CellView v;
    v.kind = c->kind;
    v.format = c->format;
    if (c->kind == CellValue::Kind::Text)
        v.text = m_pool->get(c->text);
    else if (c->kind == CellValue::Kind::Number || c->kind == CellValue::Kind::Boolean)
        v.number = c->number;
    return v;
}

// nullopt both for a missing cell and for one that carries only a format.
std::optional<CellValue> CellStore::value(int row, int col) const {
    CellView v = view(row, col);
    if (v.empty())
        return std::nullopt;
    return v.value();
}

// A missing cell reads as format 0, the default.
const CellFormat& CellStore::format(int row, int col) const {
    const Cell* c = find(row, col);
    return m_formats->get(c ? c->format : 0);
}

// Grows capacity by at least half: with capacity 1000, size 1001 reserves 1500. The limit follows
// from RowSlot offsets being 32-bit.
void CellStore::growCells(std::size_t size) {
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw tabvance::Error("The sheet holds more cells than it can store");
    // Half as much again, not twice: the array of a sheet of a million rows is its largest block.
    if (size > m_cells.capacity())
        m_cells.reserve(std::max(size, m_cells.capacity() + m_cells.capacity() / 2));
    m_cells.resize(size);
}

// Packs rows in slot order and trims each capacity to its size, dropping room left by moved rows.
// Afterwards no row has spare room, and every Cell pointer is invalid.
void CellStore::compact() {
    std::vector<Cell> cells;
    cells.reserve(m_cellCount);
    for (RowSlot& s : m_slots) {
        const std::size_t at = cells.size();
        cells.insert(cells.end(), m_cells.begin() + s.offset, m_cells.begin() + s.offset + s.size);
        s.offset = static_cast<std::uint32_t>(at);
        s.capacity = s.size;
    }
    m_cells.swap(cells);
    m_unused = 0;
}

// Creates slots with no room for any missing rows up to r. exact gives just the needed room;
// otherwise room doubles: capacity 0, needed 1 gives 1; capacity 4, needed 5 gives 8.
CellStore::RowSlot& CellStore::reserveRow(int r, std::size_t needed, bool exact) {
    if (r >= rowSlots())
        m_slots.resize(static_cast<std::size_t>(r) + 1);
    RowSlot& s = m_slots[static_cast<std::size_t>(r)];
    if (needed <= s.capacity)
        return s;
    // Capacity is 16-bit, so a row holds at most 65535 cells.
    constexpr std::size_t kMostInRow = std::numeric_limits<std::uint16_t>::max();
    if (needed > kMostInRow)
        throw std::logic_error("CellStore: a row of more cells than a block has columns");
    const std::size_t capacity =
        exact ? needed : std::min(kMostInRow, std::max<std::size_t>(needed, 2u * s.capacity));
    const bool last = s.capacity > 0 && s.offset + s.capacity == m_cells.size();
    // Compacts when dead room, counting this row's old room about to be abandoned, would exceed
    // half the array and 1024 cells: array 3000, unused 1400, row capacity 200 gives 3200 > 3000.
    // The last row is exempt because it grows without leaving room.
    if (!last && (m_unused + s.capacity) * 2 > m_cells.size() && m_unused + s.capacity > 1024)
        compact();
    // Checked again because compaction changes offsets and can leave this row last.
    if (s.capacity > 0 && s.offset + s.capacity == m_cells.size()) {
        growCells(s.offset + capacity); // the last row grows where it stands
    } else {
        const std::size_t at = m_cells.size();
        growCells(at + capacity);
        // Copies by index after growCells, since growing may reallocate; the old room is counted
        // as unused.
        std::copy_n(m_cells.begin() + s.offset, s.size, m_cells.begin() + static_cast<std::ptrdiff_t>(at));
        m_unused += s.capacity;
        s.offset = static_cast<std::uint32_t>(at);
    }
    s.capacity = static_cast<std::uint16_t>(capacity);
    return s;
}

// An empty cell with format 0 removes the cell; an empty cell with another format is kept as a
// format-only cell. The row's view is used only before reserveRow, which may move the row.
void CellStore::put(int row, Cell cell) {
    const bool remove = cell.kind == CellValue::Kind::Empty && cell.format == 0;
    const RowCells cells = this->row(row);
    auto it = std::lower_bound(cells.begin(), cells.end(), static_cast<int>(cell.col),
                               [](const Cell& c, int column) { return c.col < column; });
    const auto at = static_cast<std::size_t>(it - cells.begin());
    if (it != cells.end() && it->col == cell.col) {
        RowSlot& s = m_slots[static_cast<std::size_t>(row)];
        Cell* first = m_cells.data() + s.offset;
        if (remove) {
            std::copy(first + at + 1, first + s.size, first + at);
            --s.size;
            --m_cellCount;
        } else {
            first[at] = cell;
        }
        return;
    }
    if (remove)
        return;
    RowSlot& s = reserveRow(row, cells.size() + 1, false);
    Cell* first = m_cells.data() + s.offset;
    // Shifts the tail right by one into the room reserveRow ensured.
    std::copy_backward(first + at, first + s.size, first + s.size + 1);
    first[at] = cell;
    ++s.size;
    ++m_cellCount;
}

// An empty text becomes a format-only cell, or removes the cell when the format is 0. The column
// is cut to 16 bits.
void CellStore::setText(int row, int col, std::string_view cleanText, std::uint32_t format) {
    Cell c{};
    c.col = static_cast<std::uint16_t>(col);
    c.format = format;
    if (cleanText.empty()) {
        c.kind = CellValue::Kind::Empty;
    } else {
        c.kind = CellValue::Kind::Text;
        c.text = m_pool->intern(cleanText);
    }
    put(row, c);
}

void CellStore::setNumber(int row, int col, double number, std::uint32_t format) {
    Cell c{};
    c.col = static_cast<std::uint16_t>(col);
    c.format = format;
    c.kind = CellValue::Kind::Number;
    c.number = number;
    put(row, c);
}

void CellStore::setBoolean(int row, int col, bool value, std::uint32_t format) {
    Cell c{};
    c.col = static_cast<std::uint16_t>(col);
    c.format = format;
    c.kind = CellValue::Kind::Boolean;
    c.number = value ? 1.0 : 0.0;
    put(row, c);
}

// The format is interned first, so even clearing a cell adds its format to the table.
void CellStore::set(int row, int col, const CellValue& value, const CellFormat& format) {
    std::uint32_t f = m_formats->intern(format);
    switch (value.kind) {
        case CellValue::Kind::Text:
            setText(row, col, value.text, f);
            break;
        case CellValue::Kind::Number:
            setNumber(row, col, value.number, f);
            break;
        case CellValue::Kind::Boolean:
            // Any nonzero number reads as true.
            setBoolean(row, col, value.number != 0, f);
            break;
        case CellValue::Kind::Empty:
            setText(row, col, {}, f);
            break;
    }
}

// Rows past the last slot are skipped; the freed room stays with each row as capacity and is not
// added to m_unused.
void CellStore::clear(int firstRow, int firstCol, int lastRow, int lastCol) {
    for (int r = std::max(firstRow, 0); r <= lastRow && r < rowSlots(); ++r) {
        RowSlot& s = m_slots[static_cast<std::size_t>(r)];
        Cell* begin = m_cells.data() + s.offset;
        Cell* end = begin + s.size;
        Cell* first =
            std::lower_bound(begin, end, firstCol, [](const Cell& c, int column) { return c.col < column; });
        Cell* last =
            std::upper_bound(first, end, lastCol, [](int column, const Cell& c) { return column < c.col; });
        const auto removed = static_cast<std::size_t>(last - first);
        std::copy(last, end, first);
        s.size = static_cast<std::uint16_t>(s.size - removed);
        m_cellCount -= removed;
    }
}

// Replaces row r with exact room. The cells are copied as they are, so their text and format
// indices must belong to this store's pool and table, and they must be sorted by column.
void CellStore::adoptRow(int r, RowCells cells) {
    if (r < rowSlots())
        m_cellCount -= m_slots[static_cast<std::size_t>(r)].size;
    RowSlot& s = reserveRow(r, cells.size(), true);
    std::copy(cells.begin(), cells.end(), m_cells.begin() + s.offset);
    s.size = static_cast<std::uint16_t>(cells.size());
    m_cellCount += cells.size();
}

// Format-only cells are ignored; nullopt when no cell holds a value. Rows come in order, so
// lastRow is simply overwritten: values at (1,1) and (4,3) give {1, 1, 4, 3}.
std::optional<Merge> CellStore::valueBounds() const {
    std::optional<Merge> box;
    for (int r = 0; r < rowSlots(); ++r) {
        for (const Cell& c : row(r)) {
            if (c.kind == CellValue::Kind::Empty)
                continue;
            if (!box) {
                box = Merge{r, c.col, r, c.col};
            } else {
                box->firstCol = std::min<int>(box->firstCol, c.col);
                box->lastCol = std::max<int>(box->lastCol, c.col);
                box->lastRow = r;
            }
        }
    }
    return box;
}

// Refuses once cells exist, because their indices refer to the old pool and table.
void CellStore::share(const CellStore& other) {
    if (m_cellCount != 0)
        throw std::logic_error("CellStore::share on a store that holds cells");
    m_pool = other.m_pool;
    m_formats = other.m_formats;
}

// Cells of the rectangle, format-only ones included, land at the same offsets from dstRow and
// dstCol, replacing cells there; other target cells stay.
void CellStore::copyCellsTo(CellStore& dst, int firstRow, int firstCol, int lastRow, int lastCol, int dstRow,
                            int dstCol) const {
    bool samePool = dst.m_pool == m_pool;
    bool sameFormats = dst.m_formats == m_formats;
    std::vector<std::uint32_t> formatMap;
    // Each source format is translated once; the maximum value marks one not yet mapped, and 0
    // maps to 0 because both tables begin with the default.
    auto mapFormat = [&](std::uint32_t f) -> std::uint32_t {
        if (sameFormats || f == 0)
            return f;
        if (formatMap.size() <= f)
            formatMap.resize(f + 1, std::numeric_limits<std::uint32_t>::max());
        if (formatMap[f] == std::numeric_limits<std::uint32_t>::max())
            formatMap[f] = dst.m_formats->intern(m_formats->get(f));
        return formatMap[f];
    };
    // An empty target (a new sheet or block) gets its rows and cells at once, not by growing: a
    // sheet of many short lines would otherwise keep up to half as much room again as it uses.
    // A target that already holds rows grows as usual, so that many pastes below each other
    // stay linear.
    const int copiedRows = std::min(lastRow, rowSlots() - 1) - firstRow + 1;
    const auto cellsOf = [&](int r) {
        const RowCells src = row(r);
        auto first = std::lower_bound(src.begin(), src.end(), firstCol,
                                      [](const Cell& c, int column) { return c.col < column; });
        auto last = std::upper_bound(first, src.end(), lastCol,
                                     [](int column, const Cell& c) { return column < c.col; });
        return std::make_pair(first, last);
    };
    if (copiedRows > 0 && dst.m_slots.empty()) {
        std::size_t cells = 0;
        for (int r = firstRow; r <= lastRow && r < rowSlots(); ++r) {
            const auto [first, last] = cellsOf(r);
            cells += static_cast<std::size_t>(last - first);
        }
        dst.m_slots.reserve(static_cast<std::size_t>(dstRow) + static_cast<std::size_t>(copiedRows));
        dst.m_cells.reserve(cells);
    }
    for (int r = firstRow; r <= lastRow && r < rowSlots(); ++r) {
        const auto [first, last] = cellsOf(r);
        if (first == last)
            continue;
        const int targetRow = dstRow + (r - firstRow);
        const RowCells out = dst.row(targetRow);
        const auto map = [&](Cell c) {
            c.col = static_cast<std::uint16_t>(dstCol + (c.col - firstCol));
            c.format = mapFormat(c.format);
            if (c.kind == CellValue::Kind::Text && !samePool)
                c.text = dst.m_pool->intern(m_pool->get(c.text));
            return c;
        };
        // When the target row is empty or ends left of the first copied cell, the cells are
        // appended in order; otherwise each goes through put to keep order and replace overlaps.
        if (out.empty() || out.back().col < dstCol + (first->col - firstCol)) {
            const auto n = static_cast<std::size_t>(last - first);
            RowSlot& s = dst.reserveRow(targetRow, out.size() + n, out.empty());
            // Taken after reserveRow, which may have moved the row; cells go into the room past
            // s.size.
            Cell* to = dst.m_cells.data() + s.offset + s.size;
            for (auto it = first; it != last; ++it)
                *to++ = map(*it);
            s.size = static_cast<std::uint16_t>(s.size + n);
            dst.m_cellCount += n;
        } else {
            for (auto it = first; it != last; ++it)
                dst.put(targetRow, map(*it));
        }
    }
}

// Swapping with empty vectors frees the capacity that clear would keep. Pool and format table
// stay, since they may be shared.
void CellStore::release() {
    std::vector<RowSlot>().swap(m_slots);
    std::vector<Cell>().swap(m_cells);
    std::vector<Merge>().swap(merges);
    std::vector<std::optional<double>>().swap(widths);
    m_unused = 0;
    m_cellCount = 0;
}

// Rejects NaN, infinities and negatives; columns skipped over get no width.
void CellStore::setWidth(int col, double points) {
    if (!std::isfinite(points) || points < 0)
        throw tabvance::Error("A column cannot be " + std::to_string(points) + " points wide");
    if (static_cast<int>(widths.size()) <= col)
        widths.resize(static_cast<std::size_t>(col) + 1);
    widths[col] = points;
}

// An estimate: a shared pool is counted in full by each store, and the format table as two copies
// of each format plus a fixed amount per entry.
std::size_t CellStore::bytesUsed() const {
    std::size_t bytes = m_slots.capacity() * sizeof(RowSlot) + m_cells.capacity() * sizeof(Cell);
    bytes += m_pool->bytesUsed();
    bytes += m_formats->size() * (sizeof(CellFormat) * 2 + 32);
    bytes += merges.capacity() * sizeof(Merge) + widths.capacity() * sizeof(std::optional<double>);
    return bytes;
}

} // namespace tabvance::office::detail
