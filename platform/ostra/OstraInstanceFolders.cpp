#include "ostra/OstraInstanceFolders.h"

#include "ostra/Logger.h"
#include "ostra/OstraProgramOptions.h"

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace fs = boost::filesystem;

namespace Ostra {

namespace {

pathSimple& instanceBase() {
    static pathSimple base;
    return base;
}

// Absolute and without "." and ".." steps or a trailing separator. The process may change its
// working folder later (a detached daemon moves to "/"), so every stored path is absolute.
std::string absoluteNormal(fs::path const& path, fs::path const& against) {
    fs::path result = fs::absolute(path, against).lexically_normal();
    if (result.filename() == "." && result.has_parent_path()) result = result.parent_path();
    return result.string();
}

// Absolute against the working folder, which is asked for only when path is relative: a start from
// a folder that was removed since (its path cannot be had) still reads an absolute path.
fs::path fromWorkingFolder(fs::path const& path) {
    return path.is_absolute() ? path : fs::absolute(path, fs::current_path());
}

}  // namespace

pathSimple pathSimple::leaf(std::string const& name) const {
    if (m_path.empty()) return pathSimple(name);
    if (m_path.back() == '/') return pathSimple(m_path + name);
    return pathSimple(m_path + '/' + name);
}

int OstraInstanceFolders::read(OstraProgramOptions const& options) {
    try {
        fs::path const optionsFolder = fromWorkingFolder(options.path()).parent_path();
        std::string const base = absoluteNormal(
            options.instanceBase().empty() ? optionsFolder : fs::path(options.instanceBase()), optionsFolder);
        struct stat status {};
        int const error = ::stat(base.c_str(), &status) != 0 ? errno : !S_ISDIR(status.st_mode) ? ENOTDIR : 0;
        if (error != 0) {
            Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
                .put(1, "instance base folder \"%s\" cannot be used: %s", base.c_str(), std::strerror(error));
            return error;
        }
        if (!options.logFile().empty()) {
            std::string const logFile = absoluteNormal(options.logFile(), base);
            int const error = Logger::openFile(logFile);
            if (error != 0) {
                Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
                    .put(1, "cannot open log file \"%s\": %s", logFile.c_str(), std::strerror(error));
                return error;
            }
        }
        instanceBase() = pathSimple(base);
        Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
            .put(3, "instance base folder \"%s\"", base.c_str());
        return 0;
    } catch (fs::filesystem_error const& e) {
        int const error = e.code().value() != 0 ? e.code().value() : EINVAL;
        Log2("ostra", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)
            .put(1, "instance folders cannot be read: %s", e.what());
        return error;
    }
}

pathSimple const& OstraInstanceFolders::base() {
    return instanceBase();
}

}  // namespace Ostra
