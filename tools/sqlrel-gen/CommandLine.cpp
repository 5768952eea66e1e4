/*
 * Turns the arguments of sqlrel-gen into the fields of CommandLine and holds its usage text. Parse
 * walks the arguments once. Words that do not start with "-", a lone "-" and everything after "--"
 * are positional, and flags set their booleans. Options with values take them as --name=value or
 * from the next argument, and each value is checked with ReadNumber,
 * RecordClassGenerator::IsIdentifier or ParseBaseClass before it is stored. Only after the walk
 * are the two positional arguments checked, unless help was asked for. Every failure returns false
 * at once with one message in error.
 */
#include "tools/sqlrel-gen/CommandLine.h"

#include <cstddef>

namespace sqlrelgen {

namespace {

// A decimal number from lo to hi, nothing else.
bool ReadNumber(const std::string& text, unsigned long long lo, unsigned long long hi,
                unsigned long long& value) {
    // Empty text and any sign are refused. Twelve digits at most keep v * 10 far below the limit
    // of unsigned long long. Leading zeros pass: "007" reads as 7.
    if (text.empty() || text.size() > 12) return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned long long>(c - '0');
    }
    // The range is checked only after all digits are read.
    if (v < lo || v > hi) return false;
    value = v;
    return true;
}

}  // namespace

// The options listed here are the ones Parse accepts.
std::string CommandLine::Usage() {
    return "Usage: sqlrel-gen [options] CONNECTION TABLE\n"
           "\n"
           "Prints a C++ record class for the table TABLE, as the server's information_schema\n"
           "describes it: one field value and one attribute per column, in table order.\n"
           "\n"
           "  CONNECTION  the library's connection string, user:password@database[/host:port]\n"
           "  TABLE       the table's name in that database\n"
           "\n"
           "Options:\n"
           "  --class NAME           the class name (default: the table name in CamelCase)\n"
           "  --base CLASS           the base class: ASDomain (default), ASSimpleCache,\n"
           "                         ASInsertableCache, ASUpdatableCache or ASCache\n"
           "  --text-capacity N      capacity in bytes of text columns that can be longer\n"
           "                         (MEDIUMTEXT, LONGTEXT, JSON); default 65535\n"
           "  --geometry-points N    points a POLYGON or GEOMETRY column holds; default 256,\n"
           "                         at most 4095\n"
           "  --time-as-text         DATETIME and TIMESTAMP columns as text too, for dates outside\n"
           "                         1901-12-13 to 2038-01-19, which ASTime cannot hold\n"
           "  --strict               refuse columns without a field value of their own (DATE, TIME,\n"
           "                         ENUM, ...) instead of reading them as text or bytes\n"
           "  --debug N              the session's debug level (2 shows every statement)\n"
           "  -o, --output FILE      write the class to FILE instead of standard output\n"
           "  -h, --help             show this text\n"
           "\n"
           "Exit status: 0 done, 1 the class cannot be generated (an unmappable column, a name\n"
           "that makes no identifier, no such table, no connection), 2 a usage error.\n";
}

bool CommandLine::Parse(const std::vector<std::string>& args, std::string& error) {
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument or a lone "-" is positional too; an empty one then fails a later check
        // on the connection string or the table name.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            help = true;
            continue;
        }
        if (arg == "--strict") {
            options.strict = true;
            continue;
        }
        if (arg == "--time-as-text") {
            options.timeAsText = true;
            continue;
        }
        // The option's name and value: --name=value, or --name value.
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        const std::size_t eq = arg.find('=');
        // Only a long option can carry its value after "=": "-o=file" keeps its whole text as the
        // name and is refused as unknown.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        // Names are checked before a value is sought, so an unknown option is reported even when
        // it is the last argument.
        const bool known = name == "--class" || name == "--base" || name == "--text-capacity" ||
                           name == "--geometry-points" || name == "--debug" || name == "-o" ||
                           name == "--output";
        if (!known) {
            error = "unknown option " + name;
            return false;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) {
                error = "the option " + name + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like: "--class --strict" gives the
            // class name "--strict", which the identifier check then refuses.
            value = args[++i];
        }
        unsigned long long n = 0;
        if (name == "--class") {
            if (!RecordClassGenerator::IsIdentifier(value)) {
                error = "the class name " + value + " is not a C++ identifier";
                return false;
            }
            options.className = value;
        } else if (name == "--base") {
            if (!ParseBaseClass(value, options.base)) {
                error =
                    "the base class must be ASDomain, ASSimpleCache, ASInsertableCache, ASUpdatableCache or "
                    "ASCache";
                return false;
            }
        } else if (name == "--text-capacity") {
            if (!ReadNumber(value, 1, kMaxTextCapacity, n)) {
                error = "the text capacity must be a number from 1 to " + std::to_string(kMaxTextCapacity);
                return false;
            }
            options.textCapacity = static_cast<unsigned int>(n);
        } else if (name == "--geometry-points") {
            if (!ReadNumber(value, 1, kMaxGeometryPoints, n)) {
                error =
                    "the geometry points must be a number from 1 to " + std::to_string(kMaxGeometryPoints);
                return false;
            }
            options.geometryPoints = static_cast<unsigned int>(n);
        } else if (name == "--debug") {
            // The debug level takes a single digit, 0 to 9.
            if (!ReadNumber(value, 0, 9, n)) {
                error = "the debug level must be a number from 0 to 9";
                return false;
            }
            debugLevel = static_cast<int>(n);
        } else {
            // "--output=" leaves an empty value, which is refused here rather than taken to mean
            // standard output.
            if (value.empty()) {
                error = "the output file name is empty";
                return false;
            }
            output = value;
        }
    }
    // Help skips the positional checks, but an option error anywhere in the arguments has already
    // returned false by this point.
    if (help) return true;
    if (positional.size() != 2) {
        error = positional.size() < 2 ? "a connection string and a table name are needed"
                                      : "too many arguments: give a connection string and one table name";
        return false;
    }
    // Exactly two positional arguments remain: the first is the connection string, the second the
    // table.
    connection = positional[0];
    table = positional[1];
    // user:password@database: the database part must be there (the text is not repeated).
    const std::size_t colon = connection.find(':');
    const std::size_t at = colon == std::string::npos ? std::string::npos : connection.find('@', colon + 1);
    if (colon == std::string::npos || at == std::string::npos || at + 1 >= connection.size() ||
        connection[at + 1] == '/') {
        error = "the connection string must have the form user:password@database[/host:port]";
        return false;
    }
    // An empty table name can only come from an empty positional argument.
    if (table.empty()) {
        error = "the table name is empty";
        return false;
    }
    return true;
}

}  // namespace sqlrelgen
