// Documents from one template exported with the parts they share read once (the read-ahead's
// threads reading through the document engine's cache) and with every document reading every
// part itself: the workbooks are the same, cell for cell and format for format.
#include "exporthost.h"

#include "office/document/document.h"
#include "tests/support/templatebuilder.h"

#include <gtest/gtest.h>

using namespace tabvance;

namespace {

void expectSameWorkbook(const office::Workbook& a, const office::Workbook& b) {
    ASSERT_EQ(sheetNames(a), sheetNames(b));
    for (int i = 0; i < a.sheetCount(); ++i) {
        const office::Worksheet& x = a.sheet(i);
        const office::Worksheet& y = b.sheet(i);
        SCOPED_TRACE("sheet " + x.name());
        EXPECT_EQ(x.merges(), y.merges());
        EXPECT_EQ(x.store().widths, y.store().widths);
        ASSERT_EQ(x.rowCount(), y.rowCount());
        ASSERT_EQ(x.columnCount(), y.columnCount());
        for (int r = 0; r < x.rowCount(); ++r)
            for (int c = 0; c < x.columnCount(); ++c) {
                SCOPED_TRACE(office::cellName({r, c}));
                const office::CellView u = x.view(r, c), v = y.view(r, c);
                EXPECT_EQ(u.kind, v.kind);
                EXPECT_EQ(u.text, v.text);
                EXPECT_EQ(u.number, v.number);
                EXPECT_TRUE(x.format(r, c) == y.format(r, c));
            }
    }
}

struct Layout {
    const char* name;
    bool tablesOnly, singleSheet;
};

TEST(SharedPartsExport, SameWorkbookWithAndWithoutSharing) {
    testsupport::TempDir dir;
    RecordingHost host;
    for (int n = 0; n < 12; ++n) {
        const auto path = dir / ("report " + std::to_string(n) + ".docx");
        // Every fourth document from another template (its styles make the cells italic).
        testsupport::DocxBuilder doc = testsupport::templateDocx(n);
        if (n % 4 == 3)
            doc.styles(testsupport::templateStylesXml("<w:i/>"));
        doc.write(path);
        host.rows.push_back(QString::fromStdString(path.string()));
    }
    const DocumentReader unshared = [](const std::filesystem::path& path) {
        office::ReadOptions options;
        options.shareParts = false;
        return office::readDocument(path, options);
    };
    for (const Layout& layout :
         {Layout{"tables, sheet per table", true, false}, Layout{"tables, one sheet", true, true},
          Layout{"text, sheet per document", false, false}}) {
        SCOPED_TRACE(layout.name);
        host.options.tablesOnly = layout.tablesOnly;
        host.options.singleSheet = layout.singleSheet;
        host.options.perFile = !layout.singleSheet;
        host.options.split = !layout.tablesOnly;
        host.options.splitText = QStringLiteral(" ");
        ShownInstances shown;
        const std::uint64_t hits = office::sharedPartStats().hits;
        ExportServices sharing{defaultWordFactory(), 1u};
        sharing.readAheadThreads = 2;
        ExportRun(host, sharing).run();
        EXPECT_GT(office::sharedPartStats().hits, hits); // the shared parts were used
        host.answers = {ExportHost::Yes};                // the first run's workbook is still open
        ExportServices unsharing{
            [&unshared](DocumentReader) { return std::make_unique<WordApplication>(unshared); }, 1u};
        unsharing.readAheadThreads = 0;
        ExportRun(host, unsharing).run();
        EXPECT_TRUE(host.failures.empty());
        ASSERT_EQ(shown.shown.size(), 2u);
        expectSameWorkbook(shown.shown[0]->activeWorkbook(), shown.shown[1]->activeWorkbook());
        for (const auto& app : shown.shown)
            app->quit();
    }
}

} // namespace
