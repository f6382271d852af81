#pragma once

// A stand-in for LibreOffice's soffice, for tests of what the program does when the converter
// hangs, dies or takes its time. It is a shell script that TABVANCE_SOFFICE points at while
// the object lives. It reads soffice's arguments and takes its input files in order, by name:
//
//   a name holding "hang"   starts a child that sleeps, then sleeps itself: never converts
//   a name holding "crash"  kills itself with SIGSEGV
//   a name holding "die"    kills itself with SIGKILL
//   a name holding "wait"   waits until release(), then converts; after 30 s without it,
//                           goes on to the next file without converting this one
//   any other name          "converts": writes STEM.docx into --outdir, a copy of what
//                           converted(STEM, ...) gave, or else of a document whose one
//                           paragraph reads "converted"
//
// Like LibreOffice it takes a lock in its profile folder (-env:UserInstallation) and refuses
// to start while a lock is there; it removes it when it ends normally. Every call records its
// process group, so a test can check that none outlived the program.

#include "tests/support/scopedenv.h"
#include "tests/support/tempdir.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class FakeSoffice {
public:
    FakeSoffice();
    FakeSoffice(const FakeSoffice&) = delete;
    FakeSoffice& operator=(const FakeSoffice&) = delete;

    // The .docx the call writes for input files whose name's stem is `stem`.
    void converted(const std::string& stem, const std::string& docxBytes);
    // True once a call has begun on a file holding "wait" or "hang".
    bool waiting() const;
    // Lets calls waiting on a "wait" file go on.
    void release();
    // The process groups of every call so far.
    std::vector<pid_t> groups() const;
    // Calls started so far.
    int calls() const { return static_cast<int>(groups().size()); }
    // True while a process of any of those groups is alive (zombies do not count).
    bool anyAlive() const;
    // The file names the calls were given, in order, across calls.
    std::vector<std::string> inputs() const;

private:
    TempDir m_dir;
    ScopedEnv m_soffice; // points the program at the stand-in
};

// The bytes of a file that only the converter reads (a WordPerfect header, then `text`), for
// legacy files the stand-in converts whatever their name: RTF and Word 97-2003 are read natively.
inline std::string converterOnlyBytes(const std::string& text) { return std::string("\xFFWPC", 4) + text; }

// True while a process of the group is alive (zombies do not count), from /proc.
bool processGroupAlive(pid_t group);

// Waits up to `seconds` for every process of the groups to be gone; true when they are.
bool processGroupsGone(const std::vector<pid_t>& groups, int seconds = 10);

} // namespace testsupport
