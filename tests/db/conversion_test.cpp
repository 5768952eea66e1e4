// Column values the field values cannot hold, identifiers, and doubles, against the test
// server: ASSession::Select and a cursor read every column alike, a value out of range is an
// error naming the column (never NULL or another value), numbers keep their text in every
// locale, and NaN or an infinity never reaches the server.

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASTime.h"
#include "support/TestDb.h"

namespace {

using testing::HasSubstr;

std::map<std::string, std::string> AutoCommit() {
    std::map<std::string, std::string> p = testdb::testParameters();
    p["AutoCommit"] = "on";
    return p;
}

// The text of the AException f throws, "" when it throws nothing.
std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const AException& e) {
        return e.what();
    }
    return "";
}

// A record of an id and one value of type V in column "v", keyed by the id (or by the value).
template <class V, bool ValueIsKey = false>
class Keyed : public ASDomain {
  public:
    template <class... A>
    explicit Keyed(const std::string& table, A... args) : ASDomain(Str(table), Str("")), v(args...) {
        (ValueIsKey ? aV : aId).SetKey(ASAttribute::Key);
        AddColumn(aId, id);
        AddColumn(aV, v);
    }
    ASInt id;
    V v;
    ASAttribute aId{Str("id")}, aV{Str("v")};
};

// Every row through a cursor ordered by id; the error text, "" for none.
template <class D>
std::string CursorError(ASSession& session, D& rec) {
    return Thrown([&] {
        ASCursor c(&session);
        c.Order(ASOrder(Str("")) + rec.aId);
        while (c.Fetch(rec) > 0) {
        }
    });
}

TEST(ServerConversion, IntegersOutsideAnASIntAreErrorsNamingTheColumn) {
    testdb::TempTable t("id INT PRIMARY KEY, v BIGINT");
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() + "` VALUES (1, 2147483647), (2, -2147483647), (3, 2147483648), (4, -2147483648)");
    ASSession session(AutoCommit(), 0, false);
    Keyed<ASInt> rec(t.name());
    rec.id = 1;
    ASSERT_EQ(session.Select(rec), 1);
    EXPECT_EQ(static_cast<int>(rec.v), 2147483647);
    rec.id = 2;
    ASSERT_EQ(session.Select(rec), 1);
    EXPECT_EQ(static_cast<int>(rec.v), -2147483647);
    for (int id : {3, 4}) {
        rec.id = id;
        const std::string e = Thrown([&] { session.Select(rec); });
        EXPECT_THAT(e, HasSubstr("column v "));
        EXPECT_THAT(e, HasSubstr(id == 3 ? "'2147483648'" : "'-2147483648'"));
    }
    const std::string e = CursorError(session, rec);
    EXPECT_THAT(e, HasSubstr("column v "));
    EXPECT_THAT(e, HasSubstr("'2147483648'"));
}

TEST(ServerConversion, TimesOutsideAnASTimeAreErrorsAndTheZeroDateIsNull) {
    testdb::TempTable t("id INT PRIMARY KEY, v DATETIME");
    testdb::Connection db;
    db.query("SET SESSION sql_mode = ''");
    db.query("INSERT INTO `" + t.name() +
             "` VALUES (1, '2038-01-19 03:14:07'), (2, '0000-00-00 00:00:00'), (3, '9999-12-31 23:59:59'), "
             "(4, '2038-01-19 03:14:08'), (5, '1000-01-01 00:00:00')");
    ASSession session(AutoCommit(), 0, false);
    Keyed<ASTime> rec(t.name(), 0);
    rec.id = 1;
    ASSERT_EQ(session.Select(rec), 1);
    EXPECT_EQ(static_cast<int>(rec.v), 2147483647);
    rec.id = 2;
    ASSERT_EQ(session.Select(rec), 1);
    EXPECT_TRUE(rec.v.IsNull());
    for (int id : {3, 4, 5}) {
        rec.id = id;
        const std::string e = Thrown([&] { session.Select(rec); });
        EXPECT_THAT(e, HasSubstr("column v ")) << id;
    }
    const std::string e = CursorError(session, rec);
    EXPECT_THAT(e, HasSubstr("column v "));
    EXPECT_THAT(e, HasSubstr("'9999-12-31 23:59:59'"));
}

// A 16-byte binary identifier is read as its bytes and text that is no identifier is null,
// by the row fetch and by a cursor alike.
TEST(ServerConversion, IdentifiersReadAlikeByFetchAndCursor) {
    testdb::TempTable t("id INT PRIMARY KEY, v BINARY(16) NULL, w CHAR(36) NULL");
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() +
             "` VALUES (1, UNHEX('0123456789ABCDEF0011223344556677'), 'no identifier'), "
             "(2, NULL, '01234567-89ab-cdef-fedc-ba9876543210')");
    ASSession session(AutoCommit(), 0, false);

    class Ids : public ASDomain {
      public:
        explicit Ids(const std::string& table) : ASDomain(Str(table), Str("")) {
            aId.SetKey(ASAttribute::Key);
            AddColumn(aId, id);
            AddColumn(aV, v);
            AddColumn(aW, w);
        }
        ASInt id;
        ASGuid v, w;
        ASAttribute aId{Str("id")}, aV{Str("v")}, aW{Str("w")};
    };
    const char* const expected[2][2] = {{"01234567-89ab-cdef-0011-223344556677", nullptr},
                                        {nullptr, "01234567-89ab-cdef-fedc-ba9876543210"}};
    Ids fetched(t.name()), cursored(t.name());
    ASCursor c(&session);
    c.Order(ASOrder(Str("")) + cursored.aId);
    for (int id = 1; id <= 2; ++id) {
        fetched.id = id;
        ASSERT_EQ(session.Select(fetched), 1);
        ASSERT_EQ(c.Fetch(cursored), id);
        for (const Ids* r : {&fetched, &cursored}) {
            const ASGuid* values[2] = {&r->v, &r->w};
            for (int k = 0; k < 2; ++k) {
                SCOPED_TRACE(testing::Message() << "row " << id << " column " << k << (r == &fetched ? " fetch" : " cursor"));
                if (expected[id - 1][k]) {
                    EXPECT_EQ(std::string(values[k]->getstr().str()), expected[id - 1][k]);
                } else {
                    EXPECT_TRUE(values[k]->IsNull());
                }
            }
        }
    }
}

// Written by the record statements and read back by the row fetch and a cursor, a double
// keeps its value; a predicate with a double selects the right rows. The locale run of
// scripts/test.sh repeats this under a decimal-comma locale.
TEST(ServerConversion, DoublesKeepTheirValueBothWays) {
    testdb::TempTable t("id INT PRIMARY KEY, v DOUBLE");
    ASSession session(AutoCommit(), 0, false);
    Keyed<ASDouble> rec(t.name());
    rec.id = 1;
    rec.v = Double(12.34);
    ASSERT_EQ(session.Insert(rec), 1);
    rec.id = 2;
    rec.v = Double(1.5);
    ASSERT_EQ(session.Insert(rec), 1);
    rec.v = Double(2.25);
    ASSERT_EQ(session.Update(rec), 1);

    testdb::Connection db;
    EXPECT_EQ(db.scalar("SELECT v FROM `" + t.name() + "` WHERE id = 1"), "12.34");
    EXPECT_EQ(db.scalar("SELECT v FROM `" + t.name() + "` WHERE id = 2"), "2.25");

    Keyed<ASDouble> back(t.name());
    back.id = 1;
    ASSERT_EQ(session.Select(back), 1);
    EXPECT_EQ(static_cast<double>(back.v), 12.34);

    ASCursor c(&session);
    c.Project() << back.aId << back.aV;
    c.Where(back.aV < 12.3);
    ASSERT_EQ(c.GetAmount(), 1);
    ASSERT_EQ(c.Fetch(0), 1);
    EXPECT_EQ(static_cast<int>(back.id), 2);
    EXPECT_EQ(static_cast<double>(back.v), 2.25);

    ASCursor all(&session);
    all.Order(ASOrder(Str("")) + back.aId);
    ASSERT_EQ(all.Fetch(back), 1);
    EXPECT_EQ(static_cast<double>(back.v), 12.34);
}

// NaN and the infinities are refused by the record statements before anything is sent.
TEST(ServerConversion, NonFiniteDoublesNeverReachTheServer) {
    testdb::TempTable t("id INT PRIMARY KEY, v DOUBLE");
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() + "` VALUES (1, 1.5)");
    ASSession session(AutoCommit(), 0, false);
    testdb::StatementCounter count(session);
    for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        Keyed<ASDouble> rec(t.name());
        rec.id = 2;
        rec.v = Double(x);
        EXPECT_THROW(session.Insert(rec), AException);
        rec.id = 1;
        EXPECT_THROW(session.Update(rec), AException);

        // A double key: the key condition refuses it.
        Keyed<ASDouble, true> byValue(t.name());
        byValue.id = 1;
        byValue.v = Double(x);
        EXPECT_THROW(session.Delete(byValue), AException);
        EXPECT_THROW(session.Select(byValue), AException);
    }
    EXPECT_EQ(count.count(), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + t.name() + "` WHERE v = 1.5"), "1");
}

}  // namespace
