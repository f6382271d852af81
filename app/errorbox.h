#pragma once

#include <QString>

class Dialogs;

// The address the "Application Error" box asks users to send a screenshot to.
QString supportEmail();

// The text of the "Application Error" box: description, CR LF, location text, "at line ",
// the step number, two bare CRs, and the request to e-mail a screenshot.
QString applicationErrorText(const QString& location, const QString& description, int step);

// Shows the "Application Error" box (warning icon, OK) and returns when it is closed.
void ReportApplicationError(Dialogs& dialogs, const QString& location, const QString& description, int step);

// The same box for the failure of one document of a run, with the choice not to show the
// run's further document failures (the run's report lists them all). True when it was chosen.
bool ReportDocumentFailure(Dialogs& dialogs, const QString& location, const QString& description, int step);
