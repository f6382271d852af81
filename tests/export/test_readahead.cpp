#include <algorithm>
#include "exporthost.h"
#include "tests/support/scopedenv.h"

#include "export/readahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>

using namespace tabvance;
namespace fs = std::filesystem;

namespace {

// A reader whose document text is the file name; names beginning with "bad" fail with a
// message naming them, as the document engine's errors do.
struct NameReader {
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::multiset<std::string> read;

    DocumentReader reader() {
        return [this](const fs::path& path) {
            ++calls;
            {
                std::lock_guard lock(mutex);
                read.insert(path.filename().string());
            }
            const std::string name = path.filename().string();
            if (name.rfind("bad", 0) == 0)
                throw Error(name + " is not a Word document: the file is not a ZIP package");
            return office::Document{name + "\r", {}, {}, {}, {}};
        };
    }
};

std::vector<fs::path> names(std::initializer_list<const char*> list) {
    std::vector<fs::path> paths;
    for (const char* n : list)
        paths.emplace_back(std::string("/docs/") + n);
    return paths;
}

// A list of `count` documents, d0.docx, d1.docx, ...
std::vector<fs::path> numbered(int count) {
    std::vector<fs::path> paths;
    for (int i = 0; i < count; ++i)
        paths.emplace_back("/docs/d" + std::to_string(i) + ".docx");
    return paths;
}

// What reading the list through a reader gives, in order: each text or error message.
std::vector<std::string> consume(const std::vector<fs::path>& paths, const DocumentReader& reader) {
    std::vector<std::string> out;
    for (const fs::path& p : paths) {
        try {
            out.push_back(reader(p).text);
        } catch (const Error& e) {
            out.push_back(std::string("error: ") + e.what());
        }
    }
    return out;
}

struct Shape {
    int threads;
    int window;
};

class ReadAheadOrder : public ::testing::TestWithParam<Shape> {};

TEST_P(ReadAheadOrder, HandsOverInListOrderWithEachFailureAtItsTurn) {
    const std::vector<fs::path> paths =
        names({"a.docx", "b.docx", "bad1.docx", "c.docx", "d.docx", "bad2.docx", "e.docx", "f.docx", "g.docx",
               "h.docx", "a.docx"});
    NameReader plain;
    const std::vector<std::string> expected = consume(paths, plain.reader());

    NameReader source;
    ReadAhead ahead(paths, source.reader(), GetParam().threads, GetParam().window);
    EXPECT_EQ(consume(paths, ahead.reader()), expected);
    EXPECT_EQ(source.calls.load(), static_cast<int>(paths.size())) << "every document is read once";
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReadAheadOrder,
                         ::testing::Values(Shape{1, 1}, Shape{1, 4}, Shape{2, 1}, Shape{2, 4}, Shape{4, 2},
                                           Shape{8, 32}));

// Whether the thread `tid` of this process sleeps (waits on a lock or a condition), read from
// /proc without allocating: the asking thread must not hold the allocator's lock meanwhile.
bool threadSleeps(pid_t tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true; // gone
    char line[512];
    const ssize_t n = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (n <= 0)
        return true;
    line[n] = '\0';
    const char* name = std::strrchr(line, ')'); // the state follows the thread's name
    return name && name[1] == ' ' && name[2] == 'S';
}

// A reader of d0.docx, d1.docx, ... that records, as each read begins, how many documents the
// run had asked for by then and how many reads had ended. The test waits on it for the reads
// that fill the window to end and for the reading threads to settle, then asks for the next
// document: a read-ahead that keeps to its window is then waiting, and one that runs past it
// has begun the next read before the run asked.
class PacedReader {
public:
    struct Begun {
        int document = -1;
        int asked = 0; // documents the run had begun to take
        int ended = 0; // reads that had ended
    };

    explicit PacedReader(std::size_t textBytes = 1) : m_textBytes(textBytes) {}

    DocumentReader reader() {
        return [this](const fs::path& path) {
            ++m_reading;
            const std::string name = path.stem().string();
            {
                std::lock_guard lock(m_mutex);
                m_begun.push_back({std::stoi(name.substr(1)), m_asked, m_ended});
                m_threads.insert(static_cast<pid_t>(::syscall(SYS_gettid)));
            }
            std::string text(m_textBytes, 'x');
            text.back() = '\r';
            office::Document document{std::move(text), {}, {}, {}, {}};
            {
                std::lock_guard lock(m_mutex);
                ++m_ended;
            }
            --m_reading;
            m_changed.notify_all();
            return document;
        };
    }

    // Waits until `reads` reads have ended and every thread that has read is asleep outside the
    // reader; false when that does not come within a minute (a read-ahead that stalls).
    bool waitForReads(int reads) {
        std::set<pid_t> threads;
        {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return m_ended >= reads; }))
                return false;
            threads = m_threads;
        }
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < giveUp) {
            bool asleep = m_reading.load() == 0;
            for (pid_t tid : threads)
                asleep = asleep && threadSleeps(tid);
            if (asleep && m_reading.load() == 0)
                return true;
            std::this_thread::yield();
        }
        return false;
    }
    // The run is about to take its next document.
    void ask() {
        std::lock_guard lock(m_mutex);
        ++m_asked;
    }
    std::vector<Begun> begun() {
        std::lock_guard lock(m_mutex);
        return m_begun;
    }

private:
    std::size_t m_textBytes;
    std::atomic<int> m_reading{0}; // reads begun and not ended
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Begun> m_begun;
    std::set<pid_t> m_threads;
    int m_asked = 0;
    int m_ended = 0;
};

// Takes the documents one by one as a run does, each once the read-ahead has read `ahead`
// documents past the ones taken (its window is full) and rests, and answers what the reader
// recorded.
std::vector<PacedReader::Begun> takeWhenFull(ReadAhead& readAhead, PacedReader& pace,
                                             const std::vector<fs::path>& paths, int ahead) {
    const int count = static_cast<int>(paths.size());
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(pace.waitForReads(std::min(i + ahead, count))) << "before document " << i;
        pace.ask();
        EXPECT_FALSE(readAhead.read(paths[static_cast<std::size_t>(i)]).text.empty());
    }
    return pace.begun();
}

TEST(ReadAhead, NeverHoldsMoreThanTheWindow) {
    const std::vector<fs::path> paths = numbered(40);
    PacedReader pace;
    ReadAhead readAhead(paths, pace.reader(), 4, 3);
    const auto begun = takeWhenFull(readAhead, pace, paths, 3);
    ASSERT_EQ(begun.size(), paths.size()) << "every document is read once";
    for (const PacedReader::Begun& b : begun)
        EXPECT_LT(b.document, b.asked + 3) << "document " << b.document << " was read with " << b.asked
                                           << " asked for: more than 3 read and not taken";
}

TEST(ReadAhead, BeyondOneAThreadHoldsNoMoreThanTheBytesOfItsWindow) {
    const std::vector<fs::path> paths = numbered(40);
    // Documents of 100 KB: the thread's own one, and one more while the one held is under 150 KB.
    PacedReader large(100'000);
    ReadAhead largeAhead(paths, large.reader(), 1, ReadAhead::Window(10, 150'000));
    const auto begun = takeWhenFull(largeAhead, large, paths, 2);
    ASSERT_EQ(begun.size(), paths.size());
    for (const PacedReader::Begun& b : begun) {
        if (b.document > b.asked) { // beyond the thread's own one
            EXPECT_LE(b.ended - b.asked, 1) << "document " << b.document << " was read while "
                                            << b.ended - b.asked << " documents of 100 KB were held";
        }
    }

    // Small documents are read ahead up to the window's count.
    PacedReader small;
    ReadAhead smallAhead(paths, small.reader(), 1, ReadAhead::Window(10, 150'000));
    const auto smallBegun = takeWhenFull(smallAhead, small, paths, 10);
    ASSERT_EQ(smallBegun.size(), paths.size());
    for (const PacedReader::Begun& b : smallBegun)
        EXPECT_LT(b.document, b.asked + 10) << "document " << b.document;
}

TEST(ReadAhead, DocumentsThePassesOverAreDroppedAndStrangersReadAtOnce) {
    const std::vector<fs::path> paths = names({"a.docx", "b.docx", "c.docx", "d.docx"});
    NameReader source;
    ReadAhead ahead(paths, source.reader(), 2, 4);
    EXPECT_EQ(ahead.read(paths[0]).text, "a.docx\r");
    // The run could not open b (its row failed): c is next.
    EXPECT_EQ(ahead.read(paths[2]).text, "c.docx\r");
    // A path that is not in the list (the list changed under the run) is read where it is asked.
    EXPECT_EQ(ahead.read("/elsewhere/x.docx").text, "x.docx\r");
    EXPECT_EQ(ahead.read(paths[3]).text, "d.docx\r");
    // Asking again for a document already taken reads it again rather than serving another.
    EXPECT_EQ(ahead.read(paths[0]).text, "a.docx\r");
}

TEST(ReadAhead, StopsWithDocumentsStillWaiting) {
    const std::vector<fs::path> paths = numbered(100);
    NameReader source;
    {
        ReadAhead ahead(paths, source.reader(), 2, 4);
        ahead.read(paths[0]);
    } // the run stopped early: the destructor must not wait for the rest of the list
    EXPECT_LE(source.calls.load(), 6);
}

// ---- Through the export run --------------------------------------------------------------

struct RunRecord {
    std::vector<std::tuple<int, std::string, std::string>> failures; // step, description, document
    std::vector<QString> captions;
    int progressEnds = 0;
    std::vector<double> progressValues;
    std::vector<std::vector<std::string>> sheets; // name, then A1, A2, B1 of each sheet
    int documents = 0;
    std::set<int> failedDocuments;

    bool operator==(const RunRecord&) const = default;
};

void PrintTo(const RunRecord& r, std::ostream* os) {
    for (const auto& [step, description, document] : r.failures)
        *os << "\n  failure at " << step << ": " << description << " [" << document << "]";
    for (const auto& sheet : r.sheets) {
        *os << "\n  sheet";
        for (const auto& s : sheet)
            *os << " | " << s;
    }
}

RunRecord runWith(const std::vector<QString>& rows, const ExportChoices& choices, int threads) {
    RecordingHost host;
    host.rows = rows;
    host.options = choices;
    ShownInstances shown;
    ExportServices services;
    services.sheetSeed = 1;
    services.readAheadThreads = threads;
    ExportRun exportRun(host, services);
    const ExportSummary summary = exportRun.run();
    RunRecord record;
    for (const Failure& f : host.failures)
        record.failures.emplace_back(f.step, f.description.toStdString(), f.document.toStdString());
    record.captions = host.captions();
    record.progressEnds = host.progressEnds;
    record.progressValues = host.progressValues;
    record.documents = summary.counts.documentsBegun;
    record.failedDocuments = summary.failedDocuments;
    if (summary.result) {
        const office::Workbook& book = summary.result->activeWorkbook();
        for (int i = 0; i < book.sheetCount(); ++i) {
            const office::Worksheet& sheet = book.sheet(i);
            record.sheets.push_back(
                {sheet.name(), textAt(sheet, 0, 0), textAt(sheet, 1, 0), textAt(sheet, 0, 1)});
        }
        summary.result->quit();
    }
    return record;
}

struct ModeCase {
    const char* name;
    ExportChoices choices;
};

class ReadAheadRun : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ReadAheadRun, FailuresProgressAndResultAreThoseOfASequentialRun) {
    testsupport::TempDir dir;
    const std::string table = tableXml({{"h1", "h2"}, {"1", "x,y"}});
    std::vector<QString> rows;
    for (int i = 0; i < 7; ++i)
        rows.push_back(writeDocx(dir, "doc" + std::to_string(i) + ".docx",
                                 paragraphXml("p" + std::to_string(i) + ",a") + table));
    testsupport::writeFile(dir / "broken.docx", std::string("\x01\x02\x00 no package", 14));
    testsupport::writeFile(dir / "damaged.docx", std::string("PK\x03\x04", 4) + std::string(100, 'z'));
    rows.insert(rows.begin() + 2, QString::fromStdString((dir / "broken.docx").string()));
    rows.insert(rows.begin() + 5, QString::fromStdString((dir / "missing.docx").string()));
    rows.insert(rows.begin() + 6, QString::fromStdString((dir / "damaged.docx").string()));
    rows.push_back(rows[0]); // the same file twice
    // A styles part that is not well-formed: only the table layouts read it (for the formats),
    // the text layouts take the document's text alike with or without read-ahead.
    testsupport::DocxBuilder()
        .styles("")
        .part("word/styles.xml", "<w:styles")
        .body(paragraphXml("s,t") + table)
        .write(dir / "styles.docx");
    rows.push_back(QString::fromStdString((dir / "styles.docx").string()));

    const RunRecord sequential = runWith(rows, GetParam().choices, 0);
    ASSERT_GE(sequential.failures.size(), 3u) << "the broken documents must fail";
    const bool stylesFailed =
        std::any_of(sequential.failures.begin(), sequential.failures.end(),
                    [](const auto& f) { return std::get<1>(f).find("styles.xml") != std::string::npos; });
    EXPECT_EQ(stylesFailed, GetParam().choices.tablesOnly);
    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        EXPECT_EQ(runWith(rows, GetParam().choices, threads), sequential);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ReadAheadRun,
                         ::testing::Values(ModeCase{"TablesSingleSheet", choicesFor(true, true)},
                                           ModeCase{"TablesPerTable", choicesFor(true, false)},
                                           ModeCase{"TextSingleSheet", choicesFor(false, true)},
                                           ModeCase{"TextPerFile", choicesFor(false, false)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Legacy files go through LibreOffice in batches; a file the batch cannot convert is reported
// exactly as a sequential run reports it.
TEST(ReadAheadLegacy, BatchedConversionsMatchASequentialRun) {
    if (!office::libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    testsupport::TempDir dir;
    std::vector<QString> rows;
    const auto rtf = [&](const std::string& name, const std::string& text) {
        testsupport::writeFile(dir / name,
                               "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 " + text + "\\par}");
        rows.push_back(QString::fromStdString((dir / name).string()));
    };
    rtf("one.rtf", "first,1");
    testsupport::writeFile(dir / "encrypted.doc",
                           std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(600, '\0'));
    rows.push_back(QString::fromStdString((dir / "encrypted.doc").string()));
    rtf("two.rtf", "second,2");
    rows.push_back(writeDocx(dir, "three.docx", paragraphXml("third,3")));
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) % 256);
    testsupport::writeFile(dir / "garbage.doc", garbage);
    rows.push_back(QString::fromStdString((dir / "garbage.doc").string()));
    rtf("four.rtf", "fourth,4");

    const ExportChoices choices = choicesFor(false, false);
    const RunRecord sequential = runWith(rows, choices, 0);
    ASSERT_GE(sequential.sheets.size(), 4u) << "the three RTF files and the .docx";
    EXPECT_EQ(runWith(rows, choices, 2), sequential);
}

// The same with a stand-in for LibreOffice that converts only files beginning with "GOOD" and
// names the last file of its call in its log, as LibreOffice does: a file that fails inside a
// batch must still be reported with the log of a call of its own.
TEST(ReadAheadLegacy, AFileTheBatchCannotConvertIsReportedAsAlone) {
    testsupport::TempDir dir;
    const fs::path script = dir / "soffice";
    testsupport::writeFile(script, "#!/bin/sh\n"
                                   "out=; prev=; last=\n"
                                   "for a in \"$@\"; do\n"
                                   "  [ \"$prev\" = --outdir ] && out=$a\n"
                                   "  prev=$a\n"
                                   "  case \"$a\" in -*) continue ;; esac\n"
                                   "  [ -f \"$a\" ] || continue\n"
                                   "  last=$a\n"
                                   "  if [ \"$(head -c 4 \"$a\")\" = GOOD ]; then\n"
                                   "    stem=$(basename \"$a\"); cp \"$FAKE_DOCX\" \"$out/${stem%.*}.docx\"\n"
                                   "  fi\n"
                                   "done\n"
                                   "echo \"cannot convert $(basename \"$last\")\"\n");
    fs::permissions(script, fs::perms::owner_all);
    testsupport::DocxBuilder().body(paragraphXml("converted,text")).write(dir / "converted.docx");
    const testsupport::ScopedEnv soffice("TABVANCE_SOFFICE", script.string());
    const testsupport::ScopedEnv fakeDocx("FAKE_DOCX", (dir / "converted.docx").string());

    std::vector<QString> rows;
    const auto legacy = [&](const std::string& name, bool good) {
        testsupport::writeFile(dir / name, std::string(good ? "GOOD" : "BAD!") + std::string(64, '\0'));
        rows.push_back(QString::fromStdString((dir / name).string()));
    };
    legacy("good1.doc", true);
    legacy("bad1.doc", false);
    legacy("good2.rtf", true);
    rows.push_back(writeDocx(dir, "plain.docx", paragraphXml("plain,text")));
    legacy("bad2.doc", false);
    legacy("good3.wpd", true);

    const ExportChoices choices = choicesFor(false, false);
    const RunRecord sequential = runWith(rows, choices, 0);
    ASSERT_EQ(sequential.sheets.size(), 5u) << "Sheet1 and one a converted or plain document";
    ASSERT_EQ(sequential.failures.size(), 2u);
    EXPECT_NE(std::get<1>(sequential.failures[0]).find("cannot convert bad1.doc"), std::string::npos)
        << std::get<1>(sequential.failures[0]);
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        EXPECT_EQ(runWith(rows, choices, threads), sequential);
    }
}

} // namespace
