/*
 * Connects the tests to the throwaway servers. The DSN from the environment is split by dsnParts,
 * which feeds both Connection, a plain client handle, and testParameters, the session's settings.
 * Every failure goes through fail, which records a gtest failure and throws so the test stops.
 * ScratchObject and TempTable create a named object on construction and drop it through a new
 * Connection on destruction. sessionScalar and StatementCounter run their SQL through an
 * ASSession's Execute and FetchMultiple, so they observe the session's main connection.
 */
#include "support/TestDb.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sqlrel/session/ASSession.h"

namespace testdb {

namespace {

// Fails the current test with the message and stops it.
[[noreturn]] void fail(const std::string& message) {
    // ADD_FAILURE alone lets the test go on; the exception unwinds the caller, which gtest reports
    // as well.
    ADD_FAILURE() << message;
    throw std::runtime_error(message);
}

std::string failure(MYSQL* m, const std::string& sql) {
    return "test server refused \"" + sql + "\": " + std::to_string(mysql_errno(m)) + " " + mysql_error(m);
}

}  // namespace

const char* const kPlainUser = "sqlrel_plain";

std::string testDsn(Server server) {
    if (server == Server::Odd) {
        const char* dsn = std::getenv("SQLREL_TEST_ODD_DSN");
        if (!dsn || !*dsn)
            fail(
                "SQLREL_TEST_ODD_DSN is not set, so there is no second test server (the one configured "
                "otherwise). Run the tests through ctest, which starts both servers, or start it with "
                "scripts/testdb.sh start, setting SQLREL_TEST_PORT to the first server's port + 1, "
                "SQLREL_TESTDB_DIR to <build>/testdb-odd and SQLREL_TESTDB_ARGS to SQLREL_TEST_ODD_ARGS of "
                "CMakeLists.txt; then set SQLREL_TEST_ODD_DSN to the connection string it prints, and "
                "MYSQL_TCP_PORT and MYSQL_UNIX_PORT to its port and socket.");
        // fail throws, so only a non-empty value is returned.
        return dsn;
    }
    const char* dsn = std::getenv("SQLREL_TEST_DSN");
    if (!dsn || !*dsn)
        fail(
            "SQLREL_TEST_DSN is not set, so there is no test server. Run the tests through ctest (which "
            "starts the server), or start it with `scripts/testdb.sh start` and set SQLREL_TEST_DSN to the "
            "connection string it prints, MYSQL_TCP_PORT to its port and MYSQL_UNIX_PORT to its socket.");
    return dsn;
}

DsnParts dsnParts(Server server) {
    // user:password@database/host:port
    const std::string dsn = testDsn(server);
    DsnParts parts;
    const auto colon = dsn.find(':');
    const auto at = dsn.find('@', colon == std::string::npos ? 0 : colon + 1);
    const auto slash = dsn.find('/', at == std::string::npos ? 0 : at + 1);
    const auto portColon = dsn.find(':', slash == std::string::npos ? 0 : slash + 1);
    if (colon == std::string::npos || at == std::string::npos || slash == std::string::npos ||
        portColon == std::string::npos)
        fail("SQLREL_TEST_DSN is not of the form user:password@database/host:port: " + dsn);
    parts.user = dsn.substr(0, colon);
    parts.password = dsn.substr(colon + 1, at - colon - 1);
    parts.database = dsn.substr(at + 1, slash - at - 1);
    parts.host = dsn.substr(slash + 1, portColon - slash - 1);
    // atoi yields 0 for a non-numeric port.
    parts.port = static_cast<unsigned int>(std::atoi(dsn.c_str() + portColon + 1));
    return parts;
}

std::map<std::string, std::string> testParameters(Server server) {
    const DsnParts p = dsnParts(server);
    return {{"UserName", p.user},
            {"Password", p.password},
            {"Database", p.database},
            {"Host", p.host},
            {"Port", std::to_string(p.port)}};
}

Connection::Connection(Server server) : mysql_(mysql_init(nullptr)) {
    if (!mysql_) fail("mysql_init failed");
    const DsnParts p = dsnParts(server);
    // Set before connecting, so the handshake already asks for utf8mb4.
    mysql_options(mysql_.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(mysql_.get(), p.host.c_str(), p.user.c_str(), p.password.c_str(),
                            p.database.c_str(), p.port, nullptr, 0))
        fail("cannot connect to the test server (is it running? scripts/testdb.sh start): " +
             std::string(mysql_error(mysql_.get())));
    // A server may ignore the character set the client asks for, and start connections
    // outside autocommit, where a check would read an old snapshot.
    query("SET NAMES utf8mb4");
    query("SET SESSION autocommit = 1");
    // Literals in tests escape quotes with a backslash, whatever a test does to the global
    // sql_mode; and no test waits long for a lock.
    query(
        "SET SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), "
        "',NO_BACKSLASH_ESCAPES,', ','))");
    // The sql_mode statement above wraps the list in commas so that only the whole name
    // NO_BACKSLASH_ESCAPES is removed: "STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES" becomes
    // ",STRICT_TRANS_TABLES," and then "STRICT_TRANS_TABLES".
    query("SET SESSION lock_wait_timeout = 20");
}

void Connection::query(const std::string& sql) {
    if (mysql_query(mysql_.get(), sql.c_str()) != 0) fail(failure(mysql_.get(), sql));
    // Drain any results so the connection stays usable.
    do {
        // mysql_next_result returns 0 while another result set follows; leaving one unread would
        // block the next statement on this handle.
        if (MYSQL_RES* r = mysql_store_result(mysql_.get())) mysql_free_result(r);
    } while (mysql_next_result(mysql_.get()) == 0);
}

std::vector<std::vector<std::optional<std::string>>> Connection::rows(const std::string& sql) {
    if (mysql_query(mysql_.get(), sql.c_str()) != 0) fail(failure(mysql_.get(), sql));
    std::vector<std::vector<std::optional<std::string>>> out;
    MYSQL_RES* r = mysql_store_result(mysql_.get());
    // A statement without a result set yields no rows.
    if (!r) return out;
    const unsigned int n = mysql_num_fields(r);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
        // Lengths are used so values holding zero bytes keep their full length.
        unsigned long* lengths = mysql_fetch_lengths(r);
        std::vector<std::optional<std::string>> values;
        for (unsigned int i = 0; i < n; ++i) {
            if (row[i])
                values.emplace_back(std::string(row[i], lengths[i]));
            else
                values.emplace_back(std::nullopt);
        }
        out.push_back(std::move(values));
    }
    mysql_free_result(r);
    return out;
}

std::optional<std::string> Connection::scalar(const std::string& sql) {
    auto all = rows(sql);
    if (all.empty() || all.front().empty()) return std::nullopt;
    return all.front().front();
}

unsigned long Connection::id() {
    // value() throws std::bad_optional_access when no row comes back.
    return std::stoul(scalar("SELECT CONNECTION_ID()").value());
}

void killConnection(unsigned long id, Server server) {
    Connection admin(server);
    admin.query("KILL CONNECTION " + std::to_string(id));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls every 5 ms for up to 10 seconds, because the id can still be listed after KILL
    // returns.
    while (admin.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                        std::to_string(id)) != std::optional<std::string>("0")) {
        if (std::chrono::steady_clock::now() > deadline)
            fail("connection " + std::to_string(id) + " is still listed after KILL");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void useDeathTestStyleOfThePlatform() {
#ifdef SQLREL_TEST_EMULATED
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
}

std::string uniqueName() {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // The process id separates concurrent test binaries, the counter separates names within one
    // process, and the clock remainder (0 to 99999) separates runs that reuse a process id.
    return "sqlrel_t_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
           std::to_string(static_cast<unsigned long long>(now) % 100000);
}

ScratchObject::ScratchObject(std::string kind, std::string name, const std::string& definition, Server server)
    : kind_(std::move(kind)), name_(std::move(name)), server_(server) {
    Connection c(server_);
    // The name is quoted with backticks; the definition is appended as given, such as "(a INT)
    // ENGINE=InnoDB" or "AS SELECT 1" for a view.
    c.query("CREATE " + kind_ + " `" + name_ + "` " + definition);
}

ScratchObject::~ScratchObject() {
    // A new connection is opened because none is kept; the catch keeps an exception from leaving
    // the destructor, which would end the program.
    try {
        Connection c(server_);
        c.query("DROP " + kind_ + " IF EXISTS `" + name_ + "`");
    } catch (const std::exception&) {
        // Already reported as a test failure.
    }
}

TempTable::TempTable(const std::string& columns, const std::string& options, Server server)
    : ScratchObject("TABLE", uniqueName(), "(" + columns + ") " + options, server) {}

std::optional<std::string> sessionScalar(ASSession& session, const std::string& sql) {
    Str text(sql);
    session.Execute(text);
    MYSQL_RES* r = session.FetchMultiple();
    std::optional<std::string> value;
    MYSQL_ROW row = mysql_fetch_row(r);
    // The length is read so that a value holding zero bytes is kept whole.
    if (row && mysql_num_fields(r) > 0 && row[0]) value = std::string(row[0], mysql_fetch_lengths(r)[0]);
    mysql_free_result(r);
    return value;
}

unsigned long sessionConnectionId(ASSession& session) {
    const auto id = sessionScalar(session, "SELECT CONNECTION_ID()");
    if (!id) fail("no connection id from the session");
    return std::stoul(*id);
}

StatementCounter::StatementCounter(ASSession& session) : session_(session) {
    reset();
}

std::int64_t StatementCounter::questions() {
    Str sql("SHOW SESSION STATUS LIKE 'Questions'");
    session_.Execute(sql);
    MYSQL_RES* r = session_.FetchMultiple();
    MYSQL_ROW row = mysql_fetch_row(r);
    // SHOW STATUS returns Variable_name and Value, so row[1] is the counter; a missing row or NULL
    // gives -1, which fails the test.
    const std::int64_t value = row && row[1] ? std::stoll(row[1]) : -1;
    mysql_free_result(r);
    if (value < 0) fail("no Questions counter from the session");
    return value;
}

void StatementCounter::reset() {
    // base_ includes the SHOW just run by questions().
    base_ = questions();
}

std::int64_t StatementCounter::count() {
    // The counter includes the SHOW that reads it; leave that one and the earlier ones out.
    const std::int64_t value = questions() - base_ - 1;
    // Moving base_ on by one leaves out this SHOW next time, so counts stay cumulative since
    // reset: base 100 and three statements read 104, giving 3, and base_ becomes 101; two more
    // read 107, giving 5.
    base_ += 1;
    return value;
}

}  // namespace testdb
