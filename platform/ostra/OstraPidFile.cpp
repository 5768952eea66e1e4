#include "ostra/OstraPidFile.h"

#include "ostra/Logger.h"
#include "ostra/OstraInstanceFolders.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Ostra {

namespace {

struct PidFile {
    std::string path;
    pid_t writer = 0;
    int lock = -1;  // the written file, open and locked while the writer lives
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

// The process id at the start of the open file; -1 when there is none.
pid_t readPid(int fd) {
    char text[32];
    ssize_t got;
    do {
        got = ::pread(fd, text, sizeof text, 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return -1;
    long long pid = 0;
    auto const [stop, error] = std::from_chars(text, text + got, pid);
    bool const whole = stop == text + got || *stop == '\n';
    if (error != std::errc() || !whole || pid <= 0 || static_cast<pid_t>(pid) != pid) return -1;
    return static_cast<pid_t>(pid);
}

pid_t holderOf(std::string const& path) {
    // A detached daemon is a session leader: without O_NOCTTY a terminal at the path (a link)
    // would become its controlling terminal.
    int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;
    pid_t holder = 0;
    int locked;
    do {
        locked = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EWOULDBLOCK) holder = readPid(fd);
    ::close(fd);  // lets go of the shared lock, if it was had
    return holder;
}

// Holds an exclusive lock on the instance base while a process checks for a holder and puts its
// own file in place, so that two daemons starting at once cannot both find the place free.
class BaseGuard {
  public:
    explicit BaseGuard(std::string const& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (m_fd < 0) return;
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    ~BaseGuard() {
        if (m_fd >= 0) ::close(m_fd);
    }
    BaseGuard(BaseGuard const&) = delete;
    BaseGuard& operator=(BaseGuard const&) = delete;
    bool held() const { return m_fd >= 0; }

  private:
    int m_fd;
};

// Writes content to the new file at path and takes its lock; returns its descriptor, or -1 with
// errno set (the file is then removed).
int writeLocked(std::string const& path, std::string const& content) {
    int const fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    int error = ::flock(fd, LOCK_EX | LOCK_NB) != 0 ? errno : 0;
    for (std::size_t done = 0; error == 0 && done < content.size();) {
        ssize_t const written = ::write(fd, content.data() + done, content.size() - done);
        if (written >= 0)
            done += static_cast<std::size_t>(written);
        else if (errno != EINTR)
            error = errno;
    }
    if (error == 0) return fd;
    ::close(fd);
    ::unlink(path.c_str());
    errno = error;
    return -1;
}

}  // namespace

std::string pid_file_path(char const* name) {
    return OstraInstanceFolders::base().leaf(std::string(name) + ".pid").str();
}

pid_t pid_file_holder(char const* name) {
    return holderOf(pid_file_path(name));
}

int set_pid_file(char const* name) {
    pid_t const pid = ::getpid();
    std::string const path = pid_file_path(name);
    std::string const temporary = path + ".tmp." + std::to_string(pid);

    BaseGuard const guard(OstraInstanceFolders::base().str());
    if (!guard.held()) return fail("write", path, errno);
    if (pid_t const holder = holderOf(path); holder != 0 && holder != pid) {
        Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
            .put(1, "process id file \"%s\" is held by the running process %d", path.c_str(),
                 static_cast<int>(holder));
        errno = EEXIST;
        return -1;
    }
    ::unlink(temporary.c_str());  // left by an ended process that had the same id
    int const fd = writeLocked(temporary, std::to_string(pid) + "\n");
    if (fd < 0) return fail("write", temporary, errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int const error = errno;
        ::unlink(temporary.c_str());
        ::close(fd);
        return fail("write", path, error);
    }
    PidFile& file = pidFile();
    if (file.lock >= 0 && file.writer == pid) ::close(file.lock);
    file = PidFile{path, pid, fd};
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
        .put(4, "process id file \"%s\" written", path.c_str());
    return 0;
}

void releasePidFile() {
    PidFile& file = pidFile();
    // A forked child inherits the record but not the file.
    if (file.path.empty() || file.writer != ::getpid()) return;
    // The file at the path may have been replaced since: only the one naming this process goes.
    int const fd = ::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        bool const ours = readPid(fd) == file.writer;
        ::close(fd);
        if (!ours) {
            Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
                .put(3, "process id file \"%s\" names another process: left in place", file.path.c_str());
        } else if (::unlink(file.path.c_str()) != 0 && errno != ENOENT) {
            fail("remove", file.path, errno);
        }
    }
    // Unlocked only now, so that no other daemon can take the place before the file is gone.
    ::close(file.lock);
    file = PidFile{};
}

}  // namespace Ostra
