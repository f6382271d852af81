#include "office/workbook/cellstore.h"

#include "common/error.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tabvance::office::detail {

namespace {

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

template <class T>
void hashCombine(std::size_t& seed, const T& v) {
    seed ^= std::hash<T>()(v) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

} // namespace

// ---- StringPool ---------------------------------------------------------------------------

// A sheet with a few dozen texts is the common case: the table starts small and doubles.
StringPool::StringPool() { m_table.assign(16, 0); }

const char* StringPool::store(std::string_view text) {
    if (text.empty())
        return "";
    // Chunks start at 512 bytes and double up to kChunk: every sheet and every copied block has
    // a pool of its own, and a run with thousands of small tables would otherwise hold a full,
    // mostly empty chunk for each of them (gigabytes for a few thousand sheets; every page
    // touched is a page fault).
    const auto chunkSize = [](std::size_t index) {
        return std::min(kChunk, std::size_t{512} << std::min<std::size_t>(index, 20));
    };
    const bool fits = !m_chunks.empty() && m_chunkUsed + text.size() <= chunkSize(m_chunks.size() - 1);
    if (text.size() > kChunk / 4 || (!fits && text.size() > chunkSize(m_chunks.size()) / 4)) {
        auto own = std::unique_ptr<char[]>(new char[text.size()]);
        std::memcpy(own.get(), text.data(), text.size());
        m_chunkBytes += text.size();
        m_large.push_back(std::move(own));
        return m_large.back().get();
    }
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
    if (m_ptr.size() >= std::numeric_limits<std::uint32_t>::max() - 1)
        throw tabvance::Error("The workbook holds more different texts than it can store");
    auto index = static_cast<std::uint32_t>(m_ptr.size());
    m_ptr.push_back(store(text));
    m_len.push_back(static_cast<std::uint32_t>(text.size()));
    m_table[slot] = (static_cast<std::uint64_t>(h) << 32) | (index + 1u);
    if (m_ptr.size() * 5 > m_table.size() * 3) // load at most 0.6
        grow();
    return index;
}

std::size_t StringPool::bytesUsed() const {
    return m_chunkBytes + m_ptr.capacity() * sizeof(const char*) +
           m_len.capacity() * sizeof(std::uint32_t) + m_table.capacity() * sizeof(std::uint64_t) +
           (m_chunks.capacity() + m_large.capacity()) * sizeof(void*);
}

// ---- FormatTable --------------------------------------------------------------------------

std::size_t FormatTable::Hash::operator()(const CellFormat& f) const {
    std::size_t seed = 0;
    hashCombine(seed, (f.bold ? 1u : 0u) | (f.italic ? 2u : 0u) | (f.underline ? 4u : 0u) |
                          (f.wrap ? 8u : 0u) | (static_cast<unsigned>(f.hAlign) << 4) |
                          (static_cast<unsigned>(f.vAlign) << 8));
    hashCombine(seed, f.fontColor.value_or(0xFF000000u));
    hashCombine(seed, f.fill.value_or(0xFF000000u));
    for (const Border* b : {&f.top, &f.bottom, &f.left, &f.right})
        hashCombine(seed, (static_cast<std::uint64_t>(b->style) << 32) | b->color);
    hashCombine(seed, f.numberFormat);
    return seed;
}

FormatTable::FormatTable() {
    m_formats.emplace_back();
    m_index.emplace(m_formats.back(), 0);
}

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

CellStore::CellStore()
    : m_pool(std::make_shared<StringPool>()), m_formats(std::make_shared<FormatTable>()) {}

CellStore::CellStore(std::shared_ptr<StringPool> pool, std::shared_ptr<FormatTable> formats)
    : m_pool(std::move(pool)), m_formats(std::move(formats)) {}

const Cell* CellStore::find(int row, int col) const {
    if (row < 0 || row >= rowSlots())
        return nullptr;
    const Row& r = m_rows[row];
    auto it = std::lower_bound(r.begin(), r.end(), col,
                               [](const Cell& c, int column) { return c.col < column; });
    return it != r.end() && it->col == col ? &*it : nullptr;
}

Cell* CellStore::find(int row, int col) {
    return const_cast<Cell*>(static_cast<const CellStore*>(this)->find(row, col));
}

CellView CellStore::view(int row, int col) const {
    const Cell* c = find(row, col);
    if (!c)
        return {};
    CellView v;
    v.kind = c->kind;
    v.format = c->format;
    if (c->kind == CellValue::Kind::Text)
        v.text = m_pool->get(c->text);
    else if (c->kind == CellValue::Kind::Number)
        v.number = c->number;
    return v;
}

std::optional<CellValue> CellStore::value(int row, int col) const {
    CellView v = view(row, col);
    if (v.empty())
        return std::nullopt;
    return v.value();
}

const CellFormat& CellStore::format(int row, int col) const {
    const Cell* c = find(row, col);
    return m_formats->get(c ? c->format : 0);
}

Row& CellStore::rowForWrite(int r) {
    if (r >= rowSlots())
        m_rows.resize(static_cast<std::size_t>(r) + 1);
    return m_rows[r];
}

void CellStore::put(int row, Cell cell) {
    Row& r = rowForWrite(row);
    auto it = std::lower_bound(r.begin(), r.end(), static_cast<int>(cell.col),
                               [](const Cell& c, int column) { return c.col < column; });
    bool remove = cell.kind == CellValue::Kind::Empty && cell.format == 0;
    if (it != r.end() && it->col == cell.col) {
        if (remove) {
            r.erase(it);
            --m_cellCount;
        } else {
            *it = cell;
        }
    } else if (!remove) {
        r.insert(it, cell);
        ++m_cellCount;
    }
}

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

void CellStore::set(int row, int col, const CellValue& value, const CellFormat& format) {
    std::uint32_t f = m_formats->intern(format);
    switch (value.kind) {
    case CellValue::Kind::Text: setText(row, col, value.text, f); break;
    case CellValue::Kind::Number: setNumber(row, col, value.number, f); break;
    case CellValue::Kind::Empty: setText(row, col, {}, f); break;
    }
}

void CellStore::clear(int firstRow, int firstCol, int lastRow, int lastCol) {
    for (int r = firstRow; r <= lastRow && r < rowSlots(); ++r) {
        Row& row = m_rows[r];
        auto first = std::lower_bound(row.begin(), row.end(), firstCol,
                                      [](const Cell& c, int column) { return c.col < column; });
        auto last = std::upper_bound(first, row.end(), lastCol,
                                     [](int column, const Cell& c) { return column < c.col; });
        m_cellCount -= static_cast<std::size_t>(last - first);
        row.erase(first, last);
    }
}

void CellStore::adoptRow(int r, Row&& cells) {
    Row& row = rowForWrite(r);
    m_cellCount -= row.size();
    row = std::move(cells);
    m_cellCount += row.size();
}

std::optional<Merge> CellStore::valueBounds() const {
    std::optional<Merge> box;
    for (int r = 0; r < rowSlots(); ++r) {
        for (const Cell& c : m_rows[r]) {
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

void CellStore::share(const CellStore& other) {
    if (m_cellCount != 0)
        throw std::logic_error("CellStore::share on a store that holds cells");
    m_pool = other.m_pool;
    m_formats = other.m_formats;
}

void CellStore::copyCellsTo(CellStore& dst, int firstRow, int firstCol, int lastRow, int lastCol,
                            int dstRow, int dstCol) const {
    bool samePool = dst.m_pool == m_pool;
    bool sameFormats = dst.m_formats == m_formats;
    std::vector<std::uint32_t> formatMap;
    auto mapFormat = [&](std::uint32_t f) -> std::uint32_t {
        if (sameFormats || f == 0)
            return f;
        if (formatMap.size() <= f)
            formatMap.resize(f + 1, std::numeric_limits<std::uint32_t>::max());
        if (formatMap[f] == std::numeric_limits<std::uint32_t>::max())
            formatMap[f] = dst.m_formats->intern(m_formats->get(f));
        return formatMap[f];
    };
    // An empty target (a new sheet or block) gets its row slots at once, not by doubling: a
    // sheet of many short lines would otherwise keep up to twice the slots it uses. A target
    // that already holds rows grows as usual, so that many pastes below each other stay linear.
    const int copiedRows = std::min(lastRow, rowSlots() - 1) - firstRow + 1;
    if (copiedRows > 0 && dst.m_rows.empty())
        dst.m_rows.reserve(static_cast<std::size_t>(dstRow) + static_cast<std::size_t>(copiedRows));
    for (int r = firstRow; r <= lastRow && r < rowSlots(); ++r) {
        const Row& src = m_rows[r];
        auto first = std::lower_bound(src.begin(), src.end(), firstCol,
                                      [](const Cell& c, int column) { return c.col < column; });
        auto last = std::upper_bound(first, src.end(), lastCol,
                                     [](int column, const Cell& c) { return column < c.col; });
        if (first == last)
            continue;
        int targetRow = dstRow + (r - firstRow);
        Row& out = dst.rowForWrite(targetRow);
        bool append = out.empty() || out.back().col < dstCol + (first->col - firstCol);
        if (append)
            out.reserve(out.size() + static_cast<std::size_t>(last - first));
        for (auto it = first; it != last; ++it) {
            Cell c = *it;
            c.col = static_cast<std::uint16_t>(dstCol + (c.col - firstCol));
            c.format = mapFormat(c.format);
            if (c.kind == CellValue::Kind::Text && !samePool)
                c.text = dst.m_pool->intern(m_pool->get(c.text));
            if (append) {
                out.push_back(c);
                ++dst.m_cellCount;
            } else {
                dst.put(targetRow, c);
            }
        }
    }
}

void CellStore::setWidth(int col, double points) {
    if (!std::isfinite(points) || points < 0)
        throw tabvance::Error("A column cannot be " + std::to_string(points) + " points wide");
    if (static_cast<int>(widths.size()) <= col)
        widths.resize(static_cast<std::size_t>(col) + 1);
    widths[col] = points;
}

std::size_t CellStore::bytesUsed() const {
    std::size_t bytes = m_rows.capacity() * sizeof(Row);
    for (const Row& r : m_rows)
        bytes += r.capacity() * sizeof(Cell);
    bytes += m_pool->bytesUsed();
    bytes += m_formats->size() * (sizeof(CellFormat) * 2 + 32);
    bytes += merges.capacity() * sizeof(Merge) + widths.capacity() * sizeof(std::optional<double>);
    return bytes;
}

} // namespace tabvance::office::detail
