// What a sheet switch costs in the workbook window as the workbook grows: builds workbooks of
// 10, 2,000 and 10,000 small sheets (or the counts given), opens each in the real window
// (offscreen unless a display is set), and times the window's opening and Ctrl+PgDn, Ctrl+PgUp
// and jumps to far tabs, each with the events and the painting it causes.
//
//   bench_sheet_switching [SHEETS...]

#include "app/sheettabs.h"
#include "app/workbookwindow.h"
#include "bench/nodialogs.h"
#include "export/excel.h"
#include "office/workbook/workbook.h"

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void measure(int sheets) {
    auto app = tabvance::ExcelApplication::create();
    tabvance::office::Workbook& book = app->addWorkbook();
    for (int i = 1; i < sheets; ++i) {
        tabvance::office::Worksheet& sheet = book.addSheet();
        sheet.setName("Report " + std::to_string(i) + "docx_1");
        sheet.setSource("/data/reports/Report " + std::to_string(i) + ".docx");
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c)
                sheet.setText(r, c, "cell " + std::to_string(r) + "," + std::to_string(c));
    }
    NoDialogs dialogs;
    const Clock::time_point opening = Clock::now();
    auto* window = new WorkbookWindow(app, dialogs);
    app.reset();
    window->show();
    QApplication::processEvents();
    const double opened = ms(Clock::now() - opening);
    SheetTabs* tabs = window->sheetTabs();

    std::vector<double> switches;
    const auto timed = [&](auto&& act) {
        const Clock::time_point start = Clock::now();
        act();
        QApplication::processEvents();
        switches.push_back(ms(Clock::now() - start));
    };
    for (int i = 0; i < 20; ++i)
        timed([&] { QTest::keyClick(window, Qt::Key_PageDown, Qt::ControlModifier); });
    for (int i = 0; i < 20; ++i)
        timed([&] { QTest::keyClick(window, Qt::Key_PageUp, Qt::ControlModifier); });
    for (int i = 0; i < 20; ++i)
        timed([&] { tabs->setCurrentIndex((i % 2 == 0) ? tabs->count() - 1 - i : i); });
    std::sort(switches.begin(), switches.end());
    const double median = switches[switches.size() / 2];
    std::printf("sheets %6d: window opened in %8.0f ms; a switch: median %6.1f ms, longest %6.1f ms\n",
                sheets, opened, median, switches.back());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    delete window;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {10, 2000, 10000};
    for (const int n : counts)
        measure(std::max(n, 1));
    return 0;
}
