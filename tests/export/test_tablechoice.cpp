// Choosing tables: by their place in the document, by the texts of their first row, by the
// paragraph above them; and what a run makes of a document that has none of them.

#include "export/tablechoice.h"

#include "exporthost.h"

#include <gtest/gtest.h>

using namespace tabvance;

namespace {

std::string para(const std::string& text) { return testsupport::paragraphXml(text); }

// Four tables: a heading paragraph above the first, two paragraphs (one empty) above the second,
// none between the second and the third, a paragraph above the fourth.
office::Document fourTables(bool odf) {
    if (odf) {
        const auto table = [](const std::vector<std::string>& firstRow) {
            std::string cells;
            for (const std::string& t : firstRow)
                cells += "<table:table-cell><text:p>" + t + "</text:p></table:table-cell>";
            return "<table:table table:name=\"T\"><table:table-row>" + cells + "</table:table-row></table:table>";
        };
        const std::string body = "<text:p>Intro</text:p>" + table({"Name", " Date "}) +
                                 "<text:p>Summary of costs</text:p><text:p/>" + table({"Item", "Amount"}) +
                                 table({"name", "DATE", "Extra"}) + "<text:p>Appendix</text:p>" + table({"x"});
        return office::readDocumentFromMemory(testsupport::OdtBuilder().body(body).bytes(), "four.odt");
    }
    const std::string body = para("Intro") + testsupport::tableXml({{"Name", " Date "}, {"a", "1"}}) +
                             para("Summary of costs") + para("") + testsupport::tableXml({{"Item", "Amount"}}) +
                             testsupport::tableXml({{"name", "DATE", "Extra"}}) + para("Appendix") +
                             testsupport::tableXml({{"x"}});
    return office::readDocumentFromMemory(testsupport::DocxBuilder().body(body).bytes(), "four.docx");
}

TEST(TableChoice, TheReadersKeepTheParagraphAboveEachTable) {
    for (const bool odf : {false, true}) {
        SCOPED_TRACE(odf ? "odt" : "docx");
        const office::Document d = fourTables(odf);
        ASSERT_EQ(d.tables.size(), 4u);
        EXPECT_EQ(d.tables[0].textAbove, "Intro");
        EXPECT_EQ(d.tables[1].textAbove, "Summary of costs");  // the empty paragraph between does not count
        EXPECT_EQ(d.tables[2].textAbove, "");                  // right under another table
        EXPECT_EQ(d.tables[3].textAbove, "Appendix");
    }
}

struct ChoiceCase {
    const char* name;
    QString positions, headings, textAbove;
    std::vector<int> taken;
};

TEST(TableChoice, EachTestAloneAndTogether) {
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
    for (const bool odf : {false, true}) {
        const office::Document d = fourTables(odf);
        for (const ChoiceCase& c : cases) {
            SCOPED_TRACE(std::string(odf ? "odt: " : "docx: ") + c.name);
            TableChoice choice;
            if (!c.positions.isEmpty())
                choice.positions = parseTablePositions(c.positions).value();
            if (!c.headings.isEmpty())
                choice.headings = c.headings.split(QLatin1Char(','));
            choice.textAbove = c.textAbove;
            std::vector<int> taken;
            for (int j = 1; j <= 4; ++j)
                if (choice.takes(d.tables[static_cast<std::size_t>(j - 1)], j, 4))
                    taken.push_back(j);
            EXPECT_EQ(taken, c.taken);
        }
    }
}

TEST(TableChoice, PlacesAreCountedFromOne) {
    for (const char* valid : {"2", "1,3-4", "-1", " 1 , 2-3 ", "-3,7"})
        EXPECT_TRUE(parseTablePositions(QString::fromUtf8(valid))) << valid;
    for (const char* invalid : {"0", "", "a", "3-1", "1-", "-", "1,,2", "+1", "1--2", "1-+2", "2.5", "-0"})
        EXPECT_FALSE(parseTablePositions(QString::fromUtf8(invalid))) << invalid;
}

// A document without a chosen table is exported, contributes nothing and is counted apart.
TEST_F(ExportRunTest, DocumentsWithoutAChosenTableAreExportedAndCounted) {
    host.rows = {writeDocx(dir, "a.docx", testsupport::tableXml({{"Name", "Date"}, {"n1", "d1"}}) +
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
        EXPECT_EQ(summary.documents, 3);
        EXPECT_EQ(summary.documentsWithoutChosenTable, 2);
        const office::Workbook& book = result();
        const office::Worksheet& sheet = book.activeSheet();
        EXPECT_EQ(textAt(sheet, 0, 0), "Name");
        EXPECT_EQ(textAt(sheet, 1, 0), "n1");
        EXPECT_EQ(textAt(sheet, 3, 0), "");  // the table "Other" was left out
        if (!single)
            EXPECT_EQ(book.sheetCount(), 2);  // the new workbook's sheet and the one table's
    }
}

} // namespace
