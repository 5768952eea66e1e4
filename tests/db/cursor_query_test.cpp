// The statements a cursor renders (ORDER BY, LIMIT, set operations, sub-query form) with the
// session's quoting, and that the server runs them as meant.

#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASGroupComparison.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/query/ASFilter.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/ASGroupAttribute.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASInt.h"
#include "support/SqlText.h"
#include "support/TestDb.h"

namespace {

using sqltext::Thrown;

// A session that commits every statement, so that the test's own connection sees its changes
// and it sees the rows the test adds.
std::map<std::string, std::string> AutoCommit() {
    std::map<std::string, std::string> p = testdb::testParameters();
    p["AutoCommit"] = "on";
    return p;
}

// Two tables: items {t} with a and b, orders {u} with id. Expected texts write {items},
// {orders}, {t} and {u} for the table names and aliases.
class CursorQuery : public testing::Test {
  protected:
    // Two rows have a = 11 and a matching order. Their b values are 3 and 4, so theirs is the only
    // group with a above 10 and a sum of b above 5 (3 + 4 = 7); the other groups have a of 10 or
    // less, or a sum of 1.
    CursorQuery() : session(AutoCommit(), 0, false) {
        t.AddColumn(a, va);
        t.AddColumn(b, vb);
        u.AddColumn(id, vid);
        db.query("INSERT INTO `" + items.name() +
                 "` VALUES (1, 1), (2, 2), (3, 3), (11, 3), (11, 4), (12, 1)");
        db.query("INSERT INTO `" + orders.name() + "` VALUES (11)");
    }

    // Replaces the placeholders with the temporary tables' generated names and the domains'
    // aliases, so the expected statements stay fixed from run to run.
    std::string sql(const std::string& pattern) const {
        return sqltext::Substitute(pattern, {{"{items}", items.name()},
                                             {"{orders}", orders.name()},
                                             {"{t}", t.Alias().str()},
                                             {"{u}", u.Alias().str()}});
    }

    // The values of column a of every row of the cursor.
    std::vector<int> ValuesOfA(ASCursor& c) {
        // va is the value bound to column a in the constructor, so each Fetch leaves the current
        // row's a there. The loop ends when Fetch returns 0 past the last row.
        std::vector<int> out;
        while (c.Fetch()) out.push_back(int(va));
        return out;
    }

    testdb::Connection db;
    testdb::TempTable items{"a INT, b INT"};
    testdb::TempTable orders{"id INT"};
    ASSession session;
    ASDomain t{Str(items.name()), Str("")};
    ASDomain u{Str(orders.name()), Str("")};
    ASInt va, vb, vid;
    ASAttribute a{Str("a")}, b{Str("b")}, id{Str("id")};
};

// The comparison a == ++id is what brings orders into the statement as the LEFT JOIN's ON clause.
// Only a > 10 stays in WHERE.
TEST_F(CursorQuery, CompleteExampleRendersExactlyAndRuns) {
    ASCursor c(&session);
    // The SUM attribute is used both in the projection and in HAVING, so both render the same
    // SUM({t}.`b`).
    ASGroupAttribute* sum = b.Sum();
    c.Project() << a << sum;
    c.Where((a > 10) && (a == ++id));
    c.Having(*sum > 5);
    c.Order(-a);
    c.Limit(20, 40);
    EXPECT_EQ(
        c.Query().str(),
        sql("SELECT {t}.`a`, SUM({t}.`b`) FROM (`{items}` {t}) LEFT JOIN `{orders}` {u} ON ({t}.`a`=({u}.`id`)) "
            "WHERE {t}.`a`>10 GROUP BY {t}.`a`  HAVING SUM({t}.`b`)>5 ORDER BY {t}.`a` DESC LIMIT 20 OFFSET 40"));
    // The grouped result has a single row (a = 11), so an offset of 40 skips past it and the count
    // is 0.
    EXPECT_EQ(c.GetAmount(), 0);

    ASCursor first(&session);
    first.Project() << a << *sum;
    first.Where((a > 10) && (a == ++id));
    first.Having(*sum > 5);
    first.Order(-a);
    // An offset of 0 renders a bare LIMIT 20 with no OFFSET. The one group then comes back, and
    // the sum is read into vb as 7.
    first.Limit(20, 0);
    EXPECT_EQ(
        first.Query().str(),
        sql("SELECT {t}.`a`, SUM({t}.`b`) FROM (`{items}` {t}) LEFT JOIN `{orders}` {u} ON ({t}.`a`=({u}.`id`)) "
            "WHERE {t}.`a`>10 GROUP BY {t}.`a`  HAVING SUM({t}.`b`)>5 ORDER BY {t}.`a` DESC LIMIT 20"));
    ASSERT_EQ(first.Fetch(), 1);
    EXPECT_EQ(int(va), 11);
    EXPECT_EQ(int(vb), 7);
    EXPECT_EQ(first.Fetch(), 0);
}

TEST_F(CursorQuery, LimitIsReplacedAndOrdersAccumulate) {
    ASCursor c(&session);
    c.Project() << a;
    // A zero offset again renders as LIMIT 10 alone.
    c.Limit(10, 0);
    EXPECT_EQ(c.Query().str(), sql("SELECT {t}.`a` FROM (`{items}` {t}) LIMIT 10"));
    // The second Limit replaces the first rather than adding to it. The two Order calls append
    // their keys in call order, b first, then a.
    c.Limit(2, 1);
    c.Order(-b);
    c.Order(ASOrder(Str("")) + a);
    EXPECT_EQ(c.Query().str(),
              sql("SELECT {t}.`a` FROM (`{items}` {t}) ORDER BY {t}.`b` DESC, {t}.`a` ASC LIMIT 2 OFFSET 1"));
    // Ordered by b descending, then a: (11, 4), (3, 3), (11, 3), ...; one skipped, two taken.
    EXPECT_EQ(ValuesOfA(c), (std::vector<int>{3, 11}));
}

TEST_F(CursorQuery, UnionComesBeforeTheOrderOfTheWhole) {
    ASCursor c(&session);
    c.Project() << a;
    c.Where(a < 2);
    ASFilter f;
    f.Project() << a;
    f.Where(a > 11);
    // The filter's statement is appended after c's own WHERE. The cursor's ORDER BY goes after the
    // whole union and applies to the combined result.
    c.Union(f);
    c.Order(ASOrder(Str("1 DESC")));
    EXPECT_EQ(c.Query().str(), sql("SELECT {t}.`a` FROM (`{items}` {t}) WHERE {t}.`a`<2 UNION SELECT {t}.`a` FROM "
                                   "(`{items}` {t}) WHERE {t}.`a`>11 ORDER BY 1 DESC"));
    // The sub-query form wraps the union in parentheses and drops the ORDER BY.
    EXPECT_EQ(c.SimpleQuery().str(),
              sql("(SELECT {t}.`a` FROM (`{items}` {t}) WHERE {t}.`a`<2 UNION SELECT {t}.`a` "
                  "FROM (`{items}` {t}) WHERE {t}.`a`>11)"));
    // WHERE a < 2 gives 1 and a > 11 gives 12. Ordered by the first column descending, that is 12
    // then 1.
    EXPECT_EQ(ValuesOfA(c), (std::vector<int>{12, 1}));
}

TEST_F(CursorQuery, SetOperationsAppendTheirOperatorAndTheOtherStatement) {
    const std::vector<std::pair<std::function<void(ASCursor&, const ASFilter&)>, std::string> > cases = {
        {[](ASCursor& c, const ASFilter& f) { c.Union(f); }, " UNION "},
        {[](ASCursor& c, const ASFilter& f) { c.UnionAll(f); }, " UNION ALL "},
        {[](ASCursor& c, const ASFilter& f) { c.Intersect(f); }, " INTERSECT "},
        {[](ASCursor& c, const ASFilter& f) { c.Minus(f); }, " MINUS "},
    };
    for (const auto& op : cases) {
        ASCursor c(&session);
        c.Project() << a;
        // The other statement is a cursor: its own ORDER BY and LIMIT come with it.
        ASCursor other(&session);
        other.Project() << id;
        other.Order(-id);
        other.Limit(1, 0);
        // Each operation is applied twice. The expected text repeats operator and statement, which
        // shows that a second call appends rather than replaces.
        op.first(c, other);
        op.first(c, other);
        const std::string o = sql("SELECT {u}.`id` FROM (`{orders}` {u}) ORDER BY {u}.`id` DESC LIMIT 1");
        // SetOperationQuery holds only the appended parts. Query puts the cursor's own SELECT in
        // front of them.
        EXPECT_EQ(c.SetOperationQuery().str(), op.second + o + op.second + o);
        EXPECT_EQ(c.Query().str(), sql("SELECT {t}.`a` FROM (`{items}` {t})") + op.second + o + op.second + o);
    }
}

TEST_F(CursorQuery, SubQueryFormLeavesOutOrderAndLimit) {
    ASCursor inner(&session);
    inner.Project() << id;
    inner.Order(-id);
    inner.Limit(5, 0);
    // In sub-query form the cursor's ORDER BY and LIMIT are left out and the statement is put in
    // parentheses.
    EXPECT_EQ(inner.SimpleQuery().str(), sql("(SELECT {u}.`id` FROM (`{orders}` {u}))"));

    // A cursor used as a condition contributes its full statement.
    ASCursor outer(&session);
    outer.Project() << a;
    outer.Where(inner.Exists());
    EXPECT_EQ(
        outer.Query().str(),
        sql("SELECT {t}.`a` FROM (`{items}` {t}) WHERE  EXISTS (SELECT {u}.`id` FROM (`{orders}` {u}) ORDER BY "
            "{u}.`id` DESC LIMIT 5)"));
    // orders has a row, so EXISTS holds for every row of items and all six are counted.
    EXPECT_EQ(outer.GetAmount(), 6);
}

TEST_F(CursorQuery, WithoutASessionNothingRendersOrRuns) {
    ASCursor c(nullptr);
    c.Project() << a;
    ASFilter f;
    Str text("SELECT 1");
    // Each of these needs a session to render or run, and each is expected to throw the same
    // message.
    const std::vector<std::function<void()> > uses = {
        [&] { c.Query(); },      [&] { c.SimpleQuery(); }, [&] { c.Union(f); },        [&] { c.UnionAll(f); },
        [&] { c.Intersect(f); }, [&] { c.Minus(f); },      [&] { c.Statement(text); }, [&] { c.Open(0, 0); },
        [&] { c.Fetch(); },      [&] { c.Fetch(t); },      [&] { c.FetchSingle(); },   [&] { c.GetAmount(); },
        [&] { c.Reset(); },
    };
    for (std::size_t i = 0; i < uses.size(); ++i) {
        EXPECT_EQ(Thrown(uses[i]), "There is no session for cursor. ") << "use " << i;
        EXPECT_FALSE(c.IsOpen()) << "use " << i;
    }
    // These two only return the parts already stored, so without a session they give empty text
    // instead of throwing.
    EXPECT_TRUE(c.SetOperationQuery().IsEmpty());
    EXPECT_TRUE(c.StatementQuery().IsEmpty());

    // Assigning a session afterwards is enough: the same projection then runs and counts all six
    // rows of items.
    c.AssignSession(&session);
    EXPECT_EQ(c.GetAmount(), 6);
}

TEST_F(CursorQuery, FailingStatementLeavesTheCursorClosed) {
    ASCursor c(&session);
    ASAttribute missing(Str("missing"));
    // The attribute is bound to va in domain t but names no column of items. The server refuses
    // the statement, and the cursor must not be left open.
    missing.Register(&va, &t);
    c.Project() << missing;
    EXPECT_THROW(c.GetAmount(), AException);
    EXPECT_FALSE(c.IsOpen());
}

}  // namespace
