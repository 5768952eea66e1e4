// How long a detached start of corvind takes until the daemon is ready (the starting command
// ended with status 0 and the process id file is there), against the same binary's start and
// exit on a missing options file: loading the program and its libraries is the floor.
//
//   corvind_start_bench --corvind PATH [--starts N]
//
// The two kinds of start alternate, so both see the same load of the machine; the median of N
// each is compared. Every ready daemon is stopped with SIGTERM (untimed) before the next start.
// This process makes itself the subreaper of what it starts, so a detached daemon becomes its
// child and can be waited for. No server.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "BenchSupport.h"

extern char** environ;

using namespace bench;
namespace fs = std::filesystem;

namespace {

struct Options {
    std::string corvind;
    int starts = 20;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail("missing value after " + a);
            return argv[++i];
        };
        if (a == "--corvind") {
            o.corvind = value();
        } else if (a == "--starts") {
            o.starts = static_cast<int>(std::min(PositiveNumber(a, value()), 1000L));
        } else {
            Fail("unknown argument " + a + "; usage: corvind_start_bench --corvind PATH [--starts N]");
        }
    }
    if (o.corvind.empty()) Fail("--corvind PATH is required");
    return o;
}

// Waits for a child of this process; its wait status.
int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) Fail("waitpid " + std::to_string(pid) + ": " + std::strerror(errno));
    }
    return status;
}

// A scratch instance base, removed with whatever a failed run left in it.
class Scratch {
  public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "corvind-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) Fail(std::string("mkdtemp: ") + std::strerror(errno));
        dir_ = pattern;
    }
    ~Scratch() {
        StopDaemon();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Stops the daemon named by the process id file, if one runs, and waits for it.
    void StopDaemon() const {
        std::ifstream in(Path("qzagend.pid"));
        long pid = 0;
        if (!(in >> pid) || pid <= 0) return;
        if (kill(static_cast<pid_t>(pid), SIGTERM) == 0) WaitFor(static_cast<pid_t>(pid));
    }

  private:
    std::string dir_;
};

// Runs corvind with one argument, its standard streams on /dev/null, until the command ends;
// its wait status and the time taken.
std::pair<int, double> TimedStart(const std::string& corvind, const std::string& optionsPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(corvind.c_str()), const_cast<char*>(optionsPath.c_str()),
                            nullptr};

    const Stopwatch watch;
    pid_t pid = 0;
    const int error = posix_spawn(&pid, corvind.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) Fail("cannot start " + corvind + ": " + std::strerror(error));
    const int status = WaitFor(pid);
    return {status, watch.Ms()};
}

bool ExitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

}  // namespace

int main(int argc, char** argv) {
    return Main([&] {
        const Options o = Parse(argc, argv);
        if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0)
            Fail(std::string("cannot become a subreaper: ") + std::strerror(errno));
        const Scratch scratch;
        const std::string options = scratch.Path("corvind.options");
        std::ofstream(options) << "log.file = corvind.log\n";
        const std::string missing = scratch.Path("missing.options");

        auto readySide = [&]() {
            const auto [status, ms] = TimedStart(o.corvind, options);
            if (!ExitedWith(status, 0))
                Fail("the detached start did not report ready; see " + scratch.Path("corvind.log"));
            struct stat file {};
            if (stat(scratch.Path("qzagend.pid").c_str(), &file) != 0)
                Fail("the starter ended with 0 but the process id file is missing");
            scratch.StopDaemon();
            return ms;
        };
        auto floorSide = [&]() {
            const auto [status, ms] = TimedStart(o.corvind, missing);
            if (!ExitedWith(status, 255)) Fail("a start on a missing options file did not end with 255");
            return ms;
        };

        // One untimed start of each: the caches are created and the program is in the page cache.
        readySide();
        floorSide();
        std::vector<double> readyMs, floorMs;
        for (int k = 0; k < o.starts; ++k) {
            floorMs.push_back(floorSide());
            readyMs.push_back(readySide());
        }
        const double ready = Median(readyMs), floor = Median(floorMs);
        std::printf("corvind start: %d starts per side, median\n", o.starts);
        std::printf("  start and exit on a missing options file %8.2f ms\n", floor);
        std::printf("  detached start to ready (exit 0, pid file) %8.2f ms\n", ready);
        ReportAtMost("ratio corvind start to ready/missing options file", ready / floor, 1.5);
        return 0;
    });
}
