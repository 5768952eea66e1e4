// ASSession's handling of lost connections: a statement is never run twice by one call, at
// most one reconnection per call, errors of a node that cannot serve, and a lost connection
// reported once. Connections are lost for real: KILL CONNECTION from a second connection
// (of a running statement or of an idle connection) and a stop and start of the test server.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"
#include "support/CallOutcome.h"
#include "support/TestDb.h"

namespace {

using Params = std::map<std::string, std::string>;
using testdb::execute;
using testdb::Outcome;
using testing::AnyOf;
using testing::HasSubstr;
using testing::StartsWith;

Params with(Params params, const std::string& key, const std::string& value) {
    params[key] = value;
    return params;
}

Params autocommit(bool on) { return with(testdb::testParameters(), "AutoCommit", on ? "on" : "off"); }

// Kills, from a connection of its own, every connection that runs a statement containing the
// tag, up to a number of times, while it lives.
class StatementKiller {
  public:
    StatementKiller(std::string tag, int times)
        : tag_(std::move(tag)), times_(times), thread_([this] { run(); }) {}
    ~StatementKiller() { stop(); }
    // Stops the killer (a kill under way is finished first) and returns the kills made.
    int stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return killed_;
    }

  private:
    void run() {
        testdb::Connection admin;
        while (!stop_ && killed_ < times_) {
            const auto id = admin.scalar("SELECT ID FROM information_schema.PROCESSLIST WHERE INFO LIKE '%" +
                                         tag_ + "%' AND ID <> CONNECTION_ID() LIMIT 1");
            if (id) {
                testdb::killConnection(std::stoul(*id));
                ++killed_;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    std::string tag_;
    int times_;
    std::atomic<bool> stop_{false};
    std::atomic<int> killed_{0};
    std::thread thread_;
};

class SessionReconnect : public testing::Test {
  protected:
    SessionReconnect() : table_("id INT AUTO_INCREMENT PRIMARY KEY, n INT NOT NULL") {}
    std::string rows() { return db_.scalar("SELECT COUNT(*) FROM `" + table_.name() + "`").value_or("NULL"); }
    std::string slowInsert(const std::string& tag) {
        return "INSERT INTO `" + table_.name() + "` (n) SELECT 1 FROM DUAL WHERE SLEEP(3) = 0 /* " + tag + " */";
    }

    testdb::TempTable table_;
    testdb::Connection db_;
};

TEST_F(SessionReconnect, AWriteWhoseConnectionIsKilledWhileRunningIsNotSentAgain) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "autocommit" : "transaction");
        ASSession s(autocommit(on), 0, false);
        const unsigned long id = testdb::sessionConnectionId(s);
        const std::string tag = testdb::uniqueName();
        Outcome o;
        {
            StatementKiller killer(tag, 1);
            o = execute(s, slowInsert(tag));
        }
        EXPECT_EQ(o.code, 102);
        EXPECT_THAT(o.text, AnyOf(StartsWith("DB Error 2013 ("), StartsWith("DB Error 2006 (")));
        EXPECT_EQ(rows(), "0");
        // The connection is made again: the next statement runs without an error.
        EXPECT_NE(testdb::sessionConnectionId(s), id);
    }
}

TEST_F(SessionReconnect, TheApplicationsReadIsNotSentAgainOnceItMayHaveRun) {
    // A SELECT of the application may call a function that writes: killed while it runs, it
    // is reported, not run again.
    ASSession s(autocommit(true), 0, false);
    const std::string tag = testdb::uniqueName();
    StatementKiller killer(tag, 3);
    const Outcome o = execute(s, "SELECT SLEEP(1) /* " + tag + " */");
    EXPECT_EQ(o.code, 102);
    EXPECT_THAT(o.text, AnyOf(StartsWith("DB Error 2013 ("), StartsWith("DB Error 2006 (")));
    EXPECT_EQ(killer.stop(), 1);
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT 7"), "7");
}

// A procedure that fails with the given server error on the session's first connection and
// inserts a row on any other; with always set it fails everywhere.
class NodeUnavailable : public SessionReconnect {
  protected:
    void createProcedure(unsigned long firstConnection, int error, bool always) {
        procedure_ = testdb::uniqueName();
        const std::string condition = always ? "TRUE" : "CONNECTION_ID() = " + std::to_string(firstConnection);
        db_.query("CREATE PROCEDURE `" + procedure_ + "`() BEGIN IF " + condition +
                  " THEN SIGNAL SQLSTATE '08S01' SET MYSQL_ERRNO = " + std::to_string(error) +
                  ", MESSAGE_TEXT = 'node cannot serve'; END IF; INSERT INTO `" + table_.name() +
                  "` (n) VALUES (1); END");
    }
    ~NodeUnavailable() override {
        if (!procedure_.empty()) db_.query("DROP PROCEDURE IF EXISTS `" + procedure_ + "`");
    }
    std::string call() { return "CALL `" + procedure_ + "`()"; }

    std::string procedure_;
};

TEST_F(NodeUnavailable, IsMetLikeALostConnection) {
    for (int error : {1047, 1180}) {
        SCOPED_TRACE(error);
        {
            // Refused without running: sent once more, on the new connection.
            ASSession s(autocommit(true), 0, false);
            const unsigned long id = testdb::sessionConnectionId(s);
            createProcedure(id, error, false);
            const Outcome o = execute(s, call());
            EXPECT_FALSE(o.thrown) << o.text;
            EXPECT_EQ(rows(), "1");
            EXPECT_NE(testdb::sessionConnectionId(s), id);
            db_.query("DROP PROCEDURE `" + procedure_ + "`");
        }
        {
            // In a transaction the caller must start over.
            ASSession s(autocommit(false), 0, false);
            const unsigned long id = testdb::sessionConnectionId(s);
            createProcedure(id, error, false);
            const Outcome o = execute(s, call());
            EXPECT_EQ(o.code, 102);
            EXPECT_THAT(o.text, StartsWith("DB Error " + std::to_string(error) + " (node cannot serve)"));
            EXPECT_NE(testdb::sessionConnectionId(s), id);
            db_.query("DROP PROCEDURE `" + procedure_ + "`");
        }
        {
            // A node that refuses again: one reconnection, then the error.
            ASSession s(autocommit(true), 0, false);
            const unsigned long id = testdb::sessionConnectionId(s);
            createProcedure(id, error, true);
            const Outcome o = execute(s, call());
            EXPECT_EQ(o.code, 102);
            EXPECT_NE(testdb::sessionConnectionId(s), id);
            db_.query("DROP PROCEDURE `" + procedure_ + "`");
        }
        db_.query("DELETE FROM `" + table_.name() + "`");
    }
    // Other server errors keep the connection.
    ASSession s(autocommit(true), 0, false);
    const unsigned long id = testdb::sessionConnectionId(s);
    createProcedure(id, 4165, false);
    EXPECT_EQ(execute(s, call()).code, 102);
    EXPECT_EQ(testdb::sessionConnectionId(s), id);
    EXPECT_EQ(rows(), "0");
}

// Runs the test server's script (stop or start) with the fixture's environment.
void testServer(const std::string& command) {
    const char* script = std::getenv("SQLREL_TESTDB_SCRIPT");
    ASSERT_NE(script, nullptr) << "SQLREL_TESTDB_SCRIPT is not set";
    ASSERT_EQ(std::system((std::string(script) + " " + command + " >/dev/null").c_str()), 0) << command;
}

// While the server is down every call reports the unreachable database with code 102; once
// it is back, the first call works, in a transaction too: the loss was reported already.
TEST(SessionReconnectServerRestart, AnUnreachableServerGivesCode102AndTheLossIsReportedOnce) {
    testdb::TempTable table("id INT PRIMARY KEY");
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "autocommit" : "transaction");
        ASSession s(autocommit(on), 0, false);
        testServer("stop");
        const Outcome down = execute(s, "INSERT INTO `" + table.name() + "` VALUES (1)");
        EXPECT_EQ(down.code, 102);
        EXPECT_THAT(down.text, StartsWith("mysql_real_connect failed\n Error 2002 ("));
        EXPECT_EQ(execute(s, "SELECT 1").code, 102);
        try {
            s.Rollback();
            ADD_FAILURE() << "Rollback did not throw";
        } catch (const AException& e) {
            EXPECT_EQ(e.code(), 102);
        }
        testServer("start");
        const Outcome up = execute(s, "INSERT INTO `" + table.name() + "` VALUES (" + (on ? "2" : "3") + ")");
        EXPECT_FALSE(up.thrown) << up.text;
        EXPECT_EQ(up.count, 1);
        s.Commit();
    }
    testdb::Connection db;
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(id ORDER BY id) FROM `" + table.name() + "`"), "2,3");
}

// A server restarted between two statements: under autocommit the statement rides through;
// in a transaction the first statement reports the loss and the next one runs.
TEST(SessionReconnectServerRestart, AnIdleConnectionToARestartedServer) {
    testdb::TempTable table("id INT PRIMARY KEY");
    ASSession on(autocommit(true), 0, false);
    ASSession off(autocommit(false), 0, false);
    testServer("stop");
    testServer("start");
    const Outcome rides = execute(on, "INSERT INTO `" + table.name() + "` VALUES (1)");
    EXPECT_FALSE(rides.thrown) << rides.text;
    EXPECT_EQ(rides.count, 1);
    const Outcome reported = execute(off, "INSERT INTO `" + table.name() + "` VALUES (2)");
    EXPECT_EQ(reported.code, 102);
    EXPECT_THAT(reported.text, AnyOf(StartsWith("DB Error 2013 ("), StartsWith("DB Error 2006 (")));
    const Outcome next = execute(off, "INSERT INTO `" + table.name() + "` VALUES (3)");
    EXPECT_FALSE(next.thrown) << next.text;
    off.Commit();
    testdb::Connection db;
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(id ORDER BY id) FROM `" + table.name() + "`"), "1,3");
}

}  // namespace
