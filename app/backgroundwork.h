#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

// What work running off the event loop shares with the window: how far it got, and whether the
// user asked it to stop.
struct WorkProgress {
    std::atomic<int> done{0};
    std::atomic<bool> cancelRequested{false};
    // Once set, the work cannot be stopped any more (it is putting finished files in place).
    std::atomic<bool> committing{false};
};

// Runs `work` on a thread of its own while the window's events keep running (it repaints, moves,
// answers the desktop). After a moment a progress dialog over `parent` shows `label`, how many
// of `steps` are done (a busy bar when steps is 0) and Cancel. Until the work ends, no input
// reaches any window but that dialog: nothing the work reads can change under it. Returns what
// the work returns: false when it stopped at the user's cancel (having left nothing behind);
// rethrows what the work threw.
bool runOffTheEventLoop(QWidget* parent, const QString& label, int steps,
                        const std::function<bool(WorkProgress&)>& work);

// The longest wait the progress dialog adds before it shows itself, in milliseconds.
inline constexpr int kProgressDelayMs = 400;
