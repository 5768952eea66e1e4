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

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

void logFailure(char const* what, int error) {
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
        .put(1, "event loop: %s failed: %s", what, std::strerror(error));
}

}  // namespace

OstraEventLoopPrototype::OstraEventLoopPrototype() {
    sigset_t const stop = stopSignals();
    sigemptyset(&m_previousMask);
    if (int const error = pthread_sigmask(SIG_BLOCK, &stop, &m_previousMask); error != 0) {
        logFailure("blocking SIGTERM and SIGINT", error);
        return;
    }
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll < 0) {
        logFailure("epoll_create1", errno);
        return;
    }
    m_signals = ::signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_signals < 0) {
        logFailure("signalfd", errno);
        return;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_signals;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_signals, &event) != 0) {
        logFailure("epoll_ctl", errno);
        ::close(m_signals);
        m_signals = -1;
    }
}

OstraEventLoopPrototype::~OstraEventLoopPrototype() {
    if (m_signals >= 0) {
        // A stop signal that came after the loop ended is taken here; unblocking it would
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
            int const signal = static_cast<int>(info.ssi_signo);
            if (signal == SIGTERM || signal == SIGINT) {
                Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
                    .put(3, "event loop: signal %d from process %u, stopping", signal, info.ssi_pid);
                releasePidFile();
                return signal;
            }
        }
    }
}

}  // namespace Ostra
