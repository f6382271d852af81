#include "cli/interrupt.h"

#include "office/document/document.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <thread>

namespace tabvance::cli {

namespace {

std::atomic<int> g_signal{0};
int g_wake[2] = {-1, -1}; // the pipe that wakes the watcher: [0] read, [1] write

static_assert(std::atomic<int>::is_always_lock_free, "the handler may only touch a lock-free atomic");

constexpr char kSignalled = 's';
constexpr char kDone = 'd';

extern "C" void noteSignal(int sig) {
    const int saved = errno;
    int none = 0;
    g_signal.compare_exchange_strong(none, sig);
    const char byte = kSignalled;
    [[maybe_unused]] const ssize_t written = ::write(g_wake[1], &byte, 1);
    errno = saved;
}

// Ends the LibreOffice calls as soon as a signal comes: they run in process groups of their
// own, which no terminal's Ctrl+C reaches, and may take minutes.
void watch() {
    char byte = 0;
    while (true) {
        const ssize_t n = ::read(g_wake[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == kDone)
            return;
        office::endConversionsForExit();
    }
}

struct Installed {
    struct sigaction oldInt {
    }, oldTerm{};
    std::thread watcher;
};
Installed* g_installed = nullptr;

} // namespace

InterruptHandling::InterruptHandling() {
    if (g_installed)
        throw std::logic_error("InterruptHandling is installed already");
    if (::pipe2(g_wake, O_CLOEXEC) != 0)
        return; // without the pipe, the program keeps the signals' default ends
    ::fcntl(g_wake[1], F_SETFL, O_NONBLOCK);
    g_installed = new Installed;
    g_installed->watcher = std::thread(watch);
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    // A second signal of the kind ends the program at once, the way it ends without this
    // handling: for a user whose program is stuck in one long document.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    // Also where the shell that started the program in the background set SIGINT to be
    // ignored: an export asked to stop stops.
    ::sigaction(SIGINT, &action, &g_installed->oldInt);
    ::sigaction(SIGTERM, &action, &g_installed->oldTerm);
}

InterruptHandling::~InterruptHandling() {
    if (!g_installed)
        return;
    ::sigaction(SIGINT, &g_installed->oldInt, nullptr);
    ::sigaction(SIGTERM, &g_installed->oldTerm, nullptr);
    const char byte = kDone;
    while (::write(g_wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    g_installed->watcher.join();
    delete g_installed;
    g_installed = nullptr;
    ::close(g_wake[0]);
    ::close(g_wake[1]);
    g_wake[0] = g_wake[1] = -1;
}

int interruptSignal() { return g_signal.load(); }

} // namespace tabvance::cli
