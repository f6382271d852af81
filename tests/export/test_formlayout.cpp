#include "export/formlayout.h"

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
    EXPECT_EQ(namesAndValues(d), (std::vector<std::string>{"Name=Eve", "Phone=555-1", "City=Oslo"}));
}

TEST(FormLayoutLabelTables, OnlyTwoColumnTablesAndOnlyWithoutFields) {
    Document d = withTable(1, {{0, 0, 1, 1, "Name"}, {0, 1, 1, 1, "Eve"}});
    Table wide = d.tables.front();
    wide.columnCount = 3;
    d.tables.push_back(wide);
    EXPECT_EQ(namesAndValues(d), (std::vector<std::string>{"Name=Eve"}));
    EXPECT_TRUE(formEntries(d, false).empty());
}

} // namespace
