#pragma once

// An existing list (a workbook sheet or a CSV file whose first row names its columns) opened to
// add rows and columns to it. The file is edited, not rewritten: in a workbook only the list's
// sheet gets new cells (and the styles part a new number format when no cell style shows it);
// every other part of the package keeps its bytes, and a CSV file keeps its lines.

#include "office/workbook/workbook.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tabvance::office {

class ListFile {
public:
    virtual ~ListFile() = default;
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;

    // Opens the list in an .xlsx or .csv file. An .xlsx list is the first sheet whose first row
    // holds keyHeadings.front() as a cell's whole text; a .csv list the file, when its first line
    // does. Throws tabvance::Error naming the file when it cannot be read or holds no such list.
    static std::unique_ptr<ListFile> open(const std::filesystem::path& file,
                                          const std::vector<std::string>& keyHeadings);

    const std::filesystem::path& path() const { return m_path; }
    // The texts of the first row, by column from 0 (an empty cell's is empty).
    const std::vector<std::string>& header() const { return m_header; }
    // The columns the list uses, whatever row holds their last cell: new columns begin here.
    int columnCount() const { return m_columnCount; }
    // The rows the list uses, the header's included: new rows begin here.
    int rowCount() const { return m_rowCount; }
    // The column of keyHeadings[i] (its first), -1 when the header has none.
    int keyColumn(std::size_t i) const { return i < m_keyColumns.size() ? m_keyColumns[i] : -1; }
    // For every row below the header, the texts of its cells in the key columns (in the order of
    // keyHeadings; empty for a column the header lacks or a cell without a value).
    const std::vector<std::vector<std::string>>& keys() const { return m_keys; }

    // Adds the rows of `rows` (from its row 0, laid out in the list's columns: a column from
    // columnCount() on is new) below the list's last row, and headings for the new columns,
    // newHeadings[i] heading column columnCount() + i, in the header row. Saved as every save is:
    // a temporary file beside the list replaces it once complete. Throws tabvance::Error naming
    // the file, the list unchanged, when the file changed since it was opened, the rows do not
    // fit the sheet or the file cannot be written.
    virtual void add(const Worksheet& rows, const std::vector<std::string>& newHeadings) = 0;

protected:
    explicit ListFile(std::filesystem::path path) : m_path(std::move(path)) {}
    // Throws when the file is no longer the one opened (its size or modification time changed).
    void checkUnchanged() const;
    void noteOpened();

    std::filesystem::path m_path;
    std::vector<std::string> m_header;
    int m_columnCount = 0;
    int m_rowCount = 0;
    std::vector<int> m_keyColumns;
    std::vector<std::vector<std::string>> m_keys;

private:
    std::uintmax_t m_size = 0;
    std::filesystem::file_time_type m_modified{};
};

} // namespace tabvance::office
