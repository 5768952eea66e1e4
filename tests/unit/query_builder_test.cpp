/*
 * Checks the SQL text that the query builder renders from attributes, domains and comparisons. It
 * covers ASProject's select, group, join and limit lists, and whole ASFilter statements with
 * WHERE, GROUP BY, HAVING, CONNECT BY, hints and sub-queries. The fixture registers each value
 * with an attribute of one of three ASDomain tables, and whatever is built from those attributes
 * carries that domain into the projection's domain list, which becomes the FROM or LEFT JOIN text.
 * Expected texts use the {t}, {u} and {v} placeholders, which sql() replaces with each domain's
 * alias. Most tests run a table of labelled cases, each built into a fresh object and compared
 * with its expected text.
 */
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "basert/AException.h"
#include "basert/Int.h"
#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASGroupComparison.h"
#include "sqlrel/query/ASFilter.h"
#include "sqlrel/query/ASProject.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/ASGroupAttribute.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASRealBlob.h"
#include "sqlrel/types/ASVStr.h"
#include "support/SqlText.h"

namespace {

using sqltext::S;
using sqltext::Thrown;

// Three tables: items {t} with a, b, c, blob, name; orders {u} with b and id; extras {v}
// with x. Expected texts name the aliases as {t}, {u} and {v}.
class QueryBuilder : public ::testing::Test {
  protected:
    // AddColumn ties each value to its attribute and domain. Both items and orders have a column
    // named b, so only the attribute object, b or ub, decides which table a rendered column
    // belongs to.
    QueryBuilder() {
        t.AddColumn(a, va);
        t.AddColumn(b, vb);
        t.AddColumn(c, vc);
        t.AddColumn(blob, vblob);
        t.AddColumn(name, vname);
        u.AddColumn(ub, vub);
        u.AddColumn(id, vid);
        v.AddColumn(x, vx);
    }

    // sql() substitutes the alias each domain reports, so the expected texts never depend on how
    // aliases are produced.
    std::string sql(const std::string& pattern) const {
        return sqltext::Substitute(pattern,
                                   {{"{t}", S(t.Alias())}, {"{u}", S(u.Alias())}, {"{v}", S(v.Alias())}});
    }

    // Quote sets backquotes as both keyword marks on the filter's select and group-by lists,
    // giving the `a` form of column names and `items` form of table names seen in the expected
    // texts.
    static void Quote(const ASFilter& f) {
        f.Project().setKW(Str("`"), Str("`"));
        f.GroupBy().setKW(Str("`"), Str("`"));
    }

    ASDomain t{Str("items"), Str("Items")};
    ASDomain u{Str("orders"), Str("Orders")};
    ASDomain v{Str("extras"), Str("Extras")};
    ASInt va, vb, vc, vub, vid, vx;
    ASRealBlob vblob{4};
    ASVStr vname{40};
    ASAttribute a{Str("a")}, b{Str("b")}, c{Str("c")}, blob{Str("blob")}, name{Str("name")};
    ASAttribute ub{Str("b")}, id{Str("id")}, x{Str("x")};
};

// ---- Projections --------------------------------------------------------------------------

TEST_F(QueryBuilder, SelectListAndGroupText) {
    // count is held by a unique_ptr and streamed by reference, so it is still alive and unchanged
    // when the cases run.
    ASAttribute lower = name.Lower();
    std::unique_ptr<ASGroupAttribute> count(a.Count());
    struct Case {
        std::string label;
        std::function<void(ASProject&)> build;
        std::string projection;
        std::string group;
    };
    // The group text keeps only the plain and function attributes and leaves out the aggregates. A
    // list made only of aggregates therefore gives an empty group text.
    const std::vector<Case> cases = {
        {"one", [&](ASProject& p) { p << a; }, "{t}.`a`", "{t}.`a`"},
        {"two", [&](ASProject& p) { p << a << ub; }, "{t}.`a`, {u}.`b`", "{t}.`a`, {u}.`b`"},
        {"distinct first",
         [&](ASProject& p) {
             p.Distinct();
             p << a;
         },
         "DISTINCT {t}.`a`", "{t}.`a`"},
        {"distinct two",
         [&](ASProject& p) {
             p.Distinct();
             p << a << b;
         },
         "DISTINCT {t}.`a`, {t}.`b`", "{t}.`a`, {t}.`b`"},
        {"distinct late",
         [&](ASProject& p) {
             p << a << b;
             // Distinct writes its keyword at the current end of the text. Called after the
             // columns, it lands right behind them, as the expected text shows.
             p.Distinct();
         },
         "{t}.`a`, {t}.`b`DISTINCT ", "{t}.`a`, {t}.`b`"},
        {"aggregate", [&](ASProject& p) { p << a << b.Sum(); }, "{t}.`a`, SUM({t}.`b`)", "{t}.`a`"},
        {"distinct aggregate",
         [&](ASProject& p) {
             p.Distinct();
             p << a << *count << b;
         },
         "DISTINCT {t}.`a`, COUNT({t}.`a`), {t}.`b`", "{t}.`a`, {t}.`b`"},
        {"aggregates only", [&](ASProject& p) { p << a.Max() << *count; }, "MAX({t}.`a`), COUNT({t}.`a`)", ""},
        {"function", [&](ASProject& p) { p << lower << a; }, " LOWER({t}.`name`), {t}.`a`",
         " LOWER({t}.`name`), {t}.`a`"},
    };
    for (const Case& k : cases) {
        ASProject p;
        k.build(p);
        EXPECT_EQ(S(p.ProjectQuery()), sql(k.projection)) << k.label;
        EXPECT_EQ(S(p.GroupQuery()), sql(k.group)) << k.label;
    }
    ASProject empty;
    // An empty projection returns null Str values, not empty ones, which callers can test with
    // IsNull.
    EXPECT_TRUE(empty.ProjectQuery().IsNull());
    EXPECT_TRUE(empty.GroupQuery().IsNull());
}

TEST_F(QueryBuilder, AttributeAndDomainLists) {
    ASAttribute lower = name.Lower();
    ASAttribute upper = name.Upper();
    ASProject p;
    p << a << ub << b << lower << upper;
    std::unique_ptr<ASGroupAttribute> sum(x.Sum());
    p << *sum;
    const std::vector<const ASSimpleAttribute*> attributes(p.Attributes().begin(), p.Attributes().end());
    // Attributes keeps every streamed entry in order, including a second attribute of the same
    // domain and the group attribute's own pointer.
    EXPECT_EQ(attributes, (std::vector<const ASSimpleAttribute*>{&a, &ub, &b, &lower, &upper, sum.get()}));
    // A function result adds one null entry, which the renderers skip.
    const std::vector<ASDomain*> domains(p.Domains().begin(), p.Domains().end());
    // Domains has one entry per distinct domain, in first-seen order. b adds nothing after a, the
    // function result adds a null, and sum brings in extras.
    EXPECT_EQ(domains, (std::vector<ASDomain*>{&t, &u, nullptr, &v}));
    p.setKW(Str("`"), Str("`"));
    // JoinQuery puts the domains in parentheses, each written as its quoted table name and alias.
    EXPECT_EQ(S(p.JoinQuery()), sql("(`items` {t}, `orders` {u}, `extras` {v})"));
}

TEST_F(QueryBuilder, JoinQueryAndJoinForDeleteQuery) {
    ASAttribute lower = name.Lower();
    ASInt five;
    five = Int(5);
    struct Case {
        std::string label;
        std::function<void(ASProject&)> build;
        std::string join;
        std::string forDelete;
    };
    // The two texts differ only by the parentheses around the tables that are not outer-joined. A
    // projection with no real domain gives empty texts for both.
    const std::vector<Case> cases = {
        {"no domain", [&](ASProject&) {}, "", ""},
        {"function only", [&](ASProject& p) { p << lower; }, "", ""},
        {"one domain", [&](ASProject& p) { p << a; }, "(`items` {t})", "`items` {t}"},
        {"one domain twice", [&](ASProject& p) { p << a << b; }, "(`items` {t})", "`items` {t}"},
        {"two domains", [&](ASProject& p) { p << a << ub; }, "(`items` {t}, `orders` {u})",
         "`items` {t}, `orders` {u}"},
        {"outer join",
         [&](ASProject& p) {
             p << a << ub;
             // ++ub marks orders for outer joining. SetOuterJoins then takes orders out of the
             // parenthesised list and attaches it with LEFT JOIN, using the comparison as the ON
             // text.
             p.SetOuterJoins(a == ++ub);
         },
         "(`items` {t}) LEFT JOIN `orders` {u} ON ({t}.`a`=({u}.`b`))",
         "`items` {t} LEFT JOIN `orders` {u} ON ({t}.`a`=({u}.`b`))"},
        {"outer join on a value",
         [&](ASProject& p) {
             p << a;
             // The joined domain need not be projected at all. The comparison alone brings in
             // orders, and a value can stand on the other side.
             p.SetOuterJoins(++ub == five);
         },
         "(`items` {t}) LEFT JOIN `orders` {u} ON ({u}.`b`=5)",
         "`items` {t} LEFT JOIN `orders` {u} ON ({u}.`b`=5)"},
        {"two joins on one domain",
         [&](ASProject& p) {
             p << a;
             p.SetOuterJoins((a == ++ub) && (b == ++id));
         },
         "(`items` {t}) LEFT JOIN `orders` {u} ON ({t}.`a`=({u}.`b`) AND {t}.`b`=({u}.`id`))",
         "`items` {t} LEFT JOIN `orders` {u} ON ({t}.`a`=({u}.`b`) AND {t}.`b`=({u}.`id`))"},
        {"joins on two domains",
         [&](ASProject& p) {
             p << a;
             p.SetOuterJoins((a == ++ub) && (c == ++x));
         },
         "(`items` {t}) LEFT JOIN `orders` {u} ON ({t}.`a`=({u}.`b`)) LEFT JOIN `extras` {v} ON ({t}.`c`=({v}.`x`))",
         "`items` {t} LEFT JOIN `orders` {u} ON ({t}.`a`=({u}.`b`)) LEFT JOIN `extras` {v} ON ({t}.`c`=({v}.`x`))"},
        {"interleaved joins keep each condition with its domain",
         [&](ASProject& p) {
             p << a;
             // Conditions are grouped by the domain they join. a=b and b=id share one ON text for
             // orders, joined with AND, even though the extras condition comes between them in the
             // expression.
             p.SetOuterJoins((a == ++ub) && (c == ++x) && (b == ++id));
         },
         "(`items` {t}) LEFT JOIN `orders` {u} ON ({t}.`a`=({u}.`b`) AND {t}.`b`=({u}.`id`))"
         " LEFT JOIN `extras` {v} ON ({t}.`c`=({v}.`x`))",
         "`items` {t} LEFT JOIN `orders` {u} ON ({t}.`a`=({u}.`b`) AND {t}.`b`=({u}.`id`))"
         " LEFT JOIN `extras` {v} ON ({t}.`c`=({v}.`x`))"},
        {"every domain joined",
         [&](ASProject& p) {
             p << ub;
             // When every projected domain is outer-joined, the parenthesised part is empty, so
             // the text starts with " LEFT JOIN" even though items, named in the ON text, is
             // listed nowhere.
             p.SetOuterJoins(a == ++ub);
         },
         " LEFT JOIN `orders` {u} ON ({t}.`a`=({u}.`b`))", " LEFT JOIN `orders` {u} ON ({t}.`a`=({u}.`b`))"},
    };
    for (const Case& k : cases) {
        ASProject p;
        p.setKW(Str("`"), Str("`"));
        k.build(p);
        EXPECT_EQ(S(p.JoinQuery()), sql(k.join)) << k.label;
        EXPECT_EQ(S(p.JoinForDeleteQuery()), sql(k.forDelete)) << k.label;
        // An empty expected text must come back as a null Str, not merely as an empty one.
        EXPECT_EQ(p.JoinQuery().IsNull(), k.join.empty()) << k.label;
        EXPECT_EQ(p.JoinForDeleteQuery().IsNull(), k.forDelete.empty()) << k.label;
    }
}

// A statement rendered without a session (an updater's, a sub-query's) quotes its tables too.
TEST_F(QueryBuilder, TablesAreQuotedBeforeKeywordMarksAreSet) {
    ASProject p;
    p << a << ub;
    EXPECT_EQ(S(p.JoinQuery()), sql("(`items` {t}, `orders` {u})"));
    EXPECT_EQ(S(p.JoinForDeleteQuery()), sql("`items` {t}, `orders` {u}"));
    // The prefix is already a backquote before any setKW call, which is why these tables come out
    // quoted.
    EXPECT_EQ(S(p.KWPrefix()), "`");
}

TEST_F(QueryBuilder, OuterJoinWithoutDomainToJoinThrows) {
    ASAttribute loose(Str("x"));
    ASProject p;
    p << a;
    // loose belongs to no domain, so ++loose gives the outer join nothing to attach. The error
    // only appears when the text is rendered.
    p.SetOuterJoins(a == ++loose);
    EXPECT_EQ(Thrown([&] { p.JoinQuery(); }),
              "Outer join without a domain to join in ASProject::JoinQuery(). ");
}

TEST_F(QueryBuilder, LargeObjectPositionsFollowTheAttributeList) {
    std::unique_ptr<ASGroupAttribute> blobCount(blob.Count());
    ASProject p;
    p.setKW(Str("`"), Str("`"));
    p << a << *blobCount << blob << b << blob;
    // Positions are zero-based indexes into the attribute list. blob sits at 2 and again at 4,
    // while COUNT over blob at 1 is not listed, so only plain blob attributes count.
    EXPECT_EQ(p.LargeObjectPositions(), (std::list<int>{2, 4}));
    p.SetOuterJoins(a == ++ub);

    // Clear empties the positions and the outer joins; keyword marks stay.
    p.Clear();
    EXPECT_TRUE(p.ProjectQuery().IsNull());
    EXPECT_TRUE(p.GroupQuery().IsNull());
    EXPECT_TRUE(p.Attributes().empty());
    EXPECT_TRUE(p.Domains().empty());
    EXPECT_TRUE(p.LargeObjectPositions().empty());
    EXPECT_TRUE(p.OuterJoins().empty());
    EXPECT_TRUE(p.OuterConditions().empty());
    EXPECT_TRUE(p.JoinQuery().IsNull());
    p << blob;
    // After Clear, positions count again from 0, so the first attribute streamed is position 0.
    EXPECT_EQ(p.LargeObjectPositions(), std::list<int>{0});
    EXPECT_EQ(S(p.ProjectQuery()), sql("{t}.`blob`"));
    EXPECT_EQ(S(p.JoinQuery()), sql("(`items` {t})"));
}

TEST_F(QueryBuilder, AssignmentCopiesTheSelectListOnly) {
    ASProject source;
    source.setKW(Str("`"), Str("`"));
    source << a << blob << b.Sum();
    source.SetOuterJoins(a == ++ub);

    ASProject target;
    target.setKW(Str("["), Str("]"));
    target << ub << c;
    target.SetOuterJoins(c == ++x);
    // Assignment brings over the source's attributes, domains and large-object positions. The
    // target's [ ] marks and its outer join on extras stay, so the table names take brackets while
    // the ON text keeps its backquotes.
    target = source;
    // Self-assignment, through a reference so that clang does not warn about the line.
    auto& same = target;
    target = same;

    EXPECT_EQ(S(target.ProjectQuery()), sql("{t}.`a`, {t}.`blob`, SUM({t}.`b`)"));
    // GROUP BY lists a and blob, the plain attributes, and leaves out the SUM.
    EXPECT_EQ(S(target.GroupQuery()), sql("{t}.`a`, {t}.`blob`"));
    EXPECT_EQ(target.Attributes(), source.Attributes());
    EXPECT_EQ(target.Domains(), source.Domains());
    EXPECT_EQ(target.LargeObjectPositions(), std::list<int>{1});
    // Outer joins and keyword marks of the target stay.
    EXPECT_EQ(S(target.JoinQuery()), sql("([items] {t}) LEFT JOIN [extras] {v} ON ({t}.`c`=({v}.`x`))"));
}

TEST_F(QueryBuilder, OwnedGroupAttributesAreDeletedWithTheProjection) {
    // The sanitizer build reports a leak or a double deletion if ownership goes wrong.
    std::unique_ptr<ASGroupAttribute> kept(a.Max());
    {
        ASProject p;
        // a.Sum(), b.Count() and a.Min() are new objects streamed as pointers, so the projection
        // deletes them on Clear or when it is destroyed. *kept is streamed by reference and stays
        // owned by kept, which is still rendered below.
        p << a.Sum() << *kept << b.Count();
        p.Clear();
        p << a.Min();
    }
    EXPECT_EQ(S(kept->Query()), sql("MAX({t}.`a`)"));
    ASProject p;
    // A null group-attribute pointer throws and leaves the attribute list empty.
    EXPECT_EQ(Thrown([&] { p << static_cast<const ASGroupAttribute*>(nullptr); }),
              "Null group attribute for ASProject::operator<<(). ");
    EXPECT_TRUE(p.Attributes().empty());
}

TEST_F(QueryBuilder, LimitSelectLists) {
    ASProject p;
    EXPECT_TRUE(p.ProjectForLimitInternalQuery().IsNull());
    EXPECT_TRUE(p.ProjectForLimitQuery().IsNull());
    p << a << b.Sum() << ub;
    // Each select item is aliased Q1, Q2 and so on by position, and the outer list reads them back
    // as ALIAS.Qn.
    EXPECT_EQ(S(p.ProjectForLimitInternalQuery()), sql("{t}.`a` AS Q1, SUM({t}.`b`) AS Q2, {u}.`b` AS Q3"));
    EXPECT_EQ(S(p.ProjectForLimitQuery()), "ALIAS.Q1, ALIAS.Q2, ALIAS.Q3");
    // ProjectQueryForUpdate exposes the stored select text for editing, so the appended ", 1"
    // appears in ProjectQuery.
    p.ProjectQueryForUpdate() << ", 1";
    EXPECT_EQ(S(p.ProjectQuery()), sql("{t}.`a`, SUM({t}.`b`), {u}.`b`, 1"));
}

// ---- Filters ------------------------------------------------------------------------------

TEST_F(QueryBuilder, FilterStatements) {
    std::unique_ptr<ASGroupAttribute> count(b.Count());
    std::unique_ptr<ASGroupAttribute> sum(a.Sum());
    struct Case {
        std::string label;
        std::function<void(ASFilter&)> build;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"empty", [&](ASFilter&) {}, "SELECT * FROM "},
        {"condition only", [&](ASFilter& f) { f.Where(a > 1); }, "SELECT * FROM (`items` {t}) WHERE {t}.`a`>1"},
        {"plain attributes", [&](ASFilter& f) { f.Project() << a << b; },
         "SELECT {t}.`a`, {t}.`b` FROM (`items` {t})"},
        {"condition adds tables",
         [&](ASFilter& f) {
             f.Project() << a;
             // A condition naming orders adds orders to FROM even though no orders column is
             // projected.
             f.Set(a == ub);
         },
         "SELECT {t}.`a` FROM (`items` {t}, `orders` {u}) WHERE {t}.`a`=({u}.`b`)"},
        {"distinct groups implicitly", [&](ASFilter& f) { f.DistinctProject() << a << b; },
         "SELECT DISTINCT {t}.`a`, {t}.`b` FROM (`items` {t}) GROUP BY {t}.`a`, {t}.`b`"},
        {"aggregate groups implicitly", [&](ASFilter& f) { f.Project() << a << *count; },
         "SELECT {t}.`a`, COUNT({t}.`b`) FROM (`items` {t}) GROUP BY {t}.`a`"},
        {"aggregates only with having",
         [&](ASFilter& f) {
             f.Project() << *sum;
             // The HAVING text begins with its own blank. With aggregates only there is no GROUP
             // BY, and the blank that the GROUP BY part leaves before HAVING appears anyway,
             // giving two blanks.
             f.Having(*sum > 1);
         },
         "SELECT SUM({t}.`a`) FROM (`items` {t})  HAVING SUM({t}.`a`)>1"},
        {"plain attributes with having",
         [&](ASFilter& f) {
             f.Project() << a;
             f.Having(*count > 1);
         },
         "SELECT {t}.`a` FROM (`items` {t}) GROUP BY {t}.`a`  HAVING COUNT({t}.`b`)>1"},
        {"having adds tables",
         [&](ASFilter& f) {
             f.Project() << a;
             f.Having(*count > ub);
         },
         "SELECT {t}.`a` FROM (`items` {t}, `orders` {u}) GROUP BY {t}.`a`  HAVING COUNT({t}.`b`)>{u}.`b`"},
        {"two having calls",
         [&](ASFilter& f) {
             f.Project() << a << *sum;
             f.Having(*sum > 1);
             // Each Having call appends another " HAVING " clause rather than joining the
             // conditions with AND.
             f.Having(*count < 9);
         },
         "SELECT {t}.`a`, SUM({t}.`a`) FROM (`items` {t}) GROUP BY {t}.`a`  HAVING SUM({t}.`a`)>1 HAVING "
         "COUNT({t}.`b`)<9"},
        {"explicit group without aggregate",
         [&](ASFilter& f) {
             f.Project() << a;
             f.GroupBy() << a << b;
         },
         "SELECT {t}.`a` FROM (`items` {t}) GROUP BY {t}.`a`, {t}.`b`"},
        {"explicit group replaces implicit",
         [&](ASFilter& f) {
             f.Project() << a << *sum;
             // An explicit group-by list is written instead of the implicit one, so only c
             // appears.
             f.GroupBy() << c;
         },
         "SELECT {t}.`a`, SUM({t}.`a`) FROM (`items` {t}) GROUP BY {t}.`c`"},
        {"group-by list adds no tables",
         [&](ASFilter& f) {
             f.Project() << a;
             // Attributes in the group-by list add no tables, so orders is missing from FROM
             // although {u} is grouped.
             f.GroupBy() << ub;
         },
         "SELECT {t}.`a` FROM (`items` {t}) GROUP BY {u}.`b`"},
        {"second where replaces the text and keeps the tables",
         [&](ASFilter& f) {
             f.Project() << a;
             f.Where(a == ub);
             // The second Where replaces the condition text, but orders, added by the first Where,
             // stays in FROM.
             f.Where(a > 5);
         },
         "SELECT {t}.`a` FROM (`items` {t}, `orders` {u}) WHERE {t}.`a`>5"},
        {"outer join without where",
         [&](ASFilter& f) {
             f.Project() << a << ub;
             // A condition made only of outer joins leaves no WHERE clause at all. Orders moves to
             // a LEFT JOIN.
             f.Where(a == ++ub);
         },
         "SELECT {t}.`a`, {u}.`b` FROM (`items` {t}) LEFT JOIN `orders` {u} ON ({t}.`a`=({u}.`b`))"},
        {"empty where keeps the text and drops the outer joins",
         [&](ASFilter& f) {
             f.Project() << a;
             f.Where((a > 1) && (a == ++ub));
             // An empty comparison keeps the earlier WHERE text, a > 1, but drops the outer joins,
             // so orders is gone.
             f.Where(ASComparison(Str(""), nullptr, nullptr));
         },
         "SELECT {t}.`a` FROM (`items` {t}) WHERE {t}.`a`>1"},
        {"connect by with start",
         [&](ASFilter& f) {
             f.Project() << a;
             f.Where(a > 1);
             // ConnectBy appends START WITH and then CONNECT BY PRIOR to the WHERE text, and the
             // domains of its conditions join FROM.
             f.ConnectBy(b == ub, c == 0);
         },
         "SELECT {t}.`a` FROM (`items` {t}, `orders` {u}) WHERE {t}.`a`>1 START WITH {t}.`c`=0"
         " CONNECT BY PRIOR {t}.`b`=({u}.`b`)"},
        {"connect by with a start naming no domain",
         [&](ASFilter& f) {
             f.Project() << a;
             f.Where(a > 1);
             // A start condition with no domain, here "1=1", is left out together with its START
             // WITH keyword.
             f.ConnectBy(b == c, ASComparison(Str("1=1"), nullptr, nullptr));
         },
         "SELECT {t}.`a` FROM (`items` {t}) WHERE {t}.`a`>1 CONNECT BY PRIOR {t}.`b`=({t}.`c`)"},
        {"where after connect by erases it",
         [&](ASFilter& f) {
             f.Project() << a;
             f.Where(a > 1);
             f.ConnectBy(b == c, c == 0);
             // A later Where replaces the whole text, including the hierarchy clauses, and the
             // tables added by ConnectBy are dropped too.
             f.Where(a < 9);
         },
         "SELECT {t}.`a` FROM (`items` {t}) WHERE {t}.`a`<9"},
        {"hint",
         [&](ASFilter& f) {
             f.Project() << a;
             // The hint is wrapped in an optimizer comment written right after SELECT, with no
             // blank before the first column.
             f.SetHint(Str("NO_INDEX(t)"));
         },
         "SELECT /*+ NO_INDEX(t) */{t}.`a` FROM (`items` {t})"},
    };
    for (const Case& k : cases) {
        ASFilter f;
        Quote(f);
        k.build(f);
        EXPECT_EQ(S(f.Query()), sql(k.expected)) << k.label;
        // Rendering changes nothing.
        EXPECT_EQ(S(f.Query()), sql(k.expected)) << k.label;
    }
}

TEST_F(QueryBuilder, HavingAndConnectByReturnTheirTexts) {
    std::unique_ptr<ASGroupAttribute> sum(a.Sum());
    ASFilter f;
    // Having returns the very Str that HavingQuery exposes, and ConnectBy returns the WHERE text,
    // so a caller can edit either in place.
    Str& having = f.Having(*sum > 1);
    EXPECT_EQ(&having, &f.HavingQuery());
    EXPECT_EQ(S(having), sql(" HAVING SUM({t}.`a`)>1"));
    Str& where = f.ConnectBy(a == b, ASComparison(Str(""), nullptr, nullptr));
    EXPECT_EQ(&where, &f.WhereQuery());
    EXPECT_EQ(S(where), sql(" CONNECT BY PRIOR {t}.`a`=({t}.`b`)"));
}

TEST_F(QueryBuilder, HintMayNotEndItsComment) {
    ASFilter f;
    f.SetHint(Str("A"));
    EXPECT_EQ(Thrown([&] { f.SetHint(Str("x */ SELECT 1; /* y")); }),
              "A hint may not contain \"*/\" in ASFilter::SetHint(). ");
    EXPECT_EQ(S(f.Hint()), "A");
}

TEST_F(QueryBuilder, SubQueries) {
    ASFilter sub;
    Quote(sub);
    sub.Project() << ub;
    sub.Where(ub == 3);
    const std::string inner = sql("SELECT {u}.`b` FROM (`orders` {u}) WHERE {u}.`b`=3");

    ASComparison exists = sub.Exists();
    // Exists wraps the sub-filter's whole statement in parentheses. Its comparison has no domains,
    // so it adds no tables to an outer FROM.
    EXPECT_EQ(S(exists.Query()), " EXISTS (" + inner + ")");
    EXPECT_TRUE(exists.Domains().empty());
    ASComparison notExists = sub.NotExists();
    EXPECT_EQ(S(notExists.Query()), " NOT EXISTS (" + inner + ")");
    EXPECT_TRUE(notExists.Domains().empty());

    ASAttribute any = sub.Any();
    EXPECT_EQ(S(any.Query()), " ANY (" + inner + ")");
    // Any and Select yield attributes with no domain. Select's text is the bare statement, and it
    // gains parentheses when used in a comparison.
    EXPECT_EQ(any.Domain(), nullptr);
    ASAttribute select = sub.Select();
    EXPECT_EQ(S(select.Query()), inner);
    EXPECT_EQ(select.Domain(), nullptr);

    ASFilter outer;
    Quote(outer);
    outer.Project() << a;
    outer.Where((a > any) && exists);
    // Only items reaches the outer FROM, because the sub-query forms carry no domains.
    EXPECT_EQ(S(outer.Query()), sql("SELECT {t}.`a` FROM (`items` {t}) WHERE ({t}.`a`> ANY (") + inner +
                                    ")) AND ( EXISTS (" + inner + "))");
    outer.Where(a == select);
    EXPECT_EQ(S(outer.Query()), sql("SELECT {t}.`a` FROM (`items` {t}) WHERE {t}.`a`=(") + inner + ")");
}

TEST_F(QueryBuilder, SubQueriesUseTheOverridingQuery) {
    // Query is overridden here, and all four sub-query forms pick up the overriding text, so they
    // render through the virtual call.
    struct Fixed : ASFilter {
        Str Query() const override { return Str("SELECT 1 LIMIT 1"); }
    } fixed;
    EXPECT_EQ(S(fixed.Exists().Query()), " EXISTS (SELECT 1 LIMIT 1)");
    EXPECT_EQ(S(fixed.NotExists().Query()), " NOT EXISTS (SELECT 1 LIMIT 1)");
    EXPECT_EQ(S(fixed.Any().Query()), " ANY (SELECT 1 LIMIT 1)");
    EXPECT_EQ(S(fixed.Select().Query()), "SELECT 1 LIMIT 1");
}

TEST_F(QueryBuilder, FilterAssignmentKeepsHintAndGroupBy) {
    std::unique_ptr<ASGroupAttribute> sum(a.Sum());
    ASFilter source;
    source.Project() << a << ub;
    source.Where(a > 1);
    source.Having(*sum > 2);
    source.SetHint(Str("SOURCE"));
    source.GroupBy() << b;

    ASFilter target;
    Quote(target);
    target.SetHint(Str("TARGET"));
    target.GroupBy() << c;
    target.Project() << x;
    // The source's select list, condition and having are copied, so orders joins FROM. The target
    // keeps its hint, its group-by list and its backquote marks.
    target = source;
    // Self-assignment, through a reference so that clang does not warn about the line.
    auto& same = target;
    target = same;
    EXPECT_EQ(
        S(target.Query()),
        sql("SELECT /*+ TARGET */{t}.`a`, {u}.`b` FROM (`items` {t}, `orders` {u}) WHERE {t}.`a`>1 GROUP BY {t}.`c`"
            "  HAVING SUM({t}.`a`)>2"));
}

TEST_F(QueryBuilder, WorkedExamplePieceByPiece) {
    // Domain items {t} with a and b; orders {u} with id marked for outer joining.
    ASGroupAttribute* sum = b.Sum();
    ASFilter f;
    Quote(f);
    f.Project() << a << sum;
    f.Where((a > 10) && (a == ++id));
    f.Having(*sum > 5);
    // The pieces follow rendering order: the select list, FROM with the inner tables in
    // parentheses, LEFT JOIN with its ON text, WHERE holding only the non-outer condition, the
    // implicit GROUP BY, a blank, and then HAVING.
    const std::vector<std::string> pieces = {
        "SELECT ",    "{t}.`a`",          ", ", "SUM({t}.`b`)",  " FROM ",
        "(",          "`items` {t}",    ")",  " LEFT JOIN ", "`orders` {u}",
        " ON (",      "{t}.`a`=({u}.`id`)", ")",  " WHERE ",     "{t}.`a`>10",
        " GROUP BY ", "{t}.`a`",          " ",  " HAVING ",    "SUM({t}.`b`)>5",
    };
    std::string expected;
    // Each piece goes through sql() on its own, and the expanded pieces are concatenated.
    for (const std::string& piece : pieces) expected += sql(piece);
    EXPECT_EQ(S(f.Query()), expected);
}

}  // namespace
