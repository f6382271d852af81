/*
 * Checks the box that ReportApplicationError shows through scripted dialogs. It is a single
 * warning titled "Application Error", whose text is the description, then the place with its
 * trailing space dropped and " at line" plus the number, then a request line. An empty description
 * still gives a box.
 */
#include "app/errorbox.h"

#include "tests/support/scripteddialogs.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorBox, TitleStyleAndTheFourLinesOfText) {
    ScriptedDialogs dialogs;
    ReportApplicationError(dialogs, QStringLiteral("in Tabvance2021/08/31.Form1.PushButton4_Click "),
                           QStringLiteral("Permission denied"), 104);
    const auto boxes = dialogs.messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Application Error"));
    EXPECT_EQ(boxes[0].style, Dialogs::Warning);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Permission denied\r\nin Tabvance2021/08/31.Form1.PushButton4_Click at line 104"
                             "\r\rPlease email screenshot of this message to ") +
                  supportEmail());
    // The expected shown lines are the description, the place, an empty line, and the request.
    EXPECT_EQ(displayText(boxes[0].text).split(QLatin1Char('\n')).size(), 4);
}

TEST(ErrorBox, EmptyDescriptionStillGivesTheBox) {
    ScriptedDialogs dialogs;
    ReportApplicationError(dialogs, QStringLiteral("in X "), QString(), 100);
    ASSERT_EQ(dialogs.messages().size(), 1u);
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith(QStringLiteral("\r\nin X at line 100")));
}

} // namespace
