#ifndef SQLREL_TOOLS_SQLREL_GEN_COMMANDLINE_H
#define SQLREL_TOOLS_SQLREL_GEN_COMMANDLINE_H

#include <string>
#include <vector>

#include "tools/sqlrel-gen/RecordClassGenerator.h"

namespace sqlrelgen {

// What the command line of sqlrel-gen asks for.
class CommandLine {
  public:
    // Reads the arguments after the program name; false with error set for a usage error.
    // Error texts never repeat the connection string, which holds the password.
    bool Parse(const std::vector<std::string>& args, std::string& error);

    // The usage text.
    static std::string Usage();

    bool help = false;
    std::string connection;
    std::string table;
    std::string output;  // empty: standard output
    int debugLevel = 0;
    GeneratorOptions options;
};

}  // namespace sqlrelgen

#endif
