// Which session state a SET statement of the application sets, read without a server.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sqlrel/session/SessionState.h"

namespace {

using Names = std::vector<std::string>;

struct Case {
    const char* statement;
    Names sessionVariables;
    Names userVariables;
    bool role;
    bool characterSet;
};

const Case kCases[] = {
    {"SET AUTOCOMMIT=1", {"autocommit"}, {}, false, false},
    {"  set time_zone = '+05:00'", {"time_zone"}, {}, false, false},
    {"SET SESSION sql_mode=CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", {"sql_mode"}, {}, false, false},
    {"SET @@session.wait_timeout = 5, @@local.lock_wait_timeout=3, @@net_write_timeout = 9",
     {"wait_timeout", "lock_wait_timeout", "net_write_timeout"}, {}, false, false},
    {"SET @a = 1, @`B c` := 'x,y', @'d' = (SELECT 1, 2)", {}, {"a", "b c", "d"}, false, false},
    {"SET @x = CONCAT('a', \"b\\\"\"), autocommit = 0", {"autocommit"}, {"x"}, false, false},
    {"SET SESSION TRANSACTION READ ONLY", {"tx_isolation", "tx_read_only"}, {}, false, false},
    {"SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED, READ ONLY", {"tx_isolation", "tx_read_only"}, {},
     false, false},
    {"SET GLOBAL max_connections = 10, SESSION sql_mode = ''", {"sql_mode"}, {}, false, false},
    {"SET NAMES gbk", {"character_set_client", "character_set_connection", "character_set_results",
                       "collation_connection"}, {}, false, true},
    {"SET character_set_client = latin1", {"character_set_client", "character_set_connection",
                                           "character_set_results", "collation_connection"}, {}, false, true},
    {"SET /*!40101 NAMES big5 */", {"character_set_client", "character_set_connection", "character_set_results",
                                     "collation_connection"}, {}, false, true},
    {"SET ROLE admin", {}, {}, true, false},
    // A prepared statement may be a SET of the character set: it is read back.
    {"EXECUTE st USING 'gbk'", {}, {}, false, true},
    {"/* go */ execute immediate 'SET NAMES gbk'", {}, {}, false, true},
    {"SET STATEMENT sql_mode = (SELECT 'FOR') FOR EXECUTE st", {}, {}, false, true},
    // So may a compound statement; BEGIN alone starts a transaction.
    {"BEGIN NOT ATOMIC SET NAMES gbk; END", {}, {}, false, true},
    {"if @a THEN SET NAMES gbk; END IF", {}, {}, false, true},
    {"l1: BEGIN NOT ATOMIC SET NAMES gbk; END l1", {}, {}, false, true},
    {"BEGIN", {}, {}, false, false},
    {"BEGIN WORK", {}, {}, false, false},
    // Not the session's own state: the next transaction, another scope, an account, one statement.
    {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE", {}, {}, false, false},
    {"SET insert_id = 100, @@rand_seed1 = 1, SESSION rand_seed2 = 2, timestamp = 5", {"timestamp"}, {}, false,
     false},
    {"SET TRANSACTION READ WRITE, ISOLATION LEVEL SERIALIZABLE", {}, {}, false, false},
    {"SET GLOBAL autocommit = 0", {}, {}, false, false},
    {"SET @@GLOBAL.time_zone = '+01:00'", {}, {}, false, false},
    {"SET PASSWORD = PASSWORD('x')", {}, {}, false, false},
    {"SET STATEMENT max_statement_time=1 FOR SELECT 1", {}, {}, false, false},
    {"SELECT 1", {}, {}, false, false},
    {"SETTLE", {}, {}, false, false},
};

TEST(SessionState, FindsWhatASetStatementAssigns) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.statement);
        const SessionState::Targets t = SessionState::TargetsOf(c.statement);
        EXPECT_EQ(t.sessionVariables, c.sessionVariables);
        EXPECT_EQ(t.userVariables, c.userVariables);
        EXPECT_EQ(t.role, c.role);
        EXPECT_EQ(t.characterSet, c.characterSet);
    }
}

TEST(SessionState, FindsWhetherAStatementEndsTheTransaction) {
    using End = SessionState::TransactionEnd;
    const std::pair<const char*, End> statements[] = {
        {"COMMIT", End::Commit},
        {" commit work and chain", End::Commit},
        {"/* retry */ COMMIT", End::Commit},
        {"--\r\nCOMMIT", End::Commit},
        {"--\r\nROLLBACK", End::Rollback},
        {"ROLLBACK", End::Rollback},
        {"rollback work", End::Rollback},
        {"ROLLBACK AND NO CHAIN", End::Rollback},
        {"ROLLBACK TO SAVEPOINT s1", End::None},
        {"ROLLBACK WORK TO s1", End::None},
        {"XA ROLLBACK 'x'", End::None},
        {"SELECT 'COMMIT'", End::None},
        {"COMMITTED", End::None},
    };
    for (const auto& [statement, end] : statements) {
        SCOPED_TRACE(statement);
        EXPECT_EQ(static_cast<int>(SessionState::KindOf(statement).end), static_cast<int>(end));
    }
}

TEST(SessionState, FindsARollbackOfAnyFormButNothingElse) {
    const std::pair<const char*, bool> statements[] = {
        {"ROLLBACK", true},
        {"/* undo */ rollback work", true},
        {"ROLLBACK TO SAVEPOINT s1", true},
        {"XA ROLLBACK 'x'", false},
        {"SELECT 'ROLLBACK'", false},
        {"ROLLBACKS", false},
    };
    for (const auto& [statement, rollback] : statements) {
        SCOPED_TRACE(statement);
        EXPECT_EQ(SessionState::KindOf(statement).rollback, rollback);
        EXPECT_FALSE(SessionState::KindOf(statement).set);
    }
}

TEST(SessionState, FindsASetBehindBlanksAndComments) {
    const std::pair<const char*, bool> statements[] = {
        {"SET @a = 1", true},
        {"\n\t set @a = 1", true},
        {"/* tag */ SET @a = 1", true},
        {"# tag\nSET @a = 1", true},
        {"-- tag\nSET @a = 1", true},
        // "--" and any blank or control character start a comment: a line ending of \r\n too.
        {"--\r\nSET @a = 1", true},
        {"--\v\nSET @a = 1", true},
        {"--\x01\nSET @a = 1", true},
        {"--\x7f\nSET @a = 1", true},
        {"/*!40101 SET NAMES latin1 */", true},
        {"/*M!100100 SET @a = 1 */", true},
        // A prepared statement may be a SET.
        {"EXECUTE st", true},
        {"-- tag\nexecute IMMEDIATE 'SET @a = 1'", true},
        {"EXECUTED", false},
        {"BEGIN NOT ATOMIC SET @a = 1; END", true},
        {"REPEAT SET @a = 1; UNTIL 1 END REPEAT", true},
        {"BEGIN", false},
        {"SELECT 1 /* SET */", false},
        {"SETTLE", false},
        {"--SET @a = 1", false},
    };
    for (const auto& [statement, set] : statements) {
        SCOPED_TRACE(statement);
        EXPECT_EQ(SessionState::KindOf(statement).set, set);
    }
}

TEST(SessionState, RestoresNothingUntilSomethingIsRemembered) {
    EXPECT_TRUE(SessionState().RestoreStatements().empty());
}

}  // namespace
