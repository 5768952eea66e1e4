/*
 * Declares corvind's own options, service and debug, in a boost::program_options description, and
 * prints a usage text built from that description. DebugLevel has its own validate overload, which
 * parses the debug value and checks its range; the notifier then copies the accepted level into
 * Ostra::debug_level. printUsage builds the same description, adds the framework's options to it,
 * and prints each key with its description and default, word-wrapped.
 */
#include "bin/src/ostragend/DaemonOptions.h"

#include "ostra/Logger.h"
#include "ostra/OstraProgramOptions.h"

#include <boost/any.hpp>
#include <boost/program_options.hpp>
#include <charconv>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace po = boost::program_options;

namespace {

// The value of the option "debug": a level the logger knows. Any other number would silence the
// log, its errors included, so it is refused as a malformed value is.
struct DebugLevel {
    int value;
};

// Found by the option parser for DebugLevel values.
void validate(boost::any& target, std::vector<std::string> const& values, DebugLevel*, int) {
    // Throws if debug is given more than once.
    po::validators::check_first_occurrence(target);
    std::string const& text = po::validators::get_single_string(values);
    char const* const end = text.data() + text.size();
    int level = 0;
    // Requiring stop == end refuses trailing text such as "3x"; from_chars also refuses an empty
    // value or leading spaces.
    auto const [stop, error] = std::from_chars(text.data(), end, level);
    if (error != std::errc() || stop != end || level < Ostra::lowestDebugLevel ||
        level > Ostra::highestDebugLevel)
        throw po::invalid_option_value(text);
    target = DebugLevel{level};
}

}  // namespace

void addDaemonOptions(po::options_description& description, int& serviceFlag) {
    // The "3" given to default_value is the text that format_parameter shows, and printUsage cuts
    // it out of that text.
    description.add_options()                                                                    //
        ("service", po::value<int>(&serviceFlag), "0: run in the foreground; otherwise detach")  //
        ("debug",
         po::value<DebugLevel>()
             ->default_value(DebugLevel{3}, "3")
             ->notifier([](DebugLevel const& level) { Ostra::debug_level = level.value; }),
         "log messages up to this level (1 to 5)");
}

void printUsage(std::ostream& out) {
    out << "usage: corvind OPTIONS-FILE\n"
           "Runs the gend director until SIGTERM, SIGINT or SIGQUIT, detached unless the options file\n"
           "sets service = 0. A relative OPTIONS-FILE is taken from the folder of the corvind program.\n"
           "\n"
           "The options file holds \"key = value\" lines (\"[section]\" prefixes the keys that follow)\n"
           "with these keys:\n";
    // Bound only to be described: nothing is parsed or notified.
    int serviceFlag = 1;
    Ostra::OstraProgramOptions framework;
    po::options_description description;
    addDaemonOptions(description, serviceFlag);
    // The framework's options are added to the same description, so they are listed with the
    // daemon's own.
    framework.addFrameworkOptions(description);

    // Each key, then its description and default, wrapped within 80 columns.
    constexpr std::size_t column = 23, width = 80;
    for (auto const& option : description.options()) {
        std::string text = option->description();
        std::string const parameter = option->format_parameter();  // "arg" or "arg (=3)"
        // For "arg (=3)", defaultAt is 4, so substr(6, 8 - 4 - 3 = 1) yields "3" and the text
        // gains "; default 3".
        std::size_t const defaultAt = parameter.find("(=");
        if (defaultAt != std::string::npos)
            text += "; default " + parameter.substr(defaultAt + 2, parameter.size() - defaultAt - 3);

        std::string line = "  " + option->long_name();
        line.resize(column, ' ');
        std::size_t lineStart = 0;
        std::istringstream words(text);
        std::string word;
        bool first = true;
        while (words >> word) {
            // line.size() - lineStart is the length of the current output line; a word that would
            // make it longer than 80 starts a new line, indented to column 23.
            if (!first && line.size() - lineStart + 1 + word.size() > width) {
                // The + 1 skips the "\n" appended just below, so the count starts at the new
                // line's first column.
                lineStart = line.size() + 1;
                line += "\n" + std::string(column, ' ');
            } else if (!first) {
                line += ' ';
            }
            line += word;
            first = false;
        }
        out << line << "\n";
    }
}
