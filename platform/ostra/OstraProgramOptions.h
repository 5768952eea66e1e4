#pragma once

#include "ostra/OstraOptionsFileSerializer.h"

#include <boost/program_options.hpp>
#include <string>

namespace Ostra {

// The options of one options file, in Boost.Program_options config-file syntax
// ("key = value", "#" comments, "[section]" prefixes). A comment starts a line or follows a
// blank; a '#' inside a word and a NUL byte are parser errors, since the value would be cut
// short. CRLF line ends and a leading UTF-8 byte order mark are accepted. An empty instance.base
// or log.file is a parser error too, rather than the default.
//
// Besides the options of the program, the framework declares its own:
//   instance.base       the instance base folder; relative to the options file's folder;
//                       default: the options file's folder
//   log.file            the log file, relative to the instance base; default: standard error
//   gend.init-result    what the director's initialisation returns (default 0; negative fails)
//   gend.init-delay-ms  a pause before the director's initialisation returns (default 0)
class OstraProgramOptions {
  public:
    // Reads the file. Returns 0 or an errno value.
    int read(OstraOptionsFileSerializer const& serializer);

    // Adds the framework's options to description and parses the file read with it; parser errors
    // are thrown as boost::program_options::error. An options file has no positional options:
    // positional must be null. The framework's values are taken in when the options are notified
    // and stay bound to this object, which must outlive that.
    boost::program_options::parsed_options options(
        boost::program_options::options_description& description,
        boost::program_options::positional_options_description const* positional);

    // Adds the framework's options to description, bound to this object (what options() parses
    // with; a usage text prints them).
    void addFrameworkOptions(boost::program_options::options_description& description);

    // The path the file was read from, as given.
    std::string const& path() const { return m_path; }
    std::string const& instanceBase() const { return m_instanceBase; }
    std::string const& logFile() const { return m_logFile; }

  private:
    std::string m_path;
    std::string m_text;
    std::string m_instanceBase;
    std::string m_logFile;
};

}  // namespace Ostra
