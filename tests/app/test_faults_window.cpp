// The window's side of a world that fails: a save onto a full disk, a main window closed while
// LibreOffice converts, a run through hundreds of broken documents.
#include "form1fixture.h"

#include "app/runreport.h"
#include "app/workbookwindow.h"
#include "export/excel.h"
#include "filelist/filelistview.h"
#include "office/document/document.h"
#include "tests/support/docxbuilder.h"
#include "tests/support/fakesoffice.h"
#include "tests/support/smallfs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTreeWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>

using namespace tabvance;
namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// ---- A full disk -----------------------------------------------------------------------------

// The window of an unsaved workbook of 3,000 cells of random text (about 300 KB that do not
// compress), saved onto a 64 KB file system.
TEST(FullDisk, TheWorkbookStaysUnsavedAndCanBeSavedElsewhere) {
    if (const auto small = testsupport::smallFileSystem()) {
        ScriptedDialogs dialogs;
        auto app = ExcelApplication::create();
        office::Workbook& book = app->addWorkbook();
        std::mt19937 random(11);
        for (int r = 0; r < 1000; ++r)
            for (int c = 0; c < 3; ++c) {
                std::string text(100, ' ');
                for (char& ch : text)
                    ch = static_cast<char>('a' + random() % 26);
                book.activeSheet().setText(r, c, text);
            }
        auto* window = new WorkbookWindow(app, dialogs);
        app.reset();
        window->show();
        QCoreApplication::processEvents();
        const QString title = window->windowTitle();

        for (const char* name : {"report.xlsx", "report.csv"}) {
            SCOPED_TRACE(name);
            dialogs.shown.clear();
            const fs::path target = *small / name;
            EXPECT_FALSE(window->saveTo(q(target)));
            ASSERT_EQ(dialogs.messages().size(), 1u);
            EXPECT_EQ(dialogs.messages()[0].text, "Cannot save " + q(target) + ": No space left on device");
            EXPECT_EQ(testsupport::folderEntries(*small), std::vector<std::string>{})
                << "a partial or temporary file is left";
            EXPECT_FALSE(window->isSaved());
            EXPECT_TRUE(window->isWindowModified());
            EXPECT_EQ(window->windowTitle(), title);
        }
        // Closing still asks; the user cancels and saves elsewhere.
        dialogs.shown.clear();
        dialogs.msgBoxAnswers = {Dialogs::Cancel};
        EXPECT_FALSE(window->close());
        ASSERT_EQ(dialogs.messages().size(), 1u);
        EXPECT_TRUE(dialogs.messages()[0].text.startsWith(QStringLiteral("Do you want to save the changes")));
        testsupport::TempDir elsewhere;
        EXPECT_TRUE(window->saveTo(q(elsewhere / "report.xlsx")));
        EXPECT_TRUE(window->isSaved());
        EXPECT_TRUE(window->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return;
    }
    if (const std::string why = testsupport::runInSmallFileSystem("64k"); !why.empty())
        GTEST_SKIP() << why;
}

// ---- The main window closed while LibreOffice converts ----------------------------------------

void addLegacy(Form1& form, const testsupport::TempDir& dir, const std::string& name) {
    testsupport::writeFile(dir / name, testsupport::converterOnlyBytes(name));
    form.ListView1->addRow(q(dir / name));
}

// Closes the main window once the converter has begun on a "hang" or "wait" file.
void closeWhenConverting(QTimer& timer, Form1& form, std::function<bool()> converting) {
    QObject::connect(&timer, &QTimer::timeout, &form, [&form, converting] {
        if (converting())
            form.close();
    });
    timer.start(5);
}

// With a workbook window of an earlier run open, the program lives on after the main window is
// closed: the run stops between two event passes of its wait, shows no box, and its converter
// is gone.
TEST(ClosingDuringABatch, WithAWorkbookOpenTheRunStopsAndNoConverterIsLeft) {
    testsupport::TempDir dir;
    testsupport::FakeSoffice fake;
    ExcelRegistry::instance().setShowHandler({});
    Form1Fixture f;
    Form1& form = f.load();
    form.show();
    auto earlier = ExcelApplication::create();
    earlier->addWorkbook();
    auto* window = new WorkbookWindow(earlier, f.dialogs);
    earlier.reset();
    window->show();

    addLegacy(form, dir, "hang.doc");
    addLegacy(form, dir, "later.doc");
    form.ListView1->addRow(q(dir / "plain.docx"));
    testsupport::DocxBuilder().body(testsupport::tableXml({{"x"}})).write(dir / "plain.docx");
    QTimer timer;
    closeWhenConverting(timer, form, [&fake] { return fake.waiting(); });
    f.dialogs.msgBoxAnswers = {Dialogs::Yes}; // "Excel may be open ... proceed anyway?"
    form.PushButton2->click();                // returns when the run has stopped

    EXPECT_TRUE(form.unloaded());
    EXPECT_TRUE(f.exits.empty());
    ASSERT_EQ(f.dialogs.messages().size(), 1u)
        << "no box after the question: " << f.dialogs.messages().back().text.toStdString();
    EXPECT_TRUE(f.dialogs.messages()[0].text.startsWith(QStringLiteral("Excel may be open.")));
    EXPECT_EQ(WorkbookWindow::openCount(), 1) << "no result was shown";
    EXPECT_TRUE(testsupport::processGroupsGone(fake.groups(), 0)) << "a converter outlived the run";
    delete window;
}

// Without one, closing the main window ends the process at once: its converters go with it.
TEST(ClosingDuringABatch, WithNothingOpenTheProcessEndsAndTakesTheConverterWithIt) {
    // The child is this program run afresh (a fork of a process with Qt's threads can hang): it
    // finds the parent's fake through the environment and must not put one of its own in its way.
    const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    std::optional<testsupport::FakeSoffice> parentFake;
    if (!child)
        parentFake.emplace();
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "hang.doc", testsupport::converterOnlyBytes("x"));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ScriptedDialogs dialogs;
            Form1Env env; // the real end of the process
            env.dialogs = &dialogs;
            Form1 form(env);
            form.Form_Load();
            form.show();
            form.ListView1->addRow(q(dir / "hang.doc"));
            QTimer timer;
            // The parent's fake marks its folder once it has begun on the file.
            const fs::path marker = fs::path(std::getenv("TABVANCE_SOFFICE")).parent_path() / "waiting";
            closeWhenConverting(timer, form, [marker] { return fs::exists(marker); });
            form.PushButton2->click();
            std::fprintf(stderr, "the run ended without the process\n");
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    const testsupport::FakeSoffice& fake = *parentFake;
    ASSERT_EQ(fake.calls(), 1);
    EXPECT_TRUE(testsupport::processGroupsGone(fake.groups())) << "the converter outlived the program";
}

// ---- Hundreds of broken documents -------------------------------------------------------------

// What the failures cost the user: the first broken document's box, where the user chooses to
// see no more of them, and one report at the end that names every broken document. (One modal
// box a broken document made 500 of them a run.)
TEST(ManyBrokenDocuments, OneBoxThenOneReportNamingEveryBrokenDocument) {
    testsupport::TempDir dir;
    Form1Fixture f;
    Form1& form = f.load();
    ExcelRegistry::instance().setShowHandler({});
    const std::string good = testsupport::DocxBuilder().body(testsupport::tableXml({{"a", "b"}})).bytes();
    const std::string kinds[] = {
        std::string("\x01\x02\x00 not a package", 16),                           // not a ZIP
        good.substr(0, good.size() / 2),                                         // truncated
        testsupport::DocxBuilder().body("<w:p><w:r><w:t>x</w:t></w:p>").bytes(), // XML error
        testsupport::compoundFileBytes({"EncryptionInfo", "EncryptedPackage"}),  // encrypted
    };
    constexpr int kBroken = 500;
    std::set<QString> broken;
    for (int i = 0; i < kBroken + kBroken / 20; ++i) {
        const bool ok = i % 21 == 20; // 25 good documents among them
        const fs::path path = dir / ((ok ? "good-" : "broken-") + std::to_string(i) + ".docx");
        testsupport::writeFile(path, ok ? good : kinds[i % 4]);
        form.ListView1->addRow(q(path));
        if (!ok)
            broken.insert(q(path));
    }
    ASSERT_EQ(broken.size(), static_cast<std::size_t>(kBroken));

    f.dialogs.choiceAnswers = {true};
    form.PushButton2->click();

    const auto boxes = f.dialogs.messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Application Error"));
    EXPECT_TRUE(broken.count(q(dir.path()) + QLatin1Char('/') +
                             boxes[0].text.left(boxes[0].text.indexOf(QLatin1Char(' ')))));
    const QString line = QStringLiteral("Exported 25 of 525 documents (500 failures)");
    EXPECT_EQ(form.ProgressBar1->format(), line);
    RunReport* report = form.runReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->summaryLabel()->text(), line);
    std::set<QString> named;
    for (int i = 0; i < report->list()->topLevelItemCount(); ++i)
        named.insert(report->list()->topLevelItem(i)->text(0));
    EXPECT_EQ(report->list()->topLevelItemCount(), kBroken);
    EXPECT_EQ(named, broken);
}

} // namespace
