#pragma once

#include <cstddef>
#include <string>

namespace Ostra {

// Reads an options file from disk.
class OstraOptionsFileSerializer {
  public:
    // Larger files are refused: an options file is a few lines, and reading must end even when the
    // path names a device that never does.
    static constexpr std::size_t maxSize = 1024 * 1024;

    explicit OstraOptionsFileSerializer(std::string path) : m_path(std::move(path)) {}

    std::string const& path() const { return m_path; }

    // Reads the whole file into text. Returns 0 or an errno value (EISDIR for a folder, EFBIG for a
    // file over maxSize).
    int load(std::string& text) const;

  private:
    std::string m_path;
};

}  // namespace Ostra
