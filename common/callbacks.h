#pragma once

#include <QString>

#include <functional>

namespace tabvance {

// "Let pending window events run": the GUI hands in QCoreApplication::processEvents, the
// command line and the tests a no-op or a counter.
using YieldEvents = std::function<void()>;

// "Report a failure": location text, failure description, step number. The GUI shows the
// "Application Error" box; the command line prints a line.
using ReportFailure =
    std::function<void(const QString& location, const QString& description, int step)>;

} // namespace tabvance
