// Legacy formats through LibreOffice. The conversions themselves need soffice and skip without
// it; the time limit and the distrust of its exit status are checked with stand-in programs.

#include "helpers.h"

#include "common/error.h"
#include "tests/support/fakesoffice.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

using namespace documenttest;

namespace {

const std::string rtfWithTable = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\n"
                                 "\\pard Before the table.\\par\n"
                                 "\\trowd\\cellx2000\\cellx4000\n"
                                 "\\pard\\intbl Name\\cell\\pard\\intbl Value\\cell\\row\n"
                                 "\\trowd\\cellx2000\\cellx4000\n"
                                 "\\pard\\intbl alpha\\cell\\pard\\intbl 42\\cell\\row\n"
                                 "\\pard After.\\par\n}";

TEST(LegacyExtension, TheFormatsOnlyLibreOfficeReadsInAnyCase) {
    for (const char* ext : {"doc", "dot", "rtf", "wpd", "wps", "wri", "DOC", "Rtf"})
        EXPECT_TRUE(office::isLegacyExtension(ext)) << ext;
    for (const char* ext : {"", "docx", "dotm", "odt", "txt", "do", "doc ", ".doc"})
        EXPECT_FALSE(office::isLegacyExtension(ext)) << ext;
}

std::filesystem::path script(const testsupport::TempDir& dir, const std::string& name,
                             const std::string& body) {
    const auto path = dir / name;
    testsupport::writeFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0700);
    return path;
}

// RTF is read natively: no converter is asked, and none is needed.
TEST(Legacy, RtfIsReadWithoutLibreOffice) {
    testsupport::TempDir dir;
    SofficeOverride none("/nonexistent/soffice");
    testsupport::writeFile(dir / "table.rtf", rtfWithTable);
    const office::Document d = office::readDocument(dir / "table.rtf");
    EXPECT_NE(d.text.find("Before the table.\r"), std::string::npos) << d.text;
    EXPECT_NE(d.text.find("After.\r"), std::string::npos) << d.text;
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(d.tables[0].rowCount, 2);
    EXPECT_EQ(layout(d.tables[0]), "Name,Value|alpha,42");
}

TEST(Legacy, BatchGivesEachInputItsOwnResult) {
    if (!office::libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    testsupport::TempDir dir;
    // Two inputs of the same name in different folders, one that is not there, one that
    // LibreOffice cannot read.
    testsupport::writeFile(dir / "a" / "same.rtf", "{\\rtf1\\ansi first\\par}");
    testsupport::writeFile(dir / "b" / "same.rtf", "{\\rtf1\\ansi second\\par}");
    testsupport::writeFile(dir / "broken.doc", testsupport::compoundFileBytes({"WordDocument"}));
    const auto results = office::convertLegacy(
        {dir / "a" / "same.rtf", dir / "missing.doc", dir / "b" / "same.rtf", dir / "broken.doc"},
        dir / "out");
    ASSERT_EQ(results.size(), 4u);
    ASSERT_FALSE(results[0].output.empty()) << results[0].error;
    ASSERT_FALSE(results[2].output.empty()) << results[2].error;
    EXPECT_NE(results[0].output, results[2].output);
    EXPECT_EQ(office::readDocument(results[0].output).text, "first\r");
    EXPECT_EQ(office::readDocument(results[2].output).text, "second\r");
    EXPECT_TRUE(results[1].output.empty());
    EXPECT_NE(results[1].error.find("cannot be found"), std::string::npos) << results[1].error;
    EXPECT_TRUE(results[3].output.empty());
    EXPECT_FALSE(results[3].error.empty());
}

TEST(Legacy, ExitStatusIsNotTrusted) {
    testsupport::TempDir dir;
    SofficeOverride fake(script(dir, "soffice", "exit 0").string());
    testsupport::writeFile(dir / "x.wpd", testsupport::converterOnlyBytes("x"));
    try {
        office::readDocument(dir / "x.wpd");
        FAIL() << "no error";
    } catch (const tabvance::Error& e) {
        EXPECT_NE(std::string(e.what()).find("x.wpd could not be converted by LibreOffice"),
                  std::string::npos)
            << e.what();
    }
}

TEST(Legacy, TimeLimitEndsTheWholeProcessGroup) {
    testsupport::TempDir dir;
    // The stand-in starts a child that would outlive it, as soffice.bin outlives its launcher.
    const auto marker = dir / "still-running";
    SofficeOverride fake(
        script(dir, "soffice", "(sleep 3; touch '" + marker.string() + "') &\nsleep 30").string());
    testsupport::writeFile(dir / "x.rtf", rtfWithTable);
    office::ConversionControl control;
    control.timeLimit = std::chrono::seconds(1);
    const auto results = office::convertLegacy({dir / "x.rtf"}, dir / "out", control);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0].error.find("did not finish within 1 seconds"), std::string::npos)
        << results[0].error;
    sleep(4);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a child of the timed-out call kept running";
}

// ---- A converter that hangs or dies ---------------------------------------------------------

// Points TMPDIR at a folder of the test's own for the private folders of the conversions, so
// the test can see that none is left behind.
class PrivateTemp {
public:
    PrivateTemp() : m_variable("TMPDIR", m_dir.path().string()) {}
    std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir.path()))
            names.push_back(e.path().filename().string());
        return names;
    }

private:
    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_variable;
};

TEST(LegacyFaults, AHangACrashAndAKillEachCostOneFileOfTheBatch) {
    testsupport::TempDir dir;
    testsupport::FakeSoffice fake;
    std::vector<std::filesystem::path> inputs;
    for (const char* name :
         {"one.doc", "hang.doc", "two.rtf", "crash.doc", "three.doc", "die.doc", "four.doc"}) {
        testsupport::writeFile(dir / "docs" / name, std::string("{\\rtf1 ") + name + "}");
        inputs.push_back(dir / "docs" / name);
        fake.converted(std::filesystem::path(name).stem().string(),
                       testsupport::DocxBuilder().body(p(std::string("text of ") + name)).bytes());
    }
    office::ConversionControl control;
    control.stallLimit = std::chrono::seconds(2);
    std::vector<office::Conversion> results;
    {
        const PrivateTemp temp;
        results = office::convertLegacy(inputs, dir / "out", control);
        EXPECT_EQ(temp.left(), std::vector<std::string>{}) << "private folders left behind";
    }
    ASSERT_EQ(results.size(), inputs.size());
    const std::map<std::string, std::string> failed = {
        {"hang.doc", "LibreOffice did not finish within 2 seconds while converting it"},
        {"crash.doc", "LibreOffice crashed while converting it (signal 11)"},
        {"die.doc", "LibreOffice crashed while converting it (signal 9)"}};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::string name = inputs[i].filename().string();
        SCOPED_TRACE(name);
        if (const auto f = failed.find(name); f != failed.end()) {
            EXPECT_TRUE(results[i].output.empty());
            EXPECT_EQ(results[i].error, f->second);
            EXPECT_TRUE(results[i].final) << "converting it again alone would only repeat it";
        } else {
            ASSERT_FALSE(results[i].output.empty()) << results[i].error;
            EXPECT_EQ(office::readDocument(results[i].output).text, "text of " + name + "\r");
        }
    }
    // Four calls: the first ends at the hang, the next at the crash, the next at the kill, the
    // last converts four.doc; each began with a profile of its own, which the fake's lock
    // would have refused otherwise.
    EXPECT_EQ(fake.inputs(), (std::vector<std::string>{"one.doc", "hang.doc", "two.rtf", "crash.doc",
                                                       "three.doc", "die.doc", "four.doc"}));
    EXPECT_EQ(fake.calls(), 4);
    EXPECT_TRUE(testsupport::processGroupsGone(fake.groups(), 0)) << "a converter outlived its call";

    // The next conversion starts cleanly.
    const auto again = office::convertLegacy({inputs[0]}, dir / "again", control);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_FALSE(again[0].output.empty()) << again[0].error;
}

TEST(LegacyFaults, AStopEndsTheCallAndEveryFileOfTheBatchSaysSo) {
    testsupport::TempDir dir;
    testsupport::FakeSoffice fake;
    std::vector<std::filesystem::path> inputs;
    for (const char* name : {"one.doc", "hang.doc", "two.doc"}) {
        testsupport::writeFile(dir / name, "{\\rtf1 x}");
        inputs.push_back(dir / name);
    }
    office::ConversionControl control;
    control.stopped = [&fake] { return fake.waiting(); }; // stop as soon as it hangs
    const auto results = office::convertLegacy(inputs, dir / "out", control);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FALSE(results[0].output.empty()) << results[0].error;
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(results[i].error, "the conversion was stopped");
        EXPECT_TRUE(results[i].final);
    }
    EXPECT_EQ(fake.calls(), 1);
    EXPECT_TRUE(testsupport::processGroupsGone(fake.groups(), 0));
}

// A program that ends (the main window closed) takes its converters with it: they run in
// process groups of their own, which the end of the process does not reach.
TEST(LegacyFaults, EndingForExitLeavesNoConverterRunning) {
    testsupport::TempDir dir;
    testsupport::FakeSoffice fake;
    testsupport::writeFile(dir / "hang.doc", "{\\rtf1 x}");
    GTEST_FLAG_SET(death_test_style, "fast"); // the child shares this test's fake
    EXPECT_EXIT(
        {
            std::thread([&] { office::convertLegacy({dir / "hang.doc"}, dir / "out"); }).detach();
            while (!fake.waiting())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            office::endConversionsForExit();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    ASSERT_EQ(fake.calls(), 1);
    EXPECT_TRUE(testsupport::processGroupsGone(fake.groups())) << "the converter outlived the program";
}

// Processes whose command line mentions the folder (LibreOffice's carries its profile's path).
std::vector<std::string> processesMentioning(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.empty() || !std::isdigit(static_cast<unsigned char>(pid[0])))
            continue;
        std::ifstream in(e.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ifstream stat(e.path() / "stat");
        std::string state;
        std::getline(stat, state);
        const auto close = state.rfind(')');
        if (line.find(folder) != std::string::npos && close != std::string::npos &&
            close + 2 < state.size() && state[close + 2] != 'Z')
            found.push_back(pid + " " + line.substr(0, line.find('\0')));
    }
    return found;
}

TEST(LegacyFaults, RealLibreOfficeStoppedMidCallLeavesNothingAndTheNextCallWorks) {
    if (!office::libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "table.rtf", rtfWithTable);
    const PrivateTemp temp;
    office::ConversionControl control;
    const std::string tempFolder = std::getenv("TMPDIR");
    // Stopped once LibreOffice has begun to make its profile: well under way.
    control.stopped = [&tempFolder] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(tempFolder, ec))
            if (std::filesystem::exists(e.path() / "profile0", ec))
                return true;
        return false;
    };
    const auto stopped = office::convertLegacy({dir / "table.rtf"}, dir / "out", control);
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].error, "the conversion was stopped");
    EXPECT_EQ(processesMentioning(tempFolder), std::vector<std::string>{});
    EXPECT_EQ(temp.left(), std::vector<std::string>{});

    const auto again = office::convertLegacy({dir / "table.rtf"}, dir / "again");
    ASSERT_FALSE(again[0].output.empty()) << again[0].error;
    EXPECT_EQ(layout(office::readDocument(again[0].output).tables.at(0)), "Name,Value|alpha,42");
    EXPECT_EQ(processesMentioning(tempFolder), std::vector<std::string>{});
}

// LibreOffice recomputes FILENAME fields while it converts: the copy it converts carries the
// document's own name, also for equal names from different folders in one batch.
TEST(Legacy, FilenameFieldsKeepTheDocumentsOwnName) {
    if (!office::libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    const auto withFilenameField = [](const std::string& label) {
        const std::string field = "{\\field{\\*\\fldinst FILENAME}{\\fldrslt old}}";
        return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 " + label + " " + field +
               "\\par\n"
               "\\trowd\\cellx3000\\pard\\intbl " +
               field + "\\cell\\row\n\\pard end\\par}";
    };
    testsupport::TempDir dir;
    const std::vector<std::filesystem::path> inputs = {dir / "north" / "Quarterly report #1.rtf",
                                                       dir / "south" / "Quarterly report #1.rtf",
                                                       dir / "Отчёт за квартал.rtf"};
    for (std::size_t i = 0; i < inputs.size(); ++i)
        testsupport::writeFile(inputs[i], withFilenameField("copy" + std::to_string(i)));
    const auto results = office::convertLegacy(inputs, dir / "out");
    ASSERT_EQ(results.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i].string());
        ASSERT_FALSE(results[i].output.empty()) << results[i].error;
        const office::Document d = office::readDocument(results[i].output);
        const std::string name = inputs[i].filename().string();
        EXPECT_EQ(d.text, "copy" + std::to_string(i) + " " + name + "\r" + name + "\rend\r");
        ASSERT_EQ(d.tables.size(), 1u);
        EXPECT_EQ(layout(d.tables[0]), name);
    }
    // Read natively, a field shows the result the file holds, as Word does until its fields
    // are updated.
    const office::Document native = office::readDocument(inputs[2]);
    EXPECT_EQ(native.text, "copy2 old\rold\rend\r");
}

} // namespace
