#pragma once

#include <QSize>

// The room a new top-level window has on the primary screen: its available geometry (without
// panels and docks) less what a window manager's frame and title bar take, which a window
// cannot know before it is first shown. At a large scale factor this is smaller than the size
// a window is designed for.
QSize roomOnScreen();

// The size wanted, within roomOnScreen().
QSize fittedToScreen(const QSize& wanted);
