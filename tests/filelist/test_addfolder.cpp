/*
 * Exercises the folder scan that fills the file list. GetSubDirectories2016 grows a FolderList of
 * folder entries, each a path ending in '/', breadth-first from the entries given, calling a yield
 * callback as it goes and a failure callback for errors it survives; WalkRun wraps it to count
 * yields and keep reports. ListFilesInFolder, MatchesFilePattern and HasUnsafeChars decide which
 * names in one folder count, and FilesInFolderTree and WalkFolderTree join walk and listing into
 * full-path rows, folder by folder. SortFolderNames fixes the order of folders and files
 * regardless of the user's locale.
 */
#include "tests/filelist/qtprint.h"
#include "common/error.h"
#include "filelist/addfolder.h"
#include "tests/support/tempdir.h"
#include "tests/support/unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QLocale>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tabvance::FolderList;

namespace {

// Paths become QStrings through their native string, the form the scan functions take.
QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// A folder entry is the path with a trailing '/', the form FolderList holds and the walk's results
// are compared in.
QString entry(const fs::path& p) { return q(p) + QLatin1Char('/'); }

// A copy of what a Failure reported, kept so a test can look at it after the walk.
struct Reported {
    QString location;
    QString description;
    int step;
};

// Runs one walk from a root and records what it reported; onYield, when set, is called with the
// running count so a test can act at a chosen yield.
struct WalkRun {
    std::vector<Reported> reports;
    int yields = 0;
    std::function<void(int)> onYield;

    FolderList walk(const fs::path& root, bool recurse = true) {
        // The list starts with the root alone; the walk appends the folders it finds to the same
        // list, which is returned whole.
        FolderList folders{entry(root)};
        tabvance::GetSubDirectories2016(
            folders, recurse,
            [this] {
                ++yields;
                if (onYield)
                    onYield(yields);
            },
            [this](const tabvance::Failure& f) {
                reports.push_back({f.location, f.description, f.step});
            });
        return folders;
    }
};

// Every folder below root with the level it sits at, so a walk can be checked for being
// breadth-first without depending on the order in which the file system lists siblings.
QString parentEntry(const QString& e) {
    // chopped(1) drops the trailing '/' so lastIndexOf finds the separator before the folder's own
    // name: "/t/root/a/a1/" gives "/t/root/a/".
    const QString folder = e.chopped(1);
    return folder.left(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

// Asserts the root comes first and that each later entry's parent is already in the list and not
// earlier than the previous entry's parent.
void expectBreadthFirst(const FolderList& walked, const QString& rootEntry) {
    ASSERT_FALSE(walked.isEmpty());
    EXPECT_EQ(walked.front(), rootEntry);
    // Each entry's parent comes before it, and the parents of consecutive entries never go
    // back: children are grouped by parent in the order the parents were walked.
    qsizetype lastParent = 0;
    for (qsizetype i = 1; i < walked.size(); ++i) {
        const qsizetype parent = walked.indexOf(parentEntry(walked[i]));
        ASSERT_GE(parent, 0) << walked[i].toStdString();
        EXPECT_LT(parent, i);
        EXPECT_GE(parent, lastParent) << walked[i].toStdString() << " comes after a deeper parent's child";
        lastParent = parent;
    }
}

TEST(Walk, BreadthFirstWithDotFoldersAndQuestionMarksWalked) {
    testsupport::TempDir dir;
    const fs::path root = dir / "root";
    // Folders whose names start with a dot or contain '?' are walked like any other.
    for (const char* d : {"a/a1/a11", "a/a2", "b/b1", "c", ".hidden/inner", "what?/x"})
        fs::create_directories(root / d);
    testsupport::writeFile(root / "a" / "file.docx", "x"); // files are no folders
    WalkRun run;
    const FolderList walked = run.walk(root);
    expectBreadthFirst(walked, entry(root));
    QStringList expected;
    for (const char* d : {"", "a/", "b/", "c/", ".hidden/", "what?/", "a/a1/", "a/a2/", "b/b1/",
                          ".hidden/inner/", "what?/x/", "a/a1/a11/"})
        expected << entry(root) + QString::fromUtf8(d);
    // Both lists are sorted before comparing, so this check concerns membership; order is checked
    // by expectBreadthFirst and the level counts below.
    QStringList sortedWalk = walked, sortedExpected = expected;
    sortedWalk.sort();
    sortedExpected.sort();
    EXPECT_EQ(sortedWalk, sortedExpected);
    // Levels: the root, then its five children, then the five grandchildren, then a11.
    for (qsizetype i = 1; i <= 5; ++i)
        EXPECT_EQ(walked[i].count(QLatin1Char('/')), entry(root).count(QLatin1Char('/')) + 1);
    // a11 is the one folder three levels down, so breadth-first puts it last.
    EXPECT_EQ(walked.back(), entry(root / "a/a1/a11"));
    EXPECT_TRUE(run.reports.empty());
    EXPECT_GT(run.yields, 0);
}

TEST(Walk, WithoutRecursionOneLevelOnly) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "r" / "a" / "deep");
    WalkRun run;
    // Without recursion only the root's direct children are added: "a" but not "a/deep".
    EXPECT_EQ(run.walk(dir / "r", false), (QStringList{entry(dir / "r"), entry(dir / "r" / "a")}));
}

TEST(Walk, UnsafeFolderNamesAreSkippedWithTheirSubtree) {
    testsupport::TempDir dir;
    const fs::path root = dir / "root";
    // Neither these folders nor the "below" inside each is expected in the walk, while "fine é"
    // shows that a valid non-ASCII name passes.
    const std::string refused[] = {std::string("tab\there"),
                                   std::string("bell\x07"),
                                   std::string("del\x7f"),
                                   std::string("c1\xc2\x85"),
                                   std::string("bad\xff"
                                               "utf8"),
                                   std::string("overlong\xc0\xaf")};
    for (const std::string& name : refused)
        fs::create_directories(root / name / "below");
    fs::create_directories(root / "fine é");
    WalkRun run;
    EXPECT_EQ(run.walk(root), (QStringList{entry(root), entry(root / "fine é")}));
}

TEST(Walk, LinkBackUpTheTreeIsNotFollowedButLinksElsewhereAre) {
    testsupport::TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "a" / "b");
    fs::create_directories(dir / "elsewhere" / "inner");
    fs::create_directory_symlink("../..", root / "a" / "b" / "up");    // back to root
    fs::create_directory_symlink(dir / "elsewhere", root / "outside"); // away from the tree
    fs::create_directory_symlink(root / "a", root / "again");          // a folder already walked
    WalkRun run;
    const FolderList walked = run.walk(root);
    QStringList sorted = walked;
    sorted.sort();
    // "up" is not expected, since following it would walk root again; "outside" and its "inner"
    // are expected under the link's own path.
    QStringList expected{entry(root), entry(root / "a"), entry(root / "a" / "b"), entry(root / "outside"),
                         entry(root / "outside" / "inner")};
    expected.sort();
    // "again" and "a" name the same folder; whichever the listing met first is walked, once.
    if (sorted.contains(entry(root / "again"))) {
        expected.replaceInStrings(entry(root / "a"), entry(root / "again"));
        expected.sort();
    }
    EXPECT_EQ(sorted, expected);
}

TEST(Walk, FolderThatVanishesDropsOutWithItsOwnFiles) {
    testsupport::TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "gone" / "child");
    testsupport::writeFile(root / "gone" / "lost.docx", "x");
    testsupport::writeFile(root / "kept.docx", "x");
    WalkRun run;
    // The first yield comes before the root is listed, the second before "gone" is: remove it
    // there, between being found and being listed.
    run.onYield = [&](int n) {
        // Once "gone" is removed, neither it nor its child is in the result and nothing is
        // reported: a folder that disappears is not a failure.
        if (n == 3)
            fs::remove_all(root / "gone");
    };
    const FolderList walked = run.walk(root);
    EXPECT_EQ(walked, (QStringList{entry(root)}));
    EXPECT_TRUE(run.reports.empty());
}

TEST(Walk, UnreadableFolderDropsOutSilently) {
    testsupport::TempDir dir;
    ::chmod(dir.path().c_str(), 0755); // the walk may run as nobody (see runUnprivileged)
    const fs::path root = dir / "root";
    fs::create_directories(root / "locked" / "inner");
    fs::create_directories(root / "open");
    testsupport::writeFile(root / "locked" / "secret.docx", "x");
    ::chmod((root / "locked").c_str(), 0);
    // The folders walked, sorted, one a line, then any failure reported.
    const std::string walk = testsupport::runUnprivileged([&] {
        WalkRun run;
        QStringList walked = run.walk(root);
        walked.sort();
        std::string out = walked.join(QLatin1Char('\n')).toStdString();
        for (const Reported& r : run.reports)
            out += "\nreported: " + r.description.toStdString();
        return out;
    });
    ::chmod((root / "locked").c_str(), 0755);
    // Neither "locked" nor its "inner" is in the result, and no "reported:" line follows: a folder
    // that cannot be read leaves the list without a report.
    EXPECT_EQ(walk, (QStringList{entry(root), entry(root / "open")}).join(QLatin1Char('\n')).toStdString());
}

TEST(Walk, OtherFailuresAreReportedWithTheWalksLocationAndTheWalkGoesOn) {
    testsupport::TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "a" / "b");
    WalkRun run;
    // Only the first yield throws; the walk reports it once through the failure callback and still
    // finds "a" and "a/b".
    run.onYield = [](int n) {
        if (n == 1)
            throw tabvance::Error("event handler failed");
    };
    const FolderList walked = run.walk(root);
    EXPECT_EQ(walked, (QStringList{entry(root), entry(root / "a"), entry(root / "a" / "b")}));
    ASSERT_EQ(run.reports.size(), 1u);
    // The report carries the walk's fixed location string, the exception's own message and a step
    // number, 114 here.
    EXPECT_EQ(run.reports[0].location,
              QStringLiteral("in Crandvale2021/08/31.AddFolder.GetSubDirectories2016 "));
    EXPECT_EQ(run.reports[0].description, QStringLiteral("event handler failed"));
    EXPECT_EQ(run.reports[0].step, 114);
}

TEST(Walk, EntryThatIsNoFolderStaysButIsNotListed) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "file.txt", "x");
    FolderList folders{entry(dir / "missing"), entry(dir / "file.txt")};
    // Both handlers are empty std::functions, and the walk runs without them.
    tabvance::GetSubDirectories2016(folders, true, {}, {});
    // Entries that are missing or name a file stay in the list untouched, and nothing is appended
    // for them.
    EXPECT_EQ(folders, (QStringList{entry(dir / "missing"), entry(dir / "file.txt")}));
}

struct UnsafeCase {
    std::string name;
    bool unsafe;
};

TEST(HasUnsafeChars, ControlCharactersAndInvalidUtf8) {
    // Plain, punctuated and Cyrillic names and the empty name pass; a byte below 0x20, 0x7f, the
    // sequences \xc2\x80 and \xc2\x9f, a stray \xff, and overlong or truncated sequences are
    // expected unsafe, while \xc2\xa0 is not.
    const UnsafeCase cases[] = {
        {"report", false},  {"what?", false},   {"Отчёт 2021", false},  {"", false},         {"\x1f", true},
        {"a\x7f", true},    {"\xc2\x80", true}, {"\xc2\x9f", true},     {"\xc2\xa0", false}, {"\xff", true},
        {"\xc0\xaf", true}, {"\xe2\x82", true}, {"\xed\xa0\x80", true}, // a lone surrogate is no character
    };
    for (const UnsafeCase& c : cases)
        EXPECT_EQ(tabvance::HasUnsafeChars(c.name), c.unsafe) << c.name;
}

struct PatternCase {
    const char* name;
    const char* typed; // what the user types; the pattern is "*." + typed
    bool matches;
};

TEST(ExtensionRule, TypedExtensionsMatchAsTheScanAlwaysHas) {
    // "*.doc" also takes ".docx" and ".docm" but not ".dot" or a name whose last extension is
    // ".bak"; other typed lengths do not stretch this way: "*.docx" refuses ".docxy" and "*.tx"
    // refuses ".txt". "*.*" takes names with no dot at all, and every match ignores case, outside
    // ASCII too.
    const PatternCase cases[] = {
        {"a.doc", "doc", true},       {"A.DOC", "doc", true},   {"a.Doc", "DOC", true},
        {"a.docx", "doc", true},      {"a.docm", "doc", true},  {"a.dot", "doc", false},
        {"a.doc.bak", "doc", false},  {"adoc", "doc", false},   {"a.docx", "docx", true},
        {"a.docxy", "docx", false},   {"a.doc", "docx", false}, {"a.do", "doc", false},
        {"a.docx", "do*", true},      {"a.dot", "do*", true},   {"a.txt", "do*", false},
        {"a.do", "do*", true},        {"a.doc", "d?c", true},   {"a.docx", "d?c", false},
        {"README", "*", true},        {"a.b.c", "*", true},     {".profile", "*", true},
        {"a.tx", "tx", true},         {"a.txt", "tx", false},   {"x.b.txt", "txt", true},
        {"Отчёт.DOCX", "docx", true}, {"ÉTÉ.ÄÖÜ", "äöü", true},
    };
    for (const PatternCase& c : cases) {
        const QString pattern = QStringLiteral("*.") + QString::fromUtf8(c.typed);
        EXPECT_EQ(tabvance::MatchesFilePattern(QString::fromUtf8(c.name), pattern), c.matches)
            << c.name << " against " << pattern.toStdString();
    }
}

TEST(ListFilesInFolder, FilesOnlyDotFilesIncludedMissingFolderEmpty) {
    testsupport::TempDir dir;
    for (const char* f : {"a.docx", "b.DOC", ".hidden.doc", "~$lock.doc", "c.txt"})
        testsupport::writeFile(dir / f, "x");
    // A folder, a named pipe, a link to nothing and a name that is not valid UTF-8 all end in .doc
    // but are expected to be left out.
    fs::create_directory(dir / "folder.doc");
    ASSERT_EQ(::mkfifo((dir / "pipe.doc").c_str(), 0600), 0);
    testsupport::writeFile(dir / std::string("bad\xff.doc"), "x"); // cannot become a row
    fs::create_symlink(dir / "a.docx", dir / "link.doc");
    fs::create_symlink(dir / "nothing", dir / "dangling.doc");

    // Names come back without their folder; the link to a.docx is listed, as are the dot file and
    // the "~$" file.
    QStringList names = tabvance::ListFilesInFolder(q(dir.path()), QStringLiteral("*.doc"));
    names.sort();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral(".hidden.doc"), QStringLiteral("a.docx"), QStringLiteral("b.DOC"),
                           QStringLiteral("link.doc"), QStringLiteral("~$lock.doc")}));
    // A trailing '/' on the folder changes nothing, and "*.txt" gives only the one text file.
    EXPECT_EQ(tabvance::ListFilesInFolder(q(dir.path()) + QLatin1Char('/'), QStringLiteral("*.txt")),
              QStringList{QStringLiteral("c.txt")});
    // A missing folder and an empty path both give an empty list rather than a failure.
    EXPECT_TRUE(tabvance::ListFilesInFolder(q(dir / "missing"), QStringLiteral("*.*")).isEmpty());
    EXPECT_TRUE(tabvance::ListFilesInFolder(QString(), QStringLiteral("*.*")).isEmpty());
}

TEST(PresenceTests, FilesFoldersAndSpecialFiles) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "a.docx", "x");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // FileIsPresent is true only for the regular file: not for a folder, a pipe, a missing name or
    // an empty path.
    EXPECT_TRUE(tabvance::FileIsPresent(q(dir / "a.docx")));
    EXPECT_FALSE(tabvance::FileIsPresent(q(dir.path())));
    EXPECT_FALSE(tabvance::FileIsPresent(q(dir / "pipe")));
    EXPECT_FALSE(tabvance::FileIsPresent(q(dir / "none")));
    EXPECT_FALSE(tabvance::FileIsPresent(QString()));
    EXPECT_TRUE(tabvance::IsFolder(q(dir.path())));
    // IsFolder takes a folder with or without the entry's trailing '/'.
    EXPECT_TRUE(tabvance::IsFolder(entry(dir.path())));
    EXPECT_FALSE(tabvance::IsFolder(q(dir / "a.docx")));
    EXPECT_FALSE(tabvance::IsFolder(q(dir / "none")));
    EXPECT_FALSE(tabvance::IsFolder(QString()));
}

TEST(FilesInFolderTree, EveryQualifyingFileFolderByFolderInWalkOrder) {
    testsupport::TempDir dir;
    const fs::path root = dir / "drop";
    for (const char* f : {"top.docx", "notes.txt", "~$top.docx", ".hidden", "sub/inner.odt", "sub/.x.docx",
                          "sub/deeper/last.rtf", ".dot/seen.doc"})
        testsupport::writeFile(root / f, "x");
    ASSERT_EQ(::mkfifo((root / "sub" / "pipe").c_str(), 0600), 0);
    std::vector<tabvance::Failure> failures;
    // Unlike ListFilesInFolder, the tree scan leaves out "~$top.docx", the dot files ".hidden" and
    // "sub/.x.docx" and the pipe, yet still walks the dot folder ".dot" and lists its file.
    const QStringList rows = tabvance::FilesInFolderTree(
        q(root), QStringLiteral("*.*"), {}, [&](const tabvance::Failure& f) { failures.push_back(f); });

    // Group rows by folder: the folders come in walk order, the files of each folder together.
    FolderList folders{entry(root)};
    // The same walk, run again, gives the order in which the folders' groups of rows must appear.
    tabvance::GetSubDirectories2016(folders, true, {}, {});
    QStringList expected;
    const std::map<QString, QStringList> files{
        {entry(root), {QStringLiteral("top.docx"), QStringLiteral("notes.txt")}},
        {entry(root / "sub"), {QStringLiteral("inner.odt")}},
        {entry(root / "sub" / "deeper"), {QStringLiteral("last.rtf")}},
        {entry(root / ".dot"), {QStringLiteral("seen.doc")}}};
    qsizetype at = 0;
    // Each folder's group is the next want.size() rows; within a group both sides are sorted, so
    // only grouping and folder order are checked here, and files.at would throw for a walked
    // folder missing from the map.
    for (const QString& folder : folders) {
        const QStringList want = files.at(folder);
        QStringList got = rows.mid(at, want.size());
        QStringList sortedWant;
        for (const QString& name : want)
            sortedWant << folder + name;
        sortedWant.sort();
        got.sort();
        EXPECT_EQ(got, sortedWant) << folder.toStdString();
        at += want.size();
    }
    // Every row was accounted for, so no file came outside its folder's group.
    EXPECT_EQ(at, rows.size());
    EXPECT_TRUE(failures.empty());
}

// The walk the folder scan runs under its step trap: every step under its number, in order,
// and a step that fails costs that step alone.
TEST(WalkFolderTree, StepsComeNumberedAndAFailedStepLeavesTheRestOfTheWalk) {
    testsupport::TempDir dir;
    for (const char* f : {"a.docx", "b.docx", "sub/c.docx"})
        testsupport::writeFile(dir / "w" / f, "x");
    std::vector<int> steps, failed;
    QStringList rows;
    tabvance::FolderWalk walk;
    // step receives each step's number and its work; catching here is what lets one failed step
    // leave the walk going.
    walk.step = [&](int step, const std::function<void()>& work) {
        steps.push_back(step);
        try {
            work();
        } catch (const std::exception&) {
            failed.push_back(step);
        }
    };
    walk.row = [&](const QString& row) {
        // The row for a.docx is refused by throwing, which fails that step alone.
        if (row.endsWith(QStringLiteral("/a.docx")))
            throw tabvance::Error("the list refused the row");
        rows << row;
    };
    tabvance::WalkFolderTree(q(dir / "w"), QStringLiteral("*.docx"), walk);

    // 112 and 114 come once, then 118 and 120 for each folder, w and sub, each followed by 126 and
    // 128 for each of its files: two in w, one in sub.
    EXPECT_EQ(steps, (std::vector<int>{112, 114, 118, 120, 126, 128, 126, 128, 118, 120, 126, 128}));
    // Only the refused row's step fails, and b.docx and sub/c.docx still become rows.
    EXPECT_EQ(failed, std::vector<int>{128});
    EXPECT_EQ(rows, (QStringList{q(dir / "w" / "b.docx"), q(dir / "w" / "sub" / "c.docx")}));
}

TEST(FilesInFolderTree, PatternNarrowsAndSeparatorsAreCleaned) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "d" / "a.docx", "x");
    testsupport::writeFile(dir / "d" / "b.txt", "x");
    const QStringList rows =
        tabvance::FilesInFolderTree(q(dir / "d") + QStringLiteral("//"), QStringLiteral("*.doc"), {}, {});
    EXPECT_EQ(rows, QStringList{q(dir / "d" / "a.docx")});
    EXPECT_TRUE(tabvance::FilesInFolderTree(QString(), QStringLiteral("*.*"), {}, {}).isEmpty());
}

// The order a user reads a folder in: numbers by value, letters without regard to case,
// exact bytes for what is otherwise equal, every script in one fixed order.
const std::vector<const char*> kNameOrder = {"_x.docx",
                                             "01.docx",
                                             "1.docx",
                                             "2.docx",
                                             "10.docx",
                                             "a b.docx",
                                             "a-b.docx",
                                             "ab.docx",
                                             "Apple.docx",
                                             "apple.docx",
                                             "banana.docx",
                                             "eclair.docx",
                                             "\u00e9clair.docx",
                                             "Report 1.docx",
                                             "report 2.docx",
                                             "Report 10.docx",
                                             "Zebra.docx",
                                             "\u0410\u043a\u0442.docx" /* Акт */,
                                             "\u0415\u0436.docx" /* Еж */,
                                             "\u0415\u0436\u0438\u043a.docx" /* Ежик */,
                                             "\u043e\u0442\u0447\u0451\u0442 2.docx" /* отчёт 2 */,
                                             "\u041e\u0442\u0447\u0451\u0442 10.docx" /* Отчёт 10 */,
                                             "\u3042\u3044\u3046.docx" /* あいう */,
                                             "\u5831\u544a\u66f8.docx" /* 報告書 */,
                                             "\u8b70\u4e8b\u9332.docx" /* 議事録 */};

QStringList shuffledNames() {
    QStringList names;
    for (const char* n : kNameOrder)
        names << QString::fromUtf8(n);
    // Reversing and then rotating by seven gives a fixed order unlike the sorted one, so the sort
    // has work to do.
    std::reverse(names.begin(), names.end());
    std::rotate(names.begin(), names.begin() + 7, names.end());
    return names;
}

QStringList orderedNames() {
    QStringList names;
    for (const char* n : kNameOrder)
        names << QString::fromUtf8(n);
    return names;
}

TEST(FolderOrder, NaturalCaseBlindAndTheSameWhateverTheUsersLanguage) {
    QStringList names = shuffledNames();
    tabvance::SortFolderNames(names);
    EXPECT_EQ(names, orderedNames());
    // The user's language does not move a row.
    const QLocale saved;
    for (const QLocale& language :
         {QLocale(QLocale::Swedish, QLocale::Sweden), QLocale(QLocale::Russian, QLocale::Russia),
          QLocale(QLocale::Japanese, QLocale::Japan), QLocale::c()}) {
        QLocale::setDefault(language);
        QStringList again = shuffledNames();
        tabvance::SortFolderNames(again);
        EXPECT_EQ(again, orderedNames()) << language.name().toStdString();
    }
    QLocale::setDefault(saved);
    // An empty list is accepted and stays empty.
    QStringList none;
    tabvance::SortFolderNames(none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(FolderOrder, FilesOfAFolderAndItsSubFoldersComeInThatOrder) {
    testsupport::TempDir dir;
    const fs::path root = dir / "drop";
    for (const QString& name : shuffledNames())
        testsupport::writeFile(root / name.toStdString(), "x");
    // The folders test numbers by value ("B2" before "b10", "a/9" before "a/10") and case
    // blindness ("B2/X" before "B2/y"), two levels deep.
    for (const char* d : {"b10", "B2", "a", "\u0416", "\u65e5\u672c", "B2/y", "B2/X", "a/10", "a/9"})
        fs::create_directories(root / d);
    for (const char* f : {"B2/y/f2.txt", "B2/y/F10.txt", "B2/y/f1.txt", "a/9/z.txt"})
        testsupport::writeFile(root / f, "x");

    // The root's files, written in shuffled order, come back in the order of kNameOrder.
    EXPECT_EQ(tabvance::ListFilesInFolder(q(root), QStringLiteral("*.*")), orderedNames());

    WalkRun run;
    QStringList expectedFolders{entry(root)};
    for (const char* d : {"a", "B2", "b10", "\u0416", "\u65e5\u672c", "a/9", "a/10", "B2/X", "B2/y"})
        expectedFolders << entry(root / d);
    EXPECT_EQ(run.walk(root), expectedFolders); // breadth-first, each parent's children in order

    QStringList expectedRows;
    for (const QString& name : orderedNames())
        expectedRows << q(root / name.toStdString());
    // Rows follow the walk: the root's files first, then a/9, then B2/y, whose f1, f2, F10 show
    // numbers by value and case blindness among files too; folders holding no files give no rows.
    expectedRows << q(root / "a/9/z.txt") << q(root / "B2/y/f1.txt") << q(root / "B2/y/f2.txt")
                 << q(root / "B2/y/F10.txt");
    EXPECT_EQ(tabvance::FilesInFolderTree(q(root), QStringLiteral("*.*"), {}, {}), expectedRows);
}

TEST(FolderEntries, RootKeepsItsSeparator) {
    // FolderEntry adds the trailing '/' and FolderOfEntry removes it, except for the root "/",
    // which is its own entry and its own folder.
    EXPECT_EQ(tabvance::FolderEntry(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(tabvance::FolderEntry(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(tabvance::FolderOfEntry(QStringLiteral("/a/")), QStringLiteral("/a"));
    EXPECT_EQ(tabvance::FolderOfEntry(QStringLiteral("/")), QStringLiteral("/"));
}

} // namespace
