/*
 * Measures the room a new window has on the primary screen and fits a wanted size into it.
 */
#include "app/screenroom.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

constexpr QSize kWindowFrame(32, 64);

} // namespace

QSize roomOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    // Never below 1×1, even on a tiny screen.
    return (screen->availableGeometry().size() - kWindowFrame).expandedTo(QSize(1, 1));
}

QSize fittedToScreen(const QSize& wanted) { return wanted.boundedTo(roomOnScreen()); }
