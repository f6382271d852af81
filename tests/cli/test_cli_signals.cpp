// `tabvance-cli export` stopped by SIGINT (Ctrl+C) or SIGTERM while LibreOffice converts a
// document: the program ends LibreOffice's process group, removes its temporary folders, writes
// no output and ends with 130 or 143. Run as the real program, with a stand-in for LibreOffice
// that never finishes its conversion.

#include "tests/support/docxbuilder.h"
#include "tests/support/fakesoffice.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

struct SignalCase {
    const char* name;
    int signal;
    const char* jobs; // read-ahead threads; "0": each document read when the run opens it
    int status;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class CliSignals : public ::testing::TestWithParam<SignalCase> {};

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    return names;
}

TEST_P(CliSignals, StopCleanlyWithoutOutput) {
    const SignalCase& c = GetParam();
    testsupport::TempDir dir;
    testsupport::FakeSoffice soffice;
    const fs::path tmp = dir.path() / "tmp"; // the program's temporary folders go here
    fs::create_directory(tmp);
    testsupport::DocxBuilder().body("<w:p><w:r><w:t>first</w:t></w:r></w:p>").write(dir.path() / "a.docx");
    std::ofstream(dir.path() / "hang.wpd", std::ios::binary) << testsupport::converterOnlyBytes("never");
    testsupport::DocxBuilder().body("<w:p><w:r><w:t>last</w:t></w:r></w:p>").write(dir.path() / "z.docx");
    const fs::path output = dir.path() / "out.xlsx";

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment(); // TABVANCE_SOFFICE too
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(tmp.string()));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TABVANCE_CLI),
            {QStringLiteral("export"), QStringLiteral("--jobs"), QString::fromUtf8(c.jobs),
             QStringLiteral("-o"), QString::fromStdString(output.string()),
             QString::fromStdString((dir.path() / "a.docx").string()),
             QString::fromStdString((dir.path() / "hang.wpd").string()),
             QString::fromStdString((dir.path() / "z.docx").string())});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Until LibreOffice works on the document that never converts.
    for (int i = 0; i < 600 && !soffice.waiting() && p.state() == QProcess::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(soffice.waiting()) << p.readAllStandardError().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), c.signal), 0);
    // Well within the 80 s after which the conversion would be taken as hung.
    ASSERT_TRUE(p.waitForFinished(40000)) << "the program went on after the signal";
    const std::string err = p.readAllStandardError().toStdString();
    const std::string out = p.readAllStandardOutput().toStdString();

    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.status) << err;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_NE(out.find("nothing written; stopped"), std::string::npos) << out;
    EXPECT_NE(err.find(c.signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"), std::string::npos)
        << err;
    EXPECT_EQ(err.find("crashed"), std::string::npos) << err; // LibreOffice was ended, it did not fail
    EXPECT_TRUE(entries(tmp).empty()) << "left behind: " << entries(tmp).front();
    EXPECT_TRUE(testsupport::processGroupsGone(soffice.groups(), 10)) << "LibreOffice outlived the program";
}

INSTANTIATE_TEST_SUITE_P(Signals, CliSignals,
                         ::testing::Values(SignalCase{"IntWithReadAhead", SIGINT, "2", 130},
                                           SignalCase{"TermWithReadAhead", SIGTERM, "2", 143},
                                           SignalCase{"IntReadingInTurn", SIGINT, "0", 130},
                                           SignalCase{"TermReadingInTurn", SIGTERM, "0", 143}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

} // namespace
