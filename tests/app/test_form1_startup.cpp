/*
 * Drives the main window's start-up and shutdown through Form1Fixture, which builds the window
 * over a test folder and records the boxes it shows, the links it opens and the exit codes it asks
 * for. Each test first prepares the folder or the environment. It then calls load(), or
 * Form_Load() on its own Form1, and checks palettes, pointers, boxes and exits. The cursor tests
 * patch a real cursor file so the hotspot read from it can be checked case by case. The first test
 * fixes, with worked titles, how shortApplicationTitle drops words.
 */
#include "form1fixture.h"

#include "app/apptitle.h"
#include "app/workbookwindow.h"
#include "common/error.h"
#include "export/excel.h"
#include "tests/support/docxbuilder.h"
#include "filelist/filelistview.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

TEST(ShortTitle, DropsWholeWordsToFortyCharacters) {
    struct Case {
        QString title;
        QString expected;
    };
    const QString title47 = QStringLiteral("Convert Many Documents Into One Workbook Exactly"); // 48 chars
    // Each case fixes one branch. A title without a blank comes back whole, and one with a blank
    // always loses at least its last word, even when short. A longer title keeps losing whole
    // words until it fits in 40 characters. Once no blank is left it stops, even above 40, as the
    // 42-character first word shows. In the third case, left(47) cuts the last word to
    // "ending123", and left(38) returns the 37-character expected text whole, without a trailing
    // blank.
    const Case cases[] = {
        {QStringLiteral("Tabvance"), QStringLiteral("Tabvance")}, // no blank: used whole
        {QStringLiteral("Two Words"), QStringLiteral("Two")},     // short, still loses a word
        {QStringLiteral("A 47 character title made up of words ending12345678").left(47),
         QStringLiteral("A 47 character title made up of words").left(38)},
        {title47, QStringLiteral("Convert Many Documents Into One Workbook")},
        {QStringLiteral("Averyveryveryveryveryveryverylongfirstword and more"),
         QStringLiteral("Averyveryveryveryveryveryverylongfirstword")}, // no blank left: stops
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortApplicationTitle(c.title), c.expected) << c.title.toStdString();
    // The worked example: 47 characters whose last word has 8 gives 38.
    const QString example = QStringLiteral("Tabvance export Word tables into Excel speedily");
    // Worked: dropping "speedily" (8 characters) and its blank gives 47 - 9 = 38, which is within
    // 40, so one drop is enough.
    ASSERT_EQ(example.size(), 47);
    EXPECT_EQ(shortApplicationTitle(example).size(), 38);
}

// Only draws from 0.06 up to, but not including, 0.07 open the page; the cases sit just on both
// sides of each edge.
TEST(Startup, HomePageOpensOnlyWhenTheDrawGivesSeven) {
    struct Case {
        double draw;
        bool opens;
    };
    const Case cases[] = {{0.0, false},      {0.059999, false}, {0.06, true},
                          {0.0699999, true}, {0.07, false},     {0.9999, false}};
    for (const Case& c : cases) {
        // A fresh fixture for each case, so opened holds only the links from this one load.
        Form1Fixture f;
        f.draw = c.draw;
        f.load();
        EXPECT_EQ(f.opened.size(), c.opens ? 1u : 0u) << c.draw;
        if (c.opens) {
            EXPECT_EQ(f.opened[0].scheme(), QStringLiteral("https"));
        }
    }
}

TEST(Startup, WithoutSkinOrHandFileNothingIsReportedAndTheLookIsTheDesktops) {
    Form1Fixture f;
    Form1& form = f.load();
    // gtest evaluates the streamed text only when the check fails, so front() is reached only when
    // the list is not empty.
    EXPECT_TRUE(f.dialogs.messages().empty()) << f.dialogs.messages().front().text.toStdString();
    // Without a skin file the window, and its buttons, keep the application's own palette, and no
    // style sheet is set.
    EXPECT_EQ(form.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    EXPECT_EQ(form.PushButton2->palette().color(QPalette::Button),
              QApplication::palette().color(QPalette::Button));
    EXPECT_TRUE(form.styleSheet().isEmpty());
    EXPECT_EQ(form.MousePointer(), Form1::PointerDefault);
    form.setMousePointer(Form1::PointerCustom); // no image: still the custom state
    EXPECT_EQ(form.MousePointer(), Form1::PointerCustom);
    // With no cursor image loaded, the custom pointer falls back to the pointing-hand shape.
    EXPECT_EQ(form.cursor().shape(), Qt::PointingHandCursor);
}

TEST(Startup, SkinFileTurnsWindowAndOptionsToButtonFace) {
    Form1Fixture f;
    // Whatever x/o.cjs holds ends up in the window's style sheet, as the check for navy below
    // shows.
    testsupport::writeFile(f.folder / "x" / "o.cjs", "QPushButton { color: navy; }");
    Form1& form = f.load();
    // The window, an option button, a frame and a check box all take the button face colour as
    // their window colour.
    const QColor face = QApplication::palette().color(QPalette::Button);
    EXPECT_EQ(form.palette().color(QPalette::Window), face);
    EXPECT_EQ(form.Option1->palette().color(QPalette::Window), face);
    EXPECT_EQ(form.Frame2->palette().color(QPalette::Window), face);
    EXPECT_EQ(form.Check3->palette().color(QPalette::Window), face);
    EXPECT_TRUE(form.styleSheet().contains(QStringLiteral("navy")));
    EXPECT_TRUE(f.dialogs.messages().empty()) << f.dialogs.messages().front().text.toStdString();
}

TEST(Startup, UnreadableHandPointerCostsOneBoxAtLine106) {
    Form1Fixture f;
    // A file that is no image makes loading the hand pointer fail; that costs exactly one box, and
    // start-up continues.
    testsupport::writeFile(f.folder / "HAND-M.CUR", "not an image");
    Form1& form = f.load();
    const auto boxes = f.dialogs.messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Application Error"));
    // The box text names the load routine and the place in it where the failure happened.
    EXPECT_TRUE(
        boxes[0].text.contains(QStringLiteral("in Tabvance2021/08/31.Form1.Form_Load at line 106\r\r")));
    // start-up went on with the later steps
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabvance"));
    EXPECT_EQ(form.ListView1->columnCount(), 1);
}

TEST(Startup, ReadableHandPointerBecomesTheCustomCursor) {
    Form1Fixture f;
    // The cursor shipped in the source tree's resources, so this test loads a real cursor file.
    const std::filesystem::path cursor =
        std::filesystem::path(TABVANCE_SOURCE_DIR) / "resources" / "HAND-M.CUR";
    std::filesystem::copy_file(cursor, f.folder / "HAND-M.CUR");
    Form1& form = f.load();
    EXPECT_TRUE(f.dialogs.messages().empty()) << f.dialogs.messages().front().text.toStdString();
    form.setMousePointer(Form1::PointerCustom);
    // A readable file turns the custom pointer into a bitmap cursor instead of the hand fallback.
    EXPECT_EQ(form.cursor().shape(), Qt::BitmapCursor);
}

// The pointer clicks where the cursor file says, not at the image's corner.
TEST(Startup, HandPointerClicksAtTheHotSpotOfItsFile) {
    // Reads the shipped cursor's bytes, so that variants can be made by patching its first
    // directory entry.
    const std::filesystem::path shipped =
        std::filesystem::path(TABVANCE_SOURCE_DIR) / "resources" / "HAND-M.CUR";
    std::ifstream in(shipped, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A cursor file's 6-byte header plus its first 16-byte directory entry take 22 bytes, so the
    // patched offsets 10 to 13 lie inside that entry.
    ASSERT_GT(original.size(), 22u);
    std::string moved = original; // the first entry's hotspot at (5, 7)
    // Offsets 10 and 12 hold the entry's hotspot x and y as little-endian 16-bit values, so these
    // bytes give (5, 7).
    moved[10] = 5, moved[11] = 0, moved[12] = 7, moved[13] = 0;
    std::string outside = original; // past the 32-pixel image
    // x = 40 does not fit the image, so the expected hotspot in the table below is (0, 0).
    outside[10] = 40, outside[11] = 0, outside[12] = 2, outside[13] = 0;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A plain 16-by-16 PNG loads as an image but carries no hotspot; it still gives a bitmap
        // cursor, clicking at (0, 0).
        QImage(16, 16, QImage::Format_ARGB32).save(&buffer, "PNG");
    }
    struct Case {
        const char* what;
        std::string bytes;
        QPoint hotSpot;
    };
    const Case cases[] = {
        {"shipped HAND-M.CUR", original, {11, 2}},
        {"cursor with another hotspot", moved, {5, 7}},
        {"hotspot outside the image", outside, {0, 0}},
        {"an image that is no cursor", png.toStdString(), {0, 0}},
    };
    for (const Case& c : cases) {
        // A new fixture and folder for each case, so each load sees only its own cursor bytes.
        Form1Fixture f;
        testsupport::writeFile(f.folder / "HAND-M.CUR", c.bytes);
        Form1& form = f.load();
        EXPECT_TRUE(f.dialogs.messages().empty()) << c.what;
        form.setMousePointer(Form1::PointerCustom);
        EXPECT_EQ(form.cursor().shape(), Qt::BitmapCursor) << c.what;
        EXPECT_EQ(form.cursor().hotSpot(), c.hotSpot) << c.what;
    }
}

// Sends a synthetic mouse move with no buttons at (2, 2) inside w, the same kind of event a real
// hover delivers.
void moveOver(QWidget* w) {
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Buttons and the check box give the custom pointer, while option buttons, frames and the form
// itself give the default. Once the hourglass is set, no hover replaces it.
TEST(Hover, HandOverButtonsAndCheckBoxDefaultElsewhereNeverOverHourglass) {
    Form1Fixture f;
    Form1& form = f.load();
    moveOver(form.PushButton2);
    EXPECT_EQ(form.MousePointer(), Form1::PointerCustom);
    moveOver(form.Option3);
    EXPECT_EQ(form.MousePointer(), Form1::PointerDefault);
    moveOver(form.Check3);
    EXPECT_EQ(form.MousePointer(), Form1::PointerCustom);
    moveOver(form.Frame1);
    EXPECT_EQ(form.MousePointer(), Form1::PointerDefault);
    // Whatever PushButton5 sets, moving onto the form itself brings back the default.
    moveOver(form.PushButton5);
    moveOver(&form);
    EXPECT_EQ(form.MousePointer(), Form1::PointerDefault);

    form.setMousePointer(Form1::PointerHourglass);
    // For the list, the viewport receives the mouse moves, as in any Qt scroll area, so the
    // viewport is the widget hovered.
    for (QWidget* w : {static_cast<QWidget*>(form.PushButton2), static_cast<QWidget*>(form.Option1),
                       static_cast<QWidget*>(form.ListView1->viewport()), static_cast<QWidget*>(&form)}) {
        moveOver(w);
        EXPECT_EQ(form.MousePointer(), Form1::PointerHourglass) << w->objectName().toStdString();
    }
    EXPECT_EQ(form.cursor().shape(), Qt::WaitCursor);
}

// exits collects each exit code the window asks for; closing the only window asks for exactly one,
// 0.
TEST(Shutdown, ClosingTheWindowEndsTheProcess) {
    Form1Fixture f;
    Form1& form = f.load();
    form.show();
    form.close();
    EXPECT_EQ(f.exits, std::vector<int>{0});
}

TEST(Shutdown, OpenWorkbookWindowsOutliveTheMainWindowAndARunStops) {
    Form1Fixture f;
    Form1& form = f.load();
    form.show();
    // A separate workbook window, left open when the main window closes, so the process must not
    // end.
    auto shownBook = tabvance::ExcelApplication::create();
    shownBook->addWorkbook();
    auto* window = new WorkbookWindow(shownBook, f.dialogs);
    window->show();

    testsupport::DocxBuilder().body("<w:p><w:r><w:t>a</w:t></w:r></w:p>").write(f.folder / "a.docx");
    testsupport::DocxBuilder().body("<w:p><w:r><w:t>b</w:t></w:r></w:p>").write(f.folder / "b.docx");
    form.ListView1->addRow(QString::fromStdString((f.folder / "a.docx").string()));
    form.ListView1->addRow(QString::fromStdString((f.folder / "b.docx").string()));
    // Option6 picks the per-file layout, the same mapping choosePanel uses in the options tests.
    form.Option6->click();
    f.dialogs.msgBoxAnswers = {Dialogs::Yes};            // proceed although a workbook is open
    QTimer::singleShot(0, &form, [&] { form.close(); }); // closed while the run works
    // The click runs the export. The queued close fires only when the run lets the event loop
    // turn, which puts the close in the middle of the run.
    form.PushButton2->click();

    // With the workbook window still shown, no exit is asked for, even though the main window is
    // hidden.
    EXPECT_TRUE(f.exits.empty());
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(window->isVisible());
    // The run stopped at the next document: nothing of it reached the open workbook, no "Done.".
    EXPECT_EQ(shownBook->activeWorkbook().sheetCount(), 1);
    for (const auto& box : f.dialogs.messages())
        EXPECT_NE(box.text, QStringLiteral("Done."));
    // Ends the instance the test created and deletes the window itself before the fixture goes
    // away.
    shownBook->quit();
    delete window;
}

TEST(Startup, NoWordProcessorShowsError842001AndEnds) {
    Form1Fixture f;
    // env() hands out the fixture's environment, so a single factory can be replaced before the
    // form is built.
    Form1Env env = f.env();
    // A word-processor factory that always throws, as when the program cannot be started.
    env.createWord = [](tabvance::DocumentReader) -> std::unique_ptr<tabvance::WordApplication> {
        throw tabvance::Error("cannot start");
    };
    // Built and loaded directly, not through load(), so the replaced environment is the one
    // actually used.
    Form1 form(env);
    form.Form_Load();
    ASSERT_EQ(f.dialogs.messages().size(), 1u);
    const auto box = f.dialogs.messages()[0];
    EXPECT_EQ(box.style, Dialogs::OkOnly);
    EXPECT_EQ(box.title, form.shortTitle());
    // displayText turns the stored text into its shown form. It is then compared line by line,
    // including the blank lines between the numbered points.
    EXPECT_EQ(
        displayText(box.text).split(QLatin1Char('\n')),
        (QStringList{
            QStringLiteral("Error 842001. A normal instance of Word could not be created."), QString(),
            QStringLiteral("1. Please make sure Word is installed on this computer."), QString(),
            QStringLiteral("2. Please open Word normally and make sure a blank document opens immediately "
                           "without any interrupting window (such as an Word file recovery window)."),
            QString(),
            QStringLiteral("3. Please make sure that when you double-click on a DOC or DOCX file that Word "
                           "opens normally without any interrupting messages."),
            QString(),
            QStringLiteral("4. All versions of Word are supported by this software except for the rare "
                           "Word Starter and Student editions.")}));
    // After the box is answered, the window asks for exit code 0.
    EXPECT_EQ(f.exits, std::vector<int>{0});
}

} // namespace
