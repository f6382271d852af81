// A damaged document read as far as it could be lands with what was read, counts as exported,
// and is told once with its cause, in every layout.
#include "exporthost.h"

#include <gtest/gtest.h>

using namespace tabvance;

namespace {

const std::string kCause = "the file ends inside a group";

// A word processor that reads its documents as the engine does, but says of every document
// named "damaged…" that it was read in part, as a reader does of a truncated file.
ExportServices damagingWordProcessor(ExportServices services) {
    services.createWord = [](DocumentReader) {
        return std::make_unique<WordApplication>([](const std::filesystem::path& path) {
            office::Document document = office::readDocument(path);
            if (path.filename().string().starts_with("damaged"))
                document.readInPart = kCause;
            return document;
        });
    };
    return services;
}

ExportChoices formLayout() {
    ExportChoices c;
    c.form = true;
    c.formTables = true;
    return c;
}

TEST_F(ExportRunTest, ADocumentReadInPartLandsAndIsToldApartInEveryLayout) {
    host.rows = {writeDocx(dir, "whole.docx", tableXml({{"Name", "w1"}})),
                 writeDocx(dir, "damaged.docx", tableXml({{"Name", "d1"}}))};
    struct Case {
        const char* name;
        ExportChoices choices;
        int step; // the step that opened the document
    };
    const std::vector<Layout> layouts = allLayouts();
    const Case cases[] = {
        {layouts[0].name, layouts[0].choices, 136},
        {layouts[1].name, layouts[1].choices, 194},
        {layouts[2].name, layouts[2].choices, 254},
        {layouts[3].name, layouts[3].choices, 320},
        {"form", formLayout(), 522},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.failures.clear();
        host.finished.clear();
        host.messages.clear();
        shown.shown.clear();
        host.options = c.choices;
        ExportRun exportRun(host, damagingWordProcessor(services()));
        const ExportSummary summary = exportRun.run();

        // Told once, naming the document and the cause; neither a failure nor a cut.
        ASSERT_EQ(host.failures.size(), 1u);
        const Failure& told = host.failures[0];
        EXPECT_EQ(told.kind, FailureKind::ReadInPart);
        EXPECT_EQ(told.step, c.step);
        EXPECT_EQ(told.document, host.rows[1]);
        EXPECT_EQ(told.description.toStdString(), "damaged.docx: read in part: " + kCause);
        EXPECT_EQ(summary.readInPartDocuments, std::set<int>{2});
        EXPECT_TRUE(summary.failedDocuments.empty());
        EXPECT_TRUE(summary.cutDocuments.empty());
        EXPECT_EQ(summary.counts.failures, 0);
        EXPECT_TRUE(messageTexts().empty()); // no "Done.": the host ends the run with its summary

        ASSERT_EQ(host.finished.size(), 1u);
        const RunFinished& finished = host.finished.back();
        EXPECT_EQ(finished.exported(), 2);
        EXPECT_EQ(finished.documentsReadInPart, 1);
        EXPECT_FALSE(finished.anythingCut());
        EXPECT_TRUE(finished.anythingLeftOut());
        EXPECT_TRUE(finished.incomplete());
        EXPECT_EQ(RunSummaryLine(finished, " to out.xlsx"),
                  "Exported 2 of 2 documents to out.xlsx (1 read in part)");

        // What was read of the damaged document is in the workbook handed over.
        ASSERT_EQ(shown.shown.size(), 1u);
        bool found = false;
        const office::Workbook& book = result();
        for (int s = 0; s < book.sheetCount(); ++s) {
            const office::Worksheet& sheet = book.sheet(s);
            for (int r = 0; r < sheet.rowCount(); ++r)
                for (int col = 0; col < 3; ++col)
                    found = found || textAt(sheet, r, col).find("d1") != std::string::npos;
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(ExportRunTest, AWholeDocumentIsNotToldAsReadInPart) {
    host.rows = {writeDocx(dir, "whole.docx", tableXml({{"w1"}}))};
    host.options = tables(true);
    ExportRun exportRun(host, damagingWordProcessor(services()));
    const ExportSummary summary = exportRun.run();
    EXPECT_TRUE(host.failures.empty());
    EXPECT_TRUE(summary.readInPartDocuments.empty());
    EXPECT_EQ(messageTexts(), std::vector<QString>{kDone});
}

} // namespace
