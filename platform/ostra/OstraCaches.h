#pragma once

#include <string>

namespace Ostra {

// The framework's on-disk caches. Each returns 0, or -1 with errno set; the reason is logged at
// level 1. With create true a missing cache is created, otherwise it must exist.

// The environment's cache is the folder itself: usable when it is a folder that can be written.
int initEnvCache(std::string const& folder, bool create);

// The vocabulary's and the SID cache are regular files that can be read and written.
int initVocCache(std::string const& file, bool create);
int initSIDCache(std::string const& file, bool create);

}  // namespace Ostra
