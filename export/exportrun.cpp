#include "export/exportrun.h"

#include "common/error.h"
#include "common/paths.h"
#include "export/clipboard.h"
#include "export/excel.h"
#include "export/readahead.h"

#include <QDir>
#include <QTemporaryFile>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <utility>

namespace tabvance {

namespace {

const QString kLocation = locationText(QStringLiteral("Tabvance"), QStringLiteral("Form1"),
                                       QStringLiteral("PushButton2_Click"));

const QString kExcelQuestion = QStringLiteral(
    "Excel may be open. It is recommended that you close Excel first.\r\n\r\nWould you like to proceed anyway?");

// The column marker in UTF-8.
const std::string kMarker = "\xC2\xB8";

} // namespace

std::string CreateTempTextFile() {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tabvance-text-XXXXXX.txt"));
    file.setAutoRemove(false);
    if (!file.open())
        throw Error("A temporary file cannot be created in " + QDir::tempPath().toStdString() + ": " +
                    file.errorString().toStdString());
    return file.fileName().toStdString();
}

void WriteTextFile(const std::string& text, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out)
        throw Error("The temporary file " + path + " cannot be written (is the disk full?)");
}

ExportRun::ExportRun(ExportHost& host, ExportServices services)
    : m_host(host), m_services(std::move(services)),
      m_trap(kLocation, [this](const QString& location, const QString& description, int line) {
          if (m_host.stopRequested())  // the user closed the program: no more boxes
              return;
          ++m_summary.failures;
          if (m_document > 0)
              m_summary.failedDocuments.insert(m_document);
          m_host.reportFailure({location, description, line, m_document > 0 ? m_path : QString()});
      }) {
    if (!m_services.createWord)
        m_services.createWord = defaultWordFactory();
    if (!m_services.random)
        m_services.random = clockSeededRandom();
}

// While it lives, the word processors of the run take their documents from a read-ahead of
// rows 1 to n, read on worker threads while the run works on earlier documents.
class ExportRun::ReadAheadScope {
public:
    ReadAheadScope(ExportRun& run, int n) : m_run(run) {
        const int wanted = run.m_services.readAheadThreads;
        const int threads = wanted < 0 ? ReadAhead::defaultThreads() : wanted;
        if (threads == 0 || n <= 0 || !readsWithDocumentEngine(run.m_services.createWord))
            return;
        std::vector<std::filesystem::path> paths;
        paths.reserve(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            try {
                paths.push_back(toLocalPath(run.m_host.rowText(i)));
            } catch (...) {  // the loop's own read of the row reports it
                paths.emplace_back();
            }
        }
        // Two documents a thread waiting at most: enough to keep every core busy.
        m_ahead = std::make_unique<ReadAhead>(std::move(paths), threads, 2 * threads, run.m_services.conversions);
        // The window keeps taking its events while the run waits for a document (a batch of
        // conversions takes seconds to minutes), and a program closed meanwhile stops the wait.
        ExportHost& host = run.m_host;
        m_ahead->whileWaiting([&host] {
            host.yieldEvents();
            return !host.stopRequested();
        });
        m_saved = std::exchange(run.m_services.createWord, defaultWordFactory(m_ahead->reader()));
    }
    ~ReadAheadScope() {
        if (m_ahead)
            m_run.m_services.createWord = std::move(m_saved);
    }
    ReadAheadScope(const ReadAheadScope&) = delete;
    ReadAheadScope& operator=(const ReadAheadScope&) = delete;

private:
    ExportRun& m_run;
    std::unique_ptr<ReadAhead> m_ahead;
    WordFactory m_saved;
};

template <class Body>
bool ExportRun::step(int line, Body&& body) {
    return m_trap.step(line, std::forward<Body>(body));
}

ExportSummary ExportRun::run() {
    if (m_exportBusy)  // 100: a second press while a run works
        return {};
    m_exportBusy = true;  // 102
    m_summary = {};
    m_document = 0;

    bool empty = false;
    step(104, [&] { empty = m_host.rowCount() == 0; });
    if (empty) {
        step(402, [&] { m_host.message(QStringLiteral("No files added."), ExportHost::OkOnly); });
        m_exportBusy = false;  // 404
        return std::exchange(m_summary, {});
    }
    bool declined = false;
    step(106, [&] {
        // ConfirmExcelClosed: ask only when a workbook of ours is open.
        declined = IsExcelRunning() && m_host.message(kExcelQuestion, ExportHost::YesNo) == ExportHost::No;
    });
    if (declined) {
        m_exportBusy = false;  // 404
        return std::exchange(m_summary, {});
    }
    m_summary.started = true;
    step(108, [&] { m_host.setPointer(ExportHost::PointerHourglass); });

    ExportChoices choices;
    step(112, [&] { choices = m_host.choices(); });
    if (choices.tablesOnly) {
        if (choices.singleSheet)  // 114
            runTablesSingleSheet();
        else if (choices.perFile)  // 176
            runTablesPerTable();
    } else if (choices.singleSheet) {  // 240
        runTextSingleSheet();
    } else {
        runTextPerFile();
    }
    m_document = 0;

    step(390, [&] { m_host.setPointer(ExportHost::PointerDefault); });
    step(392, [&] { m_host.setProgressValue(0); });
    step(394, [&] { m_host.setProgressText(QStringLiteral("Progress Bar")); });
    if (!m_host.stopRequested())  // a user who closed the program is not told it finished
        step(400, [&] { m_host.message(QStringLiteral("Done."), ExportHost::OkOnly); });
    m_exportBusy = false;  // 404
    return std::exchange(m_summary, {});  // the run keeps nothing: the result belongs to the caller
}

// Read the path of row i, show the progress and let the window breathe. Returns false when the
// row could not be read (that document is then skipped, never exported under another's path)
// or when the program was closed while events ran.
bool ExportRun::progressStep(int firstLine, int index, bool integerPart, QString& path) {
    m_document = index;
    ++m_summary.documents;
    const bool read = step(firstLine, [&] { path = m_host.rowText(index); });
    m_path = path;
    step(firstLine + 2, [&] {
        const double value = static_cast<double>(index) / m_host.rowCount() * 100.0;
        m_host.setProgressValue(integerPart ? std::floor(value) : value);
    });
    step(firstLine + 4, [&] { m_host.setProgressText(QStringLiteral("Processing: ") + FileNameOf(path)); });
    step(firstLine + 6, [&] { m_host.yieldEvents(); });
    return read && !m_host.stopRequested();  // the program was closed meanwhile: stop here
}

void ExportRun::pasteBelowPrevious(ExcelApplication& target, int& nextRow) {
    target.selectCell("A" + std::to_string(nextRow + 1));
}

void ExportRun::runTablesSingleSheet() {
    bool anyTablePasted = false;  // 116
    std::shared_ptr<ExcelApplication> target;
    step(118, [&] { target = ExcelApplication::create(); });
    step(120, [&] { target->addWorkbook(); });
    int n = 0;
    step(122, [&] { n = m_host.rowCount(); });
    const ReadAheadScope ahead(*this, n);
    int nextRow = 0;  // tables go one below the other, one empty row between
    for (int i = 1; i <= n && !m_host.stopRequested(); ++i) {
        QString path;
        if (!progressStep(124, i, false, path))
            continue;
        step(132, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
        std::unique_ptr<WordApplication> word;
        WordDocument* document = nullptr;
        const bool opened = step(134, [&] { word = m_services.createWord(); }) &&
                            step(136, [&] { document = &word->open(toLocalPath(path)); });
        if (opened) {
            int t = 0;
            step(138, [&] { t = document->tablesCount(); });
            for (int j = 1; j <= t; ++j) {
                const bool pasted = step(140, [&] { document->selectTable(j); }) &&
                                    step(142, [&] { word->copySelection(); }) &&
                                    step(146, [&] { pasteBelowPrevious(*target, nextRow); }) &&
                                    step(150, [&] {
                                        const int rows = Clipboard::instance().block().rows();
                                        target->paste();
                                        nextRow += rows + 1;
                                    });
                step(152, [&] { target->selectCell("A1"); });
                if (pasted)
                    anyTablePasted = true;  // 154
            }
        }
        step(158, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
        if (document)
            step(160, [&] { document->close(); });
        step(162, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
        if (word)
            step(164, [&] { word->quit(); });
    }
    m_document = 0;
    if (m_host.stopRequested())
        return;
    if (anyTablePasted) {  // 168
        step(170, [&] { target->setVisible(true); });
        m_summary.result = target;
    } else {
        step(172, [&] { target->setDisplayAlerts(false); });
        step(174, [&] { target->quit(); });
    }
}

void ExportRun::runTablesPerTable() {
    bool anyTablePasted = false;  // 178
    // One target for the whole run: every document's sheets reach the user.
    std::shared_ptr<ExcelApplication> target;
    int n = 0;
    step(180, [&] { n = m_host.rowCount(); });
    const ReadAheadScope ahead(*this, n);
    for (int i = 1; i <= n && !m_host.stopRequested(); ++i) {
        QString path;
        if (!progressStep(182, i, false, path))
            continue;
        std::unique_ptr<WordApplication> word;
        WordDocument* document = nullptr;
        const bool created = step(190, [&] { word = m_services.createWord(); });
        step(192, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
        const bool opened = created && step(194, [&] { document = &word->open(toLocalPath(path)); });
        step(196, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
        if (opened && !target) {
            std::shared_ptr<ExcelApplication> fresh;
            if (step(198, [&] { fresh = ExcelApplication::create(); }) &&
                step(200, [&] { fresh->addWorkbook(); }))
                target = fresh;
        }
        if (opened && target) {
            int t = 0;
            step(202, [&] { t = document->tablesCount(); });
            for (int j = 1; j <= t; ++j) {
                const bool onNewSheet = step(204, [&] { document->selectTable(j); }) &&
                                        step(206, [&] { word->copySelection(); }) &&
                                        step(208, [&] { target->activeWorkbook().addSheet(); });
                if (!onNewSheet)
                    continue;
                QString candidate;
                step(210, [&] { candidate = KeepSheetChars(FileNameOf(path)); });
                bool exists = false;
                step(212, [&] { exists = SheetExists(*target, candidate); });
                if (exists)
                    step(214, [&] { candidate = QString::number(RandomUpTo(8000, m_services.random)) + candidate; });
                step(216, [&] {
                    const QString name = ClipSheetName(candidate, 25) + QLatin1Char('_') + QString::number(j);
                    target->activeWorkbook().activeSheet().setName(name.toStdString());
                });
                const bool pasted = step(218, [&] { target->paste(); });
                step(220, [&] { target->selectCell("A1"); });
                if (pasted)
                    anyTablePasted = true;  // 222
            }
        }
        step(226, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
        if (document)
            step(228, [&] { document->close(); });
        step(230, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
        if (word)
            step(232, [&] { word->quit(); });
    }
    m_document = 0;
    if (anyTablePasted && target && !m_host.stopRequested()) {  // 236
        step(238, [&] { target->setVisible(true); });
        m_summary.result = target;
    }
}

std::string ExportRun::ReadDocumentText(const QString& path) {
    m_host.setPointer(ExportHost::PointerHourglass);
    std::unique_ptr<WordApplication> word = m_services.createWord();
    m_host.setPointer(ExportHost::PointerHourglass);
    WordDocument& document = word->open(toLocalPath(path));
    m_host.setPointer(ExportHost::PointerHourglass);
    std::string text = document.rangeText();
    m_host.setPointer(ExportHost::PointerHourglass);
    document.close();
    m_host.setPointer(ExportHost::PointerHourglass);
    word->quit();
    m_host.setPointer(ExportHost::PointerHourglass);
    return text;
}

std::string ExportRun::replaceDelimiter(const std::string& text) {
    const ExportChoices choices = m_host.choices();
    const std::string delimiter = choices.split ? choices.splitText.toStdString() : std::string();
    if (delimiter.empty() || delimiter == kMarker)
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, from)) {
        out.append(text, from, at - from);
        out += kMarker;
        from = at + delimiter.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

// What the sheet limits kept out of an import is reported once its text has been pasted, with
// the document it belongs to rather than the temporary file.
void ExportRun::reportLeftOut(const office::TextImportReport& imported, const std::string& source) {
    if (!imported.complete())
        throw Error(imported.describe(source));
}

void ExportRun::DeleteTempFile(std::string& path) {
    m_host.yieldEvents();
    if (!path.empty())
        std::remove(path.c_str());  // a failure is no concern of the user's
    path.clear();
}

void ExportRun::runTextSingleSheet() {
    std::string accumulator;  // 242
    int n = 0;
    step(244, [&] { n = m_host.rowCount(); });
    const ReadAheadScope ahead(*this, n);
    for (int i = 1; i <= n && !m_host.stopRequested(); ++i) {
        QString path;
        if (!progressStep(246, i, false, path))
            continue;
        std::string text;
        if (step(254, [&] { text = ReadDocumentText(path); }))
            step(262, [&] { accumulator += text; });
    }
    m_document = 0;
    if (m_host.stopRequested())
        return;
    std::string file;
    std::shared_ptr<ExcelApplication> reading;
    std::shared_ptr<ExcelApplication> target;
    office::TextImportReport imported;
    const bool copied = step(266, [&] { accumulator = replaceDelimiter(accumulator); }) &&
                        step(282, [&] { file = CreateTempTextFile(); }) &&
                        step(284, [&] { WriteTextFile(accumulator, file); }) &&
                        step(286, [&] { reading = ExcelApplication::create(); }) &&
                        step(288, [&] { reading->setDisplayAlerts(false); }) &&
                        step(290, [&] {
                            reading->openDelimitedText(file, kColumnMarker);
                            imported = reading->lastImport();
                        }) &&
                        step(292, [&] { reading->copyUsedRange(); });
    if (copied && step(294, [&] { target = ExcelApplication::create(); }) &&
        step(296, [&] { target->addWorkbook(); })) {
        step(298, [&] {
            target->paste();
            reportLeftOut(imported, "The documents' text");
        });
        step(300, [&] { target->selectCell("A1"); });
        step(302, [&] { target->setVisible(true); });
        m_summary.result = target;
    }
    if (reading) {
        step(304, [&] { reading->quit(); });
        step(306, [&] { reading->setDisplayAlerts(true); });
    }
    step(308, [&] { DeleteTempFile(file); });
}

void ExportRun::runTextPerFile() {
    std::shared_ptr<ExcelApplication> target;
    int n = 0;
    step(310, [&] { n = m_host.rowCount(); });
    const ReadAheadScope ahead(*this, n);
    for (int i = 1; i <= n && !m_host.stopRequested(); ++i) {
        QString path;
        if (!progressStep(312, i, true, path))
            continue;
        std::string text;
        std::string file;
        std::shared_ptr<ExcelApplication> reading;
        office::TextImportReport imported;
        const bool copied = step(320, [&] { text = ReadDocumentText(path); }) &&
                            step(330, [&] { text = replaceDelimiter(text); }) &&
                            step(346, [&] { file = CreateTempTextFile(); }) &&
                            step(348, [&] { WriteTextFile(text, file); }) &&
                            step(350, [&] { reading = ExcelApplication::create(); }) &&
                            step(352, [&] { reading->setDisplayAlerts(false); }) &&
                            step(354, [&] {
                                reading->openDelimitedText(file, kColumnMarker);
                                imported = reading->lastImport();
                            }) &&
                            step(356, [&] { reading->copyUsedRange(); });
        if (reading)
            step(358, [&] { reading->quit(); });
        reading.reset();  // 360
        if (copied) {
            bool running = false;
            step(362, [&] { running = IsExcelRunning(); });
            bool haveTarget = false;
            if (running)
                haveTarget = step(364, [&] { target = ExcelRegistry::instance().attach(); }) && target;
            if (!haveTarget)
                haveTarget = step(366, [&] { target = ExcelApplication::create(); }) &&
                             step(368, [&] { target->addWorkbook(); });
            if (haveTarget && step(370, [&] { target->activeWorkbook().addSheet(); })) {
                QString candidate;
                step(372, [&] { candidate = KeepSheetChars(FileNameOf(path)); });
                bool exists = false;
                step(374, [&] { exists = SheetExists(*target, candidate); });
                if (exists)
                    step(376, [&] { candidate = QString::number(RandomUpTo(8000, m_services.random)) + candidate; });
                step(378, [&] { target->activeWorkbook().activeSheet().setName(ClipSheetName(candidate, 30).toStdString()); });
                step(380, [&] {
                    target->paste();
                    reportLeftOut(imported, FileNameOf(path).toStdString());
                });
                step(382, [&] { target->selectCell("A1"); });
            }
        }
        step(384, [&] { DeleteTempFile(file); });
    }
    m_document = 0;
    if (target && !m_host.stopRequested()) {
        step(388, [&] { target->setVisible(true); });
        m_summary.result = target;
    }
}

} // namespace tabvance
