/*
 * Runs a callback directly, or, when the process is root, in a forked child that first drops to
 * uid and gid 65534 with no supplementary groups. The child sends back over a pipe either the
 * callback's string or a description of what it threw, and exits with status 0, 2 or 3. The parent
 * reads the pipe to its end, waits for the child, and turns a signal or a nonzero status into
 * std::runtime_error carrying the child's text.
 */
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr uid_t kNobody = 65534;

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // On a failed or zero-length write the rest is dropped, so the parent receives only part
        // of the text.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            out.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            return out;
    }
}

// The child's side: never returns, and leaves through _exit so that nothing of the parent's
// (test framework, sanitizers' exit checks, temporary folders) runs twice.
[[noreturn]] void runChild(int fd, const std::function<std::string()>& work) {
    // Groups and gid are changed before the uid, because once setuid drops root the other two
    // calls are no longer permitted.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        writeAll(fd, "cannot give up root");
        ::_exit(2);
    }
    int status = 0;
    std::string out;
    try {
        out = work();
    } catch (const std::exception& e) {
        out = std::string("threw: ") + e.what();
        status = 3;
    } catch (...) {
        out = "threw something that is not a std::exception";
        status = 3;
    }
    writeAll(fd, out);
    ::close(fd);
    ::_exit(status);
}

} // namespace

std::string runUnprivileged(const std::function<std::string()>& work) {
    if (::geteuid() != 0)
        return work();
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("cannot create a pipe for the unprivileged child");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("cannot start the unprivileged child");
    }
    if (child == 0) {
        ::close(fds[0]);
        runChild(fds[1], work);
    }
    ::close(fds[1]);
    // The pipe is read to its end before waitpid, so a child with a large result cannot block on a
    // full pipe while the parent waits for it.
    const std::string out = readAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status))
        throw std::runtime_error("the unprivileged child died (signal " + std::to_string(WTERMSIG(status)) +
                                 ")");
    if (WEXITSTATUS(status) != 0)
        throw std::runtime_error("the unprivileged child failed: " + out);
    return out;
}

} // namespace testsupport
