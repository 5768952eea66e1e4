#include "ostra/OstraProcTitle.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace Ostra {

namespace {

struct ArgumentArea {
    char* start = nullptr;
    std::size_t size = 0;
};

ArgumentArea& argumentArea() {
    static ArgumentArea area;
    return area;
}

// Length of the kernel's argument area (all arguments with their NULs), as /proc/self/cmdline
// shows it while the arguments are unchanged; 0 when it cannot be read.
std::size_t argumentAreaSize(char const* argv0) {
    int const fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    std::vector<char> content;
    char buffer[4096];
    for (;;) {
        ssize_t const got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        content.insert(content.end(), buffer, buffer + got);
    }
    ::close(fd);
    // Trust it only when it begins with the argument we were given.
    std::size_t const first = std::strlen(argv0) + 1;
    if (content.size() < first || std::memcmp(content.data(), argv0, first) != 0) return 0;
    return content.size();
}

}  // namespace

void set_original_argv0(char* argv0) {
    ArgumentArea& area = argumentArea();
    area = ArgumentArea{};
    if (argv0 == nullptr) return;
    area.start = argv0;
    area.size = argumentAreaSize(argv0);
    if (area.size == 0) area.size = std::strlen(argv0) + 1;
}

void setproctitle(char const* format, ...) {
    char title[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(title, sizeof title, format, args);
    va_end(args);

    ::prctl(PR_SET_NAME, title, 0, 0, 0);

    ArgumentArea const& area = argumentArea();
    if (area.start == nullptr || area.size == 0) return;
    std::size_t const length = std::min(std::strlen(title), area.size - 1);
    std::memcpy(area.start, title, length);
    std::memset(area.start + length, 0, area.size - length);
}

}  // namespace Ostra
