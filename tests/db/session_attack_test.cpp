// What a session does when its transaction is gone from under it: a lost connection, an
// explicit Connect(), a deadlock, inside an ASTransaction scope or a transaction the
// application began itself. Nothing sent after the loss may commit on its own, and the
// session works again once the transaction is ended. Checked on the server through a
// connection of the test's own.

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/session/ASTransaction.h"
#include "support/CallOutcome.h"
#include "support/TestDb.h"

namespace {

using Params = std::map<std::string, std::string>;
using testdb::execute;
using testdb::Outcome;
using testdb::outcomeOf;
using testing::AnyOf;
using testing::HasSubstr;

Params sessionParams(bool autoCommit, bool autoReconnect = true) {
    Params p = testdb::testParameters();
    p["AutoCommit"] = autoCommit ? "on" : "off";
    p["AutoReconnect"] = autoReconnect ? "on" : "off";
    p["EmulateSequences"] = "no";
    return p;
}

// A table of one column n.
class NumberTable {
  public:
    NumberTable() : table_("n INT PRIMARY KEY") {}
    std::string insert(int n) const { return "INSERT INTO `" + name() + "` VALUES (" + std::to_string(n) + ")"; }
    // The numbers committed, ascending, comma-separated.
    std::string committed() {
        return db_.scalar("SELECT IFNULL(GROUP_CONCAT(n ORDER BY n), '') FROM `" + name() + "`").value_or("NULL");
    }
    const std::string& name() const { return table_.name(); }
    testdb::Connection& db() { return db_; }

  private:
    testdb::TempTable table_;
    testdb::Connection db_;
};

// How the transaction is taken from the session.
enum class Taken {
    Kill,            // KILL CONNECTION from another connection
    KillAndConnect,  // the same with AutoReconnect=off, and the application calls Connect(false)
    Deadlock,        // the server rolls the transaction back, choosing it as a deadlock's victim
};

const char* nameOf(Taken taken) {
    switch (taken) {
        case Taken::Kill:
            return "KILL";
        case Taken::KillAndConnect:
            return "KILL, AutoReconnect=off, Connect()";
        case Taken::Deadlock:
            return "deadlock";
    }
    return "?";
}

// Two rows, 1 and 2, that a session and another connection lock in opposite orders.
class LockRows {
  public:
    LockRows() : table_("id INT PRIMARY KEY"), weight_("n INT PRIMARY KEY") {
        db_.query("INSERT INTO `" + table_.name() + "` VALUES (1), (2)");
    }
    std::string lock(int id) const {
        return "SELECT id FROM `" + table_.name() + "` WHERE id = " + std::to_string(id) + " FOR UPDATE";
    }
    // Makes the session's open transaction the victim of a deadlock: it holds row 1, another
    // transaction that changed many rows holds row 2 and waits for row 1, and the session asks
    // for row 2. The session's statement fails with the server's 1213.
    void deadlock(ASSession& s) {
        const std::string otherId = std::to_string(other_.id());
        ASSERT_FALSE(execute(s, lock(1)).thrown);
        other_.query("START TRANSACTION");
        // The server rolls back the transaction that changed fewer rows.
        other_.query("INSERT INTO `" + weight_.name() + "` SELECT seq FROM seq_1_to_200");
        other_.query(lock(2));
        const std::string waits = lock(1);
        ASSERT_EQ(mysql_send_query(other_.handle(), waits.data(), static_cast<unsigned long>(waits.size())), 0);
        // The server refreshes INNODB_TRX only when it was last read more than 0.1 s ago: polling
        // it faster than that reads the same stale rows for ever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (db_.scalar("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_mysql_thread_id = " + otherId +
                          " AND trx_state = 'LOCK WAIT'") != std::optional<std::string>("1")) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the other transaction never waited for row 1";
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        const Outcome victim = execute(s, lock(2));
        EXPECT_EQ(victim.code, 102) << victim.text;
        EXPECT_THAT(victim.text, HasSubstr("1213")) << "the session was not the deadlock's victim";
        EXPECT_EQ(mysql_read_query_result(other_.handle()), 0) << mysql_error(other_.handle());
        mysql_free_result(mysql_store_result(other_.handle()));
        other_.query("ROLLBACK");
    }

  private:
    testdb::TempTable table_;
    testdb::TempTable weight_;
    testdb::Connection db_;
    testdb::Connection other_;
};

// Takes the session's transaction; the first statement after a lost connection reports the
// loss (102, or 103 followed by the application's Connect()).
void takeTransaction(ASSession& s, const NumberTable& table, Taken taken, int n) {
    if (taken == Taken::Deadlock) {
        LockRows rows;
        rows.deadlock(s);
        return;
    }
    testdb::killConnection(testdb::sessionConnectionId(s));
    const Outcome reported = execute(s, table.insert(n));
    if (taken == Taken::Kill) {
        EXPECT_EQ(reported.code, 102) << reported.text;
    } else {
        EXPECT_EQ(reported.code, 103) << reported.text;
        s.Connect(false);
    }
}

struct ScopeCase {
    bool autoCommit;
    Taken taken;
};

// Once the scope's transaction was taken (the connection made again, or the transaction rolled
// back by the server), every later statement of the scope fails, its Commit() too, until the
// scope ends: nothing of the scope is committed.
TEST(SessionAttack, AScopeWhoseTransactionWasTakenCommitsNothingOfIt) {
    const ScopeCase cases[] = {
        {true, Taken::Kill},           {false, Taken::Kill},     {true, Taken::KillAndConnect},
        {false, Taken::KillAndConnect}, {true, Taken::Deadlock}, {false, Taken::Deadlock},
    };
    for (const ScopeCase& c : cases) {
        SCOPED_TRACE(std::string(c.autoCommit ? "autocommit, " : "transaction, ") + nameOf(c.taken));
        NumberTable table;
        ASSession s(sessionParams(c.autoCommit, c.taken != Taken::KillAndConnect), 0, false);
        {
            ASTransaction tx(s);
            ASSERT_FALSE(execute(s, table.insert(1)).thrown);
            takeTransaction(s, table, c.taken, 2);
            const Outcome after = execute(s, table.insert(3));
            EXPECT_EQ(after.code, 102) << "a statement after the loss ran outside the scope's transaction";
            const Outcome commit = outcomeOf([&] { tx.Commit(); });
            EXPECT_EQ(commit.code, 102) << "the scope's Commit reported success";
            EXPECT_TRUE(tx.Open());
        }
        EXPECT_EQ(table.committed(), "");
        // The scope is over: the session works in its own mode again.
        ASSERT_FALSE(execute(s, table.insert(4)).thrown);
        if (!c.autoCommit) s.Commit();
        EXPECT_EQ(table.committed(), "4");
    }
}

// The same scope left by an exception after the loss, and one ended by its Rollback().
TEST(SessionAttack, AScopeWhoseConnectionWasLostEndsByRollbackOrByAnException) {
    for (bool byException : {true, false}) {
        SCOPED_TRACE(byException ? "exception" : "Rollback()");
        NumberTable table;
        ASSession s(sessionParams(true), 0, false);
        try {
            ASTransaction tx(s);
            ASSERT_FALSE(execute(s, table.insert(1)).thrown);
            takeTransaction(s, table, Taken::Kill, 2);
            if (byException) throw std::runtime_error("the application gives up");
            tx.Rollback();
            EXPECT_FALSE(tx.Open());
            ASSERT_FALSE(execute(s, table.insert(3)).thrown);
        } catch (const std::runtime_error&) {
            ASSERT_FALSE(execute(s, table.insert(3)).thrown);
        }
        EXPECT_EQ(table.committed(), "3");
        EXPECT_EQ(testdb::sessionScalar(s, "SELECT @@autocommit"), "1");
    }
}

struct OpenedCase {
    const char* begin;
    Taken taken;
    // The application ends the lost transaction with COMMIT (which reports the loss) instead of
    // ROLLBACK.
    const char* end;
};

// A transaction the application began itself under autocommit: once it was taken, nothing the
// application sends commits on its own until it ends the transaction.
TEST(SessionAttack, ATransactionTheApplicationBeganIsNotContinuedUnderAutocommitOnceTaken) {
    const OpenedCase cases[] = {
        {"START TRANSACTION", Taken::Kill, "ROLLBACK"},
        {"BEGIN", Taken::Kill, "COMMIT"},
        {"START TRANSACTION", Taken::KillAndConnect, "ROLLBACK"},
        {"START TRANSACTION", Taken::Deadlock, "COMMIT"},
        {"BEGIN WORK", Taken::Deadlock, "Rollback()"},
        {"START TRANSACTION", Taken::Kill, "Commit()"},
    };
    for (const OpenedCase& c : cases) {
        SCOPED_TRACE(std::string(c.begin) + ", " + nameOf(c.taken) + ", " + c.end);
        NumberTable table;
        ASSession s(sessionParams(true, c.taken != Taken::KillAndConnect), 0, false);
        ASSERT_FALSE(execute(s, c.begin).thrown);
        ASSERT_FALSE(execute(s, table.insert(1)).thrown);
        takeTransaction(s, table, c.taken, 2);
        const Outcome after = execute(s, table.insert(3));
        EXPECT_EQ(after.code, 102) << "a statement of the lost transaction committed on its own";
        const std::string end = c.end;
        const bool commit = end == "COMMIT" || end == "Commit()";
        Outcome ended;
        if (end == "Commit()") ended = outcomeOf([&] { s.Commit(); });
        else if (end == "Rollback()") ended = outcomeOf([&] { s.Rollback(); });
        else ended = execute(s, end);
        if (commit) {
            EXPECT_EQ(ended.code, 102) << "the lost transaction's commit reported success";
        } else {
            EXPECT_FALSE(ended.thrown) << ended.text;
        }
        // The transaction is ended: the session commits statement by statement again.
        const Outcome next = execute(s, table.insert(4));
        EXPECT_FALSE(next.thrown) << next.text;
        EXPECT_EQ(table.committed(), "4");
    }
}

// A scope left (by an exception) while a result of it still streams: its rollback cannot be sent
// before the result is read, and is not lost for that: nothing of the scope is committed, and
// the session commits statement by statement again afterwards.
TEST(SessionAttack, AScopeLeftWhileAResultStreamsRollsBackWithoutAReconnection) {
    for (bool autoCommit : {true, false}) {
        SCOPED_TRACE(autoCommit ? "autocommit" : "transaction");
        NumberTable table;
        ASSession s(sessionParams(autoCommit), 0, false);
        const unsigned long id = testdb::sessionConnectionId(s);
        MYSQL_RES* streamed = nullptr;
        try {
            ASTransaction tx(s);
            ASSERT_FALSE(execute(s, table.insert(1)).thrown);
            ASSERT_FALSE(execute(s, "SELECT seq, REPEAT('x', 200) FROM seq_1_to_20000").thrown);
            streamed = s.StreamResult();
            ASSERT_NE(mysql_fetch_row(streamed), nullptr);
            throw std::runtime_error("the application gives up");
        } catch (const std::runtime_error&) {
        }
        const bool sameConnection = table.db().scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                                      std::to_string(id)) == std::optional<std::string>("1");
        EXPECT_TRUE(sameConnection) << "the session made its connection again under the streamed result";
        if (!sameConnection) streamed->handle = nullptr;  // its handle was closed: freeing must not touch it
        mysql_free_result(streamed);
        ASSERT_FALSE(execute(s, table.insert(2)).thrown);
        if (!autoCommit) s.Commit();
        EXPECT_EQ(table.committed(), "2");
        EXPECT_EQ(testdb::sessionConnectionId(s), id);
    }
}

// A SET behind a comment (a tag the application puts in front of its statements, or the
// executable comments of a dump) is still a SET: its values are given to a new connection, and
// one that changes the character set is refused as the plain form is.
TEST(SessionAttack, ASetBehindACommentIsRememberedAndCheckedAsAPlainOne) {
    const char* const restored[] = {
        "/* billing */ SET time_zone = '-03:00'",
        "-- billing\nSET time_zone = '-03:00'",
        "/*!40101 SET time_zone = '-03:00' */",
        "# billing\nset time_zone = '-03:00'",
        "--\r\nSET time_zone = '-03:00'",
        "--\tbilling\r\n/*!*/SET time_zone = '-03:00'",
        "/*M!100000 SET time_zone = '-03:00' */",
    };
    for (const char* set : restored) {
        SCOPED_TRACE(set);
        ASSession s(sessionParams(true), 0, false);
        ASSERT_FALSE(execute(s, set).thrown);
        testdb::killConnection(testdb::sessionConnectionId(s));
        EXPECT_EQ(testdb::sessionScalar(s, "SELECT @@SESSION.time_zone"), "-03:00");
    }
    const char* const refused[] = {
        "/* import */ SET NAMES latin1",
        "/*!40101 SET NAMES latin1 */",
        "/*!40101 SET character_set_client = latin1 */",
    };
    for (const char* set : refused) {
        SCOPED_TRACE(set);
        ASSession s(sessionParams(true), 0, false);
        EXPECT_EQ(execute(s, set).code, 102);
        EXPECT_EQ(testdb::sessionScalar(s, "SELECT CONCAT_WS(',', @@character_set_client, "
                                           "@@character_set_connection, @@character_set_results)"),
                  "utf8mb4,utf8mb4,utf8mb4");
    }
}

// A COMMIT or ROLLBACK the application sends is counted as what it is, however it is written:
// a commit keeps what the caches remembered, a rollback (to a savepoint too) makes them forget.
TEST(SessionAttack, ACommitOrRollbackIsCountedHoweverItIsWritten) {
    struct Case {
        const char* end;
        std::uint64_t commits;
        std::uint64_t rollbacks;
    };
    const Case cases[] = {
        {"COMMIT", 1, 0},
        {"/* tag */ commit work", 1, 0},
        {"-- tag\nCOMMIT AND NO CHAIN", 1, 0},
        {"--\r\nCOMMIT", 1, 0},
        {"/*!40101 COMMIT */", 1, 0},
        {"rollback", 0, 1},
        {"# tag\nROLLBACK WORK", 0, 1},
        {"--\r\nROLLBACK", 0, 1},
        {"/*M!100000 ROLLBACK */", 0, 1},
        // Back to a savepoint: the transaction stays open, the rows after it are undone.
        {"rollback to savepoint s", 0, 1},
        {"/* tag */ ROLLBACK WORK TO s", 0, 1},
    };
    NumberTable table;
    ASSession s(sessionParams(true), 0, false);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        ASSERT_FALSE(execute(s, "START TRANSACTION").thrown);
        ASSERT_FALSE(execute(s, table.insert(++n)).thrown);
        ASSERT_FALSE(execute(s, "SAVEPOINT s").thrown);
        ASSERT_FALSE(execute(s, table.insert(++n)).thrown);
        const std::uint64_t commits = s.CommitCount();
        const std::uint64_t rollbacks = s.RollbackCount();
        const Outcome ended = execute(s, c.end);
        ASSERT_FALSE(ended.thrown) << ended.text;
        EXPECT_EQ(s.CommitCount() - commits, c.commits);
        EXPECT_EQ(s.RollbackCount() - rollbacks, c.rollbacks);
        ASSERT_FALSE(execute(s, "ROLLBACK").thrown);  // ends what a savepoint rollback left open
    }
}

// A SET TRANSACTION with several characteristics (comma-separated) changes no variable named
// by them: it neither fails nor costs the open transaction, and the session's own
// characteristics are given to a new connection.
TEST(SessionAttack, ASetTransactionOfSeveralCharacteristicsKeepsTheTransaction) {
    const char* const sets[] = {
        "SET SESSION TRANSACTION ISOLATION LEVEL READ COMMITTED, READ WRITE",
        "SET TRANSACTION ISOLATION LEVEL READ COMMITTED, READ WRITE",
    };
    for (const char* set : sets) {
        SCOPED_TRACE(set);
        NumberTable table;
        ASSession s(sessionParams(false), 0, false);
        const unsigned long id = testdb::sessionConnectionId(s);
        ASSERT_FALSE(execute(s, table.insert(1)).thrown);
        // The next transaction's characteristics cannot change inside one: commit first.
        s.Commit();
        ASSERT_FALSE(execute(s, table.insert(2)).thrown);
        const Outcome o = execute(s, set);
        if (std::string(set).find("SESSION") == std::string::npos) {
            EXPECT_EQ(o.code, 102);  // the server's refusal inside a transaction, 1568
            EXPECT_THAT(o.text, HasSubstr("1568"));
        } else {
            EXPECT_FALSE(o.thrown) << o.text;
        }
        EXPECT_EQ(testdb::sessionConnectionId(s), id) << "the session made its connection again";
        s.Commit();
        EXPECT_EQ(table.committed(), "1,2");
    }
    ASSession s(sessionParams(true), 0, false);
    ASSERT_FALSE(execute(s, sets[0]).thrown);
    testdb::killConnection(testdb::sessionConnectionId(s));
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT @@SESSION.tx_isolation"), "READ-COMMITTED");
}

// SET insert_id gives the next insert its AUTO_INCREMENT value, once: a new connection made
// long after that insert is not given it again, or its first insert would take a used key.
TEST(SessionAttack, AValueForTheNextInsertOnlyIsNotGivenToANewConnection) {
    testdb::TempTable table("id INT AUTO_INCREMENT PRIMARY KEY, n INT");
    testdb::Connection db;
    ASSession s(sessionParams(true), 0, false);
    ASSERT_FALSE(execute(s, "SET insert_id = 100").thrown);
    const std::string insert = "INSERT INTO `" + table.name() + "` (n) VALUES (1)";
    ASSERT_FALSE(execute(s, insert).thrown);
    testdb::killConnection(testdb::sessionConnectionId(s));
    const Outcome next = execute(s, insert);
    EXPECT_FALSE(next.thrown) << next.text;
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(id ORDER BY id) FROM `" + table.name() + "`"), "100,101");
}

}  // namespace
