// Workbook engine benchmarks: cells per second for the text import, the paste and the .xlsx
// writer, and the memory that a full-size sheet (1,048,576 rows x 8 short cells) takes.
//
//   bench_workbook --benchmark_filter=FullSheet     (the memory figures only)

#include "office/workbook/workbook.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

using namespace tabvance;
namespace {

namespace fs = std::filesystem;
constexpr int kColumns = 8;
const std::string kMarker = "\xC2\xB8"; // the column marker of the text export

// A private folder for the generated files, removed at exit.
const fs::path& benchDir() {
    static const fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "tabvance-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(benchDir(), ec);
        });
        return fs::path(pattern);
    }();
    return dir;
}

// rows lines of 8 short cells (6 distinct texts, 2 numbers), CR line ends, the export's marker.
fs::path textFile(int rows) {
    static std::map<int, fs::path> made;
    auto it = made.find(rows);
    if (it != made.end())
        return it->second;
    fs::path file = benchDir() / ("rows" + std::to_string(rows) + ".txt");
    std::ofstream out(file, std::ios::binary);
    std::string line;
    for (int r = 0; r < rows; ++r) {
        line.clear();
        for (int c = 0; c < kColumns; ++c) {
            if (c > 0)
                line += kMarker;
            if (c == 3)
                line += std::to_string(r);
            else if (c == 6)
                line += std::to_string(r % 1000) + ".5";
            else
                line += "r" + std::to_string(r) + "c" + std::to_string(c);
        }
        line += '\r';
        out << line;
    }
    made.emplace(rows, file);
    return file;
}

long statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == field) {
            in >> value;
            return value;
        }
        std::getline(in, key);
    }
    return -1;
}

void BM_TextImport(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    fs::path file = textFile(rows);
    for (auto _ : state) {
        office::TextImportReport report;
        auto book = office::importDelimitedText(file, U'\u00B8', report);
        benchmark::DoNotOptimize(book.get());
    }
    state.SetItemsProcessed(state.iterations() * rows * kColumns);
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(fs::file_size(file)));
    state.counters["cells"] = static_cast<double>(rows) * kColumns;
}
BENCHMARK(BM_TextImport)->Arg(100000)->Arg(office::kMaxRows)->Unit(benchmark::kMillisecond);

// The text export's path: the used range of the reading sheet, pasted into a new workbook
// (shares the strings) or below existing content (strings and formats remapped).
void BM_Paste(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool intoEmpty = state.range(1) != 0;
    office::TextImportReport report;
    auto reading = office::importDelimitedText(textFile(rows), U'\u00B8', report);
    office::CellBlock block = reading->activeSheet().copyUsedRange();
    reading.reset();
    for (auto _ : state) {
        office::Workbook target;
        if (!intoEmpty) {
            target.activeSheet().setText(0, 0, "already here");
            target.activeSheet().select("A2");
        }
        target.activeSheet().pasteWhatFits(block);
        benchmark::DoNotOptimize(target.activeSheet().rowCount());
    }
    state.SetItemsProcessed(state.iterations() * rows * kColumns);
    state.SetLabel(intoEmpty ? "into a new sheet" : "below existing content");
}
BENCHMARK(BM_Paste)->Args({100000, 1})->Args({100000, 0})->Unit(benchmark::kMillisecond);

void BM_CopyUsedRange(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    office::TextImportReport report;
    auto reading = office::importDelimitedText(textFile(rows), U'\u00B8', report);
    for (auto _ : state) {
        office::CellBlock block = reading->activeSheet().copyUsedRange();
        benchmark::DoNotOptimize(block.rows());
    }
    state.SetItemsProcessed(state.iterations() * rows * kColumns);
}
BENCHMARK(BM_CopyUsedRange)->Arg(100000)->Unit(benchmark::kMillisecond);

// .xlsx writing. A sheet without merges over rows streams row by row; tables with such merges
// take the in-memory path, measured here with one merge every 10 rows.
void BM_SaveXlsx(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const bool tallMerges = state.range(1) != 0;
    office::TextImportReport report;
    auto reading = office::importDelimitedText(textFile(rows), U'\u00B8', report);
    office::Workbook book;
    office::CellBlock block = reading->activeSheet().copyUsedRange();
    reading.reset();
    if (tallMerges) {
        for (int r = 0; r + 1 < rows; r += 10)
            block.addMerge({r, 0, r + 1, 0});
    }
    book.activeSheet().pasteWhatFits(block);
    fs::path target = benchDir() / "out.xlsx";
    long hwmBefore = statusKiB("VmHWM:");
    for (auto _ : state)
        office::saveXlsx(book, target);
    state.SetItemsProcessed(state.iterations() * rows * kColumns);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(target)) / 1e6;
    state.counters["peak_RSS_MB"] = static_cast<double>(statusKiB("VmHWM:")) / 1024.0;
    state.counters["peak_growth_MB"] = static_cast<double>(statusKiB("VmHWM:") - hwmBefore) / 1024.0;
    state.SetLabel(tallMerges ? "in memory (merges over rows)" : "constant memory");
}
BENCHMARK(BM_SaveXlsx)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveXlsx)->Args({office::kMaxRows, 0})->Iterations(1)->Unit(benchmark::kMillisecond);

// The full-size sheet: 1,048,576 rows x 8 short cells, every text distinct. Reports the
// engine's own byte count and the growth of the resident set.
void BM_FullSheetMemory(benchmark::State& state) {
    fs::path file = textFile(office::kMaxRows);
    for (auto _ : state) {
        long rssBefore = statusKiB("VmRSS:");
        office::TextImportReport report;
        auto book = office::importDelimitedText(file, U'\u00B8', report);
        long rssAfter = statusKiB("VmRSS:");
        const office::Worksheet& sheet = book->activeSheet();
        state.counters["engine_MiB"] = static_cast<double>(sheet.memoryUsed()) / (1024.0 * 1024.0);
        state.counters["RSS_growth_MiB"] = static_cast<double>(rssAfter - rssBefore) / 1024.0;
        state.counters["bytes_per_cell"] =
            static_cast<double>(sheet.memoryUsed()) / (static_cast<double>(office::kMaxRows) * kColumns);
        state.counters["rows"] = sheet.rowCount();
        state.counters["cells"] = static_cast<double>(sheet.store().cellCount());
    }
    state.counters["peak_RSS_MiB"] = static_cast<double>(statusKiB("VmHWM:")) / 1024.0;
}
BENCHMARK(BM_FullSheetMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
