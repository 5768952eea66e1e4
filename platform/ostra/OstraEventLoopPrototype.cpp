/*
 * Runs the service's loop by blocking a fixed set of signals at construction and reading them from
 * a signalfd that epoll watches. The constructor makes its pieces in order and stops at the first
 * failure, so ready() tells whether both descriptors exist, and loop() will not start without
 * them. Each signal read is looked up in kHandledSignals: a stopping one releases the process id
 * file and ends loop() with its number, and any other is logged before the wait resumes. The
 * destructor drains pending signals before it restores the mask saved at construction.
 */
#include "ostra/OstraEventLoopPrototype.h"

#include "ostra/Logger.h"
#include "ostra/OstraPidFile.h"

#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace Ostra {

namespace {

// The signals the loop takes. The stopping ones end it as an orderly shutdown; the others would
// end the process by default with no trace and a stale process id file, so they are logged and
// otherwise ignored.
struct HandledSignal {
    int number;
    char const* name;
    bool stops;
};
// Both the blocked set and the lookup come from this one table, so a row added here is blocked and
// handled at once.
constexpr HandledSignal kHandledSignals[] = {
    {SIGTERM, "SIGTERM", true},  {SIGINT, "SIGINT", true},    {SIGQUIT, "SIGQUIT", true},
    {SIGHUP, "SIGHUP", false},   {SIGUSR1, "SIGUSR1", false}, {SIGUSR2, "SIGUSR2", false},
    {SIGALRM, "SIGALRM", false},
};

sigset_t handledSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (HandledSignal const& handled : kHandledSignals) sigaddset(&set, handled.number);
    return set;
}

// A number missing from the table gives nullptr, and loop() skips it.
HandledSignal const* findHandled(int number) {
    for (HandledSignal const& handled : kHandledSignals)
        if (handled.number == number) return &handled;
    return nullptr;
}

void logFailure(char const* what, int error) {
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
        .put(1, "event loop: %s failed: %s", what, std::strerror(error));
}

}  // namespace

OstraEventLoopPrototype::OstraEventLoopPrototype() {
    sigset_t const handled = handledSignals();
    sigemptyset(&m_previousMask);
    // Blocking has to come before signalfd, because a signal that is not blocked goes to its
    // default action instead of the descriptor. pthread_sigmask returns its error rather than
    // setting errno.
    if (int const error = pthread_sigmask(SIG_BLOCK, &handled, &m_previousMask); error != 0) {
        logFailure("blocking the handled signals", error);
        return;
    }
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0) {
        logFailure("epoll_create1", errno);
        return;
    }
    // Nonblocking, so that the draining reads in the destructor end with EAGAIN instead of
    // waiting.
    m_signals = ::signalfd(-1, &handled, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_signals < 0) {
        logFailure("signalfd", errno);
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_signals;
    // On failure m_signals goes back to -1 so ready() is false; the epoll descriptor stays open
    // until the destructor closes it.
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_signals, &event) != 0) {
        logFailure("epoll_ctl", errno);
        ::close(m_signals);
        m_signals = -1;
    }
}

OstraEventLoopPrototype::~OstraEventLoopPrototype() {
    if (m_signals >= 0) {
        // A signal that came after the loop ended is taken here; unblocking it would
        // otherwise kill the process in the middle of its orderly end.
        signalfd_siginfo info;
        while (::read(m_signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        ::close(m_signals);
    }
    if (m_epoll >= 0) ::close(m_epoll);
    pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

int OstraEventLoopPrototype::loop() {
    if (!ready()) {
        logFailure("starting the loop", EBADF);
        return -1;
    }
    for (;;) {
        epoll_event events[8];
        // A timeout of -1 waits with no limit, and each wake takes at most 8 events.
        int const count = ::epoll_wait(m_epoll, events, 8, -1);
        if (count < 0) {
            if (errno == EINTR) continue;
            logFailure("epoll_wait", errno);
            return -1;
        }
        for (int i = 0; i < count; ++i) {
            if (events[i].data.fd != m_signals) continue;
            signalfd_siginfo info;
            ssize_t const got = ::read(m_signals, &info, sizeof info);
            if (got != static_cast<ssize_t>(sizeof info)) continue;  // EAGAIN or EINTR: wait again
            HandledSignal const* const handled = findHandled(static_cast<int>(info.ssi_signo));
            if (handled == nullptr) continue;
            if (!handled->stops) {
                Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
                    .put(2, "event loop: signal %d (%s) from process %u, ignored", handled->number,
                         handled->name, info.ssi_pid);
                continue;
            }
            Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
                .put(3, "event loop: signal %d (%s) from process %u, stopping", handled->number,
                     handled->name, info.ssi_pid);
            // The file is removed before loop() returns, so the caller's shutdown never leaves it
            // behind.
            releasePidFile();
            // For example, SIGTERM returns 15 on Linux.
            return handled->number;
        }
    }
}

}  // namespace Ostra
