#pragma once

// SIGINT and SIGTERM while tabvance-cli works: the run stops after the document in hand, the
// LibreOffice calls end at once, the temporary folders go as they always do, no output is
// written, and the program ends with 128 + the signal's number (130, 143).
//
// The handler only notes the signal and wakes a watcher thread through a pipe (both safe in a
// signal handler); the watcher ends the converter's process groups, and the run sees the signal
// between documents (ExportHost::stopRequested), so every cleanup happens on the normal path.
// The same signal a second time ends the program at once, as it would end without this.

namespace tabvance::cli {

// Handles SIGINT and SIGTERM for as long as it lives (the whole of main()); puts back what was
// there before when it goes. One at a time.
class InterruptHandling {
public:
    InterruptHandling();
    ~InterruptHandling();
    InterruptHandling(const InterruptHandling&) = delete;
    InterruptHandling& operator=(const InterruptHandling&) = delete;
};

// The first of SIGINT and SIGTERM received while InterruptHandling lives; 0 when none was.
int interruptSignal();

// The exit status for a run ended by that signal: 128 + its number.
inline int interruptedStatus(int signal) { return 128 + signal; }

} // namespace tabvance::cli
