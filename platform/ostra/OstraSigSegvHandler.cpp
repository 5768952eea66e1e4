#include "ostra/OstraSigSegvHandler.h"

#include "ostra/Logger.h"
#include "ostra/OstraException.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>

namespace Ostra {

namespace {

struct Handled {
    int signal;
    char const* name;
};

constexpr Handled handledSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGABRT, "SIGABRT"}};
constexpr int handledCount = sizeof handledSignals / sizeof handledSignals[0];

struct sigaction previousActions[handledCount];

// The handler runs here when the fault is a stack overflow.
alignas(16) char alternateStack[64 * 1024];

void onCrash(int signal, siginfo_t* info, void*) {
    int const savedErrno = errno;
    int index = 0;
    while (index < handledCount && handledSignals[index].signal != signal) ++index;
    if (index == handledCount) return;

    char const* file = std::strrchr(__FILE__, '/');
    char buffer[320];
    detail::LineWriter line(buffer, sizeof buffer);
    line.prefix("ostra", 1)
        .text(__func__)
        .text(" (")
        .text(file ? file + 1 : __FILE__)
        .text(":")
        .number(__LINE__);
    line.text("): crash handler: fatal signal ")
        .number(signal)
        .text(" (")
        .text(handledSignals[index].name)
        .text(")");
    if (info != nullptr && info->si_code <= 0)
        line.text(" sent by process ").number(info->si_pid);
    else if (info != nullptr)
        line.text(", code ")
            .number(info->si_code)
            .text(", address ")
            .hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    line.text("\n");
    detail::writeAll(Logger::fd(), line.data(), line.length());

    // Back to the previous handling. A fault made by an instruction repeats when the handler
    // returns and meets that handling; a signal sent by a process is raised again (it stays
    // blocked until this handler returns).
    sigaction(signal, &previousActions[index], nullptr);
    if (info == nullptr || info->si_code <= 0) raise(signal);
    errno = savedErrno;
}

}  // namespace

int initSigSegvHandler() {
    // Installing twice would record the crash handler as its own previous handling.
    static bool installed = false;
    if (installed) return 0;
    // Keep an alternate stack someone else (a sanitizer) set up.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t mine{};
        mine.ss_sp = alternateStack;
        mine.ss_size = sizeof alternateStack;
        if (sigaltstack(&mine, nullptr) != 0) {
            setErrorMessage(std::string("sigaltstack: ") + std::strerror(errno));
            return -1;
        }
    }
    for (int i = 0; i < handledCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = onCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        if (sigaction(handledSignals[i].signal, &action, &previousActions[i]) != 0) {
            setErrorMessage(std::string("sigaction ") + handledSignals[i].name + ": " + std::strerror(errno));
            return -1;
        }
    }
    installed = true;
    return 0;
}

}  // namespace Ostra
