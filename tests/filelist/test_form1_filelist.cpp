/*
 * Drives Form1's file-list handlers through Form1Fixture, whose scripted dialogs hand out queued
 * answers in order and record every box shown. Each test checks the rows that land in ListView1
 * and the values left in the settings store. The handlers covered are adding files from a file
 * dialog, scanning a chosen folder for an extension, clearing the list, Delete, loading samples
 * and dropping files. An hourglass pointer marks the window busy, and the list must not change
 * while it is. Each test starts from a cleared store; table cases call startFrom to reset it and
 * store only the values they name.
 */
#include "tests/filelist/qtprint.h"
#include "tests/app/form1fixture.h"

#include "app/settings.h"
#include "filelist/filelistview.h"
#include "filelist/samples.h"

#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Converts a filesystem path to a QString for comparison with row texts and settings.
QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// The "<absent>" fallback lets a test tell a missing key from one stored as an empty string.
QString setting(const QString& key, const QString& fallback = QStringLiteral("<absent>")) {
    return GetSetting(kSettingsApplication, kSettingsSection, key, fallback);
}

// Each test starts from an empty settings store: the tests of one program share it.
class FileListHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, kSettingsApplication, kSettingsSection)
            .clear();
    }
    // A case of a table starts over from a store that holds only the values it names (a value
    // left out, nullopt, stays absent).
    void startFrom(std::initializer_list<std::pair<QString, std::optional<QString>>> stored) {
        // Clears the store through SetUp, then saves only the pairs whose value is present, so
        // nullopt leaves that key absent.
        SetUp();
        for (const auto& [key, value] : stored)
            if (value)
                SaveSetting(kSettingsApplication, kSettingsSection, key, *value);
    }
    Form1Fixture f;
};

// The four answers are traced below. A single file is kept exactly as returned, double slash
// included. Several files lose one slash from each run, so "//srv//a.docx" becomes "/srv/a.docx"
// and "/d///b.doc" becomes "/d//b.doc". The empty answer adds nothing, and repeating the first
// file adds it again.
TEST_F(FileListHandlers, AddFilesOneKeptAsReturnedSeveralCleanedAndRepeatsAllowed) {
    Form1& form = f.load();
    f.dialogs.fileAnswers = {{QStringLiteral("/data//one.docx")},
                             {QStringLiteral("//srv//a.docx"), QStringLiteral("/d///b.doc")},
                             {},
                             {QStringLiteral("/data//one.docx")}};
    for (int press = 0; press < 4; ++press)
        form.PushButton1_Click();
    EXPECT_EQ(form.ListView1->rowTexts(),
              (QStringList{QStringLiteral("/data//one.docx"), QStringLiteral("/srv/a.docx"),
                           QStringLiteral("/d//b.doc"), QStringLiteral("/data//one.docx")}));
    // All four presses show the dialog, including the one whose answer was empty.
    ASSERT_EQ(f.dialogs.shown.size(), 4u);
    EXPECT_EQ(f.dialogs.shown[0].title,
              QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files"));
    // Every document Tabvance reads first, then the designed filters as they were.
    const QString filter = f.dialogs.shown[0].text;
    EXPECT_TRUE(filter.startsWith(QStringLiteral("All documents Tabvance reads ("))) << filter.toStdString();
    for (const char* pattern : {"*.docx", "*.doc", "*.odt", "*.rtf", "*.txt"})
        EXPECT_TRUE(filter.section(QStringLiteral(";;"), 0, 0).contains(QLatin1String(pattern))) << pattern;
    EXPECT_TRUE(filter.endsWith(QStringLiteral(";;Word Documents (*.do*);;All Files (*)")))
        << filter.toStdString();
    EXPECT_TRUE(f.dialogs.messages().empty());
}

// A nullopt stored value means the key is absent before start-up.
struct ScanSettingsCase {
    const char* name;
    std::optional<QString> storedExtension;
    std::optional<QString> storedFolder;
    QString answer;    // typed at the prompt; empty = cancelled
    bool chooseFolder; // else the chooser is cancelled
    QString extensionAfter;
    bool folderStored;
};

TEST_F(FileListHandlers, ScanStoresExtensionAndFolderOnlyAtTheirPoints) {
    testsupport::TempDir tree;
    testsupport::writeFile(tree / "a.txt", "x");
    const QString chosen = q(tree.path());
    // The extension is stored as soon as the prompt is answered, even when the folder chooser is
    // then cancelled. The folder is stored only when one is chosen. " txt" is stored with its
    // leading space and, as typed, matches no file, though a.txt exists.
    const ScanSettingsCase cases[] = {
        {"first run, cancel at the prompt", {}, {}, QString(), false, QStringLiteral("<absent>"), false},
        {"cancel at the prompt keeps the old extension", QStringLiteral("rtf"), QStringLiteral("/old"),
         QString(), false, QStringLiteral("rtf"), false},
        {"cancel at the chooser keeps the new extension", QStringLiteral("rtf"), QStringLiteral("/old"),
         QStringLiteral("txt"), false, QStringLiteral("txt"), false},
        {"a chosen folder is stored", {}, {}, QStringLiteral(" txt"), true, QStringLiteral(" txt"), true},
    };
    for (const ScanSettingsCase& c : cases) {
        // A fresh fixture per case, loaded after startFrom, so start-up reads only this case's
        // stored values.
        Form1Fixture g;
        startFrom({{QStringLiteral("Extension"), c.storedExtension},
                   {QStringLiteral("LastFolder"), c.storedFolder}});
        Form1& form = g.load();
        // Dropping the boxes shown at start-up makes index 0 the extension prompt.
        g.dialogs.shown.clear();
        g.dialogs.inputAnswers = {c.answer};
        // A folder answer is queued only when the prompt is answered, since a cancelled prompt
        // shows no chooser.
        if (!c.answer.isEmpty())
            g.dialogs.folderAnswers = {c.chooseFolder ? chosen : QString()};
        form.PushButton4_Click();

        ASSERT_GE(g.dialogs.shown.size(), 1u) << c.name;
        const auto& prompt = g.dialogs.shown[0];
        EXPECT_EQ(prompt.kind, QStringLiteral("inputBox"));
        EXPECT_EQ(prompt.text,
                  QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                                 "files, doc for all doc files, etc.)"));
        EXPECT_EQ(prompt.title, form.shortTitle());
        // The prompt starts from the stored extension, or "doc" when none is stored.
        EXPECT_EQ(prompt.initial, c.storedExtension.value_or(QStringLiteral("doc"))) << c.name;
        if (c.answer.isEmpty()) {
            EXPECT_EQ(g.dialogs.shown.size(), 1u) << c.name << ": no chooser after a cancelled prompt";
        } else {
            ASSERT_EQ(g.dialogs.shown.size(), 2u) << c.name;
            EXPECT_EQ(g.dialogs.shown[1].text, QStringLiteral("Please select folder:"));
            EXPECT_EQ(g.dialogs.shown[1].initial, c.storedFolder.value_or(QString())) << c.name;
        }
        EXPECT_EQ(setting(QStringLiteral("Extension")), c.extensionAfter) << c.name;
        // LastFolder becomes the chosen path when a folder is chosen, and otherwise keeps its old
        // value or stays absent.
        EXPECT_EQ(setting(QStringLiteral("LastFolder")),
                  c.folderStored ? chosen : c.storedFolder.value_or(QStringLiteral("<absent>")))
            << c.name;
        EXPECT_EQ(form.ListView1->rowCount(), 0) << c.name << ": \" txt\" matches no file, as typed";
        // Every case, cancelled or not, ends with the default pointer.
        EXPECT_EQ(form.MousePointer(), Form1::PointerDefault) << c.name;
    }
}

// With "doc", files whose extensions begin with doc match in any case, and subfolders are walked.
// Files starting with "~$" or a dot are skipped. A file inside a dot-named folder still matches.
TEST_F(FileListHandlers, ScanAddsMatchingFilesOfTheWholeTreeWhileTheWindowIsBusy) {
    testsupport::TempDir tree;
    for (const char* name : {"a.docx", "b.DOC", "~$a.docx", ".hidden.doc", "notes.txt", "sub/c.doc",
                             ".dot/d.docm", "sub/deeper/e.docx"})
        testsupport::writeFile(tree / name, "x");
    Form1& form = f.load();
    // The scan appends, so a row that already exists stays first.
    form.ListView1->addRow(QStringLiteral("kept"));
    f.dialogs.inputAnswers = {QStringLiteral("doc")};
    f.dialogs.folderAnswers = {q(tree.path())};
    // Runs from the walk's first yield: the window is busy, so Clear List leaves the rows alone.
    std::optional<tabvance::MousePointerState> pointerDuringScan;
    // The zero-delay timer fires from inside the running scan. It records the pointer and tries
    // Clear List, which must be refused while the window is busy.
    QTimer::singleShot(0, &form, [&] {
        pointerDuringScan = form.MousePointer();
        form.PushButton5_Click();
    });
    form.PushButton4_Click();
    // The timer must actually have fired during the scan, or the busy check proves nothing.
    ASSERT_TRUE(pointerDuringScan.has_value());
    EXPECT_EQ(*pointerDuringScan, Form1::PointerHourglass);
    EXPECT_EQ(form.MousePointer(), Form1::PointerDefault);

    QStringList rows = form.ListView1->rowTexts();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.takeFirst(), QStringLiteral("kept"));
    // Sorted because the walk's order is not asserted.
    rows.sort();
    const QString root = q(tree.path());
    EXPECT_EQ(rows, (QStringList{root + QStringLiteral("/.dot/d.docm"), root + QStringLiteral("/a.docx"),
                                 root + QStringLiteral("/b.DOC"), root + QStringLiteral("/sub/c.doc"),
                                 root + QStringLiteral("/sub/deeper/e.docx")}));
    EXPECT_TRUE(f.dialogs.messages().empty());
}

// Busy is set here only through the pointer; Clear List is refused under the hourglass and works
// under the default pointer.
TEST_F(FileListHandlers, ClearListEmptiesTheListUnlessBusy) {
    Form1& form = f.load();
    form.ListView1->addRow(QStringLiteral("a"));
    form.setMousePointer(Form1::PointerHourglass);
    form.PushButton5_Click();
    EXPECT_EQ(form.ListView1->rowCount(), 1);
    form.setMousePointer(Form1::PointerDefault);
    form.PushButton5_Click();
    EXPECT_EQ(form.ListView1->rowCount(), 0);
    form.PushButton5_Click(); // an empty list stays empty, quietly
    EXPECT_TRUE(f.dialogs.messages().empty());
}

// Delete sent to the form's list follows the form's busy state, not just the list's selection.
TEST_F(FileListHandlers, WindowRemovalRefusesWhileBusy) {
    Form1& form = f.load();
    form.ListView1->addRow(QStringLiteral("a"));
    form.ListView1->topLevelItem(0)->setSelected(true);
    form.setMousePointer(Form1::PointerHourglass);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(form.ListView1, &del);
    EXPECT_EQ(form.ListView1->rowCount(), 1);
    form.setMousePointer(Form1::PointerDefault);
    QApplication::sendEvent(form.ListView1, &del);
    EXPECT_EQ(form.ListView1->rowCount(), 0);
}

// At start-up, sample paths under folder/Samples are recorded in Snapshot only when it is absent
// or empty. A non-empty record is kept untouched. With no sample and nothing stored, the value
// read back is expected to be empty rather than the "<absent>" fallback.
TEST_F(FileListHandlers, StartUpRecordsTheSamplesOnlyWhileTheRecordIsEmpty) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        bool samples;
        bool recorded;
    };
    const Case cases[] = {
        {"absent, samples present", {}, true, true},
        {"empty, samples present", QString(), true, true},
        {"absent, no sample", {}, false, false},
        {"already recorded", QStringLiteral("kept as it is"), true, false},
    };
    for (const Case& c : cases) {
        Form1Fixture g;
        startFrom({{QStringLiteral("Snapshot"), c.stored}});
        if (c.samples)
            testsupport::writeFile(g.folder / "Samples" / "Report.docx", "x");
        g.load();
        const QString after = setting(QStringLiteral("Snapshot"));
        if (c.recorded) {
            // SnapshotPaths turns the stored record back into its list of paths.
            EXPECT_EQ(tabvance::SnapshotPaths(after), QStringList{q(g.folder / "Samples" / "Report.docx")})
                << c.name;
        } else {
            EXPECT_EQ(after, c.stored.value_or(QString())) << c.name;
        }
        EXPECT_TRUE(g.dialogs.messages().empty()) << c.name;
    }
}

// Every byte value from 1 to 255 is scrambled, stored as Latin-1 text, read back and unscrambled,
// and must come out unchanged.
TEST_F(FileListHandlers, TheRecordSurvivesTheSettingsStoreForEveryByte) {
    QByteArray all;
    for (int c = 1; c <= 255; ++c)
        all.append(static_cast<char>(c));
    const QString stored = QString::fromLatin1(tabvance::ScrambleText(all));
    SaveSetting(kSettingsApplication, kSettingsSection, QStringLiteral("Snapshot"), stored);
    EXPECT_EQ(tabvance::UnscrambleText(setting(QStringLiteral("Snapshot")).toLatin1()), all);
}

// The first press adds both samples, including the non-ASCII name, and is answered No, so nothing
// opens. The second press adds nothing new but still asks, and its Yes opens the Samples folder.
TEST_F(FileListHandlers, LoadSamplesAddsEachOnceAndAlwaysAsksAboutTheFolder) {
    testsupport::writeFile(f.folder / "Samples" / "Report.docx", "x");
    testsupport::writeFile(f.folder / "Samples" / "Überblick.docx", "x");
    Form1& form = f.load();
    f.dialogs.msgBoxAnswers = {Dialogs::No, Dialogs::Yes};
    form.PushButton6_Click();
    QStringList rows = form.ListView1->rowTexts();
    rows.sort();
    EXPECT_EQ(rows, (QStringList{q(f.folder / "Samples" / "Report.docx"),
                                 q(f.folder / "Samples" / "Überblick.docx")}));
    EXPECT_TRUE(f.opened.empty());
    form.PushButton6_Click();
    EXPECT_EQ(form.ListView1->rowCount(), 2);

    const auto boxes = f.dialogs.messages();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text,
                  QStringLiteral("Would you like this software to open the folder where these sample files "
                                 "are stored (so that you can view them before working with them)?"));
        EXPECT_EQ(box.style, Dialogs::YesNo);
        EXPECT_EQ(box.title, form.shortTitle());
    }
    ASSERT_EQ(f.opened.size(), 1u);
    // The folder opened is a file URL ending in a slash.
    EXPECT_EQ(f.opened[0], QUrl::fromLocalFile(q(f.folder / "Samples") + QLatin1Char('/')));
}

TEST_F(FileListHandlers, LoadSamplesWithoutARecordAddsNothingButStillAsks) {
    // Skipping start-up leaves no recorded samples, so the press adds nothing yet shows its one
    // question.
    Form1& form = f.make(); // no start-up: nothing recorded
    form.PushButton6_Click();
    EXPECT_EQ(form.ListView1->rowCount(), 0);
    EXPECT_EQ(f.dialogs.messages().size(), 1u);
}

// Dropped files are added as given: "~$" and dot names, a path that does not exist, and a
// duplicate of an existing row. Dropped folders are expanded file by file, subfolders included,
// any extension, with "~$" and dot files inside them skipped. The order follows the drop.
TEST_F(FileListHandlers, DropTakesFilesAsDroppedAndFoldersFileByFileInOrder) {
    testsupport::TempDir d;
    for (const char* name : {"first/x.odt", "first/~$x.docx", "first/.hidden", "first/inner/y.anything",
                             "second/z", "~$loose.docx", ".loose"})
        testsupport::writeFile(d / name, "x");
    Form1& form = f.load();
    form.show();
    form.ListView1->addRow(q(d / "~$loose.docx"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(q(d / "~$loose.docx")), QUrl::fromLocalFile(q(d / "first")),
                  QUrl::fromLocalFile(q(d / ".loose")), QUrl::fromLocalFile(q(d / "second")),
                  QUrl::fromLocalFile(q(d / "gone.docx"))});
    QDragEnterEvent enter(QPoint(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.ListView1->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form.ListView1->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    QApplication::processEvents(); // the drop is handled after the source has been let go

    const QStringList expected{q(d / "~$loose.docx"),    q(d / "~$loose.docx"),
                               q(d / "first" / "x.odt"), q(d / "first" / "inner" / "y.anything"),
                               q(d / ".loose"),          q(d / "second" / "z"),
                               q(d / "gone.docx")};
    EXPECT_EQ(form.ListView1->rowTexts(), expected);
    EXPECT_EQ(form.MousePointer(), Form1::PointerDefault);
    EXPECT_TRUE(f.dialogs.messages().empty());
    // A drop never stores an Extension setting.
    EXPECT_EQ(setting(QStringLiteral("Extension")), QStringLiteral("<absent>"));
}

} // namespace
