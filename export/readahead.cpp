#include "export/readahead.h"

#include "common/error.h"
#include "common/tempfolder.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace tabvance {

namespace {

namespace fs = std::filesystem;

// How often a run that waits for a document lets the window take its events.
constexpr std::chrono::milliseconds kPassEvery{15};

// What a document read ahead holds in memory, near enough to bound the read-ahead by it.
std::size_t heldBytes(const office::Document& document) {
    std::size_t bytes = sizeof document + document.text.capacity();
    for (const office::Table& table : document.tables) {
        bytes += sizeof table + table.cells.capacity() * sizeof(office::TableCell) +
                 table.columnWidths.capacity() * sizeof(double) +
                 table.formats().capacity() * sizeof(office::CellFormat) +
                 table.languages().capacity() * sizeof(std::string);
        for (const office::TableCell& cell : table.cells)
            bytes += cell.text.capacity();
        for (const office::CellFormat& format : table.formats())
            bytes += format.numberFormat.capacity();
    }
    return bytes;
}

// The files of a run that LibreOffice reads (office::needsConverter), converted in batches: each
// LibreOffice call costs seconds of start-up, a batch pays it once. Batches run on the workers that first
// need them; a worker whose batch another worker is converting starts the next batch meanwhile, so the cores
// convert side by side.
class LegacyBatches {
public:
    // stopped: once true, LibreOffice calls end at once and no more start.
    LegacyBatches(const std::vector<fs::path>& paths, int threads, office::ConversionControl control,
                  const office::ReadOptions& options, const std::atomic<bool>& stopped)
        : m_control(std::move(control)) {
        m_control.stopped = [&stopped, also = std::move(m_control.stopped)] {
            return stopped.load() || (also && also());
        };
        std::vector<fs::path> legacy;
        for (const fs::path& p : paths)
            if (!p.empty() && office::needsConverter(p, options)) {
                std::error_code ec;
                const fs::path absolute = fs::absolute(p, ec);
                if (!ec && m_where.find(absolute.string()) == m_where.end()) {
                    m_where.emplace(absolute.string(), std::pair<std::size_t, std::size_t>{});
                    legacy.push_back(absolute);
                }
            }
        if (legacy.empty())
            return;
        m_folder = std::make_unique<PrivateTempFolder>("tabvance-ahead");
        if (!m_folder->created()) { // without it every file converts alone
            m_where.clear();
            return;
        }
        const std::size_t size = std::clamp<std::size_t>(
            (legacy.size() + threads - 1) / static_cast<std::size_t>(threads), 1, 100);
        for (std::size_t i = 0; i < legacy.size(); ++i) {
            if (i % size == 0)
                m_batches.emplace_back();
            m_where[legacy[i].string()] = {m_batches.size() - 1, m_batches.back().inputs.size()};
            m_batches.back().inputs.push_back(legacy[i]);
        }
    }
    LegacyBatches(const LegacyBatches&) = delete;
    LegacyBatches& operator=(const LegacyBatches&) = delete;

    bool any() const { return !m_batches.empty(); }

    office::Conversion convert(const fs::path& absolute) {
        std::unique_lock lock(m_mutex);
        const auto at = m_where.find(absolute.string());
        if (at == m_where.end()) {
            lock.unlock();
            return single(absolute);
        }
        const auto [b, position] = at->second;
        while (!m_batches[b].done) {
            std::size_t next = b;
            if (m_batches[b].started)
                while (next < m_batches.size() && m_batches[next].started)
                    ++next;
            if (next < m_batches.size()) {
                m_batches[next].started = true;
                lock.unlock();
                std::vector<office::Conversion> results = convertBatch(next);
                lock.lock();
                m_batches[next].results = std::move(results);
                m_batches[next].done = true;
                m_done.notify_all();
            } else {
                m_done.wait(lock);
            }
        }
        office::Conversion result = m_batches[b].results[position];
        lock.unlock();
        // A file the batch could not convert gets the call of its own that a sequential run
        // makes, and so the same error (a batch's log would speak of another file); unless the
        // error is its own already (LibreOffice hung or died on it, or the run stopped).
        return result.output.empty() && !result.final ? single(absolute) : result;
    }

private:
    struct Batch {
        std::vector<fs::path> inputs;
        std::vector<office::Conversion> results;
        bool started = false;
        bool done = false;
    };

    std::vector<office::Conversion> convertBatch(std::size_t b) {
        try {
            std::vector<office::Conversion> results = office::convertLegacy(
                m_batches[b].inputs, m_folder->path() / ("batch" + std::to_string(b)), m_control);
            results.resize(m_batches[b].inputs.size());
            return results;
        } catch (const std::exception&) {
            return std::vector<office::Conversion>(m_batches[b].inputs.size()); // each converts alone
        }
    }

    office::Conversion single(const fs::path& absolute) {
        std::size_t n;
        {
            std::lock_guard lock(m_mutex);
            n = ++m_singles;
        }
        // Only installed as a converter once the private folder exists (see any()).
        const std::vector<office::Conversion> results =
            office::convertLegacy({absolute}, m_folder->path() / ("single" + std::to_string(n)), m_control);
        return results.empty() ? office::Conversion{{}, "no result"} : results.front();
    }

    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<Batch> m_batches;
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> m_where;
    std::unique_ptr<PrivateTempFolder> m_folder; // set once there are legacy files
    std::size_t m_singles = 0;
    office::ConversionControl m_control;
};

} // namespace

struct ReadAhead::State {
    enum class Slot { Waiting, Reading, Ready, Taken };
    struct Entry {
        Slot slot = Slot::Waiting;
        std::optional<office::Document> document;
        std::exception_ptr error;
        std::size_t bytes = 0; // what the document holds, while it is held
    };

    std::vector<fs::path> paths;
    DocumentReader reader;
    std::size_t threads = 1;
    std::size_t window = 1;
    std::size_t windowBytes = 0;
    std::function<bool()> pass;       // while the run waits; false: give up
    std::atomic<bool> stopped{false}; // LibreOffice calls end at once, none start
    std::unique_ptr<LegacyBatches> legacy;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
    std::size_t next = 0;    // the entry the run takes next
    std::size_t started = 0; // entries before this one are taken or being read
    std::size_t held = 0;    // the bytes of the documents read and not yet taken
    bool stop = false;

    bool workToStart() const {
        if (started >= entries.size() || started >= next + window)
            return false;
        return started < next + threads || held < windowBytes;
    }

    // Hands the entry's document over (or drops it), no longer counting it as held.
    std::optional<office::Document> release(Entry& entry) {
        held -= entry.bytes;
        entry.bytes = 0;
        std::optional<office::Document> document = std::move(entry.document);
        entry.document.reset();
        entry.error = nullptr;
        entry.slot = Slot::Taken;
        return document;
    }

    void work() {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [&] { return stop || workToStart(); });
            if (stop)
                return;
            const std::size_t i = started++;
            Entry& entry = entries[i];
            if (entry.slot != Slot::Waiting || paths[i].empty())
                continue;
            entry.slot = Slot::Reading;
            lock.unlock();
            std::optional<office::Document> document;
            std::exception_ptr error;
            try {
                document = reader(paths[i]);
            } catch (...) {
                error = std::current_exception();
            }
            // Counted before the lock is taken: a large table's cells are many to walk.
            const std::size_t bytes = document ? heldBytes(*document) : 0;
            lock.lock();
            if (entry.slot == Slot::Reading) { // else the run passed over it meanwhile
                entry.bytes = bytes;
                held += bytes;
                entry.document = std::move(document);
                entry.error = error;
                entry.slot = Slot::Ready;
            }
            changed.notify_all();
        }
    }
};

ReadAhead::ReadAhead(std::vector<fs::path> paths, int threads, Window window,
                     office::ConversionControl conversions, office::ReadOptions options)
    : ReadAhead(std::move(paths), DocumentReader{}, threads, window, std::move(conversions),
                std::move(options)) {}

ReadAhead::ReadAhead(std::vector<fs::path> paths, DocumentReader reader, int threads, Window window)
    : ReadAhead(std::move(paths), std::move(reader), threads, window, office::ConversionControl{}, {}) {}

ReadAhead::ReadAhead(std::vector<fs::path> paths, DocumentReader reader, int threads, Window window,
                     office::ConversionControl conversions, office::ReadOptions options)
    : m_state(std::make_shared<State>()) {
    threads = std::max(1, threads);
    State& s = *m_state;
    if (!reader) {
        s.legacy =
            std::make_unique<LegacyBatches>(paths, threads, std::move(conversions), options, s.stopped);
        LegacyBatches* legacy = s.legacy->any() ? s.legacy.get() : nullptr;
        options.convert = nullptr;
        if (legacy)
            options.convert = [legacy](const fs::path& absolute) { return legacy->convert(absolute); };
        reader = [options = std::move(options)](const fs::path& path) {
            return office::readDocument(path, options);
        };
    }
    s.paths = std::move(paths);
    s.reader = std::move(reader);
    s.threads = static_cast<std::size_t>(threads);
    s.window = static_cast<std::size_t>(std::max(1, window.documents));
    s.windowBytes = window.heldBytes;
    s.entries.resize(s.paths.size());
    m_workers.reserve(static_cast<std::size_t>(threads));
    for (int i = 0; i < threads; ++i)
        m_workers.emplace_back([state = m_state] { state->work(); });
}

ReadAhead::~ReadAhead() {
    m_state->stopped = true; // a worker in the middle of a batch of conversions ends it now
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->changed.notify_all();
    for (std::thread& t : m_workers)
        t.join();
}

void ReadAhead::whileWaiting(std::function<bool()> pass) {
    std::lock_guard lock(m_state->mutex);
    m_state->pass = std::move(pass);
}

namespace {

[[noreturn]] void throwStopped(const fs::path& path) {
    throw Error(path.filename().string() + " was not read: the export was stopped");
}

} // namespace

office::Document ReadAhead::readHere(const fs::path& path) {
    const std::shared_ptr<State> state = m_state;
    if (!state->pass)
        return state->reader(path);
    // Beside the run's thread, which keeps passing events while it waits.
    std::future<office::Document> job =
        std::async(std::launch::async, [state, path] { return state->reader(path); });
    while (job.wait_for(kPassEvery) != std::future_status::ready)
        if (!state->pass()) {
            state->stopped = true;
            job.wait(); // short: its conversions end at once
            throwStopped(path);
        }
    return job.get();
}

office::Document ReadAhead::read(const fs::path& path) {
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    // The next entry, or a later one when the run passed over documents it could not open.
    std::size_t i = s.next;
    const std::size_t end = std::min(s.entries.size(), s.next + s.window);
    while (i < end && s.paths[i] != path)
        ++i;
    if (path.empty() || i >= end) {
        lock.unlock();
        return readHere(path);
    }
    for (std::size_t k = s.next; k < i; ++k) // documents the run passed over
        s.release(s.entries[k]);
    s.next = i + 1;
    s.started = std::max(s.started, s.next);
    State::Entry& entry = s.entries[i];
    if (entry.slot == State::Slot::Waiting) { // no worker has got to it: read it here
        entry.slot = State::Slot::Taken;
        s.changed.notify_all();
        lock.unlock();
        return readHere(path);
    }
    const auto ready = [&] { return entry.slot == State::Slot::Ready; };
    if (!s.pass)
        s.changed.wait(lock, ready);
    while (!s.changed.wait_for(lock, kPassEvery, ready)) {
        lock.unlock();
        const bool go = s.pass();
        lock.lock();
        if (!go) {
            s.stopped = true;
            throwStopped(path);
        }
    }
    const std::exception_ptr error = entry.error;
    std::optional<office::Document> document = s.release(entry);
    s.changed.notify_all();
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
    return std::move(*document);
}

DocumentReader ReadAhead::reader() {
    return [this](const fs::path& path) { return read(path); };
}

int ReadAhead::defaultThreads() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace tabvance
