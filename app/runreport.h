#pragma once

#include "common/runevents.h"

#include <QDialog>
#include <QString>

#include <vector>

class Dialogs;
class QLabel;
class QPushButton;
class QTreeWidget;

// The report that ends a run which failed somewhere, cut something or was stopped: its summary
// line and every failure and cut with its document, cause and step, to read, copy or save as
// text. It is a window of its own that does not block the main window.
class RunReport : public QDialog {
    Q_OBJECT
public:
    RunReport(const QString& summary, const std::vector<tabvance::Failure>& problems, Dialogs& dialogs,
              QWidget* parent = nullptr);

    // The summary line, then a line a problem: document, cause and step, separated by tabs.
    QString text() const;
    // Puts text() on the system clipboard.
    void copy();
    // Asks for a file and writes text() to it as UTF-8; a failure is told naming the file and
    // the cause. True when written.
    bool save();

    QLabel* summaryLabel() const { return m_summary; }
    QTreeWidget* list() const { return m_list; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* saveButton() const { return m_save; }

private:
    Dialogs& m_dialogs;
    QString m_text;
    QLabel* m_summary = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_save = nullptr;
};

// The text of a run's report (see RunReport::text). A failure outside any document names the run.
QString runReportText(const QString& summary, const std::vector<tabvance::Failure>& problems);
