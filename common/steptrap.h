#pragma once

#include "common/callbacks.h"

#include <QString>

#include <exception>
#include <utility>

namespace tabvance {

// The location text of a trapped routine: "in " + project + "2021/08/31." + module + "." +
// routine + " ". It is what users and support read in the error box, so it stays fixed.
QString locationText(const QString& project, const QString& module, const QString& routine);

// The text of a failure: the exception's own description, or a fixed one for foreign throws.
QString describeFailure(std::exception_ptr failure);

// The common error trap. A routine runs each of its numbered steps through step(); a step that
// throws is reported with the routine's location text and that step's number (a failure outside
// any document, which the caller may place in one), and the routine carries on with its next step. Routines
// called from a step report with the caller's number, since they simply throw into it.
class StepTrap {
public:
    StepTrap(QString location, ReportFailure report)
        : m_location(std::move(location)), m_report(std::move(report)) {}

    // Runs one step. Returns true when it completed, false when it failed and was reported.
    template <class Body>
    bool step(int number, Body&& body) {
        m_current = number;
        try {
            std::forward<Body>(body)();
            return true;
        } catch (...) {
            reportCurrent(describeFailure(std::current_exception()));
            return false;
        }
    }

    // Reports a failure that was caught elsewhere (a step that must report yet go on).
    void reportCurrent(const QString& description) const;

    int currentStep() const { return m_current; }
    const QString& location() const { return m_location; }

private:
    QString m_location;
    ReportFailure m_report;
    int m_current = 0;
};

} // namespace tabvance
