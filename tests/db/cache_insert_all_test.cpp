// ASInsertableCache::InsertAll: the rows go in as ASSession::InsertAll puts them, and the
// cache remembers each under its key, an auto-increment key as the server gave it.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Int.h"
#include "sqlrel/cache/ASInsertableCache.h"
#include "sqlrel/expr/Literal.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASVStr.h"
#include "support/SleepKiller.h"
#include "support/TestDb.h"

namespace {

class Item : public ASInsertableCache {
  public:
    // Item initializes ASDomain and ASSimpleCache directly, so the language requires them to be
    // virtual bases. The table name goes to ASDomain. The id column is always the key and is
    // auto-increment only when autoKey is set, which matches the two table layouts the first test
    // creates.
    Item(ASSession* s, const std::string& table, bool autoKey)
        : ASDomain(Str(table), Str("Item")), ASSimpleCache(s, 0), ASInsertableCache(s, 0),
          aId(Str("id"), Str("Id"), 0, ASAttribute::Key | (autoKey ? ASAttribute::AutoIncrement : 0)) {
        // The constructor body runs after every member is built, so the fields and attributes
        // passed here already exist; columns are added as id, then name.
        AddColumn(aId, id);
        AddColumn(aName, name);
    }
    ASInt id;
    // Width 20 matches the VARCHAR(20) name column of each table.
    ASVStr name{20};
    ASAttribute aId;
    ASAttribute aName{Str("name"), Str("Name"), 0, 0};
};

TEST(CacheInsertAll, RemembersEveryRowUnderTheKeyTheServerGave) {
    for (const bool autoKey : {true, false}) {
        SCOPED_TRACE(autoKey ? "auto-increment key" : "given key");
        testdb::TempTable t(autoKey ? "id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20)"
                                    : "id INT PRIMARY KEY, name VARCHAR(20)");
        testdb::Connection db;
        // Keys the server gives start at 101, away from the records' own ids.
        if (autoKey) db.query("ALTER TABLE `" + t.name() + "` AUTO_INCREMENT = 101");
        auto params = testdb::testParameters();
        // Autocommit makes each insert visible to the separate db connection used for the final
        // GROUP_CONCAT check.
        params["AutoCommit"] = "on";
        ASSession s(params, 0, false);
        Item cache(&s, t.name(), autoKey);
        std::vector<std::unique_ptr<Item>> records;
        for (int i = 1; i <= 5; ++i) {
            records.push_back(std::make_unique<Item>(&s, t.name(), autoKey));
            records.back()->id = Int(i);
            records.back()->name = ("item " + std::to_string(i)).c_str();
        }
        EXPECT_EQ(cache.InsertAll(records.begin(), records.end()), 5);
        EXPECT_EQ(cache.Size(), 5);
        // The record's own id stays 1 even when the server assigned 101; only the cache records
        // the server's key.
        EXPECT_EQ(records[0]->id, 1);  // unchanged
        // Row i is expected under first + i, for example the third row (i = 2) under 103 with an
        // auto key or 3 without.
        const int first = autoKey ? 101 : 1;
        // The counter starts after the load, so it counts only the lookups below.
        testdb::StatementCounter statements(s);
        for (int i = 0; i < 5; ++i) {
            cache.Get(i);
            EXPECT_EQ(cache.id, first + i);
            EXPECT_EQ(std::string(cache.name.StatementText().str()), "item " + std::to_string(i + 1));
        }
        // Setting the key field and calling Get(-1) is expected to find the row by key: 103 or 3
        // gives "item 3".
        cache.id = Int(first + 2);
        cache.Get(-1);
        EXPECT_EQ(std::string(cache.name.StatementText().str()), "item 3");
        // Zero statements means the five positional Gets and the key lookup were all answered by
        // the cache.
        EXPECT_EQ(statements.count(), 0);  // from memory
        EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(id ORDER BY id) FROM `" + t.name() + "`"),
                  autoKey ? "101,102,103,104,105" : "1,2,3,4,5");
    }
}

// A load that fails in the middle (a refused row, a lost connection), under autocommit and in
// a transaction that is then rolled back or committed: every row the cache remembers is in the
// table as remembered.
TEST(CacheInsertAll, RemembersWhatTheTableHoldsAfterAFailureInTheMiddle) {
    enum class Failure { Refused, Lost };
    enum class End { AutoCommit, Rollback, Commit };
    for (const Failure failure : {Failure::Refused, Failure::Lost}) {
        for (const End end : {End::AutoCommit, End::Rollback, End::Commit}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(failure)) + "/" + std::to_string(static_cast<int>(end)));
            // UNIQUE on name lets a repeated name be refused by the server.
            testdb::TempTable t("id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20) UNIQUE");
            // The trigger stalls only the row named 'sleep', so the lost-connection case happens
            // partway through the load.
            testdb::ScratchObject trigger("TRIGGER", testdb::uniqueName(),
                                          "BEFORE INSERT ON `" + t.name() +
                                              "` FOR EACH ROW BEGIN IF NEW.name = 'sleep' THEN DO SLEEP(30); END "
                                              "IF; END");
            testdb::Connection db;
            ASSession s(testdb::testParameters(), 0, false);
            // Only the autocommit case switches it on; the other two cases end the transaction
            // with Rollback or Commit after the failure.
            if (end == End::AutoCommit) {
                Str on("SET autocommit=1");
                s.Execute(on);
            }
            Item cache(&s, t.name(), true);
            std::vector<std::unique_ptr<Item>> records;
            for (int i = 1; i <= 12; ++i) {
                records.push_back(std::make_unique<Item>(&s, t.name(), true));
                records.back()->name = ("item " + std::to_string(i)).c_str();
            }
            // The eighth row either repeats "item 1", which UNIQUE refuses, or is named 'sleep',
            // so seven rows are attempted before it.
            records[7]->name = failure == Failure::Refused ? "item 1" : "sleep";
            // The killer is tied to this session's connection id so that the stalled insert ends
            // with the connection lost.
            testdb::SleepKiller killer(testdb::sessionConnectionId(s), testdb::SleepKiller::Kill::Connection);
            EXPECT_THROW(cache.InsertAll(records.begin(), records.end()), AException);
            // The killer is stopped before Rollback or Commit so that those calls are not
            // interrupted.
            killer.stop();
            if (end == End::Rollback) s.Rollback();
            if (end == End::Commit) s.Commit();
            // It may have forgotten rows (they are read again), never remembered one the table lacks.
            EXPECT_LE(cache.Size(), std::stoi(db.scalar("SELECT COUNT(*) FROM `" + t.name() + "`").value_or("-1")));
            for (int i = 0; i < cache.Size(); ++i) {
                cache.Get(i);
                EXPECT_EQ(db.scalar("SELECT name FROM `" + t.name() + "` WHERE id = " +
                                    std::string(StatementText(cache.id).str())),
                          std::string(cache.name.StatementText().str()));
            }
        }
    }
}

TEST(CacheInsertAll, RefusedWhileReadOnly) {
    testdb::TempTable t("id INT PRIMARY KEY, name VARCHAR(20)");
    ASSession s(testdb::testDsn(), 0, false);
    Item cache(&s, t.name(), false);
    // The range holds just the cache itself, which is enough to show that the read-only session
    // refuses the call.
    std::vector<Item*> none{&cache};
    s.ReadOnly();
    EXPECT_THROW(cache.InsertAll(none.begin(), none.end()), AException);
}

}  // namespace
