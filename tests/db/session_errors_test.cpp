// What an application can act on: the server's error number, its SQLSTATE and the error
// without the statement, and the transaction scope.

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/session/ASTransaction.h"
#include "support/TestDb.h"

namespace {

using Params = std::map<std::string, std::string>;
using testing::HasSubstr;
using testing::Not;

// Copies the test parameters and sets AutoCommit to "on" or "off".
Params autocommit(bool on) {
    Params p = testdb::testParameters();
    p["AutoCommit"] = on ? "on" : "off";
    return p;
}

// Returns a copy of the caught AException. If nothing is thrown, it records a test failure and
// returns a dummy exception so the caller's checks can still run.
AException failureOf(ASSession& s, const std::string& sql) {
    Str text(sql);
    try {
        s.Execute(text);
    } catch (const AException& e) {
        return e;
    }
    ADD_FAILURE() << "no failure: " << sql;
    return AException("none");
}

// The second insert reuses key 7 and carries a marker value. Message() must leave the marker out
// while what() keeps the whole statement.
TEST(SessionErrors, ADuplicateKeyCarriesItsNumberAndStateAndNoneOfTheStatementsOtherValues) {
    testdb::TempTable t("id INT PRIMARY KEY, secret VARCHAR(40)");
    ASSession s(autocommit(true), 0, false);
    Str first("INSERT INTO `" + t.name() + "` VALUES (7, 'first')");
    s.Execute(first);
    const AException e = failureOf(s, "INSERT INTO `" + t.name() + "` VALUES (7, 'card 4111-1111')");
    EXPECT_EQ(e.code(), 102);
    EXPECT_EQ(e.ServerError(), 1062u);
    EXPECT_STREQ(e.SqlState(), "23000");
    EXPECT_THAT(e.Message(), testing::StartsWith("DB Error 1062 (Duplicate entry '7' for key"));
    EXPECT_THAT(e.Message(), Not(HasSubstr("4111")));
    // what() keeps the statement, as before.
    EXPECT_THAT(e.what(), HasSubstr("4111"));
}

// The password is a marker string that must appear in neither what() nor Message(); 1045 and 28000
// are the server's access-denied number and state.
TEST(SessionErrors, ARefusedLoginCarriesItsNumberAndStateAndNotThePassword) {
    Params p = testdb::testParameters();
    p["Password"] = "wrong-pw-9f3a";
    try {
        ASSession s(p, 0, false);
        ADD_FAILURE() << "connected with a wrong password";
    } catch (const AException& e) {
        EXPECT_EQ(e.ServerError(), 1045u);
        EXPECT_STREQ(e.SqlState(), "28000");
        EXPECT_THAT(e.Message(), HasSubstr("Access denied"));
        EXPECT_THAT(e.what(), Not(HasSubstr("wrong-pw-9f3a")));
        EXPECT_THAT(e.Message(), Not(HasSubstr("wrong-pw-9f3a")));
    }
}

// a locks row 1 and b locks row 2. a then asks for row 2 on a thread and b asks for row 1, which
// closes a lock cycle. The server picks either one as the victim, so the checks accept both
// outcomes.
TEST(SessionErrors, ADeadlockCarriesItsSqlState) {
    testdb::TempTable t("id INT PRIMARY KEY, v INT");
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() + "` VALUES (1, 0), (2, 0)");
    const std::string update = "UPDATE `" + t.name() + "` SET v = v + 1 WHERE id = ";
    ASSession a(autocommit(false), 0, false);
    ASSession b(autocommit(false), 0, false);
    Str a1(update + "1"), b2(update + "2"), a2(update + "2"), b1(update + "1");
    a.Execute(a1);
    b.Execute(b2);
    // a waits for b's row; b then asks for a's row: one of them is chosen as the victim.
    std::atomic<int> aCode{-1};
    std::atomic<unsigned> aError{0};
    std::string aState;
    // Runs a's blocking statement on its own thread so the main thread can issue b's conflicting
    // one. The plain string aState is read only after join.
    std::thread waiter([&] {
        try {
            a.Execute(a2);
            aCode = 0;
        } catch (const AException& e) {
            aError = e.ServerError();
            aState = e.SqlState();
            aCode = e.code();
        }
    });
    // Gives a's statement time to reach its lock wait before b asks for row 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    unsigned bError = 0;
    std::string bState;
    try {
        b.Execute(b1);
    } catch (const AException& e) {
        bError = e.ServerError();
        bState = e.SqlState();
    }
    // The survivor's statement goes through once the victim's transaction is rolled back.
    if (bError == 0) b.Rollback();
    waiter.join();
    if (aError == 0) a.Rollback();
    // The != works as an exclusive or: exactly one of the two sessions must have received 1213.
    EXPECT_TRUE((aError == 1213u) != (bError == 1213u)) << aError << " " << bError;
    EXPECT_EQ(aError == 1213u ? aState : bState, "40001");
}

// An exception built only from text reports 0 as its number, an empty SqlState, and Message()
// equal to what().
TEST(SessionErrors, AnExceptionNotFromTheServerHasNoNumberAndItsWholeTextAsMessage) {
    const AException e(Str("There is no session for cursor. "));
    EXPECT_EQ(e.ServerError(), 0u);
    EXPECT_STREQ(e.SqlState(), "");
    EXPECT_STREQ(e.Message(), e.what());
}

class TransactionScope : public testing::Test {
  protected:
    TransactionScope() : table_("id INT PRIMARY KEY") {}
    void insert(ASSession& s, int id) {
        Str sql("INSERT INTO `" + table_.name() + "` VALUES (" + std::to_string(id) + ")");
        s.Execute(sql);
    }
    // The rows as another connection sees them (only what was committed).
    std::string committed() {
        // COALESCE turns an empty table into "" instead of NULL. Reading through db_ shows only
        // committed rows.
        return db_.scalar("SELECT COALESCE(GROUP_CONCAT(id ORDER BY id), '') FROM `" + table_.name() + "`").value_or("?");
    }
    testdb::TempTable table_;
    testdb::Connection db_;
};

// Runs under both modes. A scope that ends without Commit, normally or while an exception unwinds,
// must leave its rows uncommitted.
TEST_F(TransactionScope, CommitsWhatItCommitsAndRollsBackTheRestInBothModes) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "autocommit" : "transaction");
        db_.query("DELETE FROM `" + table_.name() + "`");
        ASSession s(autocommit(on), 0, false);
        {
            ASTransaction tx(s);
            insert(s, 1);
            insert(s, 2);
            // Under autocommit too, rows inserted inside the scope are not visible to db_ yet.
            EXPECT_EQ(committed(), "");
            tx.Commit();
        }
        EXPECT_EQ(committed(), "1,2");
        {
            ASTransaction tx(s);
            insert(s, 3);
        }
        EXPECT_EQ(committed(), "1,2");
        EXPECT_THROW(
            {
                ASTransaction tx(s);
                insert(s, 4);
                throw std::runtime_error("the application gives up");
            },
            std::runtime_error);
        EXPECT_EQ(committed(), "1,2");
        // Under autocommit the session commits statement by statement again after a scope.
        insert(s, 5);
        if (on) EXPECT_EQ(committed(), "1,2,5");
        else EXPECT_EQ(committed(), "1,2");
        EXPECT_EQ(testdb::sessionScalar(s, "SELECT @@autocommit"), on ? "1" : "0");
    }
}

TEST_F(TransactionScope, DoesNotNestUnderAutocommit) {
    ASSession s(autocommit(true), 0, false);
    ASTransaction outer(s);
    insert(s, 1);
    // While a scope is open under autocommit, opening a second one throws.
    EXPECT_THROW(ASTransaction inner(s), AException);
    outer.Commit();
    EXPECT_EQ(committed(), "1");
}

TEST_F(TransactionScope, ALostConnectionInsideFailsTheStatementAndLeavesNothing) {
    ASSession s(autocommit(true), 0, false);
    ASTransaction tx(s);
    insert(s, 1);
    // Kills the session's database connection in the middle of the scope.
    testdb::killConnection(testdb::sessionConnectionId(s));
    try {
        insert(s, 2);
        ADD_FAILURE() << "a statement of a lost transaction reported success";
    } catch (const AException& e) {
        EXPECT_EQ(e.code(), 102);
        EXPECT_THAT(e.ServerError(), testing::AnyOf(2006u, 2013u));
    }
    // Row 1, inserted before the loss, must not be committed either.
    EXPECT_EQ(committed(), "");
}

}  // namespace
