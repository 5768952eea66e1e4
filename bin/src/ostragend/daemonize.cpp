#include "bin/src/ostragend/ostragend.h"

#include "ostra/Logger.h"
#include "ostra/OstraException.h"
#include "ostra/OstraInstanceFolders.h"
#include "ostra/OstraPidFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The signals that stop a start while the starter waits for its child's report: the starter
// then stops the child, so that no daemon runs on behind a start that did not end with status 0.
struct StartInterrupt {
    int number;
    char const* name;
};
constexpr StartInterrupt kStartInterrupts[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
constexpr std::size_t kStartInterruptCount = sizeof kStartInterrupts / sizeof kStartInterrupts[0];

volatile std::sig_atomic_t g_startInterrupt = 0;

void onStartInterrupt(int signal) {
    g_startInterrupt = signal;
}

sigset_t startInterrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (StartInterrupt const& interrupt : kStartInterrupts) sigaddset(&set, interrupt.number);
    return set;
}

// What a process had before the starter took the interrupting signals: the child and a failed
// fork go back to it.
struct InterruptHandling {
    sigset_t mask;
    struct sigaction actions[kStartInterruptCount];
};

// Blocks the interrupting signals (the starter takes them only while it waits) and catches those
// the process does not ignore (a start under nohup keeps ignoring SIGHUP).
void takeStartInterrupts(InterruptHandling& previous) {
    sigset_t const interrupts = startInterrupts();
    pthread_sigmask(SIG_BLOCK, &interrupts, &previous.mask);
    for (std::size_t i = 0; i < kStartInterruptCount; ++i) {
        sigaction(kStartInterrupts[i].number, nullptr, &previous.actions[i]);
        if (previous.actions[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = onStartInterrupt;  // no SA_RESTART: the wait returns
        sigemptyset(&action.sa_mask);
        sigaction(kStartInterrupts[i].number, &action, nullptr);
    }
}

void restoreInterruptHandling(InterruptHandling const& previous) {
    for (std::size_t i = 0; i < kStartInterruptCount; ++i)
        sigaction(kStartInterrupts[i].number, &previous.actions[i], nullptr);
    pthread_sigmask(SIG_SETMASK, &previous.mask, nullptr);
}

char const* startInterruptName(int signal) {
    for (StartInterrupt const& interrupt : kStartInterrupts)
        if (interrupt.number == signal) return interrupt.name;
    return "?";
}

}  // namespace

int doDaemon() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        GEND_LOG().put(1, "cannot pipe %d", errno);
        return -1;
    }
    // A starter that closed standard streams hands their numbers to the pipe; the child points
    // them at /dev/null, which would swallow its report. Both ends move above them.
    for (int& end : ends) {
        if (end > STDERR_FILENO) continue;
        int const moved = ::fcntl(end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        int const error = errno;
        ::close(end);
        end = moved;
        if (moved < 0) {
            for (int const other : ends)
                if (other >= 0) ::close(other);
            GEND_LOG().put(1, "cannot pipe %d", error);
            return -1;
        }
    }
    // Taken before the fork, so that a signal sent as the child appears is not missed.
    InterruptHandling previous;
    takeStartInterrupts(previous);
    pid_t const child = ::fork();
    if (child < 0) {
        int const error = errno;
        restoreInterruptHandling(previous);
        ::close(ends[0]);
        ::close(ends[1]);
        GEND_LOG().put(1, "cannot fork %d", error);
        return -1;
    }
    if (child > 0) {
        ::close(ends[1]);
        return doParent(child, ends[0]);
    }
    restoreInterruptHandling(previous);
    ::close(ends[0]);
    doChild(ends[1]);
    return 0;
}

int doParent(pid_t child, int readEnd) {
    // The interrupting signals come in only while the starter waits for the report.
    sigset_t waiting;
    pthread_sigmask(SIG_BLOCK, nullptr, &waiting);
    for (StartInterrupt const& interrupt : kStartInterrupts) sigdelset(&waiting, interrupt.number);

    int value = 0;
    ssize_t got = -1;
    for (;;) {
        pollfd report{readEnd, POLLIN, 0};
        int const polled = ::ppoll(&report, 1, nullptr, &waiting);
        if (int const signal = g_startInterrupt; signal != 0) {
            GEND_LOG().put(1, "start interrupted by signal %d (%s): the child process %d is stopped", signal,
                           startInterruptName(signal), static_cast<int>(child));
            ::kill(child, SIGTERM);
            waitForChild(child);
            ::close(readEnd);
            // The starter ends as the signal ends a process, for whoever sent it.
            std::signal(signal, SIG_DFL);
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, signal);
            ::raise(signal);
            pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
            std::_Exit(128 + signal);  // not reached
        }
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) break;
        do {
            got = ::read(readEnd, &value, sizeof value);
        } while (got < 0 && errno == EINTR);
        break;
    }

    if (got == static_cast<ssize_t>(sizeof value)) {
        // A failed child ends right after its report: the starter returns only once it is gone.
        if (value != 0) waitForChild(child);
        std::exit(value);
    }

    GEND_LOG().put(1, "unexpected child process behavior.");
    ::kill(child, SIGTERM);
    waitForChild(child);
    ::close(readEnd);
    return -1;
}

namespace {

// Closes every descriptor above the standard three but keep and the log's. What the starter left
// open (a start script's lock, the write end of a pipe its caller reads to the end) would
// otherwise stay open, or locked, for the daemon's life.
void closeInheritedDescriptors(int keep) {
    DIR* const listing = ::opendir("/proc/self/fd");
    if (listing == nullptr) return;  // no /proc: nothing is known to close
    std::vector<int> inherited;
    while (dirent const* entry = ::readdir(listing)) {
        char* end = nullptr;
        long const fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd <= STDERR_FILENO) continue;
        if (fd == keep || fd == Ostra::Logger::fd() || fd == ::dirfd(listing)) continue;
        inherited.push_back(static_cast<int>(fd));
    }
    ::closedir(listing);
    for (int const fd : inherited) ::close(fd);
}

}  // namespace

void doChild(int writeEnd) {
    bool reported = false;
    int code = -1;
    try {
        closeInheritedDescriptors(writeEnd);
        Ostra::OstraGenDirectorSP const director = prepareDaemonChild();
        // The process id file is there before the starter learns that the daemon runs: whoever
        // acts on the starter's status 0 finds it.
        if (Ostra::set_pid_file("qzagend") != 0)
            Ostra::throwErrorImpl(Ostra::OstraException(-1, "cannot write the process id file"), __FILE__,
                                  __LINE__);
        reportToParent(writeEnd, 0);
        reported = true;
        runDirector(director);
        return;
    } catch (Ostra::OstraException const& e) {
        GEND_LOG().put(1, "child process cannot get ready: %s.", e.what());
        code = e.code();
    } catch (std::exception const& e) {
        // Any other failure is reported too, so that the starter never waits on a child that is gone.
        GEND_LOG().put(1, "child process cannot get ready: %s.", e.what());
    }
    // A code of 0 would read as "ready".
    if (code == 0) code = -1;
    if (!reported) reportToParent(writeEnd, code);
    std::exit(code);
}

Ostra::OstraGenDirectorSP prepareDaemonChild() {
    // The detached daemon's standard error becomes /dev/null: without a log file of its own its
    // messages go to corvind.log in the instance base, so that they can still be read.
    if (Ostra::Logger::fd() == STDERR_FILENO) {
        std::string const path = Ostra::OstraInstanceFolders::base().leaf("corvind.log").str();
        int const error = Ostra::Logger::openFile(path);
        Ostra::throwIfFalseImpl(error == 0, -1, "cannot open the log file corvind.log in the instance base",
                                __FILE__, __LINE__);
    }
    Ostra::throwIfFalseImpl(::setsid() != -1, -1, "cannot setsid", __FILE__, __LINE__);
    if (::chdir("/") != 0) {
        // Not fatal: the daemon works with absolute paths only.
    }

    int const null = ::open("/dev/null", O_RDWR | O_NOCTTY);
    Ostra::throwIfFalseImpl(null >= 0, -1, "cannot open /dev/null", __FILE__, __LINE__);
    struct stat status {};
    if (::fstat(null, &status) != 0) {
        ::close(null);
        Ostra::throwErrorImpl(Ostra::OstraException(-1, "cannot stat /dev/null"), __FILE__, __LINE__);
    }
    if (!S_ISCHR(status.st_mode)) {
        ::close(null);
        Ostra::throwErrorImpl(Ostra::OstraException(-1, "/dev/null is expected to be a character device"),
                              __FILE__, __LINE__);
    }
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // It may itself be one of the three when the daemon was started with them closed.
    if (null > STDERR_FILENO) ::close(null);

    Ostra::OstraGenDirectorSP director = doInitialize();
    Ostra::throwIfFalseImpl(static_cast<bool>(director), -1, "director initialization failed", __FILE__,
                            __LINE__);
    return director;
}

void reportToParent(int writeEnd, int value) {
    char const* data = reinterpret_cast<char const*>(&value);
    std::size_t left = sizeof value;
    while (left > 0) {
        ssize_t const written = ::write(writeEnd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            break;  // the starter is gone; nobody is left to tell
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(writeEnd);
}

void waitForChild(pid_t child) {
    while (::waitpid(child, nullptr, 0) == -1 && errno == EINTR) {
    }
}
