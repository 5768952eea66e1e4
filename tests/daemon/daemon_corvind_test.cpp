#include "tests/daemon/DaemonHarness.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

bool contains(std::string const& text, std::string const& fragment) {
    return text.find(fragment) != std::string::npos;
}

std::string options(std::string const& dir) {
    return dir + "/corvind.options";
}

// corvind shows its title as the process name and in place of its command line. Under an
// emulator only the name can be checked: the command line other processes read is the
// emulator's own.
#ifdef CORVIND_EMULATED
constexpr bool kCommandLineShowsTitle = false;
#else
constexpr bool kCommandLineShowsTitle = true;
#endif

struct ProcessFacts : DaemonTest {
    using DaemonTest::commandLine;
    using DaemonTest::kTimeout;
    using DaemonTest::procText;
};

// The title is set as the event loop starts, just after the process id file is written: waits
// up to the harness's timeout for it, then checks it.
void expectTitle(pid_t pid) {
    auto const titled = [pid] {
        return ProcessFacts::procText(pid, "comm") == "[gend]\n" &&
               (!kCommandLineShowsTitle || ProcessFacts::commandLine(pid) == "[gend]");
    };
    auto const deadline = std::chrono::steady_clock::now() + ProcessFacts::kTimeout;
    while (!titled() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ("[gend]\n", ProcessFacts::procText(pid, "comm"));
    if (kCommandLineShowsTitle) {
        EXPECT_EQ("[gend]", ProcessFacts::commandLine(pid));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Command line and options file

// A refused start says why and how to call corvind on standard error, and logs nothing.
TEST_F(DaemonTest, CommandLineNeedsExactlyOneReadableOptionsFile) {
    writeFile("corvind.options", "service = 0\n");
    writeFile("plain", "");
    ASSERT_TRUE(fs::create_directory(path("folder")));
    struct Case {
        std::vector<std::string> args;
        std::string reason;  // the first line on standard error; empty: the usage alone
    };
    std::vector<Case> const cases = {
        {{}, "corvind: missing argument: the options file"},
        {{options(dir()), options(dir())}, "corvind: one argument expected, the options file; got 2"},
        {{options(dir()), "--foreground"}, "corvind: unknown option \"--foreground\""},
        {{"--foreground"}, "corvind: unknown option \"--foreground\""},
        {{""}, "corvind: empty argument instead of the options file"},
        {{"--help"}, ""},
        {{"-h"}, ""},
        {{path("missing.options")},
         "corvind: cannot read options file \"" + path("missing.options") + "\": No such file or directory"},
        {{path("folder")}, "corvind: cannot read options file \"" + path("folder") + "\": Is a directory"},
        {{path("plain/corvind.options")},
         "corvind: cannot read options file \"" + path("plain/corvind.options") + "\": Not a directory"},
    };
    for (Case const& c : cases) {
        std::string args;
        for (std::string const& arg : c.args) args += " " + arg;
        SCOPED_TRACE("corvind" + args);
        Started const run = this->run(c.args);
        EXPECT_TRUE(run.ending.ended);
        EXPECT_EQ(255, run.ending.exitStatus);
        EXPECT_EQ("", run.out);
        std::string const expected =
            (c.reason.empty() ? "" : c.reason + "\n") + "usage: corvind OPTIONS-FILE\n";
        EXPECT_EQ(expected, run.err.substr(0, expected.size())) << run.err;
        // The options the file takes follow; nothing is logged.
        EXPECT_TRUE(contains(run.err, "\n  service ")) << run.err;
        EXPECT_TRUE(contains(run.err, "\n  instance.base ")) << run.err;
        EXPECT_FALSE(contains(run.err, "corvind[")) << run.err;
    }
    EXPECT_FALSE(exists("qzagend.pid"));
    EXPECT_FALSE(exists("qzagent.cache"));
}

// A relative options path that cannot be read is named as the path corvind looked at: from the
// folder of the corvind program.
TEST_F(DaemonTest, UnreadableRelativeOptionsPathIsShownFromTheExecutablesFolder) {
    fs::path const executableFolder = fs::canonical(CORVIND_PATH).parent_path();
    std::string const relative = fs::relative(path("missing.options"), executableFolder).string();
    ASSERT_TRUE(fs::path(relative).is_relative());
    Started const run = this->run({relative});
    EXPECT_EQ(255, run.ending.exitStatus);
    std::string const expected = "corvind: cannot read options file \"" +
                                 fs::weakly_canonical(path("missing.options")).string() +
                                 "\": No such file or directory\nusage: corvind OPTIONS-FILE\n";
    EXPECT_EQ(expected, run.err.substr(0, expected.size())) << run.err;
}

TEST_F(DaemonTest, OptionParserErrorsAreLoggedAndEndWith255) {
    struct Case {
        std::string content;
        std::string message;
    };
    std::vector<Case> const cases = {
        {"service = 0\nfoo = 1\n", "unrecognised option 'foo'"},
        {"debug = abc\n", "the argument ('abc') for option 'debug' is invalid"},
        {"service = yes\n", "the argument ('yes') for option 'service' is invalid"},
        // A level outside 1 to 5 would silence every message, the errors included.
        {"debug = -5\n", "the argument ('-5') for option 'debug' is invalid"},
        {"debug = 0\n", "the argument ('0') for option 'debug' is invalid"},
        {"debug = 6\n", "the argument ('6') for option 'debug' is invalid"},
        {"debug = 4294967299\n", "the argument ('4294967299') for option 'debug' is invalid"},
        {"debug = 3x\n", "the argument ('3x') for option 'debug' is invalid"},
        {"[gend]\ninit-delay-ms = soon\n",
         "the argument ('soon') for option 'gend.init-delay-ms' is invalid"},
        {"[log]\nlevel = 3\n", "unrecognised option 'log.level'"},
        {"service 0\n", "the options configuration file contains an invalid line 'service 0'"},
        {"service = 0\nservice = 1\n", "option 'service' cannot be specified more than once"},
        // An empty path (a template's unset variable) would mean the default folder or stream.
        {"service = 0\ninstance.base =\n",
         "option 'instance.base' has an empty value; leave the option out for its default"},
        {"service = 0\n[log]\nfile = \n",
         "option 'log.file' has an empty value; leave the option out for its default"},
        {"service = 4294967296\n", "the argument ('4294967296') for option 'service' is invalid"},
        {"service = 0x1\n", "the argument ('0x1') for option 'service' is invalid"},
        // The parser would end these values early and name another file or folder.
        {"service = 0\nlog.file = corvind.log\0.old\n"s, "line 2 holds a NUL byte"},
        {"service\0x = 0\n"s, "line 1 holds a NUL byte"},
        {"service = 0\ninstance.base = base#2\n",
         "line 2 holds a '#' inside a word: \"instance.base = base#2\"; a value cannot hold '#', and a "
         "comment starts a line or follows a blank"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.content);
        writeFile("corvind.options", c.content);
        Started const run = this->run({options(dir())});
        EXPECT_EQ(255, run.ending.exitStatus);
        std::vector<LogLine> const lines = parseLog(run.err);
        ASSERT_EQ(1u, lines.size()) << run.err;
        EXPECT_EQ("corvind", lines[0].module);
        EXPECT_EQ(run.pid, lines[0].pid);
        EXPECT_EQ(1, lines[0].level);
        EXPECT_EQ("parse_options", lines[0].function);
        EXPECT_EQ("[parse_options] cannot parse options file: " + c.message, lines[0].text);
        EXPECT_FALSE(exists("qzagent.cache"));
    }
}

// Files written by other editors and habits: each names the instance base and the log file it
// means.
TEST_F(DaemonTest, OptionsFileFormsAreReadAsWritten) {
    struct Case {
        char const* name;
        std::string content;
        std::string base;
        std::string log;
    };
    std::vector<Case> const cases = {
        {"CRLF line ends", "service = 0\r\n[instance]\r\nbase = crlf\r\n[log]\r\nfile = corvind.log\r\n",
         "crlf", "corvind.log"},
        {"byte order mark", "\xEF\xBB\xBFservice = 0\ninstance.base = bom\nlog.file = corvind.log\n", "bom",
         "corvind.log"},
        {"byte order mark before a comment",
         "\xEF\xBB\xBF# corvind\nservice = 0\ninstance.base = bomc\n"
         "log.file = corvind.log\n",
         "bomc", "corvind.log"},
        {"no final newline", "service = 0\ninstance.base = last\nlog.file = corvind.log", "last",
         "corvind.log"},
        {"blanks inside paths", "service = 0\ninstance.base =  two words \nlog.file = the log\n", "two words",
         "the log"},
        {"comments after values",
         "service = 0 # foreground\ninstance.base = commented\t# base\n"
         "log.file = corvind.log #\n",
         "commented", "corvind.log"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fs::create_directory(path(c.base)));
        writeFile("corvind.options", c.content);
        pid_t const pid = start({options(dir())});
        auto const deadline = std::chrono::steady_clock::now() + kTimeout;
        while (!exists(c.base + "/qzagend.pid") && running(pid) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(exists(c.base + "/qzagend.pid")) << outputOf(pid, "stderr");
        EXPECT_TRUE(fs::is_regular_file(path(c.base + "/" + c.log)));
        ASSERT_EQ(0, kill(pid, SIGTERM));
        EXPECT_EQ(0, wait(pid).exitStatus);
        EXPECT_EQ(1u, find(logOf(c.base + "/" + c.log), "Exiting").size());
    }
}

// The size limit is the one reason for an unreadable options file that is reported, since the
// file exists and looks like one.
TEST_F(DaemonTest, OptionsFileOverTheSizeLimitIsReported) {
    std::size_t const limit = 1024 * 1024;
    std::string const start = "service = 0\nfoo = 1\n";
    struct Case {
        std::size_t size;
        std::string message;
    };
    std::vector<Case> const cases = {
        {limit, "[parse_options] cannot parse options file: unrecognised option 'foo'"},
        {limit + 1, "[parse_options] cannot read options file \"" + options(dir()) +
                        "\": it is larger than the limit of 1048576 bytes (1 MiB)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.size);
        std::string content = start;
        while (content.size() < c.size)
            content += std::string(std::min<std::size_t>(79, c.size - content.size() - 1), '#') + "\n";
        ASSERT_EQ(c.size, content.size());
        writeFile("corvind.options", content);
        Started const run = this->run({options(dir())});
        EXPECT_EQ(255, run.ending.exitStatus);
        std::vector<LogLine> const lines = parseLog(run.err);
        ASSERT_EQ(1u, lines.size()) << run.err;
        EXPECT_EQ("corvind", lines[0].module);
        EXPECT_EQ(1, lines[0].level);
        EXPECT_EQ(c.message, lines[0].text);
    }
}

// The framework's folder reading passes its error number on as the exit status.
TEST_F(DaemonTest, UnusableInstanceFoldersEndWithTheirErrorNumber) {
    ASSERT_TRUE(fs::create_directory(path("logs")));
    writeFile("plain", "");
    ASSERT_EQ(0, ::mkfifo(path("log.fifo").c_str(), 0644));  // nobody reads it
    struct Case {
        std::string content;
        int status;
        std::string message;
    };
    std::vector<Case> const cases = {
        {"instance.base = missing\n", 2, "instance base folder \"" + path("missing") + "\" cannot be used"},
        {"instance.base = plain\n", 20, "instance base folder \"" + path("plain") + "\" cannot be used"},
        {"[log]\nfile = logs\n", 21, "cannot open log file \"" + path("logs") + "\""},
        // Waiting for a reader would leave the start hanging.
        {"[log]\nfile = log.fifo\n", 6,
         "cannot open log file \"" + path("log.fifo") + "\": No such device or address"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.content);
        writeFile("corvind.options", "service = 0\n" + c.content);
        Started const run = this->run({options(dir())});
        EXPECT_EQ(c.status, run.ending.exitStatus);
        std::vector<LogLine> const lines = parseLog(run.err);
        ASSERT_EQ(1u, lines.size()) << run.err;
        EXPECT_EQ(1, lines[0].level);
        EXPECT_TRUE(contains(lines[0].text, c.message)) << lines[0].text;
    }
}

// ---------------------------------------------------------------------------------------------
// Foreground

class ForegroundStop : public DaemonTest, public ::testing::WithParamInterface<int> {};

TEST_P(ForegroundStop, RunsItsEventLoopUntilAStopSignal) {
    // Framework paths: the base relative to the options file, the log relative to the base.
    ASSERT_TRUE(fs::create_directory(path("instance")));
    ASSERT_TRUE(fs::create_directory(path("elsewhere")));
    writeFile("corvind.options",
              "# foreground\nservice = 0\n\n[instance]\nbase = instance\n[log]\nfile = corvind.log\n");
    pid_t const pid = start({options(dir())}, path("elsewhere"));
    ASSERT_TRUE(waitForFile("instance/qzagend.pid")) << readFile("instance/corvind.log");

    EXPECT_EQ(std::to_string(pid) + "\n", readFile("instance/qzagend.pid"));
    EXPECT_TRUE(running(pid));
    expectTitle(pid);
    EXPECT_EQ(path("elsewhere"), procLink(pid, "cwd"));  // an absolute options path leaves it alone
    EXPECT_TRUE(contains(procText(pid, "maps"), "libsqlrel.mysql.so"));  // loaded though never called
    EXPECT_TRUE(fs::is_directory(path("instance/qzagent.cache")));
    EXPECT_TRUE(fs::is_regular_file(path("instance/ostra.voc.cache")));
    EXPECT_TRUE(fs::is_regular_file(path("instance/qzagent.sid.cache")));

    ASSERT_EQ(0, kill(pid, GetParam()));
    Ending const ending = wait(pid);
    EXPECT_EQ(0, ending.exitStatus);
    EXPECT_FALSE(exists("instance/qzagend.pid"));
    EXPECT_EQ("", outputOf(pid, "stdout"));
    EXPECT_EQ("", outputOf(pid, "stderr"));

    std::vector<LogLine> const log = logOf("instance/corvind.log");
    ASSERT_FALSE(log.empty());
    std::vector<LogLine> const exiting = find(log, "Exiting");
    ASSERT_EQ(1u, exiting.size());
    EXPECT_EQ("corvind", exiting[0].module);
    EXPECT_EQ(pid, exiting[0].pid);
    EXPECT_EQ(2, exiting[0].level);  // the logger's default level
    EXPECT_EQ("main", exiting[0].function);
    EXPECT_EQ("Exiting", log.back().text);
    EXPECT_EQ(1u, find(log, "director \"gend\" initialised: 0").size());
    for (LogLine const& line : log) EXPECT_LE(line.level, 3) << line.text;  // the default debug level
    EXPECT_TRUE(noChildLeft());
}

INSTANTIATE_TEST_SUITE_P(Signals, ForegroundStop, ::testing::Values(SIGTERM, SIGINT, SIGQUIT));

TEST_F(DaemonTest, RelativeOptionsPathIsTakenFromTheExecutablesFolder) {
    fs::path const executableFolder = fs::canonical(CORVIND_PATH).parent_path();
    ASSERT_TRUE(fs::create_directory(path("elsewhere")));
    writeFile("corvind.options", "service = 0\nlog.file = corvind.log\n");
    std::string const relative = fs::relative(options(dir()), executableFolder).string();
    ASSERT_TRUE(fs::path(relative).is_relative());

    pid_t const pid = start({relative}, path("elsewhere"));
    ASSERT_TRUE(waitForFile("qzagend.pid")) << readFile("corvind.log");  // the base: the file's folder
    EXPECT_EQ(executableFolder.string(), procLink(pid, "cwd"));
    ASSERT_EQ(0, kill(pid, SIGTERM));
    EXPECT_EQ(0, wait(pid).exitStatus);
}

// The working folder is no concern of a start that names its options file absolutely, nor of one
// whose relative path is taken from the executable's folder: it may even have been removed.
TEST_F(DaemonTest, StartFromARemovedWorkingFolder) {
    writeFile("corvind.options", "service = 0\nlog.file = corvind.log\n");
    fs::path const executableFolder = fs::canonical(CORVIND_PATH).parent_path();
    std::string const relative = fs::relative(options(dir()), executableFolder).string();
    ASSERT_TRUE(fs::path(relative).is_relative());
    for (std::string const& optionsPath : {options(dir()), relative}) {
        SCOPED_TRACE(optionsPath);
        ASSERT_TRUE(fs::create_directory(path("gone")));
        pid_t const pid = start({optionsPath}, path("gone"), false, {}, true);
        auto const deadline = std::chrono::steady_clock::now() + kTimeout;
        while (!exists("qzagend.pid") && running(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(exists("qzagend.pid")) << outputOf(pid, "stderr") << readFile("corvind.log");
        ASSERT_EQ(0, kill(pid, SIGTERM));
        EXPECT_EQ(0, wait(pid).exitStatus);
        EXPECT_FALSE(exists("qzagend.pid"));
    }
}

// A failed initialisation in the foreground ends with 255 after the framework's end.
TEST_F(DaemonTest, ForegroundInitialisationFailureEndsWith255) {
    struct Case {
        char const* name;
        std::string extraOptions;
        bool vocabularyBlocked;
        std::string failure;  // empty: no message of the daemon
    };
    std::vector<Case> const cases = {
        {"vocabulary cache is a folder", "", true, "Can't init vocabulary's cache"},
        {"director initialisation negative", "gend.init-result = -1\n", false, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path("base"));
        ASSERT_TRUE(fs::create_directory(path("base")));
        if (c.vocabularyBlocked) {
            ASSERT_TRUE(fs::create_directory(path("base/ostra.voc.cache")));
        }
        writeFile("corvind.options",
                  "service = 0\ninstance.base = base\nlog.file = corvind.log\n" + c.extraOptions);

        Started const run = this->run({options(dir())});
        EXPECT_EQ(255, run.ending.exitStatus);
        EXPECT_FALSE(exists("base/qzagend.pid"));
        std::vector<LogLine> const log = logOf("base/corvind.log");
        ASSERT_FALSE(log.empty());
        EXPECT_EQ("Exiting", log.back().text);
        EXPECT_EQ(run.pid, log.back().pid);
        std::vector<LogLine> const daemonErrors = [&] {
            std::vector<LogLine> found;
            for (LogLine const& line : log)
                if (line.module == "corvind" && line.level == 1) found.push_back(line);
            return found;
        }();
        if (c.failure.empty()) {
            EXPECT_TRUE(daemonErrors.empty());
        } else {
            ASSERT_EQ(1u, daemonErrors.size());
            EXPECT_EQ(c.failure, daemonErrors[0].text);
            EXPECT_EQ("doInitialize", daemonErrors[0].function);
        }
        if (c.vocabularyBlocked) {
            // The SID cache and the director are skipped.
            EXPECT_FALSE(exists("base/qzagent.sid.cache"));
            EXPECT_TRUE(find(log, "Can't init SID cache").empty());
            EXPECT_TRUE(find(log, "director \"gend\"").empty());
        }
        EXPECT_TRUE(noChildLeft());
    }
}

TEST_F(DaemonTest, DebugLevelFiltersTheLog) {
    ASSERT_TRUE(fs::create_directory(path("ostra.voc.cache")));  // the start fails at once
    writeFile("corvind.options", "service = 0\nlog.file = quiet.log\ndebug = 1\n");
    EXPECT_EQ(255, run({options(dir())}).ending.exitStatus);
    std::vector<LogLine> const quiet = logOf("quiet.log");
    EXPECT_EQ(1u, find(quiet, "Can't init vocabulary's cache").size());
    EXPECT_TRUE(find(quiet, "Exiting").empty());  // the default level is above 1
    for (LogLine const& line : quiet) EXPECT_EQ(1, line.level) << line.text;

    // At level 5 the framework's set-up and tear-down show, in main's order.
    writeFile("corvind.options", "service = 0\nlog.file = loud.log\ndebug = 5\n");
    EXPECT_EQ(255, run({options(dir())}).ending.exitStatus);
    std::vector<std::string> order;
    for (LogLine const& line : logOf("loud.log"))
        if (line.level == 5 || line.text == "Exiting") order.push_back(line.text);
    std::vector<std::string> const expected = {"functionality agent started", "local security data set up",
                                               "local security data torn down", "functionality agent stopped",
                                               "Exiting"};
    EXPECT_EQ(expected, order);
}

TEST_F(DaemonTest, CrashHandlerReportsAFatalSignal) {
    writeFile("corvind.options", "service = 0\nlog.file = corvind.log\n");
    pid_t const pid = start({options(dir())});
    ASSERT_TRUE(waitForFile("qzagend.pid")) << readFile("corvind.log");
    ASSERT_EQ(0, kill(pid, SIGSEGV));
    Ending const ending = wait(pid);
    ASSERT_TRUE(ending.ended);
    // The signal takes its course: the default action, or a sanitizer's report and exit.
    EXPECT_TRUE(ending.signal == SIGSEGV || (ending.signal == 0 && ending.exitStatus != 0))
        << ending.signal << " " << ending.exitStatus;
    std::vector<LogLine> const report = find(logOf("corvind.log"), "crash handler: ");
    ASSERT_EQ(1u, report.size());
    EXPECT_EQ("crash handler: fatal signal 11 (SIGSEGV) sent by process " + std::to_string(getpid()),
              report[0].text);
    EXPECT_EQ(pid, report[0].pid);
    EXPECT_EQ(1, report[0].level);
    dropSanitizerReports();
}

// ---------------------------------------------------------------------------------------------
// Detaching

TEST_F(DaemonTest, DetachedDaemonRunsOnAfterTheStarterEnds) {
    writeFile("corvind.options", "log.file = corvind.log\n");  // detaching is the default
    Started const starter = run({options(dir())});
    ASSERT_EQ(0, starter.ending.exitStatus) << readFile("corvind.log");
    EXPECT_EQ("", starter.out);
    EXPECT_EQ("", starter.err);

    // The process id file is there as soon as the starter reports success.
    ASSERT_TRUE(exists("qzagend.pid"));
    pid_t const daemon = static_cast<pid_t>(std::stol(readFile("qzagend.pid")));
    ASSERT_NE(starter.pid, daemon);
    ASSERT_TRUE(running(daemon));
    EXPECT_EQ(getpid(), parentOf(daemon));  // orphaned by the starter
    EXPECT_EQ(daemon, sessionOf(daemon));   // a session leader
    for (char const* stream : {"fd/0", "fd/1", "fd/2"})
        EXPECT_EQ("/dev/null", procLink(daemon, stream)) << stream;
    EXPECT_EQ("/", procLink(daemon, "cwd"));
    expectTitle(daemon);
    EXPECT_TRUE(
        find(logOf("corvind.log"), "Exiting").empty());  // the starter ends without the framework's end

    ASSERT_EQ(0, kill(daemon, SIGTERM));
    Ending const ending = wait(daemon);
    EXPECT_EQ(0, ending.exitStatus);
    EXPECT_FALSE(exists("qzagend.pid"));
    std::vector<LogLine> const exiting = find(logOf("corvind.log"), "Exiting");
    ASSERT_EQ(1u, exiting.size());
    EXPECT_EQ(daemon, exiting[0].pid);
    EXPECT_TRUE(noChildLeft());
}

// Without a log file of its own a detached daemon keeps its messages readable in corvind.log of
// the instance base, since its standard error is /dev/null.
TEST_F(DaemonTest, DetachedDaemonWithoutLogFileLogsIntoTheInstanceBase) {
    writeFile("corvind.options", "debug = 3\n");
    Started const starter = run({options(dir())});
    ASSERT_EQ(0, starter.ending.exitStatus) << starter.err;
    ASSERT_TRUE(exists("qzagend.pid"));
    pid_t const daemon = static_cast<pid_t>(std::stol(readFile("qzagend.pid")));
    ASSERT_EQ(0, kill(daemon, SIGTERM));
    EXPECT_EQ(0, wait(daemon).exitStatus);
    std::vector<LogLine> const exiting = find(logOf("corvind.log"), "Exiting");
    ASSERT_EQ(1u, exiting.size());
    EXPECT_EQ(daemon, exiting[0].pid);
    EXPECT_TRUE(noChildLeft());
}

// A starter run with some of its standard streams closed: the daemon still gets ready, reports
// it, and runs on with all three on /dev/null.
TEST_F(DaemonTest, DetachedStartWithClosedStandardStreams) {
    writeFile("corvind.options", "log.file = corvind.log\n");
    std::vector<std::vector<int>> const cases = {{0}, {1}, {2}, {0, 1}, {0, 2}, {1, 2}, {0, 1, 2}};
    for (std::vector<int> const& closed : cases) {
        std::string name = "closed:";
        for (int const stream : closed) name += " " + std::to_string(stream);
        SCOPED_TRACE(name);
        fs::remove(path("corvind.log"));
        Started const starter = run({options(dir())}, {}, false, closed);
        ASSERT_EQ(0, starter.ending.exitStatus) << readFile("corvind.log");
        pid_t const daemon = pidInFile("qzagend.pid");
        ASSERT_TRUE(running(daemon));
        for (char const* stream : {"fd/0", "fd/1", "fd/2"})
            EXPECT_EQ("/dev/null", procLink(daemon, stream)) << stream;
        ASSERT_EQ(0, kill(daemon, SIGTERM));
        EXPECT_EQ(0, wait(daemon).exitStatus);
        EXPECT_FALSE(exists("qzagend.pid"));
        EXPECT_TRUE(noChildLeft());
    }
}

// A descriptor the starter leaves open, such as a start script's lock, stays with the starter:
// the detached daemon keeps no file of it open and the lock ends with the script.
TEST_F(DaemonTest, DetachedDaemonKeepsNoDescriptorOfItsStarter) {
    writeFile("corvind.options", "log.file = corvind.log\n");
    writeFile("script.lock", "");
    int const lock = ::open(path("script.lock").c_str(), O_RDWR);  // inherited: no O_CLOEXEC
    ASSERT_LE(0, lock);
    ASSERT_EQ(0, ::flock(lock, LOCK_EX));
    pid_t const starter = start({options(dir())});
    ::close(lock);
    ASSERT_EQ(0, wait(starter).exitStatus) << readFile("corvind.log");
    pid_t const daemon = pidInFile("qzagend.pid");
    ASSERT_TRUE(running(daemon));

    // Of the test folder's files it holds its own alone.
    std::vector<std::string> held;
    for (auto const& entry : fs::directory_iterator("/proc/" + std::to_string(daemon) + "/fd")) {
        std::string const target = procLink(daemon, ("fd/" + entry.path().filename().string()).c_str());
        if (target.rfind(dir() + "/", 0) == 0 && target != path("corvind.log") &&
            target != path("qzagend.pid"))
            held.push_back(target);
    }
    EXPECT_EQ(std::vector<std::string>{}, held);
    int const again = ::open(path("script.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_LE(0, again);
    EXPECT_EQ(0, ::flock(again, LOCK_EX | LOCK_NB)) << "the daemon holds the script's lock";
    ::close(again);

    ASSERT_EQ(0, kill(daemon, SIGTERM));
    EXPECT_EQ(0, wait(daemon).exitStatus);
    EXPECT_TRUE(noChildLeft());
}

// The starter ends with the child's failure code once the child has ended.
TEST_F(DaemonTest, DetachedChildThatCannotGetReadyFailsTheStart) {
    struct Case {
        char const* name;
        std::string extraOptions;
        char const* blockFile;    // a plain file at this entry
        char const* blockFolder;  // a folder at this entry
        std::string cause;        // empty: no message before the report
        std::string failure;
    };
    std::string const notReady = "director initialization failed";
    std::vector<Case> const cases = {
        {"cache folder is a plain file", "", "qzagent.cache", nullptr,
         "Can't create directory for " + path("qzagent.cache") + " : Not a directory", notReady},
        {"vocabulary cache is a folder", "", nullptr, "ostra.voc.cache", "Can't init vocabulary's cache",
         notReady},
        {"director initialisation negative", "[gend]\ninit-result = -2\n", nullptr, nullptr, "", notReady},
        // Status 0 promises the process id file: a child that cannot write it is not ready.
        {"process id file cannot be written", "", nullptr, "qzagend.pid",
         "cannot write process id file \"" + path("qzagend.pid") + "\"", "cannot write the process id file"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        for (char const* entry :
             {"qzagent.cache", "ostra.voc.cache", "qzagent.sid.cache", "qzagend.pid", "corvind.log"})
            fs::remove_all(path(entry));
        if (c.blockFile) writeFile(c.blockFile, "not a folder");
        if (c.blockFolder) {
            ASSERT_TRUE(fs::create_directory(path(c.blockFolder)));
        }
        writeFile("corvind.options", "log.file = corvind.log\n" + c.extraOptions);

        Started const starter = run({options(dir())});
        EXPECT_EQ(255, starter.ending.exitStatus);
        EXPECT_TRUE(noChildLeft());  // the child ended and was waited for by the starter
        EXPECT_FALSE(fs::is_regular_file(path("qzagend.pid")));

        std::vector<LogLine> const log = logOf("corvind.log");
        std::vector<LogLine> const ready = find(log, "child process cannot get ready: ");
        ASSERT_EQ(1u, ready.size());
        EXPECT_EQ("child process cannot get ready: " + c.failure + ".", ready[0].text);
        EXPECT_EQ(1, ready[0].level);
        EXPECT_NE(starter.pid, ready[0].pid);
        if (!c.cause.empty()) {
            std::vector<LogLine> const cause = find(log, c.cause);
            ASSERT_EQ(1u, cause.size());
            EXPECT_EQ(ready[0].pid, cause[0].pid);
            EXPECT_EQ(1, cause[0].level);
        }
        EXPECT_TRUE(find(log, "Exiting").empty());
    }
}

TEST_F(DaemonTest, DetachedChildWithoutACharacterDeviceAtDevNullFails) {
    writeFile("corvind.options", "log.file = corvind.log\n");
    Started const starter = run({options(dir())}, {}, true);
    if (starter.ending.exitStatus == 97) GTEST_SKIP() << "no mount namespace here (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(255, starter.ending.exitStatus);
    EXPECT_TRUE(noChildLeft());
    std::vector<LogLine> const ready = find(logOf("corvind.log"), "child process cannot get ready: ");
    ASSERT_EQ(1u, ready.size());
    EXPECT_EQ("child process cannot get ready: /dev/null is expected to be a character device.",
              ready[0].text);
    EXPECT_FALSE(exists("qzagent.cache"));
}

TEST_F(DaemonTest, ChildKilledBeforeItReportsFailsTheStart) {
    // The director's initialisation takes long enough for the child to be killed during it.
    writeFile("corvind.options", "log.file = corvind.log\n[gend]\ninit-delay-ms = 15000\n");
    pid_t const starter = start({options(dir())});
    pid_t const child = waitForChildOf(starter);
    ASSERT_NE(0, child);
    ASSERT_EQ(0, kill(child, SIGKILL));

    Ending const ending = wait(starter, std::chrono::milliseconds(10000));
    EXPECT_EQ(255, ending.exitStatus);
    EXPECT_TRUE(noChildLeft());
    EXPECT_FALSE(exists("qzagend.pid"));
    std::vector<LogLine> const log = logOf("corvind.log");
    std::vector<LogLine> const unexpected = find(log, "unexpected child process behavior.");
    ASSERT_EQ(1u, unexpected.size());
    EXPECT_EQ(starter, unexpected[0].pid);
    EXPECT_EQ(1, unexpected[0].level);
    EXPECT_EQ("doParent", unexpected[0].function);
    // The starter then ends through the framework's end.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("Exiting", log.back().text);
    EXPECT_EQ(starter, log.back().pid);
}

// A start stopped before the daemon is ready (Ctrl-C at the terminal, a service manager giving up)
// leaves nothing running behind the starter's failure: the starter stops its child first, then
// ends as the signal ends a process.
TEST_F(DaemonTest, InterruptedStartLeavesNothingRunning) {
    writeFile("corvind.options", "log.file = corvind.log\n[gend]\ninit-delay-ms = 1000\n");
    struct Case {
        int signal;
        char const* name;
    };
    std::vector<Case> const cases = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path("corvind.log"));
        pid_t const starter = start({options(dir())});
        pid_t const child = waitForChildOf(starter);
        ASSERT_NE(0, child);
        ASSERT_EQ(0, kill(starter, c.signal));

        Ending const ending = wait(starter);
        EXPECT_EQ(c.signal, ending.signal);
        ASSERT_TRUE(noChildLeft());  // the child ended and was waited for by the starter
        EXPECT_FALSE(exists("qzagend.pid"));
        std::vector<LogLine> const stopped = find(logOf("corvind.log"), "start interrupted by signal ");
        ASSERT_EQ(1u, stopped.size()) << readFile("corvind.log");
        EXPECT_EQ("start interrupted by signal " + std::to_string(c.signal) + " (" + c.name +
                      "): the child process " + std::to_string(child) + " is stopped",
                  stopped[0].text);
        EXPECT_EQ(starter, stopped[0].pid);
        EXPECT_EQ(1, stopped[0].level);
    }
}

// An operator's signal either stops the daemon as SIGTERM does or is logged and changes nothing.
TEST_F(DaemonTest, SignalsStopTheDaemonCleanlyOrAreLoggedAndIgnored) {
    struct Case {
        int signal;
        char const* name;
        bool stops;
    };
    std::vector<Case> const cases = {
        {SIGTERM, "SIGTERM", true},  {SIGINT, "SIGINT", true},    {SIGQUIT, "SIGQUIT", true},
        {SIGHUP, "SIGHUP", false},   {SIGUSR1, "SIGUSR1", false}, {SIGUSR2, "SIGUSR2", false},
        {SIGALRM, "SIGALRM", false},
    };
    writeFile("corvind.options", "log.file = corvind.log\n");
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path("corvind.log"));
        Started const starter = run({options(dir())});
        ASSERT_EQ(0, starter.ending.exitStatus) << readFile("corvind.log");
        pid_t const daemon = pidInFile("qzagend.pid");
        ASSERT_EQ(0, kill(daemon, c.signal));
        std::string const heard = "event loop: signal " + std::to_string(c.signal) + " (" + c.name +
                                  ") from process " + std::to_string(getpid());
        if (c.stops) {
            Ending const ending = wait(daemon);
            EXPECT_EQ(0, ending.exitStatus);
            EXPECT_FALSE(exists("qzagend.pid"));
            std::vector<LogLine> const log = logOf("corvind.log");
            EXPECT_EQ(1u, find(log, heard + ", stopping").size());
            ASSERT_FALSE(log.empty());
            EXPECT_EQ("Exiting", log.back().text);
            EXPECT_EQ(daemon, log.back().pid);
        } else {
            std::vector<LogLine> const ignored = waitForLogLine("corvind.log", heard + ", ignored");
            ASSERT_EQ(1u, ignored.size()) << readFile("corvind.log");
            EXPECT_EQ(daemon, ignored[0].pid);
            EXPECT_EQ(2, ignored[0].level);
            EXPECT_TRUE(running(daemon));
            EXPECT_EQ(daemon, pidInFile("qzagend.pid"));
            ASSERT_EQ(0, kill(daemon, SIGTERM));
            EXPECT_EQ(0, wait(daemon).exitStatus);
            EXPECT_FALSE(exists("qzagend.pid"));
            EXPECT_EQ(1u, find(logOf("corvind.log"), "stopping").size());
        }
        EXPECT_TRUE(noChildLeft());
    }
}

// ---------------------------------------------------------------------------------------------
// One daemon per instance base

TEST_F(DaemonTest, SecondStartWhileADaemonRunsIsRefused) {
    writeFile("corvind.options", "log.file = corvind.log\n");
    Started const first = run({options(dir())});
    ASSERT_EQ(0, first.ending.exitStatus) << readFile("corvind.log");
    pid_t const daemon = pidInFile("qzagend.pid");
    ASSERT_TRUE(running(daemon));

    std::string const refusal = "corvind already runs as process " + std::to_string(daemon) +
                                " (process id file \"" + path("qzagend.pid") + "\")";
    for (char const* service : {"1", "0"}) {
        SCOPED_TRACE(std::string("service = ") + service);
        writeFile("second.options", std::string("service = ") + service + "\nlog.file = corvind.log\n");
        Started const second = run({path("second.options")});
        EXPECT_EQ(255, second.ending.exitStatus);
        std::vector<LogLine> const shown = parseLog(second.err);
        ASSERT_EQ(1u, shown.size()) << second.err;
        EXPECT_EQ(refusal, shown[0].text);
        EXPECT_EQ(1, shown[0].level);
        EXPECT_EQ(second.pid, shown[0].pid);
        std::vector<LogLine> logged;
        for (LogLine const& line : logOf("corvind.log"))
            if (line.pid == second.pid && line.level == 1) logged.push_back(line);
        ASSERT_EQ(1u, logged.size());
        EXPECT_EQ(refusal, logged[0].text);

        EXPECT_EQ(daemon, pidInFile("qzagend.pid"));
        EXPECT_TRUE(running(daemon));
    }
    ASSERT_EQ(0, kill(daemon, SIGTERM));
    EXPECT_EQ(0, wait(daemon).exitStatus);
    EXPECT_FALSE(exists("qzagend.pid"));
    EXPECT_TRUE(noChildLeft());
}

// Two starts at once: the one that gets ready second finds the file taken and fails, and the
// first daemon's file stays.
TEST_F(DaemonTest, StartThatFindsTheFileTakenWhileItPreparedFails) {
    writeFile("slow.options", "log.file = corvind.log\n[gend]\ninit-delay-ms = 3000\n");
    writeFile("quick.options", "log.file = corvind.log\n");
    pid_t const slow = start({path("slow.options")});
    ASSERT_NE(0, waitForChildOf(slow));  // past the check for a running daemon
    Started const quick = run({path("quick.options")});
    ASSERT_EQ(0, quick.ending.exitStatus) << readFile("corvind.log");
    pid_t const daemon = pidInFile("qzagend.pid");

    EXPECT_EQ(255, wait(slow).exitStatus);
    EXPECT_EQ(daemon, pidInFile("qzagend.pid"));
    EXPECT_TRUE(running(daemon));
    std::vector<LogLine> const log = logOf("corvind.log");
    EXPECT_EQ(1u, find(log, "process id file \"" + path("qzagend.pid") +
                                "\" is held by the running process " + std::to_string(daemon))
                      .size());
    EXPECT_EQ(1u, find(log, "child process cannot get ready: cannot write the process id file.").size());

    ASSERT_EQ(0, kill(daemon, SIGTERM));
    EXPECT_EQ(0, wait(daemon).exitStatus);
    EXPECT_FALSE(exists("qzagend.pid"));
    EXPECT_TRUE(noChildLeft());
}

// A file whose process has ended, or whose id now names a process that is no daemon of this base,
// does not hold the start back.
TEST_F(DaemonTest, StaleProcessIdFileDoesNotBlockAStart) {
    pid_t const ended = run({}).pid;  // a start without arguments ends at once
    writeFile("corvind.options", "log.file = corvind.log\n");
    for (pid_t const stale : {ended, getpid()}) {
        SCOPED_TRACE(stale);
        writeFile("qzagend.pid", std::to_string(stale) + "\n");
        Started const starter = run({options(dir())});
        ASSERT_EQ(0, starter.ending.exitStatus) << starter.err << readFile("corvind.log");
        pid_t const daemon = pidInFile("qzagend.pid");
        EXPECT_NE(stale, daemon);
        ASSERT_TRUE(running(daemon));
        ASSERT_EQ(0, kill(daemon, SIGTERM));
        EXPECT_EQ(0, wait(daemon).exitStatus);
        EXPECT_FALSE(exists("qzagend.pid"));
    }
}

// A session leader that opens a terminal takes it as its controlling terminal, whose keys and
// hang-up would then reach the daemon: a process id file linked to one must not give it one.
TEST_F(DaemonTest, ProcessIdFileLinkedToATerminalGivesTheDaemonNoTerminal) {
    int const terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_EQ(0, ::grantpt(terminal));
    ASSERT_EQ(0, ::unlockpt(terminal));
    char const* const name = ::ptsname(terminal);
    ASSERT_NE(nullptr, name);
    fs::create_symlink(name, path("qzagend.pid"));
    writeFile("corvind.options", "log.file = corvind.log\n");

    Started const starter = run({options(dir())});
    ASSERT_EQ(0, starter.ending.exitStatus) << readFile("corvind.log");
    pid_t const daemon = pidInFile("qzagend.pid");
    ASSERT_TRUE(running(daemon));
    EXPECT_EQ(daemon, sessionOf(daemon));
    EXPECT_EQ(0, terminalOf(daemon));

    ASSERT_EQ(0, kill(daemon, SIGTERM));
    EXPECT_EQ(0, wait(daemon).exitStatus);
    EXPECT_TRUE(noChildLeft());
    ::close(terminal);
}

// At exit the daemon removes the file only while it still names the daemon.
TEST_F(DaemonTest, ProcessIdFileOfAnotherProcessIsLeftInPlace) {
    writeFile("corvind.options", "service = 0\nlog.file = corvind.log\n");
    pid_t const pid = start({options(dir())});
    ASSERT_TRUE(waitForFile("qzagend.pid")) << readFile("corvind.log");
    std::string const other = std::to_string(getpid()) + "\n";
    writeFile("other.pid", other);
    fs::rename(path("other.pid"), path("qzagend.pid"));

    ASSERT_EQ(0, kill(pid, SIGTERM));
    EXPECT_EQ(0, wait(pid).exitStatus);
    EXPECT_EQ(other, readFile("qzagend.pid"));
    EXPECT_EQ(1u, find(logOf("corvind.log"), "Exiting").size());
}

// The packaged example options file starts a detached daemon once its folders are ours.
TEST_F(DaemonTest, ExampleOptionsFileStartsTheDaemon) {
    std::string example;
    {
        std::ifstream in(EXAMPLE_OPTIONS_PATH);
        ASSERT_TRUE(in.good()) << EXAMPLE_OPTIONS_PATH;
        example.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (auto [from, to] : {std::pair<std::string, std::string>{"/var/lib/corvind", path("lib")},
                            std::pair<std::string, std::string>{"/var/log/corvind", path("log")}}) {
        std::size_t const at = example.find(from);
        ASSERT_NE(std::string::npos, at) << from;
        example.replace(at, from.size(), to);
        ASSERT_TRUE(fs::create_directory(to));
    }
    writeFile("corvind.options", example);

    Started const starter = run({options(dir())});
    ASSERT_EQ(0, starter.ending.exitStatus) << readFile("log/corvind.log");
    ASSERT_TRUE(exists("lib/qzagend.pid"));
    pid_t const daemon = static_cast<pid_t>(std::stol(readFile("lib/qzagend.pid")));
    ASSERT_EQ(0, kill(daemon, SIGTERM));
    EXPECT_EQ(0, wait(daemon).exitStatus);
    EXPECT_EQ(1u, find(logOf("log/corvind.log"), "Exiting").size());
}
