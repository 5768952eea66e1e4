// sqlrel-gen's command line: options, the two arguments and the usage errors, whose texts
// never repeat the connection string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sqlrel-gen/CommandLine.h"

using sqlrelgen::BaseClass;
using sqlrelgen::CommandLine;

// One parse covers every option form: a separate value (--class Item), an attached one
// (--base=ASCache), the short -o, and flags without a value. The two positional arguments fill
// connection and then table.
TEST(GenCommandLine, ReadsOptionsAndArguments) {
    CommandLine cl;
    std::string error;
    // Parse returns false and fills error on a usage problem, and the message is streamed so a
    // failure shows why.
    ASSERT_TRUE(cl.Parse(
        {"--class", "Item", "--base=ASCache", "--text-capacity", "1000", "--geometry-points=16", "-o",
         "Item.h", "--debug", "2", "--strict", "--time-as-text", "u:p@db/127.0.0.1:3306", "item"},
        error))
        << error;
    EXPECT_FALSE(cl.help);
    EXPECT_EQ(cl.connection, "u:p@db/127.0.0.1:3306");
    EXPECT_EQ(cl.table, "item");
    EXPECT_EQ(cl.output, "Item.h");
    EXPECT_EQ(cl.debugLevel, 2);
    EXPECT_EQ(cl.options.className, "Item");
    // The base name ASCache is read as BaseClass::Cache.
    EXPECT_EQ(cl.options.base, BaseClass::Cache);
    EXPECT_EQ(cl.options.textCapacity, 1000u);
    EXPECT_EQ(cl.options.geometryPoints, 16u);
    EXPECT_TRUE(cl.options.strict);
    EXPECT_TRUE(cl.options.timeAsText);

    // A table name that begins with "-" follows "--".
    CommandLine dash;
    // Without "--", a leading dash marks an option, so -dash is reported as an unknown option
    // instead of being taken as the table.
    EXPECT_FALSE(dash.Parse({"u:@db", "-dash"}, error));
    EXPECT_EQ(error, "unknown option -dash");
    CommandLine afterDashes;
    ASSERT_TRUE(afterDashes.Parse({"--", "u:@db", "-dash"}, error)) << error;
    EXPECT_EQ(afterDashes.table, "-dash");
    // With no options given, these are the defaults: an empty class name, an ASDomain base, 65535
    // bytes of text capacity, 256 geometry points, no output file, and strict and time-as-text
    // both off.
    EXPECT_EQ(afterDashes.options.className, "");
    EXPECT_EQ(afterDashes.options.base, BaseClass::Domain);
    EXPECT_EQ(afterDashes.options.textCapacity, 65535u);
    EXPECT_EQ(afterDashes.options.geometryPoints, 256u);
    EXPECT_EQ(afterDashes.output, "");
    EXPECT_FALSE(afterDashes.options.strict);
    EXPECT_FALSE(afterDashes.options.timeAsText);

    CommandLine help;
    // --help alone succeeds without a connection or a table and sets help instead of demanding
    // arguments.
    EXPECT_TRUE(help.Parse({"--help"}, error));
    EXPECT_TRUE(help.help);
    EXPECT_NE(CommandLine::Usage().find("Usage: sqlrel-gen [options] CONNECTION TABLE"), std::string::npos);
}

TEST(GenCommandLine, UsageErrors) {
    // The password holds s3cret so that every error text can be checked not to contain it.
    const std::string dsn = "user:s3cret-pw@db/127.0.0.1:3306";
    // Options may follow the arguments, so --class given last has no value left. Capacities must
    // be whole numbers: 12k fails like 0 and like 2147483648, one past the largest int. --debug -1
    // takes -1 as its value and rejects it as out of range. A connection string needs a user, a
    // colon, a password, an @ and a non-empty database, so user:s3cret-pw@/h:1 fails on its empty
    // database.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "a connection string and a table name are needed"},
        {{dsn}, "a connection string and a table name are needed"},
        {{dsn, "a", "b"}, "too many arguments: give a connection string and one table name"},
        {{"--bogus", dsn, "t"}, "unknown option --bogus"},
        {{dsn, "t", "--class"}, "the option --class needs a value"},
        {{"--class", "2x", dsn, "t"}, "the class name 2x is not a C++ identifier"},
        {{"--base", "ASThing", dsn, "t"},
         "the base class must be ASDomain, ASSimpleCache, ASInsertableCache, ASUpdatableCache or ASCache"},
        {{"--text-capacity", "0", dsn, "t"}, "the text capacity must be a number from 1 to 2147483647"},
        {{"--text-capacity", "2147483648", dsn, "t"},
         "the text capacity must be a number from 1 to 2147483647"},
        {{"--text-capacity", "12k", dsn, "t"}, "the text capacity must be a number from 1 to 2147483647"},
        {{"--geometry-points", "4096", dsn, "t"}, "the geometry points must be a number from 1 to 4095"},
        {{"--debug", "-1", dsn, "t"}, "the debug level must be a number from 0 to 9"},
        {{"--output=", dsn, "t"}, "the output file name is empty"},
        {{"user:s3cret-pw", "t"},
         "the connection string must have the form user:password@database[/host:port]"},
        {{"user:s3cret-pw@", "t"},
         "the connection string must have the form user:password@database[/host:port]"},
        {{"user:s3cret-pw@/h:1", "t"},
         "the connection string must have the form user:password@database[/host:port]"},
        {{"user@db", "t"}, "the connection string must have the form user:password@database[/host:port]"},
        {{dsn, ""}, "the table name is empty"},
    };
    for (const auto& [args, message] : cases) {
        // A fresh CommandLine per case keeps fields set by an earlier parse from affecting the
        // next one.
        CommandLine cl;
        std::string error;
        EXPECT_FALSE(cl.Parse(args, error)) << message;
        EXPECT_EQ(error, message);
        // Connection-string errors describe the expected form without echoing what was given.
        EXPECT_EQ(error.find("s3cret"), std::string::npos);
    }
}
