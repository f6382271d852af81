#pragma once

#include "export/formlayout.h"
#include "export/tablechoice.h"

#include <QString>

#include <vector>

namespace tabvance {

// The export choices as the run reads them, at the moment it reads them.
struct ExportChoices {
    bool tablesOnly = false; // "Export Word tables only"
    bool singleSheet = true; // Option5: everything on one sheet
    bool perFile = false;    // Option6: a sheet per table / per document
    bool split = false;      // a splitting option is chosen
    QString splitText;       // the text that becomes a column boundary
    // Not offered by the window: the command line's way to trace and merge rows.
    bool sourceColumn = false; // the document's file name in a first column of every row
    bool oneHeader = false;    // tables, single sheet: a repeated first row is stacked once
    // The language tag ("de-DE") whose numbers and dates the tables' cells are read in,
    // instead of the language each document gives its text; empty: the documents' own.
    QString language;
    bool form = false;       // one row a document, one column a form field
    bool formTables = false; // form: a document without fields gives its label/value tables' rows
    // Not offered by the window: form: the columns named first, with their titles.
    std::vector<FormColumn> formColumns;
    // form: the rows get a Folder column whatever the file names, as the rows of the list they
    // are added to have one (FormList::hasFolderColumn)
    bool formFolderColumn = false;
    // Not offered by the window: a merged area's value in every cell it covers, without merges,
    // so that the sheet can be sorted and filtered; false keeps the merges.
    bool fillMerges = false;
    // Not offered by the window: what besides the main story each document gives (text boxes,
    // headers and footers, notes), to both the text and the tables.
    office::Include include;
    // The tables layouts take only the tables this chooses (all of them by default).
    TableChoice tableChoice;
};

} // namespace tabvance
