#pragma once

#include <string>
#include <utility>

namespace Ostra {

class OstraProgramOptions;

// A path as plain text.
class pathSimple {
  public:
    pathSimple() = default;
    explicit pathSimple(std::string path) : m_path(std::move(path)) {}

    // The entry name inside this folder.
    pathSimple leaf(std::string const& name) const;

    std::string const& str() const { return m_path; }
    char const* c_str() const { return m_path.c_str(); }

  private:
    std::string m_path;
};

// The folders of the running instance.
class OstraInstanceFolders {
  public:
    // Takes the instance base and the log file from options (after they were notified): the base
    // must be an existing folder; the log file is opened. Returns 0, or the errno value of the
    // failure, which is logged at level 1.
    static int read(OstraProgramOptions const& options);

    // The instance base folder, absolute; empty before read succeeded.
    static pathSimple const& base();
};

}  // namespace Ostra
