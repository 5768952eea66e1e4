// ASInsertableCache::InsertAll: the rows go in as ASSession::InsertAll puts them, and the
// cache remembers each under its key, an auto-increment key as the server gave it.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Int.h"
#include "sqlrel/cache/ASInsertableCache.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

namespace {

class Item : public ASInsertableCache {
  public:
    Item(ASSession* s, const std::string& table, bool autoKey)
        : ASDomain(Str(table), Str("Item")), ASSimpleCache(s, 0), ASInsertableCache(s, 0),
          aId(Str("id"), Str("Id"), 0, ASAttribute::Key | (autoKey ? ASAttribute::AutoIncrement : 0)) {
        AddColumn(aId, id);
        AddColumn(aName, name);
    }
    ASInt id;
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
        EXPECT_EQ(records[0]->id, 1);  // unchanged
        const int first = autoKey ? 101 : 1;
        testdb::StatementCounter statements(s);
        for (int i = 0; i < 5; ++i) {
            cache.Get(i);
            EXPECT_EQ(cache.id, first + i);
            EXPECT_EQ(std::string(cache.name.StatementText().str()), "item " + std::to_string(i + 1));
        }
        cache.id = Int(first + 2);
        cache.Get(-1);
        EXPECT_EQ(std::string(cache.name.StatementText().str()), "item 3");
        EXPECT_EQ(statements.count(), 0);  // from memory
        EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(id ORDER BY id) FROM `" + t.name() + "`"),
                  autoKey ? "101,102,103,104,105" : "1,2,3,4,5");
    }
}

TEST(CacheInsertAll, RefusedWhileReadOnly) {
    testdb::TempTable t("id INT PRIMARY KEY, name VARCHAR(20)");
    ASSession s(testdb::testDsn(), 0, false);
    Item cache(&s, t.name(), false);
    std::vector<Item*> none{&cache};
    s.ReadOnly();
    EXPECT_THROW(cache.InsertAll(none.begin(), none.end()), AException);
}

}  // namespace
