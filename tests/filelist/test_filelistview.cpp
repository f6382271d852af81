/*
 * Exercises FileListView only through synthetic Qt events sent to its viewport or to the view,
 * plus a few accessors for checking. ListFixture builds a shown one-column list, points its busy
 * test at a flag and offers press, move and release helpers. The tests cover three areas. Drag
 * reordering: a press arms the drag, each row the pointer enters swaps texts with the dragged row,
 * and autoscroll depends on the pointer's screen height. Removal of the selected row by
 * double-click or Delete. The drop target, which reports only local file paths through
 * filesDropped. Rows are numbered from 1 here, and 0 means none.
 */
#include "tests/filelist/qtprint.h"
#include "filelist/filelistview.h"
#include "tests/support/tempdir.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A shown list with rows, driven by the same mouse, key and drag events the window delivers.
struct ListFixture {
    FileListView list;
    bool busy = false;

    // Height defaults to 200 pixels, so a handful of rows leaves empty space below them for
    // pressOnEmpty and the double-click cases.
    explicit ListFixture(const QStringList& rows, int height = 200) {
        list.setColumnCount(1);
        list.resize(300, height);
        // The busy test reads the fixture's own flag at each call, so a test can flip busy after
        // construction and the list sees it.
        list.setBusyTest([this] { return busy; });
        // TABVANCE_SOURCE_DIR is joined to the literal at compile time; this image becomes the
        // drag pointer checked in the pointer test.
        list.setDragPointerFile(QStringLiteral(TABVANCE_SOURCE_DIR "/resources/drag.ico"));
        for (const QString& r : rows)
            list.addRow(r);
        list.show();
        // Showing and processing events lays the view out, so visualItemRect returns real row
        // rectangles for centre().
        QApplication::processEvents();
    }
    // Takes a 1-based row number and returns the centre of that row's rectangle in viewport
    // coordinates.
    QPoint centre(int index) { return list.visualItemRect(list.topLevelItem(index - 1)).center(); }
    // The screen position keeps the local x but takes y separately, so autoscroll cases can set
    // the pointer's screen height independently of the row it is over.
    void send(QEvent::Type type, QPoint at, qreal screenY, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, QPointF(at.x(), screenY), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &e);
    }
    void press(int index) {
        // A screen height of 330 lies between the 305 and 364 heights that the autoscroll table
        // shows scrolling nothing.
        send(QEvent::MouseButtonPress, centre(index), 330, Qt::LeftButton, Qt::LeftButton);
    }
    void pressOnEmpty() {
        // Five pixels in and two pixels above the viewport's bottom edge, a point that holds no
        // row in the short lists used with it.
        send(QEvent::MouseButtonPress, QPoint(5, list.viewport()->height() - 2), 330, Qt::LeftButton,
             Qt::LeftButton);
    }
    void moveOver(int index, qreal screenY = 330) {
        // No button changes but the left button stays held, which is what a drag looks like to the
        // view.
        send(QEvent::MouseMove, centre(index), screenY, Qt::NoButton, Qt::LeftButton);
    }
    // Ends the gesture with no buttons held; the release point is fixed at (5, 5) whatever row was
    // pressed.
    void release() { send(QEvent::MouseButtonRelease, QPoint(5, 5), 330, Qt::LeftButton, Qt::NoButton); }
    int selectedRow() {
        const auto sel = list.selectedItems();
        // Returns the 1-based row of the single selected item, or 0 when none or several are
        // selected.
        return sel.size() == 1 ? list.indexOfTopLevelItem(sel.front()) + 1 : 0;
    }
};

// Makes one row per character, so "ABC" gives three rows and "" gives an empty list.
QStringList letters(const char* text) {
    QStringList out;
    for (const char* c = text; *c; ++c)
        out << QString(QLatin1Char(*c));
    return out;
}

// clicked and hovered are 1-based rows; after is the expected row texts as letters, and selected
// is the row expected to be selected at the end.
struct DragCase {
    const char* name;
    const char* rows;
    int clicked;
    std::vector<int> hovered;
    const char* after;
    int selected;
};

TEST(DragReorder, MovesRowTextsAsThePointerEntersRows) {
    // Traced example, "down two": pressing C in ABCDE and entering row 4 swaps C and D (ABDCE),
    // and entering row 5 then swaps C and E (ABDEC), with the selection following C to row 5. A
    // jump from row 1 to row 4 swaps just those two rows and shifts nothing between them. An equal
    // text gives no swap, and the drag row stays where it is.
    const DragCase cases[] = {
        {"down one", "ABCDE", 3, {4}, "ABDCE", 4},
        {"down two", "ABCDE", 3, {4, 5}, "ABDEC", 5},
        {"up two", "ABCDE", 4, {3, 2}, "ADBCE", 2},
        {"equal texts do not swap", "ACCD", 2, {3}, "ACCD", 2},
        {"past an equal text", "ACCD", 2, {3, 4}, "ADCC", 4},
        {"a jump swaps two rows only", "ABCD", 1, {4}, "DBCA", 4},
        {"over itself", "ABCD", 2, {2, 2}, "ABCD", 2},
        {"down and back", "ABCD", 1, {2, 1}, "ABCD", 1},
    };
    for (const DragCase& c : cases) {
        ListFixture f(letters(c.rows));
        f.press(c.clicked);
        for (int h : c.hovered)
            f.moveOver(h);
        EXPECT_EQ(f.list.rowTexts(), letters(c.after)) << c.name;
        EXPECT_EQ(f.selectedRow(), c.selected) << c.name;
        // Reordering only swaps texts, so the row count never changes.
        EXPECT_EQ(f.list.rowCount(), static_cast<int>(qstrlen(c.rows))) << c.name;
        f.release();
    }
}

// The press arms the drag and the release disarms it, but the drag row survives the release. So a
// later press on empty space re-arms the drag for the last row clicked.
TEST(DragReorder, OnlyWhileArmedAndTheDragRowOutlivesTheRelease) {
    ListFixture f(letters("ABCD"));
    f.moveOver(2); // never pressed: nothing moves
    EXPECT_EQ(f.list.rowTexts(), letters("ABCD"));
    f.press(1);
    f.release();
    EXPECT_FALSE(f.list.dragArmed());
    f.moveOver(2); // released: nothing moves
    EXPECT_EQ(f.list.rowTexts(), letters("ABCD"));
    // A press on no row raises no row click; the row clicked last is the one that moves.
    f.pressOnEmpty();
    EXPECT_TRUE(f.list.dragArmed());
    EXPECT_EQ(f.list.dragRow(), 1);
    f.moveOver(3);
    // Row 1 (A) swaps straight with row 3 (C) on entering it.
    EXPECT_EQ(f.list.rowTexts(), letters("CBAD"));
}

// The press on row 2 also selects B, so the Delete branch removes B. Either removing that row or
// clearing the list resets the drag row to 0, and a re-armed drag then moves nothing.
TEST(DragReorder, DragRowRemovedOrClearedMovesNothing) {
    for (const bool clear : {false, true}) {
        ListFixture f(letters("ABCD"));
        f.press(2);
        f.release();
        if (clear) {
            f.list.clearRows();
            for (const QString& r : letters("WXYZ"))
                f.list.addRow(r);
        } else {
            QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(&f.list, &del);
            ASSERT_EQ(f.list.rowTexts(), letters("ACD"));
        }
        EXPECT_EQ(f.list.dragRow(), 0);
        f.pressOnEmpty();
        f.moveOver(1);
        f.moveOver(2);
        EXPECT_EQ(f.list.rowTexts(), clear ? letters("WXYZ") : letters("ACD")) << clear;
    }
}

// With the image the pointer is a bitmap cursor on a row press and an arrow after release. A
// missing image file falls back to the closed-hand cursor without stopping the drag.
TEST(DragReorder, PointerIsTheDragImageOnARowClickAndArrowAfterRelease) {
    ListFixture f(letters("AB"));
    f.press(1);
    EXPECT_EQ(f.list.viewport()->cursor().shape(), Qt::BitmapCursor);
    f.release();
    EXPECT_EQ(f.list.viewport()->cursor().shape(), Qt::ArrowCursor);
    f.list.setDragPointerFile(QStringLiteral("/nonexistent/drag.ico"));
    f.press(2); // without the image the drag still works, with a stock pointer
    EXPECT_EQ(f.list.viewport()->cursor().shape(), Qt::ClosedHandCursor);
    f.moveOver(1);
    EXPECT_EQ(f.list.rowTexts(), letters("BA"));
}

// screenY is the screen height of the move onto the hovered row.
struct ScrollCase {
    const char* name;
    bool atTop;   // the hovered row is the top visible row (else the bottom visible one)
    int firstRow; // index of the row scrolled to the top before the drag
    qreal screenY;
    int direction; // -1 scrolls up, 0 none, +1 down
};

TEST(DragReorder, AutoScrollFollowsThePointersHeightOnTheScreen) {
    // Screen heights of 304 and below scroll up, and 365 and above scroll down, but only when the
    // neighbour beyond the hovered row is hidden. Row 1 has no row above it. In the last case a
    // low pointer over the top row scrolls nothing, since the next row is already in view.
    const ScrollCase cases[] = {
        {"high, row above hidden", true, 10, 304, -1},
        {"high, first row", true, 1, 304, 0},
        {"middle top", true, 10, 305, 0},
        {"middle bottom", false, 10, 364, 0},
        {"low, row below hidden", false, 10, 365, +1},
        {"low but high", true, 10, 365, 0}, // the row below the top row is in view already
    };
    for (const ScrollCase& c : cases) {
        QStringList rows;
        // Forty rows in a 120-pixel view leave most rows out of view.
        for (int i = 1; i <= 40; ++i)
            rows << QStringLiteral("row %1").arg(i);
        ListFixture f(rows, 120);
        f.list.scrollToItem(f.list.topLevelItem(c.firstRow - 1), QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
        const int top = c.firstRow;
        int bottom = top;
        // topLevelItem(bottom) is row bottom + 1, so the loop stops at the last row whose
        // rectangle lies wholly inside the viewport.
        while (bottom < 40 &&
               f.list.viewport()->rect().contains(f.list.visualItemRect(f.list.topLevelItem(bottom))))
            ++bottom;
        const int hover = c.atTop ? top : bottom;
        // The drag starts from the visible neighbour inside the view, so entering the edge row
        // always causes a swap.
        const int dragFrom = c.atTop ? hover + 1 : hover - 1;
        f.press(dragFrom);
        const int before = f.list.verticalScrollBar()->value();
        f.moveOver(hover, c.screenY);
        // Asserting the swap first means any scroll seen is the one the swap triggers.
        ASSERT_EQ(f.list.rowText(hover), QStringLiteral("row %1").arg(dragFrom)) << c.name; // it swapped
        const int after = f.list.verticalScrollBar()->value();
        // Reduces the scroll change to its sign (-1, 0 or +1) for comparison with direction.
        EXPECT_EQ((after > before) - (after < before), c.direction) << c.name;
        f.release();
    }
}

TEST(DragReorder, NoScrollWithoutASwap) {
    QStringList rows;
    for (int i = 1; i <= 40; ++i)
        rows << QStringLiteral("same");
    ListFixture f(rows, 120);
    // Index 9 puts row 10 at the top, hiding row 9. The high pointer at 100 would scroll up if the
    // equal texts had swapped.
    f.list.scrollToItem(f.list.topLevelItem(9), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    f.press(11);
    const int before = f.list.verticalScrollBar()->value();
    f.moveOver(10, 100);
    EXPECT_EQ(f.list.verticalScrollBar()->value(), before);
}

struct RemovalCase {
    const char* name;
    const char* rows;
    int selected; // 0: none
    bool busy;
    const char* after;
};

TEST(Removal, DoubleClickAndDeleteRemoveTheSelectedRowUnlessBusyOrEmpty) {
    // Each case runs twice, once by Delete and once by double-click. The busy flag goes through
    // the list's busy test.
    const RemovalCase cases[] = {
        {"second of three", "ABC", 2, false, "AC"},
        {"last", "ABC", 3, false, "AB"},
        {"busy", "ABC", 2, true, "ABC"},
        {"empty list", "", 0, false, ""},
        {"nothing selected", "ABC", 0, false, "ABC"},
    };
    for (const bool byKey : {false, true}) {
        for (const RemovalCase& c : cases) {
            ListFixture f(letters(c.rows));
            f.busy = c.busy;
            if (c.selected)
                f.list.topLevelItem(c.selected - 1)->setSelected(true);
            if (byKey) {
                QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
                QApplication::sendEvent(&f.list, &del);
            } else {
                // The double-click lands on empty space, so the removal acts on the selection
                // rather than on the row under the pointer.
                f.send(QEvent::MouseButtonDblClick, QPoint(5, f.list.viewport()->height() - 2), 330,
                       Qt::LeftButton, Qt::LeftButton);
            }
            EXPECT_EQ(f.list.rowTexts(), letters(c.after))
                << c.name << (byKey ? " by Delete" : " by double-click");
        }
    }
}

TEST(Removal, OtherKeysRemoveNothing) {
    ListFixture f(letters("ABC"));
    f.list.topLevelItem(1)->setSelected(true);
    // Only Delete removes a row; Backspace, X and Return leave the selected row in place.
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_X, Qt::Key_Return}) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&f.list, &e);
    }
    EXPECT_EQ(f.list.rowTexts(), letters("ABC"));
}

// Each offer goes through enter, move and drop events. Plain text and web-only URLs are refused. A
// mix with local files is accepted, and only the local paths are reported, in URL order, with the
// web address skipped and a folder path passed as given.
TEST(DropTarget, TakesLocalFilesOnlyAndHandsThemOnInOrder) {
    ListFixture f({});
    struct Offer {
        const char* name;
        std::function<void(QMimeData&)> fill;
        bool accepted;
    };
    const Offer offers[] = {
        {"text", [](QMimeData& m) { m.setText(QStringLiteral("/tmp/a.docx")); }, false},
        {"web address", [](QMimeData& m) { m.setUrls({QUrl(QStringLiteral("https://example.org/a.docx"))}); },
         false},
        {"local files",
         [](QMimeData& m) {
             m.setUrls({QUrl::fromLocalFile(QStringLiteral("/d/b.docx")),
                        QUrl(QStringLiteral("https://example.org/x")),
                        QUrl::fromLocalFile(QStringLiteral("/d/a folder"))});
         },
         true},
    };
    for (const Offer& o : offers) {
        QMimeData data;
        o.fill(data);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.list.viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), o.accepted) << o.name;
        QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.list.viewport(), &move);
        EXPECT_EQ(move.isAccepted(), o.accepted) << o.name;

        // A fresh spy per offer counts only that offer's drop.
        QSignalSpy dropped(&f.list, &FileListView::filesDropped);
        QDropEvent drop(QPointF(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.list.viewport(), &drop);
        if (o.accepted) {
            ASSERT_EQ(dropped.size(), 1) << o.name;
            // The first front() is the first emission, and the second is its only argument, the
            // path list.
            EXPECT_EQ(dropped.front().front().toStringList(),
                      (QStringList{QStringLiteral("/d/b.docx"), QStringLiteral("/d/a folder")}));
        } else {
            EXPECT_EQ(dropped.size(), 0) << o.name;
        }
    }
    EXPECT_EQ(f.list.rowCount(), 0); // the list itself adds nothing; its owner does
}

} // namespace
