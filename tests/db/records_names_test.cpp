// Names in statements: a table and columns whose names are keywords or hold blanks, signs and
// quotes go through every kind of statement the library renders, and reach the server as
// those names.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basert/AException.h"
#include "sqlrel/cache/ASCache.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/expr/ASSetter.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/query/ASDeleter.h"
#include "sqlrel/query/ASFilter.h"
#include "sqlrel/query/ASUpdater.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

namespace {

// A name between backquotes, each backquote in it doubled, as the server reads it.
std::string QuotedName(const std::string& name) {
    std::string out = "`";
    for (char c : name) out += c == '`' ? std::string("``") : std::string(1, c);
    return out + "`";
}

// Tables made by the test and dropped at its end, by their quoted names: ScratchObject does not
// double a backquote in a name.
struct DroppedTables {
    testdb::Connection& db;
    std::vector<std::string> names;
    ~DroppedTables() {
        for (const std::string& n : names) db.query("DROP TABLE IF EXISTS " + n);
    }
};

std::map<std::string, std::string> AutoCommit() {
    auto params = testdb::testParameters();
    params["AutoCommit"] = "on";
    params["EmulateSequences"] = "no";
    return params;
}

const char* const kColumns =
    "(`id` INT PRIMARY KEY, `order` INT, `select` VARCHAR(10), `unit price` DOUBLE, `it's` VARCHAR(10), "
    "`a-b` INT, `back``tick` INT, `geo shape` GEOMETRY NULL)";

// The odd record as a cache; `table` may be qualified by the database.
class Odd : public ASCache {
  public:
    Odd(ASSession* s, const std::string& table, int archive = 0)
        : ASDomain(Str(table.c_str()), Str("Odd")), ASSimpleCache(s, archive), ASCache(s, archive) {
        AddColumn(aId, id);
        AddColumn(aOrder, order);
        AddColumn(aSelect, select);
        AddColumn(aPrice, price);
        AddColumn(aIts, its);
        AddColumn(aAB, ab);
        AddColumn(aTick, tick);
        AddColumn(aShape, shape);
    }
    void Set(int i, int o, const char* s, double p, const char* t, int a, int k) {
        id = Int(i);
        order = Int(o);
        select = s;
        price = Double(p);
        its = t;
        ab = Int(a);
        tick = Int(k);
        unsigned char* g = static_cast<unsigned char*>(shape.voidptr());
        const unsigned short length = 5 + 16;
        const std::uint32_t point = 1;
        const double xy[2] = {double(i), 0.5};
        std::memcpy(g, &length, 2);
        g[2] = 1;
        std::memcpy(g + 3, &point, 4);
        std::memcpy(g + 7, xy, 16);
    }
    double ShapeX() const {
        double x = 0;
        std::memcpy(&x, static_cast<const unsigned char*>(shape.voidptr()) + 7, sizeof x);
        return x;
    }

    ASInt id, order, ab, tick;
    ASVStr select{10}, its{10};
    ASDouble price;
    ASGeometry shape{64};
    ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key};
    ASAttribute aOrder{Str("order")}, aSelect{Str("select")}, aPrice{Str("unit price")}, aIts{Str("it's")};
    ASAttribute aAB{Str("a-b")}, aTick{Str("back`tick")}, aShape{Str("geo shape")};
};

class RecordNames : public testing::Test {
  protected:
    std::string Rows() {
        return db.scalar("SELECT GROUP_CONCAT(CONCAT_WS(':', `id`, `order`, `select`, `unit price`, `it's`, `a-b`, "
                         "`back``tick`, ST_X(`geo shape`)) ORDER BY `id` SEPARATOR ' ') FROM `" +
                         name + "`")
            .value_or("");
    }

    testdb::Connection db;
    // A table name with a blank, a sign and a quote of its own.
    std::string name = testdb::uniqueName() + " it's-odd";
    testdb::ScratchObject table{"TABLE", name, kColumns};
    testdb::ScratchObject archive{"TABLE", name + "Arc", kColumns};
    ASSession session{AutoCommit(), 0, false};
};

}  // namespace

TEST_F(RecordNames, RecordStatementsAndCaches) {
    Odd odd(&session, name, 1);
    odd.Set(1, 10, "s1", 2.5, "t1", 100, 7);
    odd.Insert();
    odd.Set(2, 20, "s2", 3.5, "t2", 200, 8);
    EXPECT_EQ(session.Insert(odd), 1);
    EXPECT_EQ(Rows(), "1:10:s1:2.5:t1:100:7:1 2:20:s2:3.5:t2:200:8:2");

    odd.Clear();
    odd.id = Int(2);
    odd.Get(-1);
    EXPECT_EQ(int(odd.ab), 200);
    EXPECT_EQ(std::string(odd.its.str()), "t2");
    EXPECT_EQ(odd.ShapeX(), 2);
    odd.ab = Int(201);
    odd.Put();  // archives the row first
    EXPECT_EQ(db.scalar("SELECT `a-b` FROM `" + name + "Arc` WHERE `id`=2"), "200");
    odd.id = Int(1);
    odd.Delete();
    EXPECT_EQ(Rows(), "2:20:s2:3.5:t2:201:8:2");

    // The whole table through a cursor.
    EXPECT_EQ(odd.PreFetch(), 1);
    odd.Get(0);
    EXPECT_EQ(int(odd.ab), 201);
    EXPECT_EQ(int(odd.tick), 8);
}

// A table named with its database: each part is its own name.
TEST_F(RecordNames, AQualifiedTableName) {
    Odd odd(&session, testdb::dsnParts().database + "." + name);
    odd.Set(3, 30, "s3", 4.5, "t3", 300, 9);
    EXPECT_EQ(session.Insert(odd), 1);
    odd.SetNull();
    odd.id = Int(3);
    EXPECT_EQ(session.Select(odd), 1);
    EXPECT_EQ(int(odd.ab), 300);
    odd.ab = Int(301);
    EXPECT_EQ(session.Update(odd), 1);
    Str save = session.SaveQuery(odd, 0);
    EXPECT_EQ(session.Execute(save), 1);
    EXPECT_EQ(db.scalar("SELECT `a-b` FROM `" + name + "Arc`"), "301");
    EXPECT_EQ(session.Delete(odd), 1);
    EXPECT_EQ(Rows(), "");
}

TEST_F(RecordNames, CursorsUpdatersDeletersAndSubQueries) {
    Odd odd(&session, name);
    odd.Set(1, 10, "s1", 2.5, "t1", 100, 7);
    session.Insert(odd);
    odd.Set(2, 20, "s2", 3.5, "t2", 200, 8);
    session.Insert(odd);

    {
        // Every column through a cursor's projection, condition and order.
        ASCursor cursor(&session);
        cursor.Where(odd.aOrder > 5 && odd.aIts != "none");
        cursor.Order(-odd.aAB);
        odd.SetNull();
        std::vector<std::string> read;
        while (cursor.Fetch(odd))
            read.push_back(std::to_string(int(odd.ab)) + "/" + odd.select.str() + "/" + std::to_string(int(odd.tick)) +
                           "/" + std::to_string(odd.ShapeX()));
        EXPECT_EQ(read, (std::vector<std::string>{"200/s2/8/2.000000", "100/s1/7/1.000000"}));
    }
    {
        // An aggregate and its implicit grouping.
        ASCursor cursor(&session);
        cursor.Project() << odd.aSelect << odd.aPrice.Sum();
        cursor.Where(odd.aId == 1);
        odd.select.SetNull();
        ASSERT_EQ(cursor.Fetch(), 1);
        EXPECT_EQ(std::string(odd.select.str()), "s1");
        EXPECT_EQ(double(odd.price), 2.5);
    }

    ASExpression plus = odd.aAB + 1;
    ASUpdater up(odd.aAB.Set(plus));
    up.Where(odd.aOrder == 20);
    EXPECT_EQ(up.Execute(&session), 1);
    EXPECT_EQ(Rows(), "1:10:s1:2.5:t1:100:7:1 2:20:s2:3.5:t2:201:8:2");

    // A sub-query, which renders its tables without a cursor's session, on the archive table.
    Odd other(&session, name + "Arc");
    other.Set(5, 50, "s2", 0, "", 0, 0);
    session.Insert(other);
    ASFilter second;
    second.Where(other.aSelect == "s2");
    ASDeleter del(odd);
    del.Where(odd.aId == 1 && second.Exists());
    EXPECT_EQ(del.Execute(&session), 1);
    EXPECT_EQ(Rows(), "2:20:s2:3.5:t2:201:8:2");
}

// A table whose name holds a backquote, a keyword and a blank, and columns named with a dot, a
// backquote, a keyword and a leading blank: every statement kind reaches them.
TEST(RecordNamesOdd, BackquotesDotsAndBlanksInEveryStatementKind) {
    testdb::Connection db;
    const std::string name = testdb::uniqueName() + "`from where";
    DroppedTables tables{db, {QuotedName(name), QuotedName(name + "Arc")}};
    for (const std::string& t : tables.names)
        db.query("CREATE TABLE " + t +
                 " (`k.e``y` INT PRIMARY KEY, `x.y` INT, `from` VARCHAR(10), ` lead` INT)");
    ASSession session{AutoCommit(), 0, false};

    class Row : public ASCache {
      public:
        Row(ASSession* s, const std::string& t)
            : ASDomain(Str(t.c_str()), Str("Row")), ASSimpleCache(s, 1), ASCache(s, 1) {
            AddColumn(aKey, key);
            AddColumn(aXY, xy);
            AddColumn(aFrom, from);
            AddColumn(aLead, lead);
        }
        ASInt key, xy, lead;
        ASVStr from{10};
        ASAttribute aKey{Str("k.e`y"), Str(""), 0, ASAttribute::Key};
        ASAttribute aXY{Str("x.y")}, aFrom{Str("from")}, aLead{Str(" lead")};
    } row(&session, name);
    auto rows = [&] {
        return db
            .scalar(
                "SELECT GROUP_CONCAT(CONCAT_WS(':', `k.e``y`, `x.y`, `from`, ` lead`) ORDER BY `k.e``y`) "
                "FROM " +
                QuotedName(name))
            .value_or("");
    };

    // Record statements and the cache, archiving before a change.
    for (int k = 1; k <= 3; ++k) {
        row.SetNull();
        row.key = Int(k);
        row.xy = Int(10 * k);
        row.from = ("f" + std::to_string(k)).c_str();
        row.lead = Int(100 * k);
        row.Insert();
    }
    EXPECT_EQ(rows(), "1:10:f1:100,2:20:f2:200,3:30:f3:300");
    row.Clear();
    row.key = Int(2);
    row.Get(-1);
    EXPECT_EQ(int(row.lead), 200);
    row.Clear();
    row.key = Int(3);
    EXPECT_EQ(session.Select(row), 1);
    EXPECT_EQ(std::string(row.from.str()), "f3");
    row.xy = Int(31);
    row.Put();
    EXPECT_EQ(db.scalar("SELECT `x.y` FROM " + QuotedName(name + "Arc")), "30");
    row.SetNull();
    row.key = Int(1);
    EXPECT_EQ(session.Delete(row), 1);
    EXPECT_EQ(rows(), "2:20:f2:200,3:31:f3:300");
    EXPECT_EQ(row.PreFetch(), 2);

    // A cursor's projection, condition, order and aggregate.
    {
        ASCursor cursor(&session);
        cursor.Where(row.aXY > 5 && row.aFrom != "none" && row.aLead >= 0);
        cursor.Order(-row.aKey);
        std::vector<int> keys;
        while (cursor.Fetch(row)) keys.push_back(int(row.key));
        EXPECT_EQ(keys, (std::vector<int>{3, 2}));
    }
    {
        ASCursor cursor(&session);
        cursor.Project() << row.aFrom << row.aLead.Sum();
        cursor.Where(row.aKey == 2);
        ASSERT_EQ(cursor.Fetch(), 1);
        EXPECT_EQ(int(row.lead), 200);
    }
    // Set-based statements.
    ASExpression plus = row.aLead + 1;
    ASUpdater up(row.aLead.Set(plus));
    up.Where(row.aXY == 20);
    EXPECT_EQ(up.Execute(&session), 1);
    ASDeleter del(row);
    del.Where(row.aFrom == "f3");
    EXPECT_EQ(del.Execute(&session), 1);
    EXPECT_EQ(rows(), "2:20:f2:201");
}

// Names that begin or end with a backquote, or are nothing but backquotes, for the table (and
// its archive, whose tail follows the mark) and for the key and value columns: each record
// statement reaches its one row of the table meant, and no other row or table.
TEST(RecordNamesOdd, BackquotesAtTheStartTheEndAndAloneInEveryRecordStatement) {
    struct Names {
        const char* table;  // after a unique prefix, or before it when it leads
        bool leads;
        const char* key;
        const char* value;
    };
    const Names cases[] = {
        {"`", true, "`k", "v`"},
        {"`", false, "``", "`"},
        {"``x``", false, "`k``", "``"},
        {"x`` `y", false, "k` y", "` v"},
    };
    testdb::Connection db;
    ASSession session{AutoCommit(), 0, false};
    for (const Names& c : cases) {
        const std::string name =
            c.leads ? std::string(c.table) + testdb::uniqueName() : testdb::uniqueName() + c.table;
        SCOPED_TRACE(name + " (" + c.key + ", " + c.value + ")");
        DroppedTables tables{db, {QuotedName(name), QuotedName(name + "Arc")}};
        for (const std::string& t : tables.names)
            db.query("CREATE TABLE " + t + " (" + QuotedName(c.key) + " INT PRIMARY KEY, " + QuotedName(c.value) + " VARCHAR(10))");
        db.query("INSERT INTO " + QuotedName(name) + " VALUES (2, 'other')");

        class Row : public ASDomain {
          public:
            Row(const std::string& t, const char* key, const char* value)
                : ASDomain(Str(t.c_str()), Str("")), aKey(Str(key), Str(""), 0, ASAttribute::Key), aValue(Str(value)) {
                AddColumn(aKey, k);
                AddColumn(aValue, v);
            }
            ASInt k;
            ASVStr v{10};
            ASAttribute aKey, aValue;
        } row(name, c.key, c.value);
        auto rows = [&](const std::string& t) {
            return db
                .scalar("SELECT GROUP_CONCAT(CONCAT_WS(':', " + QuotedName(c.key) + ", " + QuotedName(c.value) + ") ORDER BY " +
                        QuotedName(c.key) + ") FROM " + QuotedName(t))
                .value_or("");
        };

        row.k = Int(1);
        row.v = "one";
        EXPECT_EQ(session.Insert(row), 1);
        row.v.SetNull();
        EXPECT_EQ(session.Select(row), 1);
        EXPECT_EQ(std::string(row.v.str()), "one");
        row.v = "uno";
        EXPECT_EQ(session.Update(row), 1);
        Str save = session.SaveQuery(row, 0);
        EXPECT_EQ(session.Execute(save), 1);
        EXPECT_EQ(rows(name + "Arc"), "1:uno");
        EXPECT_EQ(rows(name), "1:uno,2:other");
        EXPECT_EQ(session.Delete(row), 1);
        EXPECT_EQ(rows(name), "2:other");
    }
}
