// "Start Exporting" and the word-processor check at start-up: the main window's side of the
// export run, which itself lives in export/.
#include "app/form1.h"
#include "app/form1exporthost.h"

#include "app/dialogs.h"
#include "app/errorbox.h"
#include "common/error.h"
#include "export/exportrun.h"
#include "filelist/filelistview.h"

#include <QCoreApplication>
#include <QProgressBar>

#include <cmath>

int Form1ExportHost::rowCount() {
    return m_form.ListView1->rowCount();
}

QString Form1ExportHost::rowText(int index) {
    if (index < 1 || index > m_form.ListView1->rowCount())
        throw tabvance::Error("Row " + std::to_string(index) + " is no longer in the list");
    return m_form.ListView1->rowText(index);
}

void Form1ExportHost::setProgressValue(double value) {
    m_form.ProgressBar1->setValue(static_cast<int>(std::lround(value)));
}

void Form1ExportHost::setProgressText(const QString& text) {
    m_form.ProgressBar1->setFormat(text);
}

void Form1ExportHost::setPointer(int pointer) {
    m_form.setMousePointer(pointer);
}

void Form1ExportHost::yieldEvents() {
    QCoreApplication::processEvents();
}

int Form1ExportHost::message(const QString& text, int style) {
    return m_form.dialogs().msgBox(text, style, m_form.shortTitle());
}

void Form1ExportHost::reportFailure(const tabvance::ExportFailure& failure) {
    ReportApplicationError(m_form.dialogs(), failure.location, failure.description, failure.step);
}

Form1::~Form1() = default;

tabvance::ExportRun& Form1::exportRun() {
    if (!m_exportRun) {
        m_exportHost = std::make_unique<Form1ExportHost>(*this);
        m_exportRun = std::make_unique<tabvance::ExportRun>(
            *m_exportHost, tabvance::ExportServices{m_env.createWord, m_env.sheetSeed});
    }
    return *m_exportRun;
}

void Form1::PushButton2_Click() {
    exportRun().run();
}

void Form1::CheckWordAvailable() {
    if (tabvance::CheckWordAvailable(m_env.createWord))
        return;
    dialogs().msgBox(
        QStringLiteral("Error 842001. A normal instance of Word could not be created.\r\n\r\n"
                       "1. Please make sure Word is installed on this computer.\r\n\r\n"
                       "2. Please open Word normally and make sure a blank document opens immediately without any "
                       "interrupting window (such as an Word file recovery window).\r\n\r\n"
                       "3. Please make sure that when you double-click on a DOC or DOCX file that Word opens normally "
                       "without any interrupting messages.\r\n\r\n"
                       "4. All versions of Word are supported by this software except for the rare Word Starter and "
                       "Student editions."),
        Dialogs::OkOnly, m_shortTitle);
    m_env.endProcess(0);
}
