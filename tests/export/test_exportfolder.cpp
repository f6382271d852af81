// A folder as people have them: documents saved from one template with a large styles part,
// long names that share their first words, names in Cyrillic or Japanese only, the same name in
// several sub-folders. Walked like a dropped folder and exported in every layout, every
// document lands, nothing fails, and every sheet is named after its document.
#include "exporthost.h"

#include "filelist/addfolder.h"

#include <gtest/gtest.h>

#include <map>

using namespace tabvance;
namespace fs = std::filesystem;

namespace {

// About the size of a word processor's default template's styles part (some 350 KB).
std::string largeStyles() {
    // 1500 paragraph styles, each with spacing and font runs, make a styles part of over 300,000
    // bytes, which the test asserts before using it.
    std::string xml;
    for (int i = 0; i < 1500; ++i) {
        const std::string id = "Style" + std::to_string(i);
        xml +=
            "<w:style w:type=\"paragraph\" w:customStyle=\"1\" w:styleId=\"" + id + "\"><w:name w:val=\"" +
            id +
            "\"/><w:basedOn w:val=\"Normal\"/><w:qFormat/><w:pPr><w:spacing w:before=\"120\" w:after=\"60\"/>"
            "</w:pPr><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/><w:sz "
            "w:val=\"22\"/></w:rPr></w:style>";
    }
    return xml;
}

// Writes documents under a temporary root and records each one's table count, keyed by its path
// relative to the root, which the checks later rebuild from the walked paths.
struct Folder {
    testsupport::TempDir root;
    std::map<std::string, int> tablesOf; // relative path -> number of tables

    void add(const std::string& relative, int tables, const std::string& styles) {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        // The opening paragraph "Report for <path>" is what the text layouts put first, and each
        // table's second row begins with the relative path; both are read back from row 1 or row 0
        // of each sheet.
        std::string body = paragraphXml("Report for " + relative);
        for (int t = 1; t <= tables; ++t)
            body += tableXml({{"Item", "Value"}, {relative, std::to_string(t)}}) + paragraphXml("");
        testsupport::DocxBuilder().styles(styles).body(body).write(path);
        tablesOf[relative] = tables;
    }
};

TEST_F(ExportRunTest, ARealLookingFolderExportsInEveryLayoutWithEverySheetNamedAfterItsDocument) {
    Folder folder;
    const std::string styles = largeStyles();
    ASSERT_GT(styles.size(), 300000u);
    for (const char* region : {"North", "South", "East", "West"})
        folder.add(std::string("Quarterly report 2024 - Region ") + region + ".docx", 2, styles);
    folder.add("Quarterly report 2024 - Region North (copy).docx", 1, styles);
    folder.add("Отчёт о работе.docx", 2, styles);
    folder.add("Протокол.docx", 1, styles);
    folder.add("報告書.docx", 2, styles);
    folder.add("議事録.docx", 1, styles);
    folder.add("History.docx", 1, styles);
    for (const char* sub :
         {"2023/Report.docx", "2024/Report.docx", "2024/archive/Report.docx", "2024/archive/REPORT 1.docx"})
        folder.add(sub, 2, styles);

    // Walking the root as a dropped folder must find each written document exactly once, including
    // those in sub-folders.
    const QStringList rows =
        FilesInFolderTree(QString::fromStdString(folder.root.path().string()), QStringLiteral("*.*"), {}, {});
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(folder.tablesOf.size()));
    host.rows.assign(rows.begin(), rows.end());
    // With the trailing "/", base.size() strips the root from each walked path to give the key
    // into tablesOf.
    const QString base = QString::fromStdString(folder.root.path().string()) + QLatin1Char('/');

    for (const Layout& layout : allLayouts()) {
        SCOPED_TRACE(layout.name);
        shown.shown.clear();
        host.failures.clear();
        host.options = layout.choices;
        const ExportSummary summary = run();
        EXPECT_EQ(summary.counts.documentsBegun, rows.size());
        EXPECT_TRUE(summary.failedDocuments.empty());
        EXPECT_TRUE(summary.cutDocuments.empty());
        EXPECT_EQ(summary.counts.failures, 0);
        for (const Failure& f : host.failures)
            ADD_FAILURE() << f.step << " " << f.description.toStdString();
        ASSERT_EQ(shown.shown.size(), 1u);
        const office::Workbook& book = result();

        // In every layout, sheet names must stay distinct once folded and no longer than 31
        // characters.
        std::set<std::string> seen;
        for (int s = 0; s < book.sheetCount(); ++s) {
            EXPECT_TRUE(seen.insert(foldedName(book.sheet(s).name())).second) << book.sheet(s).name();
            EXPECT_LE(office::excelLength(book.sheet(s).name()), 31u) << book.sheet(s).name();
        }
        // On one sheet everything shares a single sheet, so there are no per-document names to
        // check.
        if (layout.choices.singleSheet) {
            EXPECT_EQ(book.sheetCount(), 1);
            continue;
        }
        // Newest sheet first: walk the rows backwards; "Sheet1" stays last.
        int sheet = 0;
        // Sheets stand newest first, so the walked rows are read backwards; the tables layouts
        // give a sheet per table, numbered from the last down to 1, and the text layouts one per
        // document.
        for (qsizetype row = rows.size() - 1; row >= 0; --row) {
            const std::string relative = rows[row].mid(base.size()).toStdString();
            const QString candidate = KeepSheetChars(FileNameOf(rows[row]));
            const int count = layout.choices.tablesOnly ? folder.tablesOf[relative] : 1;
            for (int j = count; j >= 1; --j, ++sheet) {
                ASSERT_LT(sheet, book.sheetCount());
                const QString name = QString::fromStdString(book.sheet(sheet).name());
                const QString suffix =
                    layout.choices.tablesOnly ? QStringLiteral("_") + QString::number(j) : QString();
                // Each sheet name must come from the document's file name with sheet-invalid
                // characters dropped, passed the layout's own limit (25 when a "_n" suffix
                // follows, 30 otherwise).
                EXPECT_TRUE(prefixOfDerivedName(name, candidate, layout.choices.tablesOnly ? 25 : 30, suffix))
                    << name.toStdString() << " is not named after " << relative;
                EXPECT_EQ(textAt(book.sheet(sheet), layout.choices.tablesOnly ? 1 : 0, 0),
                          layout.choices.tablesOnly ? relative : "Report for " + relative);
            }
        }
        // After every document's sheets only "Sheet1" remains, as the last sheet.
        EXPECT_EQ(sheet + 1, book.sheetCount());
        EXPECT_EQ(book.sheet(sheet).name(), "Sheet1");
    }
}

} // namespace
