/*
 * Runs ExportRun end to end against a recording host and a simulated Excel, and checks what each
 * layout leaves behind: the workbook handed over in shown.shown, the messages, pointers, progress
 * values and captions the host recorded, the failures told and the RunFinished summary. Each test
 * fills host.rows with document paths, sets host.options to a layout built by tables() or text(),
 * calls run() and inspects result() or the workbook kept by the recorder. Fixture state lives
 * across the cases of one test, so loops clear shown.shown, host.failures or the whole host before
 * each run. Process-wide state (the clipboard, running Excel instances and TMPDIR) is checked, or
 * swapped for a scoped value.
 */
#include "exporthost.h"
#include "tests/support/scopedenv.h"
#include "export/clipboard.h"

#include <gtest/gtest.h>

#include <map>

#include <cmath>
#include <fstream>

using namespace tabvance;

namespace {

TEST_F(ExportRunTest, EmptyListSaysNoFilesAddedAndTouchesNothing) {
    // With host.rows empty the run stops before any work: no pointer change, no progress value and
    // no Excel instance left running.
    const ExportSummary summary = run();
    EXPECT_EQ(messageTexts(), std::vector<QString>{QStringLiteral("No files added.")});
    EXPECT_TRUE(host.pointers.empty());
    EXPECT_TRUE(host.progressValues.empty());
    EXPECT_FALSE(summary.counts.started);
    EXPECT_FALSE(IsExcelRunning());
    // Its end is told all the same: a run of nothing, not begun.
    ASSERT_EQ(host.finished.size(), 1u);
    EXPECT_FALSE(host.finished[0].started);
    EXPECT_EQ(host.finished[0].documents, 0);
}

TEST_F(ExportRunTest, ASecondPressDuringARunReturnsAtOnce) {
    host.rows = {writeDocx(dir, "a.docx", paragraphXml("x")), writeDocx(dir, "b.docx", paragraphXml("y"))};
    host.options = text(true);
    ExportRun exportRun(host, services());
    int reentered = 0;
    // onYield fires whenever the run lets events through; the first call re-enters run() on the
    // same object, as a second button press would, and the counter keeps that from happening
    // twice.
    host.onYield = [&] {
        if (reentered++ == 0) {
            // The inner call must come back unstarted while the outer run still reports busy.
            const ExportSummary inner = exportRun.run();
            EXPECT_FALSE(inner.counts.started);
            EXPECT_TRUE(exportRun.busy());
        }
    };
    exportRun.run();
    // busy() drops back to false only once the outer run has ended.
    EXPECT_FALSE(exportRun.busy());
    EXPECT_EQ(messageTexts(), std::vector<QString>{kDone}); // one run, one "Done."
    // The press turned away has no end of its own to tell.
    ASSERT_EQ(host.finished.size(), 1u);
    EXPECT_TRUE(host.finished[0].started);
    EXPECT_EQ(host.finished[0].documentsBegun, 2);
    EXPECT_FALSE(host.finished[0].incomplete());
}

TEST_F(ExportRunTest, ExcelQuestionWhenAWorkbookIsOpen) {
    host.rows = {writeDocx(dir, "a.docx", paragraphXml("x"))};
    host.options = text(true);
    // A separate instance with an open workbook is what makes the run ask before it starts.
    auto userWorkbook = ExcelApplication::create();
    userWorkbook->addWorkbook();

    // Answers are taken one per question; No ends the run before the pointer or the progress bar
    // is touched.
    host.answers = {ExportHost::No};
    ExportSummary summary = run();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].first,
              QStringLiteral("Excel may be open. It is recommended that you close Excel first.\r\n\r\n"
                             "Would you like to proceed anyway?"));
    EXPECT_EQ(host.messages[0].second, ExportHost::YesNo);
    EXPECT_FALSE(summary.counts.started);
    EXPECT_TRUE(host.pointers.empty());
    EXPECT_TRUE(host.progressValues.empty());
    // Declined: told as a run given one document that never began.
    ASSERT_EQ(host.finished.size(), 1u);
    EXPECT_FALSE(host.finished[0].started);
    EXPECT_EQ(host.finished[0].documents, 1);
    EXPECT_EQ(host.finished[0].documentsBegun, 0);

    host.messages.clear();
    // The same question answered Yes lets the run go on to its "Done." message.
    host.answers = {ExportHost::Yes};
    summary = run();
    EXPECT_TRUE(summary.counts.started);
    EXPECT_EQ(host.messages.back().first, kDone);

    // With the user's instance quit and the earlier result closed, no workbook is open anywhere,
    // so the third run asks nothing.
    userWorkbook->quit();
    summary = {};
    shown.shown.clear(); // the last run's result is closed too
    host.messages.clear();
    run();
    EXPECT_EQ(messageTexts(), std::vector<QString>{kDone}); // no workbook open: no question
}

TEST_F(ExportRunTest, TablesSingleSheetPastesEveryTableBelowThePreviousInListOrder) {
    host.rows = {
        writeDocx(dir, "a.docx",
                  tableXml({{"a1", "a2"}, {"a3", "a4"}}) + paragraphXml("between") +
                      tableXml({{"b1"}, {"b2"}, {"b3"}}) + tableXml({{"c1", "c2", "c3"}})),
        writeDocx(dir, "none.docx", paragraphXml("no tables here")),
        writeDocx(dir, "d.docx", tableXml({{"d1", "d2"}})),
    };
    host.options = tables(true);
    const ExportSummary summary = run();
    EXPECT_TRUE(host.failures.empty());
    ASSERT_EQ(shown.shown.size(), 1u);
    const office::Workbook& book = shown.shown[0]->activeWorkbook();
    EXPECT_EQ(sheetNames(book), std::vector<std::string>{"Sheet1"});
    const office::Worksheet& sheet = book.activeSheet();
    // Tables are stacked with one empty row between them: the two-row table takes rows 0 and 1,
    // gap at 2, the three-row table 3 to 5, gap at 6, c at 7, gap at 8, d at 9. Paragraphs and the
    // table-less none.docx add no rows.
    const std::vector<std::pair<int, std::string>> expected = {{0, "a1"}, {1, "a3"}, {3, "b1"},
                                                               {5, "b3"}, {7, "c1"}, {9, "d1"}};
    for (const auto& [row, value] : expected)
        EXPECT_EQ(textAt(sheet, row, 0), value) << "row " << row + 1;
    EXPECT_EQ(textAt(sheet, 2, 0), "");
    EXPECT_EQ(textAt(sheet, 7, 2), "c3");
    // The active cell is left back on the first row.
    EXPECT_EQ(sheet.activeCell().row, 0);
    // The instance in the summary is the same one handed to the host.
    EXPECT_EQ(summary.result, shown.shown[0]);
    EXPECT_EQ(messageTexts(), std::vector<QString>{kDone});
}

TEST_F(ExportRunTest, NoCopyOfTheCellsOutlivesTheRun) {
    host.rows = {writeDocx(dir, "a.docx", tableXml({{"a1", "a2"}}) + paragraphXml("one, two"))};
    for (const Layout& layout : allLayouts()) {
        SCOPED_TRACE(layout.name);
        host.options = layout.choices;
        run();
        ASSERT_FALSE(shown.shown.empty());
        // block() throws Error when the clipboard holds no block, so in every layout the run must
        // leave it empty.
        EXPECT_THROW(Clipboard::instance().block(), Error) << "the clipboard still holds the last block";
    }
}

TEST_F(ExportRunTest, TablesWithNoTableAnywhereShowNothingAndQuitTheTarget) {
    host.rows = {writeDocx(dir, "a.docx", paragraphXml("x"))};
    for (bool single : {true, false}) {
        host.options = tables(single);
        host.messages.clear();
        const ExportSummary summary = run();
        // With no table in any document nothing is handed over, summary.result stays null and no
        // Excel instance is left running, in both tables layouts.
        EXPECT_TRUE(shown.shown.empty());
        EXPECT_FALSE(summary.result);
        EXPECT_FALSE(IsExcelRunning());
        EXPECT_EQ(messageTexts(), std::vector<QString>{kDone});
    }
}

TEST_F(ExportRunTest, TablesPerTableNamesSheetsAndKeepsEveryDocumentInOneWorkbook) {
    // ".bak" keeps its letters ("Report 2docxbak"), so it does not clash with "Report 2docx"; the
    // long name is cut to its first 25 kept characters, "A very long document name", before "_1".
    host.rows = {
        writeDocx(dir, "Report 2.docx", tableXml({{"r1"}}) + tableXml({{"r2"}}) + tableXml({{"r3"}})),
        writeDocx(dir, "Minutes.docx", tableXml({{"m1"}})),
        writeDocx(dir, "Report 2.docx.bak", tableXml({{"clash"}})),
        writeDocx(dir, "A very long document name that goes on.docx", tableXml({{"long"}})),
    };
    host.options = tables(false);
    run();
    EXPECT_TRUE(host.failures.empty());
    ASSERT_EQ(shown.shown.size(), 1u);
    const office::Workbook& book = shown.shown[0]->activeWorkbook();
    // Each sheet is inserted before the active one, so the newest stands first.
    EXPECT_EQ(sheetNames(book),
              (std::vector<std::string>{"A very long document name_1", "Report 2docxbak_1", "Minutesdocx_1",
                                        "Report 2docx_3", "Report 2docx_2", "Report 2docx_1", "Sheet1"}));
    // sheet(4) is "Report 2docx_2", the document's second table; sheet(2) is "Minutesdocx_1".
    EXPECT_EQ(textAt(book.sheet(4), 0, 0), "r2");
    EXPECT_EQ(textAt(book.sheet(2), 0, 0), "m1");
}

TEST_F(ExportRunTest, TablesPerTableNameClashGetsTheRandomPrefix) {
    // The clash test sees the name the sheet is about to get, "_" and the number included, as
    // the workbook compares names: regardless of case. A document named like the workbook's
    // own first sheet does not clash ("Sheet1_1" is free); one that differs from an earlier
    // document only in case does.
    testsupport::TempDir other;
    // "Sheet1" has no extension, so its sheet is "Sheet1_1", free beside "Sheet1"; "sheet1" in
    // another folder gives "sheet1_1", equal ignoring case, and takes drawnPrefix().
    host.rows = {writeDocx(dir, "Sheet1", tableXml({{"1"}})), writeDocx(other, "sheet1", tableXml({{"2"}}))};
    host.options = tables(false);
    const ExportSummary summary = run();
    EXPECT_TRUE(host.failures.empty());
    EXPECT_TRUE(summary.failedDocuments.empty());
    ASSERT_EQ(shown.shown.size(), 1u);
    EXPECT_EQ(sheetNames(shown.shown[0]->activeWorkbook()),
              (std::vector<std::string>{(drawnPrefix() + QStringLiteral("sheet1_1")).toStdString(),
                                        "Sheet1_1", "Sheet1"}));
}

TEST_F(ExportRunTest, TextSingleSheetSplitsAtTheChosenDelimiter) {
    struct Case {
        QString split;
        std::vector<std::vector<std::string>> rows;
    };
    // The third paragraph carries the marker character that splits a cell whatever delimiter is
    // chosen.
    const std::string body = paragraphXml("a,,b,") + paragraphXml("x ab y") + paragraphXml("t\xC2\xB8u");
    // A comma keeps empty fields, so "a,,b," gives four cells: "a", "", "b", "". A delimiter of
    // two characters splits "x ab y" into "x " and " y". Both a null QString and an empty one
    // split nothing but the marker.
    const std::vector<Case> cases = {
        {QString(), {{"a,,b,"}, {"x ab y"}, {"t", "u"}}}, // the marker splits whatever the choice
        {QStringLiteral(","), {{"a", "", "b", ""}, {"x ab y"}, {"t", "u"}}},
        {QStringLiteral(" "), {{"a,,b,"}, {"x", "ab", "y"}, {"t", "u"}}},
        {QStringLiteral("ab"), {{"a,,b,"}, {"x ", " y"}, {"t", "u"}}},
        {QStringLiteral(""), {{"a,,b,"}, {"x ab y"}, {"t", "u"}}}, // an empty text splits nothing
    };
    host.rows = {writeDocx(dir, "a.docx", body)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.split.toStdString());
        host.options = text(true, c.split);
        shown.shown.clear();
        run();
        ASSERT_EQ(shown.shown.size(), 1u);
        const office::Worksheet& sheet = shown.shown[0]->activeWorkbook().activeSheet();
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            for (std::size_t col = 0; col < c.rows[r].size(); ++col)
                EXPECT_EQ(textAt(sheet, static_cast<int>(r), static_cast<int>(col)), c.rows[r][col])
                    << "row " << r << " col " << col;
    }
}

TEST_F(ExportRunTest, TextSingleSheetPutsDocumentsOneAfterAnotherAndLeavesNoTempFile) {
    host.rows = {writeDocx(dir, "1.docx", paragraphXml("") + paragraphXml("first")),
                 writeDocx(dir, "2.docx", paragraphXml("second") + paragraphXml("second b")),
                 writeDocx(dir, "3.docx", paragraphXml("third"))};
    host.options = text(true);
    // A private temp folder, so that nothing else running meanwhile changes what is seen.
    testsupport::TempDir temp;
    // TMPDIR points at this test's own folder until tmpdir goes out of scope.
    const testsupport::ScopedEnv tmpdir("TMPDIR", temp.path().string());
    bool sawTextFile = false; // the run lets events run just before it deletes the file
    // The flag turns true if the folder held anything at any yield, proving a temporary file did
    // exist before it was deleted.
    host.onYield = [&] { sawTextFile = sawTextFile || !std::filesystem::is_empty(temp.path()); };
    run();
    ASSERT_EQ(shown.shown.size(), 1u);
    const office::Worksheet& sheet = shown.shown[0]->activeWorkbook().activeSheet();
    // The used range starts at the first non-empty row, so an empty first paragraph goes.
    const std::vector<std::string> expected = {"first", "second", "second b", "third"};
    for (std::size_t r = 0; r < expected.size(); ++r)
        EXPECT_EQ(textAt(sheet, static_cast<int>(r), 0), expected[r]);
    // One running instance is left: the one holding the shown result.
    EXPECT_EQ(ExcelRegistry::instance().runningCount(), 1u); // the reading instance has quit
    EXPECT_TRUE(sawTextFile);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())); // the text file went after use
}

// The single text sheet is made after the documents are read: a failure there is outside any
// document, told as the program's own, and counted apart from the documents.
TEST_F(ExportRunTest, AFailureAfterTheDocumentsIsTheProgramsOwn) {
    host.rows = {writeDocx(dir, "1.docx", paragraphXml("first"))};
    host.options = text(true);
    testsupport::TempDir temp;
    // A file where the temp folder should be: no temporary file can be made in it.
    testsupport::writeFile(temp / "file", "x");
    // TMPDIR names a regular file, so making the temporary text file fails after the documents
    // have been read.
    const testsupport::ScopedEnv tmpdir("TMPDIR", (temp / "file").string());
    run();
    ASSERT_FALSE(host.failures.empty());
    // Every failure told carries kind Program and no document path.
    for (const Failure& f : host.failures) {
        EXPECT_EQ(f.kind, FailureKind::Program) << f.step << " " << f.description.toStdString();
        EXPECT_TRUE(f.document.isEmpty());
    }
    ASSERT_EQ(host.finished.size(), 1u);
    const RunFinished& finished = host.finished[0];
    // All failures sit outside documents, so none counts as a failed document and the one document
    // still counts as exported, yet the run is incomplete.
    EXPECT_EQ(finished.failures, static_cast<int>(host.failures.size()));
    EXPECT_EQ(finished.failuresOutsideDocuments, finished.failures);
    EXPECT_EQ(finished.documentsFailed, 0);
    EXPECT_EQ(finished.exported(), 1);
    EXPECT_TRUE(finished.incomplete());
}

// A document's rows do not depend on its place in the run: its empty lines before its first
// text and after its last are left out wherever it stands, as the used range of a sheet of its
// own leaves them out (a .txt starting with empty lines too, and lines of bare delimiters).
TEST_F(ExportRunTest, TextSingleSheetGivesADocumentTheSameRowsWhereverItStands) {
    // Paragraphs in order: empty, only delimiters, "p1", empty, "p2", empty. With "," as delimiter
    // the two leading lines and the trailing one drop; the inner empty line stays as a row.
    const QString padded = writeDocx(dir, "padded.docx",
                                     paragraphXml("") + paragraphXml(",,") + paragraphXml("p1") +
                                         paragraphXml("") + paragraphXml("p2") + paragraphXml(""));
    const QString plain = writeDocx(dir, "plain.docx", paragraphXml("x"));
    const auto txt = dir / "lines.txt";
    {
        // Binary mode keeps "\n" as written: two empty lines, "t1", then one more empty line.
        std::ofstream out(txt, std::ios::binary);
        out << "\n\nt1\n\n";
    }
    const QString lines = QString::fromStdString(txt.string());
    struct Case {
        const char* name;
        std::vector<QString> rows;
        std::vector<std::string> column; // column A from row 1, then one empty row
    };
    const std::vector<Case> cases = {
        {"padded first", {padded, plain}, {"p1", "", "p2", "x"}},
        {"padded between", {plain, padded, plain}, {"x", "p1", "", "p2", "x"}},
        {"padded last", {plain, padded}, {"x", "p1", "", "p2"}},
        {"text file first", {lines, plain}, {"t1", "x"}},
        {"text file between", {plain, lines, plain}, {"x", "t1", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.rows = c.rows;
        host.options = text(true, QStringLiteral(","));
        shown.shown.clear();
        run();
        ASSERT_EQ(shown.shown.size(), 1u);
        const office::Worksheet& sheet = shown.shown[0]->activeWorkbook().activeSheet();
        // The loop runs one row past the expected column, checking that no trailing empty row was
        // left to shift the next document.
        for (std::size_t r = 0; r <= c.column.size(); ++r)
            EXPECT_EQ(textAt(sheet, static_cast<int>(r), 0), r < c.column.size() ? c.column[r] : "")
                << "row " << r;
    }
}

TEST_F(ExportRunTest, TextPastACellsLimitIsCutReportedAndTheRestStillExported) {
    host.rows = {writeDocx(dir, "plain.docx", paragraphXml("hello world")),
                 writeDocx(dir, "long.docx", paragraphXml(std::string(40000, 'x')) + paragraphXml("after"))};
    struct Case {
        ExportChoices options;
        int line;
        const char* names;
    };
    // Each layout reports the cut from its own step, recorded in line.
    const Case cases[] = {{text(true), 298, "long.docx"}, {text(false), 380, "long.docx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        host.failures.clear();
        shown.shown.clear();
        host.options = c.options;
        const ExportSummary summary = run();
        ASSERT_EQ(host.failedSteps(), std::vector<int>{c.line});
        EXPECT_EQ(host.failures[0].kind, FailureKind::Cut);
        // Documents are counted from 1, so long.docx is 2.
        EXPECT_EQ(summary.cutDocuments, std::set<int>{2});
        EXPECT_TRUE(summary.failedDocuments.empty());
        EXPECT_TRUE(host.failures[0].description.startsWith(QString::fromUtf8(c.names)))
            << host.failures[0].description.toStdString();
        EXPECT_TRUE(host.failures[0].description.contains(QStringLiteral("cut to 32,767 characters")));
        ASSERT_EQ(shown.shown.size(), 1u);
        const office::Workbook& book = shown.shown[0]->activeWorkbook();
        const office::Worksheet& sheet = c.options.singleSheet ? book.activeSheet() : book.sheet(0);
        // On the single sheet plain.docx fills row 0 and long.docx starts at row 1; per file,
        // long.docx's sheet is sheet(0), since the newest sheet stands first.
        const int first = c.options.singleSheet ? 1 : 0; // the single sheet starts with plain.docx
        if (c.options.singleSheet) {
            EXPECT_EQ(textAt(sheet, 0, 0), "hello world");
        }
        // Exactly 32,767 characters are kept; the rest of the paragraph is dropped, not carried to
        // the next row.
        EXPECT_EQ(textAt(sheet, first, 0), std::string(32767, 'x'));
        EXPECT_EQ(textAt(sheet, first + 1, 0), "after");
    }
}

TEST_F(ExportRunTest, TextPerFileGivesEachDocumentItsSheetAndPrefixesAClash) {
    testsupport::TempDir other;
    // "Minutes (June).doc" keeps "Minutes Junedoc"; the same name in another folder clashes and
    // takes drawnPrefix().
    host.rows = {writeDocx(dir, "Minutes (June).doc", paragraphXml("june")),
                 writeDocx(dir, "notes.docx", paragraphXml("n1,n2")),
                 writeDocx(other, "Minutes (June).doc", paragraphXml("again"))};
    host.options = text(false, QStringLiteral(","));
    run();
    ASSERT_FALSE(shown.shown.empty());
    const office::Workbook& book = shown.shown.back()->activeWorkbook();
    EXPECT_EQ(sheetNames(book),
              (std::vector<std::string>{(drawnPrefix() + QStringLiteral("Minutes Junedoc")).toStdString(),
                                        "notesdocx", "Minutes Junedoc", "Sheet1"}));
    EXPECT_EQ(textAt(book.sheet(0), 0, 0), "again");
    // "n1,n2" is split at the comma into columns A and B.
    EXPECT_EQ(textAt(book.sheet(1), 0, 1), "n2");
    EXPECT_EQ(textAt(book.sheet(2), 0, 0), "june");
    EXPECT_TRUE(host.failures.empty());
}

TEST_F(ExportRunTest, TextPerFileWithAWorkbookOpenAddsItsSheetsThere) {
    auto user = ExcelApplication::create();
    user->addWorkbook();
    // The user's own instance, visible with a workbook open; answering Yes below makes the run add
    // its sheets to that workbook.
    user->setVisible(true);
    shown.shown.clear();
    host.rows = {writeDocx(dir, "a.docx", paragraphXml("alpha")),
                 writeDocx(dir, "b.docx", paragraphXml("beta"))};
    host.options = text(false);
    host.answers = {ExportHost::Yes};
    run();
    // The newest sheet stands first, ahead of the workbook's own "Sheet1".
    EXPECT_EQ(sheetNames(user->activeWorkbook()), (std::vector<std::string>{"bdocx", "adocx", "Sheet1"}));
    ASSERT_EQ(shown.shown.size(), 1u);
    // The instance handed over is the user's own, not a new one.
    EXPECT_EQ(shown.shown[0], user);
    user->quit();
}

TEST_F(ExportRunTest, ABrokenOrMissingDocumentIsReportedOnceAndContributesNothing) {
    // Twelve bytes that cannot be read as a document; missing.docx is never created.
    testsupport::writeFile(dir / "broken.docx",
                           std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\xff\xfe", 12));
    const QString broken = QString::fromStdString((dir / "broken.docx").string());
    const QString missing = QString::fromStdString((dir / "missing.docx").string());
    struct Case {
        ExportChoices options;
        int openLine;
    };
    const Case cases[] = {{tables(true), 136}, {tables(false), 194}, {text(true), 254}, {text(false), 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openLine);
        // The host is replaced whole, since failures, finished runs and messages would otherwise
        // pile up across cases.
        host = RecordingHost();
        shown.shown.clear();
        host.rows = {writeDocx(dir, "first.docx", tableXml({{"first"}})), broken, missing,
                     writeDocx(dir, "last.docx", tableXml({{"last"}}))};
        host.options = c.options;
        const ExportSummary summary = run();
        // Both failures are told from the step that opens a document in the layout under test.
        EXPECT_EQ(host.failedSteps(), (std::vector<int>{c.openLine, c.openLine}));
        ASSERT_EQ(host.failures.size(), 2u);
        EXPECT_EQ(host.failures[0].location,
                  QStringLiteral("in Tabvance2021/08/31.Form1.PushButton2_Click "));
        EXPECT_TRUE(host.failures[0].description.contains(QStringLiteral("broken.docx")));
        EXPECT_TRUE(host.failures[1].description.contains(QStringLiteral("missing.docx")));
        EXPECT_EQ(host.failures[1].document, missing);
        // Documents are counted from 1: broken is 2, missing is 3.
        EXPECT_EQ(summary.failedDocuments, (std::set<int>{2, 3}));
        EXPECT_EQ(host.failures[0].kind, FailureKind::Document);
        EXPECT_EQ(host.failures[1].kind, FailureKind::Document);
        // The run's last word counts what its failures told.
        ASSERT_EQ(host.finished.size(), 1u);
        const RunFinished& finished = host.finished[0];
        EXPECT_TRUE(finished.started);
        EXPECT_EQ(finished.documents, 4);
        EXPECT_EQ(finished.documentsBegun, 4);
        EXPECT_EQ(finished.documentsFailed, 2);
        EXPECT_EQ(finished.failures, 2);
        EXPECT_EQ(finished.failuresOutsideDocuments, 0);
        EXPECT_EQ(finished.exported(), 2);
        EXPECT_TRUE(finished.incomplete());
        EXPECT_TRUE(host.messages.empty()); // no "Done.": the host ends the run with its summary
        ASSERT_FALSE(shown.shown.empty());
        // Nothing of "first" is exported a second time under the broken documents' names.
        const office::Workbook& book = shown.shown.back()->activeWorkbook();
        // Counting "first" over the first ten rows of every sheet: exactly one proves the broken
        // documents did not reuse the content of the document before them.
        int firsts = 0;
        for (int s = 0; s < book.sheetCount(); ++s)
            for (int r = 0; r < 10; ++r)
                firsts += textAt(book.sheet(s), r, 0) == "first" ? 1 : 0;
        EXPECT_EQ(firsts, 1);
    }
}

TEST_F(ExportRunTest, EverySheetOfADocumentKnowsItsDocument) {
    for (const ExportChoices& options : {tables(false), text(false)}) {
        SCOPED_TRACE(options.tablesOnly ? "tables" : "text");
        host = RecordingHost();
        shown.shown.clear();
        // A name with a non-ASCII letter, so source() must give back the full path unchanged.
        host.rows = {writeDocx(dir, "\u00dcbersicht.docx", tableXml({{"a"}}) + tableXml({{"b"}})),
                     writeDocx(dir, "second.docx", tableXml({{"c"}}))};
        host.options = options;
        run();
        ASSERT_FALSE(shown.shown.empty());
        const office::Workbook& book = shown.shown.back()->activeWorkbook();
        std::map<std::string, int> sheetsOf;
        for (int s = 0; s < book.sheetCount(); ++s)
            ++sheetsOf[book.sheet(s).source()];
        EXPECT_EQ(sheetsOf[host.rows[0].toStdString()], options.tablesOnly ? 2 : 1);
        EXPECT_EQ(sheetsOf[host.rows[1].toStdString()], 1);
        EXPECT_EQ(sheetsOf[""], 1); // the workbook's first sheet holds no document
    }
}

TEST_F(ExportRunTest, ProgressForThreeDocuments) {
    // The third row is a bare name with no folder; its caption still shows it.
    host.rows = {writeDocx(dir, "a.docx", paragraphXml("a")), writeDocx(dir, "b.docx", paragraphXml("b")),
                 QStringLiteral("no-separator.docx")};
    struct Case {
        ExportChoices options;
        std::vector<double> values;
    };
    // The single-sheet layouts report exact thirds; text per file reports whole numbers 33, 66 and
    // 100.
    const Case cases[] = {{text(true), {100.0 / 3, 200.0 / 3, 100}},
                          {tables(true), {100.0 / 3, 200.0 / 3, 100}},
                          {text(false), {33, 66, 100}}};
    for (const Case& c : cases) {
        shown.shown.clear(); // no result of an earlier run stays open
        host.progressValues.clear();
        host.started.clear();
        host.progressEnds = 0;
        host.options = c.options;
        run();
        ASSERT_EQ(host.progressValues.size(), 4u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(host.progressValues[i], c.values[i]);
        // A last value of 0 resets the bar when the run ends.
        EXPECT_EQ(host.progressValues[3], 0.0);
        ASSERT_EQ(host.started.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            // started records each document's 1-based index, the total count and its path, in list
            // order.
            EXPECT_EQ(host.started[i].index, static_cast<int>(i) + 1);
            EXPECT_EQ(host.started[i].count, 3);
            EXPECT_EQ(host.started[i].path, host.rows[i]);
        }
        EXPECT_EQ(host.captions(), (std::vector<QString>{QStringLiteral("Processing: a.docx"),
                                                         QStringLiteral("Processing: b.docx"),
                                                         QStringLiteral("Processing: no-separator.docx")}));
        EXPECT_EQ(host.progressEnds, 1);
        // The hourglass is set first and the default pointer restored last.
        EXPECT_EQ(host.pointers.front(), ExportHost::PointerHourglass);
        EXPECT_EQ(host.pointers.back(), ExportHost::PointerDefault);
    }
}

TEST_F(ExportRunTest, TablesOnlyWithNoLayoutChosenExportsNothingButEnds) {
    host.rows = {writeDocx(dir, "a.docx", tableXml({{"x"}}))};
    host.options = tables(true);
    // Tables only with neither layout chosen: no document is started, yet the run still ends the
    // progress once and says "Done.".
    host.options.singleSheet = false;
    host.options.perFile = false;
    run();
    EXPECT_TRUE(shown.shown.empty());
    EXPECT_EQ(messageTexts(), std::vector<QString>{kDone});
    EXPECT_TRUE(host.started.empty());
    EXPECT_EQ(host.progressEnds, 1);
}

TEST_F(ExportRunTest, ARowRemovedDuringTheRunIsReportedNotExportedUnderAnotherName) {
    host.rows = {writeDocx(dir, "a.docx", paragraphXml("alpha")),
                 writeDocx(dir, "b.docx", paragraphXml("beta"))};
    host.options = text(false);
    // The first yield while two rows remain drops the second row, so the run must tell a failure
    // for it rather than export a document in its place.
    host.onYield = [&] {
        if (host.rows.size() == 2)
            host.rows.pop_back();
    };
    run();
    EXPECT_EQ(host.failedSteps(), std::vector<int>{312});
    ASSERT_EQ(shown.shown.size(), 1u);
    // Only a.docx gets a sheet beside the workbook's own.
    EXPECT_EQ(sheetNames(shown.shown[0]->activeWorkbook()), (std::vector<std::string>{"adocx", "Sheet1"}));
}

} // namespace
