// What the sheet's limits cut is kept as far as it fits, counted as exported, and told once
// with the document's name, in every layout.
#include "exporthost.h"

#include <gtest/gtest.h>

using namespace tabvance;

namespace {

// A 40,000-character cell is past the cell limit in every layout, and kKept is the first 32,767
// characters of it, the count the cut report names, which each layout must keep in that cell.
const std::string kLong(40000, 'y');
const std::string kKept(32767, 'y');

// A table with one cell past the cell limit, between two ordinary tables.
std::string threeTables() {
    // Table 2 holds the long text in the second cell of its first row, with a "below" row under
    // it, so each layout can be checked to place rows after the cut cell and the whole of table 3
    // as usual.
    return tableXml({{"t1a", "t1b"}, {"t1c", "t1d"}}) + tableXml({{"long", kLong}, {"below", "b"}}) +
           tableXml({{"t3"}});
}

// The first row (from `from`) whose column holds text, or -1.
int rowOf(const office::Worksheet& sheet, const std::string& value, int col = 0) {
    // Scans every row from 0 to rowCount() through textAt, so the first match wins; when nothing
    // matches it gives -1, which the caller stops on with ASSERT_GE before using the row.
    for (int r = 0; r < sheet.rowCount(); ++r)
        if (textAt(sheet, r, col) == value)
            return r;
    return -1;
}

TEST_F(ExportRunTest, ACutCellKeepsWhatFitsInEveryLayoutAndTheDocumentCountsAsExported) {
    host.rows = {writeDocx(dir, "plain.docx", tableXml({{"p1"}})), writeDocx(dir, "cut.docx", threeTables())};
    // Each case pairs a layout with the step its cut is reported at and the start of the
    // description: the document's name, then "table 2" for the tables layouts or "the text" for
    // the text layouts.
    struct Case {
        Layout layout;
        int step;
        const char* names;
    };
    // Indexes into allLayouts() in its order, so each step and name prefix belongs to the layout
    // at that position.
    const Case cases[] = {
        {allLayouts()[0], 150, "cut.docx: table 2 "},
        {allLayouts()[1], 218, "cut.docx: table 2 "},
        {allLayouts()[2], 298, "cut.docx: the text "},
        {allLayouts()[3], 380, "cut.docx: the text "},
    };
    // The fixture's host and shown list live across the loop, so they are cleared each pass;
    // otherwise the ASSERT_EQ size checks would count what earlier layouts reported or showed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.name);
        host.failures.clear();
        host.finished.clear();
        shown.shown.clear();
        host.options = c.layout.choices;
        const ExportSummary summary = run();

        // Told once, at the paste, naming the document; a cut, not a failure.
        ASSERT_EQ(host.failures.size(), 1u);
        const Failure& told = host.failures[0];
        EXPECT_EQ(told.step, c.step);
        EXPECT_EQ(told.kind, FailureKind::Cut);
        // host.rows[1] is cut.docx: the cut is tied to the document that holds the long cell, not
        // to plain.docx.
        EXPECT_EQ(told.document, host.rows[1]);
        EXPECT_TRUE(told.description.startsWith(QString::fromUtf8(c.names)))
            << told.description.toStdString();
        EXPECT_TRUE(told.description.contains(QStringLiteral("1 cell cut to 32,767 characters")))
            << told.description.toStdString();
        EXPECT_EQ(told.location, QStringLiteral("in Tabvance2021/08/31.Form1.PushButton2_Click "));
        // cutDocuments holds 1-based row numbers, so {2} is cut.docx; a cut leaves failedDocuments
        // empty and failures at 0, and rowsCut and columnsCut stay 0 because only a cell was
        // shortened.
        EXPECT_EQ(summary.counts.documentsBegun, 2);
        EXPECT_TRUE(summary.failedDocuments.empty());
        EXPECT_EQ(summary.counts.failures, 0);
        EXPECT_EQ(summary.cutDocuments, std::set<int>{2});
        EXPECT_EQ(summary.counts.cellsCut, 1);
        EXPECT_EQ(summary.counts.rowsCut, 0);
        EXPECT_EQ(summary.counts.columnsCut, 0);
        EXPECT_TRUE(messageTexts().empty()); // no "Done.": the host ends the run with its summary
        // The run's last word: everything exported, one document and one cell cut.
        ASSERT_EQ(host.finished.size(), 1u);
        // A cut document still counts as exported, so exported() is 2 of 2, yet incomplete() is
        // true with no failures: a cut alone marks the run as not whole.
        const RunFinished& finished = host.finished.back();
        EXPECT_EQ(finished.exported(), 2);
        EXPECT_EQ(finished.failures, 0);
        EXPECT_EQ(finished.documentsCut, 1);
        EXPECT_EQ(finished.cellsCut, 1);
        EXPECT_TRUE(finished.anythingCut());
        EXPECT_TRUE(finished.incomplete());
        EXPECT_EQ(RunSummaryLine(finished, ""), "Exported 2 of 2 documents (1 cell cut)");

        // The workbook is handed over with everything that fits.
        ASSERT_EQ(shown.shown.size(), 1u);
        // The summary's result and the workbook the host was shown must be the same instance.
        EXPECT_EQ(summary.result, shown.shown[0]);
        const office::Workbook& book = result();
        // Three shapes are checked: tables on one sheet, tables one per sheet, and the text
        // layouts.
        if (c.layout.choices.tablesOnly && c.layout.choices.singleSheet) {
            // Each table's first column is read down the sheet; row 5 holds "long" with the kept
            // text beside it in column 1, and table 3 starts one empty row below "below".
            const office::Worksheet& sheet = book.activeSheet();
            // p1, gap, table 1, gap, table 2 with its cut cell, gap, table 3: the next table
            // goes one empty row below what really landed, never over it.
            const std::vector<std::pair<int, std::string>> column = {{0, "p1"},    {1, ""}, {2, "t1a"},
                                                                     {3, "t1c"},   {4, ""}, {5, "long"},
                                                                     {6, "below"}, {7, ""}, {8, "t3"}};
            for (const auto& [row, value] : column)
                EXPECT_EQ(textAt(sheet, row, 0), value) << "row " << row + 1;
            EXPECT_EQ(textAt(sheet, 5, 1), kKept);
        } else if (c.layout.choices.tablesOnly) {
            // Sheets stand newest first: cut.docx's three tables in reverse, then plain.docx's
            // one, then "Sheet1"; names are the file name without its dot plus "_" and the table
            // number.
            EXPECT_EQ(sheetNames(book), (std::vector<std::string>{"cutdocx_3", "cutdocx_2", "cutdocx_1",
                                                                  "plaindocx_1", "Sheet1"}));
            // book.sheet(1) is cutdocx_2, the table with the cut cell, whose second cell keeps the
            // first 32,767 characters.
            EXPECT_EQ(textAt(book.sheet(1), 0, 1), kKept);
            EXPECT_EQ(textAt(book.sheet(1), 1, 0), "below");
            EXPECT_EQ(textAt(book.sheet(0), 0, 0), "t3");
        } else {
            // On one sheet everything is on the active sheet; per file, sheet 0 is the newest,
            // cut.docx's.
            const office::Worksheet& sheet =
                c.layout.choices.singleSheet ? book.activeSheet() : book.sheet(0);
            if (!c.layout.choices.singleSheet) {
                EXPECT_EQ(sheet.name(), "cutdocx");
            }
            // The kept text is located by content, and the rows around it must read "long" just
            // above, "below" just after and "t3" three rows down.
            const int at = rowOf(sheet, kKept);
            ASSERT_GE(at, 0);
            EXPECT_EQ(textAt(sheet, at - 1, 0), "long");
            EXPECT_EQ(textAt(sheet, at + 1, 0), "below");
            EXPECT_EQ(textAt(sheet, at + 3, 0), "t3");
        }
    }
}

// A document whose only table holds a cut cell must still produce a shown workbook, on one sheet
// and per table alike.
TEST_F(ExportRunTest, AnOnlyTableWithACutCellStillGivesAWorkbook) {
    // Counted as not pasted, such a table used to leave nothing to show at all.
    host.rows = {writeDocx(dir, "only.docx", tableXml({{kLong}}))};
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single);
        shown.shown.clear();
        host.failures.clear();
        host.options = tables(single);
        const ExportSummary summary = run();
        ASSERT_EQ(shown.shown.size(), 1u);
        const office::Workbook& book = result();
        EXPECT_EQ(textAt(single ? book.activeSheet() : book.sheet(0), 0, 0), kKept);
        EXPECT_EQ(summary.cutDocuments, std::set<int>{1});
        EXPECT_TRUE(summary.failedDocuments.empty());
        ASSERT_EQ(host.failures.size(), 1u);
        EXPECT_EQ(host.failures[0].kind, FailureKind::Cut);
    }
}

// Three documents on one text sheet: clean.docx has no long paragraph, so only first.docx and
// third.docx may be reported.
TEST_F(ExportRunTest, TextOnOneSheetNamesEachDocumentWhoseTextWasCut) {
    host.rows = {
        writeDocx(dir, "first.docx", paragraphXml(kLong) + paragraphXml("one")),
        writeDocx(dir, "clean.docx", paragraphXml("two")),
        writeDocx(dir, "third.docx", paragraphXml("three") + paragraphXml(kLong) + paragraphXml(kLong))};
    host.options = text(true);
    const ExportSummary summary = run();
    // The reports come in document order, and each counts its own document's cuts: one cell for
    // first.docx, two for third.docx.
    ASSERT_EQ(host.failures.size(), 2u);
    EXPECT_EQ(host.failures[0].document, host.rows[0]);
    EXPECT_TRUE(host.failures[0].description.startsWith(QStringLiteral("first.docx: the text ")));
    EXPECT_TRUE(host.failures[0].description.contains(QStringLiteral(": 1 cell cut")));
    EXPECT_EQ(host.failures[1].document, host.rows[2]);
    EXPECT_TRUE(host.failures[1].description.startsWith(QStringLiteral("third.docx: the text ")));
    EXPECT_TRUE(host.failures[1].description.contains(QStringLiteral(": 2 cells cut")));
    for (const Failure& f : host.failures) {
        EXPECT_EQ(f.step, 298);
        EXPECT_EQ(f.kind, FailureKind::Cut);
    }
    // Rows 1 and 3 are cut, and cellsCut sums every document's cuts: 1 + 2 = 3.
    EXPECT_EQ(summary.cutDocuments, (std::set<int>{1, 3}));
    EXPECT_EQ(summary.counts.cellsCut, 3);
    EXPECT_TRUE(summary.failedDocuments.empty());
    const office::Worksheet& sheet = result().activeSheet();
    // One row per paragraph in document order, across the three documents; each long paragraph
    // keeps its first 32,767 characters.
    const std::vector<std::string> column = {kKept, "one", "two", "three", kKept, kKept};
    for (std::size_t r = 0; r < column.size(); ++r)
        EXPECT_EQ(textAt(sheet, static_cast<int>(r), 0), column[r]) << "row " << r + 1;
}

// A missing file beside a cut document: the cut stays a cut and the missing file alone is a
// failure.
TEST_F(ExportRunTest, AFailureIsStillAFailureBesideACut) {
    host.rows = {writeDocx(dir, "cut.docx", tableXml({{kLong}})),
                 QString::fromStdString((dir / "missing.docx").string())};
    host.options = tables(false);
    const ExportSummary summary = run();
    EXPECT_EQ(summary.cutDocuments, std::set<int>{1});
    // Only the unopenable document counts as failed, and it is reported at step 194, the step the
    // corpus test also expects for documents that fail to open.
    EXPECT_EQ(summary.failedDocuments, std::set<int>{2});
    EXPECT_EQ(summary.counts.failures, 1);
    ASSERT_EQ(host.failures.size(), 2u);
    EXPECT_EQ(host.failures[0].kind, FailureKind::Cut);
    EXPECT_NE(host.failures[1].kind, FailureKind::Cut);
    EXPECT_EQ(host.failures[1].step, 194);
}

} // namespace

namespace {

// Builds a one-row table of count copies of text, for a table as wide as count columns.
std::string cells(int count, const char* text) {
    std::vector<std::string> row(static_cast<std::size_t>(count), text);
    return tableXml({row});
}

// Writes the content as a plain file and returns its path as the QString form host.rows takes.
QString writeText(const testsupport::TempDir& dir, const std::string& name, const std::string& content) {
    testsupport::writeFile(dir / name, content);
    return QString::fromStdString((dir / name).string());
}

// Each of the count lines ends in a newline; reserve sizes the string once, since tests ask for
// about a sheet's worth of rows.
std::string lines(int count, const std::string& line) {
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * (line.size() + 1));
    for (int i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

// Joins count fields of "w" with commas, so split on "," the line gives count cells: wideLine(3)
// is "w,w,w".
std::string wideLine(int count) {
    std::string line;
    for (int i = 0; i < count; ++i)
        line += (i == 0 ? "" : ",") + std::string("w");
    return line;
}

TEST_F(ExportRunTest, ColumnsPastTheLastColumnAreCutToo) {
    struct Case {
        const char* what;
        ExportChoices choices;
        bool sourceColumn;
        std::vector<QString> (*documents)(const testsupport::TempDir&);
        int step;
        int cutRow; // the document cut
    };
    // Copies the layout's choices and sets only whether a source column goes in front.
    const auto plus = [](ExportChoices c, bool source) {
        c.sourceColumn = source;
        return c;
    };
    // cutRow is the 1-based row of the document that must be reported; the other documents in a
    // case must not be.
    const Case cases[] = {
        // (The document engine refuses a table wider than a sheet: Word's own tables stop at 63
        // columns, so a source column is what pushes a table past the last one.)
        {"a table as wide as a sheet, behind a source column, on its own sheet", tables(false), true,
         [](const testsupport::TempDir& d) {
             // kMaxColumns cells plus the source column in front need one column more than a sheet
             // has, so exactly one column is cut.
             return std::vector<QString>{writeDocx(d, "wide.docx", cells(office::kMaxColumns, "c"))};
         },
         218, 1},
        {"a table as wide as a sheet, behind a source column", tables(true), true,
         [](const testsupport::TempDir& d) {
             return std::vector<QString>{writeDocx(d, "narrow.docx", tableXml({{"n"}})),
                                         writeDocx(d, "wide.docx", cells(office::kMaxColumns, "c"))};
         },
         150, 2},
        {"a line one cell too wide", text(false, QStringLiteral(",")), false,
         [](const testsupport::TempDir& d) {
             // With no source column, kMaxColumns + 1 fields are again one column too many.
             return std::vector<QString>{writeText(d, "wide.txt", wideLine(office::kMaxColumns + 1) + "\n")};
         },
         380, 1},
        {"a line as wide as a sheet, behind a source column, on one sheet", text(true, QStringLiteral(",")),
         true,
         [](const testsupport::TempDir& d) {
             // wide.txt sits between two narrow files, so the cut must be tied to row 2 and not to
             // its neighbours on the shared sheet.
             return std::vector<QString>{
                 writeText(d, "narrow.txt", "n\n"),
                 writeText(d, "wide.txt", "before\n" + wideLine(office::kMaxColumns) + "\n"),
                 writeText(d, "after.txt", "a\n")};
         },
         298, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A TempDir per case keeps each case's files apart; host.rows gets only that case's
        // documents.
        testsupport::TempDir d;
        shown.shown.clear();
        host.failures.clear();
        const std::vector<QString> documents = c.documents(d);
        host.rows = documents;
        host.options = plus(c.choices, c.sourceColumn);
        const ExportSummary summary = run();
        ASSERT_EQ(host.failures.size(), 1u);
        EXPECT_EQ(host.failures[0].kind, FailureKind::Cut) << host.failures[0].description.toStdString();
        EXPECT_EQ(host.failures[0].step, c.step);
        EXPECT_EQ(host.failures[0].document, host.rows[static_cast<std::size_t>(c.cutRow - 1)]);
        // Every case loses exactly one column, named past column XFD, and the workbook is still
        // shown.
        EXPECT_TRUE(
            host.failures[0].description.contains(QStringLiteral(": 1 column past column XFD left out")))
            << host.failures[0].description.toStdString();
        EXPECT_EQ(summary.cutDocuments, std::set<int>{c.cutRow});
        EXPECT_EQ(summary.counts.columnsCut, 1);
        EXPECT_TRUE(summary.failedDocuments.empty());
        ASSERT_EQ(shown.shown.size(), 1u);
    }
}

// first.txt fills kMaxRows - 1 rows, leaving one: of second.txt's three lines one fits and two are
// cut, its trailing empty lines are not counted as lost, and empty.txt adds nothing and is not
// reported.
TEST_F(ExportRunTest, LinesPastTheLastRowAreCountedForTheDocumentTheyCameFrom) {
    host.rows = {writeText(dir, "first.txt", lines(office::kMaxRows - 1, "f")),
                 writeText(dir, "second.txt", lines(3, "s") + "\n\n"), // empty lines are no loss
                 writeText(dir, "empty.txt", "")};
    host.options = text(true);
    const ExportSummary summary = run();
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].kind, FailureKind::Cut);
    EXPECT_EQ(host.failures[0].document, host.rows[1]);
    EXPECT_TRUE(
        host.failures[0].description.startsWith(QStringLiteral("second.txt: the text did not fit the sheet")))
        << host.failures[0].description.toStdString();
    EXPECT_TRUE(host.failures[0].description.contains(QStringLiteral("2 rows past row 1,048,576 left out")));
    EXPECT_EQ(summary.cutDocuments, std::set<int>{2});
    EXPECT_EQ(summary.counts.rowsCut, 2);
    const office::Worksheet& sheet = result().activeSheet();
    // The last two rows of the sheet end first.txt's lines and begin second.txt's.
    EXPECT_EQ(textAt(sheet, office::kMaxRows - 2, 0), "f");
    EXPECT_EQ(textAt(sheet, office::kMaxRows - 1, 0), "s");
}

} // namespace
