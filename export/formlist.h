#pragma once

// A list the form layout made, and that grows: the forms of a later batch are added to it
// without touching what it holds (a person's own columns, notes and edits, other sheets).

#include "office/workbook/listfile.h"

#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace tabvance {

class FormList {
public:
    // Opens the list in an .xlsx workbook (its first sheet with a "File" column in its first
    // row) or a .csv file (whose first line has one). Throws tabvance::Error naming the file,
    // which is left as it is, when it cannot be read or is no such list.
    explicit FormList(const std::filesystem::path& file);

    // Whether the list has a row for the document: the same file name in its File column and,
    // when the list has a Folder column and the row's cell holds one, the same folder. A list
    // without a Folder column knows its documents by their file names.
    bool holds(const QString& path) const;
    // The documents of `paths` the list does not hold yet, in their order; `alreadyListed` gets
    // how many it holds.
    QStringList newDocuments(const QStringList& paths, int& alreadyListed) const;
    // The list has a Folder column: the form run gives its new rows one too
    // (ExportChoices::formFolderColumn).
    bool hasFolderColumn() const;

    // Adds the rows of a form run's sheet (its first row the headings "File", "Folder" when the
    // run had that column, then the fields) below the list's rows: each value in the column of
    // its heading, a field new to the list in a new column at the right with its heading in the
    // header row. Saved atomically; throws tabvance::Error naming the file, which is then left as
    // it was. Returns the number of rows added.
    int add(const office::Worksheet& formSheet);

    const std::filesystem::path& path() const { return m_list->path(); }

private:
    std::unique_ptr<office::ListFile> m_list;
    std::set<std::pair<std::string, std::string>> m_inFolder; // (file name, folder)
    std::set<std::string> m_anyFolder;                        // rows without a folder
};

} // namespace tabvance
