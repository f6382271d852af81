// How long the window would go without an event pass during an export: runs the export as the
// main window drives it (read-ahead on, one thread a core) over the given documents, records
// the moment of every yieldEvents() call (the window's processEvents), and prints the longest
// gap between two of them. A window that waits for a batch of LibreOffice conversions shows
// here as a gap as long as the batch.
//
// With --window the run is the desktop program's: each event pass really passes the events, and
// the workbook the run makes visible opens in the real workbook window (offscreen unless a
// display is set), so the gap also holds what showing thousands of sheets costs.
//
// With --save N the bench measures saving instead: a workbook of N small sheets opens in the
// workbook window, which saves it as .xlsx and then every sheet as CSV files, while a timer
// records each event pass; it prints the longest gap between two passes of each save.
//
//   bench_event_gaps [--window] [--layout tables-single|tables-per-table|text-single|text-per-file] FILE...
//   bench_event_gaps --save N

#include "app/workbookwindow.h"
#include "bench/nodialogs.h"
#include "common/error.h"
#include "export/excel.h"
#include "export/exportrun.h"

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tabvance;
using Clock = std::chrono::steady_clock;

namespace {

class GapHost final : public ExportHost {
public:
    GapHost(QStringList rows, ExportChoices choices)
        : m_rows(std::move(rows)), m_choices(std::move(choices)) {}

    int rowCount() override { return static_cast<int>(m_rows.size()); }
    QString rowText(int index) override {
        if (index < 1 || index > rowCount())
            throw Error("Row " + std::to_string(index) + " is not in the list");
        return m_rows[index - 1];
    }
    ExportChoices choices() override { return m_choices; }
    void setProgressValue(double) override {}
    void documentStarted(const DocumentStarted&) override {}
    void progressEnded() override {}
    void setPointer(MousePointerState) override {}
    void yieldEvents() override {
        if (passEvents)
            QApplication::processEvents();
        passes.push_back(Clock::now());
    }
    MessageAnswer message(const QString&, MessageStyle style) override { return style == YesNo ? Yes : Ok; }
    void reportFailure(const Failure& f) override {
        ++failures;
        std::fprintf(stderr, "failure at step %d: %s\n", f.step, f.description.toStdString().c_str());
    }
    void runFinished(const RunFinished&) override {}

    std::vector<Clock::time_point> passes;
    int failures = 0;
    bool passEvents = false;

private:
    QStringList m_rows;
    ExportChoices m_choices;
};

ExportChoices layout(const std::string& name) {
    ExportChoices c;
    c.tablesOnly = name.rfind("tables", 0) == 0;
    c.singleSheet = name.find("single") != std::string::npos;
    c.perFile = !c.singleSheet;
    c.split = true;
    c.splitText = QStringLiteral(",");
    return c;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

Clock::duration longestGap(const std::vector<Clock::time_point>& passes) {
    Clock::duration longest{};
    for (std::size_t i = 1; i < passes.size(); ++i)
        longest = std::max(longest, passes[i] - passes[i - 1]);
    return longest;
}

// Saves a workbook of `sheets` sheets from the workbook window, as .xlsx and as CSV files, and
// prints the longest time the window's events waited during each.
int benchSaving(int sheets, Dialogs& dialogs) {
    auto app = ExcelApplication::create();
    office::Workbook& book = app->addWorkbook();
    for (int i = 0; i < sheets; ++i) {
        office::Worksheet& sheet = i == 0 ? book.activeSheet() : book.addSheet();
        sheet.setName("Sheet " + std::to_string(i + 1) + " of the documents");
        for (int r = 0; r < 20; ++r)
            for (int c = 0; c < 6; ++c)
                sheet.setText(r, c,
                              "cell " + std::to_string(r) + "," + std::to_string(c) + " of sheet " +
                                  std::to_string(i));
    }
    auto* window = new WorkbookWindow(std::move(app), dialogs);
    window->show();
    QApplication::processEvents();
    QTemporaryDir folder;
    std::vector<Clock::time_point> passes;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] { passes.push_back(Clock::now()); });
    const auto measure = [&](const char* what, const std::function<bool()>& save) {
        passes.assign(1, Clock::now());
        tick.start();
        const bool saved = save();
        tick.stop();
        passes.push_back(Clock::now());
        std::printf("%s of %d sheets: %s in %.0f ms, %zu event passes, longest gap %.0f ms\n", what, sheets,
                    saved ? "saved" : "NOT saved", ms(passes.back() - passes.front()), passes.size() - 2,
                    ms(longestGap(passes)));
    };
    measure("Save As .xlsx",
            [&] { return window->saveTo(QDir(folder.path()).filePath(QStringLiteral("book.xlsx"))); });
    measure("Every sheet as CSV",
            [&] { return window->saveSheetsAsCsv(QDir(folder.path()).filePath(QStringLiteral("sheets"))); });
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    delete window;
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    std::string mode = "tables-single";
    bool window = false;
    int saveSheets = 0;
    QStringList rows;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc)
            saveSheets = std::clamp(std::atoi(argv[++i]), 1, 100000);
        else if (std::strcmp(argv[i], "--layout") == 0 && i + 1 < argc)
            mode = argv[++i];
        else if (std::strcmp(argv[i], "--window") == 0)
            window = true;
        else
            rows << QString::fromLocal8Bit(argv[i]);
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    NoDialogs dialogs;
    if (saveSheets > 0)
        return benchSaving(saveSheets, dialogs);
    if (rows.isEmpty()) {
        std::fprintf(stderr, "usage: bench_event_gaps [--layout L] FILE...\n");
        return 2;
    }
    GapHost host(rows, layout(mode));
    host.passEvents = window;
    if (window)
        installWorkbookWindows(dialogs);
    else
        ExcelRegistry::instance().setShowHandler([](const std::shared_ptr<ExcelApplication>&) {});
    const Clock::time_point start = Clock::now();
    host.passes.push_back(start); // the press of the button
    const ExportSummary summary = ExportRun(host).run();
    const Clock::time_point end = Clock::now();
    host.passes.push_back(end);
    Clock::duration longest{};
    std::size_t at = 0;
    for (std::size_t i = 1; i < host.passes.size(); ++i)
        if (host.passes[i] - host.passes[i - 1] > longest) {
            longest = host.passes[i] - host.passes[i - 1];
            at = i;
        }
    std::printf("documents %d, failures %d, event passes %zu, run %.0f ms, longest gap %.0f ms "
                "(ending at pass %zu)\n",
                summary.counts.documentsBegun, host.failures, host.passes.size() - 2, ms(end - start),
                ms(longest), at);
    if (window) {
        // The window's own events after the run: the workbook window's first layout and paint.
        const Clock::time_point shown = Clock::now();
        QApplication::processEvents();
        std::printf("after the run, the first pass of the window's events took %.0f ms\n",
                    ms(Clock::now() - shown));
        ExcelRegistry::instance().setShowHandler(nullptr);
        if (WorkbookWindow* shownWindow =
                summary.result ? WorkbookWindow::windowFor(*summary.result) : nullptr) {
            shownWindow->setAttribute(Qt::WA_DeleteOnClose, false);
            delete shownWindow;
        }
    }
    if (summary.result)
        summary.result->quit();
    return 0;
}
