// Saving a workbook: .xlsx through libxlsxwriter, one sheet as .csv. Both write a temporary
// file beside the target and rename it over the target only when it is complete.

#include "office/workbook/workbook.h"
#include "office/workbook/dates.h"
#include "office/workbook/package.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <new>
#include <fcntl.h>
#include <ostream>
#include <random>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace tabvance::office {

namespace {

namespace fs = std::filesystem;
using detail::cannotSave;
using detail::escapeCharacterCodes;
using detail::ReplaceWhenComplete;

// What libxlsxwriter holds of a sheet it keeps in memory until the workbook is closed, as
// heaptrack measured it (libxlsxwriter 1.1.4): a cell about 130 bytes with its share of the
// shared strings, a row 50, the sheet itself 7 KB.
std::size_t heldInMemory(const detail::CellStore& store) {
    std::size_t rows = 0;
    for (int r = 0; r < store.rowSlots(); ++r)
        rows += store.row(r).empty() ? 0 : 1;
    return store.cellCount() * 130 + rows * 50 + 7 * 1024;
}

// How a sheet goes to libxlsxwriter. Held: its cells in libxlsxwriter's memory until the workbook
// is closed, the text in the shared strings. ToFile: streamed, each row written out as the next
// begins into a temporary file. ToMemory: streamed the same way into a buffer of ours, which holds
// the sheet's XML, about half of what libxlsxwriter holds of the same cells, without an open file.
enum class SheetMode { Held, ToFile, ToMemory };

// The first write that failed among the temporary files of the save in hand. libxlsxwriter
// writes every part of the package into a temporary file before it packs it and never checks
// those writes: a temporary folder that filled up made a workbook of empty and cut parts, saved
// as if nothing had happened. The save sets the one of its thread while it runs.
struct TempFailure {
    std::string cause; // empty while every write went
};
thread_local TempFailure* t_tempFailure = nullptr;

void noteTempFailure(TempFailure* failure, std::string cause) {
    if (failure && failure->cause.empty())
        failure->cause = std::move(cause);
}

class NotingTempFailures {
public:
    explicit NotingTempFailures(TempFailure& failure) : m_previous(t_tempFailure) {
        t_tempFailure = &failure;
    }
    ~NotingTempFailures() { t_tempFailure = m_previous; }
    NotingTempFailures(const NotingTempFailures&) = delete;
    NotingTempFailures& operator=(const NotingTempFailures&) = delete;

private:
    TempFailure* m_previous;
};

// A FILE over a stream's own read, write, seek and close (static members of Stream), buffered
// in `buffer`, which must outlive the FILE.
template <class Stream>
std::FILE* cookieFile(Stream* stream, char* buffer, std::size_t size) {
    cookie_io_functions_t io{};
    io.read = &Stream::read;
    io.write = &Stream::write;
    io.seek = &Stream::seek;
    io.close = &Stream::close;
    std::FILE* file = ::fopencookie(stream, "w+", io);
    if (file)
        std::setvbuf(file, buffer, _IOFBF, size);
    return file;
}

// An unnamed temporary file behind a FILE of ours, which notes a failed write for the save that
// made it. What libxlsxwriter's own temporary files are, in the same folder, with the same 4 KB
// buffer; the FILE frees it when closed.
class TempFile {
public:
    // In the folder libxlsxwriter would choose: the one it is given, else TMP, TEMP, TMPDIR,
    // else /tmp, the first in which a file can be made.
    static std::FILE* open(const char* folder) {
        std::vector<std::string> folders;
        if (folder && *folder)
            folders.emplace_back(folder);
        for (const char* name : {"TMP", "TEMP", "TMPDIR"})
            if (const char* value = std::getenv(name); value && *value)
                folders.emplace_back(value);
        folders.emplace_back(P_tmpdir);
        for (const std::string& candidate : folders) {
            const int fd = unnamedFile(candidate);
            if (fd < 0)
                continue;
            auto* file = new (std::nothrow) TempFile(fd, candidate);
            std::FILE* stream = file ? cookieFile(file, file->m_buffer, sizeof file->m_buffer) : nullptr;
            if (stream)
                return stream;
            delete file;
            ::close(fd);
            errno = ENOMEM;
            return nullptr;
        }
        return nullptr;
    }

private:
    TempFile(int fd, std::string folder) : m_fd(fd), m_folder(std::move(folder)), m_failure(t_tempFailure) {}

    static int unnamedFile(const std::string& folder) {
        int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
            return fd;
        std::string name = folder + "/.tabvance-XXXXXX"; // a file system without unnamed files
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
        return fd;
    }

    template <class Stream>
    friend std::FILE* cookieFile(Stream*, char*, std::size_t);
    static TempFile& of(void* cookie) { return *static_cast<TempFile*>(cookie); }

    static ssize_t read(void* cookie, char* buf, std::size_t size) {
        ssize_t n;
        while ((n = ::read(of(cookie).m_fd, buf, size)) < 0 && errno == EINTR) {
        }
        return n;
    }
    static ssize_t write(void* cookie, const char* buf, std::size_t size) {
        TempFile& f = of(cookie);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(f.m_fd, buf + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : ENOSPC;
                noteTempFailure(f.m_failure, "a temporary file in " + f.m_folder +
                                                 " could not be written: " + std::strerror(error));
                errno = error;
                return 0;
            }
            done += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }
    static int seek(void* cookie, off64_t* offset, int whence) {
        const off64_t at = ::lseek64(of(cookie).m_fd, *offset, whence);
        if (at < 0)
            return -1;
        *offset = at;
        return 0;
    }
    static int close(void* cookie) {
        TempFile* f = &of(cookie);
        const int rc = ::close(f->m_fd);
        delete f;
        return rc;
    }

    int m_fd;
    std::string m_folder;
    TempFailure* m_failure;
    char m_buffer[4096];
};

// A FILE whose bytes live in memory, for libxlsxwriter to stream a sheet into and to read back
// when it puts the sheet into the package; it closes the FILE after reading it.
class MemoryStream {
public:
    MemoryStream() = default;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    ~MemoryStream() { closeFile(); }

    // A small buffer of its own: glibc would give each FILE 8 KB, and without one it reads such a
    // FILE back a byte at a time.
    std::FILE* open() {
        m_file = cookieFile(this, m_buffer, sizeof m_buffer);
        return m_file;
    }
    // Once the sheet is written, its bytes take no more room than they need.
    void complete() {
        std::fflush(m_file);
        m_bytes.shrink_to_fit();
    }
    // Closes the FILE unless libxlsxwriter did.
    void closeFile() {
        if (m_file)
            std::fclose(m_file); // clears m_file through close()
    }

private:
    template <class Stream>
    friend std::FILE* cookieFile(Stream*, char*, std::size_t);
    static MemoryStream& of(void* cookie) { return *static_cast<MemoryStream*>(cookie); }

    static ssize_t read(void* cookie, char* buf, std::size_t size) {
        MemoryStream& s = of(cookie);
        const std::size_t n = s.m_pos < s.m_bytes.size() ? std::min(size, s.m_bytes.size() - s.m_pos) : 0;
        std::memcpy(buf, s.m_bytes.data() + s.m_pos, n);
        s.m_pos += n;
        return static_cast<ssize_t>(n);
    }
    static ssize_t write(void* cookie, const char* buf, std::size_t size) {
        MemoryStream& s = of(cookie);
        try {
            if (s.m_pos == s.m_bytes.size()) {
                s.m_bytes.append(buf, size);
            } else {
                if (s.m_pos + size > s.m_bytes.size())
                    s.m_bytes.resize(s.m_pos + size);
                std::memcpy(s.m_bytes.data() + s.m_pos, buf, size);
            }
        } catch (const std::bad_alloc&) {
            noteTempFailure(s.m_failure, "out of memory");
            errno = ENOMEM;
            return 0; // the stream's error, as for a full disk
        }
        s.m_pos += size;
        return static_cast<ssize_t>(size);
    }
    static int seek(void* cookie, off64_t* offset, int whence) {
        MemoryStream& s = of(cookie);
        const off64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<off64_t>(s.m_pos)
                                                  : static_cast<off64_t>(s.m_bytes.size());
        if (*offset < -base) {
            errno = EINVAL;
            return -1;
        }
        s.m_pos = static_cast<std::size_t>(base + *offset);
        *offset = static_cast<off64_t>(s.m_pos);
        return 0;
    }
    static int close(void* cookie) {
        MemoryStream& s = of(cookie);
        s.m_file = nullptr;
        std::string().swap(s.m_bytes);
        return 0;
    }

    std::FILE* m_file = nullptr;
    std::string m_bytes;
    std::size_t m_pos = 0;
    TempFailure* m_failure = t_tempFailure;
    char m_buffer[256];
};

// Open files kept free for the rest of the program while a save holds one a streamed sheet.
constexpr std::size_t kSpareDescriptors = 256;

std::size_t openDescriptors() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir))
            count += entry->d_name[0] != '.' ? 1 : 0;
        ::closedir(dir);
    }
    return count;
}

// How many sheets may be streamed at once: each holds a temporary file open until the workbook
// is closed. The soft limit on open files (often 1,024) is raised towards the hard limit when
// more are wanted, as a program that needs many files is expected to do.
std::size_t streamableSheets(std::size_t wanted) {
    rlimit limit{};
    if (wanted == 0 || ::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    const std::size_t open = openDescriptors();
    const rlim_t needed = open + wanted + kSpareDescriptors;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed && limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? needed : std::min(needed, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY)
        return wanted;
    return limit.rlim_cur > open + kSpareDescriptors
               ? std::min<std::size_t>(wanted, limit.rlim_cur - open - kSpareDescriptors)
               : 0;
}

std::optional<long long> sourceDateEpochOf(const fs::path& target) {
    try {
        return sourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
    } catch (const tabvance::Error& e) {
        throw tabvance::Error(cannotSave(target, e.what()));
    }
}

// ---- .xlsx --------------------------------------------------------------------------------

lxw_color_t lxwColor(std::uint32_t rgb) {
    rgb &= 0xFFFFFF;
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb; // 0 means "unset" to libxlsxwriter
}

std::uint8_t lxwBorder(BorderStyle s) {
    switch (s) {
        case BorderStyle::None:
            return LXW_BORDER_NONE;
        case BorderStyle::Thin:
            return LXW_BORDER_THIN;
        case BorderStyle::Medium:
            return LXW_BORDER_MEDIUM;
        case BorderStyle::Thick:
            return LXW_BORDER_THICK;
        case BorderStyle::Double:
            return LXW_BORDER_DOUBLE;
        case BorderStyle::Dashed:
            return LXW_BORDER_DASHED;
        case BorderStyle::Dotted:
            return LXW_BORDER_DOTTED;
    }
    return LXW_BORDER_NONE;
}

// One side of a cell's border, through that side's pair of libxlsxwriter setters. A side
// without a line sets nothing, so the format keeps libxlsxwriter's "no border" for it.
void setBorder(lxw_format* format, const Border& border, void (*setStyle)(lxw_format*, std::uint8_t),
               void (*setColor)(lxw_format*, lxw_color_t)) {
    if (border.style == BorderStyle::None)
        return;
    setStyle(format, lxwBorder(border.style));
    setColor(format, lxwColor(border.color));
}

// The row a streamed sheet is building: a cell pointer for each of the 16,384 columns, which
// libxlsxwriter writes out and clears as the next row begins. libxlsxwriter would give every
// streamed sheet one of its own for the life of the workbook, 128 KB from calloc, of which a
// sheet touches a page or two, and that glibc clears whole once it serves such blocks from the
// heap; sheets are written one after another, so one buffer serves them all.
class RowBuffer {
public:
    RowBuffer() = default;
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;
    ~RowBuffer() { std::free(m_cells); }

    bool lendTo(lxw_worksheet* ws) {
        if (!m_cells)
            m_cells = static_cast<lxw_cell**>(std::calloc(LXW_COL_MAX, sizeof(lxw_cell*)));
        ws->array = m_cells;
        m_lentTo = ws;
        return m_cells != nullptr;
    }
    // Once the sheet's last row is written out: every pointer is null again.
    void takeBack(lxw_worksheet* ws) {
        ws->array = nullptr;
        m_lentTo = nullptr;
    }
    // The sheet that has it is freed with the workbook, and frees it.
    void lost() {
        if (m_lentTo)
            m_cells = nullptr;
        m_lentTo = nullptr;
    }

private:
    lxw_cell** m_cells = nullptr;
    lxw_worksheet* m_lentTo = nullptr;
};

class XlsxWriter {
    // A streamed sheet's file, from the first write to the moment libxlsxwriter packs the sheet
    // and closes it; none for a sheet libxlsxwriter holds.
    struct SheetStream {
        std::FILE* file = nullptr;
        MemoryStream* memory = nullptr; // the file's bytes, for a sheet streamed into memory
    };

public:
    // releasing: the same workbook for a last save, whose sheets give their cells back as
    // libxlsxwriter takes them; null for a save that leaves the workbook as it is.
    XlsxWriter(const Workbook& book, const fs::path& target, const detail::SaveBounds& bounds,
               Workbook* releasing = nullptr)
        : m_book(book), m_target(target), m_bounds(bounds), m_releasing(releasing) {}

    void write() {
        for (int i = 0; i < m_book.sheetCount(); ++i) {
            const Worksheet& s = m_book.sheet(i);
            std::string problem = m_book.nameProblem(s.name(), &s);
            if (!problem.empty())
                throw tabvance::Error(cannotSave(m_target, problem));
        }
        std::size_t cells = 0;
        for (int i = 0; i < m_book.sheetCount(); ++i)
            cells += m_book.sheet(i).store().cellCount();
        const std::vector<SheetMode> modes = chooseModes();

        ReplaceWhenComplete file(m_target);
        file.closeDescriptor();
        TempFailure tempFailure;
        NotingTempFailures noting(tempFailure);
        lxw_workbook_options options{};
        options.constant_memory = LXW_FALSE;
        options.tmpdir = nullptr;
        // ZIP64 only when a part could pass 4 GB (about 60 bytes of XML a cell at most).
        options.use_zip64 = cells > 60'000'000 ? LXW_TRUE : LXW_FALSE;
        const std::optional<long long> created = sourceDateEpochOf(m_target);
        m_wb = workbook_new_opt(file.temp().c_str(), &options);
        if (!m_wb)
            throw tabvance::Error(cannotSave(m_target, "out of memory"));
        if (created) {
            lxw_doc_properties properties{};
            // libxlsxwriter reads 0 as "now"; the first second after the epoch is the closest
            // time it can state, and the same in every run.
            properties.created = static_cast<std::time_t>(std::max(*created, 1LL));
            if (const lxw_error err = workbook_set_properties(m_wb, &properties); err != LXW_NO_ERROR) {
                lxw_workbook_free(m_wb);
                throw tabvance::Error(cannotSave(m_target, lxw_strerror(err)));
            }
        }
        try {
            std::vector<lxw_worksheet*> added;
            added.reserve(static_cast<std::size_t>(m_book.sheetCount()));
            for (int i = 0; i < m_book.sheetCount(); ++i)
                added.push_back(addSheet(m_book.sheet(i)));
            openStreams(modes);
            for (int i = 0; i < m_book.sheetCount(); ++i) {
                writeSheet(added[static_cast<std::size_t>(i)], m_book.sheet(i), i == m_book.activeIndex(),
                           m_streams[static_cast<std::size_t>(i)]);
                if (m_releasing)
                    m_releasing->sheet(i).releaseCells();
                if (!tempFailure.cause.empty())
                    throw tabvance::Error(cannotSave(m_target, tempFailure.cause));
            }
        } catch (...) {
            m_rowBuffer.lost(); // libxlsxwriter frees it with the sheet that had it
            lxw_workbook_free(m_wb);
            closeStreams(true);
            throw;
        }
        releaseTexts();
        errno = 0;
        lxw_error err = workbook_close(m_wb); // frees the workbook whatever the outcome
        if (!tempFailure.cause.empty()) {
            closeStreams(false);
            throw tabvance::Error(cannotSave(m_target, tempFailure.cause));
        }
        if (err != LXW_NO_ERROR) {
            // libxlsxwriter closed the streams of the sheets it got to; which those are is not
            // told, so only the ones in memory, which know, are closed here.
            closeStreams(false);
            // A file that cannot be written (a full disk, a quota) fails inside the ZIP writer,
            // whose own text ("Zip generic error ZIP_ERRNO") tells the user nothing: the
            // system's reason is the cause.
            const int system = errno;
            const bool file = err == LXW_ERROR_CREATING_XLSX_FILE || err == LXW_ERROR_CREATING_TMPFILE ||
                              err == LXW_ERROR_READING_TMPFILE || err == LXW_ERROR_ZIP_FILE_OPERATION ||
                              err == LXW_ERROR_ZIP_FILE_ADD || err == LXW_ERROR_ZIP_CLOSE;
            throw tabvance::Error(
                cannotSave(m_target, file && system != 0 ? std::strerror(system) : lxw_strerror(err)));
        }
        file.commit();
    }

private:
    // A last save gives the texts back once libxlsxwriter holds copies of all of them, before
    // it writes the file.
    void releaseTexts() {
        if (!m_releasing)
            return;
        m_releasing->releaseTexts();
        std::string().swap(m_text);
    }

    // The sheets libxlsxwriter keeps in memory until the end, in order, while what it holds of
    // them stays under the bound; the others are streamed. Streaming a sheet to a temporary file
    // costs about half a millisecond and some 12 KB however small the sheet, so small workbooks
    // are written from memory alone, large sheets are streamed to files, and a large workbook
    // holds the bound and some 12 KB a sheet streamed to a file, whatever their size. Its small
    // sheets past the bound are streamed into memory, as are the sheets past the open files the
    // system allows.
    std::vector<SheetMode> chooseModes() const {
        std::vector<SheetMode> modes(static_cast<std::size_t>(m_book.sheetCount()), SheetMode::Held);
        std::size_t held = 0, wanted = 0;
        for (int i = 0; i < m_book.sheetCount(); ++i) {
            const std::size_t cost = heldInMemory(m_book.sheet(i).store());
            SheetMode& mode = modes[static_cast<std::size_t>(i)];
            if (cost >= m_bounds.smallestStreamed &&
                (held + cost > m_bounds.heldBytes || cost > m_bounds.largestHeld)) {
                mode = SheetMode::ToFile;
                ++wanted;
            } else if (held + cost > m_bounds.heldBytes) {
                mode = SheetMode::ToMemory;
            } else {
                held += cost;
            }
        }
        std::size_t slots = streamableSheets(wanted);
        for (SheetMode& mode : modes) {
            if (mode != SheetMode::ToFile)
                continue;
            if (slots > 0)
                --slots;
            else
                mode = SheetMode::ToMemory;
        }
        return modes;
    }

    // The file each streamed sheet is written into, opened last sheet first: glibc keeps the
    // open FILEs in a list, newest first, and walks it to close one. libxlsxwriter closes them
    // in sheet order as it packs the sheets, so each is found at the head of the list instead of
    // behind the thousands opened after it (30,000 sheets took 15 s more that way).
    void openStreams(const std::vector<SheetMode>& modes) {
        m_streams.assign(modes.size(), SheetStream{});
        for (std::size_t i = modes.size(); i-- > 0;) {
            SheetStream& stream = m_streams[i];
            if (modes[i] == SheetMode::ToFile) {
                stream.file = lxw_tmpfile(nullptr);
                if (!stream.file)
                    throw tabvance::Error(
                        cannotSave(m_target, std::string("no temporary file could be created: ") +
                                                 std::strerror(errno)));
            } else if (modes[i] == SheetMode::ToMemory) {
                stream.memory = &m_memory.emplace_back();
                stream.file = stream.memory->open();
                if (!stream.file)
                    throw tabvance::Error(cannotSave(m_target, "out of memory"));
            }
        }
    }

    // Closes, first sheet first, the streams that are still open: all of them (files too) when
    // libxlsxwriter never got to close any.
    void closeStreams(bool files) {
        for (SheetStream& stream : m_streams) {
            if (stream.memory)
                stream.memory->closeFile();
            else if (files && stream.file)
                std::fclose(stream.file);
            stream.file = nullptr;
        }
    }

    // Makes a sheet libxlsxwriter holds in memory, still empty, one it streams into `stream`:
    // what it does for a sheet added in constant-memory mode, with a FILE of ours and the save's
    // one row buffer.
    void beginStreamed(lxw_worksheet* ws, const Worksheet& sheet, const SheetStream& stream) {
        if (!m_rowBuffer.lendTo(ws))
            throw tabvance::Error(
                cannotSave(m_target, "sheet " + inQuotes(sheet.name()) + ": out of memory"));
        ws->optimize_tmpfile = stream.file;
        ws->file = stream.file;
        ws->optimize = LXW_TRUE;
    }

    // libxlsxwriter keeps a streamed sheet's last row until the workbook is closed; written out
    // now, the row buffer is empty again and goes to the next streamed sheet. A sheet that wrote
    // no cell is never read back, so its stream is closed here.
    void finishStreamed(lxw_worksheet* ws, SheetStream& stream) {
        lxw_worksheet_write_single_row(ws);
        m_rowBuffer.takeBack(ws);
        if (ws->dim_rowmin == LXW_ROW_MAX) {
            if (stream.memory)
                stream.memory->closeFile();
            else
                std::fclose(stream.file);
            stream.file = ws->optimize_tmpfile = ws->file = nullptr;
        } else if (stream.memory) {
            stream.memory->complete();
        }
    }

    void check(lxw_error err, const Worksheet& sheet, const std::string& where) {
        if (err != LXW_NO_ERROR)
            throw tabvance::Error(
                cannotSave(m_target, "sheet " + inQuotes(sheet.name()) + where + ": " + lxw_strerror(err)));
    }

    lxw_format* format(const Worksheet& sheet, std::uint32_t index, bool forceWrap) {
        if (index == 0 && !forceWrap)
            return nullptr;
        const CellFormat& f = sheet.formatAt(index);
        // Sheets that share a format table share its formats, found by address; equal formats
        // of other tables share one lxw_format as well: libxlsxwriter works out the style
        // index of a format that repeats another one again at every cell that uses it.
        auto key = std::make_pair(&f, forceWrap);
        auto it = m_formats.find(key);
        if (it != m_formats.end())
            return it->second;
        auto same = m_byValue.find(std::make_pair(f, forceWrap));
        if (same != m_byValue.end()) {
            m_formats.emplace(key, same->second);
            return same->second;
        }
        lxw_format* x = workbook_add_format(m_wb);
        if (!x)
            throw tabvance::Error(cannotSave(m_target, "out of memory"));
        if (f.bold)
            format_set_bold(x);
        if (f.italic)
            format_set_italic(x);
        if (f.underline)
            format_set_underline(x, LXW_UNDERLINE_SINGLE);
        if (f.wrap || forceWrap)
            format_set_text_wrap(x);
        if (f.fontColor)
            format_set_font_color(x, lxwColor(*f.fontColor));
        if (f.fill) {
            format_set_pattern(x, LXW_PATTERN_SOLID);
            format_set_bg_color(x, lxwColor(*f.fill));
        }
        switch (f.hAlign) {
            case HAlign::General:
                break;
            case HAlign::Left:
                format_set_align(x, LXW_ALIGN_LEFT);
                break;
            case HAlign::Center:
                format_set_align(x, LXW_ALIGN_CENTER);
                break;
            case HAlign::Right:
                format_set_align(x, LXW_ALIGN_RIGHT);
                break;
            case HAlign::Justify:
                format_set_align(x, LXW_ALIGN_JUSTIFY);
                break;
        }
        switch (f.vAlign) {
            case VAlign::Bottom:
                break;
            case VAlign::Center:
                format_set_align(x, LXW_ALIGN_VERTICAL_CENTER);
                break;
            case VAlign::Top:
                format_set_align(x, LXW_ALIGN_VERTICAL_TOP);
                break;
        }
        setBorder(x, f.top, format_set_top, format_set_top_color);
        setBorder(x, f.bottom, format_set_bottom, format_set_bottom_color);
        setBorder(x, f.left, format_set_left, format_set_left_color);
        setBorder(x, f.right, format_set_right, format_set_right_color);
        if (!f.numberFormat.empty())
            format_set_num_format(x, f.numberFormat.c_str());
        m_formats.emplace(key, x);
        m_byValue.emplace(std::make_pair(f, forceWrap), x);
        return x;
    }

    lxw_worksheet* addSheet(const Worksheet& sheet) {
        lxw_worksheet* ws = workbook_add_worksheet(m_wb, sheet.name().c_str());
        if (!ws)
            throw tabvance::Error(cannotSave(
                m_target, "sheet " + inQuotes(sheet.name()) + ": " +
                              lxw_strerror(workbook_validate_sheet_name(m_wb, sheet.name().c_str()))));
        return ws;
    }

    void writeSheet(lxw_worksheet* ws, const Worksheet& sheet, bool active, SheetStream& stream) {
        const detail::CellStore& store = sheet.store();
        if (stream.file)
            beginStreamed(ws, sheet, stream);

        // Points to pixels at 96 dpi; Excel's widest column is 255 characters (1,790 px).
        auto pixels = [&](int c) {
            return static_cast<std::uint32_t>(
                std::clamp(std::round(*store.widths[c] * 96.0 / 72.0), 0.0, 1790.0));
        };
        // Neighbouring columns of one width are one range, as Excel writes them: libxlsxwriter
        // spends as much on a column's record as on a hundred cells.
        const int widthCount = static_cast<int>(store.widths.size());
        for (int c = 0; c < widthCount;) {
            if (!store.widths[c]) {
                ++c;
                continue;
            }
            const std::uint32_t px = pixels(c);
            int last = c;
            while (last + 1 < widthCount && store.widths[last + 1] && pixels(last + 1) == px)
                ++last;
            check(worksheet_set_column_pixels(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(last), px,
                                              nullptr),
                  sheet, ", column " + columnName(c));
            c = last + 1;
        }

        std::vector<Merge> merges = sheet.merges();
        std::sort(merges.begin(), merges.end(), [](const Merge& a, const Merge& b) {
            return a.firstRow != b.firstRow ? a.firstRow < b.firstRow : a.firstCol < b.firstCol;
        });
        if (stream.file) {
            writeRowsInOrder(ws, sheet, merges);
            finishStreamed(ws, stream);
        } else {
            writeRows(ws, sheet, merges);
        }

        CellRef a = sheet.activeCell();
        worksheet_set_selection(ws, static_cast<lxw_row_t>(a.row), static_cast<lxw_col_t>(a.col),
                                static_cast<lxw_row_t>(a.row), static_cast<lxw_col_t>(a.col));
        if (active)
            worksheet_activate(ws);
    }

    // The merge's format: the anchor's, wrapped when its text runs over several lines.
    lxw_format* mergeFormat(const Worksheet& sheet, const Merge& m) {
        CellView anchor = sheet.view(m.firstRow, m.firstCol);
        bool wrap = anchor.kind == CellValue::Kind::Text && anchor.text.find('\n') != std::string_view::npos;
        return format(sheet, anchor.format, wrap);
    }

    void mergeRange(lxw_worksheet* ws, const Worksheet& sheet, const Merge& m, lxw_format* format) {
        check(worksheet_merge_range(ws, static_cast<lxw_row_t>(m.firstRow),
                                    static_cast<lxw_col_t>(m.firstCol), static_cast<lxw_row_t>(m.lastRow),
                                    static_cast<lxw_col_t>(m.lastCol), "", format),
              sheet,
              ", merged cells " + cellName({m.firstRow, m.firstCol}) + ":" +
                  cellName({m.lastRow, m.lastCol}));
    }

    void writeCell(lxw_worksheet* ws, const Worksheet& sheet, int r, const detail::Cell& c) {
        lxw_error err = LXW_NO_ERROR;
        const auto rr = static_cast<lxw_row_t>(r);
        const auto cc = static_cast<lxw_col_t>(c.col);
        switch (c.kind) {
            case CellValue::Kind::Text: {
                std::string_view t = sheet.store().pool()->get(c.text);
                escapeCharacterCodes(t, m_text);
                bool wrap = t.find('\n') != std::string_view::npos;
                err = worksheet_write_string(ws, rr, cc, m_text.c_str(), format(sheet, c.format, wrap));
                break;
            }
            case CellValue::Kind::Number:
                err = worksheet_write_number(ws, rr, cc, c.number, format(sheet, c.format, false));
                break;
            case CellValue::Kind::Boolean:
                err = worksheet_write_boolean(ws, rr, cc, c.number != 0, format(sheet, c.format, false));
                break;
            case CellValue::Kind::Empty:
                err = worksheet_write_blank(ws, rr, cc, format(sheet, c.format, false));
                break;
        }
        if (err != LXW_NO_ERROR)
            check(err, sheet, ", cell " + cellName({r, c.col}));
    }

    // A sheet kept in memory: each merge before the first row it covers (libxlsxwriter fills
    // its cells with the anchor's format), then the cells, which write over that filling.
    void writeRows(lxw_worksheet* ws, const Worksheet& sheet, const std::vector<Merge>& merges) {
        const detail::CellStore& store = sheet.store();
        std::size_t nextMerge = 0;
        auto writeMergesUpTo = [&](long long row) {
            for (; nextMerge < merges.size() && merges[nextMerge].firstRow <= row; ++nextMerge)
                mergeRange(ws, sheet, merges[nextMerge], mergeFormat(sheet, merges[nextMerge]));
        };
        for (int r = 0; r < store.rowSlots(); ++r) {
            const detail::RowCells row = store.row(r);
            if (row.empty())
                continue;
            writeMergesUpTo(r);
            for (const detail::Cell& c : row)
                writeCell(ws, sheet, r, c);
        }
        writeMergesUpTo(kMaxRows);
    }

    // A streamed sheet, where libxlsxwriter writes out each row as the next begins and drops
    // what comes for a row before it. The same cells as writeRows, strictly row by row: the
    // cells under a merge that hold nothing get the anchor's format here, row by row, and each
    // merge is given to libxlsxwriter in its last row, whose cells are then written again over
    // what it filled in (what it fills in the rows before is dropped).
    void writeRowsInOrder(lxw_worksheet* ws, const Worksheet& sheet, const std::vector<Merge>& merges) {
        const detail::CellStore& store = sheet.store();
        struct Open {
            Merge merge;
            lxw_format* format;
        };
        std::vector<Open> open; // the merges that cover the row in hand
        std::vector<std::pair<int, lxw_format*>> filling;
        std::size_t nextMerge = 0;
        // The row's cells from column `from` to `to`, with the filling of the open merges.
        auto writeRow = [&](int r, int from, int to) {
            const detail::RowCells row = store.row(r);
            filling.clear();
            for (const Open& o : open)
                if (o.format)
                    for (int c = std::max(o.merge.firstCol, from); c <= std::min(o.merge.lastCol, to); ++c)
                        filling.emplace_back(c, o.format);
            std::sort(filling.begin(), filling.end());
            auto fill = filling.begin();
            auto cell = std::lower_bound(row.begin(), row.end(), from,
                                         [](const detail::Cell& c, int column) { return c.col < column; });
            for (; cell != row.end() && cell->col <= to; ++cell) {
                for (; fill != filling.end() && fill->first <= cell->col; ++fill)
                    if (fill->first < cell->col)
                        check(worksheet_write_blank(ws, static_cast<lxw_row_t>(r),
                                                    static_cast<lxw_col_t>(fill->first), fill->second),
                              sheet, ", cell " + cellName({r, fill->first}));
                writeCell(ws, sheet, r, *cell);
            }
            for (; fill != filling.end(); ++fill)
                check(worksheet_write_blank(ws, static_cast<lxw_row_t>(r),
                                            static_cast<lxw_col_t>(fill->first), fill->second),
                      sheet, ", cell " + cellName({r, fill->first}));
        };
        int lastRow = store.rowSlots() - 1;
        for (const Merge& m : merges)
            lastRow = std::max(lastRow, m.lastRow);
        for (int r = 0; r <= lastRow; ++r) {
            for (; nextMerge < merges.size() && merges[nextMerge].firstRow <= r; ++nextMerge)
                open.push_back({merges[nextMerge], mergeFormat(sheet, merges[nextMerge])});
            const bool hasCells = !store.row(r).empty();
            if (!hasCells && open.empty())
                continue;
            writeRow(r, 0, kMaxColumns - 1);
            for (const Open& o : open)
                if (o.merge.lastRow == r) {
                    mergeRange(ws, sheet, o.merge, o.format);
                    writeRow(r, o.merge.firstCol, o.merge.lastCol);
                }
            std::erase_if(open, [r](const Open& o) { return o.merge.lastRow == r; });
        }
    }

    struct KeyHash {
        std::size_t operator()(const std::pair<const CellFormat*, bool>& k) const {
            return std::hash<const void*>()(k.first) ^ (k.second ? 0x9e3779b9u : 0u);
        }
    };

    struct ValueHash {
        std::size_t operator()(const std::pair<CellFormat, bool>& k) const {
            return detail::FormatTable::Hash()(k.first) ^ (k.second ? 0x9e3779b9u : 0u);
        }
    };

    const Workbook& m_book;
    const fs::path& m_target;
    const detail::SaveBounds m_bounds;
    Workbook* const m_releasing = nullptr;
    lxw_workbook* m_wb = nullptr;
    std::string m_text; // a text cell's text as written
    std::unordered_map<std::pair<const CellFormat*, bool>, lxw_format*, KeyHash> m_formats;
    std::unordered_map<std::pair<CellFormat, bool>, lxw_format*, ValueHash> m_byValue;
    std::vector<SheetStream> m_streams; // a sheet's at its index
    std::deque<MemoryStream> m_memory;
    RowBuffer m_rowBuffer;
};

// ---- .csv ---------------------------------------------------------------------------------

// A number format as the cells carry it: what displayFormatFor gives ("0", "#,##0", either with
// ".00…" decimals and an optional "%", or a date's); anything else is General.
struct CsvNumberFormat {
    bool general = true;
    bool grouped = false;
    int decimals = 0;
    bool percent = false;
    std::string date; // a date format: the number is a date serial
};

CsvNumberFormat parseCsvNumberFormat(std::string_view f) {
    CsvNumberFormat n;
    if (isDateFormat(f)) {
        n.general = false;
        n.date = f;
        return n;
    }
    if (f.rfind("#,##0", 0) == 0) {
        n.grouped = true;
        f.remove_prefix(5);
    } else if (f.rfind('0', 0) == 0) {
        f.remove_prefix(1);
    } else {
        return {};
    }
    if (!f.empty() && f.front() == '.') {
        f.remove_prefix(1);
        while (!f.empty() && f.front() == '0') {
            ++n.decimals;
            f.remove_prefix(1);
        }
        if (n.decimals == 0)
            return {};
    }
    if (f == "%")
        n.percent = true;
    else if (!f.empty())
        return {};
    n.general = false;
    return n;
}

// The number as its cell shows it, which for every number the number rule makes is the text it
// was read from: "12%" (0.12, "0%"), "1,234.50" (1234.5, "#,##0.00"), "-5". General shows the
// shortest digits that read back as the same number, in plain notation: the text a number came
// from never has an exponent, and every such number lies below 10^15.
void appendDisplayedNumber(std::string& out, double v, const CsvNumberFormat& format) {
    char buf[400]; // the longest plain double below 10^15, or any in scientific notation, fits
    if (!std::isfinite(v)) {
        out += "#NUM!";
        return;
    }
    if (!format.date.empty()) {
        out += formatDateSerial(v, format.date);
        return;
    }
    if (format.general) {
        if (v == 0) {
            out += '0'; // never "-0"
            return;
        }
        const bool plain = std::fabs(v) < 1e15;
        auto [end, ec] = plain ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed)
                               : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
        for (char* c = buf; c != end && ec == std::errc(); ++c)
            out += *c == 'e' ? 'E' : *c;
        return;
    }
    const double shown = format.percent ? v * 100.0 : v;
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, shown, std::chars_format::fixed, format.decimals);
    if (ec != std::errc()) { // beyond any cell's reach; show it in General
        appendDisplayedNumber(out, v, CsvNumberFormat{});
        return;
    }
    std::string_view digits(buf, static_cast<std::size_t>(end - buf));
    const bool negative = digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    // A negative number that rounds to zero shows as zero, as in a spreadsheet.
    if (negative && digits.find_first_of("123456789") != std::string_view::npos)
        out += '-';
    const std::size_t integerDigits = std::min(digits.find('.'), digits.size());
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (format.grouped && i > 0 && i < integerDigits && (integerDigits - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    if (format.percent)
        out += '%';
}

// A spreadsheet that opens a CSV file runs a field beginning with one of these as a formula
// (a tab or CR is skipped before it looks). A text cell that begins so gets an apostrophe in
// front, which every spreadsheet shows as text; numbers never begin so, and "-5" is a number.
bool mightRunAsFormula(std::string_view text) {
    return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// RFC 4180: a field holding a comma, a quote, CR or LF goes in quotes, its quotes doubled.
void appendField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendTextCell(std::string& out, std::string_view text) {
    if (!mightRunAsFormula(text)) {
        appendField(out, text);
        return;
    }
    std::string guarded;
    guarded.reserve(text.size() + 1);
    guarded += '\'';
    guarded += text;
    appendField(out, guarded);
}

// Hands the sheet's CSV text to write() a line at a time (each ends with lineEnd), from row
// firstRow to the end of the used range, columns A to the used range's last or, when columns is
// given, that many; stops when write() returns false. Returns whether every line went.
template <class Write>
bool writeCsvLines(const Worksheet& sheet, Write&& write, int firstRow = 0, int columns = -1,
                   std::string_view lineEnd = "\r\n") {
    const auto range = sheet.store().valueBounds();
    if (!range)
        return true;
    const int lastCol = columns >= 0 ? columns - 1 : range->lastCol;
    std::unordered_map<std::uint32_t, CsvNumberFormat> formats; // by format index: few per sheet
    auto numberFormat = [&](std::uint32_t index) -> const CsvNumberFormat& {
        auto it = formats.find(index);
        if (it == formats.end())
            it = formats.emplace(index, parseCsvNumberFormat(sheet.formatAt(index).numberFormat)).first;
        return it->second;
    };
    std::string line, number;
    for (int r = firstRow; r <= range->lastRow; ++r) {
        line.clear();
        for (int c = 0; c <= lastCol; ++c) {
            if (c > 0)
                line += ',';
            const CellView v = sheet.view(r, c);
            if (v.kind == CellValue::Kind::Text) {
                appendTextCell(line, v.text);
            } else if (v.kind == CellValue::Kind::Number) {
                number.clear();
                appendDisplayedNumber(number, v.number, numberFormat(v.format));
                appendField(line, number); // "1,234.50" holds a comma
            } else if (v.kind == CellValue::Kind::Boolean) {
                line += booleanText(v.number != 0);
            }
        }
        line += lineEnd;
        if (!write(std::string_view(line)))
            return false;
    }
    return true;
}

} // namespace

void saveXlsx(const Workbook& book, const std::filesystem::path& target) {
    detail::saveXlsx(book, target, detail::SaveBounds{});
}

void detail::saveXlsx(const Workbook& book, const std::filesystem::path& target, const SaveBounds& bounds) {
    XlsxWriter(book, target, bounds).write();
}

void saveXlsxAndRelease(Workbook& book, const std::filesystem::path& target) {
    detail::saveXlsxAndRelease(book, target, detail::SaveBounds{});
}

void detail::saveXlsxAndRelease(Workbook& book, const std::filesystem::path& target,
                                const SaveBounds& bounds) {
    XlsxWriter(book, target, bounds, &book).write();
}

void saveCsv(const Worksheet& sheet, const std::filesystem::path& target) {
    ReplaceWhenComplete file(target);
    std::FILE* out = ::fdopen(file.takeDescriptor(), "wb");
    if (!out)
        throw tabvance::Error(cannotSave(target, std::strerror(errno)));
    bool failed = !writeCsvLines(sheet, [out](std::string_view line) {
        return std::fwrite(line.data(), 1, line.size(), out) == line.size();
    });
    int err = failed ? errno : 0;
    if (std::fclose(out) != 0 && !failed) {
        failed = true;
        err = errno;
    }
    if (failed)
        throw tabvance::Error(cannotSave(target, std::strerror(err)));
    file.commit();
}

void saveCsv(const Worksheet& sheet, std::ostream& out) {
    const bool written = writeCsvLines(sheet, [&out](std::string_view line) {
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        return out.good();
    });
    if (!written || !out.flush())
        throw tabvance::Error("The sheet could not be written as CSV: the output refused it");
}

void detail::appendCsvRows(const Worksheet& sheet, int firstRow, int columns, std::string_view lineEnd,
                           std::string& out) {
    writeCsvLines(
        sheet,
        [&out](std::string_view line) {
            out += line;
            return true;
        },
        firstRow, columns, lineEnd);
}

namespace {
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

// In .xlsx text "_xHHHH_" stands for the character HHHH, so a cell that really holds such a run
// gets its underscore written as "_x005F_"; otherwise every reader would show another text.
void detail::escapeCharacterCodes(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '_' && i + 6 < in.size() && in[i + 1] == 'x' && isHex(in[i + 2]) && isHex(in[i + 3]) &&
            isHex(in[i + 4]) && isHex(in[i + 5]) && in[i + 6] == '_')
            out += "_x005F";
        out += in[i];
    }
}

std::optional<long long> sourceDateEpoch(const char* value) {
    if (!value || !*value)
        return std::nullopt;
    const std::string_view text(value);
    constexpr long long kEndOf9999 = 253402300799; // 9999-12-31 23:59:59 UTC
    long long seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    const bool digitsOnly = text.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digitsOnly || ec != std::errc() || end != text.data() + text.size() || seconds > kEndOf9999)
        throw tabvance::Error("SOURCE_DATE_EPOCH is \"" + std::string(text.substr(0, 40)) +
                              "\", not a whole number of seconds since 1970 up to the end of the year 9999");
    return seconds;
}

} // namespace tabvance::office

// libxlsxwriter makes every temporary file through this function, which it calls through the
// dynamic linker: this definition takes the place of its own, so that a write that fails is
// seen by the save (TempFile). Called outside a save, it makes the same file without noting.
extern "C" FILE* lxw_tmpfile(char* tmpdir) { return tabvance::office::TempFile::open(tmpdir); }
