// Tabvance as the desktop knows it: the installed desktop entry and AppStream metainfo pass the
// desktop's own validators, and the entry hands files to the program ("Open With").
#include "tests/support/tempdir.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Exit code -1 and empty output mean the process did not finish normally.
struct Finished {
    int status = -1;
    QString output;
};

Finished run(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Both streams are merged, so a validator's messages are captured whichever stream it writes
    // to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// What `cmake --install` puts under a prefix: the desktop entry, the metainfo, the icons.
class InstalledTree : public ::testing::Test {
protected:
    // The install runs once for the whole suite, into a fresh temporary prefix. A failure is
    // recorded here instead of asserted, so that each test can fail with the install log.
    static void SetUpTestSuite() {
        prefix = new testsupport::TempDir;
        const Finished install =
            run(QStringLiteral(TABVANCE_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(TABVANCE_BINARY_DIR), QStringLiteral("--prefix"),
                 QString::fromStdString(prefix->path().string())});
        installed = install.status == 0;
        installLog = install.output;
    }
    static void TearDownTestSuite() {
        delete prefix;
        prefix = nullptr;
    }
    // An ASSERT in SetUp stops the test body from running, so no test reads files from a failed
    // install.
    void SetUp() override { ASSERT_TRUE(installed) << installLog.toStdString(); }

    static QString file(const std::string& relative) {
        // file("") gives the prefix itself, which validate-tree checks as an install tree.
        return QString::fromStdString((prefix->path() / relative).string());
    }
    static QString desktopEntry() { return file("share/applications/tabvance.desktop"); }

    static inline testsupport::TempDir* prefix = nullptr;
    static inline bool installed = false;
    static inline QString installLog;
};

// The value of a key of the entry's [Desktop Entry] group, "" when it has none.
std::string entryValue(const std::string& entry, const std::string& key) {
    // rfind(key + "=", 0) == 0 tests whether the line starts with "key=". The first such line wins
    // and its value is the rest of the line; for example, "Exec=tabvance %F" gives "tabvance %F".
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

TEST_F(InstalledTree, TheDesktopEntryOpensFilesAndPassesDesktopFileValidate) {
    const std::string entry = testsupport::readFile(desktopEntry().toStdString());
    // %F lets the desktop pass several selected files in one launch.
    EXPECT_EQ(entryValue(entry, "Exec"), "tabvance %F");
    EXPECT_EQ(entryValue(entry, "Categories"), "Office;");
    std::vector<std::string> types;
    std::istringstream list(entryValue(entry, "MimeType"));
    // Splitting on ';' yields no empty item after the trailing separator, because getline fails at
    // the end of the text.
    for (std::string type; std::getline(list, type, ';');)
        types.push_back(type);
    std::sort(types.begin(), types.end());
    std::vector<std::string> wanted{
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document", // .docx
        "application/vnd.ms-word.document.macroEnabled.12",                        // .docm
        "application/vnd.openxmlformats-officedocument.wordprocessingml.template", // .dotx
        "application/msword",                                                      // .doc
        "application/rtf",
        "text/rtf",                                // .rtf
        "application/vnd.oasis.opendocument.text", // .odt
        "text/plain",                              // .txt
    };
    std::sort(wanted.begin(), wanted.end());
    // Both lists are sorted before the compare, so the order in the entry does not matter, but a
    // missing, extra or repeated type still fails.
    EXPECT_EQ(types, wanted);

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // The check is skipped, not failed, when the validator is not on PATH.
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    const Finished check = run(validator, {desktopEntry()});
    EXPECT_EQ(check.status, 0) << check.output.toStdString();
    // Hints count too: the entry is clean.
    EXPECT_TRUE(check.output.trimmed().isEmpty()) << check.output.toStdString();
}

TEST_F(InstalledTree, TheMetainfoPassesAppstreamcliValidate) {
    const std::filesystem::path metainfo =
        prefix->path() / "share/metainfo/" TABVANCE_APPSTREAM_ID ".metainfo.xml";
    ASSERT_TRUE(std::filesystem::exists(metainfo));
    const std::string text = testsupport::readFile(metainfo);
    // The metainfo must carry a release entry for the version being built.
    EXPECT_NE(text.find("<release version=\"" TABVANCE_VERSION "\""), std::string::npos);
    EXPECT_NE(text.find("<launchable type=\"desktop-id\">tabvance.desktop</launchable>"), std::string::npos);

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("appstreamcli"));
    if (validator.isEmpty())
        GTEST_SKIP() << "appstreamcli is not installed (appstream)";
    // The metainfo alone, and the installed tree (metainfo, the desktop entry it launches, icons).
    for (const QStringList& arguments :
         {QStringList{"validate", "--no-net", QString::fromStdString(metainfo.string())},
          QStringList{"validate-tree", "--no-net", file("")}}) {
        // The trace names which appstreamcli command produced a failure.
        SCOPED_TRACE(arguments.front().toStdString());
        const Finished check = run(validator, arguments);
        EXPECT_EQ(check.status, 0) << check.output.toStdString();
        // Besides the exit status, the output must have no line that starts, after any spaces,
        // with "E: " or "W: ".
        EXPECT_FALSE(
            check.output.contains(QRegularExpression("^\\s*[EW]: ", QRegularExpression::MultilineOption)))
            << check.output.toStdString();
    }
}

} // namespace
