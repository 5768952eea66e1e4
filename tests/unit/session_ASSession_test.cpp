// Connection-string parsing of ASSession, without a server.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"

namespace {

using Params = std::map<std::string, std::string>;

struct ParseCase {
    const char* text;
    Params expected;
};

std::ostream& operator<<(std::ostream& os, const ParseCase& c) {
    return os << '"' << c.text << '"';
}

class ParseConnectionString : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseConnectionString, GivesExactlyTheseParameters) {
    EXPECT_EQ(ASSession::ParseConnectionString(Str(GetParam().text)), GetParam().expected);
}

// Keys absent from a row are absent from the parsed map.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseConnectionString,
    testing::Values(
        // The short form sets only the first three keys.
        ParseCase{"u:@d", {{"UserName", "u"}, {"Password", ""}, {"Database", "d"}}},
        ParseCase{"u:@d/h:3306/7000",
                  {{"UserName", "u"},
                   {"Password", ""},
                   {"Database", "d"},
                   {"Host", "h"},
                   {"SequenceHost", "h"},
                   {"Port", "3306"},
                   {"ControlPort", "7000"}}},
        ParseCase{"u:@d/s/h:3306/7000",
                  {{"UserName", "u"},
                   {"Password", ""},
                   {"Database", "d"},
                   {"Host", "h"},
                   {"SequenceHost", "s"},
                   {"Port", "3306"},
                   {"ControlPort", "7000"}}},
        // A port part without "/": no control port.
        ParseCase{"u:@d/h:3306",
                  {{"UserName", "u"},
                   {"Password", ""},
                   {"Database", "d"},
                   {"Host", "h"},
                   {"SequenceHost", "h"},
                   {"Port", "3306"},
                   {"ControlPort", ""}}},
        // A location without ":": both ports empty.
        ParseCase{"u:@d/h",
                  {{"UserName", "u"},
                   {"Password", ""},
                   {"Database", "d"},
                   {"Host", "h"},
                   {"SequenceHost", "h"},
                   {"Port", ""},
                   {"ControlPort", ""}}},
        ParseCase{"u:@d/s/h",
                  {{"UserName", "u"},
                   {"Password", ""},
                   {"Database", "d"},
                   {"Host", "h"},
                   {"SequenceHost", "s"},
                   {"Port", ""},
                   {"ControlPort", ""}}},
        // An empty location: the long form with every location key empty.
        ParseCase{"u:p@d/",
                  {{"UserName", "u"},
                   {"Password", "p"},
                   {"Database", "d"},
                   {"Host", ""},
                   {"SequenceHost", ""},
                   {"Port", ""},
                   {"ControlPort", ""}}},
        // No ":": all of it is the user name.
        ParseCase{"user@d/h", {{"UserName", "user@d/h"}, {"Password", ""}, {"Database", ""}}},
        // No "@": everything after the first ":" is the password.
        ParseCase{"u:pass:w/x", {{"UserName", "u"}, {"Password", "pass:w/x"}, {"Database", ""}}},
        // The password may hold ":" and "/", the user name "@"; the first "@" after the
        // user name ends the password.
        ParseCase{"u@corp:p:a/b@db@x/h:1",
                  {{"UserName", "u@corp"},
                   {"Password", "p:a/b"},
                   {"Database", "db@x"},
                   {"Host", "h"},
                   {"SequenceHost", "h"},
                   {"Port", "1"},
                   {"ControlPort", ""}}},
        // Only the first "/" of the port part separates the control port.
        ParseCase{"u:p@d/s/h:1/2/3",
                  {{"UserName", "u"},
                   {"Password", "p"},
                   {"Database", "d"},
                   {"Host", "h"},
                   {"SequenceHost", "s"},
                   {"Port", "1"},
                   {"ControlPort", "2/3"}}},
        // The host part ends at the first ":" of the location, the sequence host at its first "/".
        ParseCase{"u:p@d/a/b/c:1",
                  {{"UserName", "u"},
                   {"Password", "p"},
                   {"Database", "d"},
                   {"Host", "b/c"},
                   {"SequenceHost", "a"},
                   {"Port", "1"},
                   {"ControlPort", ""}}},
        ParseCase{"", {{"UserName", ""}, {"Password", ""}, {"Database", ""}}},
        // A host in brackets may hold ":" and "/" (an IPv6 address); the brackets are dropped.
        ParseCase{"u:p@d/[::1]:3306",
                  {{"UserName", "u"},
                   {"Password", "p"},
                   {"Database", "d"},
                   {"Host", "::1"},
                   {"SequenceHost", "::1"},
                   {"Port", "3306"},
                   {"ControlPort", ""}}},
        ParseCase{"u:p@d/[fe80::1%lo]/[::1]:3306/7000",
                  {{"UserName", "u"},
                   {"Password", "p"},
                   {"Database", "d"},
                   {"Host", "::1"},
                   {"SequenceHost", "fe80::1%lo"},
                   {"Port", "3306"},
                   {"ControlPort", "7000"}}},
        ParseCase{"u:p@d/s/[2001:db8::7]",
                  {{"UserName", "u"},
                   {"Password", "p"},
                   {"Database", "d"},
                   {"Host", "2001:db8::7"},
                   {"SequenceHost", "s"},
                   {"Port", ""},
                   {"ControlPort", ""}}},
        ParseCase{"u:p@d/[127.0.0.1]:1",
                  {{"UserName", "u"},
                   {"Password", "p"},
                   {"Database", "d"},
                   {"Host", "127.0.0.1"},
                   {"SequenceHost", "127.0.0.1"},
                   {"Port", "1"},
                   {"ControlPort", ""}}},
        // A "[" without its "]" is an ordinary character.
        ParseCase{"u:p@d/[::1:3306",
                  {{"UserName", "u"},
                   {"Password", "p"},
                   {"Database", "d"},
                   {"Host", "["},
                   {"SequenceHost", "["},
                   {"Port", ":1:3306"},
                   {"ControlPort", ""}}},
        // Brackets inside the password or the database are not looked at.
        ParseCase{"u:[p:@d]/h:1",
                  {{"UserName", "u"},
                   {"Password", "[p:"},
                   {"Database", "d]"},
                   {"Host", "h"},
                   {"SequenceHost", "h"},
                   {"Port", "1"},
                   {"ControlPort", ""}}}));

// Port parameters read as atoi reads them, within the TCP range; beyond it an AException.
struct PortCase {
    const char* text;
    long expected;  // -1: refused
};

std::ostream& operator<<(std::ostream& os, const PortCase& c) {
    return os << '"' << c.text << '"';
}

class PortParameter : public testing::TestWithParam<PortCase> {};

TEST_P(PortParameter, ReadsAPortOrThrows) {
    if (GetParam().expected < 0) {
        EXPECT_THROW(ASSession::PortParameter("Port", GetParam().text), AException);
    } else {
        EXPECT_EQ(ASSession::PortParameter("Port", GetParam().text), static_cast<unsigned int>(GetParam().expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PortParameter,
                         testing::Values(PortCase{"3306", 3306}, PortCase{"", 0}, PortCase{"abc", 0},
                                         PortCase{" 42x", 42}, PortCase{"+7", 7}, PortCase{"0", 0},
                                         PortCase{"65535", 65535}, PortCase{"65536", -1},
                                         PortCase{"99842", -1}, PortCase{"4294967296", -1},
                                         PortCase{"-1", -1}, PortCase{"-4294967295", -1}));

}  // namespace
