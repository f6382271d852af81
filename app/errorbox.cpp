/*
 * Builds the "Application Error" text and shows it through the Dialogs interface, either plain or
 * with a check box that silences the run's further document failures.
 */
#include "app/errorbox.h"

#include "app/dialogs.h"

QString supportEmail() { return QStringLiteral(TABVANCE_SUPPORT_EMAIL); }

QString applicationErrorText(const QString& location, const QString& description, int step) {
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(step) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + supportEmail();
}

void ReportApplicationError(Dialogs& dialogs, const QString& location, const QString& description, int step) {
    dialogs.msgBox(applicationErrorText(location, description, step), Dialogs::Warning,
                   QStringLiteral("Application Error"));
}

bool ReportDocumentFailure(Dialogs& dialogs, const QString& location, const QString& description, int step) {
    // Starts unticked; the box writes the check box's final state into it, and the button pressed
    // is not used.
    bool quiet = false;
    dialogs.msgBoxWithChoice(applicationErrorText(location, description, step), Dialogs::Warning,
                             QStringLiteral("Application Error"),
                             QStringLiteral("&Do not show further document failures during this run"), quiet);
    return quiet;
}
