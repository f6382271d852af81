/*
 * Keeps a growing form list. The constructor opens an office::ListFile keyed on the File and
 * Folder columns and sorts its key rows into two sets. holds() and newDocuments() use those sets
 * to separate a batch's documents from those already listed. add() matches each column of a form
 * sheet to a list column by its heading, with new headings appended at the right. It copies the
 * values into a scratch sheet laid out in the list's columns and passes that sheet, with the new
 * headings, to the ListFile.
 */
#include "export/formlist.h"

#include "common/error.h"
#include "office/limits.h"

#include <QFileInfo>

#include <map>
#include <vector>

namespace tabvance {

namespace {

// The fixed columns of the form layout (FormSheet), which say which document a row is.
const std::string kFile = "File";
const std::string kFolder = "Folder";

} // namespace

FormList::FormList(const std::filesystem::path& file)
    : m_list(office::ListFile::open(file, {kFile, kFolder})) {
    // A row with a file name but no folder matches that name in any folder. A row with both
    // matches only that exact (name, folder) pair.
    for (const std::vector<std::string>& key : m_list->keys()) {
        if (key[0].empty())
            continue; // a row of a person's own, not a document's
        if (key[1].empty())
            m_anyFolder.insert(key[0]);
        else
            m_inFolder.emplace(key[0], key[1]);
    }
}

bool FormList::hasFolderColumn() const { return m_list->keyColumn(1) >= 0; }

bool FormList::holds(const QString& path) const {
    // The values the form layout writes for the document.
    const QFileInfo info(path);
    const std::string name = info.fileName().toStdString();
    if (m_anyFolder.count(name))
        return true;
    if (!hasFolderColumn()) // a list without folders knows its documents by name
        return false;
    // The folder compared is the absolute path of the document's directory as QFileInfo gives it.
    return m_inFolder.count({name, info.absolutePath().toStdString()}) > 0;
}

QStringList FormList::newDocuments(const QStringList& paths, int& alreadyListed) const {
    QStringList fresh;
    alreadyListed = 0;
    for (const QString& p : paths) {
        if (holds(p))
            ++alreadyListed;
        else
            fresh << p;
    }
    return fresh;
}

int FormList::add(const office::Worksheet& formSheet) {
    const auto bounds = formSheet.store().valueBounds();
    // A sheet holding only its header row (lastRow 0), or no values at all, adds nothing.
    if (!bounds || bounds->lastRow < 1)
        return 0;
    const std::vector<std::string>& header = m_list->header();
    // The list's columns by heading: the first of each name, the fixed ones apart.
    std::map<std::string, int> listColumns;
    // The key columns are left out so that a field cannot land in them; emplace keeps the first of
    // duplicate headings.
    for (std::size_t c = 0; c < header.size(); ++c)
        if (!header[c].empty() && static_cast<int>(c) != m_list->keyColumn(0) &&
            static_cast<int>(c) != m_list->keyColumn(1))
            listColumns.emplace(header[c], static_cast<int>(c));

    auto headingOf = [&](int col) {
        const std::optional<office::CellValue> v = formSheet.cell(0, col);
        return v && v->kind == office::CellValue::Kind::Text ? v->text : std::string();
    };
    const bool runFolder = bounds->lastCol >= 1 && headingOf(1) == kFolder;
    std::vector<std::string> newHeadings;
    std::vector<int> target(static_cast<std::size_t>(bounds->lastCol) + 1, -1);
    auto newColumn = [&](const std::string& heading) {
        // New columns are numbered past the list's current count in the order they are met: a list
        // of 5 columns gets its first new column at 5 and the next at 6.
        const int col = m_list->columnCount() + static_cast<int>(newHeadings.size());
        if (col >= office::kMaxColumns)
            throw Error(m_list->path().string() + " has no column left for the form field " + heading);
        newHeadings.push_back(heading);
        return col;
    };
    for (int c = 0; c <= bounds->lastCol; ++c) {
        const std::string heading = headingOf(c);
        if (c == 0) {
            // Column 0 of the form sheet, its File column, always goes to the list's File key
            // column.
            target[0] = m_list->keyColumn(0);
        } else if (c == 1 && runFolder) {
            target[1] = hasFolderColumn() ? m_list->keyColumn(1) : newColumn(kFolder);
        } else if (auto it = listColumns.find(heading); it != listColumns.end()) {
            target[static_cast<std::size_t>(c)] = it->second;
        } else {
            target[static_cast<std::size_t>(c)] = newColumn(heading);
            // Registering the new heading sends a later form column with the same heading into
            // that same new column.
            listColumns.emplace(heading, target[static_cast<std::size_t>(c)]);
        }
    }

    // The new rows laid out in the list's columns.
    office::Workbook scratch;
    office::Worksheet& rows = scratch.sheet(0);
    // Form row r becomes scratch row r-1, dropping the header; empty cells are skipped.
    for (int r = 1; r <= bounds->lastRow; ++r)
        for (int c = 0; c <= bounds->lastCol; ++c) {
            const std::optional<office::CellValue> v = formSheet.cell(r, c);
            if (v && !v->empty())
                rows.set(r - 1, target[static_cast<std::size_t>(c)], *v, formSheet.format(r, c));
        }
    m_list->add(rows, newHeadings);
    // The count includes every row below the header, even rows without values.
    return bounds->lastRow;
}

} // namespace tabvance
