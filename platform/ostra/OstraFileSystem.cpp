/*
 * Finds which loaded file holds an address, and creates a folder together with its parents.
 * getModuleFileName walks the loaded objects with dl_iterate_phdr, and findModule records a match
 * in a ModuleSearch; the main program has no name there, so its path comes from /proc/self/exe.
 * mkDeepDir creates each parent prefix in turn, then the folder, and uses stat to confirm that a
 * folder stands there.
 */
#include "ostra/OstraFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Ostra {

namespace {

struct ModuleSearch {
    std::uintptr_t address;
    bool found;
    bool mainProgram;
    std::string name;
};

int findModule(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        ElfW(Phdr) const& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        std::uintptr_t const start = info->dlpi_addr + segment.p_vaddr;
        // Comparing address - start with the size avoids overflow in start + size: with start
        // 0x1000 and size 0x200, 0x11ff matches and 0x1200 does not.
        if (search->address >= start && search->address - start < segment.p_memsz) {
            search->found = true;
            // The main program is the object without a name.
            search->mainProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
            if (!search->mainProgram) search->name = info->dlpi_name;
            // Returning 1 stops the walk at the first object that matches.
            return 1;
        }
    }
    return 0;
}

}  // namespace

int getModuleFileName(std::string& path, void const* address) {
    ModuleSearch search{reinterpret_cast<std::uintptr_t>(address), false, false, {}};
    dl_iterate_phdr(findModule, &search);
    if (!search.found) {
        path.clear();
        return 0;
    }
    if (!search.mainProgram) {
        path = search.name;
        return 0;
    }
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t const length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return errno;
        // readlink truncates without saying so and adds no terminator, so a length equal to the
        // buffer size may be cut off. In that case the buffer doubles and the read repeats, for
        // example from 4096 to 8192.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            path.assign(buffer.data(), static_cast<std::size_t>(length));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int mkDeepDir(std::string const& path, mode_t mode, bool deep) {
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (deep) {
        // Every parent, from the top down; one that exists already is fine.
        for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            std::string const parent = path.substr(0, slash);
            if (::mkdir(parent.c_str(), mode) != 0 && errno != EEXIST) return -1;
        }
    }
    // EEXIST is accepted here as well, so the stat that follows decides whether what exists is a
    // folder.
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return -1;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return -1;
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return 0;
}

}  // namespace Ostra
