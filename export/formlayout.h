#pragma once

// The form layout: a folder of forms filled in from one template becomes one list, a row a
// document and a column a field.

#include "office/document/document.h"
#include "office/workbook/workbook.h"

#include <map>
#include <set>
#include <string_view>
#include <string>
#include <vector>

namespace tabvance {

// One value of a form: a field's, or a label/value table row's.
struct FormEntry {
    std::string name;         // unique in its document: a name met again gets " (2)", " (3)" …
    office::CellValue value;  // Text is still to be typed as a table cell's text is
    std::string numberFormat; // a date's format
    std::string language;     // the language a text value is written in ("de-DE"), may be empty
};

// The values of a document's form fields in document order. With labelValueTables, a document
// without fields gives instead the rows of its two-column tables: the first cell's text is the
// name (without a closing colon), the second's the value.
std::vector<FormEntry> formEntries(const office::Document& document, bool labelValueTables);

// A field's value: a check box TRUE/FALSE, a date its serial and a format that shows it as the
// document does, a picture nothing, anything else its text (a lone check box or check mark
// character TRUE or FALSE).
FormEntry fieldEntry(const office::FormField& field);

// A column of the form layout named by the user: the field it holds and the column's title.
struct FormColumn {
    std::string field;
    std::string title;
    bool operator==(const FormColumn&) const = default;
};

// The columns a columns file names, in its order: a CSV of two columns, field name and column
// title, with RFC 4180 quoting (a file whose first line has semicolons and no comma is read with
// semicolons, as spreadsheets of some languages save CSV). Throws tabvance::Error naming the file
// and the line of the first fault: a line without exactly two values, an empty name or title, a
// field or a title named twice, more columns than a sheet holds.
std::vector<FormColumn> parseFormColumns(std::string_view csv, const std::string& fileName);

// The sheet of the form layout: a header row ("File", "Folder" when asked, then the columns
// given, then each other name in the order first met) and a row a document. A field called
// "File" or "Folder" (in any case) is headed "File (field)", so that no two columns share a
// title with the fixed ones.
class FormSheet {
public:
    // A non-empty language reads every document's numbers and dates by its rules instead of
    // by the language of each value.
    FormSheet(office::Worksheet& sheet, bool folderColumn, std::string language = {},
              const std::vector<FormColumn>& columns = {});
    // Adds the document's row; throws tabvance::Error when a value cannot be placed (past the
    // sheet's last row or column, text cut to the cell's limit), after placing what fits.
    void addDocument(const std::string& fileName, const std::string& folder,
                     const std::vector<FormEntry>& entries);

private:
    int columnOf(const std::string& name);
    int addColumn(const std::string& field, std::string title);

    office::Worksheet& m_sheet;
    int m_firstField;
    int m_nextRow = 1;
    std::string m_language;
    std::map<std::string, int> m_columns;
    std::set<std::string> m_titles; // the headers in use, in lower case
};

} // namespace tabvance
