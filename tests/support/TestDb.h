#ifndef SQLREL_TESTS_SUPPORT_TESTDB_H
#define SQLREL_TESTS_SUPPORT_TESTDB_H

// Helpers for tests against the throwaway servers of scripts/testdb.sh.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <mysql.h>

class ASSession;

namespace testdb {

// The test servers: the one every server test uses, and a second one configured otherwise
// (SQLREL_TEST_ODD_ARGS in the top CMakeLists.txt: connections forced to gbk, a time zone of
// +05:00, no strict mode, new connections outside autocommit), for the tests of what a session
// assumes about its connection.
enum class Server { Main, Odd };

// The library's connection string of a test server (SQLREL_TEST_DSN, SQLREL_TEST_ODD_DSN).
// Without it the current test fails with a message saying how to start the server.
std::string testDsn(Server server = Server::Main);

// The parts of testDsn(): user:password@database/host:port.
struct DsnParts {
    std::string user;
    std::string password;
    std::string database;
    std::string host;
    unsigned int port = 0;
};
DsnParts dsnParts(Server server = Server::Main);

// The session parameters of a test server: UserName, Password, Database, Host, Port.
std::map<std::string, std::string> testParameters(Server server = Server::Main);

// The user of the test database that has no global privilege (made by scripts/testdb.sh,
// with the DSN's password): the server runs its init_connect for this user, which it skips
// for the DSN's user.
extern const char* const kPlainUser;

// A plain client connection to a test server as the DSN's user, independent of the library,
// for preparing and checking what a test does: utf8mb4 and autocommit whatever the server
// sets. Every failure fails the test (by throwing, so that the test stops).
class Connection {
  public:
    explicit Connection(Server server = Server::Main);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs a statement and discards any result.
    void query(const std::string& sql);
    // The first column of the first row; nullopt for NULL or no row.
    std::optional<std::string> scalar(const std::string& sql);
    // All rows, each column nullopt for NULL.
    std::vector<std::vector<std::optional<std::string>>> rows(const std::string& sql);
    // The server's id of this connection.
    unsigned long id();
    MYSQL* handle() { return mysql_.get(); }

  private:
    struct Closer {
        void operator()(MYSQL* m) const { mysql_close(m); }
    };
    std::unique_ptr<MYSQL, Closer> mysql_;
};

// Ends the connection with the given id (KILL CONNECTION) and waits until the server no
// longer lists it.
void killConnection(unsigned long id, Server server = Server::Main);

// Sets the style of the death tests that follow in the current test: the child runs the test
// binary again ("threadsafe"), gtest's safe choice whatever threads the process has. An emulator
// cannot start the binary again by its path; there the child is a fork of the test ("fast"),
// sound while the process has a single thread, as in these tests.
void useDeathTestStyleOfThePlatform();

// A table or view made by "CREATE <kind> `<name>` <definition>" and dropped by the destructor
// (a failure to drop is left to the test's own failures).
class ScratchObject {
  public:
    ScratchObject(std::string kind, std::string name, const std::string& definition,
                  Server server = Server::Main);
    ~ScratchObject();
    ScratchObject(const ScratchObject&) = delete;
    ScratchObject& operator=(const ScratchObject&) = delete;

    const std::string& name() const { return name_; }

  private:
    std::string kind_;
    std::string name_;
    Server server_;
};

// A table with a unique name under the prefix "sqlrel_t_", created with the given column
// definitions and dropped by the destructor. Declare it before a session that uses it, so
// that the session (and its locks) is gone first.
class TempTable : public ScratchObject {
  public:
    explicit TempTable(const std::string& columns, const std::string& options = "ENGINE=InnoDB",
                       Server server = Server::Main);
};

// A fresh unique name under the prefix "sqlrel_t_".
std::string uniqueName();

// The first column of the first row of a query run through the session's Execute and
// FetchMultiple; nullopt for NULL or no row.
std::optional<std::string> sessionScalar(ASSession& session, const std::string& sql);

// The server's id of the session's main connection (runs SELECT CONNECTION_ID() on it).
unsigned long sessionConnectionId(ASSession& session);

// Counts the statements the server executed on a session's main connection, from its own
// "Questions" status counter. The SHOW statements the counter sends itself are left out.
class StatementCounter {
  public:
    explicit StatementCounter(ASSession& session);
    // Statements executed on the session since construction or the last reset().
    std::int64_t count();
    void reset();

  private:
    std::int64_t questions();

    ASSession& session_;
    std::int64_t base_ = 0;
};

}  // namespace testdb

#endif
