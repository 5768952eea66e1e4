#include "ostra/OstraProgramOptions.h"

#include "ostra/OstraGenDirectorPrototype.h"

#include <sstream>
#include <string>
#include <string_view>

namespace po = boost::program_options;

namespace Ostra {

namespace {

// The text the option parser gets. The parser keeps a NUL byte inside a value, where every use of
// the value as a path ends it, and cuts a line at any '#', also inside a word ("base = /srv/a#2"
// would read "/srv/a"): both are refused rather than read as another value. A comment starts a
// line or follows a blank. A UTF-8 byte order mark that some editors write first is dropped.
std::string parsableText(std::string const& text) {
    std::string_view const mark = "\xEF\xBB\xBF";
    std::size_t const start = std::string_view(text).substr(0, mark.size()) == mark ? mark.size() : 0;
    int number = 0;
    for (std::size_t at = start; at < text.size();) {
        ++number;
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view const line(text.data() + at, end - at);
        if (line.find('\0') != std::string_view::npos)
            throw po::error("line " + std::to_string(number) + " holds a NUL byte");
        std::size_t const hash = line.find('#');
        if (hash != std::string_view::npos && hash > 0 && line[hash - 1] != ' ' && line[hash - 1] != '\t') {
            std::size_t const first = line.find_first_not_of(" \t");
            std::size_t const last = line.find_last_not_of(" \t\r");
            throw po::error("line " + std::to_string(number) + " holds a '#' inside a word: \"" +
                            std::string(line.substr(first, last - first + 1)) +
                            "\"; a value cannot hold '#', and a comment starts a line or follows a blank");
        }
        at = end + 1;
    }
    return text.substr(start);
}

}  // namespace

int OstraProgramOptions::read(OstraOptionsFileSerializer const& serializer) {
    std::string text;
    int const result = serializer.load(text);
    if (result != 0) return result;
    m_path = serializer.path();
    m_text.swap(text);
    return 0;
}

po::parsed_options OstraProgramOptions::options(po::options_description& description,
                                                po::positional_options_description const* positional) {
    if (positional != nullptr) throw po::error("an options file has no positional options");
    addFrameworkOptions(description);
    std::istringstream stream(parsableText(m_text));
    po::parsed_options parsed = po::parse_config_file(stream, description, false);
    // An empty path, such as a template's unset variable, would silently mean the default.
    for (po::option const& option : parsed.options) {
        bool const isPath = option.string_key == "instance.base" || option.string_key == "log.file";
        if (isPath && !option.value.empty() && option.value.front().empty())
            throw po::error("option '" + option.string_key +
                            "' has an empty value; leave the option out for its default");
    }
    return parsed;
}

void OstraProgramOptions::addFrameworkOptions(po::options_description& description) {
    OstraGenDirectorSettings& director = OstraGenDirectorPrototype::settings();
    po::options_description framework("Framework options");
    framework.add_options()                                                    //
        ("instance.base", po::value<std::string>(&m_instanceBase),             //
         "instance base folder (default: the options file's folder)")          //
        ("log.file", po::value<std::string>(&m_logFile),                       //
         "log file, relative to the instance base (default: standard error)")  //
        ("gend.init-result", po::value<int>(&director.initResult)->default_value(0),
         "result of the director's initialisation")  //
        ("gend.init-delay-ms", po::value<int>(&director.initDelayMs)->default_value(0),
         "pause before the director's initialisation returns, in milliseconds");
    description.add(framework);
}

}  // namespace Ostra
