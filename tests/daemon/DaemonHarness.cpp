/*
 * Runs the corvind binary from tests in a fresh temporary folder per test and cleans up after
 * every start. SetUp makes the test process a child subreaper and creates the folder, whose
 * canonical path also forms an environment tag. start forks a child that takes standard input from
 * /dev/null, writes standard output and error to numbered files in the folder, and executes
 * corvind with the tag and sanitizer log paths added. The pid-to-number map lets outputOf find
 * those files later. The wait helpers poll every 5 ms until a deadline, and the /proc helpers
 * parse process facts as text. TearDown kills every process still carrying the tag, reaps all
 * children, fails on sanitizer reports and removes the folder.
 */
#include "tests/daemon/DaemonHarness.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A tag is this prefix plus the folder path from mkdtemp, so the processes of different tests
// carry different tags.
constexpr char kTagName[] = "CORVIND_TEST_TAG=";
constexpr auto kPoll = std::chrono::milliseconds(5);

// A file that cannot be opened, such as a /proc entry of an ended process, yields an empty string,
// because nothing is copied from the unopened buffer.
std::string slurp(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Appends log_path to a sanitizer's options, keeping what the caller set.
std::string sanitizerOptions(char const* name, std::string const& logPath) {
    // Example: with ASAN_OPTIONS=detect_leaks=0 set, the result is
    // "ASAN_OPTIONS=detect_leaks=0:log_path=<dir>/sanitizer". When it is unset or empty, only
    // log_path is given. The sanitizers append ".<pid>" to log_path, which is why TearDown looks
    // for the "sanitizer." prefix.
    char const* current = std::getenv(name);
    std::string value = std::string(name) + "=";
    if (current != nullptr && current[0] != '\0') value += std::string(current) + ":";
    return value + "log_path=" + logPath;
}

}  // namespace

void DaemonTest::SetUp() {
    // As subreaper, the test process becomes the parent of orphaned descendants, so waitpid(-1) in
    // TearDown and noChildLeft also see detached daemons.
    ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)) << std::strerror(errno);
    std::string pattern = (fs::temp_directory_path() / "corvind-test-XXXXXX").string();
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data())) << std::strerror(errno);
    // Resolving symlinks in the temporary path lets tests compare m_dir with the targets of /proc
    // links such as cwd and fd.
    m_dir = fs::canonical(pattern).string();
    m_tag = std::string(kTagName) + m_dir;
}

void DaemonTest::TearDown() {
    // Killing comes first so that the reaping loop below finds ended processes instead of waiting
    // for running ones.
    killTagged();
    // Reap everything that ended, the killed processes included.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // waitpid returns 0 while children exist but none has ended, and -1 with ECHILD once none
        // are left. The loop keeps reaping until then or until 10 seconds pass.
        pid_t const reaped = ::waitpid(-1, nullptr, WNOHANG);
        if (reaped < 0) break;  // ECHILD: nothing left
        if (reaped == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "a started process does not end";
                break;
            }
            std::this_thread::sleep_for(kPoll);
        }
    }
    // m_dir stays empty when SetUp failed before mkdtemp succeeded. Iterating an empty path would
    // throw.
    if (m_dir.empty()) return;
    for (auto const& entry : fs::directory_iterator(m_dir)) {
        if (entry.path().filename().string().rfind("sanitizer.", 0) == 0)
            ADD_FAILURE() << "sanitizer report " << entry.path() << ":\n" << slurp(entry.path().string());
    }
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
}

void DaemonTest::killTagged() const {
    // m_tag is empty when SetUp did not finish, and then no process can be matched.
    if (m_tag.empty()) return;
    for (auto const& entry : fs::directory_iterator("/proc")) {
        std::string const name = entry.path().filename().string();
        // Only numeric entries of /proc are processes. Entries such as "self" are skipped, which
        // also keeps stol from throwing.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t const pid = static_cast<pid_t>(std::stol(name));
        if (pid == ::getpid()) continue;
        // The environment entries are NUL-separated and are compared whole against the tag.
        // Processes that ended or cannot be read give an empty text and are left alone.
        std::string const environment = slurp("/proc/" + name + "/environ");
        std::istringstream variables(environment);
        for (std::string variable; std::getline(variables, variable, '\0');) {
            if (variable == m_tag) {
                ::kill(pid, SIGKILL);
                break;
            }
        }
    }
}

void DaemonTest::writeFile(std::string const& name, std::string const& content) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.good()) << path(name);
}

std::string DaemonTest::readFile(std::string const& name) const {
    return slurp(path(name));
}

bool DaemonTest::exists(std::string const& name) const {
    struct stat status {};
    // lstat counts a symlink as existing even when its target is missing, such as a process id
    // file linked elsewhere.
    return ::lstat(path(name).c_str(), &status) == 0;
}

pid_t DaemonTest::start(std::vector<std::string> const& args, std::string const& cwd, bool fakeDevNull,
                        std::vector<int> const& closedStreams, bool removeCwd) {
    // argv[0] is also the path passed to execve. The char pointers point into arguments, which
    // outlives the exec because fork copies it into the child.
    std::vector<std::string> arguments{CORVIND_COMMAND};
    arguments.insert(arguments.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        std::string const text = *variable;
        // The inherited sanitizer options are dropped here and added back below with log_path
        // appended. sanitizerOptions still reads the originals through getenv.
        if (text.rfind("ASAN_OPTIONS=", 0) == 0 || text.rfind("UBSAN_OPTIONS=", 0) == 0) continue;
        variables.push_back(text);
    }
    variables.push_back(m_tag);
    variables.push_back(sanitizerOptions("ASAN_OPTIONS", path("sanitizer")));
    variables.push_back(sanitizerOptions("UBSAN_OPTIONS", path("sanitizer")));
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    // Numbers start at 1 in each test, so every start gets its own stdout.N and stderr.N, even
    // when a pid is reused.
    int const number = ++m_starts;
    std::string const outPath = path("stdout." + std::to_string(number));
    std::string const errPath = path("stderr." + std::to_string(number));
    std::string const folder = cwd.empty() ? m_dir : cwd;
    std::string const fakeNull = path("fake-dev-null");
    // The empty regular file is created before fork and then bind-mounted over /dev/null in the
    // child.
    if (fakeDevNull) writeFile("fake-dev-null", "");

    pid_t const pid = ::fork();
    if (pid == 0) {
        // /dev/null is opened before any mount change, so standard input is the real device. Exit
        // codes 96, 97 and 98 mark set-up, namespace and exec failures of the harness, kept apart
        // from corvind's own statuses.
        int const in = ::open("/dev/null", O_RDONLY);
        int const out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int const err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) ::_exit(96);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (::chdir(folder.c_str()) != 0) ::_exit(96);
        // rmdir runs after chdir, so the process keeps a removed folder as its working folder.
        // rmdir fails when the folder is not empty.
        if (removeCwd && ::rmdir(folder.c_str()) != 0) ::_exit(96);
        if (fakeDevNull) {
            // Making / recursively private keeps the bind mount from propagating out of the new
            // namespace. unshare needs CAP_SYS_ADMIN, and tests skip on status 97.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(fakeNull.c_str(), "/dev/null", nullptr, MS_BIND, nullptr) != 0)
                ::_exit(97);
        }
        // The streams are closed after the dup2 calls, so the listed descriptors are closed when
        // corvind starts.
        for (int const stream : closedStreams) ::close(stream);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(98);
    }
    EXPECT_GT(pid, 0) << std::strerror(errno);
    // Only successful forks are recorded, and outputOf returns an empty string for any other pid.
    if (pid > 0) m_startNumbers[pid] = number;
    return pid;
}

std::string DaemonTest::outputOf(pid_t pid, char const* stream) const {
    auto const found = m_startNumbers.find(pid);
    if (found == m_startNumbers.end()) return {};
    return readFile(std::string(stream) + "." + std::to_string(found->second));
}

Ending DaemonTest::wait(pid_t pid, std::chrono::milliseconds timeout) {
    Ending ending;
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG polling allows the timeout. On timeout the process is left running until
        // TearDown kills it.
        pid_t const reaped = ::waitpid(pid, &status, WNOHANG);
        if (reaped == pid) {
            ending.ended = true;
            // exitStatus keeps -1 when a signal ended the process.
            if (WIFEXITED(status)) ending.exitStatus = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
            return ending;
        }
        // A result of 0 means the process is still running. EINTR is retried, while other errors,
        // such as a pid that is not a child, fail at once.
        if (reaped < 0 && errno != EINTR) {
            ADD_FAILURE() << "waitpid " << pid << ": " << std::strerror(errno);
            return ending;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "process " << pid << " did not end in time";
            return ending;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

Started DaemonTest::run(std::vector<std::string> const& args, std::string const& cwd, bool fakeDevNull,
                        std::vector<int> const& closedStreams) {
    Started result;
    result.pid = start(args, cwd, fakeDevNull, closedStreams);
    // When fork failed, the result holds that pid with ended false and empty streams.
    if (result.pid <= 0) return result;
    result.ending = wait(result.pid);
    result.out = outputOf(result.pid, "stdout");
    result.err = outputOf(result.pid, "stderr");
    return result;
}

bool DaemonTest::waitForFile(std::string const& name, std::chrono::milliseconds timeout) const {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!exists(name)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

pid_t DaemonTest::waitForChildOf(pid_t parent, std::chrono::milliseconds timeout) const {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The first process found whose parent matches is returned. Directory order is
        // unspecified, so with several children any one may come back.
        for (auto const& entry : fs::directory_iterator("/proc")) {
            std::string const name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            pid_t const pid = static_cast<pid_t>(std::stol(name));
            if (parentOf(pid) == parent) return pid;
        }
        if (std::chrono::steady_clock::now() > deadline) return 0;
        std::this_thread::sleep_for(kPoll);
    }
}

std::vector<LogLine> DaemonTest::waitForLogLine(std::string const& name, std::string const& fragment,
                                                std::chrono::milliseconds timeout) const {
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Only whole lines: the writer may be in the middle of one.
        std::string text = readFile(name);
        // Example: "a\nb\npar" becomes "a\nb\n". Text without any newline becomes empty.
        text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
        std::vector<LogLine> found = find(parseLog(text), fragment);
        if (!found.empty() || std::chrono::steady_clock::now() > deadline) return found;
        std::this_thread::sleep_for(kPoll);
    }
}

pid_t DaemonTest::pidInFile(std::string const& name) const {
    std::string const text = readFile(name);
    // stol reads the leading number and ignores the trailing newline. Text that is not a number
    // throws.
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

bool DaemonTest::noChildLeft() {
    errno = 0;
    // A child that has already ended is reaped by this call, which then returns its pid, so the
    // result is false.
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

std::vector<LogLine> DaemonTest::logOf(std::string const& name) const {
    return parseLog(readFile(name));
}

std::vector<LogLine> DaemonTest::parseLog(std::string const& text) {
    static std::regex const format(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (\S+)\[(\d+)\] <(\d)> (\S+) \([^():]+:\d+\): (.*)$)");
    std::vector<LogLine> lines;
    std::istringstream input(text);
    for (std::string line; std::getline(input, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, format)) {
            ADD_FAILURE() << "not a log line: \"" << line << "\"";
            continue;
        }
        lines.push_back(LogLine{match[1], static_cast<pid_t>(std::stol(match[2])), std::stoi(match[3]),
                                match[4], match[5]});
    }
    return lines;
}

std::vector<LogLine> DaemonTest::find(std::vector<LogLine> const& lines, std::string const& fragment) {
    std::vector<LogLine> found;
    for (LogLine const& line : lines)
        if (line.text.find(fragment) != std::string::npos) found.push_back(line);
    return found;
}

std::string DaemonTest::procText(pid_t pid, char const* entry) {
    return slurp("/proc/" + std::to_string(pid) + "/" + entry);
}

std::string DaemonTest::procLink(pid_t pid, char const* entry) {
    std::error_code error;
    fs::path const target = fs::read_symlink("/proc/" + std::to_string(pid) + "/" + entry, error);
    // A link that cannot be read, for example because the process has ended, yields an empty
    // string.
    return error ? std::string() : target.string();
}

bool DaemonTest::running(pid_t pid) {
    std::string const stat = procText(pid, "stat");
    // The command name in parentheses may hold spaces or ')', so the last ')' is searched for. In
    // "12 (a b) S 1", the state 'S' is two characters after it.
    std::size_t const close = stat.rfind(')');
    // A zombie is not running.
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

pid_t DaemonTest::parentOf(pid_t pid) {
    std::string const stat = procText(pid, "stat");
    std::size_t const close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    // After the state, the fields of /proc/<pid>/stat are the parent, process group, session and
    // tty_nr, read in that order.
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

pid_t DaemonTest::sessionOf(pid_t pid) {
    std::string const stat = procText(pid, "stat");
    std::size_t const close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    return session;
}

long DaemonTest::terminalOf(pid_t pid) {
    std::string const stat = procText(pid, "stat");
    std::size_t const close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0, group = 0, session = 0;
    // -1 remains when the entry cannot be read or parsed.
    long terminal = -1;
    fields >> state >> parent >> group >> session >> terminal;
    return terminal;
}

std::string DaemonTest::commandLine(pid_t pid) {
    std::string const text = procText(pid, "cmdline");
    // With no NUL, the whole text is returned. A process that has ended gives an empty string.
    return text.substr(0, text.find('\0'));
}

void DaemonTest::dropSanitizerReports() const {
    // Removing the reports here keeps TearDown from failing the test on them.
    for (auto const& entry : fs::directory_iterator(m_dir))
        if (entry.path().filename().string().rfind("sanitizer.", 0) == 0) fs::remove(entry.path());
}
