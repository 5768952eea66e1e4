/*
 * Checks at start-up that the cache locations can be used, each created first on request. The
 * environment's cache must be a writable, searchable directory. The vocabulary and SID caches must
 * be regular files that open for reading and writing. A refusal is logged at level 1 and returns
 * -1 with errno set to its cause; success is logged at level 4 and returns 0.
 */
#include "ostra/OstraCaches.h"

#include "ostra/Logger.h"
#include "ostra/OstraFileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Ostra {

namespace {

int refuse(char const* what, std::string const& path, int error) {
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
        .put(1, "%s \"%s\" cannot be used: %s", what, path.c_str(), std::strerror(error));
    // errno is set after logging, so the caller reads this refusal's cause.
    errno = error;
    return -1;
}

int openCacheFile(char const* what, std::string const& path, bool create) {
    // Non-blocking, so that a FIFO or device at the path cannot stall the start; a terminal there
    // does not become the controlling terminal of a detached daemon (a session leader).
    int const fd =
        ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (fd < 0) return refuse(what, path, errno);
    struct stat status {};
    // A directory or FIFO at the path is refused with EINVAL; the descriptor is only needed for
    // the check and is closed either way.
    int const error = ::fstat(fd, &status) != 0 ? errno : !S_ISREG(status.st_mode) ? EINVAL : 0;
    ::close(fd);
    if (error != 0) return refuse(what, path, error);
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
        .put(4, "%s \"%s\" ready", what, path.c_str());
    return 0;
}

}  // namespace

int initEnvCache(std::string const& folder, bool create) {
    char const* const what = "environment's cache";
    if (create && mkDeepDir(folder, 0755, true) != 0) return refuse(what, folder, errno);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return refuse(what, folder, errno);
    if (!S_ISDIR(status.st_mode)) return refuse(what, folder, ENOTDIR);
    // access checks with the process's real user and group ids, not the effective ones.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return refuse(what, folder, errno);
    Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
        .put(4, "%s \"%s\" ready", what, folder.c_str());
    return 0;
}

int initVocCache(std::string const& file, bool create) {
    return openCacheFile("vocabulary's cache", file, create);
}

int initSIDCache(std::string const& file, bool create) {
    return openCacheFile("SID cache", file, create);
}

}  // namespace Ostra
