/*
 * Reruns the current test in a child process inside a private mount namespace that has a
 * size-limited tmpfs. runInSmallFileSystem spawns unshare, which runs kScript; the script touches
 * the entered file, mounts the tmpfs and execs this test binary filtered to the current test. The
 * parent passes the mount folder and a marker path through two environment variables. In the
 * child, smallFileSystem returns the folder and touches the marker, so the parent can tell that
 * the test body ran. The entered file and exit status 77 separate reasons that make a skip from
 * real test failures.
 */
#include "tests/support/smallfs.h"

#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

extern char** environ;

namespace testsupport {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderVariable = "TABVANCE_SMALL_FS";
constexpr const char* kReachedVariable = "TABVANCE_SMALL_FS_REACHED";

// The shell between unshare and the test: notes that it got into the namespace, mounts the
// tmpfs, and becomes the test program. Exit status 77: no mount.
constexpr const char* kScript = ": > \"$1\" || exit 78\n"
                                "mount -t tmpfs -o \"size=$2\" tabvance-small \"$3\" || exit 77\n"
                                "shift 3\n"
                                "exec \"$@\"\n";

// Walks PATH left to right and skips empty entries; when PATH is unset it uses /usr/bin:/bin.
// Returns an empty path when nothing is executable, e.g. PATH "/a::/b" tries only /a/unshare and
// /b/unshare.
fs::path inPath(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        const fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / name;
        if (!rest.substr(0, colon).empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        rest.remove_prefix(colon + 1);
    }
}

} // namespace

std::optional<fs::path> smallFileSystem() {
    const char* folder = std::getenv(kFolderVariable);
    if (!folder || !*folder)
        return std::nullopt;
    // The marker is written only when the parent set the variable, and the parent checks it to see
    // that the body was reached and not skipped before it.
    if (const char* reached = std::getenv(kReachedVariable))
        std::ofstream(reached).put('1');
    return fs::path(folder);
}

std::string runInSmallFileSystem(const std::string& size) {
    const fs::path unshare = inPath("unshare");
    if (unshare.empty())
        return "unshare (util-linux) is not installed: no private mount namespace for a small file system";
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::error_code ec;
    // The child is this same executable, found through /proc rather than argv[0].
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!test || ec)
        return "the test program cannot run itself again (" + ec.message() + ")";

    // base, and with it the mount point and both markers, is removed when this function returns,
    // after the child has exited.
    const TempDir base;
    const fs::path mountPoint = base / "small", entered = base / "entered", reached = base / "reached";
    fs::create_directory(mountPoint);
    std::vector<std::string> args = {unshare.string()};
    if (::geteuid() != 0)
        args.push_back("--map-root-user"); // a user namespace lets an ordinary user mount a tmpfs
    args.insert(args.end(), {"--mount", "/bin/sh", "-c", kScript, "sh", entered.string(), size,
                             mountPoint.string(), self.string(),
                             std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
    std::vector<std::string> environment;
    // Drops this helper's variables and gtest settings inherited from the parent, so only the two
    // variables added below and the single-test filter steer the child.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TABVANCE_SMALL_FS", 17) != 0 && std::strncmp(*e, "GTEST_", 6) != 0)
            environment.emplace_back(*e);
    environment.push_back(std::string(kFolderVariable) + "=" + mountPoint.string());
    environment.push_back(std::string(kReachedVariable) + "=" + reached.string());
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    if (const int rc = posix_spawn(&pid, unshare.c_str(), nullptr, nullptr, argv.data(), envp.data());
        rc != 0)
        return std::string("unshare cannot be started: ") + std::strerror(rc);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The order of checks matters: a missing entered file means unshare failed before the script
    // ran, and such a run also ends with a nonzero status, so this is tested before any status.
    if (!fs::exists(entered))
        return "no private mount namespace can be made here (unshare --mount failed: it needs root "
               "or user namespaces)";
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return "a tmpfs cannot be mounted in a private mount namespace here";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "the test failed on a " << size << " file system (status " << status
                      << "); its output is above";
    else if (!fs::exists(reached))
        ADD_FAILURE() << "the test's body never ran on the small file system";
    return {};
}

std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsupport
