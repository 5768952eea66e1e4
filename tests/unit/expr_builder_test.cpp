/*
 * Checks, without a server, the SQL text that the expression builder makes from attributes of two
 * fixture tables: arithmetic expressions, function and aggregate attributes, comparisons with
 * attributes, texts, numbers and typed values, keyword predicates, AND/OR/NOT, outer-join marks,
 * ORDER BY lists and UPDATE setters. Each test builds objects through the operators of
 * ASAttribute, ASGroupAttribute, ASComparison and ASOrder, then compares Query() with a pattern in
 * which the sql helper has put the real table aliases in place of {t} and {u}. Most tests also
 * check the domains a condition records, and the outer-join pairs and conditions it keeps apart
 * from its main text. Refused input, mostly null C strings, is checked through the message of the
 * exception it raises.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/Int.h"
#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/expr/ASGroupComparison.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/expr/ASSetter.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/schema/ASGroupAttribute.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"
#include "support/SqlText.h"

namespace {

using sqltext::S;
using sqltext::Thrown;

// Two tables: items {t} with a, b, c, name, shape and orders {u} with b and id. Expected
// texts name the aliases as {t} and {u}.
class ExprBuilder : public ::testing::Test {
  protected:
    // Binds every attribute to its value holder in its table before any test runs. The expected
    // texts rely on each attribute rendering as alias, dot and quoted name, and the aggregates
    // report the holder bound here as their Data().
    ExprBuilder() {
        t.AddColumn(a, va);
        t.AddColumn(b, vb);
        t.AddColumn(c, vc);
        t.AddColumn(name, vname);
        t.AddColumn(shape, vshape);
        // ub is a second attribute also named b but bound to orders, so a comparison between a and
        // ub spans two domains even though both column names read `b`.
        u.AddColumn(ub, vub);
        u.AddColumn(id, vid);
    }

    // Aliases are taken from the domains at run time, so expected texts are written with
    // placeholders; for example "{t}.`a`" becomes the items alias followed by .`a`.
    std::string sql(const std::string& pattern) const {
        return sqltext::Substitute(pattern, {{"{t}", S(t.Alias())}, {"{u}", S(u.Alias())}});
    }

    // Copies the recorded domains into a vector so that order and any repeat are compared, not
    // just membership; the cases expect {&u, &t} for ub >= a, left operand first.
    static std::vector<ASDomain*> Domains(const ASComparison& c) {
        return std::vector<ASDomain*>(c.Domains().begin(), c.Domains().end());
    }
    // An outer-join equality is kept in these two lists instead of the main text; the n-th pair
    // goes with the n-th condition, as AndTakesOuterJoinsOrDoesNot shows once two joins are added.
    static std::vector<std::pair<ASDomain*, ASDomain*>> Pairs(const ASComparison& c) {
        return std::vector<std::pair<ASDomain*, ASDomain*>>(c.OuterJoins().begin(), c.OuterJoins().end());
    }
    // Turns each outer condition into std::string so the whole list can be compared in one
    // EXPECT_EQ.
    static std::vector<std::string> Conditions(const ASComparison& c) {
        std::vector<std::string> r;
        for (const Str& s : c.OuterConditions()) r.push_back(S(s));
        return r;
    }

    // Only the first constructor argument, the table name, shows up in the texts below, as `items`
    // in queries and as items from UpdateQuery().
    ASDomain t{Str("items"), Str("Items")};
    ASDomain u{Str("orders"), Str("Orders")};
    ASInt va, vb, vc, vub, vid;
    // Only name and shape use holders other than ASInt; the text predicates and IntersectGeo below
    // are built on these two columns.
    ASVStr vname{40};
    ASGeometry vshape{200};
    ASAttribute a{Str("a")}, b{Str("b")}, c{Str("c")}, name{Str("name")}, shape{Str("shape")};
    ASAttribute ub{Str("b")}, id{Str("id")};
};

// ---- Expressions --------------------------------------------------------------------------

TEST_F(ExprBuilder, ExpressionsRenderFlatWithQuotedValues) {
    // A new ASInt is null (see NullValuesInComparisons), so it is given a value first; a null leaf
    // would render as NULL instead of '5'.
    ASInt five;
    five = Int(5);
    ASDouble half;
    half = Double(0.5);
    // A default Str serves as a null text; as a right operand it adds the operator and nothing
    // after it, as the last two cases expect.
    Str nullText;
    ASExpression sum = a + b;
    struct Case {
        ASExpression built;
        std::string expected;
    };
    // Every leaf value is quoted, numbers included, and operands are joined flat from left to
    // right with no parentheses, so (a + b) * c renders with the same text that a + b * c would
    // give, and sum - sum repeats both sums unbracketed.
    const Case cases[] = {
        {ASExpression(), ""},
        {ASExpression(a), "{t}.`a`"},
        {ASExpression(7), "'7'"},
        {ASExpression("O'Brien"), "'O\\'Brien'"},
        {ASExpression(""), "''"},
        {ASExpression(half), "'0.5'"},
        {a + 5, "{t}.`a` + '5'"},
        {a - five, "{t}.`a` - '5'"},
        {a * ub, "{t}.`a` * {u}.`b`"},
        {a / 2, "{t}.`a` / '2'"},
        {(a + b) * c, "{t}.`a` + {t}.`b` * {t}.`c`"},
        {sum - sum, "{t}.`a` + {t}.`b` - {t}.`a` + {t}.`b`"},
        {sum / half, "{t}.`a` + {t}.`b` / '0.5'"},
        {ASExpression(3) + a, "'3' + {t}.`a`"},
        {ASExpression(a) - 1 + c, "{t}.`a` - '1' + {t}.`c`"},
        {a + nullText, "{t}.`a` + "},
        {ASExpression(a) * nullText, "{t}.`a` * "},
    };
    for (const Case& k : cases) EXPECT_EQ(S(k.built.Query()), sql(k.expected));
    // GetKind reports the root node: a default expression is Empty, and a product at the top is
    // Multiplication.
    EXPECT_EQ(ASExpression().GetKind(), ASExpression::Empty);
    EXPECT_EQ((a * 2).GetKind(), ASExpression::Multiplication);
}

TEST_F(ExprBuilder, ExpressionCopiesAreDeepAndOperandsStayUnchanged) {
    // The source lives on the heap and is destroyed before the checks, so the copy, the assigned
    // tree and the grown tree must each own their nodes for the later Query() calls to read valid
    // data.
    auto original = std::make_unique<ASExpression>((a + b) * 3);
    ASExpression copy(*original);
    ASExpression assigned;
    assigned = *original;
    // Operator + leaves *original unchanged and builds its result from a copy of it.
    ASExpression grown = *original + c;
    original.reset();
    EXPECT_EQ(S(copy.Query()), sql("{t}.`a` + {t}.`b` * '3'"));
    EXPECT_EQ(S(assigned.Query()), sql("{t}.`a` + {t}.`b` * '3'"));
    EXPECT_EQ(S(grown.Query()), sql("{t}.`a` + {t}.`b` * '3' + {t}.`c`"));
    // Assigning a tree a part of itself.
    assigned = assigned + 1;
    // Self-assignment, through a reference so that clang does not warn about the line.
    const ASExpression& same = assigned;
    // Assigning a tree to itself must keep it intact, so assignment cannot release its own nodes
    // before reading them; the text after this must still end in + '1'.
    assigned = same;
    EXPECT_EQ(S(assigned.Query()), sql("{t}.`a` + {t}.`b` * '3' + '1'"));
}

TEST_F(ExprBuilder, ExpressionFromNullTextThrows) {
    // A null const char* is refused when the expression is made, not when it is rendered, and the
    // message names the constructor.
    EXPECT_EQ(Thrown([] { ASExpression e(static_cast<const char*>(nullptr)); }),
              "Null text argument to ASExpression::ASExpression(). ");
}

// ---- Functions and aggregates -------------------------------------------------------------

TEST_F(ExprBuilder, FunctionsAreAttributesWithoutDomain) {
    struct Case {
        ASAttribute built;
        std::string expected;
    };
    // Each function text starts with a blank. InStr with an attribute wraps the other side in
    // RTRIM, while a literal is only escaped; a nested call keeps the blank of each level.
    const Case cases[] = {
        {name.Lower(), " LOWER({t}.`name`)"},
        {name.Upper(), " UPPER({t}.`name`)"},
        {a.Abs(), " ABS({t}.`a`)"},
        {name.InStr(ub), " INSTR({t}.`name`, RTRIM({u}.`b`))"},
        {name.InStr("O'B"), " INSTR({t}.`name`, 'O\\'B')"},
        {name.Lower().Upper(), " UPPER( LOWER({t}.`name`))"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(S(k.built.Query()), sql(k.expected));
        // A function result is an attribute with no domain and no value holder, and CheckKey(0xff)
        // gives 0 for it.
        EXPECT_EQ(k.built.Domain(), nullptr);
        EXPECT_EQ(k.built.Data(), nullptr);
        EXPECT_EQ(k.built.CheckKey(0xff), 0);
    }
    // Building functions from a leaves a's own text unchanged.
    EXPECT_EQ(S(a.Query()), sql("{t}.`a`"));
    // A null pattern is refused by InStr before anything is built.
    EXPECT_EQ(Thrown([this] { name.InStr(static_cast<const char*>(nullptr)); }),
              "Null text argument to ASAttribute::InStr(). ");
}

TEST_F(ExprBuilder, AggregatesCarryTheSourceDomainAndValue) {
    struct Case {
        std::unique_ptr<ASGroupAttribute> built;
        std::string expected;
    };
    // Each aggregate call returns a new ASGroupAttribute that the caller owns, hence unique_ptr.
    // Unlike a function attribute, each keeps the source's domain and value holder.
    Case cases[] = {
        {std::unique_ptr<ASGroupAttribute>(a.CountDistinct()), "COUNT( DISTINCT {t}.`a`)"},
        {std::unique_ptr<ASGroupAttribute>(a.Count()), "COUNT({t}.`a`)"},
        {std::unique_ptr<ASGroupAttribute>(a.Min()), "MIN({t}.`a`)"},
        {std::unique_ptr<ASGroupAttribute>(a.Max()), "MAX({t}.`a`)"},
        {std::unique_ptr<ASGroupAttribute>(a.Average()), "AVG({t}.`a`)"},
        {std::unique_ptr<ASGroupAttribute>(a.Sum()), "SUM({t}.`a`)"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(S(k.built->Query()), sql(k.expected));
        EXPECT_EQ(k.built->Domain(), &t);
        EXPECT_EQ(k.built->Data(), &va);
    }
    // An attribute added to no domain renders as its bare name, unquoted and without alias, and
    // its count has neither domain nor value.
    std::unique_ptr<ASGroupAttribute> lone(ASAttribute(Str("x")).Count());
    EXPECT_EQ(S(lone->Query()), "COUNT(x)");
    EXPECT_EQ(lone->Domain(), nullptr);
    EXPECT_EQ(lone->Data(), nullptr);
}

// ---- Attribute predicates -----------------------------------------------------------------

struct ComparisonCase {
    // Printed with a failing check so the case can be found among the many in one loop.
    std::string label;
    ASComparison built;
    std::string expected;
    // The domains the comparison records, in the order recorded; an empty list means none.
    std::vector<ASDomain*> domains;
};

TEST_F(ExprBuilder, ComparisonFamilies) {
    ASInt five;
    five = Int(5);
    ASDouble price;
    price = Double(2.25);
    // A time is written quoted, unlike numbers, as the value <= case expects.
    ASTime epoch(0);
    ASVStr text(20);
    text = "it's";
    // The fixed-width text holding "ab" is compared without its pad blanks, per the value fixed
    // case.
    ASStr fixed(4);
    fixed = "ab";
    // Equality between two attributes wraps the right side in parentheses while other operators do
    // not; != stays != between attributes but becomes <> against a text, number or value. Domains
    // are listed left operand first and once when both sides share a table. Texts escape quotes
    // with a backslash, numbers stay bare, and doubles use the shortest form, so 3.0 is 3 and
    // -1e20 is -1e+20.
    const std::vector<ComparisonCase> cases = {
        // Two attributes: "!=" between attributes, "=(" B ")" for equality.
        {"attr ==", a == ub, "{t}.`a`=({u}.`b`)", {&t, &u}},
        {"attr !=", a != ub, "{t}.`a`!={u}.`b`", {&t, &u}},
        {"attr <", a < ub, "{t}.`a`<{u}.`b`", {&t, &u}},
        {"attr >", a > ub, "{t}.`a`>{u}.`b`", {&t, &u}},
        {"attr <=", a <= ub, "{t}.`a`<={u}.`b`", {&t, &u}},
        {"attr >=", a >= ub, "{t}.`a`>={u}.`b`", {&t, &u}},
        {"same domain", a == b, "{t}.`a`=({t}.`b`)", {&t}},
        {"reverse order", ub >= a, "{u}.`b`>={t}.`a`", {&u, &t}},
        // Texts.
        {"text ==", name == "abc", "{t}.`name`='abc'", {&t}},
        {"text !=", name != "abc", "{t}.`name`<>'abc'", {&t}},
        {"text <", name < "abc", "{t}.`name`<'abc'", {&t}},
        {"text >", name > "abc", "{t}.`name`>'abc'", {&t}},
        {"text <=", name <= "abc", "{t}.`name`<='abc'", {&t}},
        {"text >=", name >= "abc", "{t}.`name`>='abc'", {&t}},
        {"text quote", name == "O'Brien", "{t}.`name`='O\\'Brien'", {&t}},
        {"text injection", name == "x' OR '1'='1", "{t}.`name`='x\\' OR \\'1\\'=\\'1'", {&t}},
        {"text empty", name == "", "{t}.`name`=''", {&t}},
        // Integers.
        {"int ==", a == 5, "{t}.`a`=5", {&t}},
        {"int !=", a != 5, "{t}.`a`<>5", {&t}},
        {"int <", a < -5, "{t}.`a`<-5", {&t}},
        {"int >", a > 0, "{t}.`a`>0", {&t}},
        {"int <=", a <= 5, "{t}.`a`<=5", {&t}},
        {"int >=", a >= 2147483647, "{t}.`a`>=2147483647", {&t}},
        // Floating values.
        {"double ==", a == 2.5, "{t}.`a`=2.5", {&t}},
        {"double !=", a != 2.5, "{t}.`a`<>2.5", {&t}},
        {"double <", a < 0.1, "{t}.`a`<0.1", {&t}},
        {"double >", a > -1e20, "{t}.`a`>-1e+20", {&t}},
        {"double <=", a <= 3.0, "{t}.`a`<=3", {&t}},
        {"double >=", a >= 2.5, "{t}.`a`>=2.5", {&t}},
        // Typed values: numbers bare, times and texts quoted.
        {"value ==", a == five, "{t}.`a`=5", {&t}},
        {"value !=", a != five, "{t}.`a`<>5", {&t}},
        {"value <", a < five, "{t}.`a`<5", {&t}},
        {"value >", a > price, "{t}.`a`>2.25", {&t}},
        {"value <=", a <= epoch, "{t}.`a`<='1970-01-01 00:00:00'", {&t}},
        {"value >=", name >= text, "{t}.`name`>='it\\'s'", {&t}},
        {"value fixed", name == fixed, "{t}.`name`='ab'", {&t}},  // without its pad blanks
        {"value raw Int", a == Int(3), "{t}.`a`=3", {&t}},
        // A function result records no domain.
        {"function", name.Lower() == "abc", " LOWER({t}.`name`)='abc'", {}},
        {"function number", name.InStr("x") > 0, " INSTR({t}.`name`, 'x')>0", {}},
    };
    // Every plain comparison leaves the outer-join lists empty; only an equality with a ++-marked
    // attribute fills them.
    for (const ComparisonCase& k : cases) {
        EXPECT_EQ(S(k.built.Query()), sql(k.expected)) << k.label;
        EXPECT_EQ(Domains(k.built), k.domains) << k.label;
        EXPECT_TRUE(k.built.OuterJoins().empty()) << k.label;
        EXPECT_TRUE(k.built.OuterConditions().empty()) << k.label;
    }
}

TEST_F(ExprBuilder, NullValuesInComparisons) {
    ASInt nullInt;  // a new ASInt is null
    ASVStr nullText(10);
    nullText.SetNull();
    // The time made from INT_MIN counts as null here: == with it renders IS NULL like the other
    // null values.
    ASTime nullTime(-2147483647 - 1);
    // An ordering comparison with a null value renders as the always-false 0 = 1 and still records
    // the domain, while == and != become IS NULL and IS NOT NULL with a trailing blank.
    const std::vector<ComparisonCase> cases = {
        {"<", a < nullInt, " 0 = 1 ", {&t}},
        {">", a > nullInt, " 0 = 1 ", {&t}},
        {"<=", a <= nullText, " 0 = 1 ", {&t}},
        {">=", a >= nullTime, " 0 = 1 ", {&t}},
        {"==", a == nullInt, "{t}.`a` IS NULL ", {&t}},
        {"!=", a != nullText, "{t}.`a` IS NOT NULL ", {&t}},
        {"== time", a == nullTime, "{t}.`a` IS NULL ", {&t}},
    };
    for (const ComparisonCase& k : cases) {
        EXPECT_EQ(S(k.built.Query()), sql(k.expected)) << k.label;
        EXPECT_EQ(Domains(k.built), k.domains) << k.label;
    }
}

// A null value written as a literal is NULL: its text between quotes ('NULL', or '' for a
// text) reads as 0 or as an empty text, and a setter would store that instead of NULL.
TEST_F(ExprBuilder, NullValuesAreWrittenAsNull) {
    ASInt nullInt;
    ASVStr nullText(10);
    nullText.SetNull();
    ASInt five;
    five = Int(5);
    // Each case keeps only the Str from Query(), so the objects it was built from need not outlive
    // the array.
    const struct {
        const char* label;
        Str built;
        const char* expected;
    } cases[] = {
        {"setter", a.Set(ASExpression(nullInt)).Query(), "{t}.`a` = NULL"},
        {"text leaf", ASExpression(nullText).Query(), "NULL"},
        {"right operand", (a + nullInt).Query(), "{t}.`a` + NULL"},
        {"expression operand", (ASExpression(b) * nullText).Query(), "{t}.`b` * NULL"},
        {"between", a.Between(nullInt, five).Query(), "{t}.`a` BETWEEN NULL AND 5"},
        {"value comparison", nullInt.EQ(five).Query(), "NULL=5"},
    };
    for (const auto& k : cases) EXPECT_EQ(S(k.built), sql(k.expected)) << k.label;
}

// Prefix ++ marks an attribute for an outer join, and only equality with a marked side is turned
// into one.
TEST_F(ExprBuilder, OuterJoinEqualities) {
    ASInt five;
    five = Int(5);
    ASInt nullInt;
    struct Case {
        std::string label;
        ASComparison built;
        std::pair<ASDomain*, ASDomain*> pair;
        std::string condition;
    };
    // An equality with a marked side has no main text and no domains; it stores one pair and its
    // condition text in written order. The pair holds the other side, or nullptr for a value,
    // first and the marked side second; with both sides marked the right one comes first, giving
    // (u, t).
    const std::vector<Case> cases = {
        {"right marked", a == ++ub, {&t, &u}, "{t}.`a`=({u}.`b`)"},
        {"left marked", ++ub == a, {&t, &u}, "{u}.`b`=({t}.`a`)"},
        {"both marked", ++a == ++ub, {&u, &t}, "{t}.`a`=({u}.`b`)"},
        {"value", ++ub == five, {nullptr, &u}, "{u}.`b`=5"},
        {"null value", ++ub == nullInt, {nullptr, &u}, "{u}.`b` IS NULL "},
    };
    for (const Case& k : cases) {
        // The main text of a join-only equality is a null Str, not merely an empty one.
        EXPECT_TRUE(k.built.Query().IsNull()) << k.label;
        EXPECT_TRUE(k.built.Domains().empty()) << k.label;
        using P = std::pair<ASDomain*, ASDomain*>;
        EXPECT_EQ(Pairs(k.built), std::vector<P>{k.pair}) << k.label;
        EXPECT_EQ(Conditions(k.built), std::vector<std::string>{sql(k.condition)}) << k.label;
    }
    // Only equality joins: the other operators of a marked attribute compare as usual.
    ASComparison less = ++ub < a;
    // A marked attribute under < compares as usual: normal text and no pair.
    EXPECT_EQ(S(less.Query()), sql("{u}.`b`<{t}.`a`"));
    EXPECT_TRUE(less.OuterJoins().empty());
    // The attribute the mark was made from keeps its flags.
    EXPECT_EQ(ub.CheckKey(4), 0);
}

TEST_F(ExprBuilder, KeywordPredicates) {
    ASInt one, ten;
    one = Int(1);
    ten = Int(10);
    // lo holds a quote and hi a backslash, so the between text values case checks that typed text
    // values escape both.
    ASVStr lo(10), hi(10);
    lo = "a'";
    hi = "z\\";
    // Between, In and NotIn record only the tested attribute's domain, even when bounds or list
    // come from orders. Like with an attribute matches it as a prefix through CONCAT(..., '%'). An
    // escape of '\0' adds no ESCAPE clause; any other, a quote or backslash included, is written
    // escaped after ESCAPE. IntersectGeo puts the point list inside POLYGON(( )) within
    // GeomFromText, escaping quotes in it.
    const std::vector<ComparisonCase> cases = {
        {"between attributes", a.Between(ub, id), "{t}.`a` BETWEEN {u}.`b` AND {u}.`id`", {&t}},
        {"between texts", name.Between("a'b", "z"), "{t}.`name` BETWEEN 'a\\'b' AND 'z'", {&t}},
        {"between values", a.Between(one, ten), "{t}.`a` BETWEEN 1 AND 10", {&t}},
        {"between text values", name.Between(lo, hi), "{t}.`name` BETWEEN 'a\\'' AND 'z\\\\'", {&t}},
        {"between ints", a.Between(1, 10), "{t}.`a` BETWEEN 1 AND 10", {&t}},
        {"between doubles", a.Between(1.5, 2.25), "{t}.`a` BETWEEN 1.5 AND 2.25", {&t}},
        {"in", a.In(ub), "{t}.`a` IN ({u}.`b`)", {&t}},
        {"not in", a.NotIn(ub), "{t}.`a` NOT IN ({u}.`b`)", {&t}},
        {"is null", a.IsNull(), "{t}.`a` IS NULL", {&t}},
        {"is not null", a.IsNotNull(), "{t}.`a` IS NOT NULL", {&t}},
        {"like", name.Like("ab%", '\0'), "{t}.`name` LIKE 'ab%'", {&t}},
        {"like escape", name.Like("ab!%%", '!'), "{t}.`name` LIKE 'ab!%%' ESCAPE '!'", {&t}},
        {"like quote pattern", name.Like("O'%", '\0'), "{t}.`name` LIKE 'O\\'%'", {&t}},
        {"like quote escape", name.Like("a''%", '\''), "{t}.`name` LIKE 'a\\'\\'%' ESCAPE '\\''", {&t}},
        {"like backslash escape", name.Like("1\\%", '\\'), "{t}.`name` LIKE '1\\\\%' ESCAPE '\\\\'", {&t}},
        {"not like", name.NotLike("ab%", '\0'), "{t}.`name` NOT LIKE 'ab%'", {&t}},
        {"not like escape", name.NotLike("a!_b", '!'), "{t}.`name` NOT LIKE 'a!_b' ESCAPE '!'", {&t}},
        {"not like quote escape", name.NotLike("x", '\''), "{t}.`name` NOT LIKE 'x' ESCAPE '\\''", {&t}},
        {"like prefix", name.Like(ub, '\0'), "{t}.`name` LIKE CONCAT({u}.`b`, '%') ", {&t}},
        {"like prefix escape", name.Like(ub, '!'), "{t}.`name` LIKE CONCAT({u}.`b`, '%') ESCAPE '!' ", {&t}},
        {"like prefix quote", name.Like(ub, '\''), "{t}.`name` LIKE CONCAT({u}.`b`, '%') ESCAPE '\\'' ", {&t}},
        {"intersect",
         shape.IntersectGeo(Str("0 0,0 1,1 1,1 0,0 0")),
         " Intersects({t}.`shape`,GeomFromText('POLYGON((0 0,0 1,1 1,1 0,0 0))'))",
         {&t}},
        {"intersect quote",
         shape.IntersectGeo(Str("0 0')")),
         " Intersects({t}.`shape`,GeomFromText('POLYGON((0 0\\')))'))",
         {&t}},
    };
    for (const ComparisonCase& k : cases) {
        EXPECT_EQ(S(k.built.Query()), sql(k.expected)) << k.label;
        EXPECT_EQ(Domains(k.built), k.domains) << k.label;
    }
}

TEST_F(ExprBuilder, NullTextArgumentsThrowNamingTheOperation) {
    // Each operation that takes a C string checks it before building, and its message names that
    // operation.
    const char* none = nullptr;
    struct Case {
        std::function<void()> call;
        std::string expected;
    };
    const Case cases[] = {
        {[&] { (void)(name == none); }, "Null text argument to ASAttribute::operator ==(). "},
        {[&] { (void)(name != none); }, "Null text argument to ASAttribute::operator !=(). "},
        {[&] { (void)(name < none); }, "Null text argument to ASAttribute::operator <(). "},
        {[&] { (void)(name > none); }, "Null text argument to ASAttribute::operator >(). "},
        {[&] { (void)(name <= none); }, "Null text argument to ASAttribute::operator <=(). "},
        {[&] { (void)(name >= none); }, "Null text argument to ASAttribute::operator >=(). "},
        {[&] { name.Between(none, "z"); }, "Null text argument to ASAttribute::Between(). "},
        {[&] { name.Between("a", none); }, "Null text argument to ASAttribute::Between(). "},
        {[&] { name.Like(none, '\0'); }, "Null text argument to ASAttribute::Like(). "},
        {[&] { name.NotLike(none, '!'); }, "Null text argument to ASAttribute::NotLike(). "},
        {[&] { name.InStr(none); }, "Null text argument to ASAttribute::InStr(). "},
    };
    // Thrown runs each call and yields the message of the exception it raised.
    for (const Case& k : cases) EXPECT_EQ(Thrown(k.call), k.expected);
}

TEST_F(ExprBuilder, ValueComparisonsQuoteAllButTwoNumbersAndNameNoDomain) {
    ASVStr x(10), y(10);
    x = "x";
    y = "O'B";
    ASInt five;
    five = Int(5);
    ASInt nullInt;
    // Comparisons between two values record no domain. Both sides are quoted unless both are
    // numbers: five against Int(4) is 5>4, but five against a text quotes both; a null value is
    // bare NULL.
    const std::vector<ComparisonCase> cases = {
        {"EQ", x.EQ(y), "'x'='O\\'B'", {}}, {"NE", x.NE(y), "'x'<>'O\\'B'", {}},
        {"LT", five.LT(x), "'5'<'x'", {}},  {"GT", five.GT(Int(4)), "5>4", {}},
        {"LE", x.LE(five), "'x'<='5'", {}}, {"GE", nullInt.GE(five), "NULL>=5", {}},
    };
    for (const ComparisonCase& k : cases) {
        // No alias appears in these texts, so the expected strings are used as written.
        EXPECT_EQ(S(k.built.Query()), k.expected) << k.label;
        EXPECT_EQ(Domains(k.built), k.domains) << k.label;
    }
}

TEST_F(ExprBuilder, GroupAttributePredicates) {
    // Sum and Count return new objects owned here; g refers to the sum object so each operator is
    // applied to it directly.
    std::unique_ptr<ASGroupAttribute> sum(a.Sum());
    std::unique_ptr<ASGroupAttribute> count(ub.Count());
    ASGroupAttribute& g = *sum;
    struct Case {
        std::string label;
        ASGroupComparison built;
        std::string expected;
        std::set<ASDomain*> domains;
    };
    // Unlike ASComparison, group comparisons write != as <> even against an attribute and never
    // parenthesise the right side of =. Domains are kept in a std::set, so order is not checked
    // and a shared table appears once; In, NotIn and InStr record only the aggregate's own domain,
    // and InStr puts a blank before its parenthesis.
    const std::vector<Case> cases = {
        {"attr ==", g == ub, "SUM({t}.`a`)={u}.`b`", {&t, &u}},
        {"attr !=", g != ub, "SUM({t}.`a`)<>{u}.`b`", {&t, &u}},
        {"attr <", g < ub, "SUM({t}.`a`)<{u}.`b`", {&t, &u}},
        {"attr >", g > *count, "SUM({t}.`a`)>COUNT({u}.`b`)", {&t, &u}},
        {"attr <=", g <= b, "SUM({t}.`a`)<={t}.`b`", {&t}},
        {"attr >=", g >= ub, "SUM({t}.`a`)>={u}.`b`", {&t, &u}},
        {"int ==", g == 5, "SUM({t}.`a`)=5", {&t}},
        {"int !=", g != 5, "SUM({t}.`a`)<>5", {&t}},
        {"int <", g < 5, "SUM({t}.`a`)<5", {&t}},
        {"int >", g > 5, "SUM({t}.`a`)>5", {&t}},
        {"int <=", g <= -5, "SUM({t}.`a`)<=-5", {&t}},
        {"int >=", g >= 5, "SUM({t}.`a`)>=5", {&t}},
        {"double ==", g == 2.5, "SUM({t}.`a`)=2.5", {&t}},
        {"double !=", g != 2.5, "SUM({t}.`a`)<>2.5", {&t}},
        {"double <", g < 2.5, "SUM({t}.`a`)<2.5", {&t}},
        {"double >", g > 2.5, "SUM({t}.`a`)>2.5", {&t}},
        {"double <=", g <= 2.5, "SUM({t}.`a`)<=2.5", {&t}},
        {"double >=", g >= 2.5, "SUM({t}.`a`)>=2.5", {&t}},
        {"text ==", g == "O'B", "SUM({t}.`a`)='O\\'B'", {&t}},
        {"text !=", g != "x", "SUM({t}.`a`)<>'x'", {&t}},
        {"in", g.In(ub), "SUM({t}.`a`) IN ({u}.`b`)", {&t}},
        {"not in", g.NotIn(ub), "SUM({t}.`a`) NOT IN ({u}.`b`)", {&t}},
        {"is null", g.IsNull(), "SUM({t}.`a`) IS NULL", {&t}},
        {"is not null", g.IsNotNull(), "SUM({t}.`a`) IS NOT NULL", {&t}},
        {"instr", g.InStr("1'"), " INSTR (SUM({t}.`a`), '1\\'')", {&t}},
        {"like", g.Like("1%", '\0'), "SUM({t}.`a`) LIKE '1%'", {&t}},
        {"like escape", g.Like("1!%", '!'), "SUM({t}.`a`) LIKE '1!%' ESCAPE '!'", {&t}},
        {"like quote escape", g.Like("1", '\''), "SUM({t}.`a`) LIKE '1' ESCAPE '\\''", {&t}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(S(k.built.Query()), sql(k.expected)) << k.label;
        EXPECT_EQ(k.built.Domains(), k.domains) << k.label;
    }
    const char* none = nullptr;
    // The aggregate side refuses null texts too, naming ASGroupAttribute in each message.
    EXPECT_EQ(Thrown([&] { (void)(g == none); }), "Null text argument to ASGroupAttribute::operator ==(). ");
    EXPECT_EQ(Thrown([&] { (void)(g != none); }), "Null text argument to ASGroupAttribute::operator !=(). ");
    EXPECT_EQ(Thrown([&] { g.InStr(none); }), "Null text argument to ASGroupAttribute::InStr(). ");
    EXPECT_EQ(Thrown([&] { g.Like(none, '!'); }), "Null text argument to ASGroupAttribute::Like(). ");
}

// ---- Condition algebra --------------------------------------------------------------------

TEST_F(ExprBuilder, AndOrNestAndCollectDomainsOnce) {
    struct Case {
        std::string label;
        std::function<ASComparison()> build;
        std::string expected;
        std::vector<ASDomain*> domains;
    };
    // && and || parenthesise each non-empty side and join them, nesting chains from the left. An
    // empty or null side drops out and leaves the other side bare, while a domain it was given
    // still joins the list, as in c and empty. ! wraps its operand in NOT ( ) with blanks and
    // records no domains; negating an empty condition gives an empty one, which then drops out.
    const std::vector<Case> cases = {
        {"and", [&] { return (a > 1) && (ub < 2); }, "({t}.`a`>1) AND ({u}.`b`<2)", {&t, &u}},
        {"or", [&] { return (a > 1) || (ub < 2); }, "({t}.`a`>1) OR ({u}.`b`<2)", {&t, &u}},
        {"and same domain", [&] { return (a > 1) && (b < 2); }, "({t}.`a`>1) AND ({t}.`b`<2)", {&t}},
        {"three nest",
         [&] { return (a > 1) && (b < 2) && (ub == 3); },
         "(({t}.`a`>1) AND ({t}.`b`<2)) AND ({u}.`b`=3)",
         {&t, &u}},
        {"and then or",
         [&] { return ((a > 1) && (b < 2)) || (c == 3); },
         "(({t}.`a`>1) AND ({t}.`b`<2)) OR ({t}.`c`=3)",
         {&t}},
        {"right grouping",
         [&] { return (a > 1) && ((b < 2) || (ub == 3)); },
         "({t}.`a`>1) AND (({t}.`b`<2) OR ({u}.`b`=3))",
         {&t, &u}},
        {"empty and c", [&] { return ASComparison(Str(""), nullptr, nullptr) && (a > 1); }, "{t}.`a`>1", {&t}},
        {"null or c", [&] { return ASComparison(Str(), nullptr, nullptr) || (a > 1); }, "{t}.`a`>1", {&t}},
        {"c and empty", [&] { return (a > 1) && ASComparison(Str(""), &u, nullptr); }, "{t}.`a`>1", {&t, &u}},
        {"c or empty", [&] { return (a > 1) || ASComparison(Str(), nullptr, nullptr); }, "{t}.`a`>1", {&t}},
        {"not", [&] { return !(a > 1); }, " NOT ({t}.`a`>1) ", {}},
        {"not of and", [&] { return !((a > 1) && (ub < 2)); }, " NOT (({t}.`a`>1) AND ({u}.`b`<2)) ", {}},
        {"and not", [&] { return (a > 1) && !(b < 2); }, "({t}.`a`>1) AND ( NOT ({t}.`b`<2) )", {&t}},
        {"not of empty is neutral",
         [&] { return (a > 1) && !ASComparison(Str(""), &t, nullptr); },
         "{t}.`a`>1",
         {&t}},
        {"self",
         [&] {
             // && changes its left operand in place, so combining x with itself must read the
             // right side before the left is rewritten; the expected text repeats the condition
             // once.
             ASComparison x = a > 1;
             return x && x;
         },
         "({t}.`a`>1) AND ({t}.`a`>1)",
         {&t}},
    };
    for (const Case& k : cases) {
        // Each case is built inside the loop from fresh objects, since && and || change their left
        // operand.
        ASComparison built = k.build();
        EXPECT_EQ(S(built.Query()), sql(k.expected)) << k.label;
        EXPECT_EQ(Domains(built), k.domains) << k.label;
    }
}

TEST_F(ExprBuilder, AndChangesItsLeftOperandAndReturnsIt) {
    ASComparison left = a > 1;
    // && returns a reference to its left operand, which now holds the combined text; no new
    // comparison is made, and || behaves the same.
    ASComparison& result = left && (b < 2);
    EXPECT_EQ(&result, &left);
    EXPECT_EQ(S(left.Query()), sql("({t}.`a`>1) AND ({t}.`b`<2)"));
    ASComparison& other = left || (c == 3);
    EXPECT_EQ(&other, &left);
}

TEST_F(ExprBuilder, NegationOfAnEmptyConditionIsEmpty) {
    ASComparison empty(Str(""), &t, nullptr);
    ASComparison negated = !empty;
    EXPECT_TRUE(negated.Query().IsEmpty());
    EXPECT_TRUE(negated.Domains().empty());
    // Negating a join-only equality also gives an empty result with no pairs: the outer join is
    // dropped, not negated.
    ASComparison join = a == ++ub;
    ASComparison negatedJoin = !join;
    EXPECT_TRUE(negatedJoin.Query().IsEmpty());
    EXPECT_TRUE(negatedJoin.Domains().empty());
    EXPECT_TRUE(negatedJoin.OuterJoins().empty());
    EXPECT_TRUE(negatedJoin.OuterConditions().empty());
    // The operand is unchanged.
    EXPECT_EQ(Pairs(join).size(), 1u);
}

TEST_F(ExprBuilder, AndTakesOuterJoinsOrDoesNot) {
    using P = std::pair<ASDomain*, ASDomain*>;
    // With &&, a join equality adds its pair and condition to the left operand and leaves its text
    // and domains unchanged.
    ASComparison anded = (a > 10) && (a == ++ub);
    EXPECT_EQ(S(anded.Query()), sql("{t}.`a`>10"));
    EXPECT_EQ(Domains(anded), std::vector<ASDomain*>{&t});
    EXPECT_EQ(Pairs(anded), std::vector<P>{P(&t, &u)});
    EXPECT_EQ(Conditions(anded), std::vector<std::string>{sql("{t}.`a`=({u}.`b`)")});

    // A second join appends a second pair and condition in order; here both pairs are (t, u).
    anded && (b == ++id);
    EXPECT_EQ(Pairs(anded), (std::vector<P>{P(&t, &u), P(&t, &u)}));
    EXPECT_EQ(Conditions(anded), (std::vector<std::string>{sql("{t}.`a`=({u}.`b`)"), sql("{t}.`b`=({u}.`id`)")}));

    // With ||, the join equality is dropped whole: nothing reaches the text, domains, pairs or
    // conditions.
    ASComparison ored = (a > 10) || (a == ++ub);
    EXPECT_EQ(S(ored.Query()), sql("{t}.`a`>10"));
    EXPECT_EQ(Domains(ored), std::vector<ASDomain*>{&t});
    EXPECT_TRUE(ored.OuterJoins().empty());
    EXPECT_TRUE(ored.OuterConditions().empty());

    // An empty start takes the outer join alone.
    ASComparison start(Str(""), nullptr, nullptr);
    // The empty start stays empty in text but takes the pair and condition.
    start && (a == ++ub);
    EXPECT_TRUE(start.Query().IsEmpty());
    EXPECT_EQ(Pairs(start), std::vector<P>{P(&t, &u)});
}

TEST_F(ExprBuilder, CopyAndAssignmentCarryOuterJoins) {
    using P = std::pair<ASDomain*, ASDomain*>;
    ASComparison source = (a > 1) && (a == ++ub);
    ASComparison copy(source);
    ASComparison assigned = b < 2;
    // Assignment replaces the earlier b < 2 entirely, domains included, with the source's text,
    // domains, pairs and conditions.
    assigned = source;
    // Self-assignment, through a reference so that clang does not warn about the line.
    const ASComparison& same = assigned;
    // Self-assignment must keep all four parts, as the loop then checks for both objects.
    assigned = same;
    for (const ASComparison* c : {&copy, &assigned}) {
        EXPECT_EQ(S(c->Query()), sql("{t}.`a`>1"));
        EXPECT_EQ(Domains(*c), std::vector<ASDomain*>{&t});
        EXPECT_EQ(Pairs(*c), std::vector<P>{P(&t, &u)});
        EXPECT_EQ(Conditions(*c), std::vector<std::string>{sql("{t}.`a`=({u}.`b`)")});
    }
}

TEST_F(ExprBuilder, GroupConditionsCombine) {
    std::unique_ptr<ASGroupAttribute> sum(a.Sum());
    std::unique_ptr<ASGroupAttribute> count(ub.Count());
    // Group conditions combine like plain ones: each side parenthesised and the domains merged
    // into the set.
    ASGroupComparison both = (*sum > 1) && (*count < 5);
    EXPECT_EQ(S(both.Query()), sql("(SUM({t}.`a`)>1) AND (COUNT({u}.`b`)<5)"));
    EXPECT_EQ(both.Domains(), (std::set<ASDomain*>{&t, &u}));
    ASGroupComparison either = *sum > 1;
    // || also returns its left operand, changed in place.
    ASGroupComparison& same = either || (*sum < -1);
    EXPECT_EQ(&same, &either);
    EXPECT_EQ(S(either.Query()), sql("(SUM({t}.`a`)>1) OR (SUM({t}.`a`)<-1)"));
    EXPECT_EQ(either.Domains(), std::set<ASDomain*>{&t});
    Str empty("");
    ASGroupComparison start(empty, nullptr, nullptr);
    // An empty start takes the right side bare, without parentheses.
    start && (*count == 2);
    EXPECT_EQ(S(start.Query()), sql("COUNT({u}.`b`)=2"));
    // The empty side adds nothing to the text, but its domain t joins the set, making it {t, u}.
    start || ASGroupComparison(empty, &t, nullptr);
    EXPECT_EQ(S(start.Query()), sql("COUNT({u}.`b`)=2"));
    EXPECT_EQ(start.Domains(), (std::set<ASDomain*>{&t, &u}));
    // The copy keeps both the text and the merged domains.
    ASGroupComparison copy = start;
    EXPECT_EQ(S(copy.Query()), sql("COUNT({u}.`b`)=2"));
    EXPECT_EQ(copy.Domains(), (std::set<ASDomain*>{&t, &u}));
}

// ---- Orders -------------------------------------------------------------------------------

TEST_F(ExprBuilder, OrdersWithAttributesAreNewOrders) {
    // Unary minus starts a DESC order; + appends ASC and - appends DESC, each as a new ASOrder, so
    // desc and both keep their text after the later steps.
    ASOrder desc = -a;
    ASOrder both = desc + ub;
    ASOrder three = both - c;
    EXPECT_EQ(S(desc.Query()), sql("{t}.`a` DESC"));
    EXPECT_EQ(S(both.Query()), sql("{t}.`a` DESC, {u}.`b` ASC"));
    EXPECT_EQ(S(three.Query()), sql("{t}.`a` DESC, {u}.`b` ASC, {t}.`c` DESC"));
    EXPECT_EQ(S((-a + b).Query()), sql("{t}.`a` DESC, {t}.`b` ASC"));
    // An empty or null start adds no leading comma. A non-empty start is kept and followed by a
    // comma and blank, and a function's own leading blank then gives two.
    EXPECT_EQ(S((ASOrder(Str("")) + a).Query()), sql("{t}.`a` ASC"));
    EXPECT_EQ(S((ASOrder(Str()) - a).Query()), sql("{t}.`a` DESC"));
    EXPECT_EQ(S((ASOrder(Str("x")) + name.Lower()).Query()), sql("x,  LOWER({t}.`name`) ASC"));
}

TEST_F(ExprBuilder, OrdersWithGroupAttributesGrowInPlace) {
    std::unique_ptr<ASGroupAttribute> sum(a.Sum());
    std::unique_ptr<ASGroupAttribute> count(a.Count());
    ASOrder order(Str(""));
    // With a group attribute, + and - append to the order in place and return it, unlike with a
    // plain attribute.
    ASOrder& grown = order + *sum;
    EXPECT_EQ(&grown, &order);
    EXPECT_EQ(S(order.Query()), sql("SUM({t}.`a`) ASC"));
    ASOrder& again = order - *count;
    EXPECT_EQ(&again, &order);
    EXPECT_EQ(S(order.Query()), sql("SUM({t}.`a`) ASC, COUNT({t}.`a`) DESC"));
    // Unary minus on an aggregate makes a new DESC order.
    EXPECT_EQ(S((-*sum).Query()), sql("SUM({t}.`a`) DESC"));
    ASOrder mixed = -*sum;
    // mixed + a builds a new order, which is then assigned back to mixed.
    mixed = mixed + a;
    EXPECT_EQ(S(mixed.Query()), sql("SUM({t}.`a`) DESC, {t}.`a` ASC"));
    Str item("RAND()");
    // << appends the Str as written, with no ASC or DESC.
    mixed << item;
    EXPECT_EQ(S(mixed.Query()), sql("SUM({t}.`a`) DESC, {t}.`a` ASC, RAND()"));
    ASOrder copy(Str("z"));
    // Assignment replaces the z text entirely, and assigning the copy to itself leaves it
    // unchanged.
    copy = mixed;
    // Self-assignment, through a reference so that clang does not warn about the line.
    const ASOrder& same = copy;
    copy = same;
    EXPECT_EQ(S(copy.Query()), sql("SUM({t}.`a`) DESC, {t}.`a` ASC, RAND()"));
}

// ---- Setters ------------------------------------------------------------------------------

TEST_F(ExprBuilder, SettersRenderTheAssignmentAndTheirTable) {
    ASExpression plusOne = b + 1;
    // Set makes an attribute = expression assignment; UpdateQuery gives the bare, unquoted table
    // name of the attribute's domain.
    ASSetter set = a.Set(plusOne);
    EXPECT_EQ(S(set.Query()), sql("{t}.`a` = {t}.`b` + '1'"));
    EXPECT_EQ(S(set.UpdateQuery()), "items");
    ASExpression text("O'Brien");
    EXPECT_EQ(S(name.Set(text).Query()), sql("{t}.`name` = 'O\\'Brien'"));
    ASExpression sum = (a + b) * c;
    // This constructor takes pointers to an attribute and an expression; the expression here reads
    // c itself, and the text shows it unchanged.
    ASSetter direct(&c, &sum);
    EXPECT_EQ(S(direct.Query()), sql("{t}.`c` = {t}.`a` + {t}.`b` * {t}.`c`"));
    // An empty expression leaves nothing after the =, and the table still comes from ub's domain.
    ASExpression empty;
    EXPECT_EQ(S(ub.Set(empty).Query()), sql("{u}.`b` = "));
    EXPECT_EQ(S(ub.Set(empty).UpdateQuery()), "orders");
}

TEST_F(ExprBuilder, SetterOutlivesTheTemporaryExpressionItWasMadeFrom) {
    // The expression is a temporary gone after this line, so the setter must hold its own copy for
    // the checks that follow, and so must its copy.
    ASSetter set = a.Set(b * 2 + 1);
    EXPECT_EQ(S(set.Query()), sql("{t}.`a` = {t}.`b` * '2' + '1'"));
    ASSetter copy = set;
    EXPECT_EQ(S(copy.Query()), S(set.Query()));
}

TEST_F(ExprBuilder, SetterWithoutDomainThrowsForItsTable) {
    // loose has no domain, so its setter renders the bare name but UpdateQuery has no table to
    // give and throws.
    ASAttribute loose(Str("x"));
    ASExpression five(5);
    ASSetter set = loose.Set(five);
    EXPECT_EQ(S(set.Query()), "x = '5'");
    EXPECT_EQ(Thrown([&] { set.UpdateQuery(); }),
              "The attribute of a setter has no domain in ASSetter::UpdateQuery(). ");
}

}  // namespace
