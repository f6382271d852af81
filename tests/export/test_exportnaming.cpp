// Every sheet of a per-file layout is named after its document, in one workbook, whatever the
// documents are called: no name the workbook refuses, no naming failure.
#include "exporthost.h"

#include "export/sheetnaming.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <map>

using namespace tabvance;

namespace {

TEST_F(ExportRunTest, NamesThatWouldClashGetAPrefixAndNoErrorInBothPerFileLayouts) {
    testsupport::TempDir a, b, c;
    const std::string longName = "Quarterly report 2024 - Region North.docx"; // 30 kept characters shared
    const std::string longName2 = "Quarterly report 2024 - Region South.docx";
    host.rows = {
        writeDocx(a, "Report.docx", tableXml({{"a1"}}) + tableXml({{"a2"}})),
        writeDocx(b, "Report.docx", tableXml({{"b1"}}) + tableXml({{"b2"}})),
        writeDocx(c, "REPORT.docx", tableXml({{"c1"}}) + tableXml({{"c2"}})), // differs only in case
        writeDocx(a, longName, tableXml({{"n"}})),
        writeDocx(a, longName2, tableXml({{"s"}})),
        writeDocx(a, "Отчёт.docx", tableXml({{"ru1"}})),
        writeDocx(b, "Акт.docx", tableXml({{"ru2"}})),
        writeDocx(a, "報告書.docx", tableXml({{"ja"}})),
        writeDocx(a, "History", tableXml({{"h"}})),   // a reserved name for a document's sheet
        writeDocx(a, "Отчёт", tableXml({{"empty"}})), // nothing kept at all
    };
    for (const bool tablesLayout : {true, false}) {
        SCOPED_TRACE(tablesLayout ? "tables per table" : "text per file");
        shown.shown.clear();
        host.failures.clear();
        host.options = tablesLayout ? tables(false) : text(false);
        const ExportSummary summary = run();
        EXPECT_TRUE(host.failures.empty())
            << host.failures[0].step << " " << host.failures[0].description.toStdString();
        EXPECT_TRUE(summary.failedDocuments.empty());
        const office::Workbook& book = result();
        const std::vector<std::string> names = sheetNames(book);
        ASSERT_EQ(names.size(), (tablesLayout ? 13u : 10u) + 1u); // and "Sheet1"

        std::set<std::string> seen;
        for (const std::string& name : names) {
            EXPECT_TRUE(seen.insert(foldedName(name)).second) << name << " twice";
            EXPECT_LE(name.size(), 31u) << name;
        }
        // Newest first: walk the documents backwards, each sheet named from its document.
        std::size_t sheet = 0;
        std::map<int, std::set<std::string>> prefixes; // per document
        for (int row = static_cast<int>(host.rows.size()); row >= 1; --row) {
            const QString candidate =
                KeepSheetChars(FileNameOf(host.rows[static_cast<std::size_t>(row - 1)]));
            const int count = tablesLayout ? (row <= 3 ? 2 : 1) : 1;
            for (int j = count; j >= 1; --j, ++sheet) {
                const QString name = QString::fromStdString(names[sheet]);
                const QString suffix = tablesLayout ? QStringLiteral("_") + QString::number(j) : QString();
                const int limit = tablesLayout ? 25 : 30;
                const std::optional<QString> prefix = prefixOfDerivedName(name, candidate, limit, suffix);
                EXPECT_TRUE(prefix) << name.toStdString() << " is not made from " << candidate.toStdString();
                if (prefix)
                    prefixes[row].insert(prefix->toStdString());
            }
        }
        // One document's sheets keep one prefix.
        for (const auto& [row, used] : prefixes)
            EXPECT_EQ(used.size(), 1u) << "row " << row;
        // The first "Report" goes without a prefix; the two after it clash and take one each.
        EXPECT_EQ(*prefixes[1].begin(), "");
        EXPECT_NE(*prefixes[2].begin(), "");
        EXPECT_NE(*prefixes[3].begin(), "");
        // Nobody is called History.
        EXPECT_EQ(std::count(names.begin(), names.end(), "History"), 0);
    }
}

TEST_F(ExportRunTest, ThreeSameNamedDocumentsDrawThreeDifferentNames) {
    // The generator used to be reseeded from the clock's whole seconds on every draw, so the
    // third document of one second drew the second's number again and failed.
    testsupport::TempDir a, b, c;
    host.rows = {writeDocx(a, "Minutes.docx", paragraphXml("1")),
                 writeDocx(b, "Minutes.docx", paragraphXml("2")),
                 writeDocx(c, "Minutes.docx", paragraphXml("3"))};
    host.options = text(false);
    run();
    EXPECT_TRUE(host.failures.empty());
    const std::vector<std::string> names = sheetNames(result());
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[2], "Minutesdocx");
    EXPECT_EQ(names[1], (drawnPrefix(1) + QStringLiteral("Minutesdocx")).toStdString());
    EXPECT_NE(names[0], names[1]);
    EXPECT_TRUE(names[0].ends_with("Minutesdocx"));
    EXPECT_EQ(textAt(result().sheet(0), 0, 0), "3");
}

TEST_F(ExportRunTest, TheSameSeedGivesTheSameNamesAndTheDefaultSeedStillNamesEverySheet) {
    testsupport::TempDir a, b;
    host.rows = {writeDocx(a, "Report.docx", tableXml({{"1"}})),
                 writeDocx(b, "Report.docx", tableXml({{"2"}}))};
    host.options = tables(false);
    run(11);
    const std::vector<std::string> first = sheetNames(result());
    shown.shown.clear();
    run(11);
    EXPECT_EQ(sheetNames(result()), first);

    shown.shown.clear();
    ExportRun unseeded(host, {});
    unseeded.run();
    const std::vector<std::string> names = sheetNames(result());
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1], "Reportdocx_1");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{1,4}Reportdocx_1$"))
                    .match(QString::fromStdString(names[0]))
                    .hasMatch())
        << names[0];
    EXPECT_TRUE(host.failures.empty());
}

TEST_F(ExportRunTest, AnOpenWorkbookFullOfTheDrawnNamesMakesTheNamingCount) {
    // Text per file adds its sheets to a workbook that is open; when it already holds every
    // name the fifty draws give, the naming counts 1, 2, … and still ends with a free name.
    auto user = ExcelApplication::create();
    office::Workbook& book = user->addWorkbook();
    book.addSheet().setName("adocx");
    SheetPrefixDraws draws(kSeed);
    std::set<int> drawn;
    for (int i = 0; i < kSheetPrefixDraws; ++i)
        drawn.insert(draws.next());
    for (const int p : drawn)
        book.addSheet().setName(std::to_string(p) + "adocx");
    int counted = 1;
    while (drawn.count(counted))
        ++counted;
    host.rows = {writeDocx(dir, "a.docx", paragraphXml("alpha"))};
    host.options = text(false);
    host.answers = {ExportHost::Yes};
    run();
    EXPECT_TRUE(host.failures.empty());
    EXPECT_EQ(user->activeWorkbook().sheet(0).name(), std::to_string(counted) + "adocx");
    EXPECT_EQ(textAt(user->activeWorkbook().sheet(0), 0, 0), "alpha");
    user->quit();
}

TEST_F(ExportRunTest, CountedNumbersGiveEveryRunTheSameNamesWithTheSmallestFreeNumber) {
    // The command line counts instead of drawing, so that two runs give the same workbook: a
    // taken name gets the smallest number that frees it, whatever the seed; names differing
    // only in case clash as the workbook compares them.
    testsupport::TempDir a, b, c, d;
    host.rows = {
        writeDocx(a, "Report.docx", tableXml({{"a"}})), writeDocx(b, "Report.docx", tableXml({{"b"}})),
        writeDocx(a, "1Report.docx", tableXml({{"1"}})), // its own name is the first count's
        writeDocx(c, "Report.docx", tableXml({{"c"}})), writeDocx(d, "REPORT.docx", tableXml({{"d"}}))};
    host.options = tables(false);
    const std::vector<std::string> expected = {"3REPORTdocx_1", "2Reportdocx_1", "11Reportdocx_1",
                                               "1Reportdocx_1", "Reportdocx_1",  "Sheet1"};
    for (const quint32 seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        shown.shown.clear();
        ExportServices counted = services(seed);
        counted.sheetNumbers = SheetNumbers::Smallest;
        ExportRun exportRun(host, counted);
        exportRun.run();
        EXPECT_TRUE(host.failures.empty());
        EXPECT_EQ(sheetNames(result()), expected);
        EXPECT_EQ(textAt(result().sheet(1), 0, 0), "c");
    }
}

} // namespace
