// Scanning a tree of 20,000 files in 2,000 folders: how long the walk and the listing take, and
// the longest stretch without a yield to the event loop, which is how long the window would
// stand still at worst.
#include "filelist/addfolder.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kTopFolders = 20;
constexpr int kSubFoldersEach = 99; // 20 + 20 * 99 = 2,000 folders below the root
constexpr int kFilesEach = 10;      // 20,000 files

class Tree {
public:
    Tree() {
        std::string pattern = (fs::temp_directory_path() / "tabvance-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_root = pattern;
        const auto fill = [](const fs::path& folder) {
            fs::create_directories(folder);
            // 5 documents, 3 text files, an office lock file and a hidden file per folder.
            const char* names[kFilesEach] = {"a.docx", "b.docx", "c.doc", "d.docm",   "e.DOCX",
                                             "f.txt",  "g.txt",  "h.csv", "~$a.docx", ".hidden.docx"};
            for (const char* name : names)
                std::ofstream(folder / name) << "x";
        };
        for (int t = 0; t < kTopFolders; ++t) {
            const fs::path top = m_root / ("top" + std::to_string(t));
            fill(top);
            for (int s = 0; s < kSubFoldersEach; ++s)
                fill(top / ("sub" + std::to_string(s)));
        }
    }
    ~Tree() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    QString root() const { return QString::fromStdString(m_root.string()); }

private:
    fs::path m_root;
};

const Tree& tree() {
    static const Tree t;
    return t;
}

// Measures the gaps between yields, as the event loop would see them.
struct YieldClock {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last = Clock::now();
    double maxGapMs = 0;
    long yields = 0;
    void start() { last = Clock::now(); }
    void tick() {
        const auto now = Clock::now();
        maxGapMs = std::max(maxGapMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++yields;
    }
    void finish() {
        tick();
        --yields;
    }
};

void BM_WalkFolders(benchmark::State& state) {
    const QString root = tree().root();
    YieldClock clock;
    qsizetype folders = 0;
    for (auto _ : state) {
        tabvance::FolderList list{root + QLatin1Char('/')};
        clock.start();
        tabvance::GetSubDirectories2016(list, true, [&] { clock.tick(); }, {});
        clock.finish();
        folders = list.size();
    }
    state.counters["folders"] = static_cast<double>(folders);
    state.counters["max_gap_ms"] = clock.maxGapMs;
}
BENCHMARK(BM_WalkFolders)->Unit(benchmark::kMillisecond);

void BM_ScanTree(benchmark::State& state, const char* pattern) {
    const QString root = tree().root();
    YieldClock clock;
    qsizetype rows = 0;
    for (auto _ : state) {
        clock.start();
        const QStringList found =
            tabvance::FilesInFolderTree(root, QString::fromLatin1(pattern), [&] { clock.tick(); }, {});
        clock.finish();
        rows = found.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["yields"] = static_cast<double>(clock.yields) / static_cast<double>(state.iterations());
    state.counters["max_gap_ms"] = clock.maxGapMs;
}
BENCHMARK_CAPTURE(BM_ScanTree, word_documents, "*.doc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanTree, every_file, "*.*")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
