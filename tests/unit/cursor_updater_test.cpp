// The UPDATE and DELETE texts of ASUpdater and ASDeleter, without a server.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/expr/ASSetter.h"
#include "sqlrel/query/ASDeleter.h"
#include "sqlrel/query/ASFilter.h"
#include "sqlrel/query/ASUpdater.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/types/ASInt.h"
#include "support/SqlText.h"

namespace {

using sqltext::Thrown;

// items {t} with a, b, c; orders {u} with b and id.
class UpdaterText : public testing::Test {
  protected:
    UpdaterText() {
        t.AddColumn(a, va);
        t.AddColumn(b, vb);
        t.AddColumn(c, vc);
        u.AddColumn(ub, vub);
        u.AddColumn(id, vid);
    }

    std::string sql(const std::string& pattern) const {
        return sqltext::Substitute(pattern, {{"{t}", t.Alias().str()}, {"{u}", u.Alias().str()}});
    }

    ASDomain t{Str("items"), Str("Items")};
    ASDomain u{Str("orders"), Str("Orders")};
    ASInt va, vb, vc, vub, vid;
    ASAttribute a{Str("a")}, b{Str("b")}, c{Str("c")}, ub{Str("b")}, id{Str("id")};
    ASExpression five{5};
    ASExpression seven{7};
};

TEST_F(UpdaterText, AssignmentsInTheOrderGiven) {
    ASExpression plusOne = a + 1;
    ASUpdater up(a.Set(five));
    up << b.Set(plusOne) << c.Set(seven);
    up.Where(a > 0);
    EXPECT_EQ(up.Query().str(),
              sql("UPDATE `items` {t} SET {t}.`a` = '5', {t}.`b` = {t}.`a` + '1', {t}.`c` = '7' WHERE {t}.`a`>0"));
    EXPECT_EQ(up.UpdateTable().str(), std::string("items"));
    // Through the filter the updater is still a SELECT.
    const ASFilter& f = up;
    EXPECT_EQ(f.Query().str(), sql("SELECT * FROM (`items` {t}) WHERE {t}.`a`>0"));
}

TEST_F(UpdaterText, TheUpdatedTableIsListedWithoutACondition) {
    ASUpdater up(a.Set(five));
    EXPECT_EQ(up.Query().str(), sql("UPDATE `items` {t} SET {t}.`a` = '5'"));
    // A condition on another table only adds that table.
    up.Where(id == 1);
    EXPECT_EQ(up.Query().str(), sql("UPDATE `items` {t}, `orders` {u} SET {t}.`a` = '5' WHERE {u}.`id`=1"));
}

TEST_F(UpdaterText, AnotherTableIsRefused) {
    ASUpdater up(a.Set(five));
    EXPECT_EQ(Thrown([&] { up << id.Set(seven); }),
              "Only single table may be updated in single UPDATE SQL query. ");
    // The refused assignment was appended first.
    EXPECT_EQ(up.SetQuery().str(), sql("{t}.`a` = '5', {u}.`id` = '7'"));
    EXPECT_EQ(up.UpdateTable().str(), std::string("items"));
}

// Each part of a qualified table name is quoted alone, and a mark inside a name is doubled.
TEST_F(UpdaterText, NamesAreQuotedPartByPart) {
    ASDomain qualified(Str("db.items"), Str(""));
    ASInt v;
    ASAttribute x(Str("x`y"));
    qualified.AddColumn(x, v);
    ASUpdater up(x.Set(five));
    ASDeleter del(qualified);
    const std::string alias = qualified.Alias().str();
    EXPECT_EQ(up.Query().str(), "UPDATE `db`.`items` " + alias + " SET " + alias + ".`x``y` = '5'");
    EXPECT_EQ(del.Query().str(), "DELETE FROM " + alias + " USING `db`.`items` " + alias);
}

TEST_F(UpdaterText, DeleterForms) {
    ASDeleter all(t);
    EXPECT_EQ(all.Query().str(), sql("DELETE FROM {t} USING `items` {t}"));
    EXPECT_EQ(all.TableName().str(), std::string("items"));
    EXPECT_EQ(std::string(all.TableAlias().str()), t.Alias().str());

    ASDeleter some(t);
    some.Where(b == 1);
    EXPECT_EQ(some.Query().str(), sql("DELETE FROM {t} USING `items` {t} WHERE {t}.`b`=1"));

    ASDeleter joined(t);
    joined.Where((a == ub) && (id > 2));
    EXPECT_EQ(joined.Query().str(),
              sql("DELETE FROM {t} USING `items` {t}, `orders` {u} WHERE ({t}.`a`=({u}.`b`)) AND ({u}.`id`>2)"));

    // A condition naming only another table still deletes from this one.
    ASDeleter other(t);
    other.Where(id == 1);
    EXPECT_EQ(other.Query().str(), sql("DELETE FROM {t} USING `items` {t}, `orders` {u} WHERE {u}.`id`=1"));
}

TEST_F(UpdaterText, ExecuteNeedsASession) {
    ASUpdater up(a.Set(five));
    ASDeleter del(t);
    EXPECT_EQ(Thrown([&] { up.Execute(nullptr); }), "There is no session for ASUpdater::Execute(). ");
    EXPECT_EQ(Thrown([&] { del.Execute(nullptr); }), "There is no session for ASDeleter::Execute(). ");
}

}  // namespace
