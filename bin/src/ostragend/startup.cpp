#include "bin/src/ostragend/ostragend.h"
#include "bin/src/ostragend/DaemonOptions.h"

#include "ostra/OstraCaches.h"
#include "ostra/OstraException.h"
#include "ostra/OstraFileSystem.h"
#include "ostra/OstraInstanceFolders.h"
#include "ostra/OstraMsgFactory.h"
#include "ostra/OstraPidFile.h"
#include "ostra/OstraProcTitle.h"
#include "ostra/OstraProgramOptions.h"
#include "ostra/OstraSigSegvHandler.h"

#include <boost/filesystem.hpp>
#include <boost/program_options.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>
#include <unistd.h>

namespace fs = boost::filesystem;
namespace po = boost::program_options;

int g_serviceFlag = 1;
Ostra::OstraEventLoopSP g_eventLoop;

namespace {

bool looksLikeOption(char const* argument) {
    return argument[0] == '-' && argument[1] != '\0';
}

// A refused command line or options file: the reason and the usage on standard error, for the
// person who ran the command (nothing is logged yet; the log file is named inside the file).
int refuseStart(std::string const& reason) {
    if (!reason.empty()) std::cerr << "corvind: " << reason << "\n";
    printUsage(std::cerr);
    return -1;
}

// Why the command line is not exactly one options file (or the one argument is empty).
std::string wrongArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (looksLikeOption(argv[i])) return std::string("unknown option \"") + argv[i] + "\"";
    if (argc < 2) return "missing argument: the options file";
    if (argc == 2) return "empty argument instead of the options file";
    return "one argument expected, the options file; got " + std::to_string(argc - 1);
}

// Why the options file named by the single argument cannot be read; empty for a request for
// help, which wants the usage alone. A relative path is shown joined to the folder it was taken
// from (the working folder by now).
std::string unreadableOptionsFile(std::string const& path, int error) {
    if (path == "-h" || path == "--help") return {};
    if (error == ENOENT && looksLikeOption(path.c_str())) return "unknown option \"" + path + "\"";
    std::string shown = path;
    boost::system::error_code cwdError;
    fs::path const cwd = fs::current_path(cwdError);
    if (!fs::path(path).is_absolute() && !cwdError) shown = (cwd / path).lexically_normal().string();
    return "cannot read options file \"" + shown + "\": " + std::strerror(error);
}

}  // namespace

int parse_options(int argc, char** argv) {
    // An empty path would name the executable's folder, where a relative path is taken from.
    if (argc != 2 || argv[1][0] == '\0') return refuseStart(wrongArguments(argc, argv));
    std::string const path = argv[1];
    try {
        // A relative options path is taken from the executable's folder.
        if (!fs::path(path).is_absolute()) {
            int const adjusted = adjustWorkingDirectory();
            if (adjusted != 0) return adjusted;
        }

        Ostra::OstraProgramOptions options;
        int const read = options.read(Ostra::OstraOptionsFileSerializer(path));
        if (read == EFBIG) {
            // The file exists and looks like an options file: reported through the log, which
            // is standard error at this point, without the usage.
            GEND_LOG().putAlsoOnStandardError(
                1, "[%s] cannot read options file \"%s\": it is larger than the limit of %zu bytes (%zu MiB)",
                "parse_options", path.c_str(), Ostra::OstraOptionsFileSerializer::maxSize,
                Ostra::OstraOptionsFileSerializer::maxSize / (1024 * 1024));
            return -1;
        }
        if (read != 0) return refuseStart(unreadableOptionsFile(path, read));

        po::options_description description("corvind options", 80);
        addDaemonOptions(description, g_serviceFlag);

        po::variables_map values;
        po::store(options.options(description, nullptr), values);
        po::notify(values);
        return Ostra::OstraInstanceFolders::read(options);
    } catch (po::error const& e) {
        GEND_LOG().put(1, "[%s] cannot parse options file: %s", "parse_options", e.what());
        return -1;
    }
}

int adjustWorkingDirectory() {
    std::string module;
    int const found =
        Ostra::getModuleFileName(module, reinterpret_cast<void const*>(&adjustWorkingDirectory));
    if (found != 0) return found;
    if (module.empty()) return 0;

    std::string folder;
    try {
        // The working folder is asked for only for a relative path: it may have been removed.
        fs::path const file(module);
        folder = (file.is_absolute() ? file : fs::absolute(file)).lexically_normal().parent_path().string();
    } catch (fs::filesystem_error const& e) {
        GEND_LOG().put(1, "[%s] cannot resolve \"%s\": %s", "adjustWorkingDirectory", module.c_str(),
                       e.what());
        return -1;
    }
    if (::chdir(folder.c_str()) != 0) {
        int const error = errno;
        GEND_LOG().put(1, "[%s] chdir \"%s\" failed: %d", "adjustWorkingDirectory", folder.c_str(), error);
        return -1;
    }
    return 0;
}

int OstraGendWorkerThread() {
    if (Ostra::initSigSegvHandler() != 0)
        GEND_LOG().put("initSigSegvHandler failed : %s", Ostra::getErrorMessage());
    if (std::signal(SIGPIPE, SIG_IGN) == SIG_ERR)
        GEND_LOG().put("qzagend: can't set SIGPIPE handler to ignore");

    if (pid_t const holder = Ostra::pid_file_holder("qzagend"); holder != 0) {
        // Told before anything is prepared or forked, so that the person starting sees it.
        GEND_LOG().putAlsoOnStandardError(1, "corvind already runs as process %d (process id file \"%s\")",
                                          static_cast<int>(holder), Ostra::pid_file_path("qzagend").c_str());
        return -1;
    }

    if (g_serviceFlag != 0) return doDaemon();

    Ostra::OstraGenDirectorSP const director = doInitialize();
    if (!director) return -1;
    // A failure is logged by the framework; the service runs on without the file, unless another
    // daemon took it in the meantime.
    if (Ostra::set_pid_file("qzagend") != 0 && errno == EEXIST) return -1;
    runDirector(director);
    return 0;
}

Ostra::OstraGenDirectorSP doInitialize() {
    Ostra::OstraMsgFactory::setDefaultProtocol(typeid(Ostra::OstraBinary));

    Ostra::OstraEventLoopSP const eventLoop(new (std::nothrow) Ostra::OstraEventLoopPrototype());
    if (!eventLoop || !eventLoop->ready()) {
        GEND_LOG().put(1, "Memory allocation failed.");
        return {};
    }

    Ostra::pathSimple const& base = Ostra::OstraInstanceFolders::base();
    std::string const cacheFolder = base.leaf("qzagent.cache").str();
    if (Ostra::mkDeepDir(cacheFolder, 0755, true) != 0) {
        int const error = errno;
        GEND_LOG().put(1, "Can't create directory for %s : %s", cacheFolder.c_str(), std::strerror(error));
        return {};
    }
    if (Ostra::initEnvCache(cacheFolder, true) != 0) {
        GEND_LOG().put(1, "Can't init environment's cache");
        return {};
    }
    if (Ostra::initVocCache(base.leaf("ostra.voc.cache").str(), true) != 0) {
        GEND_LOG().put(1, "Can't init vocabulary's cache");
        return {};
    }
    if (Ostra::initSIDCache(base.leaf("qzagent.sid.cache").str(), true) != 0) {
        GEND_LOG().put(1, "Can't init SID cache");
        return {};
    }

    Ostra::OstraGenDirectorSP director(new Ostra::OstraGenDirectorPrototype("gend", eventLoop));
    if (director->initialize(0) < 0) return {};
    return director;
}

void runDirector(Ostra::OstraGenDirectorSP const& director) {
    Ostra::setproctitle("[gend]");
    g_eventLoop = director->eventLoop();
    g_eventLoop->loop();
}
