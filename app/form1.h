#pragma once

#include "common/callbacks.h"
#include "export/exportchoices.h"
#include "export/interaction.h"
#include "export/sheetnaming.h"
#include "export/word.h"

#include <QCursor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Dialogs;
class FileListView;
class MoreOptionsDialog;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class RunReport;

namespace tabvance {
class ExportRun;
class StepTrap;
} // namespace tabvance
class Form1ExportHost;

// What the main window is handed from outside, so that tests can replace every part of the
// world it touches: the questions, the random draws, the browser, the end of the process.
struct Form1Env {
    Dialogs* dialogs = nullptr;
    // Folder holding HAND-M.CUR, drag.ico, x/o.cjs and Samples.
    QString appFolder;
    // The home-page draw: a number uniform in [0, 1). Default: seeded from the clock.
    std::function<double()> homePageDraw;
    // Opens an address in the desktop's browser. Default: QDesktopServices.
    std::function<void(const QUrl&)> openUrl;
    // Ends the process at once. Default: std::_Exit, once every LibreOffice call is ended.
    std::function<void(int)> endProcess;
    // Creates word-processor instances (the start-up check and the export). Default: the
    // document engine.
    tabvance::WordFactory createWord;
    // Seeds, once per export run, the draws behind the number that keeps a sheet name from
    // clashing. Default: a seed from the system's random source.
    std::optional<quint32> sheetSeed;
};

// The main window: every control of the designed layout, start-up, the pointer convention, the
// options panel and the handlers that talk to the user.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // The window's mouse pointer; the hourglass doubles as the program-wide busy flag.
    using enum tabvance::MousePointerState;

    explicit Form1(Form1Env env, QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up: runs once before the window is first shown.
    void Form_Load();

    tabvance::MousePointerState MousePointer() const { return m_pointer; }
    void setMousePointer(tabvance::MousePointerState state);

    const QString& shortTitle() const { return m_shortTitle; }
    // True once the window was closed while workbook windows stayed open.
    bool unloaded() const { return m_unloaded; }
    Dialogs& dialogs() const { return *m_env.dialogs; }
    const Form1Env& env() const { return m_env; }

    // What the export run reads of the options panel.
    tabvance::ExportChoices exportOptions() const;
    // The choices of the "All Options" dialog, kept while the program runs.
    const tabvance::ExportChoices& moreChoices() const { return m_moreChoices; }
    // Opens the "All Options" dialog over the window (it does not block); OK takes its choices.
    void openMoreOptions();
    MoreOptionsDialog* moreOptionsDialog() const;
    // The export run behind "Start Exporting" (its busy flag lives as long as the window).
    tabvance::ExportRun& exportRun();

    // The report of the last run that failed somewhere, cut something or was stopped, while it
    // is open.
    RunReport* runReport() const;
    // Stops the export run in progress after the document in hand (Esc, the Stop button).
    void stopExport();
    // The end of a run: one that did not do all it was asked says so in the progress bar's
    // line (its summary) and in a report listing problems, every failure and cut it told.
    void reportRun(const tabvance::RunFinished& finished, const std::vector<tabvance::Failure>& problems);

    // The button handlers.
    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton4_Click();
    void PushButton5_Click();
    void PushButton6_Click();
    void Check3_Click();
    void Check4_Click();

    // Files and folders dropped on the file list, in the drag source's order.
    void ListView1_OLEDragDrop(const QStringList& paths);

    // Reports a failure in a handler that has no numbered steps, through the same box.
    void reportUnexpected(const QString& routine, const QString& description);

    // The window keeps its designed size where the room allows (room: the screen's, without
    // the window's frame). Where it does not (a large scale factor on a small screen), the
    // window takes the room there is and the controls scroll inside it at their designed size.
    void fitInto(const QSize& room);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void applySkin(const QString& skinPath);
    void loadHandPointer(const QString& cursorPath);
    void drawHomePage();
    void recordSampleSnapshot(tabvance::StepTrap& trap);
    void wireFileList();
    void Form_Unload();
    void CheckWordAvailable();
    // The error trap of one of this window's routines: a failing step goes to the error box,
    // located in that routine.
    tabvance::StepTrap trapFor(const QString& routine);
    // Failures reported to the error box.
    tabvance::ReportFailure errorBoxReport();

    Form1Env m_env;
    tabvance::MousePointerState m_pointer = PointerDefault;
    QCursor m_handCursor;
    bool m_hasHandImage = false;
    bool m_centred = false;
    QScrollArea* m_scroller = nullptr;
    bool m_unloaded = false;
    QString m_shortTitle;
    std::unique_ptr<Form1ExportHost> m_exportHost;
    std::unique_ptr<tabvance::ExportRun> m_exportRun;
    QPointer<RunReport> m_runReport;
    tabvance::ExportChoices m_moreChoices;
    QPointer<MoreOptionsDialog> m_moreOptions;
    void showMoreChoices();
    // While a run works its choices stay as it read them.
    void lockOptions(bool locked);

public:
    // The controls, named as the rest of the program knows them.
    FileListView* ListView1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton2 = nullptr;
    QPushButton* PushButton4 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QPushButton* PushButton6 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame3 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr; // filled-in forms as one list
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QRadioButton* Option5 = nullptr;
    QRadioButton* Option6 = nullptr;
    QRadioButton* Option7 = nullptr;
    QLineEdit* Text1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    // Over the right end of the progress bar while a run works.
    QPushButton* StopButton = nullptr;
    // In the free right end of "Export Options": the choices the panel has no room for.
    QPushButton* OptionsButton = nullptr;
};

// Twips (1440 per inch) to pixels at 96 dots per inch.
constexpr int twips(int t) { return (t * 2 + 15) / 30; }
