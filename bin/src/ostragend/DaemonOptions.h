#pragma once

#include <boost/program_options/options_description.hpp>
#include <ostream>

// The options corvind reads from its options file besides the framework's own:
//   service  0 runs in the foreground, anything else detaches (stored in serviceFlag);
//   debug    the log level, 1 to 5 (default 3), set as the logger's level when parsed;
//            any other value is refused as a malformed one.
// The daemon and the options-file fuzz target declare them through this one function.
void addDaemonOptions(boost::program_options::options_description& description, int& serviceFlag);

// How to start corvind and the options its file takes, for a person whose command line or
// options file was refused.
void printUsage(std::ostream& out);
