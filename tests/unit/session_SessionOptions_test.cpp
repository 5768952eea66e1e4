// The connection parameters as a session reads them, without a server.

#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/session/SessionOptions.h"

namespace {

// An IPv6 address written without brackets ends its host at its first ":", and the rest was
// read as a port of no digits, the default: "u:p@db/::1:3306" reached the local socket without
// a word. A ":" in the port is refused instead.
TEST(SessionOptions, AnIpv6AddressWithoutBracketsIsRefused) {
    for (const char* text :
         {"u:p@db/::1:3306", "u:p@db/fe80::1:3306", "u:p@db/s/2001:db8::7", "u:p@db/[::1:3306", "u:p@db/::1]:3306"}) {
        try {
            SessionOptions::Read(ASSession::ParseConnectionString(Str(text)));
            ADD_FAILURE() << text << " was read";
        } catch (const AException& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr("[::1]:3306")) << text;
        }
    }
    const SessionOptions bracketed =
        SessionOptions::Read(ASSession::ParseConnectionString(Str("u:p@db/[::1]:3306")));
    EXPECT_EQ(bracketed.host, "::1");
    EXPECT_EQ(bracketed.port, 3306u);
}

}  // namespace
