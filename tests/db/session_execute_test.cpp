// ASSession's statement execution, transactions and reconnection, with connections lost
// for real (KILL CONNECTION from a second connection).

#include <map>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"
#include "support/TestDb.h"

namespace {

using Params = std::map<std::string, std::string>;
using testing::AllOf;
using testing::AnyOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// Takes the map by value and returns the changed copy, so calls can be nested to set several keys.
Params with(Params params, const std::string& key, const std::string& value) {
    params[key] = value;
    return params;
}

// The client reports a killed connection as gone (2006) or, caught mid-read, as lost (2013).
testing::Matcher<std::string> lostText(const std::string& prefix, const std::string& suffix) {
    // With prefix "DB Error ", this accepts "DB Error 2006 (..." or "DB Error 2013 (...", each
    // ending with the given suffix.
    return AllOf(AnyOf(StartsWith(prefix + "2006 ("), StartsWith(prefix + "2013 (")), EndsWith(suffix));
}

// The defaults (not thrown, code -1) tell a call that succeeded apart from one that threw.
struct Caught {
    bool thrown = false;
    int code = -1;
    std::string text;
};

// Only AException is caught; any other exception propagates to the test.
Caught execute(ASSession& s, const std::string& sql) {
    Caught c;
    Str text(sql);
    try {
        s.Execute(text);
    } catch (const AException& e) {
        c.thrown = true;
        c.code = e.code();
        c.text = e.what();
    }
    return c;
}

// A table of three rows (id 1..3, v 10, 20, 30).
class SessionExecute : public testing::Test {
  protected:
    // The three rows sum to 60, and update() adds 1 to each row, giving 63.
    SessionExecute() : table_("id INT PRIMARY KEY, v INT NOT NULL") {
        db_.query("INSERT INTO `" + table_.name() + "` VALUES (1, 10), (2, 20), (3, 30)");
    }

    // Read through the separate connection, so only committed values count; "NULL" if the query
    // gives no value.
    std::string sumOfV() { return db_.scalar("SELECT SUM(v) FROM `" + table_.name() + "`").value_or("NULL"); }
    std::string update() { return "UPDATE `" + table_.name() + "` SET v = v + 1"; }

    testdb::TempTable table_;
    testdb::Connection db_;
};

// Execute returns the affected row count and RowsAffected() repeats the last one; a failed
// statement is expected to reset it to 0.
TEST_F(SessionExecute, ReturnsAndKeepsTheAffectedRowCount) {
    ASSession s(Str(testdb::testDsn()), 0, false);
    Str sql(update());
    EXPECT_EQ(s.Execute(sql), 3);
    EXPECT_EQ(s.RowsAffected(), 3);
    Str none("UPDATE `" + table_.name() + "` SET v = 0 WHERE id = 99");
    EXPECT_EQ(s.Execute(none), 0);
    EXPECT_EQ(s.RowsAffected(), 0);
    Str insert("INSERT INTO `" + table_.name() + "` VALUES (4, 1), (5, 1)");
    EXPECT_EQ(s.Execute(insert), 2);
    // A failed statement leaves 0.
    EXPECT_TRUE(execute(s, "SELEC 1").thrown);
    EXPECT_EQ(s.RowsAffected(), 0);
}

// A session from the plain DSN runs without autocommit here: its uncommitted update stays
// invisible to db_ until Commit.
TEST_F(SessionExecute, CommitMakesChangesVisibleAndRollbackUndoesThem) {
    ASSession s(Str(testdb::testDsn()), 0, false);
    Str sql(update());
    s.Execute(sql);
    s.Rollback();
    EXPECT_EQ(sumOfV(), "60");
    s.Execute(sql);
    EXPECT_EQ(sumOfV(), "60");  // not yet committed
    s.Commit();
    EXPECT_EQ(sumOfV(), "63");
}

// Failure texts take the form "DB Error <number> (<server message>) in query\n\b\n<statement>".
TEST_F(SessionExecute, FailuresGiveCode102AndTheDbErrorText) {
    ASSession s(Str(testdb::testDsn()), 0, false);
    const Caught syntax = execute(s, "SELEC 1");
    EXPECT_EQ(syntax.code, 102);
    EXPECT_THAT(syntax.text, StartsWith("DB Error 1064 (You have an error in your SQL syntax"));
    EXPECT_THAT(syntax.text, EndsWith(") in query\n\b\nSELEC 1"));

    const Caught duplicate = execute(s, "INSERT INTO `" + table_.name() + "` VALUES (1, 0)");
    EXPECT_EQ(duplicate.code, 102);
    EXPECT_EQ(duplicate.text,
              "DB Error 1062 (Duplicate entry '1' for key 'PRIMARY') in query\n\b\nINSERT INTO `" +
                  table_.name() + "` VALUES (1, 0)");
    // The session stays usable.
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT 2"), "2");
}

// A delete or update refused by the foreign key is expected to give code 100, while an insert with
// a missing parent gives the usual 102.
TEST(SessionExecuteForeignKey, RefusedDeleteAndUpdateGiveCode100) {
    testdb::TempTable parent("id INT PRIMARY KEY");
    testdb::TempTable child("id INT PRIMARY KEY, parent INT NOT NULL, FOREIGN KEY (parent) REFERENCES `" +
                            parent.name() + "` (id)");
    testdb::Connection db;
    db.query("INSERT INTO `" + parent.name() + "` VALUES (1)");
    db.query("INSERT INTO `" + child.name() + "` VALUES (1, 1)");
    {
        ASSession s(Str(testdb::testDsn()), 0, false);
        const std::string del = "DELETE FROM `" + parent.name() + "` WHERE id = 1";
        const Caught refused = execute(s, del);
        EXPECT_EQ(refused.code, 100);
        EXPECT_THAT(refused.text,
                    StartsWith("DB Error 1451 (Cannot delete or update a parent row: a foreign key "
                               "constraint fails"));
        EXPECT_THAT(refused.text, EndsWith(") in query\n\b\n" + del));
        EXPECT_EQ(execute(s, "UPDATE `" + parent.name() + "` SET id = 2").code, 100);
        // An insert without its parent row is another failure.
        EXPECT_EQ(execute(s, "INSERT INTO `" + child.name() + "` VALUES (2, 7)").code, 102);
        // Clears whatever the session left pending before checking that the parent row is still
        // there.
        s.Rollback();
    }
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + parent.name() + "`"), "1");
}

TEST_F(SessionExecute, LostConnectionUnderAutocommitIsRemadeAndTheStatementSentAgain) {
    // Level 1 makes the session write its diagnostics to stderr, where the test looks for the
    // reconnection lines.
    ASSession s(with(testdb::testParameters(), "AutoCommit", "on"), 1, false);
    const unsigned long id = testdb::sessionConnectionId(s);
    testdb::killConnection(id);

    Str sql(update());
    testing::internal::CaptureStderr();
    const std::int64_t count = s.Execute(sql);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(s.RowsAffected(), 3);
    // 63 rather than 66 shows the resent update was applied once, not twice.
    EXPECT_EQ(sumOfV(), "63");  // applied once
    EXPECT_NE(testdb::sessionConnectionId(s), id);
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT @@autocommit"), "1");
    EXPECT_THAT(err, HasSubstr(" EXECUTE Failed\n Error "));
    EXPECT_THAT(err, HasSubstr(" in query\n\b\n" + update() + "\nReconnecting.\n"));
    EXPECT_THAT(err, testing::ContainsRegex("DB fatal error (2006|2013) "));
}

// Without autocommit, the uncommitted first update is lost with the connection. The session
// reconnects but must fail the current statement rather than resend it.
TEST_F(SessionExecute, LostConnectionInATransactionIsRemadeButTheStatementFails) {
    ASSession s(Str(testdb::testDsn()), 0, false);
    Str first("UPDATE `" + table_.name() + "` SET v = 0 WHERE id = 1");
    s.Execute(first);  // uncommitted, lost with the connection
    const unsigned long id = testdb::sessionConnectionId(s);
    testdb::killConnection(id);

    const Caught lost = execute(s, update());
    EXPECT_EQ(lost.code, 102);
    EXPECT_THAT(lost.text, lostText("DB Error ", ") in query\n\b\n" + update()));
    EXPECT_EQ(sumOfV(), "60");
    // The new connection is up and in the same mode.
    EXPECT_NE(testdb::sessionConnectionId(s), id);
    // The new connection must be back without autocommit.
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT @@autocommit"), "0");
    Str sql(update());
    EXPECT_EQ(s.Execute(sql), 3);
    s.Commit();
    EXPECT_EQ(sumOfV(), "63");
}

TEST_F(SessionExecute, LostConnectionWithAutoReconnectOffGivesCode103) {
    // Checks that the "off" value is read without regard to letter case.
    for (const char* off : {"off", "OFF", "Off"}) {
        SCOPED_TRACE(off);
        Params params = with(with(testdb::testParameters(), "AutoReconnect", off), "AutoCommit", "on");
        ASSession s(params, 0, false);
        testdb::killConnection(testdb::sessionConnectionId(s));
        const Caught lost = execute(s, update());
        EXPECT_EQ(lost.code, 103);
        EXPECT_EQ(lost.text, "Database connection lost");
        // Nothing was re-made: the next statement finds the connection lost as well.
        EXPECT_EQ(execute(s, "SELECT 1").code, 103);
    }
    EXPECT_EQ(sumOfV(), "60");
}

TEST_F(SessionExecute, OtherAutoReconnectValuesAllowReconnection) {
    // "no" is not taken as "off": the session reconnects and the update goes through.
    ASSession s(with(with(testdb::testParameters(), "AutoReconnect", "no"), "AutoCommit", "on"), 0, false);
    testdb::killConnection(testdb::sessionConnectionId(s));
    Str sql(update());
    EXPECT_EQ(s.Execute(sql), 3);
}

// The last constructor argument set to true makes a lost connection end the process with exit code
// 1. "DB fatal error 20" matches both the 2006 and the 2013 reports.
TEST(SessionExecuteDeathTest, LostConnectionEndsTheProcessWithExitOnFatal) {
    testdb::useDeathTestStyleOfThePlatform();
    // The process ends before AutoReconnect is looked at.
    for (const char* reconnect : {"on", "off"}) {
        SCOPED_TRACE(reconnect);
        ASSession s(with(with(testdb::testParameters(), "AutoReconnect", reconnect), "AutoCommit", "on"), 1,
                    true);
        testdb::killConnection(testdb::sessionConnectionId(s));
        Str sql("SELECT 1");
        EXPECT_EXIT(s.Execute(sql), testing::ExitedWithCode(1), "DB fatal error 20");
    }
}

// The transaction went with the connection, which is what a rollback asks for: the
// connection is made again and the loss is reported once, by the diagnostic line.
TEST(SessionRollback, OnALostConnectionRemakesItAndReturns) {
    // Without autocommit, the work that was lost is what a rollback discards, so the rollback must
    // succeed after reconnecting.
    ASSession s(Str(testdb::testDsn()), 1, false);
    const unsigned long id = testdb::sessionConnectionId(s);
    testdb::killConnection(id);
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(s.Rollback());
    const std::string err = testing::internal::GetCapturedStderr();
    // The loss is reported once, as a "during ROLLBACK" line, and not as an EXECUTE failure.
    EXPECT_THAT(err, testing::ContainsRegex("DB fatal error [0-9]+ \\(.*\\) during ROLLBACK\n"));
    EXPECT_THAT(err, testing::Not(HasSubstr("EXECUTE Failed")));
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT 5"), "5");
    EXPECT_NE(testdb::sessionConnectionId(s), id);
}

TEST(SessionExecuteDeathTest, RollbackOnALostConnectionEndsTheProcessWithExitOnFatal) {
    testdb::useDeathTestStyleOfThePlatform();
    // With the same flag set, the lost connection during Rollback ends the process with exit code
    // 1 instead of reconnecting.
    ASSession s(Str(testdb::testDsn()), 1, true);
    testdb::killConnection(testdb::sessionConnectionId(s));
    EXPECT_EXIT(s.Rollback(), testing::ExitedWithCode(1), "during ROLLBACK");
}

TEST_F(SessionExecute, FetchMultipleHandsOverTheResult) {
    ASSession s(Str(testdb::testDsn()), 0, false);
    Str select("SELECT id, v FROM `" + table_.name() + "` ORDER BY id");
    s.Execute(select);
    // The caller takes over the result set and must release it with mysql_free_result.
    MYSQL_RES* result = s.FetchMultiple();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(mysql_num_rows(result), 3u);
    EXPECT_EQ(mysql_num_fields(result), 2u);
    MYSQL_ROW row = mysql_fetch_row(result);
    EXPECT_STREQ(row[1], "10");
    mysql_free_result(result);

    // The result is consumed; a statement without a result has none.
    for (int i = 0; i < 2; ++i) {
        try {
            s.FetchMultiple();
            ADD_FAILURE() << "FetchMultiple did not throw";
        } catch (const AException& e) {
            EXPECT_STREQ(e.what(), "MySQL fetch error. ");
        }
        Str sql(update());
        s.Execute(sql);
    }
}

// The sequence connection: its own statements, reconnected without consulting AutoReconnect.
class SessionSequence : public testing::Test {
  protected:
    // The single row starts at 41. Each draw sets Val to Val+1 through LAST_INSERT_ID: 41 becomes
    // 42, then 43.
    SessionSequence() : table_("Val INT NOT NULL") {
        db_.query("INSERT INTO `" + table_.name() + "` VALUES (41)");
    }
    std::string val() { return db_.scalar("SELECT Val FROM `" + table_.name() + "`").value_or("NULL"); }

    testdb::TempTable table_;
    testdb::Connection db_;
};

TEST_F(SessionSequence, RunsOutsideTheMainTransactionAndLeavesRowsAffected) {
    testdb::TempTable other("id INT PRIMARY KEY");
    db_.query("INSERT INTO `" + other.name() + "` VALUES (1), (2)");
    ASSession s(Str(testdb::testDsn()), 0, false);
    Str update("UPDATE `" + other.name() + "` SET id = id + 10");
    EXPECT_EQ(s.Execute(update), 2);
    Str draw("UPDATE " + table_.name() + " SET Val=LAST_INSERT_ID(Val+1)");
    s.ExecuteSeq(draw);
    // ExecuteSeq uses its own connection. The main session's update, still uncommitted, does not
    // hold back the draw's visibility.
    EXPECT_EQ(val(), "42");  // visible at once: the main connection's transaction is not involved
    s.ExecuteSeq(draw);
    EXPECT_EQ(val(), "43");
    // Sequence statements leave RowsAffected at the main session's last count of 2.
    EXPECT_EQ(s.RowsAffected(), 2);

    Str bad("UPDATE sqlrel_no_such_table SET Val=1");
    try {
        s.ExecuteSeq(bad);
        ADD_FAILURE() << "ExecuteSeq did not throw";
    } catch (const AException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "DB Error 1146 (Table 'sqlrel_test.sqlrel_no_such_table' doesn't exist) in query\n\b\n"
                  "UPDATE sqlrel_no_such_table SET Val=1");
    }
}

TEST_F(SessionSequence, LostSequenceConnectionIsRemadeAndTheStatementSentAgain) {
    // AutoReconnect does not apply to the sequence connection.
    ASSession s(with(testdb::testParameters(), "AutoReconnect", "off"), 1, false);
    // Stores the sequence connection's server id in the table so the test can kill that connection
    // specifically.
    Str record("UPDATE `" + table_.name() + "` SET Val = CONNECTION_ID()");
    s.ExecuteSeq(record);
    const unsigned long id = std::stoul(val());
    ASSERT_NE(id, testdb::sessionConnectionId(s));
    testdb::killConnection(id);

    testing::internal::CaptureStderr();
    s.ExecuteSeq(record);
    const std::string err = testing::internal::GetCapturedStderr();
    // A different id in the table shows that the statement ran again on a new connection.
    EXPECT_NE(std::stoul(val()), id);
    EXPECT_THAT(err, HasSubstr("Trying to reconnect...\n"));
    EXPECT_THAT(err, testing::ContainsRegex("DB fatal error (2006|2013) "));
}

TEST(SessionStatementCounter, CountsTheStatementsOfTheSession) {
    ASSession s(Str(testdb::testDsn()), 0, false);
    // The counter counts the statements this session has run since it was created or reset.
    testdb::StatementCounter counter(s);
    EXPECT_EQ(counter.count(), 0);
    Str one("SELECT 1");
    // DO, not SET: a SET is followed by the session's read of the values it gave.
    Str set("DO 1");
    s.Execute(set);
    s.Execute(set);
    EXPECT_EQ(counter.count(), 2);
    // Reading the count twice gives the same number, so reading it adds no statement.
    EXPECT_EQ(counter.count(), 2);
    s.Execute(one);
    // The SELECT and fetching its result count as a single statement; the fetched result is freed
    // at once.
    mysql_free_result(s.FetchMultiple());
    EXPECT_EQ(counter.count(), 3);
    counter.reset();
    EXPECT_EQ(counter.count(), 0);
}

}  // namespace
