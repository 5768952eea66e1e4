// The string-built interface against the test server: open, fetch, get and close; CursorBulk
// on a cursor never opened; values escaped, nulls, BETWEEN, DISTINCT and joins as the server
// reads them; and Rdbms standing in for an ASSession.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/Int.h"
#include "basert/Str.h"
#include "sqlrel/legacy/Rdbms.h"
#include "sqlrel/legacy/old_cursor.h"
#include "sqlrel/legacy/old_filter.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/query/MapBuffer.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

using namespace ORDBMS;

namespace {

// Turns a Str into std::string so gtest can compare and print it.
std::string Text(const Str& s) {
    return s.str();
}

// Holds a single quote, a backslash, double quotes and a newline, so a row named with it only
// survives the fixture's insert and the filters' literals if each escapes correctly.
const char* const kAwkward = "O'Brien \\ \"x\"\n\xF0\x9F\x98\x80";

// The columns of the item table, in its column order.
class Item : public ASDomain {
  public:
    // Columns are registered in the table's order, which is also the order ItemCursor projects
    // them in.
    explicit Item(const std::string& table) : ASDomain(Str(table), Str("")) {
        AddColumn(aId, id);
        AddColumn(aCode, code);
        AddColumn(aName, name);
        AddColumn(aPrice, price);
    }

    ASInt id;
    // A fixed-width text of 8 bytes; read with GetField it comes back padded with NUL bytes, as
    // GetFieldByTheOutputsOwnName shows.
    ASStr code{8};
    ASVStr name{40};
    ASDouble price;
    ASAttribute aId{Str("id")}, aCode{Str("code")}, aName{Str("name")}, aPrice{Str("price")};
};

class LegacyRdbms : public testing::Test {
  protected:
    // Seeds four rows through the separate connection: id 2 has a NULL name, id 3 the awkward name
    // and a NULL price, and ids 1 and 4 share the code 'ab', which the filter cases below rely on.
    LegacyRdbms() : r(Str(testdb::testDsn()), 0, false) {
        db.query("INSERT INTO `" + items.name() +
                 "` VALUES (1, 'ab', 'first', 1.5), (2, 'cd', NULL, 2.5), (3, 'ef', '" + Escaped(kAwkward) +
                 "', NULL), (4, 'ab', 'fourth', 4.25)");
    }

    // Backslash-escapes single quotes and backslashes and writes a newline as \n, leaving other
    // bytes unchanged; for example O'Brien becomes O\'Brien. Double quotes need nothing inside a
    // single-quoted literal.
    static std::string Escaped(const char* s) {
        std::string out;
        for (const char* p = s; *p; ++p) {
            if (*p == '\'' || *p == '\\') out += '\\';
            if (*p == '\n') {
                out += "\\n";
                continue;
            }
            out += *p;
        }
        return out;
    }

    // A cursor over the item table projecting its four columns, the filter built by fill.
    template <typename Fill>
    old_cursor* ItemCursor(Fill fill) {
        old_filter f;
        // Join gives the alias number the fields are named under through field_name; the first
        // join's columns appear as P1 in the query text checked in DistinctAndTwoJoins.
        const int k = f.Join(items.name().c_str());
        f.Project(field_name(k, "id"));
        f.Project(field_name(k, "code"));
        f.Project(field_name(k, "name"));
        f.Project(field_name(k, "price"));
        fill(f, k);
        // Resetting cursor_ destroys the cursor an earlier call returned, so a reference from a
        // previous call must not be used after the next one.
        cursor_.reset(new old_cursor(new Item(items.name())));
        *cursor_ << &f;
        return cursor_.get();
    }

    // The ids of all rows of the cursor, through Rdbms.
    std::vector<int> Ids(old_cursor& c) {
        std::vector<int> ids;
        EXPECT_EQ(r.OpenCursor(c), 1);
        // Fetch returns the number of the row it moved to, counting from 1, and 0 once past the
        // last row, which ends the loop.
        while (r.Fetch(c) > 0) {
            Int id;
            r.GetField(c, id, "id");
            ids.push_back(int(id));
        }
        EXPECT_EQ(r.CloseCursor(c), 1);
        return ids;
    }

    testdb::Connection db;
    testdb::TempTable items{"id INT, code CHAR(8), name VARCHAR(40), price DOUBLE"};
    testdb::TempTable lines{"item_id INT, qty INT"};
    Rdbms r;
    std::unique_ptr<old_cursor> cursor_;
};

TEST_F(LegacyRdbms, OpenFetchGetClose) {
    // Two ints make a BETWEEN range, here ids 1 to 3; ordering by the first projected column
    // descending then yields 3, 2, 1.
    old_cursor& c = *ItemCursor([](old_filter& f, int k) { f.Set(field_name(k, "id"), 1, 3); });
    c.orderby(1, desc);

    EXPECT_EQ(r.OpenCursor(c), 1);
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(r.CursorBulk(c), 3);

    Int id;
    ASVStr code(8), name(40);
    Double price;

    ASSERT_EQ(r.Fetch(c), 1);
    // The lookup ignores case: "ID" and "Price" find the id and price columns.
    EXPECT_EQ(r.GetField(c, id, "ID"), 1);
    EXPECT_EQ(int(id), 3);
    EXPECT_EQ(r.GetField(c, name, "name"), 1);
    EXPECT_EQ(std::string(name.str()), kAwkward);
    r.GetField(c, price, "Price");
    EXPECT_TRUE(price.IsNull());
    // A fixed-width column arrives trimmed.
    r.GetField(c, code, "code of the item");
    // The name "code of the item" still finds the code column, and the ASVStr gets "ef" without
    // the CHAR column's padding.
    EXPECT_EQ(std::string(code.str()), "ef");

    ASSERT_EQ(r.Fetch(c), 2);
    r.GetField(c, id, "id");
    EXPECT_EQ(int(id), 2);
    r.GetField(c, name, "NAME");
    EXPECT_TRUE(name.IsNull());
    r.GetField(c, price, "price");
    EXPECT_EQ(double(price), 2.5);

    ASSERT_EQ(r.Fetch(c), 3);
    r.GetField(c, id, "id");
    EXPECT_EQ(int(id), 1);
    r.GetField(c, code, "CODE");
    EXPECT_EQ(std::string(code.str()), "ab");

    EXPECT_EQ(r.Fetch(c), 0);
    EXPECT_EQ(r.CloseCursor(c), 1);

    // A column the cursor does not have.
    Int missing(5);
    // The failed lookup throws a Str and leaves the output at its earlier value 5.
    EXPECT_THROW(r.GetField(c, missing, "quantity"), Str);
    EXPECT_EQ(int(missing), 5);
}

TEST_F(LegacyRdbms, GetFieldByTheOutputsOwnName) {
    // A Str value is pasted into the condition as written, so a number needs no quotes here while
    // a text, as with 'ab' below, must carry its own.
    old_cursor& c = *ItemCursor([](old_filter& f, int k) { f.Set(field_name(k, "id"), Str("4"), eq); });
    // The application's record of the same table: its values are found by their names.
    Item mine(items.name());
    r.OpenCursor(c);
    ASSERT_EQ(r.Fetch(c), 1);
    // Without a name, GetField finds the column by the attribute the output was registered under
    // in Item.
    EXPECT_EQ(r.GetField(c, mine.id), 1);
    EXPECT_EQ(r.GetField(c, mine.code), 1);
    EXPECT_EQ(r.GetField(c, mine.name), 1);
    EXPECT_EQ(r.GetField(c, mine.price), 1);
    EXPECT_EQ(int(mine.id), 4);
    // Unlike the ASVStr read in OpenFetchGetClose, the fixed-width member holds "ab" followed by
    // NUL bytes up to its 8-byte width.
    EXPECT_EQ(std::string(static_cast<const char*>(mine.code.voidptr()), 8),
              std::string("ab\0\0\0\0\0\0", 8));
    EXPECT_EQ(std::string(mine.name.str()), "fourth");
    EXPECT_EQ(double(mine.price), 4.25);
    EXPECT_EQ(r.Fetch(c), 0);
}

TEST_F(LegacyRdbms, CursorBulkOpensACursorNeverOpened) {
    old_cursor& c = *ItemCursor([](old_filter& f, int k) { f.Set(field_name(k, "code"), Str("'ab'"), eq); });
    // Orders by a field name under alias 1 instead of by a column number.
    c.orderby(field_name(1, "id"), asc);
    ASSERT_FALSE(c.IsOpen());
    EXPECT_EQ(r.CursorBulk(c), 2);
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(c.Session(), &r);
    // Opened with its domain projected: the rows load into its columns.
    ASSERT_EQ(r.Fetch(c), 1);
    Int id;
    r.GetField(c, id, "id");
    EXPECT_EQ(int(id), 1);
    ASSERT_EQ(r.Fetch(c), 2);
    r.GetField(c, id, "id");
    EXPECT_EQ(int(id), 4);
    EXPECT_EQ(r.Fetch(c), 0);
    // Opening it again neither re-runs it nor projects the domain twice.
    r.OpenCursor(c);
    // Still the four projected columns, not eight.
    EXPECT_EQ(c.Project().Attributes().size(), 4u);
}

TEST_F(LegacyRdbms, ADetachedCursorOpensAgainWithTheSameColumns) {
    old_cursor& c = *ItemCursor([](old_filter& f, int k) { f.Set(field_name(k, "id"), Str("2"), le); });
    c.orderby(1, asc);
    EXPECT_EQ(Ids(c), (std::vector<int>{1, 2}));
    // Detach hands away the row buffer, deleted here, and leaves the cursor to open again on its
    // next use by Ids.
    delete c.Detach();
    // A new row, seen once the session's transaction ends.
    r.Commit();
    // Id 0 sorts first, so the expected list shows whether the re-run picks it up.
    db.query("INSERT INTO `" + items.name() + "` VALUES (0, 'zz', 'zero', 0)");
    EXPECT_EQ(Ids(c), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(c.Project().Attributes().size(), 4u);
}

TEST_F(LegacyRdbms, EscapedValuesNullsAndBetweenAsTheServerReadsThem) {
    // Passed by address, a value is escaped and quoted by the filter, unlike a Str passed by
    // value, which is pasted as written.
    Str awkward(kAwkward);
    // Never assigned, so it stands for NULL: "=" with it matches only row 2, "<>" the three rows
    // with a name, and "<" nothing.
    ASVStr nullName(40);
    const struct {
        const char* what;
        std::vector<int> ids;
        std::function<void(old_filter&, int)> fill;
    } cases[] = {
        {"escaped text", {3}, [&](old_filter& f, int k) { f.Set(field_name(k, "name"), &awkward, eq); }},
        {"escaped text <>",
         {1, 4},
         [&](old_filter& f, int k) { f.Set(field_name(k, "name"), &awkward, ne); }},
        {"null =", {2}, [&](old_filter& f, int k) { f.Set(field_name(k, "name"), &nullName, eq); }},
        {"null <>", {1, 3, 4}, [&](old_filter& f, int k) { f.Set(field_name(k, "name"), &nullName, ne); }},
        {"null <", {}, [&](old_filter& f, int k) { f.Set(field_name(k, "name"), &nullName, lt); }},
        {"null or",
         {2, 3},
         [&](old_filter& f, int k) {
             // Set then Or combine into one OR condition: id 3, or the NULL-named row 2.
             f.Set(field_name(k, "id"), Str("3"), eq);
             f.Or(field_name(k, "name"), &nullName, eq);
         }},
        {"IS NULL", {3}, [&](old_filter& f, int k) { f.Set(field_name(k, "price"), is_null); }},
        {"IS NOT NULL and",
         {1, 4},
         [&](old_filter& f, int k) {
             f.Set(field_name(k, "price"), is_not_null);
             f.And(field_name(k, "code"), Str("'ab'"), eq);
         }},
        {"int between", {2, 3}, [&](old_filter& f, int k) { f.Set(field_name(k, "id"), 2, 3); }},
        {"double between", {1, 2}, [&](old_filter& f, int k) { f.Set(field_name(k, "price"), 1.5, 2.5); }},
        {"or between",
         {1, 4},
         [&](old_filter& f, int k) {
             f.Set(field_name(k, "id"), 1, 1);
             f.Or(field_name(k, "price"), 4.0, 5.0);
         }},
        {"quoted number",
         {2, 3, 4},
         [&](old_filter& f, int k) {
             Int two(2);
             // An Int passed by address still compares as a number, giving ids 2 to 4.
             f.Set(field_name(k, "id"), &two, ge);
         }},
    };
    for (const auto& tc : cases) {
        old_cursor& c = *ItemCursor(tc.fill);
        c.orderby(1, asc);
        // On a mismatch the message names the case and prints the generated query.
        EXPECT_EQ(Ids(c), tc.ids) << tc.what << ": " << c.Query().str();
    }
}

TEST_F(LegacyRdbms, DistinctAndTwoJoins) {
    db.query("INSERT INTO `" + lines.name() + "` VALUES (1, 10), (1, 20), (4, 5), (9, 1)");

    // Two joined tables: the items that have lines, once each.
    old_filter f;
    const int ki = f.Join(items.name().c_str());
    const int kl = f.Join(Str(lines.name()));
    EXPECT_NE(ki, kl);
    // Item 1 has two lines, so DISTINCT is what keeps it to one row.
    f.Distinct(1);
    f.Project(field_name(ki, "id"));
    f.Project(field_name(ki, "code"));
    f.Project(field_name(ki, "name"));
    f.Project(field_name(ki, "price"));
    // The value is the other table's qualified column, so the condition becomes the join
    // P1.id=P2.item_id; the line for item 9 has no item and drops out.
    f.Set(field_name(ki, "id"), Str(field_name(kl, "item_id")), eq);
    old_cursor c(new Item(items.name()));
    c << &f;
    c.orderby(1, asc);
    // The filter's query is wrapped in parentheses, with ORDER BY added outside them.
    EXPECT_EQ(Text(c.Query()), "(SELECT DISTINCT P1.id, P1.code, P1.name, P1.price FROM " + items.name() +
                                   " P1, " + lines.name() + " P2 WHERE P1.id=P2.item_id) ORDER BY 1 ASC");
    EXPECT_EQ(Ids(c), (std::vector<int>{1, 4}));

    // A self-join: the same name object joined twice gets two aliases.
    old_filter s;
    Str table(items.name());
    const int a = s.Join(table);
    // Joining the same Str object twice still yields two aliases, which the self-join needs.
    const int b = s.Join(table);
    s.Project(field_name(a, "id"));
    s.Project(field_name(a, "code"));
    s.Project(field_name(a, "name"));
    s.Project(field_name(a, "price"));
    s.Set(field_name(a, "code"), Str(field_name(b, "code")), eq);
    // Pairs of distinct rows sharing a code: only 1 and 4 both have 'ab'.
    s.And(field_name(a, "id"), Str(field_name(b, "id")), ne);
    old_cursor self(new Item(items.name()));
    self << &s;
    self.orderby(1, asc);
    EXPECT_EQ(Ids(self), (std::vector<int>{1, 4}));
}

TEST_F(LegacyRdbms, ServesAsASession) {
    EXPECT_EQ(testdb::sessionScalar(r, "SELECT COUNT(*) FROM `" + items.name() + "`"),
              std::optional<std::string>("4"));
    // Rdbms is an ASSession, so helpers and ASCursor taking a session accept it.
    ASSession& session = r;
    ASCursor plain(&session);
    Str statement("SELECT id FROM `" + items.name() + "` ORDER BY id");
    plain.Statement(statement);
    EXPECT_EQ(plain.GetAmount(), 4);

    // Built from a parameter map as well.
    Rdbms fromMap(testdb::testParameters(), 0, false);
    old_cursor& c = *ItemCursor([](old_filter& f, int k) { f.Set(field_name(k, "id"), Str("1"), eq); });
    EXPECT_EQ(fromMap.OpenCursor(c), 1);
    EXPECT_EQ(fromMap.CursorBulk(c), 1);
}

// The domain handed to the cursor stays the application's to use as long as the cursor
// lives, whatever statements the cursor describes with domains of its own.
TEST_F(LegacyRdbms, AStatementKeepsTheDomainTheCursorWasGiven) {
    Item* record = new Item(items.name());
    old_cursor c(record);
    c.AssignSession(&r);
    for (const char* columns : {"id, name", "code"}) {
        Str statement("SELECT " + std::string(columns) + " FROM `" + items.name() + "` ORDER BY id");
        // Each statement is described by a domain of the cursor's own rather than by the record it
        // was given.
        c.Statement(statement);
        EXPECT_EQ(c.GetAmount(), 4) << columns;
        ASSERT_NE(c.OwnedDomain(), nullptr);
        EXPECT_NE(c.OwnedDomain(), record) << columns;
        // Only the statement's own columns are projected.
        EXPECT_EQ(c.Project().Attributes().size(), c.OwnedDomain()->size()) << columns;
        record->id = Int(7);
        EXPECT_EQ(int(record->id), 7) << columns;
        EXPECT_EQ(record->size(), 4u) << columns;
        // The unique_ptr frees the detached rows at the end of each round.
        std::unique_ptr<MapBuffer> rows(c.Detach());
    }
}

TEST_F(LegacyRdbms, FetchesIntoADomainAsASessionDoes) {
    Str select("SELECT id, code, name, price FROM `" + items.name() + "` WHERE id = 4");
    // Execute runs the raw statement on the session; Fetch then loads its row into Item and
    // returns 1.
    r.Execute(select);
    Item item(items.name());
    EXPECT_EQ(r.Fetch(item), 1);
    EXPECT_EQ(int(item.id), 4);
    EXPECT_EQ(Text(item.name.getstr()), "fourth");
}

}  // namespace
