#pragma once

// The in-process spreadsheet: a workbook of worksheets with Excel's rules and limits, the
// block of cells that copy and paste move, the delimited-text import and the .xlsx / .csv
// writers. No Qt here: UTF-8 std::string in, tabvance::Error out.

#include "common/error.h"
#include "office/format.h"
#include "office/workbook/cells.h"
#include "office/workbook/cellstore.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tabvance::office {

class Workbook;

// A rectangular block of cells with formats, merges and column widths: what a copy puts on
// the in-process clipboard and a paste writes. Its size is at least the extent of what was
// set in it; resize() gives it empty rows or columns at the end.
class CellBlock {
public:
    CellBlock() = default;
    CellBlock(int rows, int columns);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    void resize(int rows, int columns); // never smaller than what is set

    // Stores a value (its text cleaned with cleanCellText). A block may be larger than a sheet
    // and hold texts longer than a cell: the paste cuts what does not fit and says so. Throws
    // tabvance::Error for a negative position or a number that is not finite.
    void set(int row, int col, CellValue value, const CellFormat& format = {});
    // valueFromText of the text, read in the text's language; a number gets the display format
    // of its text when the given format has no number format of its own ("1,234" keeps its
    // separator, "12%" its percent, a date its order).
    void setText(int row, int col, std::string_view text, const CellFormat& format = {},
                 const NumberLocale& locale = englishNumbers());

    std::optional<CellValue> cell(int row, int col) const { return m_store.value(row, col); }
    CellView view(int row, int col) const { return m_store.view(row, col); }
    const CellFormat& format(int row, int col) const { return m_store.format(row, col); }

    const std::vector<Merge>& merges() const { return m_store.merges; }
    // Throws tabvance::Error when the merge is not a rectangle of at least two cells or
    // overlaps a merge already in the block; grows the block to hold it.
    void addMerge(const Merge& merge);

    // True when the row holds a value (a cell that only carries a format does not count).
    bool rowHasValue(int row) const;
    // The block from row `first` on, its merges cut to those rows, same columns and widths:
    // a table without its heading row.
    CellBlock rowsFrom(int first) const;

    std::optional<double> columnWidth(int col) const; // points, unset: keep the sheet's
    void setColumnWidth(int col, double points);

private:
    friend class Worksheet;
    void include(int row, int col);

    // What addMerge knows of the merges it checks a new one against. While they come in order
    // of their first rows, as a table's do, only those beginning less than the tallest one's
    // height above a new merge can reach it, and a table of thousands of merges is checked in
    // about as many steps instead of their square. Worked out again whenever the merges
    // changed without addMerge (a block cut or copied from another).
    struct MergeOrder {
        std::size_t count = 0; // the merges it describes
        bool sorted = true;    // by first row
        int tallest = 0;       // the rows of the tallest
        void add(const Merge& m, const Merge* previous);
    };

    detail::CellStore m_store;
    int m_rows = 0;
    int m_columns = 0;
    MergeOrder m_mergeOrder;
};

// What a sheet's limits kept out of a paste; nothing when everything fit.
struct PasteReport {
    int rowsPasted = 0;       // rows of the block that landed on the sheet
    long long rowsCut = 0;    // rows past row 1,048,576
    long long columnsCut = 0; // columns past column XFD
    long long cellsCut = 0;   // cells whose text was cut to 32,767 characters
    long long mergesCut = 0;  // merged areas cut at the sheet's edge
    bool complete() const { return rowsCut == 0 && columnsCut == 0 && cellsCut == 0; }
};

class Worksheet {
public:
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    const std::string& name() const { return m_name; }
    // Throws tabvance::Error saying why (length, forbidden character, apostrophe, "History",
    // a clash with another sheet of the workbook regardless of case) and keeps the old name.
    void setName(const std::string& name);
    Workbook& workbook() const { return *m_book; }
    // The document the sheet was made from (its path), empty for a sheet of several or of none.
    const std::string& source() const { return m_source; }
    void setSource(std::string path) { m_source = std::move(path); }

    CellRef activeCell() const { return m_active; }
    void select(CellRef cell);        // throws tabvance::Error outside the sheet
    void select(std::string_view a1); // "A1", "B12"; throws tabvance::Error when invalid

    // Pastes at the active cell: the target rectangle is replaced by the block (values,
    // formats, merges; merges of the sheet that overlap it are removed), column widths the
    // block sets are applied, the sheet grows. Past a limit (rows, columns, cell text) it
    // pastes what fits; what was cut is in the report, not an error.
    PasteReport pasteWhatFits(const CellBlock& block);
    // The used range as a block (values, formats, merges inside it, column widths); an empty
    // block when the sheet holds no values.
    CellBlock copyUsedRange() const;
    // First to last row and column holding a value, widened to whole merges it touches.
    std::optional<Merge> usedRange() const;

    // Single-cell access. set() cleans text and throws tabvance::Error for a text longer than
    // a cell holds, a non-finite number or a position outside the sheet.
    void set(int row, int col, CellValue value, const CellFormat& format = {});
    // As CellBlock::setText.
    void setText(int row, int col, std::string_view text, const CellFormat& format = {},
                 const NumberLocale& locale = englishNumbers());
    // A copy of the value, nullopt for an empty cell; reads like a pointer:
    // `if (auto v = sheet.cell(r, c)) use(v->text);`. Cells are stored packed, so there is no
    // CellValue object to point at; view() reads without copying.
    std::optional<CellValue> cell(int row, int col) const { return m_store.value(row, col); }
    CellView view(int row, int col) const {
        return m_store.view(row, col);
    } // no copy; valid until the sheet changes
    const CellFormat& format(int row, int col) const { return m_store.format(row, col); }
    const CellFormat& formatAt(std::uint32_t index) const { return m_store.formatAt(index); }

    // Extent for a view: every row and column that was written or pasted into, at least 1 x 1.
    int rowCount() const { return m_rowCount; }
    int columnCount() const { return m_columnCount; }

    const std::vector<Merge>& merges() const { return m_store.merges; }
    const Merge* mergeAt(int row, int col) const; // the merge covering the cell, if any
    double columnWidth(int col) const;            // points, kDefaultColumnWidth when unset
    void setColumnWidth(int col, double points);

    // Bytes held by the cells with the workbook's strings and formats (what a full sheet costs
    // in memory).
    std::size_t memoryUsed() const { return m_store.bytesUsed(); }
    const detail::CellStore& store() const { return m_store; }
    // Empties the sheet and gives the memory of its cells, merges and widths back to the
    // system; its name, source, place and active cell stay. For a sheet whose cells a last
    // save holds already (saveXlsxAndRelease).
    void releaseCells();

private:
    friend class Workbook;
    friend struct TextImporter;
    Worksheet(Workbook* book, std::string name);
    void grow(int lastRow, int lastCol);

    Workbook* m_book;
    std::string m_name;
    std::string m_source;
    CellRef m_active;
    detail::CellStore m_store;
    int m_rowCount = 1;
    int m_columnCount = 1;
};

class Workbook {
public:
    Workbook(); // one sheet "Sheet1", active
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    int sheetCount() const { return static_cast<int>(m_sheets.size()); }
    Worksheet& sheet(int index0); // throws tabvance::Error for an index out of range
    const Worksheet& sheet(int index0) const;
    Worksheet& activeSheet() { return *m_sheets[m_active]; }
    const Worksheet& activeSheet() const { return *m_sheets[m_active]; }
    int activeIndex() const { return m_active; }
    void activate(int index0); // throws tabvance::Error for an index out of range
    int indexOf(const Worksheet& sheet) const;
    // The sheet of that name regardless of case, or null.
    Worksheet* findSheet(std::string_view name);

    // Inserted before the active sheet, activated, named "Sheet" + the next number of the
    // workbook's counter that no sheet uses (Excel does not reuse numbers of renamed sheets).
    Worksheet& addSheet();

    // Why the name cannot be given to `sheet` (null: to a new sheet), or an empty string when
    // it can. The rules of Worksheet::setName.
    std::string nameProblem(std::string_view name, const Worksheet* sheet = nullptr) const;

    // Once no sheet holds a cell (all released by a last save), gives the texts of the workbook
    // back and has its sheets start a new, empty pool; does nothing while any sheet holds one.
    void releaseTexts();

private:
    friend class Worksheet;
    std::string m_name;
    // Texts and formats of every sheet, each stored once: thousands of small sheets would
    // otherwise each pay for tables of their own, and the same texts recur from sheet to sheet.
    std::shared_ptr<detail::StringPool> m_strings = std::make_shared<detail::StringPool>();
    std::shared_ptr<detail::FormatTable> m_formats = std::make_shared<detail::FormatTable>();
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
    // Every sheet under its case-folded name, kept with each add and rename: a run that makes
    // thousands of sheets tests each new name in constant time instead of against every sheet.
    std::unordered_map<std::u32string, Worksheet*> m_byName;
    int m_active = 0;
    int m_lastDefaultNumber = 0;
};

// ---- Delimited text import --------------------------------------------------------------

// What a text import could not take in because of the sheet limits.
struct TextImportReport {
    long long linesLeftOut = 0;   // lines with text past row 1,048,576
    long long cellsLeftOut = 0;   // non-empty cells past column 16,384
    long long cellsCut = 0;       // cells whose text was cut to 32,767 characters
    long long columnsLeftOut = 0; // columns past column 16,384 that held text in some line
    // The lines (from 0) inside the sheet's rows that lost something, in file order, so that a
    // caller who joined several texts into one file can say whose text was cut. Lines past the
    // last row are all lines from row 1,048,576 on.
    struct LineLoss {
        int line = 0;
        long long cellsCut = 0;
        long long cellsLeftOut = 0;
        long long columnsLeftOut = 0; // past column 16,384, up to its last cell with text
    };
    std::vector<LineLoss> lineLosses;
    bool complete() const { return linesLeftOut == 0 && cellsLeftOut == 0 && cellsCut == 0; }
    // "report.txt was not imported completely: 12 lines past row 1,048,576 were left out; ..."
    std::string describe(const std::filesystem::path& file) const;
};

// Opens a UTF-8 delimited text file as a new workbook with one sheet named after the file.
// Lines end at CR LF, CR or LF; every delimiter (one Unicode character) ends a cell, so
// consecutive delimiters give empty cells and a trailing one an empty last cell; quotes are
// text; values go through valueFromText; a UTF-8 byte-order mark is skipped. The file is read
// once, in pieces, never held whole. Throws tabvance::Error when the file cannot be read or the
// delimiter is a line end. What the sheet limits keep out is counted in `report`.
std::unique_ptr<Workbook> importDelimitedText(const std::filesystem::path& file, char32_t delimiter,
                                              TextImportReport& report);

namespace detail {
// The size of the pieces the import reads.
inline constexpr std::size_t kTextImportPieceBytes = 1u << 20;
// The import with pieces of another size (at least 4 bytes, one UTF-8 character): the tests
// and the fuzzer put piece boundaries everywhere with it; the result never depends on them.
std::unique_ptr<Workbook> importDelimitedText(const std::filesystem::path& file, char32_t delimiter,
                                              TextImportReport& report, std::size_t pieceBytes);
} // namespace detail

// ---- Saving -----------------------------------------------------------------------------

// Writes the workbook as .xlsx (values, number formats, fonts, fills, borders, alignment, wrap
// for multi-line text, merges, column widths, sheet order, active sheet and cell). The file is
// written beside the target under a temporary name and renamed over it only when complete, so
// a failed save leaves an earlier file as it was. Throws tabvance::Error naming the file. The
// file states as its creation time the environment's SOURCE_DATE_EPOCH when that is set
// (sourceDateEpoch), else the time of saving; nothing else in it depends on the time.
void saveXlsx(const Workbook& book, const std::filesystem::path& target);
// The last save of a workbook nothing reads again (a command that ends once it is saved): as
// saveXlsx, but each sheet's cells are released as soon as libxlsxwriter holds them, and the
// texts once every sheet is handed over, so that the two copies of a large workbook never stand
// side by side. Afterwards every sheet is empty; when the save fails, the sheets handed over
// before the failure are.
void saveXlsxAndRelease(Workbook& book, const std::filesystem::path& target);

// The creation time a saved .xlsx states (its document properties), from the value of
// SOURCE_DATE_EPOCH: the same inputs then give the same bytes. Null when the value is absent or
// empty (the save states the time of saving). Otherwise it must be a whole number of seconds
// since 1970-01-01 00:00 UTC up to the end of the year 9999, the last a workbook's date can
// state; any other text throws tabvance::Error naming the variable, rather than a workbook
// with a date other than the one asked for.
std::optional<long long> sourceDateEpoch(const char* value);

namespace detail {
// How much of a workbook libxlsxwriter may hold while it is saved. It keeps the sheets in memory
// until the file is closed while they hold less than heldBytes; the sheets beyond are written
// row by row (its constant-memory mode), which holds one row at a time: into a temporary file,
// which costs an open file and some 12 KB a sheet, or, for sheets smaller than
// smallestStreamed, into memory, which costs the sheet's XML. A sheet larger than largestHeld
// is always streamed to a file, which is also faster for it.
struct SaveBounds {
    std::size_t heldBytes = std::size_t{64} << 20;
    std::size_t smallestStreamed = 24 * 1024;
    std::size_t largestHeld = 256 * 1024;
};
// The save within other bounds: the tests write small workbooks every way with it ({0, 0}
// streams every sheet to a file, {0, SIZE_MAX} into memory); what is read back never depends
// on them.
void saveXlsx(const Workbook& book, const std::filesystem::path& target, const SaveBounds& bounds);
void saveXlsxAndRelease(Workbook& book, const std::filesystem::path& target, const SaveBounds& bounds);
} // namespace detail

// Writes one sheet as comma-separated text as a spreadsheet saves it, from A1 to the end of its
// used range: each cell as it is displayed (a number in its number format: "12%", "1,234.50";
// text as it is: "007"), UTF-8 without a byte-order mark, RFC 4180 quoting (a field with a
// comma, quote, CR or LF in quotes, quotes doubled), CR LF line ends. A text cell that begins
// with =, +, -, @, tab or CR is written with a leading apostrophe, so that no spreadsheet
// opening the file runs it as a formula. Same replace-when-complete rule as saveXlsx.
void saveCsv(const Worksheet& sheet, const std::filesystem::path& target);
// The same text written to a stream (standard output); throws tabvance::Error when the stream
// fails.
void saveCsv(const Worksheet& sheet, std::ostream& out);

} // namespace tabvance::office
