// Cursors over records: re-opening after the row buffer was handed away, and sub-queries that
// refer to the row of the statement around them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/query/ASFilter.h"
#include "sqlrel/query/MapBuffer.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASInt.h"
#include "support/TestDb.h"

namespace {

std::map<std::string, std::string> AutoCommit() {
    auto params = testdb::testParameters();
    params["AutoCommit"] = "on";
    params["EmulateSequences"] = "no";
    return params;
}

struct Pair : ASDomain {
    Pair(const std::string& table, const char* second) : ASDomain(Str(table.c_str()), Str("")), aV(Str(second)) {
        AddColumn(aId, id);
        AddColumn(aV, v);
    }
    ASInt id, v;
    ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key};
    ASAttribute aV;
};

}  // namespace

// A cursor whose rows were handed away opens again when next fetched: with the same columns,
// not with the record's columns projected once more at every re-opening.
TEST(RecordCursor, ReopeningAfterDetachReadsTheSameColumns) {
    testdb::TempTable table("id INT PRIMARY KEY, v INT");
    testdb::Connection db;
    db.query("INSERT INTO `" + table.name() + "` VALUES (1, 10), (2, 20)");
    ASSession session(AutoCommit(), 0, false);
    Pair pair(table.name(), "v");
    ASCursor cursor(&session);
    std::vector<int> rounds[3];
    Str statements[3];
    int cells[3] = {};
    for (int round = 0; round < 3; ++round) {
        while (cursor.Fetch(pair)) rounds[round].push_back(int(pair.v));
        statements[round] = cursor.Query();
        cells[round] = cursor.CellsPerRow();
        delete cursor.Detach();
    }
    for (int round = 1; round < 3; ++round) {
        EXPECT_EQ(rounds[round], rounds[0]);
        EXPECT_EQ(statements[round], statements[0]);
        EXPECT_EQ(cells[round], cells[0]);
    }
    EXPECT_EQ(rounds[0], (std::vector<int>{10, 20}));
}

// A sub-query whose condition names a table of the statement around it lists that table in
// its own FROM as well, under the same alias: the condition then refers to the sub-query's own
// rows of it, not to the row of the statement around it, and NOT EXISTS asks whether any item
// at all has an order. Correlate() names such a table, which the sub-query then leaves to the
// statement around it.
TEST(RecordCursor, ACorrelatedSubQueryRefersToTheRowAroundIt) {
    testdb::TempTable itemsTable("id INT PRIMARY KEY, v INT");
    testdb::TempTable ordersTable("id INT PRIMARY KEY, item INT");
    testdb::Connection db;
    db.query("INSERT INTO `" + itemsTable.name() + "` VALUES (1, 10), (2, 20), (3, 30)");
    db.query("INSERT INTO `" + ordersTable.name() + "` VALUES (100, 2)");
    ASSession session(AutoCommit(), 0, false);
    Pair items(itemsTable.name(), "v");
    Pair orders(ordersTable.name(), "item");

    auto unordered = [&](bool correlated) {
        ASFilter ordered;
        ordered.Where(orders.aV == items.aId);
        if (correlated) ordered.Correlate(items);
        ASCursor cursor(&session);
        cursor.Project() << items.aId;
        cursor.Where(ordered.NotExists());
        cursor.Order(-items.aId);
        std::vector<int> ids;
        while (cursor.Fetch()) ids.push_back(int(items.id));
        return ids;
    };
    // As the trial built it: the sub-query lists the items table again, and finds an order.
    EXPECT_EQ(unordered(false), std::vector<int>{});
    EXPECT_EQ(unordered(true), (std::vector<int>{3, 1}));
}
