// ASSession against the test server: connecting, parameters, refused connections.

#include <chrono>
#include <cstdlib>
#include <map>
#include <ostream>
#include <memory>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"
#include "support/TestDb.h"

namespace {

using Params = std::map<std::string, std::string>;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

std::unique_ptr<ASSession> open(const Params& params, int level = 0, bool exitOnFatal = false) {
    return std::make_unique<ASSession>(params, level, exitOnFatal);
}

Params with(Params params, const std::string& key, const std::string& value) {
    params[key] = value;
    return params;
}

// A loopback port on which nothing listens.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Where the server sees the session's main connection come from: "localhost" for the
// socket, "127.0.0.1:<client port>" for TCP.
std::string clientHost(ASSession& s) {
    return testdb::sessionScalar(s,
                                 "SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()")
        .value_or("?");
}

std::string dsnWithout(const std::string& tail) {
    const testdb::DsnParts p = testdb::dsnParts();
    return p.user + ":" + p.password + "@" + p.database + tail;
}

TEST(SessionConnect, ConnectionStringOpensTheMainConnectionOverTcpWithoutAutocommit) {
    ASSession s(Str(testdb::testDsn()), 0, false);
    EXPECT_EQ(s.DebugLevel(), 0);
    EXPECT_EQ(s.getKWPrefix(), "`");
    EXPECT_EQ(s.getKWSuffix(), "`");
    EXPECT_THAT(clientHost(s), StartsWith("127.0.0.1:"));
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT @@autocommit"), "0");
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT DATABASE()"), "sqlrel_test");
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT @@character_set_connection"), "utf8mb4");
}

TEST(SessionConnect, ParameterMapOpensTheSameConnection) {
    auto s = open(testdb::testParameters(), 3);
    EXPECT_EQ(s->DebugLevel(), 3);
    EXPECT_THAT(clientHost(*s), StartsWith("127.0.0.1:"));
    EXPECT_EQ(testdb::sessionScalar(*s, "SELECT USER()"), "sqlrel@127.0.0.1");
}

// The client library reads each value up to its first NUL: a login with the right password
// followed by anything, or with a database name's prefix, must not succeed.
TEST(SessionConnect, ParameterWithANulByteIsRefused) {
    const Params good = testdb::testParameters();
    for (const char* key : {"UserName", "Password", "Database", "Host"}) {
        SCOPED_TRACE(key);
        try {
            open(with(good, key, good.at(key) + std::string(1, '\0') + "x"));
            ADD_FAILURE() << "the session connected";
        } catch (const AException& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("The parameter ") + key + " holds a NUL byte, which a connection cannot carry");
        }
    }
}

// The short form uses the client library's default host and socket (MYSQL_UNIX_PORT).
TEST(SessionConnect, ShortFormUsesTheDefaultSocket) {
    ASSERT_NE(std::getenv("MYSQL_UNIX_PORT"), nullptr) << "run through ctest: MYSQL_UNIX_PORT must name the "
                                                          "test server's socket";
    ASSession s(Str(dsnWithout("")), 0, false);
    EXPECT_EQ(clientHost(s), "localhost");
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT @@socket"), std::string(std::getenv("MYSQL_UNIX_PORT")));
}

// A location without a port uses the client library's default port (MYSQL_TCP_PORT).
TEST(SessionConnect, EmptyPortUsesTheDefaultPort) {
    ASSERT_NE(std::getenv("MYSQL_TCP_PORT"), nullptr) << "run through ctest: MYSQL_TCP_PORT must be the "
                                                         "test server's port";
    ASSession s(Str(dsnWithout("/127.0.0.1")), 0, false);
    EXPECT_THAT(clientHost(s), StartsWith("127.0.0.1:"));
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT @@port"), std::string(std::getenv("MYSQL_TCP_PORT")));
}

struct AutoCommitCase {
    const char* value;  // nullptr: key absent
    const char* expected;
};

std::ostream& operator<<(std::ostream& os, const AutoCommitCase& c) {
    if (!c.value) return os << "(absent)";
    return os << '"' << c.value << '"';
}

class SessionAutoCommit : public testing::TestWithParam<AutoCommitCase> {};

TEST_P(SessionAutoCommit, OnlyOnInAnyCaseTurnsItOn) {
    Params params = testdb::testParameters();
    if (GetParam().value) params["AutoCommit"] = GetParam().value;
    auto s = open(params);
    EXPECT_EQ(testdb::sessionScalar(*s, "SELECT @@autocommit"), GetParam().expected);
    // Connecting again sets the mode again.
    s->Connect(false);
    EXPECT_EQ(testdb::sessionScalar(*s, "SELECT @@autocommit"), GetParam().expected);
    // The mode the application set itself outlives a new connection.
    const bool on = std::string(GetParam().expected) == "1";
    Str flip(on ? "SET AUTOCOMMIT=0" : "SET AUTOCOMMIT=1");
    s->Execute(flip);
    s->Connect(false);
    EXPECT_EQ(testdb::sessionScalar(*s, "SELECT @@autocommit"), on ? "0" : "1");
}

INSTANTIATE_TEST_SUITE_P(Values, SessionAutoCommit,
                         testing::Values(AutoCommitCase{"on", "1"}, AutoCommitCase{"ON", "1"},
                                         AutoCommitCase{"On", "1"}, AutoCommitCase{"yes", "0"},
                                         AutoCommitCase{"1", "0"}, AutoCommitCase{"off", "0"},
                                         AutoCommitCase{"", "0"}, AutoCommitCase{nullptr, "0"}));

// The sequence connection uses the default port (MYSQL_TCP_PORT) on SequenceHost and runs in
// the server's autocommit mode, apart from the main connection's transaction.
struct SequenceCase {
    const char* value;  // nullptr: key absent
    bool opened;
};

std::ostream& operator<<(std::ostream& os, const SequenceCase& c) {
    if (!c.value) return os << "(absent)";
    return os << '"' << c.value << '"';
}

class SessionEmulateSequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(SessionEmulateSequences, OnlyNoInAnyCaseSuppressesTheSequenceConnection) {
    testdb::TempTable seq("Val INT NOT NULL");
    testdb::Connection c;
    c.query("INSERT INTO `" + seq.name() + "` VALUES (41)");

    Params params = with(testdb::testParameters(), "SequenceHost", "127.0.0.1");
    if (GetParam().value) params["EmulateSequences"] = GetParam().value;
    auto s = open(params);
    Str draw("UPDATE " + seq.name() + " SET Val=LAST_INSERT_ID(Val+1)");
    if (GetParam().opened) {
        s->ExecuteSeq(draw);
        EXPECT_EQ(c.scalar("SELECT Val FROM `" + seq.name() + "`"), "42");
    } else {
        try {
            s->ExecuteSeq(draw);
            ADD_FAILURE() << "ExecuteSeq did not throw";
        } catch (const AException& e) {
            EXPECT_STREQ(e.what(), "Sequence connection is not established. ");
        }
        EXPECT_EQ(c.scalar("SELECT Val FROM `" + seq.name() + "`"), "41");
    }
}

INSTANTIATE_TEST_SUITE_P(Values, SessionEmulateSequences,
                         testing::Values(SequenceCase{"no", false}, SequenceCase{"NO", false},
                                         SequenceCase{"No", false}, SequenceCase{"yes", true},
                                         SequenceCase{"", true}, SequenceCase{nullptr, true}));

// A control port that is not a positive number makes no control connection (one to port
// 0 or below could not be opened and would fail the constructor).
TEST(SessionConnect, ControlPortThatIsNotPositiveMakesNoControlConnection) {
    for (const char* port : {"0", "-1", "abc", ""}) {
        SCOPED_TRACE(port);
        auto s = open(with(testdb::testParameters(), "ControlPort", port));
        EXPECT_EQ(testdb::sessionScalar(*s, "SELECT 1"), "1");
    }
}

// A port beyond 65535 is refused before anything connects: the client library would cut it
// to 16 bits and reach whatever listens there (here the test server itself).
TEST(SessionConnect, PortBeyondTheTcpRangeIsRefused) {
    const std::string wrapped = std::to_string(testdb::dsnParts().port + 65536);
    for (const char* key : {"Port", "ControlPort"}) {
        SCOPED_TRACE(key);
        try {
            open(with(testdb::testParameters(), key, wrapped));
            ADD_FAILURE() << "the session connected";
        } catch (const AException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("The parameter ") + key + " is not a TCP port: " + wrapped);
        }
    }
    EXPECT_THROW(ASSession(Str(dsnWithout("/127.0.0.1:" + wrapped)), 0, false), AException);
}

TEST(SessionConnect, RefusedConnectionThrowsAfterOneSecond) {
    const int port = closedPort();
    std::string text;
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    try {
        ASSession s(Str(dsnWithout("/127.0.0.1:" + std::to_string(port))), 1, false);
    } catch (const AException& e) {
        text = e.what();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(text, StartsWith("mysql_real_connect failed\n Error 2002 ("));
    EXPECT_THAT(text, EndsWith(")\n"));
    // The same text goes to standard error at level 1.
    EXPECT_EQ(err, text);
    EXPECT_GE(elapsed, std::chrono::milliseconds(990));
}

TEST(SessionConnect, RejectedLoginThrowsTheServersError) {
    try {
        ASSession s(
            Str("sqlrel:not-the-password@sqlrel_test/127.0.0.1:" + std::to_string(testdb::dsnParts().port)),
            0, false);
        ADD_FAILURE() << "the constructor did not throw";
    } catch (const AException& e) {
        EXPECT_THAT(e.what(),
                    StartsWith("mysql_real_connect failed\n Error 1045 (Access denied for user 'sqlrel'@"));
        EXPECT_THAT(e.what(), testing::Not(HasSubstr("not-the-password")));
    }
}

TEST(SessionConnectDeathTest, RefusedConnectionEndsTheProcessWithExitOnFatal) {
    testdb::useDeathTestStyleOfThePlatform();
    const std::string dsn = dsnWithout("/127.0.0.1:" + std::to_string(closedPort()));
    EXPECT_EXIT(ASSession(Str(dsn), 1, true), testing::ExitedWithCode(1),
                "mysql_real_connect failed\n Error 2002");
}

// A failed sequence connection does not fail the constructor; the first sequence statement
// tries again and reports the failure.
TEST(SessionConnect, RefusedSequenceConnectionIsMetByTheFirstSequenceStatement) {
    // The server listens on 127.0.0.1 only.
    const std::string dsn = dsnWithout("/127.0.0.2/127.0.0.1:" + std::to_string(testdb::dsnParts().port));
    testing::internal::CaptureStderr();
    ASSession s(Str(dsn), 1, false);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                StartsWith("mysql_real_connect failed for sequence\n Error 2002 ("));
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT 1"), "1");

    Str draw("UPDATE sqlrel_no_such_seq SET Val=LAST_INSERT_ID(Val+1)");
    testing::internal::CaptureStderr();
    try {
        s.ExecuteSeq(draw);
        ADD_FAILURE() << "ExecuteSeq did not throw";
    } catch (const AException& e) {
        EXPECT_THAT(e.what(), StartsWith("mysql_real_connect failed for sequence\n Error 2002 ("));
        EXPECT_THAT(e.what(), EndsWith(")\n"));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("Trying to reconnect...\n"));
    EXPECT_THAT(err, HasSubstr("mysql_real_connect failed for sequence\n Error 2002 ("));
}

TEST(SessionConnectDeathTest, RefusedSequenceReconnectionEndsTheProcessWithExitOnFatal) {
    testdb::useDeathTestStyleOfThePlatform();
    const std::string dsn = dsnWithout("/127.0.0.2/127.0.0.1:" + std::to_string(testdb::dsnParts().port));
    ASSession s(Str(dsn), 0, true);
    Str draw("UPDATE sqlrel_no_such_seq SET Val=LAST_INSERT_ID(Val+1)");
    EXPECT_EXIT(s.ExecuteSeq(draw), testing::ExitedWithCode(1), "");
}

TEST(SessionConnect, ReadOnlyStack) {
    auto s = open(with(testdb::testParameters(), "EmulateSequences", "no"));
    EXPECT_EQ(s->IsReadOnly(), 0);
    s->PopReadOnly();  // empty stack: unchanged
    EXPECT_EQ(s->IsReadOnly(), 0);
    s->PushReadOnly();
    EXPECT_EQ(s->IsReadOnly(), 1);
    s->PushReadOnly();
    s->PopReadOnly();
    EXPECT_EQ(s->IsReadOnly(), 1);
    s->PopReadOnly();
    EXPECT_EQ(s->IsReadOnly(), 0);
    // ReadOnly empties the stack, so the pop finds nothing to restore.
    s->PushReadOnly();
    s->ReadOnly();
    s->PopReadOnly();
    EXPECT_EQ(s->IsReadOnly(), 1);
    s->ClearReadOnly();
    EXPECT_EQ(s->IsReadOnly(), 0);
    s->PushReadOnly();
    s->ClearReadOnly();
    s->PopReadOnly();
    EXPECT_EQ(s->IsReadOnly(), 0);
    // The mode survives a reconnection.
    s->ReadOnly();
    s->Connect(false);
    EXPECT_EQ(s->IsReadOnly(), 1);
    EXPECT_EQ(s->Error(), 0);
    EXPECT_EQ(s->Error(1064), "");
    s->Break();
}

}  // namespace
