// "Start Exporting" and the word-processor check at start-up: the main window's side of the
// export run, which itself lives in export/.
#include "app/form1.h"
#include "app/form1exporthost.h"

#include "app/dialogs.h"
#include "app/errorbox.h"
#include "app/runreport.h"
#include "common/error.h"
#include "export/exportrun.h"
#include "filelist/filelistview.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

int Form1ExportHost::rowCount() { return m_form.ListView1->rowCount(); }

// Rows are numbered from 1. The list can shrink while a run yields events (a double-click removes
// an item), so a stale index throws instead of being read.
QString Form1ExportHost::rowText(int index) {
    if (index < 1 || index > m_form.ListView1->rowCount())
        throw tabvance::Error("Row " + std::to_string(index) + " is no longer in the list");
    return m_form.ListView1->rowText(index);
}

void Form1ExportHost::setProgressValue(double value) {
    // std::lround rounds half away from zero, so 49.5 shows as 50.
    m_form.ProgressBar1->setValue(static_cast<int>(std::lround(value)));
}

void Form1ExportHost::documentStarted(const tabvance::DocumentStarted& document) {
    m_form.ProgressBar1->setFormat(tabvance::ProgressCaption(document));
}

// The caption the progress bar was given when it was built.
void Form1ExportHost::progressEnded() { m_form.ProgressBar1->setFormat(QStringLiteral("Progress Bar")); }

void Form1ExportHost::setPointer(tabvance::MousePointerState pointer) { m_form.setMousePointer(pointer); }

void Form1ExportHost::yieldEvents() { QCoreApplication::processEvents(); }

tabvance::MessageAnswer Form1ExportHost::message(const QString& text, tabvance::MessageStyle style) {
    return m_form.dialogs().msgBox(text, style, m_form.shortTitle());
}

void Form1ExportHost::reportFailure(const tabvance::Failure& failure) {
    // Every failure is kept for the run's report, whether or not a box shows it.
    m_problems.push_back(failure);
    // A failure outside any document is the program's own and always gets its box; a run of
    // thousands of documents must not cost a click for each broken one, which its report lists.
    if (failure.kind == tabvance::FailureKind::Program) {
        ReportApplicationError(m_form.dialogs(), failure.location, failure.description, failure.step);
        return;
    }
    // Boxes appear for document failures until ReportDocumentFailure returns true; from then on
    // m_quietDocuments stays set and failures are only collected.
    if (!m_quietDocuments)
        m_quietDocuments =
            ReportDocumentFailure(m_form.dialogs(), failure.location, failure.description, failure.step);
}

void Form1ExportHost::runFinished(const tabvance::RunFinished& finished) {
    m_form.reportRun(finished, m_problems);
}

Form1::~Form1() = default;

tabvance::ExportRun& Form1::exportRun() {
    // Built on first use: the host first, because the run is given a reference to it; both then
    // live as long as the window.
    if (!m_exportRun) {
        m_exportHost = std::make_unique<Form1ExportHost>(*this);
        m_exportRun = std::make_unique<tabvance::ExportRun>(
            *m_exportHost, tabvance::ExportServices{m_env.createWord, m_env.sheetSeed});
    }
    return *m_exportRun;
}

void Form1::PushButton2_Click() {
    tabvance::ExportRun& run = exportRun();
    // The run yields events while it works, so a second press arrives here while the first call is
    // still inside run().
    if (run.busy()) { // a second press while a run works: the run turns it away
        run.run();
        return;
    }
    // The host is prepared before the Stop button and the lock. The report of a run opens inside
    // run(), through runFinished, before the options are unlocked.
    m_exportHost->beginRun();
    StopButton->show();
    StopButton->raise();
    lockOptions(true);
    run.run(); // its end reaches the window as the host's runFinished, which reports it
    lockOptions(false);
    StopButton->hide();
}

RunReport* Form1::runReport() const { return m_runReport; }

void Form1::stopExport() {
    if (m_exportRun && m_exportRun->busy()) {
        m_exportRun->stop();
        // This caption replaces the one for the document in hand until the run ends.
        ProgressBar1->setFormat(QStringLiteral("Stopping after this document..."));
    }
}

void Form1::reportRun(const tabvance::RunFinished& finished, const std::vector<tabvance::Failure>& problems) {
    // No report appears for a run that never started, for one that did all it was asked, or after
    // the window was closed while workbooks stayed open.
    if (!finished.started || !finished.incomplete() || m_unloaded)
        return;
    const QString line = QString::fromStdString(tabvance::RunSummaryLine(finished, ""));
    ProgressBar1->setFormat(line);
    // An earlier report is closed first, so at most one is open; the QPointer is null once it has
    // gone.
    if (m_runReport)
        m_runReport->close();
    m_runReport = new RunReport(line, problems, dialogs(), this);
    // The Window flag makes the report a window of its own, although the main window is its
    // parent.
    m_runReport->setWindowFlag(Qt::Window);
    m_runReport->show();
}

void Form1::CheckWordAvailable() {
    if (tabvance::CheckWordAvailable(m_env.createWord))
        return;
    dialogs().msgBox(
        QStringLiteral(
            "Error 842001. A normal instance of Word could not be created.\r\n\r\n"
            "1. Please make sure Word is installed on this computer.\r\n\r\n"
            "2. Please open Word normally and make sure a blank document opens immediately without any "
            "interrupting window (such as an Word file recovery window).\r\n\r\n"
            "3. Please make sure that when you double-click on a DOC or DOCX file that Word opens normally "
            "without any interrupting messages.\r\n\r\n"
            "4. All versions of Word are supported by this software except for the rare Word Starter and "
            "Student editions."),
        Dialogs::OkOnly, m_shortTitle);
    // When no instance can be created, the process ends with code 0 once the message has been
    // acknowledged.
    m_env.endProcess(0);
}
