/*
 * Reads an options file whole with POSIX calls, and FileCloser closes the descriptor on every
 * return path.
 */
#include "ostra/OstraOptionsFileSerializer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostra {

namespace {
struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};
}  // namespace

int OstraOptionsFileSerializer::load(std::string& text) const {
    int const fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    FileCloser closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) return errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;

    std::string content;
    char buffer[4096];
    for (;;) {
        ssize_t const got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) break;
        // The check comes before the append, so a file of exactly 1 MiB is read and one more byte
        // gives EFBIG.
        if (content.size() + static_cast<std::size_t>(got) > maxSize) return EFBIG;
        content.append(buffer, static_cast<std::size_t>(got));
    }
    // text changes only on success and keeps its earlier content after any failure.
    text.swap(content);
    return 0;
}

}  // namespace Ostra
