#include "bin/src/ostragend/DaemonOptions.h"

#include "ostra/Logger.h"

#include <boost/any.hpp>
#include <boost/program_options.hpp>
#include <charconv>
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
    po::validators::check_first_occurrence(target);
    std::string const& text = po::validators::get_single_string(values);
    char const* const end = text.data() + text.size();
    int level = 0;
    auto const [stop, error] = std::from_chars(text.data(), end, level);
    if (error != std::errc() || stop != end || level < Ostra::lowestDebugLevel ||
        level > Ostra::highestDebugLevel)
        throw po::invalid_option_value(text);
    target = DebugLevel{level};
}

}  // namespace

void addDaemonOptions(po::options_description& description, int& serviceFlag) {
    description.add_options()                                                                    //
        ("service", po::value<int>(&serviceFlag), "0: run in the foreground; otherwise detach")  //
        ("debug",
         po::value<DebugLevel>()
             ->default_value(DebugLevel{3}, "3")
             ->notifier([](DebugLevel const& level) { Ostra::debug_level = level.value; }),
         "log messages up to this level (1 to 5)");
}
