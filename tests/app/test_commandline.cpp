// `tabvance [--help] [--version] [FILE|FOLDER...]`: the arguments read, the answers printed by
// the real program, and files and folders added to the list as a drop adds them.
#include "form1fixture.h"

#include "app/commandline.h"
#include "filelist/filelistview.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

// One row of the parse table: the arguments after the program's name, and the action, paths and
// error text the parse must give for them. The name becomes the test's suffix.
struct ParseCase {
    const char* name;
    QStringList arguments; // after the program's name
    Action action;
    QStringList paths;
    const char* error;
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, ReadsTheArguments) {
    const ParseCase& c = GetParam();
    // The program's name goes in front because parseCommandLine takes the whole argument list.
    // Paths and error are compared as std::string so that a mismatch prints readable text.
    const CommandLine line = parseCommandLine(QStringList{"tabvance"} + c.arguments);
    EXPECT_EQ(line.action, c.action);
    // Joining with '|' compares the two lists item by item and in order. An empty list gives "" on
    // both sides.
    EXPECT_EQ(line.paths.join('|').toStdString(), c.paths.join('|').toStdString());
    EXPECT_EQ(line.error.toStdString(), c.error);
}

// The cases show these rules. Help wins over files, an unknown option and --version that come
// before it. Files after -v are dropped. An unknown option is named without its dashes and leaves
// no paths. After "--", every argument is a path, even "--help".
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"Nothing", {}, Action::Run, {}, ""},
        ParseCase{"FilesAndFolders",
                  {"report.docx", "minutes/", "Отчёт 2024.doc"},
                  Action::Run,
                  {"report.docx", "minutes/", "Отчёт 2024.doc"},
                  ""},
        ParseCase{"Help", {"--help"}, Action::Help, {}, ""},
        ParseCase{"ShortHelp", {"-h"}, Action::Help, {}, ""},
        ParseCase{
            "HelpBeforeAnythingElse", {"a.docx", "--bogus", "--version", "--help"}, Action::Help, {}, ""},
        ParseCase{"Version", {"--version"}, Action::Version, {}, ""},
        ParseCase{"ShortVersion", {"-v", "a.docx"}, Action::Version, {}, ""},
        ParseCase{"UnknownOption", {"a.docx", "--bogus"}, Action::Error, {}, "Unknown option 'bogus'."},
        ParseCase{"DashNamesAfterDoubleDash",
                  {"--", "-draft.docx", "--help"},
                  Action::Run,
                  {"-draft.docx", "--help"},
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

// -1 and empty texts are what runTabvance returns when the program does not end normally, so such
// a run fails every check.
struct Output {
    int status = -1;
    std::string out;
    std::string err;
};

// The real program, with no display and no platform chosen: --help and --version need neither.
Output runTabvance(const QStringList& arguments, bool offscreen = false) {
    QProcess process;
    // The child inherits the test's environment, but without any display variable or platform
    // choice. With offscreen set, it gets Qt's offscreen platform instead, so a path that may
    // build the GUI can still start.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    if (offscreen)
        env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TABVANCE_EXECUTABLE), arguments);
    // A run that takes longer than 60 s, or that crashes, gives the default Output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

TEST(TabvanceProgram, AnswersHelpAndVersionWithoutADisplay) {
    const Output version = runTabvance({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    // The whole of stdout is compared, so any extra line printed with the version fails this
    // check.
    EXPECT_EQ(version.out, "Tabvance " TABVANCE_VERSION "\n");

    const Output help = runTabvance({"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    // Only fragments of the help text are looked for, so the wording around them can change
    // without breaking the test.
    EXPECT_NE(help.out.find("Usage: "), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("[options] [FILE|FOLDER...]"), std::string::npos) << help.out;
    for (const char* option : {"-h, --help", "-v, --version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << help.out;
    }
}

TEST(TabvanceProgram, AnUnknownOptionIsAUsageError) {
    // Offscreen is passed here because an unknown option may reach code that builds the GUI. A
    // usage error must exit with 2, name the option after "tabvance: " on stderr, point to --help,
    // and print nothing on stdout.
    const Output wrong = runTabvance({"--bogus", "report.docx"}, true);
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("tabvance: Unknown option 'bogus'."), std::string::npos) << wrong.err;
    EXPECT_NE(wrong.err.find("tabvance --help"), std::string::npos) << wrong.err;
    EXPECT_TRUE(wrong.out.empty()) << wrong.out;
}

// The working folder for one test.
class InFolder {
public:
    // The previous working folder is kept and restored by the destructor, even when an assertion
    // ends the test early. Copying is deleted so that the restore happens exactly once.
    explicit InFolder(const QString& folder) : m_before(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~InFolder() { QDir::setCurrent(m_before); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    QString m_before;
};

TEST(CommandLinePaths, AreAddedAsADropOfThemIs) {
    testsupport::TempDir dir;
    // The files test name ordering (b10 against b2, B3 in capitals), a lock file and a hidden file
    // inside the folder, a sub-folder, a non-ASCII name, and a lock-named file that is given by
    // name.
    for (const char* name : {"docs/b10.docx", "docs/b2.docx", "docs/B3.odt", "docs/~$b2.docx",
                             "docs/.hidden.docx", "docs/sub/notes.txt", "Отчёт.docx", "~$single.docx"})
        testsupport::writeFile(dir / name, "x");
    const QString root = QString::fromStdString(dir.path().string());

    Form1Fixture byArguments;
    Form1& form = byArguments.load();
    {
        const InFolder here(root);
        // Relative arguments are resolved against the working folder. The inner scope restores
        // that folder before anything is checked.
        addCommandLinePaths(form, {"docs", "./Отчёт.docx", "~$single.docx", "gone.docx"});
    }
    Form1Fixture byDrop;
    // The drop gets the same four entries, but as absolute paths under the temporary folder.
    byDrop.load().ListView1_OLEDragDrop(
        {root + "/docs", root + "/Отчёт.docx", root + "/~$single.docx", root + "/gone.docx"});

    const QStringList rows = form.ListView1->rowTexts();
    // Both windows must list the same rows, in the same order.
    EXPECT_EQ(rows.join('\n').toStdString(), byDrop.form->ListView1->rowTexts().join('\n').toStdString());
    // A folder's files in name order (numbers by value, case aside), lock and hidden files left
    // out, then its sub-folder's; a named file exactly as named, whatever it is.
    const QStringList expected{root + "/docs/b2.docx",       root + "/docs/B3.odt", root + "/docs/b10.docx",
                               root + "/docs/sub/notes.txt", root + "/Отчёт.docx",  root + "/~$single.docx",
                               root + "/gone.docx"};
    // For example, b2, B3 and b10 come out in that order because 2 < 3 < 10 and case is ignored.
    // gone.docx is listed even though it was never written.
    EXPECT_EQ(rows.join('\n').toStdString(), expected.join('\n').toStdString());
    // Adding the paths, including one that does not exist, opens no dialog.
    EXPECT_TRUE(byArguments.dialogs.shown.empty());
}

} // namespace
