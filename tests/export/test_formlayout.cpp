/*
 * Tests the form layout in two halves: formEntries, which reads name and value pairs from a
 * document's two-column label tables, and FormSheet with parseFormColumns, which lay filled forms
 * out as rows under one header. The first helpers build a one-table document from anchored cells
 * and flatten formEntries' answer into "name=value" strings. The column tests give a fresh sheet
 * to a FormSheet, add one document, and read back its header row and first data row as |-joined
 * text. The parser tests feed CSV text and compare the columns it yields or the start of the error
 * it throws.
 */
#include "export/formlayout.h"

#include "common/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tabvance::formEntries;
using tabvance::office::Document;
using tabvance::office::Table;
using tabvance::office::TableCell;

struct Anchor {
    int row, col, rowSpan, colSpan;
    const char* text;
};

// Every table built here has two columns; a grid position with no anchor gets no cell, which is
// how the tests make a row shorter than the table.
Document withTable(int rowCount, const std::vector<Anchor>& anchors) {
    Table t;
    t.rowCount = rowCount;
    t.columnCount = 2;
    for (const Anchor& a : anchors) {
        TableCell cell;
        cell.row = a.row;
        cell.col = a.col;
        cell.rowSpan = a.rowSpan;
        cell.colSpan = a.colSpan;
        cell.text = a.text;
        t.addCell(std::move(cell), {}, {});
    }
    Document d;
    d.tables.push_back(std::move(t));
    return d;
}

// formEntries is called with true here; the next test shows that the same label table with false
// yields no entries.
std::vector<std::string> namesAndValues(const Document& d) {
    std::vector<std::string> out;
    for (const tabvance::FormEntry& e : formEntries(d, true))
        out.push_back(e.name + "=" + e.value.text);
    return out;
}

// Only rows whose label and value both begin in that row name a value: a row merged across is a
// heading, and a row that continues a merge from above (in either column) repeats nothing.
TEST(FormLayoutLabelTables, RowsMergedAcrossOrContinuingAMergeAreSkipped) {
    const Document d = withTable(8, {
                                        {0, 0, 1, 1, "Name:"},
                                        {0, 1, 1, 1, "Eve"},
                                        {1, 0, 1, 2, "Personal details"},
                                        {2, 0, 2, 1, "Phone"},
                                        {2, 1, 1, 1, "555-1"},
                                        {3, 1, 1, 1, "555-2"},
                                        {4, 0, 1, 1, "City :"},
                                        {4, 1, 2, 1, "Oslo"},
                                        {5, 0, 1, 1, "Lost"},
                                        {6, 0, 1, 1, "Short row"},
                                        {7, 0, 1, 1, "  "},
                                        {7, 1, 1, 1, "no name"},
                                    });
    // Row 0 gives Name, with its colon dropped. Row 1 spans both columns. Phone spans rows 2 and
    // 3, so row 3's 555-2 has no label of its own. "City :" loses its space and colon, and Oslo
    // spans rows 4 and 5, so Lost has no value. Row 6 has no second cell, and row 7's label is
    // blank.
    EXPECT_EQ(namesAndValues(d), (std::vector<std::string>{"Name=Eve", "Phone=555-1", "City=Oslo"}));
}

TEST(FormLayoutLabelTables, OnlyTwoColumnTablesAndOnlyWithoutFields) {
    Document d = withTable(1, {{0, 0, 1, 1, "Name"}, {0, 1, 1, 1, "Eve"}});
    Table wide = d.tables.front();
    wide.columnCount = 3;
    d.tables.push_back(wide);
    // The three-column copy holds the same Name and Eve cells, yet only the two-column table
    // contributes, so Name=Eve appears once.
    EXPECT_EQ(namesAndValues(d), (std::vector<std::string>{"Name=Eve"}));
    EXPECT_TRUE(formEntries(d, false).empty());
}

} // namespace

namespace {

using tabvance::FormColumn;
using tabvance::FormSheet;

// The header row as "File|Folder|...".
std::string header(const tabvance::office::Worksheet& sheet) {
    // Cells with no value are skipped rather than joined as empty, so a title whose cell is empty
    // would vanish from the string.
    std::string out;
    for (int c = 0; c < sheet.columnCount(); ++c)
        if (auto v = sheet.cell(0, c))
            out += (out.empty() ? "" : "|") + v->text;
    return out;
}

tabvance::FormEntry entry(const std::string& name, const std::string& text) {
    return {name, tabvance::office::CellValue::fromText(text), {}, {}};
}

// The columns a file names come first, in its order, with their titles; other fields follow as
// first met; a field called as a fixed column is headed as a field, whatever the file says.
TEST(FormLayoutColumns, NamedColumnsFirstThenTheRestAndNoClashWithTheFixedOnes) {
    struct Case {
        bool folder;
        std::vector<FormColumn> columns;
        std::string header;
        std::string row; // the first document's row
    };
    // In the third case, Text22's title File clashes with the fixed File column and becomes "File
    // (field)". The plain field File then finds that title taken and becomes "File (field) (2)".
    // Check3 may use the title Text22, because only titles are compared. In the second case, Never
    // filled appears in the header, but its empty cell is skipped in the row string.
    const Case cases[] = {
        {false, {}, "File|Text22|File (field)|Check3|folder (field)", "a.pdf|Anna|x.docx|yes|here"},
        {true,
         {{"Check3", "Insured"}, {"Text22", "Surname"}, {"Unused", "Never filled"}},
         "File|Folder|Insured|Surname|Never filled|File (field)|folder (field)",
         "a.pdf|/forms|yes|Anna|x.docx|here"},
        {false,
         {{"Text22", "File"}, {"Check3", "Text22"}},
         "File|File (field)|Text22|File (field) (2)|folder (field)",
         "a.pdf|Anna|yes|x.docx|here"},
    };
    for (const Case& c : cases) {
        tabvance::office::Workbook book;
        tabvance::office::Worksheet& sheet = book.activeSheet();
        FormSheet form(sheet, c.folder, {}, c.columns);
        form.addDocument("a.pdf", "/forms",
                         {entry("Text22", "Anna"), entry("File", "x.docx"), entry("Check3", "yes"),
                          entry("folder", "here")});
        EXPECT_EQ(header(sheet), c.header);
        std::string row;
        for (int col = 0; col < sheet.columnCount(); ++col)
            if (auto v = sheet.cell(1, col))
                row += (row.empty() ? "" : "|") + v->text;
        EXPECT_EQ(row, c.row);
    }
}

TEST(FormLayoutColumns, AColumnsFileReadsAsCsv) {
    const std::vector<FormColumn> expected{
        {"Text22", "Surname"}, {"a, b", "Say \"hi\""}, {"Check3", "Insured"}};
    // The first text uses commas, a CRLF line ending, a blank line and spaces around a comma. The
    // second uses semicolons after a byte-order mark and has no final newline. Both must give the
    // same three columns, with quoted commas kept and doubled quotes read as one.
    for (const char* text : {"Text22,Surname\n\"a, b\",\"Say \"\"hi\"\"\"\r\n\nCheck3 , Insured\n",
                             "\xEF\xBB\xBFText22;Surname\n\"a, b\";\"Say \"\"hi\"\"\"\nCheck3;Insured"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tabvance::parseFormColumns(text, "columns.csv"), expected);
    }
}

TEST(FormLayoutColumns, AFaultyColumnsFileNamesTheFileAndTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"a,A\nb\n", "columns.csv, line 2: a line holds two values"},
        {"a,A\n\nb,B,extra\n", "columns.csv, line 3: a line holds two values"},
        {"a,A\n,B\n", "columns.csv, line 2: the field's name is empty"},
        {"a, \n", "columns.csv, line 1: the column's title is empty"},
        {"a,A\nb,B\na,C\n", "columns.csv, line 3: the field a is named a second time"},
        {"a,Name\nb,NAME\n", "columns.csv, line 2: the title NAME is given a second time"},
        {"a,\"Two\nlines\"\nb,\"open\n", "columns.csv, line 3: a quoted value is not closed"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        try {
            tabvance::parseFormColumns(text, "columns.csv");
            ADD_FAILURE() << "no error";
        } catch (const tabvance::Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
        }
    }
}

} // namespace
