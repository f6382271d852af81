#pragma once

#include "common/runevents.h"

#include <functional>

namespace tabvance {

// "Let pending window events run": the GUI hands in QCoreApplication::processEvents, the
// command line and the tests a no-op or a counter.
using YieldEvents = std::function<void()>;

// "Report a failure". The GUI shows the "Application Error" box; the command line prints a line.
using ReportFailure = std::function<void(const Failure& failure)>;

} // namespace tabvance
