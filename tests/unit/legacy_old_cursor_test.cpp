// The string-built cursor without a server: its statement texts, ordinal and textual ORDER BY
// items, filter assignment, the refusals of Open, and the column lookup of Rdbms on values
// the application placed in the projected field values.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/Int.h"
#include "basert/Str.h"
#include "sqlrel/legacy/Rdbms.h"
#include "sqlrel/legacy/old_cursor.h"
#include "sqlrel/legacy/old_filter.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASVStr.h"

using namespace ORDBMS;

namespace {

std::string Text(const Str& s) {
    return s.str();
}

// A record of three columns; counts its destructions so that ownership can be seen.
class Item : public ASDomain {
  public:
    explicit Item(int* destroyed = nullptr) : ASDomain(Str("item"), Str("")), destroyed_(destroyed) {
        AddColumn(aId, id);
        AddColumn(aCode, code);
        AddColumn(aPrice, price);
    }
    ~Item() override {
        if (destroyed_) ++*destroyed_;
    }

    ASInt id;
    ASStr code{8};
    ASDouble price;
    ASAttribute aId{Str("id")}, aCode{Str("Code")}, aPrice{Str("unit_price")};

  private:
    int* destroyed_;
};

TEST(LegacyCursor, QueryParenthesisesTheFilterAndAddsTheOrder) {
    old_filter f;
    const int k = f.Join("item");
    f.Project(field_name(k, "id"));
    f.Project(field_name(k, "code"));
    f.Set(field_name(k, "id"), 1, 9);

    old_cursor c(new Item);
    c << &f;
    EXPECT_EQ(Text(c.Query()), "(SELECT P1.id, P1.code FROM item P1 WHERE P1.id BETWEEN 1 AND 9)");
    EXPECT_EQ(Text(c.SimpleQuery()), "SELECT P1.id, P1.code FROM item P1 WHERE P1.id BETWEEN 1 AND 9");

    c.orderby(2, desc);
    EXPECT_EQ(Text(c.Query()),
              "(SELECT P1.id, P1.code FROM item P1 WHERE P1.id BETWEEN 1 AND 9) ORDER BY 2 DESC");
    c.orderby(field_name(k, "id"), asc).orderby(1, asc);
    EXPECT_EQ(
        Text(c.Query()),
        "(SELECT P1.id, P1.code FROM item P1 WHERE P1.id BETWEEN 1 AND 9) ORDER BY 2 DESC, P1.id ASC, 1 ASC");
    // No ORDER BY, LIMIT or set operation in the sub-query form, and no LIMIT at all.
    c.Limit(5, 0);
    EXPECT_EQ(Text(c.SimpleQuery()), "SELECT P1.id, P1.code FROM item P1 WHERE P1.id BETWEEN 1 AND 9");
    EXPECT_EQ(
        Text(c.Query()),
        "(SELECT P1.id, P1.code FROM item P1 WHERE P1.id BETWEEN 1 AND 9) ORDER BY 2 DESC, P1.id ASC, 1 ASC");

    EXPECT_THROW(c.orderby(1, static_cast<sort_order>(2)), AException);
    EXPECT_THROW(c << static_cast<old_filter*>(nullptr), AException);
}

TEST(LegacyCursor, TheCursorIsItsOwnFilter) {
    old_cursor c(std::make_unique<Item>());
    const int k = c.Join("item");
    c.Distinct(1);
    c.Project(field_name(k, "id"));
    c.Set(field_name(k, "code"), is_not_null);
    EXPECT_EQ(Text(c.Query()), "(SELECT DISTINCT P1.id FROM item P1 WHERE P1.code IS NOT NULL)");

    // A later assignment replaces the filter parts, the from list and the tags.
    old_filter other(Str("x"));
    c << &other;
    EXPECT_EQ(Text(c.Query()), "(SELECT * FROM x)");
    EXPECT_EQ(c.Join("y"), 1);
    EXPECT_EQ(Text(c.Query()), "(SELECT * FROM x, y P1)");
}

TEST(LegacyCursor, OwnsItsDomainAndNeedsItAndASessionToOpen) {
    int destroyed = 0;
    {
        old_cursor c(new Item(&destroyed));
        EXPECT_EQ(destroyed, 0);
        try {
            c.Open(static_cast<ASSession*>(nullptr));
            ADD_FAILURE() << "Open without a session did not throw";
        } catch (const AException& e) {
            EXPECT_STREQ(e.what(), "There is no session for cursor. ");
        }
        EXPECT_FALSE(c.IsOpen());
    }
    EXPECT_EQ(destroyed, 1);

    old_cursor none(static_cast<ASDomain*>(nullptr));
    EXPECT_THROW(none.Open(static_cast<ASSession*>(nullptr)), AException);
    EXPECT_FALSE(none.IsOpen());
}

TEST(LegacyRdbms, SimplifyKeepsTheFirstWordInCapitals) {
    EXPECT_EQ(Text(Rdbms::Simplify("unit_price as p")), "UNIT_PRICE");
    EXPECT_EQ(Rdbms::Simplify("code other words"), Rdbms::Simplify("CODE"));
    EXPECT_EQ(Text(Rdbms::Simplify("MiXeD9_z")), "MIXED9_Z");
    EXPECT_EQ(Text(Rdbms::Simplify("\xC3\xA9t\xC3\xA9")), "\xC3\xA9T\xC3\xA9");
    EXPECT_EQ(Text(Rdbms::Simplify(" leading")), "");
    EXPECT_EQ(Text(Rdbms::Simplify(Str())), "");
    // At most 32 characters count.
    const std::string longName(40, 'a');
    EXPECT_EQ(Text(Rdbms::Simplify(Str(longName))), std::string(32, 'A'));
    EXPECT_EQ(Rdbms::Simplify(Str(longName)), Rdbms::Simplify(Str(std::string(32, 'a') + "bcdefgh")));
}

// GetField walks the cursor's projected attributes. The rows come from a server in practice;
// here the values are set by hand.
class LegacyGetField : public testing::Test {
  protected:
    LegacyGetField() : rec(new Item), c(rec) {
        for (ASAttribute* a : *rec) c.Project().Attributes().push_back(a);
        rec->id = Int(7);
        rec->code = "ab";
        rec->price = Double(2.5);
    }

    Item* rec;
    old_cursor c;
};

TEST_F(LegacyGetField, FindsColumnsByNameIgnoringCaseAndWhatFollowsABlank) {
    Int id;
    EXPECT_EQ(Rdbms::GetField(c, id, "id"), 1);
    EXPECT_EQ(int(id), 7);

    Double price;
    EXPECT_EQ(Rdbms::GetField(c, price, "UNIT_Price some comment"), 1);
    EXPECT_EQ(double(price), 2.5);

    // The column's own value is trimmed before the copy: the padding became NULs.
    ASVStr code(20);
    EXPECT_EQ(Rdbms::GetField(c, code, "CODE"), 1);
    EXPECT_EQ(Text(code.getstr()), "ab");
    EXPECT_EQ(std::string(static_cast<const char*>(rec->code.voidptr()), 8),
              std::string("ab\0\0\0\0\0\0", 8));
}

TEST_F(LegacyGetField, DataFormUsesTheOutputsOwnNameAndTrimsIt) {
    // A field value bound to an attribute named like a projected column.
    rec->code = "xy";
    ASStr out(8);
    ASAttribute named(Str("code"));
    named.Register(&out, nullptr);
    out.Bind(&named);
    EXPECT_EQ(Rdbms::GetField(c, out), 1);
    EXPECT_EQ(std::string(static_cast<const char*>(out.voidptr()), 8), std::string("xy\0\0\0\0\0\0", 8));
    // The copy comes before the trim, so the projected value keeps its padding.
    EXPECT_EQ(Text(rec->code.getstr()), "xy      ");
}

TEST_F(LegacyGetField, AMissingColumnThrowsItsNameAndLeavesTheOutputAlone) {
    Int out(99);
    try {
        Rdbms::GetField(c, out, "Missing col");
        ADD_FAILURE() << "no exception for a missing column";
    } catch (const Str& e) {
        EXPECT_EQ(Text(e), "There is no column Missing col in the cursor. ");
    }
    EXPECT_EQ(int(out), 99);

    // An unbound output looks for "EMPTY".
    ASInt unbound;
    try {
        Rdbms::GetField(c, unbound);
        ADD_FAILURE() << "no exception for an unbound output";
    } catch (const Str& e) {
        EXPECT_EQ(Text(e), "There is no column EMPTY in the cursor. ");
    }
}

TEST_F(LegacyGetField, TheFirstMatchingColumnWins) {
    // A second projected attribute whose name matches "id" as well.
    ASInt other;
    ASAttribute otherId(Str("ID second"));
    otherId.Register(&other, nullptr);
    other.Bind(&otherId);
    other = Int(8);
    c.Project().Attributes().push_back(&otherId);
    Int id;
    Rdbms::GetField(c, id, "Id");
    EXPECT_EQ(int(id), 7);
}

}  // namespace
