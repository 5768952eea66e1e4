// The string-built filter: select list, from list with table tags, every condition form with
// its keyword, null and escaping rules, BETWEEN formatting, assignment and column names.

#include <climits>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/Int.h"
#include "basert/Str.h"
#include "sqlrel/legacy/old_filter.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASVStr.h"

using namespace ORDBMS;

namespace {

std::string Text(const Str& s) {
    return s.str();
}

// The three tables are indexed directly by their enumerators, so each text must sit at its
// enumerator's position. The null and order texts begin with a blank because they are appended
// straight after a field name or an ORDER BY item, as in "c IS NULL".
TEST(LegacyTables, OperatorTextsFollowTheEnumerations) {
    EXPECT_STREQ(comp_string[eq], "=");
    EXPECT_STREQ(comp_string[ne], "<>");
    EXPECT_STREQ(comp_string[lt], "<");
    EXPECT_STREQ(comp_string[gt], ">");
    EXPECT_STREQ(comp_string[le], "<=");
    EXPECT_STREQ(comp_string[ge], ">=");
    EXPECT_STREQ(null_comp_string[is_null], " IS NULL");
    EXPECT_STREQ(null_comp_string[is_not_null], " IS NOT NULL");
    EXPECT_STREQ(order_string[asc], " ASC");
    EXPECT_STREQ(order_string[desc], " DESC");
}

TEST(LegacyFilter, RendersTheTypicalFilter) {
    old_filter f;
    const int k = f.Join("items");
    EXPECT_EQ(k, 1);
    field_name price(k, "price");
    EXPECT_EQ(Text(price), "P1.price");
    Int seven(7);
    f.Project(price);
    f.Set(price, &seven, eq);
    // The basic_type overload of Set writes its value as a quoted literal, so the integer 7
    // becomes '7' rather than a bare 7.
    EXPECT_EQ(Text(f.Query()), "SELECT P1.price FROM items P1 WHERE P1.price='7'");
}

TEST(LegacyFilter, EmptyFilterSelectsStar) {
    old_filter empty;
    // Without a from list, FromQuery is a null Str, yet Query still writes "SELECT * FROM " with
    // nothing after it.
    EXPECT_TRUE(empty.FromQuery().IsNull());
    EXPECT_EQ(Text(empty.Query()), "SELECT * FROM ");

    old_filter f(Str("orders o, lines l"));
    EXPECT_EQ(Text(f.Query()), "SELECT * FROM orders o, lines l");
    // The Str overload writes its right side unquoted, which lets it compare two columns, as in
    // o.id=l.order_id.
    f.Set("o.id", Str("l.order_id"), eq);
    EXPECT_EQ(Text(f.Query()), "SELECT * FROM orders o, lines l WHERE o.id=l.order_id");
}

TEST(LegacyFilter, JoinTagsAreUniquePerTable) {
    old_filter f;
    const int a = f.Join("alpha");
    Str beta("beta");
    const int b = f.Join(beta);
    EXPECT_NE(a, b);
    // Tags count from 1 in join order, and each table is written as its name, " P" and its tag,
    // with ", " between tables.
    EXPECT_EQ(Text(f.FromQuery()), "alpha P" + std::to_string(a) + ", beta P" + std::to_string(b));
    EXPECT_EQ(Text(f.FromQuery()), "alpha P1, beta P2");

    // The same name object joined again, and a temporary name whose memory is reused, each get
    // a table of their own: a self-join needs two aliases.
    const int c = f.Join(beta);
    const int d = f.Join(Str("gamma"));
    const int e = f.Join(Str("delta"));
    EXPECT_EQ(Text(f.FromQuery()), "alpha P1, beta P2, beta P3, gamma P4, delta P5");
    // Tags keep counting from the last one given, so joining beta a second time yields 3 rather
    // than reusing 2.
    EXPECT_EQ(c, 3);
    EXPECT_EQ(d, 4);
    EXPECT_EQ(e, 5);

    // A from list given at construction is followed by ", ".
    old_filter g(Str("base b"));
    EXPECT_EQ(g.Join("extra"), 1);
    EXPECT_EQ(Text(g.FromQuery()), "base b, extra P1");

    // A null or empty table name throws, and the from list checked next shows that a refused call
    // appends nothing.
    EXPECT_THROW(g.Join(static_cast<const char*>(nullptr)), AException);
    EXPECT_THROW(g.Join(Str()), AException);
    EXPECT_EQ(Text(g.FromQuery()), "base b, extra P1");
}

TEST(LegacyFilter, FieldNameWritesTheTagMagnitude) {
    // field_name writes "P", the tag's absolute value, a dot and the column, so -12 and 12 give
    // the same text. Even INT_MIN, whose magnitude 2147483648 exceeds INT_MAX, is written in full.
    EXPECT_EQ(Text(field_name(12, "col")), "P12.col");
    EXPECT_EQ(Text(field_name(-12, "col")), "P12.col");
    EXPECT_EQ(Text(field_name(0, "x")), "P0.x");
    EXPECT_EQ(Text(field_name(INT_MIN, "x")), "P2147483648.x");
    EXPECT_EQ(Text(field_name(INT_MAX, "x")), "P2147483647.x");
}

TEST(LegacyFilter, ProjectSeparatesColumnsAndHonoursDistinct) {
    old_filter f(Str("t"));
    // Project returns the whole select list after each call, and each later column text is joined
    // on with ", ".
    EXPECT_EQ(Text(f.Project("a")), "a");
    EXPECT_EQ(Text(f.Project("b, c")), "a, b, c");
    EXPECT_EQ(Text(f.Query()), "SELECT a, b, c FROM t");

    old_filter d(Str("t"));
    // A nonzero argument puts DISTINCT in front of the list, and it stays in front as more columns
    // are projected. Distinct(0) adds nothing, and an empty list still renders as "*".
    d.Distinct(1);
    d.Project("a, b");
    EXPECT_EQ(Text(d.Query()), "SELECT DISTINCT a, b FROM t");
    d.Project("c");
    EXPECT_EQ(Text(d.Query()), "SELECT DISTINCT a, b, c FROM t");

    old_filter n(Str("t"));
    n.Distinct(0);
    EXPECT_EQ(Text(n.Query()), "SELECT * FROM t");
    n.Project("a");
    EXPECT_EQ(Text(n.Query()), "SELECT a FROM t");
}

// Each condition form with each keyword: Set writes WHERE, And AND, Or OR; all append.
TEST(LegacyFilter, ConditionsAppendWithTheirKeywords) {
    old_filter f(Str("t"));
    f.Set("a", Str("1"), gt);
    f.And("b", Str("P2.b"), ne);
    f.Or("c", is_null);
    f.And("d", is_not_null);
    // The int form of BETWEEN writes its bounds bare. The double form writes six decimals, as
    // printf's %f does, so 1.5 becomes 1.500000.
    f.Or("e", 1, 5);
    f.And("g", 1.5, 2.0);
    EXPECT_EQ(Text(f.WhereQuery()),
              " WHERE a>1 AND b<>P2.b OR c IS NULL AND d IS NOT NULL OR e BETWEEN 1 AND 5"
              " AND g BETWEEN 1.500000 AND 2.000000");
    EXPECT_EQ(Text(f.Query()),
              "SELECT * FROM t WHERE a>1 AND b<>P2.b OR c IS NULL AND d IS NOT NULL OR e BETWEEN 1 AND 5"
              " AND g BETWEEN 1.500000 AND 2.000000");

    // Set is meant for the first condition but appends as well.
    f.Set("h", Str("2"), le);
    // The last 11 characters are checked, which shows that " WHERE h<=2" was added at the end of
    // the earlier text and did not replace it.
    EXPECT_EQ(Text(f.WhereQuery()).substr(Text(f.WhereQuery()).size() - 11), " WHERE h<=2");
}

TEST(LegacyFilter, EveryOperatorOfTheTextForm) {
    const struct {
        comparison c;
        const char* where;
    } cases[] = {
        {eq, " WHERE x=y"}, {ne, " WHERE x<>y"}, {lt, " WHERE x<y"},
        {gt, " WHERE x>y"}, {le, " WHERE x<=y"}, {ge, " WHERE x>=y"},
    };
    for (const auto& tc : cases) {
        old_filter f(Str("t"));
        f.Set("x", Str("y"), tc.c);
        // Streaming tc.c labels a failing case with the comparison's numeric value.
        EXPECT_EQ(Text(f.WhereQuery()), tc.where) << tc.c;
    }
}

TEST(LegacyFilter, BetweenFormsFormatLikePrintf) {
    const struct {
        // keyword picks Set, And or Or, and each must write its own keyword before the field.
        int keyword;  // 0 Set, 1 And, 2 Or
        int lo, hi;
        const char* where;
    } ints[] = {
        {0, 1, 5, " WHERE f BETWEEN 1 AND 5"},
        {1, -3, 0, " AND f BETWEEN -3 AND 0"},
        {2, INT_MIN, INT_MAX, " OR f BETWEEN -2147483648 AND 2147483647"},
    };
    for (const auto& tc : ints) {
        old_filter f(Str("t"));
        if (tc.keyword == 0) f.Set("f", tc.lo, tc.hi);
        if (tc.keyword == 1) f.And("f", tc.lo, tc.hi);
        if (tc.keyword == 2) f.Or("f", tc.lo, tc.hi);
        EXPECT_EQ(Text(f.WhereQuery()), tc.where);
    }

    const struct {
        int keyword;
        double lo, hi;
        const char* where;
    } doubles[] = {
        {0, 1.5, 2, " WHERE f BETWEEN 1.500000 AND 2.000000"},
        {1, -0.25, 1e6, " AND f BETWEEN -0.250000 AND 1000000.000000"},
        {2, 1.0 / 3, 2.0000004, " OR f BETWEEN 0.333333 AND 2.000000"},
    };
    for (const auto& tc : doubles) {
        old_filter f(Str("t"));
        if (tc.keyword == 0) f.Set("f", tc.lo, tc.hi);
        if (tc.keyword == 1) f.And("f", tc.lo, tc.hi);
        if (tc.keyword == 2) f.Or("f", tc.lo, tc.hi);
        EXPECT_EQ(Text(f.WhereQuery()), tc.where);
    }

    // A field text longer than any fixed buffer is written whole.
    const std::string longField(5000, 'q');
    old_filter f(Str("t"));
    f.Set(Str(longField), 1, 2);
    EXPECT_EQ(Text(f.WhereQuery()), " WHERE " + longField + " BETWEEN 1 AND 2");
}

// printf writes NaN and the infinities as words, which the server would read as column names.
TEST(LegacyFilter, BetweenRefusesBoundsThatAreNotNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double lo, hi;
    } cases[] = {{nan, 1}, {0, nan}, {-inf, 0}, {0, inf}, {inf, -inf}};
    for (const auto& tc : cases) {
        old_filter f(Str("t"));
        // The valid first condition shows that a refused And or Or leaves the text exactly as it
        // was.
        f.Set("a", 1, 2);
        EXPECT_THROW(f.And("f", tc.lo, tc.hi), AException) << tc.lo << " " << tc.hi;
        EXPECT_THROW(f.Or("f", tc.lo, tc.hi), AException) << tc.lo << " " << tc.hi;
        EXPECT_EQ(Text(f.WhereQuery()), " WHERE a BETWEEN 1 AND 2");
    }
}

TEST(LegacyFilter, NullValuesBecomeNullTestsOrNeverTrue) {
    ASInt nullInt;
    nullInt.SetNull();
    Double nullDouble;
    ASStr nullText(4);
    // All four inputs must render the same way: an ASInt marked null by SetNull, a Double and an
    // ASStr that were never assigned, and a null pointer.
    const basic_type* nulls[] = {&nullInt, &nullDouble, &nullText, nullptr};
    const struct {
        comparison c;
        const char* set;
        const char* andOr;
    } cases[] = {
        {eq, " WHERE f IS NULL ", " AND f IS NULL  OR f IS NULL "},
        {ne, " WHERE f IS NOT NULL ", " AND f IS NOT NULL  OR f IS NOT NULL "},
        {lt, " WHERE 0 = 1 ", " AND 0 = 1  OR 0 = 1 "},
        {gt, " WHERE 0 = 1 ", " AND 0 = 1  OR 0 = 1 "},
        {le, " WHERE 0 = 1 ", " AND 0 = 1  OR 0 = 1 "},
        {ge, " WHERE 0 = 1 ", " AND 0 = 1  OR 0 = 1 "},
    };
    for (const basic_type* v : nulls) {
        for (const auto& tc : cases) {
            old_filter f(Str("t"));
            f.Set("f", v, tc.c);
            EXPECT_EQ(Text(f.WhereQuery()), tc.set);
            old_filter g(Str("t"));
            g.And("f", v, tc.c);
            // Calling And and then Or on one filter shows that both append to the same text.
            g.Or("f", v, tc.c);
            EXPECT_EQ(Text(g.WhereQuery()), tc.andOr);
        }
    }
}

TEST(LegacyFilter, ValuesAreQuotedAndEscaped) {
    Int number(-42);
    Double real(2.5);
    Str plain("abc");
    Str quote("O'Brien");
    Str backslash("a\\b");
    Str controls("x\ny\r\"z");
    Str empty("");
    // padded has width 5 but holds "ab". Its expected literal is 'ab', so the trailing padding is
    // dropped before quoting.
    ASStr padded(5);
    padded = "ab";
    ASVStr emoji(10);
    emoji = "\xF0\x9F\x98\x80";
    const struct {
        const basic_type* v;
        const char* literal;
    } cases[] = {
        {&number, "'-42'"},      {&real, "'2.5'"},         {&plain, "'abc'"},
        {&quote, "'O\\'Brien'"}, {&backslash, "'a\\\\b'"}, {&controls, "'x\\ny\\r\\\"z'"},
        {&empty, "''"},          {&padded, "'ab'"},     {&emoji, "'\xF0\x9F\x98\x80'"},
    };
    for (const auto& tc : cases) {
        old_filter f(Str("t"));
        f.Set("f", tc.v, eq);
        EXPECT_EQ(Text(f.WhereQuery()), std::string(" WHERE f=") + tc.literal);
        old_filter g(Str("t"));
        g.Or("f", tc.v, ge);
        EXPECT_EQ(Text(g.WhereQuery()), std::string(" OR f>=") + tc.literal);
    }
}

TEST(LegacyFilter, OperatorsOutsideTheirTablesAreRefused) {
    old_filter f(Str("t"));
    Int one(1);
    // Comparison 6 lies past the six comparison texts and -1 lies before them. null_comparison 2
    // lies past its two texts.
    EXPECT_THROW(f.Set("a", Str("1"), static_cast<comparison>(6)), AException);
    EXPECT_THROW(f.And("a", &one, static_cast<comparison>(-1)), AException);
    // Null values are otherwise accepted, so this throw comes from the comparison 9.
    EXPECT_THROW(f.Or("a", static_cast<const basic_type*>(nullptr), static_cast<comparison>(9)), AException);
    EXPECT_THROW(f.Set("a", static_cast<null_comparison>(2)), AException);
    // All four refusals leave the WHERE text empty, so nothing is appended before the operator is
    // checked.
    EXPECT_TRUE(f.WhereQuery().IsEmpty());
}

TEST(LegacyFilter, AssignmentCopiesFilterPartsFromListAndTags) {
    old_filter source;
    const int k = source.Join("t");
    source.Distinct(1);
    source.Project(field_name(k, "a"));
    source.Set(field_name(k, "a"), 1, 2);

    old_filter target(Str("stale s"));
    target.Set("stale", is_null);
    // The assignment replaces the stale from list and condition entirely rather than merging them
    // with the source's.
    target = source;
    EXPECT_EQ(Text(target.Query()), "SELECT DISTINCT P1.a FROM t P1 WHERE P1.a BETWEEN 1 AND 2");
    // A table joined to the copy does not take a tag the copied from list uses.
    EXPECT_EQ(target.Join("u"), 2);
    EXPECT_EQ(Text(target.FromQuery()), "t P1, u P2");
    // The source is unchanged.
    EXPECT_EQ(Text(source.FromQuery()), "t P1");

    // Self-assignment, through a reference so that clang does not warn about the line.
    auto& same = target;
    // Assigning to itself must leave the from list intact.
    target = same;
    EXPECT_EQ(Text(target.FromQuery()), "t P1, u P2");
}

}  // namespace
