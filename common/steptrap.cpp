/*
 * Builds the location and failure texts that StepTrap reports, and hands a trapped failure to the
 * report callback with the step number in force when it was thrown.
 */
#include "common/steptrap.h"

#include <new>
#include <stdexcept>

namespace tabvance {

QString locationText(const QString& project, const QString& module, const QString& routine) {
    return QStringLiteral("in ") + project + QStringLiteral("2021/08/31.") + module + QLatin1Char('.') +
           routine + QLatin1Char(' ');
}

QString describeFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler has to come first to give the
        // fixed text instead of its what().
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

void StepTrap::reportCurrent(const QString& description) const {
    // Without a callback nothing is reported; the document is left empty here and the kind is
    // Program.
    if (m_report)
        m_report(Failure{m_location, description, m_current, {}, FailureKind::Program});
}

} // namespace tabvance
