// Choosing tables: by their place in the document, by the texts of their first row, by the
// paragraph above them; and what a run makes of a document that has none of them.

#include "export/tablechoice.h"

#include "exporthost.h"
#include "tests/support/wordbinarybuilder.h"

#include <gtest/gtest.h>

using namespace tabvance;

namespace {

// Shorthand for a docx paragraph, used both by the docx branch of fourTables and by the export run
// test at the end.
std::string para(const std::string& text) { return testsupport::paragraphXml(text); }

// Four tables: a heading paragraph above the first, two paragraphs (one empty) above the second,
// no text between the second and the third, a paragraph above the fourth. Word 97-2003 and RTF
// need a paragraph between the second and the third to keep them two tables: an empty one.
office::Document fourTables(const std::string& format) {
    using Row = std::vector<std::string>;
    // The first row of each of the four tables. " Date " keeps its spaces and the third row adds
    // an "Extra" cell, yet the cases expect the headings "date,NAME" to take tables 1 and 3, so
    // padding, case and extra cells do not stop a heading match.
    const std::vector<Row> firstRows = {
        {"Name", " Date "}, {"Item", "Amount"}, {"name", "DATE", "Extra"}, {"x"}};
    if (format == "odt") {
        std::vector<std::string> t;
        for (const Row& row : firstRows) {
            std::string cells;
            for (const std::string& text : row)
                cells += "<table:table-cell><text:p>" + text + "</text:p></table:table-cell>";
            t.push_back("<table:table table:name=\"T\"><table:table-row>" + cells +
                        "</table:table-row></table:table>");
        }
        // Nothing stands between t[1] and t[2], and an empty <text:p/> sits under "Summary of
        // costs", which gives the readers' test its cases for tables 2 and 3.
        const std::string body = "<text:p>Intro</text:p>" + t[0] +
                                 "<text:p>Summary of costs</text:p><text:p/>" + t[1] + t[2] +
                                 "<text:p>Appendix</text:p>" + t[3];
        return office::readDocumentFromMemory(testsupport::OdtBuilder().body(body).bytes(), "four.odt");
    }
    if (format == "doc") {
        using testsupport::WordParagraph;
        std::vector<WordParagraph> p;
        // Body paragraphs end in '\r' and carry no properties; the cell paragraphs below end in
        // '\a' and carry inCell().
        const auto para = [&](const std::string& text) { p.push_back({text, '\r', {}}); };
        const auto table = [&](const Row& row) {
            // bounds starts at 0 and grows by 1440 per cell, so a two-cell row ends with
            // rowEnd({0, 1440, 2880}) in a paragraph of its own that closes the row.
            std::vector<int> bounds{0};
            for (const std::string& text : row) {
                p.push_back({text, '\a', testsupport::inCell()});
                bounds.push_back(bounds.back() + 1440);
            }
            p.push_back({"", '\a', testsupport::rowEnd(bounds)});
        };
        para("Intro");
        table(firstRows[0]);
        para("Summary of costs");
        para("");
        table(firstRows[1]);
        para("");
        table(firstRows[2]);
        para("Appendix");
        table(firstRows[3]);
        // As in the rtf branch, the text ends with an empty paragraph after the last table.
        para("");
        testsupport::WordBinary w;
        w.paragraphs = p;
        return office::readDocumentFromMemory(w.bytes(), "four.doc");
    }
    if (format == "rtf") {
        const auto table = [](const Row& row) {
            std::string defs, cells;
            for (std::size_t i = 0; i < row.size(); ++i) {
                // Each \cellx gives a cell's right edge, 1440 apart: {"Item", "Amount"} becomes
                // \trowd\cellx1440\cellx2880 followed by two \intbl cells and \row.
                defs += "\\cellx" + std::to_string(1440 * (i + 1));
                cells += "\\pard\\intbl{}" + row[i] + "\\cell ";
            }
            return "\\trowd" + defs + "\n" + cells + "\\row\n";
        };
        const std::string rtf = "{\\rtf1\\ansi\\pard Intro\\par\n" + table(firstRows[0]) +
                                "\\pard Summary of costs\\par\\pard\\par\n" + table(firstRows[1]) +
                                "\\pard\\par\n" + table(firstRows[2]) + "\\pard Appendix\\par\n" +
                                table(firstRows[3]) + "\\pard\\par}";
        return office::readDocumentFromMemory(rtf, "four.rtf");
    }
    // Every format not matched above, "docx" among kFormats, lands here.
    const auto table = [](const Row& row) { return testsupport::tableXml({row}); };
    // Only in docx does the first table get a second row, {"a", "1"}; the cases expect the same
    // choices in every format, so rows below the first do not enter the heading test.
    const std::string body = para("Intro") + testsupport::tableXml({firstRows[0], {"a", "1"}}) +
                             para("Summary of costs") + para("") + table(firstRows[1]) + table(firstRows[2]) +
                             para("Appendix") + table(firstRows[3]);
    return office::readDocumentFromMemory(testsupport::DocxBuilder().body(body).bytes(), "four.docx");
}

// Each test below repeats its checks once per format, every one reading the same four tables
// through its own reader.
const char* const kFormats[] = {"docx", "odt", "doc", "rtf"};

TEST(TableChoice, TheReadersKeepTheParagraphAboveEachTable) {
    for (const char* format : kFormats) {
        SCOPED_TRACE(format);
        const office::Document d = fourTables(format);
        ASSERT_EQ(d.tables.size(), 4u);
        EXPECT_EQ(d.tables[0].textAbove, "Intro");
        EXPECT_EQ(d.tables[1].textAbove, "Summary of costs"); // the empty paragraph between does not count
        EXPECT_EQ(d.tables[2].textAbove, "");                 // right under another table
        EXPECT_EQ(d.tables[3].textAbove, "Appendix");
    }
}

// An empty QString means that test is not given; taken lists the positions, counted from one, that
// the choice is expected to take.
struct ChoiceCase {
    const char* name;
    QString positions, headings, textAbove;
    std::vector<int> taken;
};

TEST(TableChoice, EachTestAloneAndTogether) {
    // The last case intersects the tests: "2-4" alone takes 2, 3 and 4, "Name" alone takes 1 and
    // 3, together only 3. "COSTS" taking table 2 shows the text above matches a part of the
    // paragraph in any case, while "Am" taking nothing shows a heading must equal a whole cell.
    const std::vector<ChoiceCase> cases = {
        {"nothing chosen takes all", {}, {}, {}, {1, 2, 3, 4}},
        {"one place", QStringLiteral("2"), {}, {}, {2}},
        {"places and a range", QStringLiteral("1,3-4"), {}, {}, {1, 3, 4}},
        {"the last", QStringLiteral("-1"), {}, {}, {4}},
        {"the one before the last", QStringLiteral("-2"), {}, {}, {3}},
        {"past the end", QStringLiteral("5-9"), {}, {}, {}},
        {"headings in any order and case", {}, QStringLiteral("date,NAME"), {}, {1, 3}},
        {"a heading no table has", {}, QStringLiteral("Name,Amount"), {}, {}},
        {"a part of a cell is not the cell", {}, QStringLiteral("Am"), {}, {}},
        {"text above", {}, {}, QStringLiteral("COSTS"), {2}},
        {"text above, another", {}, {}, QStringLiteral("appendix"), {4}},
        {"every test given must hold", QStringLiteral("2-4"), QStringLiteral("Name"), {}, {3}},
    };
    for (const char* format : kFormats) {
        const office::Document d = fourTables(format);
        for (const ChoiceCase& c : cases) {
            SCOPED_TRACE(std::string(format) + ": " + c.name);
            TableChoice choice;
            if (!c.positions.isEmpty())
                choice.positions = parseTablePositions(c.positions).value();
            if (!c.headings.isEmpty())
                choice.headings = c.headings.split(QLatin1Char(','));
            choice.textAbove = c.textAbove;
            std::vector<int> taken;
            // takes gets the table, its position and the count 4, which lets a negative place
            // count from the end: -1 is 4, -2 is 3.
            for (int j = 1; j <= 4; ++j)
                if (choice.takes(d.tables[static_cast<std::size_t>(j - 1)], j, 4))
                    taken.push_back(j);
            EXPECT_EQ(taken, c.taken);
        }
    }
}

TEST(TableChoice, PlacesAreCountedFromOne) {
    // "-3,7" parses although 7 is past the four tables, so parsing does not check against a count;
    // "5-9" in the cases then simply takes nothing.
    for (const char* valid : {"2", "1,3-4", "-1", " 1 , 2-3 ", "-3,7"})
        EXPECT_TRUE(parseTablePositions(QString::fromUtf8(valid))) << valid;
    // A place is a whole number other than zero: "-0", a leading "+", a decimal, an empty item, a
    // descending range, an open range and a range to a negative end are all refused.
    for (const char* invalid : {"0", "", "a", "3-1", "1-", "-", "1,,2", "+1", "1--2", "1-+2", "2.5", "-0"})
        EXPECT_FALSE(parseTablePositions(QString::fromUtf8(invalid))) << invalid;
}

// A document without a chosen table is exported, contributes nothing and is counted apart.
TEST_F(ExportRunTest, DocumentsWithoutAChosenTableAreExportedAndCounted) {
    // a.docx has one table with the chosen headings and one without, b.docx only the unchosen one,
    // c.docx no table at all.
    host.rows = {writeDocx(dir, "a.docx",
                           testsupport::tableXml({{"Name", "Date"}, {"n1", "d1"}}) +
                               testsupport::tableXml({{"Other"}})),
                 writeDocx(dir, "b.docx", testsupport::tableXml({{"Other"}})),
                 writeDocx(dir, "c.docx", para("no table"))};
    for (const bool single : {true, false}) {
        SCOPED_TRACE(single ? "single sheet" : "sheet per table");
        host.options = tables(single);
        host.options.tableChoice.headings = QStringList{QStringLiteral("date"), QStringLiteral("name")};
        shown.shown.clear();
        const ExportSummary summary = run();
        EXPECT_TRUE(host.failures.empty());
        EXPECT_TRUE(summary.failedDocuments.empty());
        // b.docx and c.docx both count as without a chosen table: having no table at all counts
        // the same as having none that matches.
        EXPECT_EQ(summary.counts.documentsBegun, 3);
        EXPECT_EQ(summary.counts.documentsWithoutChosenTable, 2);
        const office::Workbook& book = result();
        const office::Worksheet& sheet = book.activeSheet();
        EXPECT_EQ(textAt(sheet, 0, 0), "Name");
        EXPECT_EQ(textAt(sheet, 1, 0), "n1");
        EXPECT_EQ(textAt(sheet, 3, 0), ""); // the table "Other" was left out
        if (!single) {
            EXPECT_EQ(book.sheetCount(), 2); // the new workbook's sheet and the one table's
        }
    }
}

} // namespace
