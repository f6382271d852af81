#pragma once

// Compact cell storage shared by worksheets and cell blocks. Not part of the public API: use
// Worksheet and CellBlock.

#include "office/format.h"
#include "office/workbook/cells.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tabvance::office::detail {

// Every distinct text is stored once. Append-only, so indices and views stay valid for the
// pool's life; a pool may be shared by several stores (a copied block and the sheet it came
// from, or the sheet it was pasted into) and lives as long as the last of them.
class StringPool {
public:
    StringPool();
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    std::uint32_t intern(std::string_view text);
    std::string_view get(std::uint32_t index) const { return {m_ptr[index], m_len[index]}; }
    std::size_t size() const { return m_ptr.size(); }
    std::size_t bytesUsed() const;

private:
    const char* store(std::string_view text);
    void grow();

    static constexpr std::size_t kChunk = 1u << 20;
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::vector<std::unique_ptr<char[]>> m_large; // texts too big to share a chunk
    std::size_t m_chunkUsed = kChunk;
    std::size_t m_chunkBytes = 0;
    std::vector<const char*> m_ptr;
    std::vector<std::uint32_t> m_len;
    std::vector<std::uint64_t> m_table; // open addressing: 0 empty, else hash << 32 | index + 1
};

// Every distinct format is stored once; index 0 is the default format. Append-only, with
// stable references.
class FormatTable {
public:
    using Hash = CellFormatHash;

    FormatTable();
    std::uint32_t intern(const CellFormat& format);
    const CellFormat& get(std::uint32_t index) const { return m_formats[index]; }
    std::size_t size() const { return m_formats.size(); }

private:
    std::deque<CellFormat> m_formats;
    std::unordered_map<CellFormat, std::uint32_t, Hash> m_index;
};

struct Cell { // 16 bytes
    union {
        double number;      // Boolean too: 1 or 0
        std::uint32_t text; // index into the string pool
    };
    std::uint32_t format; // index into the format table
    std::uint16_t col;
    CellValue::Kind kind; // Empty means "formatted, no value"
    std::uint8_t spare = 0;
};
static_assert(sizeof(Cell) == 16);

// The cells of one row, sorted by column: a view into the store, valid until the store changes.
using RowCells = std::span<const Cell>;

// Rows of compact cells with their string pool and format table, merges and column widths.
// The cells of all rows share one array, each row a run of it with room to grow: a row costs
// its cells and 8 bytes, not a heap block of its own (a sheet of short text lines holds about
// one cell a row).
class CellStore {
public:
    CellStore();
    // A store whose texts and formats go into tables it shares with others (a workbook's sheets).
    CellStore(std::shared_ptr<StringPool> pool, std::shared_ptr<FormatTable> formats);

    CellView view(int row, int col) const;
    std::optional<CellValue> value(int row, int col) const;
    const CellFormat& format(int row, int col) const;
    const CellFormat& formatAt(std::uint32_t index) const { return m_formats->get(index); }

    // Stores the value with the format. Text is cleaned (cleanCellText) and must already fit
    // the cell limit. An empty value with the default format removes the cell.
    void set(int row, int col, const CellValue& value, const CellFormat& format);
    void setText(int row, int col, std::string_view cleanText, std::uint32_t format);
    void setNumber(int row, int col, double number, std::uint32_t format);
    void setBoolean(int row, int col, bool value, std::uint32_t format);
    std::uint32_t internFormat(const CellFormat& f) { return m_formats->intern(f); }
    // Removes every cell of the rectangle.
    void clear(int firstRow, int firstCol, int lastRow, int lastCol);
    // Removes every cell, merge and width and gives their memory back; the pool and format
    // table stay shared.
    void release();

    // Rows that hold cells: 0 .. rowSlots()-1 (some may be empty).
    int rowSlots() const { return static_cast<int>(m_slots.size()); }
    // The row's cells; none for a row outside 0 .. rowSlots()-1.
    RowCells row(int r) const {
        if (r < 0 || r >= rowSlots())
            return {};
        const RowSlot& s = m_slots[static_cast<std::size_t>(r)];
        return {m_cells.data() + s.offset, s.size};
    }
    // Replaces a whole row (used by the text import; cells sorted, text indices of this pool).
    void adoptRow(int r, RowCells cells);
    bool hasCells() const { return m_cellCount > 0; }
    std::size_t cellCount() const { return m_cellCount; }

    // Bounding box of cells with a value, nullopt when there is none.
    std::optional<Merge> valueBounds() const;

    std::vector<Merge> merges;
    std::vector<std::optional<double>> widths; // points; index = column
    // Sets a column's width (col >= 0); throws for one that is not a finite, non-negative
    // number of points.
    void setWidth(int col, double points);

    const std::shared_ptr<StringPool>& pool() const { return m_pool; }
    const std::shared_ptr<FormatTable>& formats() const { return m_formats; }
    // Takes over another store's pool and format table; only while this store holds no cells.
    void share(const CellStore& other);

    // Copies the rectangle's cells into dst at (dstRow, dstCol), remapping strings and formats
    // unless both stores share them. Cells of dst in the target area are not cleared here.
    void copyCellsTo(CellStore& dst, int firstRow, int firstCol, int lastRow, int lastCol, int dstRow,
                     int dstCol) const;

    std::size_t bytesUsed() const;

private:
    // Where a row's cells stand in m_cells: `size` of them, room for `capacity`.
    struct RowSlot {
        std::uint32_t offset = 0;
        std::uint16_t size = 0;
        std::uint16_t capacity = 0;
    };
    static_assert(sizeof(RowSlot) == 8);

    Cell* find(int row, int col);
    const Cell* find(int row, int col) const;
    void put(int row, Cell cell);
    // Gives row r room for `needed` cells: exactly that many, or room to grow for a row
    // written cell by cell. Pointers into m_cells are invalid afterwards.
    RowSlot& reserveRow(int r, std::size_t needed, bool exact);
    void growCells(std::size_t size);
    // Moves every row together, each with room for its cells only, once more of the array is
    // left behind by moved rows than rows use.
    void compact();

    std::vector<RowSlot> m_slots;
    std::vector<Cell> m_cells;
    std::size_t m_unused = 0; // cells of m_cells that rows moved away from
    std::shared_ptr<StringPool> m_pool;
    std::shared_ptr<FormatTable> m_formats;
    std::size_t m_cellCount = 0;
};

} // namespace tabvance::office::detail
