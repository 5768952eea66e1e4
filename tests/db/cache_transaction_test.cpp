// What a cache remembers after its writes: only rows the table holds, under the key the table
// holds them by, and nothing of a transaction that was rolled back or lost.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basert/AException.h"
#include "sqlrel/cache/ASCache.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/expr/ASSetter.h"
#include "sqlrel/query/ASUpdater.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/session/ASTransaction.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASVStr.h"
#include "sqlrel/query/ASCursor.h"
#include "support/CuttingProxy.h"
#include "support/SleepKiller.h"
#include "support/TestDb.h"

namespace {

std::unique_ptr<ASSession> Open(bool autoCommit) {
    auto params = testdb::testParameters();
    params["AutoCommit"] = autoCommit ? "on" : "off";
    params["EmulateSequences"] = "no";
    return std::make_unique<ASSession>(params, 0, false);
}

class Pair : public ASCache {
  public:
    Pair(ASSession* s, const std::string& table, int archive = 0)
        : ASDomain(Str(table.c_str()), Str("Pair")), ASSimpleCache(s, archive), ASCache(s, archive) {
        AddColumn(aId, id);
        AddColumn(aName, name);
    }
    void Set(int i, const char* n) {
        id = Int(i);
        name = n;
    }
    // The name the cache answers for a key ("<null>" when the record is null).
    std::string NameOf(int i) {
        SetNull();
        id = Int(i);
        Get(-1);
        return name.IsNull() ? "<null>" : name.str();
    }
    ASInt id;
    ASVStr name{20};
    ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key};
    ASAttribute aName{Str("name")};
};

const char* const kPairColumns = "id INT PRIMARY KEY, name VARCHAR(20)";

}  // namespace

// An UPDATE that changed no row: the cache must not remember the record, or a later Get
// answers a row the table does not have. (A row that kept its values is read again.)
TEST(CacheWriteResult, APutThatMatchedNoRowIsNotRemembered) {
    testdb::TempTable t(kPairColumns);
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple')");
    auto session = Open(true);
    Pair pair(session.get(), t.name());
    pair.Set(99, "phantom");
    pair.Put();
    EXPECT_EQ(pair.Size(), 0);
    EXPECT_EQ(pair.NameOf(99), "<null>");

    pair.Set(1, "apple");  // the values the row has already
    pair.Put();
    EXPECT_EQ(pair.NameOf(1), "apple");
    EXPECT_EQ(pair.Size(), 1);
}

// The server gives an auto-increment key: the cache remembers the row under it, and the
// current record holds it, as after a Get.
TEST(CacheWriteResult, AnInsertedRowIsRememberedUnderTheKeyTheServerGaveIt) {
    testdb::TempTable t("id BIGINT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20)");
    auto session = Open(true);
    class Counted : public ASCache {
      public:
        Counted(ASSession* s, const std::string& table)
            : ASDomain(Str(table.c_str()), Str("")), ASSimpleCache(s, 0), ASCache(s, 0) {
            AddColumn(aId, id);
            AddColumn(aName, name);
        }
        ASInt64 id;
        ASVStr name{20};
        ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key | ASAttribute::AutoIncrement};
        ASAttribute aName{Str("name")};
    } counted(session.get(), t.name());
    std::vector<long long> ids;
    for (const char* name : {"first", "second"}) {
        counted.SetNull();
        counted.name = name;
        counted.Insert();
        EXPECT_FALSE(counted.id.IsNull());
        EXPECT_EQ(static_cast<long long>(counted.id), session->GetInsertId64());
        ids.push_back(static_cast<long long>(counted.id));
    }
    EXPECT_EQ(counted.Size(), 2);
    testdb::StatementCounter counter(*session);
    const char* names[] = {"first", "second"};
    for (int i = 0; i < 2; ++i) {
        counted.SetNull();
        counted.id = Int64(ids[static_cast<std::size_t>(i)]);
        counted.Get(-1);
        EXPECT_EQ(std::string(counted.name.str()), names[i]);
    }
    EXPECT_EQ(counter.count(), 0);
}

// Whatever the cache wrote or read inside a transaction that ends in a rollback is forgotten:
// the next Get reads the table. A commit keeps it.
TEST(CacheTransaction, ARollbackForgetsWhatTheCacheWroteAndReadInIt) {
    testdb::TempTable t(kPairColumns);
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple'), (2, 'berry'), (3, 'cherry')");
    struct Ending {
        const char* name;
        bool autoCommit;
        std::function<void(ASSession&)> end;
    };
    const std::vector<Ending> endings = {
        {"Rollback()", true, [](ASSession& s) { s.Rollback(); }},
        {"ROLLBACK statement", true,
         [](ASSession& s) {
             Str rollback("ROLLBACK");
             s.Execute(rollback);
         }},
        {"Rollback() outside autocommit", false, [](ASSession& s) { s.Rollback(); }},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        auto session = Open(e.autoCommit);
        Pair pair(session.get(), t.name());
        EXPECT_EQ(pair.NameOf(2), "berry");  // remembered before the transaction
        if (e.autoCommit) {
            Str begin("START TRANSACTION");
            session->Execute(begin);
        }
        pair.Set(1, "pear");
        pair.Put();
        pair.Set(4, "date");
        pair.Insert();
        pair.Set(2, "");
        pair.Delete();
        // Read after a set-based change of the same transaction.
        ASExpression plum("plum");
        ASUpdater up(pair.aName.Set(plum));
        up.Where(pair.aId == 3);
        up.Execute(session.get());
        EXPECT_EQ(pair.NameOf(3), "plum");
        EXPECT_EQ(pair.NameOf(1), "pear");
        e.end(*session);
        EXPECT_EQ(pair.NameOf(1), "apple");
        EXPECT_EQ(pair.NameOf(2), "berry");
        EXPECT_EQ(pair.NameOf(3), "cherry");
        EXPECT_EQ(pair.NameOf(4), "<null>");
    }

    for (bool autoCommit : {true, false}) {
        auto session = Open(autoCommit);
        Pair pair(session.get(), t.name());
        {
            ASTransaction tx(*session);
            pair.Set(1, "pear");
            pair.Put();
            tx.Commit();
        }
        testdb::StatementCounter counter(*session);
        EXPECT_EQ(pair.NameOf(1), "pear");
        EXPECT_EQ(counter.count(), 0) << "autocommit " << autoCommit;
        pair.Set(1, "apple");
        pair.Put();
        session->Commit();
    }
}

// A transaction lost with its connection (code 102) is rolled back by the server: the cache
// forgets what it wrote in it.
TEST(CacheTransaction, ALostTransactionIsForgotten) {
    testdb::TempTable t(kPairColumns);
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple')");
    auto session = Open(false);
    Pair pair(session.get(), t.name());
    pair.Set(1, "pear");
    pair.Put();
    pair.Set(5, "early");
    pair.Insert();
    testdb::killConnection(testdb::sessionConnectionId(*session));
    int code = 0;
    try {
        Str probe("SELECT 1");
        session->Execute(probe);
    } catch (const AException& e) {
        code = e.code();
    }
    EXPECT_EQ(code, 102);
    EXPECT_EQ(pair.NameOf(1), "apple");
    EXPECT_EQ(pair.NameOf(5), "<null>");
}

// A rollback to a savepoint undoes what the cache wrote after it, however the statement is
// spelt: with blanks, comments or WORK before its words. The transaction stays open.
TEST(CacheTransaction, ARollbackToASavepointForgetsWhatCameAfterIt) {
    testdb::TempTable t(kPairColumns);
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple')");
    const char* const statements[] = {
        "ROLLBACK TO SAVEPOINT s",
        "rollback work to s",
        "\n  ROLLBACK TO s",
        "/* undo */ ROLLBACK TO SAVEPOINT s",
        "-- undo\nROLLBACK TO SAVEPOINT s",
        "# undo\nROLLBACK TO SAVEPOINT s",
    };
    for (bool autoCommit : {true, false}) {
        for (const char* statement : statements) {
            SCOPED_TRACE(statement);
            auto session = Open(autoCommit);
            Pair pair(session.get(), t.name());
            Str begin("START TRANSACTION");
            session->Execute(begin);
            Str savepoint("SAVEPOINT s");
            session->Execute(savepoint);
            pair.Set(1, "pear");
            pair.Put();
            Str undo(statement);
            session->Execute(undo);
            EXPECT_EQ(pair.NameOf(1), "apple");
            session->Commit();
            EXPECT_EQ(pair.NameOf(1), "apple");
        }
    }
}

// A connection lost while a result streams in, inside a transaction, takes the transaction with
// it: the cache forgets what it wrote in it, as after a statement that met the lost connection,
// instead of answering from memory what the server has rolled back.
TEST(CacheTransaction, ATransactionLostWhileAResultStreamsIsForgotten) {
    testdb::TempTable t(kPairColumns);
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple')");
    const int n = 20000;
    testdb::TempTable lines("id INT, name VARCHAR(20)");
    db.query("INSERT INTO `" + lines.name() + "` SELECT seq, 'x' FROM seq_1_to_" + std::to_string(n));
    // The last row waits on the server before it is sent.
    const testdb::ScratchObject slow("VIEW", lines.name() + "_slow",
                                     "AS SELECT id, IF(id < " + std::to_string(n) +
                                         " OR SLEEP(20) >= 0, name, name) AS name FROM `" + lines.name() +
                                         "`");
    for (bool autoCommit : {true, false}) {
        SCOPED_TRACE(autoCommit ? "autocommit" : "outside autocommit");
        auto session = Open(autoCommit);
        Pair pair(session.get(), t.name());
        if (autoCommit) {
            Str begin("START TRANSACTION");
            session->Execute(begin);
        }
        pair.Set(1, "pear");
        pair.Put();
        testdb::SleepKiller killer(testdb::sessionConnectionId(*session),
                                   testdb::SleepKiller::Kill::Connection);
        Pair line(session.get(), slow.name());
        ASCursor cursor(session.get());
        int code = 0;
        try {
            cursor.Fetch(line);
        } catch (const AException& e) {
            code = e.code();
        }
        EXPECT_TRUE(killer.stop());
        EXPECT_EQ(code, 102);
        EXPECT_EQ(db.scalar("SELECT name FROM `" + t.name() + "`"), "apple");
        // Not from memory: the read meets the lost transaction, which is the application's to end.
        std::string answer;
        try {
            answer = pair.NameOf(1);
        } catch (const AException& e) {
            answer = "code " + std::to_string(e.code());
        }
        EXPECT_EQ(answer, "code 102");
        session->Rollback();
        EXPECT_EQ(pair.NameOf(1), "apple");
    }
}

// A change whose reply is lost with the connection may have been made (outside a transaction it
// is not sent again): the cache must not go on answering with the record as it was before.
TEST(CacheWriteResult, AChangeWhoseReplyIsLostIsNotAnsweredFromMemory) {
    testdb::TempTable t(kPairColumns);
    testdb::Connection db;
    struct Change {
        const char* name;
        const char* cutAt;  // a text of the statement
        std::function<void(Pair&)> call;
        const char* table;  // the table once the statement has run
    };
    const std::vector<Change> changes = {
        {"Put", "'pear'",
         [](Pair& p) {
             p.Set(1, "pear");
             p.Put();
         },
         "1:pear"},
        {"Delete", "DELETE FROM",
         [](Pair& p) {
             p.Set(1, "");
             p.Delete();
         },
         ""},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        db.query("DELETE FROM `" + t.name() + "`");
        db.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple')");
        testdb::CuttingProxy proxy("127.0.0.3", c.cutAt, testdb::CuttingProxy::Cut::AfterSending);
        auto params = testdb::testParameters();
        params["Host"] = proxy.host();
        params["AutoCommit"] = "on";
        params["EmulateSequences"] = "no";
        ASSession session(params, 0, false);
        Pair pair(&session, t.name());
        EXPECT_EQ(pair.NameOf(1), "apple");
        int code = 0;
        try {
            c.call(pair);
        } catch (const AException& e) {
            code = e.code();
        }
        EXPECT_TRUE(proxy.cut());
        EXPECT_EQ(code, 102);
        const std::string rows =
            "SELECT IFNULL(GROUP_CONCAT(CONCAT(id, ':', name)), '') FROM `" + t.name() + "`";
        for (int i = 0; i < 100 && db.scalar(rows) != c.table; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(db.scalar(rows), c.table);
        EXPECT_EQ(pair.NameOf(1), *c.table ? "pear" : "<null>");
    }
}

// A change the cache refuses (a domain without a key attribute has no row of its own) leaves
// the archive table as it was: the archive copy is not made for a change that is never sent.
TEST(CacheWriteResult, ARefusedChangeArchivesNothing) {
    testdb::TempTable t("id INT, name VARCHAR(20)");
    testdb::ScratchObject archive("TABLE", t.name() + "Arc", "(id INT, name VARCHAR(20))");
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple'), (2, 'berry')");
    auto session = Open(true);
    class Keyless : public ASCache {
      public:
        Keyless(ASSession* s, const std::string& table)
            : ASDomain(Str(table.c_str()), Str("")), ASSimpleCache(s, 1), ASCache(s, 1) {
            AddColumn(aId, id);
            AddColumn(aName, name);
        }
        ASInt id;
        ASVStr name{20};
        ASAttribute aId{Str("id")}, aName{Str("name")};
    } keyless(session.get(), t.name());
    keyless.id = Int(1);
    keyless.name = "pear";
    EXPECT_THROW(keyless.Put(), AException);
    EXPECT_THROW(keyless.Delete(), AException);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + archive.name() + "`"), "0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + t.name() + "`"), "2");
}
