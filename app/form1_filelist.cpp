// The handlers of the file-list buttons, the drop on the list, and the sample record at start-up.
#include "app/form1.h"

#include "app/dialogs.h"
#include "app/settings.h"
#include "common/paths.h"
#include "common/steptrap.h"
#include "filelist/addfolder.h"
#include "filelist/filelistview.h"
#include "filelist/samples.h"

#include <QCoreApplication>

namespace {

const QString kAddFilesTitle = QStringLiteral("Add File(s) - Use Ctrl & Shift to select multiple files");
// Every document Tabvance reads first, then the designed filters. "All Files" offers every
// file: "*" is what matches every name here, with or without a dot.
QString addFilesFilter() {
    QStringList patterns;
    // The formats the document engine reads itself or through LibreOffice (it tells them by
    // their content; these are only what a dialog shows).
    for (const char* ext : {"docx", "docm", "dotx", "dotm", "doc", "dot", "rtf", "odt", "ott", "fodt", "txt",
                            "xml", "wpd", "wps", "wri"})
        patterns << QStringLiteral("*.") + QLatin1String(ext);
    return QStringLiteral("All documents Tabvance reads (") + patterns.join(QLatin1Char(' ')) +
           QStringLiteral(");;Word Documents (*.do*);;All Files (*)");
}
const QString kExtensionPrompt = QStringLiteral(
    "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)");
const QString kFolderPrompt = QStringLiteral("Please select folder:");
const QString kOpenSamplesQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so that you "
    "can view them before working with them)?");

const QString kExtensionKey = QStringLiteral("Extension");
const QString kLastFolderKey = QStringLiteral("LastFolder");
const QString kSnapshotKey = QStringLiteral("Snapshot");

void letEventsRun() { QCoreApplication::processEvents(); }

} // namespace

void Form1::wireFileList() {
    ListView1->setBusyTest([this] { return m_pointer == PointerHourglass; });
    ListView1->setDragPointerFile(m_env.appFolder + QStringLiteral("/drag.ico"));
    connect(ListView1, &FileListView::filesDropped, this, &Form1::ListView1_OLEDragDrop,
            Qt::QueuedConnection);
}

void Form1::recordSampleSnapshot(tabvance::StepTrap& trap) {
    const auto recordWhenEmpty = [this] {
        if (GetSetting(kSettingsApplication, kSettingsSection, kSnapshotKey, QString()).isEmpty())
            SaveSetting(kSettingsApplication, kSettingsSection, kSnapshotKey,
                        tabvance::BuildSampleSnapshot(m_env.appFolder));
    };
    trap.step(108, recordWhenEmpty);
    // Again, when the first attempt failed or found no sample.
    trap.step(124, recordWhenEmpty);
}

void Form1::PushButton1_Click() {
    tabvance::StepTrap trap = trapFor(QStringLiteral("PushButton1_Click"));
    QStringList picked;
    trap.step(108, [&] { picked = m_env.dialogs->openFiles(kAddFilesTitle, addFilesFilter()); });
    if (picked.isEmpty())
        return;
    if (picked.size() == 1) {
        trap.step(118, [&] { ListView1->addRow(picked.front()); });
        return;
    }
    // The dialog hands each file as its folder, "/" and its name already joined.
    for (const QString& path : std::as_const(picked)) {
        QString row;
        trap.step(130, [&] { row = tabvance::NormalizePath(path); });
        trap.step(132, [&] { ListView1->addRow(row); });
    }
}

void Form1::PushButton4_Click() {
    tabvance::StepTrap trap = trapFor(QStringLiteral("PushButton4_Click"));
    const tabvance::ReportFailure walkReport = errorBoxReport();

    QString extension;
    trap.step(100, [&] {
        extension = m_env.dialogs->inputBox(
            kExtensionPrompt, m_shortTitle,
            GetSetting(kSettingsApplication, kSettingsSection, kExtensionKey, QStringLiteral("doc")));
    });
    if (extension.isEmpty()) // 102
        return;
    trap.step(104, [&] { SaveSetting(kSettingsApplication, kSettingsSection, kExtensionKey, extension); });
    QString folder;
    trap.step(106, [&] {
        folder = m_env.dialogs->chooseFolder(
            kFolderPrompt, GetSetting(kSettingsApplication, kSettingsSection, kLastFolderKey, QString()));
    });
    if (folder.isEmpty()) // 108
        return;
    trap.step(334, [&] { SaveSetting(kSettingsApplication, kSettingsSection, kLastFolderKey, folder); });

    trap.step(110, [&] { setMousePointer(PointerHourglass); });
    tabvance::FolderWalk walk;
    walk.yield = letEventsRun;
    walk.report = walkReport;
    // Each step of the walk under the button's trap: a failure shows its box and the walk goes on.
    walk.step = [&trap](int step, const std::function<void()>& work) { trap.step(step, work); };
    walk.row = [this](const QString& row) { ListView1->addRow(row); };
    tabvance::WalkFolderTree(folder, QStringLiteral("*.") + extension, walk);
    trap.step(132, [&] { setMousePointer(PointerDefault); });
}

void Form1::PushButton5_Click() {
    tabvance::StepTrap trap = trapFor(QStringLiteral("PushButton5_Click"));
    trap.step(100, [&] {
        // A scan or an export is running and reads the rows: leave them be.
        if (m_pointer == PointerHourglass)
            return;
        ListView1->clearRows();
    });
}

void Form1::PushButton6_Click() {
    tabvance::StepTrap trap = trapFor(QStringLiteral("PushButton6_Click"));
    trap.step(100, [&] {
        const QString snapshot =
            GetSetting(kSettingsApplication, kSettingsSection, kSnapshotKey, QStringLiteral("False"));
        for (const QString& path : tabvance::LoadSampleFiles(snapshot, ListView1->rowTexts()))
            ListView1->addRow(path);
        if (m_env.dialogs->msgBox(kOpenSamplesQuestion, Dialogs::YesNo, m_shortTitle) == Dialogs::Yes)
            m_env.openUrl(QUrl::fromLocalFile(tabvance::SampleFolder(m_env.appFolder) + QLatin1Char('/')));
    });
}

void Form1::ListView1_OLEDragDrop(const QStringList& paths) {
    const auto reportHere = [this](const QString& description) {
        reportUnexpected(QStringLiteral("ListView1_OLEDragDrop"), description);
    };
    // A folder whose files could not be listed belongs to no routine of the walk: it is told here.
    const tabvance::ReportFailure walkReport = [reportHere,
                                                box = errorBoxReport()](const tabvance::Failure& failure) {
        if (failure.location.isEmpty())
            reportHere(failure.description);
        else
            box(failure);
    };
    for (const QString& path : paths) {
        try {
            if (!tabvance::IsFolder(path)) {
                ListView1->addRow(path); // exactly as dropped: the user chose this very file
                continue;
            }
            // Every file of every extension; the pointer stays as it is, nothing is stored.
            const QStringList rows =
                tabvance::FilesInFolderTree(path, QStringLiteral("*.*"), letEventsRun, walkReport);
            for (const QString& row : rows)
                ListView1->addRow(row);
        } catch (const std::exception& e) {
            reportHere(QString::fromUtf8(e.what()));
        }
    }
}
