// Legacy formats through LibreOffice: `soffice --headless --convert-to docx`, started with an
// argument vector (never a shell), in its own process group, with a private profile in a
// private temporary folder, under a time limit. Its exit status is not trusted: every output
// is checked.

#include "office/document/internal.h"

#include "common/tempfolder.h"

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
#include <system_error>
#include <thread>

extern char** environ;

namespace tabvance::office {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBatch = 100;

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

// Runs one soffice call; returns an error text for the whole batch, or empty.
std::string runSoffice(const fs::path& soffice, const std::vector<std::string>& args,
                       const fs::path& log, std::chrono::seconds limit) {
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

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, soffice.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return std::string("LibreOffice could not be started: ") + std::strerror(rc);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool done = false;
    while (!done) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid || (w < 0 && errno != EINTR)) {
            done = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return "LibreOffice did not finish within " + std::to_string(limit.count()) + " seconds";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ::kill(-pid, SIGKILL);  // whatever it left behind in its group
    return {};
}

bool looksLikeZip(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    char sig[4] = {};
    in.read(sig, 4);
    return in.gcount() == 4 && std::memcmp(sig, "PK\x03\x04", 4) == 0;
}

} // namespace

bool libreOfficeAvailable() { return !findSoffice().empty(); }

std::vector<Conversion> convertLegacy(const std::vector<fs::path>& inputs, const fs::path& outputFolder) {
    return convertLegacy(inputs, outputFolder, std::chrono::seconds(0));
}

std::vector<Conversion> convertLegacy(const std::vector<fs::path>& inputs, const fs::path& outputFolder,
                                      std::chrono::seconds timeLimitPerBatch) {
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
        const tabvance::PrivateTempFolder work("tabvance-lo");
        if (!work.created()) {
            for (std::size_t i = start; i < end; ++i)
                results[i].error = "cannot create a temporary folder";
            continue;
        }
        const fs::path in = work.path() / "in", out = work.path() / "out", profile = work.path() / "profile";
        fs::create_directory(in, ec);
        fs::create_directory(out, ec);
        std::vector<std::string> args = {"--headless", "--norestore", "--nologo", "--nodefault",
                                         "--nolockcheck", "-env:UserInstallation=" + fileUrl(profile),
                                         "--convert-to", "docx:MS Word 2007 XML", "--outdir", out.string()};
        std::vector<std::size_t> staged;
        for (std::size_t i = start; i < end; ++i) {
            const fs::path copy = in / ("d" + std::to_string(i - start) + lowerExtension(inputs[i]));
            std::error_code copyError;
            if (!fs::is_regular_file(inputs[i], copyError)) {
                results[i].error = "the file cannot be found";
                continue;
            }
            fs::copy_file(inputs[i], copy, copyError);
            if (copyError) {
                results[i].error = "the file cannot be read (" + copyError.message() + ")";
                continue;
            }
            args.push_back(copy.string());
            staged.push_back(i);
        }
        if (staged.empty())
            continue;
        const auto limit = timeLimitPerBatch.count() > 0
                               ? timeLimitPerBatch
                               : std::chrono::seconds(std::min<std::size_t>(60 + 20 * staged.size(), 1800));
        const std::string batchError = runSoffice(soffice, args, work.path() / "log.txt", limit);
        const std::string log = tail(work.path() / "log.txt");
        for (std::size_t i : staged) {
            const fs::path produced = out / ("d" + std::to_string(i - start) + ".docx");
            std::error_code e2;
            if (fs::is_regular_file(produced, e2) && fs::file_size(produced, e2) > 0 && looksLikeZip(produced)) {
                const fs::path target = uniqueOutput(outputFolder, inputs[i]);
                fs::copy_file(produced, target, e2);
                if (e2)
                    results[i].error = "the converted file cannot be stored (" + e2.message() + ")";
                else
                    results[i].output = target;
            } else if (!batchError.empty()) {
                results[i].error = batchError;
            } else {
                results[i].error = "LibreOffice could not convert it (it may be damaged, "
                                   "password-protected or of a format LibreOffice does not know)";
                if (!log.empty())
                    results[i].error += ": " + log;
            }
        }
    }
    return results;
}

} // namespace tabvance::office
