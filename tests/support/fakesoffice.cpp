/*
 * Fakes the office converter with a shell script written into a temporary folder, whose path
 * m_soffice pairs with TABVANCE_SOFFICE. Each run of the script leaves traces there: its pid under
 * calls, input names in inputs, a waiting flag, and a prepared or default docx copied into the
 * --outdir folder. The methods read these traces back or write the go flag the script polls, while
 * processGroupAlive and processGroupsGone scan /proc to tell whether recorded process groups have
 * ended.
 */
#include "tests/support/fakesoffice.h"

#include "tests/support/docxbuilder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// Single-quotes a path for sh, each quote inside written as '\'' so a'b becomes 'a'\''b'.
std::string quoted(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

FakeSoffice::FakeSoffice() : m_soffice("TABVANCE_SOFFICE", (m_dir / "soffice").string()) {
    fs::create_directories(m_dir / "calls");
    fs::create_directories(m_dir / "converted");
    DocxBuilder().body(paragraphXml("converted")).write(m_dir / "default.docx");
    // A profile given by -env:UserInstallation is locked with a .lock file, so a second run on it
    // exits 1 until the first ends normally; only existing files that are not option values are
    // converted; names holding hang, crash, die or wait make it hang with a background child, kill
    // itself, or wait about 30 s for go, skipping the file if go never comes.
    const std::string script =
        "#!/bin/sh\n"
        "ulimit -c 0\n"
        "fake=" +
        quoted(m_dir.path()) +
        "\n"
        "echo $$ > \"$fake/calls/$$\"\n"
        "out=; profile=; prev=\n"
        "for a in \"$@\"; do\n"
        "  [ \"$prev\" = --outdir ] && out=$a\n"
        "  case \"$a\" in -env:UserInstallation=file://*) profile=${a#-env:UserInstallation=file://} ;; "
        "esac\n"
        "  prev=$a\n"
        "done\n"
        "if [ -n \"$profile\" ]; then\n"
        "  if [ -e \"$profile/.lock\" ]; then echo \"the profile $profile is locked\"; exit 1; fi\n"
        "  mkdir -p \"$profile\" && : > \"$profile/.lock\"\n"
        "fi\n"
        "prev=\n"
        "for a in \"$@\"; do\n"
        "  p=$prev; prev=$a\n"
        "  case \"$a\" in -*) continue ;; esac\n"
        "  [ \"$p\" = --outdir ] || [ \"$p\" = --convert-to ] || [ ! -f \"$a\" ] && continue\n"
        "  n=$(basename \"$a\"); stem=${n%.*}\n"
        "  echo \"$n\" >> \"$fake/inputs\"\n"
        "  case \"$n\" in\n"
        "    *hang*) : > \"$fake/waiting\"; sleep 300 & sleep 300 ;;\n"
        "    *crash*) kill -SEGV $$ ;;\n"
        "    *die*) kill -KILL $$ ;;\n"
        "    *wait*) : > \"$fake/waiting\"; i=0\n"
        "      while [ ! -e \"$fake/go\" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"
        "      [ -e \"$fake/go\" ] || continue ;;\n"
        "  esac\n"
        "  from=\"$fake/converted/$stem.docx\"; [ -f \"$from\" ] || from=\"$fake/default.docx\"\n"
        "  cp \"$from\" \"$out/$stem.docx\" && echo \"convert $a -> $out/$stem.docx\"\n"
        "done\n"
        "[ -n \"$profile\" ] && rm -f \"$profile/.lock\"\n"
        "exit 0\n";
    writeFile(m_dir / "soffice", script);
    ::chmod((m_dir / "soffice").c_str(), 0700);
}

void FakeSoffice::converted(const std::string& stem, const std::string& docxBytes) {
    writeFile(m_dir / "converted" / (stem + ".docx"), docxBytes);
}

bool FakeSoffice::waiting() const { return fs::exists(m_dir / "waiting"); }

void FakeSoffice::release() { std::ofstream(m_dir / "go").put('1'); }

std::vector<pid_t> FakeSoffice::groups() const {
    std::vector<pid_t> out;
    std::error_code ec;
    // Each file name under calls is a pid the script wrote; a missing folder gives an empty list
    // through the error code.
    for (const auto& e : fs::directory_iterator(m_dir / "calls", ec))
        out.push_back(static_cast<pid_t>(std::atol(e.path().filename().c_str())));
    std::sort(out.begin(), out.end());
    return out;
}

bool FakeSoffice::anyAlive() const {
    const std::vector<pid_t> all = groups();
    return std::any_of(all.begin(), all.end(), processGroupAlive);
}

std::vector<std::string> FakeSoffice::inputs() const {
    std::vector<std::string> out;
    std::ifstream in(m_dir / "inputs");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

bool processGroupAlive(pid_t group) {
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool alive = false;
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string stat;
        std::getline(in, stat);
        // Fields are read after the last closing parenthesis because the command name inside the
        // parentheses may itself hold spaces or parentheses; state, parent pid and process group
        // follow it.
        const auto close = stat.rfind(')');
        char state = 0;
        long parent = 0, pgrp = 0;
        // A zombie or dead process does not keep its group alive.
        if (close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &pgrp) == 3 &&
            pgrp == group && state != 'Z' && state != 'X')
            alive = true;
    }
    ::closedir(proc);
    return alive;
}

bool processGroupsGone(const std::vector<pid_t>& groups, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Polls every 20 ms; returns false once the deadline passes with any group still alive.
    while (std::any_of(groups.begin(), groups.end(), processGroupAlive)) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace testsupport
