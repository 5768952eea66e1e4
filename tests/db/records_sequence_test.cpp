// Emulated sequences on the session's sequence connection.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "basert/AException.h"
#include "sqlrel/session/ASSequence.h"
#include "sqlrel/session/ASSession.h"
#include "support/CuttingProxy.h"
#include "support/TestDb.h"

using testdb::Connection;
using testdb::TempTable;

// The table's single row holds the counter, and both sequence objects advance that same row: a
// draws 42 and 43, then b continues at 44 rather than starting from its own value, and a goes on
// at 45.
TEST(Sequences, DrawConsecutiveValuesOutsideTheTransaction) {
    TempTable table("Val INT NOT NULL");
    Connection check;
    check.query("INSERT INTO " + table.name() + " VALUES (41)");
    ASSession session(Str(testdb::testDsn().c_str()), 0, false);
    ASSequence a(&session, Str(table.name().c_str()));
    ASSequence b(&session, Str(table.name().c_str()));
    EXPECT_EQ(a.getNext(), 42);
    EXPECT_EQ(a.getNext(), 43);
    EXPECT_EQ(b.getNext(), 44);
    EXPECT_EQ(a.getNext(), 45);
    // The main connection never committed: the values were drawn on their own connection.
    EXPECT_EQ(check.scalar("SELECT Val FROM " + table.name()), "45");
}

// With EmulateSequences set to "No" the session has no sequence connection, so getNext throws this
// exact text, and the row still reading 1 shows that no increment reached the server.
TEST(Sequences, NoSequenceConnectionThrowsBeforeSending) {
    TempTable table("Val INT NOT NULL");
    Connection check;
    check.query("INSERT INTO " + table.name() + " VALUES (1)");
    auto parameters = testdb::testParameters();
    parameters["EmulateSequences"] = "No";
    ASSession session(parameters, 0, false);
    ASSequence s(&session, Str(table.name().c_str()));
    try {
        s.getNext();
        ADD_FAILURE() << "getNext without a sequence connection";
    } catch (const AException& e) {
        EXPECT_STREQ(e.what(), "Sequence connection is not established. ");
    }
    EXPECT_EQ(check.scalar("SELECT Val FROM " + table.name()), "1");
}

// The table name is never created, so the message must carry the server's own error number rather
// than a generic text.
TEST(Sequences, MissingTableGivesTheServerError) {
    ASSession session(Str(testdb::testDsn().c_str()), 0, false);
    ASSequence s(&session, Str("sqlrel_t_no_such_sequence"));
    try {
        s.getNext();
        ADD_FAILURE() << "getNext on a missing table";
    } catch (const AException& e) {
        EXPECT_NE(std::string(e.what()).find("DB Error 1146"), std::string::npos) << e.what();
    }
}

TEST(Sequences, SequenceConnectionSurvivesAKill) {
    TempTable table("Val INT NOT NULL");
    Connection check;
    check.query("INSERT INTO " + table.name() + " VALUES (10)");
    const std::string list = "SELECT ID FROM information_schema.PROCESSLIST";
    // Connections open before the session exists are recorded here, so any process that appears
    // later belongs to the session.
    std::set<std::string> before;
    for (auto& row : check.rows(list)) before.insert(*row[0]);
    ASSession session(Str(testdb::testDsn().c_str()), 0, false);
    ASSequence s(&session, Str(table.name().c_str()));
    EXPECT_EQ(s.getNext(), 11);
    // The session's connections are the ones that appeared with it; all but the main one
    // belong to the sequence.
    const std::string mainId = std::to_string(testdb::sessionConnectionId(session));
    // Every new connection except the session's main one is killed; exactly one is expected, which
    // is the sequence connection.
    int killed = 0;
    for (auto& row : check.rows(list)) {
        if (before.count(*row[0]) || *row[0] == mainId) continue;
        testdb::killConnection(std::stoul(*row[0]));
        ++killed;
    }
    EXPECT_EQ(killed, 1);
    // After the kill, getNext still yields the next value (12), so the sequence connects again and
    // draws on the new connection.
    EXPECT_EQ(s.getNext(), 12);
    EXPECT_EQ(check.scalar("SELECT Val FROM " + table.name()), "12");
}

TEST(Sequences, ATableWithoutARowThrowsNamingItInsteadOfAnEarlierValue) {
    TempTable filled("Val INT NOT NULL");
    TempTable empty("Val INT NOT NULL");
    Connection check;
    check.query("INSERT INTO " + filled.name() + " VALUES (100)");
    ASSession session(Str(testdb::testDsn().c_str()), 0, false);
    ASSequence a(&session, Str(filled.name().c_str()));
    ASSequence b(&session, Str(empty.name().c_str()));
    // The filled table is drawn from first, so a failure that returned the last value read (101)
    // for the empty table would be noticed.
    EXPECT_EQ(a.getNext(), 101);
    try {
        b.getNext();
        ADD_FAILURE() << "getNext on a table without a row";
    } catch (const AException& e) {
        EXPECT_NE(std::string(e.what()).find(empty.name()), std::string::npos) << e.what();
    }
    // The failed draw on the empty table leaves the other sequence going on from 101.
    EXPECT_EQ(a.getNext(), 102);
}

TEST(Sequences, AValueOutsideTheRangeOfIntThrowsAndNothingWraps) {
    TempTable table("Val BIGINT NOT NULL");
    Connection check;
    // The column is BIGINT, so the server itself can hold 2147483648; the first draw yields
    // 2147483647, the largest int, and the second must throw naming both that value and the table.
    check.query("INSERT INTO " + table.name() + " VALUES (2147483646)");
    ASSession session(Str(testdb::testDsn().c_str()), 0, false);
    ASSequence s(&session, Str(table.name().c_str()));
    EXPECT_EQ(s.getNext(), 2147483647);
    try {
        s.getNext();
        ADD_FAILURE() << "getNext past the range of int";
    } catch (const AException& e) {
        EXPECT_NE(std::string(e.what()).find("2147483648"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(table.name()), std::string::npos) << e.what();
    }
}

// The connection is lost after the increment reached the server and before the value was
// read: the value of the fresh connection's read (0) must not be handed out.
TEST(Sequences, AConnectionLostBeforeTheReadDrawsAgainOnTheNewConnection) {
    TempTable table("Val INT NOT NULL");
    Connection check;
    check.query("INSERT INTO " + table.name() + " VALUES (41)");
    // The proxy stands between the session and the server as the sequence host and cuts the
    // connection when it sees this query, which falls after the increment and before the read.
    testdb::CuttingProxy proxy("127.0.0.2", "SELECT LAST_INSERT_ID()");
    auto parameters = testdb::testParameters();
    parameters["SequenceHost"] = proxy.host();
    ASSession session(parameters, 0, false);
    ASSequence s(&session, Str(table.name().c_str()));
    // The increment to 42 reached the server before the cut, so the draw on the fresh connection
    // gives 43, and the table confirms 43.
    EXPECT_EQ(s.getNext(), 43);
    // cut() reports whether the proxy actually cut a connection, so the test fails if the drop
    // never happened.
    EXPECT_TRUE(proxy.cut());
    EXPECT_EQ(check.scalar("SELECT Val FROM " + table.name()), "43");
    EXPECT_EQ(s.getNext(), 44);
}
