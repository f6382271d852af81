// Every document of the real-world corpus through the tables, sheet-per-table export: nothing
// crashes, every failure names its document, and every table the document engine reads lands on
// its sheet cell for cell. Skips when the corpus is absent.
#include "exporthost.h"

#include "office/workbook/cells.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace tabvance;
namespace fs = std::filesystem;

namespace {

std::vector<QString> corpusDocuments(const fs::path& root) {
    std::vector<QString> docs;
    std::ifstream manifest(root / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line); // header
    while (std::getline(manifest, line)) {
        const std::string path = line.substr(0, line.find('\t'));
        docs.push_back(QString::fromStdString((root / path).string()));
    }
    return docs;
}

// What a cell should hold once the document's text went through the number rule and cleaning.
// What the cell's text is, read with the number and date rules of the language it is written in.
office::CellValue expectedValue(const office::Table& table, const office::TableCell& cell) {
    return office::valueFromText(office::cleanCellText(cell.text),
                                 office::numberLocaleOrEnglish(table.language(cell)));
}

std::string describe(const office::CellValue& v) {
    switch (v.kind) {
        case office::CellValue::Kind::Empty:
            return "(empty)";
        case office::CellValue::Kind::Number:
            return "number " + std::to_string(v.number);
        default:
            return "text \"" + v.text.substr(0, 80) + "\"";
    }
}

TEST(CorpusExport, EveryTableLandsOnItsSheetCellForCell) {
    const fs::path root(TABVANCE_CORPUS_DIR);
    if (!fs::exists(root / "MANIFEST.tsv"))
        GTEST_SKIP() << "no corpus at " << root;
    ShownInstances shown;
    RecordingHost host;
    for (const QString& doc : corpusDocuments(root)) {
        const std::string suffix = fs::path(doc.toStdString()).extension().string();
        // The packages the engine reads itself; legacy formats are the document engine's tests' concern.
        if (suffix != ".docx" && suffix != ".docm" && suffix != ".dotx" && suffix != ".dotm" &&
            suffix != ".odt")
            continue;
        host.rows.push_back(doc);
    }
    ASSERT_GT(host.rows.size(), 100u);
    host.options.tablesOnly = true;
    host.options.singleSheet = false;
    host.options.perFile = true;
    ExportServices services;
    services.sheetSeed = 1;
    ExportRun exportRun(host, services);
    const ExportSummary summary = exportRun.run();
    ASSERT_EQ(shown.shown.size(), 1u);
    const office::Workbook& book = shown.shown[0]->activeWorkbook();

    // Only opening may fail. A sheet name is never refused, and a cell past the cell limit is a
    // cut, reported at the paste naming its document, not a failure.
    std::set<int> cut, unopened;
    for (const Failure& f : host.failures) {
        EXPECT_FALSE(f.document.isEmpty());
        const int row =
            static_cast<int>(std::find(host.rows.begin(), host.rows.end(), f.document) - host.rows.begin()) +
            1;
        if (f.kind == FailureKind::Cut) {
            EXPECT_EQ(f.step, 218) << f.description.toStdString();
            EXPECT_TRUE(f.description.startsWith(FileNameOf(f.document) + QStringLiteral(": table ")))
                << f.description.toStdString();
            cut.insert(row);
        } else {
            EXPECT_EQ(f.step, 194) << f.description.toStdString();
            EXPECT_EQ(f.kind, FailureKind::Document);
            unopened.insert(row);
        }
    }
    EXPECT_EQ(summary.failedDocuments, unopened);
    EXPECT_EQ(summary.cutDocuments, cut);
    EXPECT_EQ(summary.counts.failures, static_cast<int>(unopened.size()));
    // tika/017097.docx holds a cell past the limit: its tables land, the cell cut and reported.
    const auto known = std::find_if(host.rows.begin(), host.rows.end(), [](const QString& r) {
        return r.endsWith(QStringLiteral("tika/017097.docx"));
    });
    if (known != host.rows.end()) {
        EXPECT_EQ(cut.count(static_cast<int>(known - host.rows.begin()) + 1), 1u);
    }
    long long cellsCut = 0;
    // Sheets stand newest first: walk the documents backwards from the first sheet.
    int sheet = 0;
    int tables = 0, cells = 0;
    for (int row = static_cast<int>(host.rows.size()); row >= 1; --row) {
        if (unopened.count(row))
            continue;
        const office::Document document =
            office::readDocument(host.rows[static_cast<std::size_t>(row - 1)].toStdString());
        for (auto table = document.tables.rbegin(); table != document.tables.rend(); ++table, ++sheet) {
            ASSERT_LT(sheet, book.sheetCount());
            const office::Worksheet& ws = book.sheet(sheet);
            ++tables;
            // Named after its document and the table's number.
            const std::string number = "_" + std::to_string(document.tables.rend() - table);
            EXPECT_TRUE(ws.name().ends_with(number)) << ws.name();
            for (const office::TableCell& cell : table->cells) {
                ++cells;
                const office::CellValue want = expectedValue(*table, cell);
                const office::CellValue got = ws.cell(cell.row, cell.col).value_or(office::CellValue{});
                if (want.kind == office::CellValue::Kind::Text &&
                    office::excelLength(want.text) > static_cast<std::size_t>(office::kMaxCellChars)) {
                    EXPECT_EQ(cut.count(row), 1u);
                    EXPECT_EQ(got.text,
                              office::excelPrefix(want.text, office::kMaxCellChars)); // what fits is kept
                    ++cellsCut;
                    continue;
                }
                EXPECT_TRUE(got == want) << describe(got) << " != " << describe(want)
                                         << host.rows[static_cast<std::size_t>(row - 1)].toStdString()
                                         << " sheet " << ws.name() << " cell " << cell.row << "," << cell.col;
            }
        }
    }
    EXPECT_EQ(sheet + 1, book.sheetCount()); // and "Sheet1" at the end
    EXPECT_EQ(summary.counts.cellsCut, cellsCut);
    std::cout << "[ corpus   ] " << host.rows.size() << " documents, " << unopened.size() << " refused, "
              << cut.size() << " cut, " << tables << " tables, " << cells << " cells compared\n";

    // The whole workbook saves.
    testsupport::TempDir dir;
    office::saveXlsx(book, dir / "corpus.xlsx");
    EXPECT_GT(fs::file_size(dir / "corpus.xlsx"), 1000u);
}

} // namespace
