#pragma once

#include <string>
#include <sys/types.h>

namespace Ostra {

// The path of the executable or shared library that holds address. Returns 0 (path is then
// filled; it stays empty when no loaded file holds address) or an errno value.
int getModuleFileName(std::string& path, void const* address);

// Creates the folder path with mode, and with its missing parents when deep is true. Returns 0
// when path is a folder afterwards, otherwise -1 with errno set (ENOTDIR when something other than
// a folder stands in the way).
int mkDeepDir(std::string const& path, mode_t mode, bool deep);

}  // namespace Ostra
