/*
 * Tests the workbook model through its public calls. It covers the sheet name rules, sheet order
 * and default names, and how sheets share and release a text pool. It also covers pasting
 * CellBlocks at the active cell with cutting at the sheet edge, and the cell store's sorted
 * per-row arrays. Each test builds its own Workbook, so no state crosses tests; sheets are reached
 * by index or through the references that addSheet and activeSheet return. The helpers sheetNames
 * and errorOf turn tab order and a thrown tabvance::Error into plain values. The randomised store
 * test compares the store against a std::map, so every write order must read back the same cells.
 */
#include "office/workbook/workbook.h"
#include "tests/office/workbook/content.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace tabvance;
namespace {

using office::CellBlock;
using office::CellFormat;
using office::CellValue;
using office::Merge;
using office::Workbook;
using office::Worksheet;
using workbooktest::mergedBlock;
using workbooktest::setRow;

// Lists names in index order, so one assertion can compare the whole tab order.
std::vector<std::string> sheetNames(const Workbook& book) {
    std::vector<std::string> names;
    for (int i = 0; i < book.sheetCount(); ++i)
        names.push_back(book.sheet(i).name());
    return names;
}

// Returns the message of a tabvance::Error thrown by f, or an empty string when f returns
// normally; other exception types pass through to the test. An empty result therefore means the
// call was accepted.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const tabvance::Error& e) {
        return e.what();
    }
    return {};
}

// ---- Sheet names ------------------------------------------------------------------------

struct NameCase {
    // Held as raw bytes, so cases can use multi-byte characters and invalid UTF-8.
    std::string name;
    const char* refusal; // empty: accepted; else a fragment of the reason
};

TEST(SheetNames, RulesAsATable) {
    // Lengths count characters, not bytes: 31 'x' passes and 32 fails, and 31 'a' plus one
    // multi-byte character makes 32 characters. The reserved name is refused in any case but only
    // as the whole name, so "History 2" passes.
    std::vector<NameCase> cases = {
        {"", "cannot be empty"},
        {"A", ""},
        {std::string(31, 'x'), ""},
        {std::string(32, 'x'), "longer than 31 characters"},
        {std::string(31 * 1, 'a') + "\xC3\xA9", "longer than 31 characters"},
        {"Donn\xC3\xA9"
         "es " +
             std::string(23, 'x'),
         ""}, // 31 characters, 32 bytes
        {"'quoted", "apostrophe"},
        {"quoted'", "apostrophe"},
        {"it's fine", ""},
        {"History", "reserved"},
        {"HISTORY", "reserved"},
        {"History 2", ""},
        {"Sheet1", ""}, // its own name
        {"SHEET1", ""}, // its own name in other case
        {"Data", "already taken"},
        {"dATa", "already taken"},
        {"tab\there", "control character"},
        {"bad \xFF", "not valid text"},
    };
    // Each forbidden character sits alone between 'a' and 'b', so only that character can cause
    // the refusal.
    for (char c : std::string("[]:*?/\\"))
        cases.push_back({std::string("a") + c + "b", "contains the character"});

    for (const NameCase& c : cases) {
        SCOPED_TRACE("name: \"" + c.name + "\"");
        // A fresh book per case. The added sheet "Data" goes in before Sheet1, so index 0 is Data
        // and index 1 is the original Sheet1, which gives the clash and own-name cases something
        // to test against.
        Workbook book;
        book.addSheet().setName("Data");
        Worksheet& sheet = book.sheet(1);
        ASSERT_EQ(sheet.name(), "Sheet1");
        std::string error = errorOf([&] { sheet.setName(c.name); });
        // An empty fragment means the rename must succeed. Otherwise the error must contain the
        // fragment and the old name must survive, so setName checks before it changes anything.
        if (*c.refusal == '\0') {
            EXPECT_EQ(error, "");
            EXPECT_EQ(sheet.name(), c.name);
        } else {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            EXPECT_EQ(sheet.name(), "Sheet1") << "a refused name keeps the old one";
        }
    }
}

TEST(SheetNames, ForbiddenCharacterIsNamed) {
    Workbook book;
    // The message names the offending character, here the colon.
    EXPECT_NE(errorOf([&] { book.activeSheet().setName("Q1:Q2"); }).find("character :"), std::string::npos);
}

TEST(SheetNames, ClashIgnoresCaseBeyondAscii) {
    Workbook book;
    book.activeSheet().setName("\xC3\x9C"
                               "bersicht"); // Übersicht
    // The clash check folds case beyond ASCII: the upper and lower forms of a non-ASCII first
    // letter collide.
    std::string error = errorOf([&] {
        book.addSheet().setName("\xC3\xBC"
                                "bersicht");
    }); // übersicht
    EXPECT_NE(error.find("already taken"), std::string::npos) << error;
}

// ---- Workbook and sheets ----------------------------------------------------------------

TEST(WorkbookSheets, NewWorkbookHasOneActiveSheet1) {
    Workbook book;
    EXPECT_EQ(sheetNames(book), std::vector<std::string>{"Sheet1"});
    EXPECT_EQ(book.activeIndex(), 0);
    EXPECT_EQ(book.activeSheet().activeCell(), (office::CellRef{0, 0}));
    // A fresh sheet has no used range because no cell holds a value.
    EXPECT_FALSE(book.activeSheet().usedRange());
}

TEST(WorkbookSheets, AddInsertsBeforeActiveAndActivates) {
    Workbook book;
    // addSheet inserts at the active index, pushing the active sheet right, and activates the new
    // sheet.
    Worksheet& s2 = book.addSheet();
    EXPECT_EQ(&book.activeSheet(), &s2);
    EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Sheet2", "Sheet1"}));
    book.addSheet();
    EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Sheet3", "Sheet2", "Sheet1"}));
    EXPECT_EQ(book.activeIndex(), 0);

    // Before this call the order is Sheet3, Sheet2, Sheet1, so index 2 is Sheet1. The next sheet,
    // Sheet4, is inserted at index 2, just before it, and becomes active at that index.
    book.activate(2);
    Worksheet& s4 = book.addSheet();
    EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"Sheet3", "Sheet2", "Sheet4", "Sheet1"}));
    EXPECT_EQ(book.activeIndex(), 2);
    EXPECT_EQ(&book.activeSheet(), &s4);
}

// The default counter only goes up: after Sheet2 is renamed, the next sheet is Sheet3. When a user
// name already holds the next default in any case ("sheet4"), the counter skips to Sheet5.
TEST(WorkbookSheets, DefaultNumbersAreNotReusedAndSkipTakenNames) {
    Workbook book;
    book.addSheet().setName("Report_1"); // was Sheet2
    EXPECT_EQ(book.addSheet().name(), "Sheet3");
    book.activeSheet().setName("sheet4"); // takes the next default name, in other case
    EXPECT_EQ(book.addSheet().name(), "Sheet5");
}

TEST(WorkbookSheets, RenamingFreesTheOldNameAndTakesTheNew) {
    Workbook book;
    Worksheet& data = book.activeSheet();
    data.setName("Data");
    Worksheet& other = book.addSheet(); // Sheet2
    // Renaming the first sheet to Data freed "Sheet1", so Sheet2 can take it, here in lower case.
    EXPECT_EQ(errorOf([&] { other.setName("sheet1"); }), "") << "Sheet1 was renamed away";
    EXPECT_NE(errorOf([&] { other.setName("DATA"); }).find("already taken"), std::string::npos);
    // findSheet matches without case and follows renames; the old name Sheet2 no longer resolves.
    EXPECT_EQ(book.findSheet("SHEET1"), &other);
    EXPECT_EQ(book.findSheet("data"), &data);
    EXPECT_EQ(book.findSheet("Sheet2"), nullptr);
    data.setName("DATA"); // the sheet's own name in other case is no clash
    EXPECT_EQ(book.findSheet("Data"), &data);
    // The counter goes on to 3 even though "Sheet2" is free again.
    EXPECT_EQ(book.addSheet().name(), "Sheet3");
}

// The texts of a workbook go only once no sheet holds a cell: a sheet still holding one reads
// its texts as before, and once all are released the sheets start a new pool.
TEST(WorkbookSheets, ReleasedTextsGoOnlyOnceNoSheetHoldsACell) {
    Workbook book;
    Worksheet& kept = book.activeSheet();
    kept.setText(0, 0, "kept text");
    kept.setColumnWidth(1, 40.0);
    Worksheet& emptied = book.addSheet();
    setRow(emptied, 0, 0, {"gone", "also gone"});
    // The merged paste gives this sheet a merge, so releaseCells must be seen to clear merges as
    // well.
    EXPECT_TRUE(emptied.pasteWhatFits(mergedBlock("merged", {2, 0, 3, 1})).complete());
    emptied.setColumnWidth(0, 80.0);

    // releaseCells empties this sheet's cells, merges and column widths. releaseTexts must then
    // leave the pool in place because "kept" still holds a cell, so both sheets keep the same pool
    // pointer.
    emptied.releaseCells();
    book.releaseTexts();
    EXPECT_FALSE(emptied.usedRange().has_value());
    EXPECT_TRUE(emptied.merges().empty());
    EXPECT_EQ(emptied.columnWidth(0), office::kDefaultColumnWidth);
    EXPECT_EQ(kept.view(0, 0).text, "kept text");
    EXPECT_EQ(kept.columnWidth(1), 40.0);
    const auto pool = kept.store().pool();
    EXPECT_EQ(emptied.store().pool(), pool);

    // Once no sheet holds a cell, releaseTexts gives all sheets one new, empty pool, and writes
    // into it work again.
    kept.releaseCells();
    book.releaseTexts();
    EXPECT_NE(kept.store().pool(), pool);
    EXPECT_EQ(kept.store().pool(), emptied.store().pool());
    EXPECT_EQ(kept.store().pool()->size(), 0u);
    emptied.setText(5, 5, "new text");
    EXPECT_EQ(emptied.view(5, 5).text, "new text");
    EXPECT_EQ(emptied.usedRange(), (Merge{5, 5, 5, 5}));
}

TEST(WorkbookSheets, OutOfRangeIndexIsAnError) {
    Workbook book;
    // A one-sheet book has no index 1, and a failed activate leaves the active index unchanged.
    EXPECT_THROW(book.sheet(1), tabvance::Error);
    EXPECT_THROW(book.activate(-1), tabvance::Error);
    EXPECT_EQ(book.activeIndex(), 0);
}

TEST(WorkbookSheets, SelectByAddress) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    // CellRef is {row, col}, zero-based: C12 is row 11, column 2.
    s.select("C12");
    EXPECT_EQ(s.activeCell(), (office::CellRef{11, 2}));
    EXPECT_THROW(s.select("12C"), tabvance::Error);
    // kMaxRows is one past the last row index and is refused. The failed selects leave the active
    // cell where it was.
    EXPECT_THROW(s.select(office::CellRef{office::kMaxRows, 0}), tabvance::Error);
    EXPECT_EQ(s.activeCell(), (office::CellRef{11, 2}));
}

// ---- Paste and used range ---------------------------------------------------------------

CellBlock tableBlock() {
    // | Name (merged over two columns)    |  Total |
    // | Ann          | 1,234  | a\vb     |  12%   |
    CellBlock block;
    // Row 0 carries the bold yellow format on all four cells: (0,1) has a format but no value,
    // (0,2) has empty text, and a merge joins (0,0) and (0,1). Row 1 holds plain text, a grouped
    // number, text with a vertical tab, and a percent. Column 0 gets width 90.
    CellFormat bold;
    bold.bold = true;
    bold.fill = 0xFFFF00;
    block.setText(0, 0, "Name", bold);
    block.set(0, 1, {}, bold);
    block.setText(0, 2, "", bold);
    block.setText(0, 3, "Total", bold);
    block.addMerge({0, 0, 0, 1});
    setRow(block, 1, 0, {"Ann", "1,234", "a\vb", "12%"});
    block.setColumnWidth(0, 90.0);
    return block;
}

TEST(Paste, AtTheActiveCellWithFormatsMergesAndWidths) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    // C5 is (4,2), so block cell (r,c) lands at (4+r, 2+c).
    s.select("C5");
    EXPECT_TRUE(s.pasteWhatFits(tableBlock()).complete());

    EXPECT_EQ(s.cell(4, 2), CellValue::fromText("Name"));
    EXPECT_TRUE(s.format(4, 2).bold);
    EXPECT_EQ(s.format(4, 3).fill, 0xFFFF00u) << "a formatted empty cell keeps its format";
    EXPECT_FALSE(s.cell(4, 3));
    // The text "1,234" from block column 1 becomes the number 1234 at (5,3), with the grouped
    // format "#,##0".
    EXPECT_EQ(s.cell(5, 3), CellValue::fromNumber(1234));
    EXPECT_EQ(s.format(5, 3).numberFormat, "#,##0");
    // The vertical tab becomes a newline, and "12%" becomes 0.12.
    EXPECT_EQ(s.cell(5, 4), CellValue::fromText("a\nb"));
    EXPECT_EQ(s.cell(5, 5), CellValue::fromNumber(0.12));
    EXPECT_EQ(s.merges(), (std::vector<Merge>{{4, 2, 4, 3}}));
    ASSERT_NE(s.mergeAt(4, 3), nullptr);
    // Column widths move with the paste: block column 0 becomes sheet column 2, and unset widths
    // stay at the default.
    EXPECT_EQ(s.columnWidth(2), 90.0);
    EXPECT_EQ(s.columnWidth(3), office::kDefaultColumnWidth);
    // The counts are one past the last used index: rows 4–5 and columns 2–5 give 6 and 6.
    EXPECT_EQ(s.rowCount(), 6);
    EXPECT_EQ(s.columnCount(), 6);
    EXPECT_EQ(s.usedRange(), (Merge{4, 2, 5, 5}));
}

TEST(Paste, ReplacesTheTargetRectangleOnly) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    s.setText(0, 0, "inside");
    s.setText(0, 5, "outside");
    // This merge lands on B2:C3, which the 2x2 paste at A1 then overlaps at B2.
    s.select("B2");
    EXPECT_TRUE(s.pasteWhatFits(mergedBlock("m", {0, 0, 1, 1}))
                    .complete()); // a merge B2:C3 that the next paste overlaps
    s.select("A1");
    CellBlock block(2, 2);
    block.setText(1, 1, "new");
    // The block replaces every cell of A1:B2, writing empties where it has none, and nothing
    // outside that rectangle. A merge that touches the rectangle is dropped whole.
    EXPECT_TRUE(s.pasteWhatFits(block).complete());
    EXPECT_FALSE(s.cell(0, 0)) << "the empty cell of the block cleared the old value";
    EXPECT_EQ(s.cell(1, 1), CellValue::fromText("new"));
    EXPECT_EQ(s.cell(0, 5), CellValue::fromText("outside"));
    EXPECT_TRUE(s.merges().empty()) << "a merge that the paste overlaps is removed";
}

TEST(Paste, UsedRangeCopySkipsLeadingEmptyRowsAndColumns) {
    Workbook reading;
    Worksheet& r = reading.activeSheet();
    r.setText(3, 2, "first");
    r.setText(5, 4, "last");
    CellFormat bold;
    bold.bold = true;
    // Format-only cells do not count, so (9,9) does not widen the used range C4:E6.
    r.set(9, 9, {}, bold); // formatted but empty: not part of the used range
    EXPECT_EQ(r.usedRange(), (Merge{3, 2, 5, 4}));

    // Only the used rectangle is copied: rows 3–5 and columns 2–4 give a 3x3 block with (3,2) at
    // block (0,0).
    CellBlock block = r.copyUsedRange();
    EXPECT_EQ(block.rows(), 3);
    EXPECT_EQ(block.columns(), 3);

    Workbook target;
    target.activeSheet().setText(20, 0, "already here"); // not empty: strings are remapped
    EXPECT_TRUE(target.activeSheet().pasteWhatFits(block).complete());
    EXPECT_EQ(target.activeSheet().cell(0, 0), CellValue::fromText("first"));
    EXPECT_EQ(target.activeSheet().cell(2, 2), CellValue::fromText("last"));
    EXPECT_EQ(target.activeSheet().cell(20, 0), CellValue::fromText("already here"));

    // Pasting into a sheet that already holds text, and into an empty one, must both read the
    // block's strings back.
    Workbook empty; // an empty sheet takes the block's strings into its workbook's
    EXPECT_TRUE(empty.activeSheet().pasteWhatFits(block).complete());
    EXPECT_EQ(empty.activeSheet().cell(2, 2), CellValue::fromText("last"));
    // The reading workbook may go away: the block and the pasted sheet keep their texts.
}

TEST(Paste, UsedRangeTakesWholeMerges) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    // The used range widens to the whole merge, and copyUsedRange keeps that merge.
    EXPECT_TRUE(s.pasteWhatFits(mergedBlock("merged", {0, 0, 2, 1})).complete());
    EXPECT_EQ(s.usedRange(), (Merge{0, 0, 2, 1}));
    CellBlock copy = s.copyUsedRange();
    EXPECT_EQ(copy.merges(), (std::vector<Merge>{{0, 0, 2, 1}}));
}

TEST(Paste, SourceOutlivesItsWorkbook) {
    CellBlock block;
    {
        Workbook reading;
        reading.activeSheet().setText(0, 0, "kept");
        // The block is copied out of a workbook that is then destroyed, yet its text must still
        // paste.
        block = reading.activeSheet().copyUsedRange();
    }
    Workbook target;
    EXPECT_TRUE(target.activeSheet().pasteWhatFits(block).complete());
    EXPECT_EQ(target.activeSheet().cell(0, 0), CellValue::fromText("kept"));
}

// Every sheet of a workbook keeps its texts and formats in tables of the workbook: blocks with
// tables of their own land on several sheets, each keeps what was pasted into it after the
// blocks are gone and the other sheets change.
TEST(Paste, SheetsOfOneWorkbookKeepTheirOwnTextsAndFormats) {
    Workbook book;
    CellFormat bold, italic, filled;
    bold.bold = true;
    italic.italic = true;
    filled.fill = 0x00FF00u;
    {
        // Each block has tables of its own. "alpha" appears in both blocks with different formats,
        // so each sheet must map it to its own format.
        CellBlock first(1, 3), second(1, 3);
        first.set(0, 0, CellValue::fromText("alpha"), bold);
        first.setText(0, 1, "1,234");
        second.set(0, 0, CellValue::fromText("beta"), filled);
        second.set(0, 1, CellValue::fromText("alpha"), italic);
        second.set(0, 2, CellValue::fromNumber(7), bold);
        EXPECT_TRUE(book.activeSheet().pasteWhatFits(first).complete());
        EXPECT_TRUE(book.addSheet().pasteWhatFits(second).complete());
    }
    // The second paste went to a new sheet inserted at index 0, which moved the first block's
    // sheet to index 1.
    Worksheet& one = book.sheet(1);
    Worksheet& two = book.sheet(0);
    // Later writes reuse the same text and formats; what either sheet already holds must not
    // change.
    one.set(0, 2, CellValue::fromText("later"), filled);
    two.set(0, 0, CellValue::fromText("alpha"), bold);

    EXPECT_EQ(one.cell(0, 0), CellValue::fromText("alpha"));
    EXPECT_TRUE(one.format(0, 0).bold);
    EXPECT_FALSE(one.format(0, 0).italic);
    // Text set through the block's setText comes back as the number 1234 with the grouped format.
    EXPECT_EQ(one.cell(0, 1), CellValue::fromNumber(1234));
    EXPECT_EQ(one.format(0, 1).numberFormat, "#,##0");
    EXPECT_EQ(one.cell(0, 2), CellValue::fromText("later"));
    EXPECT_EQ(one.format(0, 2).fill, 0x00FF00u);
    EXPECT_EQ(two.cell(0, 0), CellValue::fromText("alpha"));
    EXPECT_TRUE(two.format(0, 0).bold);
    EXPECT_EQ(two.cell(0, 1), CellValue::fromText("alpha"));
    EXPECT_TRUE(two.format(0, 1).italic);
    EXPECT_FALSE(two.format(0, 1).bold);
    EXPECT_EQ(two.cell(0, 2), CellValue::fromNumber(7));
    EXPECT_TRUE(two.format(0, 2).bold);
    EXPECT_TRUE(two.format(0, 2).numberFormat.empty());
}

TEST(Paste, PastTheSheetLimitsPastesWhatFitsAtTheCorner) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    // XFC1048575 is (kMaxRows-2, kMaxColumns-2), which leaves 2 rows and 2 columns: the 4x5 block
    // loses 2 rows and 3 columns.
    s.select("XFC1048575"); // two rows and two columns left
    CellBlock block;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            block.setText(r, c, std::to_string(r) + "/" + std::to_string(c));
    // This merge covers block columns 1–3 of row 0. Only column 1 fits, which leaves one cell, so
    // the merge is dropped.
    block.addMerge({0, 1, 0, 3});
    const office::PasteReport report = s.pasteWhatFits(block);
    EXPECT_EQ(report.rowsCut, 2);
    EXPECT_EQ(report.columnsCut, 3);
    EXPECT_EQ(s.cell(office::kMaxRows - 2, office::kMaxColumns - 2), CellValue::fromText("0/0"));
    EXPECT_EQ(s.cell(office::kMaxRows - 1, office::kMaxColumns - 1), CellValue::fromText("1/1"));
    EXPECT_TRUE(s.merges().empty()) << "a merge cut down to one cell is no merge";
    EXPECT_EQ(s.rowCount(), office::kMaxRows);
    EXPECT_EQ(s.columnCount(), office::kMaxColumns);
}

TEST(Paste, WhatFitsIsPastedAndTheReportCountsTheRest) {
    // want is the expected report. The corner case, for example, expects 2 rows pasted, 2 rows and
    // 3 columns cut, and 1 merge cut.
    struct Case {
        const char* at;
        int rows, cols;
        bool longText;
        office::PasteReport want;
    };
    // In the last case the start is the last row, so of 3 rows 1 is pasted and 2 are cut. The
    // 40000-character text is shortened and counted in cellsCut.
    const Case cases[] = {
        {"A1", 3, 2, false, {3, 0, 0, 0, 0}},
        {"A1", 3, 2, true, {3, 0, 0, 1, 0}},
        {"XFC1048575", 4, 5, false, {2, 2, 3, 0, 1}}, // the merge B1:D1 of the block is cut
        {"A1048576", 3, 1, true, {1, 2, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        Workbook book;
        Worksheet& s = book.activeSheet();
        s.select(c.at);
        CellBlock block;
        for (int r = 0; r < c.rows; ++r)
            for (int col = 0; col < c.cols; ++col)
                block.setText(r, col, c.longText && r == 0 && col == 0 ? std::string(40000, 'x') : "v");
        // Blocks of four or more columns get a merge over columns 1–3 of row 0, and the corner
        // case cuts it.
        if (c.cols >= 4)
            block.addMerge({0, 1, 0, 3});
        office::PasteReport report;
        EXPECT_NO_THROW(report = s.pasteWhatFits(block));
        EXPECT_EQ(report.rowsPasted, c.want.rowsPasted);
        EXPECT_EQ(report.rowsCut, c.want.rowsCut);
        EXPECT_EQ(report.columnsCut, c.want.columnsCut);
        EXPECT_EQ(report.cellsCut, c.want.cellsCut);
        EXPECT_EQ(report.mergesCut, c.want.mergesCut);
        // The expected complete() is worked out from rows, columns and cells cut only.
        EXPECT_EQ(report.complete(), c.want.rowsCut == 0 && c.want.columnsCut == 0 && c.want.cellsCut == 0);
        const office::CellRef at = *office::parseCellName(c.at);
        // The top-left cell lands at the selected address, and long text is cut to 32767
        // characters.
        EXPECT_EQ(s.cell(at.row, at.col)->text.size(), c.longText ? 32767u : 1u);
    }
}

TEST(CellBlocks, RowsFromDropsTheFirstRowsAndKeepsMergesWidthsAndFormats) {
    CellBlock block;
    CellFormat bold;
    bold.bold = true;
    block.setText(0, 0, "Head", bold);
    block.addMerge({0, 0, 0, 1}); // the heading: gone with its row
    block.setText(1, 0, "a");
    block.setText(1, 1, "b", bold);
    block.addMerge({1, 2, 3, 2}); // a merge from row 2 down: stays, moved up
    block.addMerge({0, 3, 1, 3}); // from the heading into row 2: one cell left, no merge
    block.setColumnWidth(1, 99.0);
    // Growing to 5 rows adds an empty last row, so dropping one row leaves 4.
    block.resize(5, 4); // an empty last row
    // rowsFrom(1) drops row 0 and moves everything up one row. The merge (1,2)-(3,2) becomes
    // (0,2)-(2,2), and the merge that crosses row 0 shrinks to one cell and goes.
    const CellBlock rest = block.rowsFrom(1);
    EXPECT_EQ(rest.rows(), 4);
    EXPECT_EQ(rest.columns(), 4);
    EXPECT_EQ(rest.cell(0, 0), CellValue::fromText("a"));
    EXPECT_TRUE(rest.format(0, 1).bold);
    EXPECT_FALSE(rest.cell(4, 0));
    EXPECT_EQ(rest.merges(), (std::vector<office::Merge>{{0, 2, 2, 2}}));
    EXPECT_EQ(rest.columnWidth(1), 99.0);
    // Row 1 lies inside the merge but holds no value. The out-of-range row -1 gives false rather
    // than an error.
    EXPECT_TRUE(rest.rowHasValue(0));
    EXPECT_FALSE(rest.rowHasValue(1));
    EXPECT_FALSE(rest.rowHasValue(3));
    EXPECT_FALSE(rest.rowHasValue(-1));
    // Starting at the row count gives an empty block, and rowsFrom(0) keeps all three merges.
    EXPECT_EQ(block.rowsFrom(5).rows(), 0);
    EXPECT_EQ(block.rowsFrom(0).merges().size(), 3u);
}

TEST(Paste, TextLongerThanACellIsCutAndReported) {
    Workbook book;
    CellBlock block;
    block.setText(0, 0, std::string(40000, 'x'));
    block.setText(0, 1, "short");
    // 40000 characters exceed the 32767 limit: paste keeps the first 32767 characters, counts the
    // cell once, and pastes the other cells as they are.
    EXPECT_EQ(book.activeSheet().pasteWhatFits(block).cellsCut, 1);
    EXPECT_EQ(book.activeSheet().cell(0, 0)->text.size(), 32767u);
    EXPECT_EQ(book.activeSheet().cell(0, 1), CellValue::fromText("short"));
}

TEST(Cells, SetRejectsWhatACellCannotHold) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    // set throws where paste would cut: for infinity, for a row at kMaxRows, and for text over
    // 32767 characters.
    EXPECT_THROW(s.set(0, 0, CellValue::fromNumber(std::numeric_limits<double>::infinity())),
                 tabvance::Error);
    EXPECT_THROW(s.set(office::kMaxRows, 0, CellValue::fromText("x")), tabvance::Error);
    EXPECT_THROW(s.set(0, 0, CellValue::fromText(std::string(32768, 'y'))), tabvance::Error);
    // Even when set throws for length, the part of the text that fits is stored.
    EXPECT_EQ(s.cell(0, 0)->text.size(), 32767u) << "what fits is kept";
    // setText cleans its text: the carriage return becomes a newline and the end-of-cell mark is
    // dropped.
    s.setText(1, 0, "line\rbreak\x07");
    EXPECT_EQ(s.cell(1, 0), CellValue::fromText("line\nbreak"));
    // An empty value with no format removes the cell.
    s.set(1, 0, {});
    EXPECT_FALSE(s.cell(1, 0));
}

TEST(Cells, BlockRejectsBadMerges) {
    CellBlock block;
    // addMerge grows the block to cover the merge, so {0,0,1,1} gives 2 rows.
    block.addMerge({0, 0, 1, 1});
    EXPECT_THROW(block.addMerge({1, 1, 2, 2}), tabvance::Error); // overlaps
    EXPECT_THROW(block.addMerge({3, 3, 3, 3}), tabvance::Error); // one cell
    EXPECT_THROW(block.addMerge({3, 3, 2, 3}), tabvance::Error); // upside down
    // The refused merges did not grow the block.
    EXPECT_EQ(block.rows(), 2);
    // resize only grows: columns stay at 2 because the merge reaches column 1.
    block.resize(5, 1);
    EXPECT_EQ(block.rows(), 5);
    EXPECT_EQ(block.columns(), 2) << "never smaller than what is set";
}

// Merges added row by row, as a table's are, with a tall one far above the new merge; then the
// same after the block was cut from another (its merges not added one by one).
TEST(Cells, BlockFindsAnOverlapFarAbove) {
    CellBlock block;
    block.addMerge({0, 0, 99, 0}); // A1:A100
    for (int r = 0; r < 200; ++r)
        block.addMerge({r, 1, r, 2}); // B:C of every row
    // The overlap with A1:A100 must be found even though 200 single-row merges were added after
    // it.
    EXPECT_THROW(block.addMerge({98, 0, 99, 0}), tabvance::Error) << "inside A1:A100";
    EXPECT_THROW(block.addMerge({150, 2, 150, 3}), tabvance::Error) << "over C151";
    // A101:A102 only touches A100 at its edge, so it is accepted.
    block.addMerge({100, 0, 101, 0});
    EXPECT_EQ(block.merges().size(), 202u);

    // The cut block gets its merges from rowsFrom, not addMerge, and its copy must still find
    // overlaps.
    const CellBlock cut = block.rowsFrom(1); // A1:A99 and the rest, moved up a row
    CellBlock more = cut;
    EXPECT_THROW(more.addMerge({97, 0, 98, 0}), tabvance::Error) << "inside the cut A1:A99";
    // Column D is free. After D1:D2 is added, D2:D3 overlaps it at D2.
    more.addMerge({0, 3, 1, 3});
    EXPECT_THROW(more.addMerge({1, 3, 2, 3}), tabvance::Error);
}

// The cells of all rows share one array in which rows move as they grow; whatever the order of
// writes, removals and cleared rectangles, the store reads back what a plain map of cells holds.
struct WriteOrder {
    // name picks the write pattern in the test; rows and columns bound the coordinates, and writes
    // counts the steps.
    const char* name;
    int rows, columns, writes;
};

class StoreWrites : public ::testing::TestWithParam<WriteOrder> {};

TEST_P(StoreWrites, ReadBackWhatWasWritten) {
    const WriteOrder order = GetParam();
    office::detail::CellStore store;
    std::map<std::pair<int, int>, double> expected;
    // A fixed seed makes the random sequence the same on every run.
    std::mt19937 random(7);
    const auto write = [&](int row, int col, double number) {
        store.setNumber(row, col, number, 0);
        expected[{row, col}] = number;
    };
    const std::string name = order.name;
    for (int i = 0; i < order.writes; ++i) {
        if (name == "row by row") {
            // With 7 columns, step i=8 writes (1,1).
            write(i / order.columns, i % order.columns, i);
        } else if (name == "column by column") {
            // With 300 rows, step i=301 writes (1,1).
            write(i % order.rows, i / order.rows, i);
        } else if (name == "backwards") {
            // Writing starts at the bottom-right corner, (49,199) at i=0, so every later cell goes
            // before cells already stored.
            write(order.rows - 1 - i / order.columns, order.columns - 1 - i % order.columns, i);
        } else {
            // Each random step removes a cell in about one case out of four. Of the rest, a fresh
            // draw sends some to clear a rectangle and the others to write.
            const int row = static_cast<int>(random() % static_cast<unsigned>(order.rows));
            const int col = static_cast<int>(random() % static_cast<unsigned>(order.columns));
            if (random() % 4 == 0) {
                store.setText(row, col, {}, 0); // an empty value with no format removes the cell
                expected.erase({row, col});
            } else if (random() % 50 == 0) {
                // clear's bounds are inclusive, rows row..row+3 and columns col..col+2, and the
                // map erase uses the same bounds. The bounds may lie past the order's rows or
                // columns.
                store.clear(row, col, row + 3, col + 2);
                std::erase_if(expected, [&](const auto& e) {
                    return e.first.first >= row && e.first.first <= row + 3 && e.first.second >= col &&
                           e.first.second <= col + 2;
                });
            } else {
                write(row, col, i);
            }
        }
    }
    // The count must agree after the removals and clears, not only after writes.
    ASSERT_EQ(store.cellCount(), expected.size());
    std::map<std::pair<int, int>, double> read;
    // Walks every row slot, checks that columns strictly rise within each row, and rebuilds the
    // map from the raw rows.
    for (int r = 0; r < store.rowSlots(); ++r) {
        const office::detail::RowCells cells = store.row(r);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) {
                ASSERT_LT(cells[i - 1].col, cells[i].col) << "row " << r << " is sorted by column";
            }
            read[{r, cells[i].col}] = cells[i].number;
        }
    }
    EXPECT_EQ(read, expected);
    // Each cell is also read back through value().
    for (const auto& [at, number] : expected)
        ASSERT_EQ(store.value(at.first, at.second), CellValue::fromNumber(number));
}

INSTANTIATE_TEST_SUITE_P(Cells, StoreWrites,
                         ::testing::Values(WriteOrder{"row by row", 300, 7, 2100},
                                           WriteOrder{"column by column", 300, 40, 12000},
                                           WriteOrder{"backwards", 50, 200, 10000},
                                           WriteOrder{"random", 200, 60, 40000}),
                         [](const auto& info) {
                             // The name becomes part of the test name, which may not contain
                             // spaces.
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

// A block pasted beside what a row holds already and over part of it: the row takes the
// pasted cells between its own, in column order.
TEST(Paste, IntoRowsThatHoldCellsOnBothSides) {
    Workbook book;
    Worksheet& s = book.activeSheet();
    for (int r = 0; r < 3; ++r) {
        s.setText(r, 0, "left");
        s.setText(r, 5, "right");
    }
    s.select("B2");
    // The 3x3 block at B2 covers rows 1–3 and columns 1–3. Rows 1 and 2 already hold A and F, and
    // row 3 holds nothing yet.
    CellBlock block(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            block.set(r, c, CellValue::fromNumber(r * 10 + c));
    EXPECT_TRUE(s.pasteWhatFits(block).complete());
    // Row 0 lies above the paste, so B1 stays empty.
    EXPECT_EQ(s.cell(0, 1), std::nullopt);
    EXPECT_EQ(s.cell(1, 0), CellValue::fromText("left"));
    EXPECT_EQ(s.cell(1, 1), CellValue::fromNumber(0));
    EXPECT_EQ(s.cell(2, 3), CellValue::fromNumber(12));
    // Block cell (2,1), value 21, lands at (3,2).
    EXPECT_EQ(s.cell(3, 2), CellValue::fromNumber(21));
    EXPECT_EQ(s.cell(2, 5), CellValue::fromText("right"));
    // Row 2 must hold "left", three pasted numbers and "right": five cells in column order.
    const auto cells = s.store().row(2);
    ASSERT_EQ(cells.size(), 5u);
    for (std::size_t i = 1; i < cells.size(); ++i)
        EXPECT_LT(cells[i - 1].col, cells[i].col);
}

} // namespace
