// The key of a record statement: which row a statement built from a record's key reaches,
// for null keys and for fixed-width text keys under every collation.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basert/AException.h"
#include "sqlrel/cache/ASCache.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

using testdb::Connection;
using testdb::StatementCounter;
using testdb::TempTable;

namespace {

std::unique_ptr<ASSession> Open() {
    auto params = testdb::testParameters();
    params["AutoCommit"] = "on";
    params["EmulateSequences"] = "no";
    return std::make_unique<ASSession>(params, 0, false);
}

// The text of what f throws, "" when it throws nothing.
std::string Thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const AException& e) {
        return e.what();
    }
    return "";
}

// A record of an integer key and a name, as a cache.
class Row : public ASCache {
  public:
    Row(ASSession* s, const std::string& table, int archive = 0)
        : ASDomain(Str(table.c_str()), Str("Row")), ASSimpleCache(s, archive), ASCache(s, archive) {
        AddColumn(aId, id);
        AddColumn(aName, name);
    }
    ASInt id;
    ASVStr name{20};
    ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key};
    ASAttribute aName{Str("name")};
};

}  // namespace

// A null key has no literal that finds its row: written as its text it read as the key 0 (an
// integer) or as the empty text, and deleted, read or changed that row instead.
TEST(RecordKeys, ANullKeyIsRefusedBeforeAnythingIsSent) {
    TempTable table("id INT PRIMARY KEY, name VARCHAR(20)");
    Connection check;
    check.query("CREATE TABLE `" + table.name() + "Arc` (id INT, name VARCHAR(20))");
    check.query("INSERT INTO `" + table.name() + "` VALUES (0, 'zero'), (1, 'one')");
    auto session = Open();
    Row row(session.get(), table.name(), 1);
    row.id.SetNull();
    row.name = "changed";

    StatementCounter counter(*session);
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"Select", [&] { session->Select(row); }},
        {"Update", [&] { session->Update(row); }},
        {"Delete", [&] { session->Delete(row); }},
        {"SaveQuery", [&] { session->SaveQuery(row, 0); }},
        {"cache Get", [&] { row.Get(-1); }},
        {"cache Put", [&] { row.Put(); }},
        {"cache Delete", [&] { row.Delete(); }},
    };
    for (const auto& operation : operations) {
        row.id.SetNull();
        row.name = "changed";
        const std::string text = Thrown(operation.second);
        EXPECT_NE(text.find("id"), std::string::npos) << operation.first << ": " << text;
        EXPECT_NE(text.find("null"), std::string::npos) << operation.first << ": " << text;
    }
    EXPECT_EQ(counter.count(), 0);

    // A cache read of a key the table does not hold leaves the record null: deleting it then
    // must not delete the row whose key is 0.
    row.id = Int(5);
    row.Get(-1);
    EXPECT_TRUE(row.id.IsNull());
    EXPECT_NE(Thrown([&] { row.Delete(); }), "");
    check.query("DROP TABLE `" + table.name() + "Arc`");
    EXPECT_EQ(check.scalar("SELECT GROUP_CONCAT(id, name ORDER BY id) FROM `" + table.name() + "`"), "0zero,1one");

    // Placeholders carry no value: the renderings with placeholders stay as they were.
    row.id.SetNull();
    EXPECT_EQ(session->DeleteQuery(row, 1), Str("DELETE FROM `") << table.name().c_str() << "` WHERE `id`=:id");
}

// Every key kind whose null state has a text: the refusal names the attribute whichever it is.
TEST(RecordKeys, EveryNullKeyKindIsRefusedByName) {
    auto session = Open();
    struct Keys : ASDomain {
        Keys() : ASDomain(Str("keys"), Str("")) {
            AddColumn(aNumber, number);
            AddColumn(aWide, wide);
            AddColumn(aCode, code);
            AddColumn(aRef, ref);
            AddColumn(aValue, value);
        }
        ASInt number;
        ASInt64 wide;
        ASStr code{4};
        ASGuid ref;
        ASInt value;
        ASAttribute aNumber{Str("number"), Str(""), 0, ASAttribute::Key};
        ASAttribute aWide{Str("wide"), Str(""), 0, ASAttribute::Key};
        ASAttribute aCode{Str("code"), Str(""), 0, ASAttribute::Key};
        ASAttribute aRef{Str("ref"), Str(""), 0, ASAttribute::Key};
        ASAttribute aValue{Str("value")};
    } keys;
    const struct {
        const char* name;
        ASData* value;
    } cases[] = {{"number", &keys.number}, {"wide", &keys.wide}, {"code", &keys.code}, {"ref", &keys.ref}};
    for (const auto& c : cases) {
        keys.number = Int(1);
        keys.wide = Int64(2);
        keys.code = "ab";
        keys.ref = Guid("01234567-89ab-cdef-fedc-ba9876543210");
        keys.value = Int(3);
        c.value->SetNull();
        const std::string text = Thrown([&] { session->UpdateQuery(keys, 0); });
        EXPECT_NE(text.find(std::string("key attribute ") + c.name), std::string::npos) << text;
    }
}

// A CHAR key under a NO PAD collation: the server pads CHAR itself and compares without
// ignoring trailing blanks, so a key sent with the ASStr's pad blanks found no row.
TEST(RecordKeys, AFixedWidthTextKeyMatchesUnderANoPadCollation) {
    TempTable table("code CHAR(12) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin PRIMARY KEY, n INT");
    Connection check;
    auto session = Open();
    class Coded : public ASCache {
      public:
        Coded(ASSession* s, const std::string& t) : ASDomain(Str(t.c_str()), Str("")), ASSimpleCache(s, 0), ASCache(s, 0) {
            AddColumn(aCode, code);
            AddColumn(aN, n);
        }
        ASStr code{48};  // CHAR(12) in utf8mb4, as sqlrel-gen declares it
        ASInt n;
        ASAttribute aCode{Str("code"), Str(""), 0, ASAttribute::Key}, aN{Str("n")};
    } coded(session.get(), table.name());
    coded.code = "M\xc3\xbcller";
    coded.n = Int(1);
    EXPECT_EQ(session->Insert(coded), 1);
    coded.n = Int(2);
    EXPECT_EQ(session->Update(coded), 1);
    coded.n.SetNull();
    EXPECT_EQ(session->Select(coded), 1);
    EXPECT_EQ(int(coded.n), 2);
    coded.Get(-1);  // from the table: nothing is remembered yet
    EXPECT_EQ(int(coded.n), 2);
    coded.Clear();
    coded.code = "M\xc3\xbcller";
    {
        ASCursor cursor(session.get());
        cursor.Where(coded.aCode == coded.code);
        EXPECT_EQ(cursor.Fetch(coded), 1);
    }
    coded.code = "M\xc3\xbcller";
    EXPECT_EQ(session->Delete(coded), 1);
    EXPECT_EQ(check.scalar("SELECT COUNT(*) FROM `" + table.name() + "`"), "0");
}
