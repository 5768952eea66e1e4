#pragma once

#include <boost/program_options/options_description.hpp>

// The options corvind reads from its options file besides the framework's own:
//   service  0 runs in the foreground, anything else detaches (stored in serviceFlag);
//   debug    the log level, 1 to 5 (default 3), set as the logger's level when parsed;
//            any other value is refused as a malformed one.
// The daemon and the options-file fuzz target declare them through this one function.
void addDaemonOptions(boost::program_options::options_description& description, int& serviceFlag);
