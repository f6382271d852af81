/*
 * Tests of the main window as designed: where each control sits, how big it is and what its
 * caption says; the fixed window size and how it scrolls when fitInto leaves less room; the
 * starting values and fonts; the two exclusive option groups; tab order, mnemonics and arrow keys
 * inside a group; readability under a dark palette; and how the table-only and form checkboxes
 * grey out other choices without losing them. Every test builds its window through
 * Form1Fixture::load. The keyboard tests share KeyboardFixture, which shows and activates the
 * window before any key is sent. Both layout tests check geometry against the one kControls table,
 * converted through twips.
 */
#include "form1fixture.h"

#include "app/cellpainter.h"
#include "filelist/filelistview.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One row of the layout table. The name is the objectName that findChild looks up. The caption is
// compared after its '&' is removed. The four numbers pass through twips() before they are
// compared with the widget's geometry().
struct ControlCase {
    const char* name;
    const char* caption;          // nullptr: none
    int left, top, width, height; // twips, relative to the container
};

// The designed layout, as the window's designer laid it out in twips.
const ControlCase kControls[] = {
    {"Frame3", "Table Options", 120, 2790, 7800, 735},
    {"Check3", "Export Word tables only", 240, 300, 2895, 255},
    {"Check4", "Export filled-in forms as one list", 3360, 300, 4200, 255}, // in the frame's empty right half
    {"Frame2", "Export Options", 120, 3600, 7800, 1095},
    {"Option6", "Export files to individual sheets and name sheets by file", 240, 650, 5775, 255},
    {"Option5", "Export files to a single sheet", 240, 300, 5655, 255},
    {"Frame1", "Output Options", 120, 4770, 7800, 2175},
    {"Option7", "Create a new column in Excel for every tab in text file", 240, 1700, 5115, 255},
    {"Option1", "Do not create new columns in Excel by specific character", 240, 300, 5655, 255},
    {"Option2", "Create a new column in Excel for every space in text file", 240, 650, 5415, 255},
    {"Option3", "Create a new column in Excel for every comma in text file", 240, 1000, 5415, 255},
    {"Option4", "Create a new column in Excel for every X in text file:", 240, 1350, 4755, 255},
    {"Text1", nullptr, 5160, 1320, 1935, 330},
    {"ListView1", nullptr, 120, 120, 7800, 1575},
    {"ProgressBar1", nullptr, 120, 7590, 7800, 405},
    {"PushButton1", "Add Word File(s)", 120, 1800, 3840, 405},
    {"PushButton4", "Add All File(s) In Folder", 4080, 1800, 3840, 405},
    {"PushButton2", "Start Exporting", 120, 7070, 7800, 405},
    {"PushButton5", "Clear List", 120, 2310, 3840, 405},
    {"PushButton6", "Load Sample/Example Files", 4080, 2310, 3840, 405},
};

// Gives a button's text or a group box's title. Any other widget, such as the line edit or the
// list, gives an empty string, which is why their rows hold nullptr and no caption is compared for
// them.
QString captionOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return {};
}

// Equal minimum and maximum sizes keep the window from being resized; the flags drop the maximize
// button and keep minimize.
TEST(Form1Layout, EveryControlAtItsDesignedPlaceWithItsCaption) {
    Form1Fixture f;
    Form1& form = f.load();
    EXPECT_EQ(form.size(), QSize(536, 541));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Tabvance"));
    for (const ControlCase& c : kControls) {
        SCOPED_TRACE(c.name);
        // findChild searches every descendant by objectName, so controls inside a frame are found
        // too. Their geometry() is relative to that frame, which matches the table's
        // container-relative twips.
        auto* w = form.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(twips(c.left), twips(c.top), twips(c.width), twips(c.height)));
        if (c.caption) { // with its mnemonic
            // Removing '&' lets a caption with a mnemonic still match the plain text in the table.
            EXPECT_EQ(QString(captionOf(w)).remove(QLatin1Char('&')), QString::fromUtf8(c.caption));
        }
    }
}

// At a large scale factor the designed window passes a small screen: it then takes the room
// there is and its controls, at their designed places and size, scroll into view as the
// keyboard reaches them.
TEST(Form1Layout, AWindowLargerThanTheScreenScrollsItsControls) {
    // The designed size: it is both the expected size when nothing scrolls and the size of the
    // content inside the scroll area.
    const QSize designed(536, 541);
    struct Room {
        QSize room;
        bool scrolls;
    };
    // 800x600 and exactly 536x541 fit the design, so no scroll area is made. 600x400 is too short,
    // and 320x256 is too small both ways, so the form keeps within the room and puts the designed
    // content in a QScrollArea.
    for (const Room& r :
         {Room{{800, 600}, false}, Room{{536, 541}, false}, Room{{600, 400}, true}, Room{{320, 256}, true}}) {
        SCOPED_TRACE(r.room.width());
        Form1Fixture f;
        Form1& form = f.load();
        form.fitInto(r.room);
        EXPECT_LE(form.width(), r.room.width());
        EXPECT_LE(form.height(), r.room.height());
        EXPECT_EQ(form.minimumSize(), form.maximumSize());
        auto* scroller = form.findChild<QScrollArea*>();
        if (!r.scrolls) {
            EXPECT_EQ(form.size(), designed);
            EXPECT_EQ(scroller, nullptr);
            continue;
        }
        ASSERT_NE(scroller, nullptr);
        // The scrolled content keeps the designed size, so every control below still has its
        // designed geometry inside it.
        EXPECT_EQ(scroller->widget()->size(), designed);
        for (const ControlCase& c : kControls) {
            QWidget* w = form.findChild<QWidget*>(c.name);
            ASSERT_NE(w, nullptr) << c.name;
            EXPECT_EQ(w->geometry(), QRect(twips(c.left), twips(c.top), twips(c.width), twips(c.height)))
                << c.name;
        }
        form.show();
        form.activateWindow();
        // Focus, and scrolling that follows it, need an active window; if activation fails, the
        // case stops here instead of sending keys to an inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        auto* start = form.findChild<QPushButton*>("PushButton2");
        auto* list = form.findChild<QWidget*>("ListView1");
        // Focus starts on the list at the top of the content, so the start button near the bottom
        // begins out of view in both rooms that scroll.
        list->setFocus();
        // In view: its whole height, and at least part of its width on a narrow screen.
        const auto inView = [&](const QWidget* w) {
            // Maps the widget's origin into the viewport. The whole height must be inside the
            // view, but intersects accepts part of the width, since a full-width button can be
            // wider than the 320-wide room.
            const QRect place(w->mapTo(scroller->viewport(), QPoint(0, 0)), w->size());
            const QRect view = scroller->viewport()->rect();
            return place.top() >= view.top() && place.bottom() <= view.bottom() && place.intersects(view);
        };
        EXPECT_FALSE(inView(start));
        ASSERT_TRUE(list->hasFocus());
        // Tab goes to whichever widget has focus until it reaches the start button. The loop also
        // stops if no widget has focus, so it never sends a key to a null widget.
        while (!start->hasFocus() && QApplication::focusWidget())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(inView(start));
    }
}

// The designed starting state: the first option of each group is checked, Text1 shows its own
// name, and the progress bar runs from 0 to 100 and shows "Progress Bar". The list's column width
// is given in twips, like the layout.
TEST(Form1Layout, DesignedInitialValuesAndFonts) {
    Form1Fixture f;
    Form1& form = f.load();
    EXPECT_TRUE(form.Option1->isChecked());
    EXPECT_TRUE(form.Option5->isChecked());
    EXPECT_FALSE(form.Check3->isChecked());
    EXPECT_EQ(form.Text1->text(), QStringLiteral("Text1"));
    EXPECT_EQ(form.ProgressBar1->minimum(), 0);
    EXPECT_EQ(form.ProgressBar1->maximum(), 100);
    EXPECT_EQ(form.ProgressBar1->value(), 0);
    EXPECT_EQ(form.ProgressBar1->format(), QStringLiteral("Progress Bar"));
    EXPECT_EQ(form.ListView1->toolTip(),
              QStringLiteral("Drag and drop files here. Double-click item to remove it. "
                             "Move | line to right and out of window to reveal full names."));
    EXPECT_EQ(form.Option3->font().pointSizeF(), 9.0);
    EXPECT_TRUE(form.Option3->font().bold());
    EXPECT_EQ(form.PushButton2->font().pointSizeF(), 11.25);
    EXPECT_EQ(form.ListView1->headerItem()->text(0), QStringLiteral(" Word File(s)"));
    EXPECT_EQ(form.ListView1->header()->sectionSize(0), twips(7000));
}

// Option5 and Option6 form one group; Option1 to Option4 and Option7 form the other. Option6
// unchecks Option5 and leaves Option1 alone; Option7 then unchecks Option1 and leaves Option6
// alone.
TEST(Form1Layout, OptionGroupsAreExclusiveWithinTheirFrameOnly) {
    Form1Fixture f;
    Form1& form = f.load();
    form.Option6->click();
    EXPECT_TRUE(form.Option6->isChecked());
    EXPECT_FALSE(form.Option5->isChecked());
    EXPECT_TRUE(form.Option1->isChecked()); // the other group is untouched
    form.Option7->click();
    EXPECT_FALSE(form.Option1->isChecked());
    EXPECT_TRUE(form.Option6->isChecked());
    form.Option5->click();
    EXPECT_FALSE(form.Option6->isChecked());
}

TEST(Form1Layout, TabKeyFollowsTheScreenTopToBottom) {
    Form1Fixture f;
    Form1& form = f.load();
    // The order reads the screen row by row: the list, two rows of buttons, the Table Options
    // checkboxes, then the Export and Output frames. Option7 comes after Text1 because it sits
    // below it (top 1700 against 1320 twips), and the start button comes last.
    const QList<QWidget*> expected{form.ListView1,   form.PushButton1, form.PushButton4, form.PushButton5,
                                   form.PushButton6, form.Check3,      form.Check4,      form.Option5,
                                   form.Option6,     form.Option1,     form.Option2,     form.Option3,
                                   form.Option4,     form.Text1,       form.Option7,     form.PushButton2};
    QWidget* w = form.ListView1;
    for (qsizetype i = 1; i < expected.size(); ++i) {
        // nextInFocusChain also walks widgets that take no focus, and any widget not in the list,
        // StopButton among them. The inner loop skips both, so only the relative order of the
        // listed controls is tested.
        w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus || !expected.contains(w))
            w = w->nextInFocusChain();
        EXPECT_EQ(w->objectName(), expected[i]->objectName()) << "position " << i;
        // Each control stands below or right of the one before it.
        const QPoint at = w->mapTo(&form, QPoint(0, 0));
        const QPoint before = expected[i - 1]->mapTo(&form, QPoint(0, 0));
        // A control passes if it is lower, or if it is at most 4 above and to the right. Text1
        // (top 1320) sits slightly above Option4 (top 1350) yet to its right, and the allowance of
        // 4 lets that pair pass.
        EXPECT_TRUE(at.y() > before.y() || (at.y() >= before.y() - 4 && at.x() > before.x()))
            << "position " << i;
    }
}

// Every button and option of the window has a letter of its own, and Alt with it acts.
TEST(Form1Layout, MnemonicsAreUniqueAndAct) {
    Form1Fixture f;
    Form1& form = f.load();
    QSet<QChar> letters;
    const QList<QAbstractButton*> buttons{
        form.PushButton1, form.PushButton2, form.PushButton4, form.PushButton5, form.PushButton6,
        form.StopButton,  form.Check3,      form.Check4,      form.Option1,     form.Option2,
        form.Option3,     form.Option4,     form.Option5,     form.Option6,     form.Option7};
    // Every listed button must have an '&'. The letter after it is lowercased before the
    // uniqueness check, so two captions using one letter in different cases still clash.
    for (QAbstractButton* b : buttons) {
        const qsizetype amp = b->text().indexOf(QLatin1Char('&'));
        ASSERT_GE(amp, 0) << b->objectName().toStdString();
        const QChar letter = b->text().at(amp + 1).toLower();
        EXPECT_FALSE(letters.contains(letter)) << b->objectName().toStdString();
        letters.insert(letter);
    }
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // A mnemonic clicks its button with the button's short animation.
    QTest::keyClick(&form, Qt::Key_T, Qt::AltModifier);
    // qWaitFor keeps processing events until the condition holds or it times out, because the
    // click lands only after the button's animation. The second Alt+T must uncheck Check3, which
    // shows the mnemonic toggles the box rather than only setting it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Check3->isChecked(); }));
    QTest::keyClick(&form, Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.Check3->isChecked(); }));
    QTest::keyClick(&form, Qt::Key_X, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Option4->isChecked(); }));
    QTest::keyClick(&form, Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Option6->isChecked(); }));
}

// The main window, shown and active, with the keyboard focus on one control.
struct KeyboardFixture : Form1Fixture {
    Form1& form;
    // The base fixture is built before this member, so load() runs on a constructed Form1Fixture,
    // and form stays bound to the window it returns.
    KeyboardFixture() : form(load()) {
        form.show();
        form.activateWindow();
        // EXPECT rather than ASSERT, because googletest's fatal assertions cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Moves focus to the given widget first, then sends the key. It returns whatever holds focus
    // afterwards, which can be null; nameOf then prints "(none)".
    QWidget* press(QWidget* from, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        from->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(from, key, modifiers);
        return QApplication::focusWidget();
    }
    // Continues from the current focus, so each call follows from the one before.
    QWidget* press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        return QApplication::focusWidget();
    }
};

std::string nameOf(const QWidget* w) { return w ? w->objectName().toStdString() : std::string("(none)"); }

// An option group is one Tab stop, entered at its selected option: Space there keeps the choice.
TEST(Keyboard, TabEntersEachOptionGroupAtItsSelectedOption) {
    KeyboardFixture k;
    Form1& form = k.form;
    // From Check4, Tab enters the Export group at the checked Option5, and Space keeps that
    // choice. The next Tab passes over Option6 into the Output group at Option1. Tab then skips
    // Option2 to Option4 to reach Text1, and skips the unchecked Option7 to reach the start
    // button. Backtab retraces these steps exactly.
    EXPECT_EQ(nameOf(k.press(form.Check4, Qt::Key_Tab)), "Option5");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Space)), "Option5");
    EXPECT_TRUE(form.Option5->isChecked());
    EXPECT_EQ(nameOf(k.press(Qt::Key_Tab)), "Option1");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Tab)), "Text1");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Tab)), "PushButton2");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Backtab, Qt::ShiftModifier)), "Text1");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Backtab, Qt::ShiftModifier)), "Option1");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Backtab, Qt::ShiftModifier)), "Option5");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Backtab, Qt::ShiftModifier)), "Check4");
    EXPECT_TRUE(form.Option1->isChecked());
    EXPECT_TRUE(form.Option5->isChecked());
}

// Each option keeps its place in the tab order: the group is entered where its selected option
// stands, so "tab" (below the text of "every X") is reached after that text.
TEST(Keyboard, TabFindsAChoiceMadeWithTheMouse) {
    KeyboardFixture k;
    Form1& form = k.form;
    form.Option3->click();
    form.Option6->click();
    // With Option3 and Option6 checked, each group is entered at its choice. After Option7 is
    // clicked, the Output group's stop moves to Option7, which comes after Text1 in the order, so
    // Text1 is now reached first.
    EXPECT_EQ(nameOf(k.press(form.Check4, Qt::Key_Tab)), "Option6");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Tab)), "Option3");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Tab)), "Text1");
    form.Option7->click();
    EXPECT_EQ(nameOf(k.press(form.Check4, Qt::Key_Tab)), "Option6");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Tab)), "Text1");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Tab)), "Option7");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Tab)), "PushButton2");
}

// Inside a group the arrow keys move the choice; the next Tab leaves the group, and coming back
// lands on the new choice.
TEST(Keyboard, ArrowKeysMoveTheChoiceWithinAGroup) {
    KeyboardFixture k;
    Form1& form = k.form;
    EXPECT_EQ(nameOf(k.press(form.Check4, Qt::Key_Tab)), "Option5");
    // Down moves focus to the next option and checks it. The next Tab leaves the group rather than
    // stepping through its other options.
    EXPECT_EQ(nameOf(k.press(Qt::Key_Down)), "Option6");
    EXPECT_TRUE(form.Option6->isChecked());
    EXPECT_EQ(nameOf(k.press(Qt::Key_Tab)), "Option1");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Down)), "Option2");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Down)), "Option3");
    EXPECT_TRUE(form.Option3->isChecked());
    EXPECT_FALSE(form.Option1->isChecked());
    EXPECT_EQ(nameOf(k.press(Qt::Key_Up)), "Option2");
    EXPECT_TRUE(form.Option2->isChecked());
    EXPECT_TRUE(form.Option6->isChecked()); // the other group keeps its choice
    // Backtab from Option2 returns to the Export group at Option6, its current choice, and Tab
    // then comes back to the new choice, Option2.
    EXPECT_EQ(nameOf(k.press(Qt::Key_Backtab, Qt::ShiftModifier)), "Option6");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Tab)), "Option2");
}

// Focus that reaches an option without choosing it (a press dragged off before release) does
// not move the group's Tab stop away from the choice.
TEST(Keyboard, FocusWithoutAChoiceLeavesTheTabStopOnTheChoice) {
    KeyboardFixture k;
    Form1& form = k.form;
    // Mouse-reason focus puts focus on Option4 without checking it. The Tab from Option5 must
    // still enter the group at the checked Option1.
    form.Option4->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(form.Option1->isChecked());
    EXPECT_EQ(nameOf(k.press(form.Option5, Qt::Key_Tab)), "Option1");
    EXPECT_EQ(nameOf(k.press(Qt::Key_Space)), "Option1");
    EXPECT_TRUE(form.Option1->isChecked());
}

// Under a dark theme the window's text stands out from its background: no colour of the window
// is forced, so text and background both come from the palette.
TEST(Themes, TheMainWindowIsReadableUnderADarkPalette) {
    // Kept so the application palette can be put back after the block below has destroyed its
    // window.
    const QPalette saved = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);
    {
        Form1Fixture f;
        Form1& form = f.load();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // grab renders the shown form into an image. Each widget's rectangle, mapped into form
        // coordinates, picks out the pixels to count.
        const QImage shot = form.grab().toImage();
        for (QWidget* w : QList<QWidget*>{form.Check3, form.Option1, form.Option5, form.PushButton2,
                                          form.PushButton5, form.Frame1}) {
            SCOPED_TRACE(w->objectName().toStdString());
            const QRect area(w->mapTo(&form, QPoint(0, 0)), w->size());
            // The background is the colour most pixels have; the text is the colour that stands
            // out from it most.
            QHash<QRgb, int> counts;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    ++counts[shot.pixel(x, y)];
            QRgb background = 0;
            int most = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                if (it.value() > most) {
                    most = it.value();
                    background = it.key();
                }
            // Starts at 1.0, the ratio of a colour to itself, so a widget painted in a single
            // colour ends at 1 and fails the 4.5 check.
            double best = 1.0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                best = std::max(best, contrastRatio(QColor(it.key()), QColor(background)));
            EXPECT_GE(best, 4.5) << "background " << QColor(background).name().toStdString();
            // lightness runs from 0 to 255, so below 128 means the dark palette's background
            // actually reached the widget.
            EXPECT_LT(QColor(background).lightness(), 128) << "the dark theme's background";
        }
        form.hide();
    }
    QApplication::setPalette(saved);
}

// Check3 greys Option1 to Option4 and Option7 but leaves Text1, Option5 and Option6 enabled.
// Unchecking it enables them again, and Option3 is still the choice.
TEST(OptionsPanel, TablesOnlyGreysTheSplittingOptionsAndKeepsTheirChoice) {
    Form1Fixture f;
    Form1& form = f.load();
    form.Option3->click();
    form.Check3->click();
    for (QRadioButton* o : {form.Option1, form.Option2, form.Option3, form.Option4, form.Option7})
        EXPECT_FALSE(o->isEnabled()) << o->objectName().toStdString();
    EXPECT_TRUE(form.Text1->isEnabled());
    EXPECT_TRUE(form.Option5->isEnabled());
    EXPECT_TRUE(form.Option6->isEnabled());
    form.Check3->click();
    for (QRadioButton* o : {form.Option1, form.Option2, form.Option3, form.Option4, form.Option7})
        EXPECT_TRUE(o->isEnabled());
    EXPECT_TRUE(form.Option3->isChecked());
}

// The form layout is one typed list on one sheet: the other choices grey out, and come back
// as they were; tables and forms exclude each other.
TEST(OptionsPanel, FormsGreyTheOtherChoicesAndKeepThem) {
    Form1Fixture f;
    Form1& form = f.load();
    form.Option3->click();
    form.Option6->click();
    form.Check4->click();
    // Check4 sets form in exportOptions and greys Check3 and all seven options. Unchecking it
    // restores Option3 and Option6 as they were. Checking Check3 greys Check4, so at most one of
    // the two can be changed at a time.
    EXPECT_TRUE(form.exportOptions().form);
    EXPECT_FALSE(form.Check3->isEnabled());
    for (QRadioButton* o :
         {form.Option1, form.Option2, form.Option3, form.Option4, form.Option5, form.Option6, form.Option7})
        EXPECT_FALSE(o->isEnabled()) << o->objectName().toStdString();
    form.Check4->click();
    EXPECT_FALSE(form.exportOptions().form);
    EXPECT_TRUE(form.Check3->isEnabled());
    for (QRadioButton* o :
         {form.Option1, form.Option2, form.Option3, form.Option4, form.Option5, form.Option6, form.Option7})
        EXPECT_TRUE(o->isEnabled()) << o->objectName().toStdString();
    EXPECT_TRUE(form.Option3->isChecked());
    EXPECT_TRUE(form.Option6->isChecked());
    form.Check3->click();
    EXPECT_FALSE(form.Check4->isEnabled());
    form.Check3->click();
    EXPECT_TRUE(form.Check4->isEnabled());
}

TEST(OptionsPanel, SplitStringFollowsTheSelectedOption) {
    Form1Fixture f;
    Form1& form = f.load();
    struct Case {
        QRadioButton* option;
        bool split;
        QString text;
    };
    // Option1 gives no split and empty text. Option2, Option3 and Option7 give a space, a comma
    // and a tab. Option4 gives the contents of Text1, which is "Text1" at start.
    const Case cases[] = {{form.Option1, false, {}},
                          {form.Option2, true, QStringLiteral(" ")},
                          {form.Option3, true, QStringLiteral(",")},
                          {form.Option4, true, QStringLiteral("Text1")},
                          {form.Option7, true, QStringLiteral("\t")}};
    for (const Case& c : cases) {
        c.option->click();
        const tabvance::ExportChoices o = form.exportOptions();
        EXPECT_EQ(o.split, c.split) << c.option->objectName().toStdString();
        EXPECT_EQ(o.splitText, c.text) << c.option->objectName().toStdString();
    }
    form.Option4->click();
    form.Text1->clear();
    // With Option4 chosen and Text1 emptied, split stays true and splitText is empty:
    // exportOptions passes the text on as it stands.
    EXPECT_TRUE(form.exportOptions().split);
    EXPECT_EQ(form.exportOptions().splitText, QString());
    form.Check3->click();
    form.Option6->click();
    // Check3 with Option6 gives tablesOnly and perFile, and not singleSheet.
    EXPECT_TRUE(form.exportOptions().tablesOnly);
    EXPECT_FALSE(form.exportOptions().singleSheet);
    EXPECT_TRUE(form.exportOptions().perFile);
}

TEST(Themes, CellTextAndBordersShowOnTheirBackground) {
    struct Case {
        QColor color;
        QColor background;
        QColor drawn;
    };
    const Case cases[] = {
        {Qt::black, QColor(0x1e, 0x1e, 0x1e), Qt::white}, // a border on a dark grid
        {Qt::black, Qt::white, Qt::black},
        {QColor(0xc0, 0, 0), Qt::white, QColor(0xc0, 0, 0)}, // a document's own colour stays
        {QColor(0xee, 0xee, 0xee), QColor(0xff, 0xff, 0x00),
         Qt::black}, // a dark theme's text on a yellow fill
        {QColor(0xdd, 0xdd, 0xdd), Qt::white, Qt::black},
    };
    for (const Case& c : cases) {
        // In these cases readableOn keeps a colour that already shows: red stays red on white.
        // Otherwise it gives black or white: a black border on #1e1e1e becomes white, and #eeeeee
        // on yellow or #dddddd on white becomes black. Every colour drawn reaches a contrast of at
        // least 2.0 on its background.
        EXPECT_EQ(readableOn(c.color, c.background), c.drawn)
            << c.color.name().toStdString() << " on " << c.background.name().toStdString();
        EXPECT_GE(contrastRatio(readableOn(c.color, c.background), c.background), 2.0);
    }
    // Black against white must give exactly 21; EXPECT_DOUBLE_EQ allows only a few units in the
    // last place.
    EXPECT_DOUBLE_EQ(contrastRatio(Qt::black, Qt::white), 21.0);
}

} // namespace
