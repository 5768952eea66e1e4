// ASUpdater and ASDeleter on the test server: the rows the condition selects change or go,
// and nothing else; the debug line comes before the statement runs.

#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/expr/ASSetter.h"
#include "sqlrel/query/ASDeleter.h"
#include "sqlrel/query/ASUpdater.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASInt.h"
#include "support/TestDb.h"

namespace {

// A session that commits every statement, so that the test's own connection sees its changes
// and it sees the rows the test adds.
std::map<std::string, std::string> AutoCommit() {
    std::map<std::string, std::string> p = testdb::testParameters();
    p["AutoCommit"] = "on";
    return p;
}

// items {t} (id, a, b) and orders {u} (id, item).
class UpdaterExecute : public testing::Test {
  protected:
    UpdaterExecute() {
        t.AddColumn(tid, vtid);
        t.AddColumn(a, va);
        t.AddColumn(b, vb);
        u.AddColumn(uid, vuid);
        u.AddColumn(item, vitem);
        db.query("INSERT INTO `" + items.name() + "` VALUES (1, 10, 1), (2, 20, 1), (3, 30, 2), (4, 40, 2)");
        db.query("INSERT INTO `" + orders.name() + "` VALUES (100, 2), (101, 4)");
    }

    std::string Items() {
        return db.scalar("SELECT GROUP_CONCAT(id, ':', a ORDER BY id) FROM `" + items.name() + "`")
            .value_or("");
    }
    std::string Orders() {
        return db.scalar("SELECT GROUP_CONCAT(id ORDER BY id) FROM `" + orders.name() + "`").value_or("");
    }

    testdb::Connection db;
    testdb::TempTable items{"id INT, a INT, b INT"};
    testdb::TempTable orders{"id INT, item INT"};
    ASSession session{AutoCommit(), 0, false};
    ASDomain t{Str(items.name()), Str("")};
    ASDomain u{Str(orders.name()), Str("")};
    ASInt vtid, va, vb, vuid, vitem;
    ASAttribute tid{Str("id")}, a{Str("a")}, b{Str("b")}, uid{Str("id")}, item{Str("item")};
};

TEST_F(UpdaterExecute, UpdatesTheSelectedRows) {
    ASExpression plus = a + 5;
    ASExpression zero(0);
    ASUpdater up(a.Set(plus));
    up << b.Set(zero);
    up.Where(b == 1);
    EXPECT_EQ(up.Execute(&session), 2);
    EXPECT_EQ(Items(), "1:15,2:25,3:30,4:40");
    EXPECT_EQ(db.scalar("SELECT SUM(b) FROM `" + items.name() + "`"), "4");
}

TEST_F(UpdaterExecute, UpdateWithoutConditionOrThroughAnotherTable) {
    ASExpression one(1);
    ASUpdater all(a.Set(one));
    EXPECT_EQ(all.Execute(&session), 4);
    EXPECT_EQ(Items(), "1:1,2:1,3:1,4:1");

    // The rows of items joined to an order.
    ASExpression seven(7);
    ASUpdater joined(a.Set(seven));
    joined.Where(tid == item);
    EXPECT_EQ(joined.Execute(&session), 2);
    EXPECT_EQ(Items(), "1:1,2:7,3:1,4:7");
}

TEST_F(UpdaterExecute, DeletesTheSelectedRows) {
    ASDeleter some(t);
    some.Where(a > 25);
    EXPECT_EQ(some.Execute(&session), 2);
    EXPECT_EQ(Items(), "1:10,2:20");

    // Its own table marked as one of a statement around it: the table is still named, and
    // the condition still decides.
    ASDeleter correlated(t);
    correlated.Correlate(t);
    correlated.Where(a > 15);
    EXPECT_EQ(correlated.Execute(&session), 1);
    EXPECT_EQ(Items(), "1:10");
    db.query("INSERT INTO `" + items.name() + "` VALUES (2, 20, 1)");

    ASDeleter all(t);
    EXPECT_EQ(all.Execute(&session), 2);
    EXPECT_EQ(Items(), "");
    EXPECT_EQ(Orders(), "100,101");
}

TEST_F(UpdaterExecute, DeleteUsingTwoTablesRemovesOnlyFromItsOwn) {
    ASDeleter del(t);
    del.Where((tid == item) && (uid > 100));
    const std::string T = t.Alias().str(), U = u.Alias().str();
    EXPECT_EQ(del.Query().str(), "DELETE FROM " + T + " USING `" + items.name() + "` " + T + ", `" +
                                     orders.name() + "` " + U + " WHERE (" + T + ".`id`=(" + U +
                                     ".`item`)) AND (" + U + ".`id`>100)");
    EXPECT_EQ(del.Execute(&session), 1);
    EXPECT_EQ(Items(), "1:10,2:20,3:30");
    EXPECT_EQ(Orders(), "100,101");

    // A condition on the other table alone: every row of items goes when an order matches.
    ASDeleter other(t);
    other.Where(uid == 100);
    EXPECT_EQ(other.Execute(&session), 3);
    EXPECT_EQ(Items(), "");
}

TEST_F(UpdaterExecute, DebugLineBeforeTheStatement) {
    ASSession verbose(AutoCommit(), 2, false);
    ASExpression one(1);
    ASUpdater up(a.Set(one));
    up.Where(tid == 1);
    const std::string text = up.Query().str();
    testing::internal::CaptureStderr();
    up.Execute(&verbose);
    const std::string out = testing::internal::GetCapturedStderr();
    const std::string line =
        "SESSION " + std::to_string(reinterpret_cast<std::uintptr_t>(&up)) + " EXECUTE-> " + text + "\n\n";
    EXPECT_THAT(out, testing::StartsWith(line));
    // The session's own line follows.
    EXPECT_THAT(out.substr(line.size()), testing::StartsWith("SESSION "));

    ASDeleter del(t);
    del.Where(tid == 1);
    ASSession quiet(AutoCommit(), 1, false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(del.Execute(&quiet), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
