// Statements rendered by the query builder, run on the test server: every text must be
// accepted and select exactly the rows it should.

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basert/Int.h"
#include "basert/Int64.h"
#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/expr/ASGroupComparison.h"
#include "sqlrel/expr/ASSetter.h"
#include "sqlrel/query/ASFilter.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/ASGroupAttribute.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The rows of a statement, NULL written as "NULL", sorted so that no ORDER BY is needed.
Rows Fetch(testdb::Connection& db, const Str& sql) {
    // Each row becomes a vector of strings. A missing value, an empty optional from the
    // connection, becomes the text NULL, so expectations can write NULL rows literally.
    Rows out;
    for (const auto& row : db.rows(sql.str())) {
        std::vector<std::string> values;
        for (const auto& v : row) values.push_back(v ? *v : "NULL");
        out.push_back(values);
    }
    // The sort compares strings, not numbers, which is why expected lists put "5" last: {"11"} <
    // {"12"} < {"30"} < {"5"}, since '1' and '3' sort before '5'.
    std::sort(out.begin(), out.end());
    return out;
}

// Sets the opening and closing keyword quote of the select list and of the GROUP BY list to a
// backtick, so that rendered column names come out as `a`. Every filter in these tests gets this
// before its columns are added.
void Quote(const ASFilter& f) {
    f.Project().setKW(Str("`"), Str("`"));
    f.GroupBy().setKW(Str("`"), Str("`"));
}

// items(a, b, name, shape, at) and tags(id, tag): the two tables of the statements below.
class BuilderStatements : public ::testing::Test {
  protected:
    BuilderStatements() {
        // Each attribute is bound to the value object that holds its column. Both domains are
        // filled here, before any test renders a statement on them.
        items.AddColumn(a, va);
        items.AddColumn(b, vb);
        items.AddColumn(name, vname);
        items.AddColumn(shape, vshape);
        items.AddColumn(at, vat);
        tags.AddColumn(id, vid);
        tags.AddColumn(tag, vtag);
        // The rows exercise quoting: a doubled quote, a backslash (four in the C++ literal, two in
        // the SQL text, one stored, matching "back\\slash" below), a percent sign, a four-byte
        // UTF-8 sequence that needs utf8mb4, and a text shaped like an injected condition. a=11
        // and a=20 appear twice each, and a=30 has only NULLs, for the grouping and null cases.
        db.query("INSERT INTO `" + itemsTable.name() +
                 "` (a, b, name, shape, at) VALUES"
                 " (5, 1, 'O''Brien', POINT(0.5, 0.5), '2005-03-01 12:34:56'),"
                 " (11, 2, 'back\\\\slash', POINT(5, 5), '2005-03-02 00:00:00'),"
                 " (11, 3, '100%', NULL, NULL),"
                 " (12, 1, '1000', NULL, NULL),"
                 " (20, 10, 'smile \xF0\x9F\x98\x80', NULL, NULL),"
                 " (20, 1, 'x'' OR ''1''=''1', NULL, NULL),"
                 " (30, NULL, NULL, NULL, NULL)");
        // Ids 11 and 20 match items.a, and 99 matches no item, so joins from items never reach it.
        db.query("INSERT INTO `" + tagsTable.name() +
                 "` (id, tag) VALUES (11, 'eleven'), (20, 'twenty'), (99, 'none')");
    }

    // Rows of the select list "a" under the given condition.
    Rows Where(const ASComparison& c) {
        // A fresh filter on each call, so conditions from earlier calls do not carry over.
        ASFilter f;
        Quote(f);
        f.Project() << a;
        f.Where(c);
        return Fetch(db, f.Query());
    }

    // Members are initialised in declaration order. The connection and the temporary tables come
    // first because the domains below read the tables' names.
    testdb::Connection db;
    testdb::TempTable itemsTable{"a INT, b INT, name VARCHAR(40), shape GEOMETRY, at DATETIME",
                                 "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"};
    testdb::TempTable tagsTable{"id INT, tag VARCHAR(20)", "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"};
    ASDomain items{Str(itemsTable.name()), Str("")};
    ASDomain tags{Str(tagsTable.name()), Str("")};
    // Value holders the attributes are bound to. The lengths of the text holders equal the VARCHAR
    // sizes of their columns.
    ASInt va, vb, vid;
    ASVStr vname{40}, vtag{20};
    ASGeometry vshape{200};
    ASTime vat{0};
    ASAttribute a{Str("a")}, b{Str("b")}, name{Str("name")}, shape{Str("shape")}, at{Str("at")};
    ASAttribute id{Str("id")}, tag{Str("tag")};
};

TEST_F(BuilderStatements, WorkedExample) {
    // The group attribute is both projected and used in HAVING. No GROUP BY is set, yet the
    // expected one row per a shows that the rendered statement groups by a.
    ASGroupAttribute* sum = b.Sum();
    ASFilter f;
    Quote(f);
    f.Project() << a << sum;
    // ++id joins tags as an outer table; the conditions still apply. a=12 has no tag and drops out
    // only through HAVING, with a sum of 1.
    f.Where((a > 10) && (a == ++id));
    f.Having(*sum > 2);
    // a 11: 2 + 3; a 12: 1 (left out by HAVING); a 20: 10 + 1; a 30: NULL (left out).
    EXPECT_EQ(Fetch(db, f.Query()), (Rows{{"11", "5"}, {"20", "11"}}));
}

TEST_F(BuilderStatements, OuterJoinsKeepUnmatchedRows) {
    ASFilter f;
    Quote(f);
    // Distinct rows: the two a=11 rows and the two a=20 rows each collapse to one. Items with no
    // matching tag (5, 12, 30) keep a NULL id, because ++id joins tags as an outer table.
    f.DistinctProject() << a << id;
    f.Where(a == ++id);
    EXPECT_EQ(Fetch(db, f.Query()),
              (Rows{{"11", "11"}, {"12", "NULL"}, {"20", "20"}, {"30", "NULL"}, {"5", "NULL"}}));

    // Two conditions on one joined table share its ON clause.
    ASFilter g;
    Quote(g);
    g.DistinctProject() << a << tag;
    ASVStr twenty(20);
    twenty = "twenty";
    // Worked through: a<25 leaves 5, 11, 12 and 20, and name != '1000' drops 12. The tag condition
    // sits in the join, so a=11, whose tag is 'eleven', keeps its row with a NULL tag instead of
    // being dropped. a=5 has no tag at all.
    g.Where((a < 25) && (a == ++id) && (name != "1000") && (++tag == twenty));
    EXPECT_EQ(Fetch(db, g.Query()), (Rows{{"11", "NULL"}, {"20", "twenty"}, {"5", "NULL"}}));

    // Joins on two tables: the second one through another domain of the same table.
    ASDomain again{Str(tagsTable.name()), Str("")};
    ASInt vid2;
    ASAttribute id2{Str("id")};
    // id2 is bound to its own attribute and value, so id and id2 refer to two separate joins of
    // the same table.
    again.AddColumn(id2, vid2);
    ASFilter h;
    Quote(h);
    h.DistinctProject() << a << id << id2;
    // b is 1, 2, 3, 10 or NULL, none of which is a tag id, so every id2 is NULL while a>10 still
    // keeps 11, 12, 20 and 30.
    h.Where((a > 10) && (a == ++id) && (b == ++id2));
    EXPECT_EQ(
        Fetch(db, h.Query()),
        (Rows{{"11", "11", "NULL"}, {"12", "NULL", "NULL"}, {"20", "20", "NULL"}, {"30", "NULL", "NULL"}}));
    // Calling Where again replaces the condition. The same filter now joins id2 on a and finds 11
    // and 20, just as id does.
    h.Where((a > 10) && (a == ++id) && (a == ++id2));
    EXPECT_EQ(Fetch(db, h.Query()),
              (Rows{{"11", "11", "11"}, {"12", "NULL", "NULL"}, {"20", "20", "20"}, {"30", "NULL", "NULL"}}));
}

TEST_F(BuilderStatements, TextPredicatesMatchExactlyTheirRows) {
    ASInt eleven;
    eleven = Int(11);
    ASTime when(0);
    // The time of the a=5 row. The only other non-NULL at, on the a=11 row, is a day later.
    when = ASTime::YYMMDDtoInt("2005-03-01 12:34:56");
    // nullInt and nullText are never assigned and stay null. Compared with a column, they match as
    // the cases show, like IS NULL and IS NOT NULL.
    ASInt nullInt;
    ASVStr nullText(10);
    // A constant compared with itself in the 'constant values' case.
    vname = "same";
    struct Case {
        std::string label;
        ASComparison condition;
        Rows rows;
    };
    // Worked cases: '100!%' with escape '!' matches only the literal '100%', not '1000'. 'not
    // like' '1%' drops both texts starting with 1 as well as the NULL name. 'or and not' keeps
    // b<=1 (a 5, 12, 20), while NOT of a comparison with NULL keeps a=30 out. 'prefix from another
    // column' keeps only '1000', beside b=1. 'never as texts' holds because 11<9 is false as
    // numbers, though "11"<"9" as text. The square around the origin intersects only POINT(0.5,
    // 0.5).
    const std::vector<Case> cases = {
        {"quote", name == "O'Brien", {{"5"}}},
        {"backslash", name == "back\\slash", {{"11"}}},
        {"injection attempt is a plain value", name == "x' OR '1'='1", {{"20"}}},
        {"four-byte character", name == "smile \xF0\x9F\x98\x80", {{"20"}}},
        {"like escape", name.Like("100!%", '!'), {{"11"}}},
        {"like backslash escape", name.Like("100\\%", '\\'), {{"11"}}},
        {"like quote escape", name.Like("100'%", '\''), {{"11"}}},
        {"like quote pattern", name.Like("O'%", '\0'), {{"5"}}},
        {"not like", name.NotLike("1%", '\0'), {{"11"}, {"20"}, {"20"}, {"5"}}},
        {"not like escape", name.NotLike("100!%", '!'), {{"11"}, {"12"}, {"20"}, {"20"}, {"5"}}},
        {"between texts", name.Between("0", "2"), {{"11"}, {"12"}}},
        {"lower", name.Lower() == "o'brien", {{"5"}}},
        {"instr", name.InStr("Bri") > 0, {{"5"}}},
        {"instr attribute", name.InStr(name) == 1, {{"11"}, {"11"}, {"12"}, {"20"}, {"20"}, {"5"}}},
        {"is null", name.IsNull(), {{"30"}}},
        {"null value", b == nullInt, {{"30"}}},
        {"not null value", b != nullInt, {{"11"}, {"11"}, {"12"}, {"20"}, {"20"}, {"5"}}},
        {"never true", a < nullInt, {}},
        {"typed bounds", a.Between(eleven, Int(12)), {{"11"}, {"11"}, {"12"}}},
        {"double bounds", a.Between(10.5, 11.5), {{"11"}, {"11"}}},
        {"typed number", a == eleven, {{"11"}, {"11"}}},
        {"time value", at == when, {{"5"}}},
        {"prefix from another column", name.Like(b, '\0'), {{"12"}}},
        {"attributes", (a > b) && (b >= 2), {{"11"}, {"11"}, {"20"}}},
        {"or and not", (a == 5) || !(b > 1), {{"12"}, {"20"}, {"5"}}},
        {"constant values", (a == 30) && vname.EQ(vname), {{"30"}}},
        {"null constants are never equal", (a == 30) && nullText.EQ(nullText), {}},
        {"constant false", (a == 30) && va.NE(va), {}},
        {"constant numbers compare as numbers", (a == 30) && eleven.GT(Int(9)), {{"30"}}},
        {"constant numbers never as texts", (a == 30) && eleven.LT(Int(9)), {}},
        {"intersects", shape.IntersectGeo(Str("0 0,0 1,1 1,1 0,0 0")), {{"5"}}},
    };
    // A failure names the case and prints the condition's rendered text.
    for (const Case& k : cases)
        EXPECT_EQ(Where(k.condition), k.rows) << k.label << ": " << k.condition.Query().str();
}

// Typed bounds of BETWEEN compare as numbers, never as doubles: 2^53 + 1 and 2^63 - 2 stay
// apart from their neighbours, also beside a null bound, on a function's result and on a
// DECIMAL column.
TEST(BuilderBounds, TypedBoundsCompareAsNumbers) {
    testdb::Connection db;
    testdb::TempTable table{"k INT, big BIGINT, exact DECIMAL(20, 0)"};
    // 2^53 and 2^53+1 are one apart yet the same double. 2^63-2 sits next to the largest BIGINT.
    // The negative row has an absolute value of 2^63-1. exact is NULL from row 3 on.
    db.query("INSERT INTO `" + table.name() +
             "` VALUES (1, 9007199254740992, 9007199254740992), (2, 9007199254740993, 9007199254740993),"
             " (3, 9223372036854775806, NULL), (4, 9223372036854775807, NULL), (5, -9223372036854775807, NULL),"
             " (6, NULL, NULL)");
    ASDomain d{Str(table.name()), Str("")};
    ASInt vk;
    ASInt64 vbig;
    ASInt64 vexact;
    ASAttribute k{Str("k")}, big{Str("big")}, exact{Str("exact")};
    d.AddColumn(k, vk);
    d.AddColumn(big, vbig);
    d.AddColumn(exact, vexact);
    // Makes a BIGINT value holder, set to null when given no number.
    auto value = [](std::optional<long long> n) {
        ASInt64 v;
        if (n) {
            v = Int64(*n);
        } else {
            v.SetNull();
        }
        return v;
    };
    const ASInt64 null = value(std::nullopt), p53 = value(9007199254740992LL), p53plus = value(9007199254740993LL),
                  max = value(LLONG_MAX), belowMax = value(LLONG_MAX - 1);
    // Worked: both bounds keep rows 2 and 3, but neither 2^53 (row 1) nor 2^63-1 (row 4). Under
    // NOT, a NULL bound keeps only the rows whose comparison with the other bound is false. 'null
    // lower bound' therefore drops rows 1 and 5 and the NULL row 6, and 'null upper bound' drops
    // rows 4 and 6. abs() of row 5 is 2^63-1, so only row 3 meets 2^63-2.
    const struct {
        const char* what;
        ASComparison condition;
        Rows rows;
    } cases[] = {
        {"both bounds", big.Between(p53plus, belowMax), {{"2"}, {"3"}}},
        {"one value", big.Between(p53plus, p53plus), {{"2"}}},
        {"null lower bound", !big.Between(null, p53), {{"2"}, {"3"}, {"4"}}},
        {"null upper bound", !big.Between(max, null), {{"1"}, {"2"}, {"3"}, {"5"}}},
        {"function result", big.Abs().Between(p53plus, p53plus), {{"2"}}},
        {"function result near the top", big.Abs().Between(belowMax, belowMax), {{"3"}}},
        {"decimal column", exact.Between(p53plus, p53plus), {{"2"}}},
    };
    // One filter per case, with k as its only column.
    for (const auto& c : cases) {
        ASFilter f;
        Quote(f);
        f.Project() << k;
        f.Where(c.condition);
        EXPECT_EQ(Fetch(db, f.Query()), c.rows) << c.what << ": " << c.condition.Query().str();
    }
}

TEST_F(BuilderStatements, SubQueries) {
    ASFilter known;
    Quote(known);
    known.Project() << id;
    // Tag ids below 50 are 11 and 20.
    known.Where(id < 50);
    EXPECT_EQ(Where(a.In(known.Select())), (Rows{{"11"}, {"11"}, {"20"}, {"20"}}));
    // NOT IN keeps 5, 12 and 30. The sub-query returns no NULL id, so no row turns unknown.
    EXPECT_EQ(Where(a.NotIn(known.Select())), (Rows{{"12"}, {"30"}, {"5"}}));
    // ANY over 11 and 20 holds when a exceeds the smaller value, 11: 12, 20, 20 and 30.
    EXPECT_EQ(Where(a > known.Any()), (Rows{{"12"}, {"20"}, {"20"}, {"30"}}));

    ASFilter biggest;
    Quote(biggest);
    // The sub-query yields a single value, MAX(id)=20, so it can be compared with =.
    biggest.Project() << id.Max();
    biggest.Where(id < 50);
    EXPECT_EQ(Where(a == biggest.Select()), (Rows{{"20"}, {"20"}}));

    ASFilter matching;
    Quote(matching);
    matching.Project() << id;
    // A keyword predicate names only its own attribute's table, which correlates the sub-query.
    matching.Where(id.In(a));
    // EXISTS holds for a=11 and a=20, the items that have a tag; a>10 drops 5.
    EXPECT_EQ(Where((a > 10) && matching.Exists()), (Rows{{"11"}, {"11"}, {"20"}, {"20"}}));
    EXPECT_EQ(Where((a > 10) && matching.NotExists()), (Rows{{"12"}, {"30"}}));
}

TEST_F(BuilderStatements, GroupingAndHaving) {
    // unique_ptr takes ownership of each group attribute returned here.
    std::unique_ptr<ASGroupAttribute> count(b.Count());
    std::unique_ptr<ASGroupAttribute> total(b.Sum());
    std::unique_ptr<ASGroupAttribute> longest(name.Max());
    ASFilter f;
    Quote(f);
    f.Project() << a << *count;
    // total appears only in HAVING. Groups: a=5 has count 1 and sum 1; 11 has count 2; 12 has
    // count 1 and sum 1; 20 has count 2. a=30 has count 0, because COUNT skips a NULL b, and a
    // NULL sum, so only 30 fails.
    f.Having((*count > 1) || (*total == 1));
    EXPECT_EQ(Fetch(db, f.Query()), (Rows{{"11", "2"}, {"12", "1"}, {"20", "2"}, {"5", "1"}}));

    ASFilter g;
    Quote(g);
    g.Project() << a;
    // MAX(name) per a is 'back\slash' for 11, since it sorts above '100%'. It is '1000' for 12,
    // the injection-shaped text for 20 and NULL for 30. Only '1000' starts with 1.
    g.Having(longest->Like("1%", '\0') && longest->IsNotNull());
    EXPECT_EQ(Fetch(db, g.Query()), (Rows{{"12"}}));

    ASFilter h;
    Quote(h);
    h.Project() << *total;
    h.GroupBy() << a;
    // InStr serves as a truth value: a sum passes when its text contains a 1. The sums are 1
    // (a=5), 5 (11), 1 (12), 11 (20) and NULL (30), so 1, 1 and 11 remain.
    h.Having(total->InStr("1") && (*total != 3));
    EXPECT_EQ(Fetch(db, h.Query()), (Rows{{"1"}, {"1"}, {"11"}}));
}

TEST_F(BuilderStatements, SetterAssignmentsRunInAnUpdate) {
    // Only the row with b=10 (a=20) matches, so its a becomes 10*2+1 = 21.
    ASExpression value = b * 2 + 1;
    ASSetter set = a.Set(value);
    ASFilter f;
    f.Where(b == 10);
    // The setter names the table it updates.
    EXPECT_EQ(set.UpdateQuery().str(), itemsTable.name());
    Str update("UPDATE ");
    // The statement is put together by hand: the project's join text names the table, the setter
    // gives the assignment and the filter supplies its WHERE clause. f has no quoting set.
    update << f.Project().JoinForDeleteQuery() << " SET " << set.Query() << f.WhereQuery();
    db.query(update.str());
    EXPECT_EQ(Where(b == 10), (Rows{{"21"}}));
}

}  // namespace
