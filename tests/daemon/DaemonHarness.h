#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// One line of the framework's log:
//   2025-06-01T12:00:00.123Z corvind[4242] <1> parse_options (startup.cpp:53): text
struct LogLine {
    std::string module;
    pid_t pid = 0;
    int level = 0;
    std::string function;
    std::string text;
};

// How a process ended.
struct Ending {
    bool ended = false;   // false: still running when the wait gave up
    int exitStatus = -1;  // the exit status, or -1 when a signal ended it
    int signal = 0;
};

// The outcome of one start of corvind that was waited for.
struct Started {
    pid_t pid = 0;
    Ending ending;
    std::string out;
    std::string err;
};

// A fresh folder per test, corvind started from it, and everything it started ended again.
//
// The test process makes itself the subreaper of its descendants, so a detached daemon becomes
// its child when the starter ends: it can be waited for (its exit status checked, no zombie
// left), and a descendant left over shows as a child. Every process started carries a tag in its
// environment; whatever still carries it at the end of a test is killed, also after a failure.
// The sanitizers write their reports into the folder, where the end of each test looks for them
// (a detached daemon's standard error is /dev/null).
class DaemonTest : public ::testing::Test {
  protected:
    static constexpr std::chrono::milliseconds kTimeout{20000};

    void SetUp() override;
    void TearDown() override;

    std::string const& dir() const { return m_dir; }
    std::string path(std::string const& name) const { return m_dir + "/" + name; }
    void writeFile(std::string const& name, std::string const& content) const;
    std::string readFile(std::string const& name) const;
    bool exists(std::string const& name) const;

    // Starts corvind with args (argv[0] is the binary's path) in the folder cwd (default: the
    // test folder). With fakeDevNull the process runs in its own mount namespace where a regular
    // file stands in for /dev/null; it then ends with status 97 when that cannot be set up. The
    // standard descriptors listed in closedStreams (0 to 2) are closed when corvind starts. With
    // removeCwd the folder cwd, which must be empty, is removed once the process is in it.
    pid_t start(std::vector<std::string> const& args, std::string const& cwd = {}, bool fakeDevNull = false,
                std::vector<int> const& closedStreams = {}, bool removeCwd = false);
    // Waits up to timeout for the child pid to end.
    Ending wait(pid_t pid, std::chrono::milliseconds timeout = kTimeout);
    // start and wait; the standard streams are read back.
    Started run(std::vector<std::string> const& args, std::string const& cwd = {}, bool fakeDevNull = false,
                std::vector<int> const& closedStreams = {});
    std::string outputOf(pid_t pid, char const* stream) const;

    // Polls until the file exists; false after timeout.
    bool waitForFile(std::string const& name, std::chrono::milliseconds timeout = kTimeout) const;
    // Polls until pid has a child; 0 after timeout.
    pid_t waitForChildOf(pid_t pid, std::chrono::milliseconds timeout = kTimeout) const;
    // Polls until the log file holds a line whose text contains fragment; the lines found, empty
    // after timeout.
    std::vector<LogLine> waitForLogLine(std::string const& name, std::string const& fragment,
                                        std::chrono::milliseconds timeout = kTimeout) const;
    // The process id a detached start left in the process id file.
    pid_t pidInFile(std::string const& name) const;

    // True when this process has no child at all (running or not yet waited for).
    static bool noChildLeft();

    // The log lines of a file; every line must have the log format.
    std::vector<LogLine> logOf(std::string const& name) const;
    static std::vector<LogLine> parseLog(std::string const& text);
    // The lines whose text contains fragment.
    static std::vector<LogLine> find(std::vector<LogLine> const& lines, std::string const& fragment);

    // Process facts from /proc.
    static std::string procText(pid_t pid, char const* entry);
    static std::string procLink(pid_t pid, char const* entry);
    static bool running(pid_t pid);
    static pid_t parentOf(pid_t pid);
    static pid_t sessionOf(pid_t pid);
    // The device number of the controlling terminal; 0 for none.
    static long terminalOf(pid_t pid);
    // The command line up to its first NUL.
    static std::string commandLine(pid_t pid);

    // Sanitizer reports are expected (a crash was provoked): forget them.
    void dropSanitizerReports() const;

  private:
    void killTagged() const;
    std::string m_dir;
    std::string m_tag;
    int m_starts = 0;
    std::map<pid_t, int> m_startNumbers;  // the numbers of a start's output files
};
