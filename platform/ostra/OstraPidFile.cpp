#include "ostra/OstraPidFile.h"

#include "ostra/Logger.h"
#include "ostra/OstraInstanceFolders.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace Ostra {

namespace {

struct PidFile {
    std::string path;
    pid_t writer = 0;
};

PidFile& pidFile() {
    static PidFile file;
    return file;
}

int fail(char const* what, std::string const& path, int error) {
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
        .put(1, "cannot %s process id file \"%s\": %s", what, path.c_str(), std::strerror(error));
    errno = error;
    return -1;
}

}  // namespace

int set_pid_file(char const* name) {
    pid_t const pid = ::getpid();
    std::string const path = OstraInstanceFolders::base().leaf(std::string(name) + ".pid").str();
    std::string const temporary = path + ".tmp." + std::to_string(pid);
    std::string const content = std::to_string(pid) + "\n";

    int const fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("write", temporary, errno);
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t const written = ::write(fd, content.data() + done, content.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            int const error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return fail("write", temporary, error);
        }
        done += static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0) {
        int const error = errno;
        ::unlink(temporary.c_str());
        return fail("write", temporary, error);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int const error = errno;
        ::unlink(temporary.c_str());
        return fail("write", path, error);
    }
    pidFile() = PidFile{path, pid};
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
        .put(4, "process id file \"%s\" written", path.c_str());
    return 0;
}

void releasePidFile() {
    PidFile& file = pidFile();
    // A forked child inherits the record but not the file.
    if (file.path.empty() || file.writer != ::getpid()) return;
    if (::unlink(file.path.c_str()) != 0 && errno != ENOENT) fail("remove", file.path, errno);
    file = PidFile{};
}

}  // namespace Ostra
