// A run whose world fails around it: documents that change between listing and reading, a
// converter that hangs or dies, a user who closes the program while LibreOffice works. The run
// reports each fault once, goes on, never gives a row another document's content, and never
// leaves the window without events while it waits.

#include "exporthost.h"

#include "tests/support/fakesoffice.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

using namespace tabvance;
namespace fs = std::filesystem;

namespace {

struct Layout {
    const char* name;
    ExportChoices choices;
};

const Layout kLayouts[] = {
    {"TablesSingleSheet", choicesFor(true, true)},
    {"TablesPerTable", choicesFor(true, false)},
    {"TextSingleSheet", choicesFor(false, true)},
    {"TextPerFile", choicesFor(false, false)},
};

// Every cell text of the workbook that names a document ("p7", "t7": paragraph and table of
// document 7; "pone": paragraph of one.doc), in the order the sheets were added (each new sheet
// goes in front of the active one), row by row.
std::vector<std::string> documentMarks(const office::Workbook& book) {
    static const std::regex mark("^[pt][a-z0-9]+$");
    std::vector<std::string> marks;
    for (int s = book.sheetCount() - 1; s >= 0; --s) {
        const office::Worksheet& sheet = book.sheet(s);
        for (int r = 0; r < 200; ++r)
            for (int c = 0; c < 4; ++c)
                if (const std::string t = textAt(sheet, r, c); std::regex_match(t, mark))
                    marks.push_back(t);
    }
    return marks;
}

struct Outcome {
    std::vector<std::pair<int, std::string>> failures; // row, description
    std::set<int> failedDocuments;
    std::vector<std::string> marks;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    for (const auto& [row, description] : o.failures)
        *os << "\n  row " << row << ": " << description;
    *os << "\n  marks:";
    for (const auto& m : o.marks)
        *os << ' ' << m;
}

// ---- Documents that change between listing and reading ------------------------------------

struct Change {
    const char* what;
    void (*apply)(const fs::path&);
    const char* cause; // what the failure must say after the file's name
};

const Change kChanges[] = {
    {"deleted", [](const fs::path& p) { fs::remove(p); }, " cannot be opened: the file does not exist"},
    {"truncated", [](const fs::path& p) { fs::resize_file(p, 200); }, " is damaged"},
    {"replaced by a folder",
     [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
     },
     " cannot be opened: it is a folder, not a file"},
};

// Ten documents; when the run shows its progress for the first one, documents 7, 8 and 9
// change (beyond what a read-ahead of one document a thread, three threads at most, may have
// read by then: six documents). A document read further ahead is exported as it was read.
Outcome runWhileFilesChange(const ExportChoices& choices, int threads) {
    testsupport::TempDir dir;
    RecordingHost host;
    host.options = choices;
    for (int i = 1; i <= 10; ++i) {
        const std::string n = std::to_string(i);
        host.rows.push_back(
            writeDocx(dir, "doc" + n + ".docx", paragraphXml("p" + n) + tableXml({{"t" + n, "x"}})));
    }
    bool changed = false;
    host.onYield = [&] {
        if (std::exchange(changed, true))
            return;
        for (int k = 0; k < 3; ++k)
            kChanges[k].apply(host.rows[static_cast<std::size_t>(6 + k)].toStdString());
    };
    ShownInstances shown;
    ExportServices services{defaultWordFactory(), 1u};
    services.readAheadThreads = threads;
    services.readAheadDocuments = threads;
    const ExportSummary summary = ExportRun(host, services).run();
    Outcome outcome;
    for (const Failure& f : host.failures) {
        const int row = static_cast<int>(std::find(host.rows.begin(), host.rows.end(), f.document) -
                                         host.rows.begin() + 1);
        outcome.failures.emplace_back(row, f.description.toStdString());
    }
    outcome.failedDocuments = summary.failedDocuments;
    if (summary.result) {
        outcome.marks = documentMarks(summary.result->activeWorkbook());
        summary.result->quit();
    }
    return outcome;
}

class FilesChange : public ::testing::TestWithParam<Layout> {};

TEST_P(FilesChange, EachIsReportedOnceAndNoRowGetsAnotherDocument) {
    const Outcome sequential = runWhileFilesChange(GetParam().choices, 0);
    ASSERT_EQ(sequential.failures.size(), 3u) << ::testing::PrintToString(sequential);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(kChanges[k].what);
        EXPECT_EQ(sequential.failures[static_cast<std::size_t>(k)].first, 7 + k);
        const std::string expected = "doc" + std::to_string(7 + k) + ".docx" + kChanges[k].cause;
        EXPECT_EQ(sequential.failures[static_cast<std::size_t>(k)].second.rfind(expected, 0), 0u)
            << sequential.failures[static_cast<std::size_t>(k)].second;
    }
    EXPECT_EQ(sequential.failedDocuments, (std::set<int>{7, 8, 9}));
    // The other documents are all there, each once, in list order.
    std::vector<std::string> numbers;
    for (const std::string& m : sequential.marks)
        if (numbers.empty() || numbers.back() != m.substr(1))
            numbers.push_back(m.substr(1));
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "10"}));

    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        EXPECT_EQ(runWhileFilesChange(GetParam().choices, threads), sequential);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FilesChange, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A converter that hangs or dies ---------------------------------------------------------

// Legacy rows as documents of the fake converter: a .doc whose conversion reads "p" + stem.
QString legacyRow(const testsupport::TempDir& dir, testsupport::FakeSoffice& fake, const std::string& name) {
    testsupport::writeFile(dir / name, testsupport::converterOnlyBytes(name));
    const std::string stem = fs::path(name).stem().string();
    fake.converted(stem, testsupport::DocxBuilder().body(paragraphXml("p" + stem)).bytes());
    return QString::fromStdString((dir / name).string());
}

TEST(ConverterFaults, AHangAndACrashAreReportedOnceAndTheRestOfTheirBatchesConverts) {
    for (int threads : {1, 2}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        testsupport::TempDir dir;
        testsupport::FakeSoffice fake;
        RecordingHost host;
        host.options = choicesFor(false, false);
        host.rows = {legacyRow(dir, fake, "one.doc"),
                     legacyRow(dir, fake, "hang.doc"),
                     legacyRow(dir, fake, "two.rtf"),
                     legacyRow(dir, fake, "crash.doc"),
                     writeDocx(dir, "plain.docx", paragraphXml("pplain")),
                     legacyRow(dir, fake, "three.doc")};
        ShownInstances shown;
        ExportServices services{defaultWordFactory(), 1u};
        services.readAheadThreads = threads;
        services.conversions.stallLimit = std::chrono::seconds(2);
        const ExportSummary summary = ExportRun(host, services).run();

        ASSERT_EQ(host.failures.size(), 2u);
        EXPECT_EQ(host.failures[0].document, host.rows[1]);
        EXPECT_EQ(
            host.failures[0].description.toStdString(),
            "hang.doc could not be converted by LibreOffice: LibreOffice did not finish within 2 seconds "
            "while converting it");
        EXPECT_EQ(host.failures[1].document, host.rows[3]);
        EXPECT_EQ(host.failures[1].description.toStdString(),
                  "crash.doc could not be converted by LibreOffice: LibreOffice crashed while converting it "
                  "(signal 11)");
        EXPECT_EQ(summary.failedDocuments, (std::set<int>{2, 4}));
        ASSERT_TRUE(summary.result);
        EXPECT_EQ(documentMarks(summary.result->activeWorkbook()),
                  (std::vector<std::string>{"pone", "ptwo", "pplain", "pthree"}));
        summary.result->quit();
        EXPECT_TRUE(testsupport::processGroupsGone(fake.groups(), 0)) << "a converter outlived the run";
    }
}

// ---- The window keeps its events while LibreOffice works ------------------------------------

// The fake converter waits until it is released; the host releases it only after several
// event passes that came while it was waiting. A run that waited for the batch without passing
// events would never release it, and the fake would give up without converting.
TEST(ConverterWait, TheRunPassesEventsWhileABatchConverts) {
    testsupport::TempDir dir;
    testsupport::FakeSoffice fake;
    RecordingHost host;
    host.options = choicesFor(false, false);
    host.rows = {legacyRow(dir, fake, "wait1.doc"), legacyRow(dir, fake, "wait2.doc"),
                 writeDocx(dir, "plain.docx", paragraphXml("pplain"))};
    int passesWhileConverting = 0;
    host.onYield = [&] {
        if (fake.waiting() && ++passesWhileConverting == 5)
            fake.release();
    };
    ShownInstances shown;
    ExportServices services{defaultWordFactory(), 1u};
    services.readAheadThreads = 2;
    const ExportSummary summary = ExportRun(host, services).run();
    EXPECT_GE(passesWhileConverting, 5);
    EXPECT_TRUE(host.failures.empty()) << host.failures.front().description.toStdString();
    ASSERT_TRUE(summary.result);
    EXPECT_EQ(documentMarks(summary.result->activeWorkbook()),
              (std::vector<std::string>{"pwait1", "pwait2", "pplain"}));
    summary.result->quit();
}

TEST(ConverterWait, ClosingTheProgramDuringABatchStopsTheRunAndTheConverter) {
    testsupport::TempDir dir;
    testsupport::FakeSoffice fake;
    RecordingHost host;
    host.options = choicesFor(true, true);
    host.rows = {legacyRow(dir, fake, "hang.doc"), legacyRow(dir, fake, "other.doc"),
                 writeDocx(dir, "plain.docx", tableXml({{"tplain"}}))};
    host.onYield = [&] {
        if (fake.waiting())
            host.stop = true; // the user closes the main window while LibreOffice hangs
    };
    ShownInstances shown;
    ExportServices services{defaultWordFactory(), 1u};
    services.readAheadThreads = 2;
    const ExportSummary summary = ExportRun(host, services).run();
    EXPECT_TRUE(host.stop);
    EXPECT_TRUE(host.failures.empty())
        << "no box after the program was closed: " << host.failures.front().description.toStdString();
    EXPECT_TRUE(host.messages.empty()) << "no \"Done.\" either";
    EXPECT_FALSE(summary.result);
    EXPECT_TRUE(testsupport::processGroupsGone(fake.groups(), 0)) << "a converter outlived the run";
}

} // namespace
