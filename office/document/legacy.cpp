// Legacy formats through LibreOffice: `soffice --headless --convert-to docx`, started with an
// argument vector (never a shell), in its own process group, with a private profile in a
// private temporary folder, under a time limit. Its exit status is not trusted: every output
// is checked.

#include "office/document/internal.h"

#include "common/tempfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

extern char** environ;

namespace tabvance::office {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBatch = 100;
constexpr std::chrono::seconds kDefaultStall{80};
constexpr std::chrono::milliseconds kPoll{25};

const char* const kStopped = "the conversion was stopped";

// The process groups of the soffice calls running now, so that a program that ends can end
// them too: they run in groups of their own, which the end of this process does not reach.
struct LiveCalls {
    std::mutex mutex;
    std::set<pid_t> groups;
    bool ending = false;
};

LiveCalls& liveCalls() {
    static LiveCalls* calls = new LiveCalls; // never destroyed: used until the process is gone
    return *calls;
}

// True once the program has asked every call to end (endConversionsForExit).
bool ending() {
    LiveCalls& live = liveCalls();
    std::lock_guard lock(live.mutex);
    return live.ending;
}

bool executable(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

fs::path findSoffice() {
    if (const char* forced = std::getenv("TABVANCE_SOFFICE"); forced && *forced)
        return executable(forced) ? fs::path(forced) : fs::path();
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest = path;
        while (true) {
            const auto colon = rest.find(':');
            const std::string_view dir = rest.substr(0, colon);
            if (!dir.empty())
                for (const char* name : {"soffice", "libreoffice"})
                    if (executable(fs::path(dir) / name))
                        return fs::path(dir) / name;
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* p : {"/usr/lib/libreoffice/program/soffice", "/opt/libreoffice/program/soffice",
                          "/usr/local/bin/soffice"})
        if (executable(p))
            return p;
    return {};
}

std::string fileUrl(const fs::path& p) {
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : p.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            url += static_cast<char>(c);
        else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

std::string lowerExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    std::string out;
    for (char c : ext)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (out.size() < 2 || out.size() > 9)
        out = ".doc";
    return out;
}

// The name the copy LibreOffice converts is given: the document's own, since LibreOffice
// recomputes FILENAME fields from it. A name LibreOffice may not take as it stands (not
// UTF-8, control characters, no usable extension, too long for the converted file's name)
// gets a plain one.
std::string stagedName(const fs::path& input) {
    const std::string name = input.filename().string();
    bool plain = !name.empty() && name != "." && name != ".." && name.size() <= 200 &&
                 utf8::isWellFormed(name) && input.has_stem() &&
                 lowerExtension(input).size() == input.extension().string().size();
    for (unsigned char c : name)
        plain = plain && c >= 0x20 && c != 0x7F;
    return plain ? name : "document" + lowerExtension(input);
}

// What LibreOffice names the converted file of a staged copy: its extension replaced.
std::string convertedName(const std::string& staged) { return fs::path(staged).stem().string() + ".docx"; }

fs::path uniqueOutput(const fs::path& folder, const fs::path& input) {
    std::string stem = input.stem().string();
    if (stem.empty())
        stem = "document";
    fs::path candidate = folder / (stem + ".docx");
    std::error_code ec;
    for (int n = 2; fs::exists(candidate, ec); ++n)
        candidate = folder / (stem + "-" + std::to_string(n) + ".docx");
    return candidate;
}

std::string tail(const fs::path& log) {
    std::ifstream in(log, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    const auto nl = s.rfind('\n');
    if (nl != std::string::npos)
        s = s.substr(nl + 1);
    if (s.size() > 200)
        s = s.substr(0, 200);
    return s;
}

std::size_t entriesIn(const fs::path& folder) {
    std::size_t n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            n += std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
        ::closedir(d);
    }
    return n;
}

// True while a process of the group is alive (a zombie waiting for its parent is not).
bool groupAlive(pid_t group) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return ::kill(-group, 0) == 0;
    bool alive = false;
    while (const dirent* e = ::readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])))
            continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string stat;
        std::getline(in, stat);
        const auto close = stat.rfind(')'); // the command name may hold spaces and brackets
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0, pgrp = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &pgrp) == 3 &&
            pgrp == group && state != 'Z' && state != 'X') {
            alive = true;
            break;
        }
    }
    ::closedir(proc);
    return alive;
}

// Kills the call's whole group (soffice.bin outlives its launcher) and waits, a little, for
// it to be gone, so that the private folder is not removed under a process still writing.
void endGroup(pid_t group) {
    ::kill(-group, SIGKILL);
    for (int i = 0; i < 200 && groupAlive(group); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// How one soffice call ended.
struct CallEnd {
    enum Kind { Finished, NotStarted, Stopped, Hung, Died } kind = Finished;
    std::string why; // for the file in hand when it hung or died, or for every file
};

// Runs one soffice call, watching the folder it writes to: a call that writes nothing new for
// `stall`, or runs past `limit`, is taken as hung.
CallEnd runSoffice(const fs::path& soffice, const std::vector<std::string>& args, const fs::path& log,
                   const fs::path& watched, std::chrono::seconds limit, std::chrono::seconds stall,
                   const std::function<bool()>& stopped) {
    std::vector<char*> argv;
    std::vector<std::string> all;
    all.push_back(soffice.string());
    all.insert(all.end(), args.begin(), args.end());
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, all_signals;
    sigemptyset(&none);
    sigfillset(&all_signals);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all_signals);

    LiveCalls& live = liveCalls();
    pid_t pid = -1;
    int rc = 0;
    {
        std::lock_guard lock(live.mutex);
        if (live.ending)
            rc = -1;
        else if ((rc = posix_spawn(&pid, soffice.c_str(), &actions, &attr, argv.data(), environ)) == 0)
            live.groups.insert(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc < 0)
        return {CallEnd::Stopped, kStopped};
    if (rc != 0)
        return {CallEnd::NotStarted, std::string("LibreOffice could not be started: ") + std::strerror(rc)};

    const auto start = Clock::now();
    auto progress = start;
    std::size_t written = 0;
    int status = 0;
    CallEnd end;
    for (int tick = 0;; ++tick) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) {
            if (w == pid && WIFSIGNALED(status) && ending())
                end = {CallEnd::Stopped, kStopped}; // endConversionsForExit ended it
            else if (w == pid && WIFSIGNALED(status))
                end = {CallEnd::Died, "LibreOffice crashed while converting it (signal " +
                                          std::to_string(WTERMSIG(status)) + ")"};
            else if (w == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0)
                end = {CallEnd::Died, "LibreOffice ended with exit status " +
                                          std::to_string(WEXITSTATUS(status)) + " while converting it"};
            break;
        }
        const auto now = Clock::now();
        if (stopped && stopped()) {
            end = {CallEnd::Stopped, kStopped};
        } else if (now - start >= limit) {
            end = {CallEnd::Hung,
                   "LibreOffice did not finish within " + std::to_string(limit.count()) + " seconds"};
        } else if (tick % 8 == 0) {
            if (const std::size_t n = entriesIn(watched); n != written) {
                written = n;
                progress = now;
            } else if (now - progress >= stall) {
                end = {CallEnd::Hung, "LibreOffice did not finish within " + std::to_string(stall.count()) +
                                          " seconds while converting it"};
            }
        }
        if (end.kind != CallEnd::Finished) {
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(kPoll);
    }
    endGroup(pid); // whatever it left behind in its group
    std::lock_guard lock(live.mutex);
    live.groups.erase(pid);
    return end;
}

bool looksLikeZip(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    char sig[4] = {};
    in.read(sig, 4);
    return in.gcount() == 4 && std::memcmp(sig, "PK\x03\x04", 4) == 0;
}

// One file of a batch: its private folder holds the copy under the document's own name.
struct Staged {
    std::size_t input;
    fs::path copy;
    std::string converted; // the name of what LibreOffice writes for it
};

// Converts the staged files of one batch, in as few calls as their names allow: a call takes
// each converted name once, and a call that hangs or dies on a file is followed by a call for
// the files it never got to.
void convertBatch(const fs::path& soffice, const fs::path& work, std::vector<Staged> pending,
                  const fs::path& outputFolder, const ConversionControl& control,
                  std::vector<Conversion>& results) {
    for (int round = 0; !pending.empty(); ++round) {
        std::vector<Staged> call, later;
        std::set<std::string> names;
        for (Staged& s : pending)
            (names.insert(s.converted).second ? call : later).push_back(std::move(s));
        const fs::path out = work / ("out" + std::to_string(round));
        const fs::path profile = work / ("profile" + std::to_string(round));
        std::error_code ec;
        fs::create_directory(out, ec);
        std::vector<std::string> args = {"--headless",    "--norestore",
                                         "--nologo",      "--nodefault",
                                         "--nolockcheck", "-env:UserInstallation=" + fileUrl(profile),
                                         "--convert-to",  "docx:MS Word 2007 XML",
                                         "--outdir",      out.string()};
        for (const Staged& s : call)
            args.push_back(s.copy.string());
        const auto limit = control.timeLimit.count() > 0
                               ? control.timeLimit
                               : std::chrono::seconds(std::min<std::size_t>(60 + 20 * call.size(), 1800));
        const auto stall = control.stallLimit.count() > 0 ? control.stallLimit : kDefaultStall;
        const fs::path logFile = work / ("log" + std::to_string(round) + ".txt");
        const CallEnd end = runSoffice(soffice, args, logFile, out, limit, stall, control.stopped);
        const std::string log = tail(logFile);

        std::ptrdiff_t lastConverted = -1;
        for (std::size_t k = 0; k < call.size(); ++k) {
            const fs::path produced = out / call[k].converted;
            std::error_code e2;
            if (!fs::is_regular_file(produced, e2) || fs::file_size(produced, e2) == 0 ||
                !looksLikeZip(produced))
                continue;
            Conversion& r = results[call[k].input];
            const fs::path target = uniqueOutput(outputFolder, call[k].copy);
            fs::copy_file(produced, target, e2);
            if (e2)
                r.error = "the converted file cannot be stored (" + e2.message() + ")";
            else
                r.output = target;
            lastConverted = static_cast<std::ptrdiff_t>(k);
        }
        // LibreOffice converts its files in order: when the call hung or died, the first file
        // after the last one converted is the one it was working on, and those after it were
        // never tried.
        std::vector<Staged> untried;
        for (std::size_t k = 0; k < call.size(); ++k) {
            Conversion& r = results[call[k].input];
            if (!r.output.empty() || !r.error.empty())
                continue;
            const auto position = static_cast<std::ptrdiff_t>(k);
            if (end.kind == CallEnd::Stopped || end.kind == CallEnd::NotStarted) {
                r.error = end.why;
                r.final = end.kind == CallEnd::Stopped;
            } else if (end.kind != CallEnd::Finished && position == lastConverted + 1) {
                r.error = end.why;
                r.final = true;
            } else if (end.kind != CallEnd::Finished && position > lastConverted) {
                untried.push_back(std::move(call[k]));
            } else {
                r.error = "LibreOffice could not convert it (it may be damaged, "
                          "password-protected or of a format LibreOffice does not know)";
                if (!log.empty())
                    r.error += ": " + log;
            }
        }
        if (end.kind == CallEnd::Stopped || end.kind == CallEnd::NotStarted) {
            for (const Staged& s : later) {
                results[s.input].error = end.why;
                results[s.input].final = end.kind == CallEnd::Stopped;
            }
            return;
        }
        pending = std::move(untried);
        pending.insert(pending.end(), std::make_move_iterator(later.begin()),
                       std::make_move_iterator(later.end()));
        std::sort(pending.begin(), pending.end(),
                  [](const Staged& a, const Staged& b) { return a.input < b.input; });
        fs::remove_all(profile, ec); // a hung call's profile is no good to the next one
    }
}

} // namespace

bool libreOfficeAvailable() { return !findSoffice().empty(); }

void endConversionsForExit() {
    LiveCalls& live = liveCalls();
    std::lock_guard lock(live.mutex);
    live.ending = true;
    for (const pid_t group : live.groups)
        ::kill(-group, SIGKILL);
}

std::vector<Conversion> convertLegacy(const std::vector<fs::path>& inputs, const fs::path& outputFolder,
                                      const ConversionControl& control) {
    std::vector<Conversion> results(inputs.size());
    const fs::path soffice = findSoffice();
    if (soffice.empty()) {
        for (auto& r : results)
            r.error = "LibreOffice is not installed";
        return results;
    }
    std::error_code ec;
    fs::create_directories(outputFolder, ec);

    for (std::size_t start = 0; start < inputs.size(); start += kBatch) {
        const std::size_t end = std::min(inputs.size(), start + kBatch);
        if (control.stopped && control.stopped()) {
            for (std::size_t i = start; i < end; ++i)
                results[i] = {{}, kStopped, true};
            continue;
        }
        const tabvance::PrivateTempFolder work("tabvance-lo");
        if (!work.created()) {
            for (std::size_t i = start; i < end; ++i)
                results[i].error = "cannot create a temporary folder";
            continue;
        }
        // Each copy in a folder of its own, so that equal names from different folders do not
        // meet.
        std::vector<Staged> staged;
        for (std::size_t i = start; i < end; ++i) {
            std::error_code copyError;
            if (!fs::is_regular_file(inputs[i], copyError)) {
                results[i].error = "the file cannot be found";
                continue;
            }
            const fs::path folder = work.path() / "in" / std::to_string(i - start);
            const std::string name = stagedName(inputs[i]);
            fs::create_directories(folder, copyError);
            if (!copyError)
                fs::copy_file(inputs[i], folder / name, copyError);
            if (copyError) {
                results[i].error = "the file cannot be read (" + copyError.message() + ")";
                continue;
            }
            staged.push_back({i, folder / name, convertedName(name)});
        }
        convertBatch(soffice, work.path(), std::move(staged), outputFolder, control, results);
    }
    return results;
}

} // namespace tabvance::office
