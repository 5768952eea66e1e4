// Record caches against the test server: reads answered from memory or from the table,
// order and bounds of the remembered records, whole-table loads, writes through to the
// table, the archive copy, read-only refusals, read-only reads and the diagnostic lines.
// The caches own copies of their records; the sanitizer run fails on a leak or double free.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/RealBlob.h"
#include "basert/Str.h"
#include "sqlrel/cache/ASCache.h"
#include "sqlrel/cache/ASInsertableCache.h"
#include "sqlrel/cache/ASSimpleCache.h"
#include "sqlrel/cache/ASUpdatableCache.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASRealBlob.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// A session on the test server that commits every statement, so that the test's own
// connection sees the cache's writes and is never held up by its row locks.
// The connection lines a session writes at debug level 2 and more are not shown.
std::unique_ptr<ASSession> OpenSession(int debugLevel = 0) {
    // Parameters of the shared test server, changed only where the cache tests need it.
    auto params = testdb::testParameters();
    params["AutoCommit"] = "on";
    params["EmulateSequences"] = "no";
    // Whatever the session writes to stderr while connecting is captured and discarded, so
    // captures made later in a test start after it.
    testing::internal::CaptureStderr();
    auto s = std::make_unique<ASSession>(params, debugLevel, false);
    testing::internal::GetCapturedStderr();
    return s;
}

// The text of what f throws, "" when it throws nothing.
std::string Thrown(const std::function<void()>& f) {
    // Only AException is caught. Any other exception leaves this helper and fails the test.
    try {
        f();
    } catch (const AException& e) {
        return e.what();
    }
    return "";
}

// Statements the session executed since the last call (or since the counter was made).
std::int64_t Step(testdb::StatementCounter& count) {
    // Reading and resetting together makes each call count only the statements since the previous
    // call, so a test can assert 0 for a read answered from memory.
    const std::int64_t n = count.count();
    count.reset();
    return n;
}

// Columns of every value kind a copy domain rebuilds, declared into a cache's domain.
const char* const kItemColumns =
    "id INT, name VARCHAR(20), code CHAR(4), qty BIGINT, price DOUBLE, created DATETIME, data LONGBLOB";

struct ItemColumns {
    // Columns are added in table order. The read-only test expects the SELECT list in exactly this
    // order.
    void Declare(ASDomain& d) {
        d.AddColumn(aId, id);
        d.AddColumn(aName, name);
        d.AddColumn(aCode, code);
        d.AddColumn(aQty, qty);
        d.AddColumn(aPrice, price);
        d.AddColumn(aCreated, created);
        d.AddColumn(aData, data);
    }

    // Builds the text from pointer and size, so a blob with a NUL byte inside keeps all its bytes.
    std::string Data() const {
        return data.IsNull() ? std::string("<null>")
                             : std::string(static_cast<const char*>(data.voidptr()), data.GetSize());
    }

    ASInt id;
    ASVStr name{20};
    ASStr code{4};
    ASInt64 qty;
    ASDouble price;
    ASTime created{0};
    ASRealBlob data{0};

    // Only id carries the Key flag, so reads look a record up by id alone.
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
    ASAttribute aName{Str("name"), Str("Name"), 0, 0};
    ASAttribute aCode{Str("code"), Str("Code"), 0, 0};
    ASAttribute aQty{Str("qty"), Str("Qty"), 0, 0};
    ASAttribute aPrice{Str("price"), Str("Price"), 0, 0};
    ASAttribute aCreated{Str("created"), Str("Created"), 0, 0};
    ASAttribute aData{Str("data"), Str("Data"), 0, 0};
};

// ASDomain and ASSimpleCache appear in the constructor although neither is a direct base, which
// C++ allows only for virtual bases. The most-derived class therefore constructs them, passing the
// same session and archive flag as to ASCache.
class Item : public ItemColumns, public ASCache {
  public:
    Item(ASSession* s, const std::string& table)
        : ASDomain(Str(table), Str("Item")), ASSimpleCache(s, 0), ASCache(s, 0) {
        // Columns are declared in the body, after every base exists, binding the attributes to
        // this class's value members.
        Declare(*this);
    }
};

// A cache for reading only. The caching-switch test uses it.
class SimpleItem : public ItemColumns, public ASSimpleCache {
  public:
    SimpleItem(ASSession* s, const std::string& table)
        : ASDomain(Str(table), Str("Item")), ASSimpleCache(s, 0) {
        Declare(*this);
    }
};

// A two-column record for the writing caches.
struct PairColumns {
    void Declare(ASDomain& d) {
        d.AddColumn(aId, id);
        d.AddColumn(aName, name);
    }
    // Sets both the key and the name of the current record before a write.
    void Set(int i, const char* n) {
        id = Int(i);
        name = n;
    }

    ASInt id;
    ASVStr name{20};
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
    ASAttribute aName{Str("name"), Str("Name"), 0, 0};
};

// An archive value of 1 turns on the archive copy. The archive tests look for it in the table
// named after this one with Arc appended.
class Pair : public PairColumns, public ASCache {
  public:
    Pair(ASSession* s, const std::string& table, int archive = 0)
        : ASDomain(Str(table), Str("Pair")), ASSimpleCache(s, archive), ASCache(s, archive) {
        Declare(*this);
    }
};

// Inserts and deletes without the full cache. Its test shows that Size still counts what it wrote.
class InsertablePair : public PairColumns, public ASInsertableCache {
  public:
    InsertablePair(ASSession* s, const std::string& table)
        : ASDomain(Str(table), Str("Pair")), ASSimpleCache(s, 0), ASInsertableCache(s, 0) {
        Declare(*this);
    }
};

// Reads and updates without the full cache.
class UpdatablePair : public PairColumns, public ASUpdatableCache {
  public:
    UpdatablePair(ASSession* s, const std::string& table)
        : ASDomain(Str(table), Str("Pair")), ASSimpleCache(s, 0), ASUpdatableCache(s, 0) {
        Declare(*this);
    }
};

const char* const kPairColumns = "id INT, name VARCHAR(20)";

// The names in the table, by id, in id order ("<null>" for NULL).
std::vector<std::string> Rows(const std::string& table) {
    testdb::Connection c;
    std::vector<std::string> out;
    for (const auto& row : c.rows("SELECT id, name FROM `" + table + "` ORDER BY id, name"))
        out.push_back(row[0].value_or("<null>") + ":" + row[1].value_or("<null>"));
    return out;
}

// An archive table beside a table, dropped at the end.
testdb::ScratchObject ArchiveTable(const std::string& table) {
    // The name is the cache's table name with Arc appended, the table that archive-mode caches
    // copy into, and it has the same two columns.
    return testdb::ScratchObject("TABLE", table + "Arc", std::string("(") + kPairColumns + ") ENGINE=InnoDB");
}

// The session pointer as the stream prints it, the form that follows SESSION in the level-3
// diagnostic lines.
std::string SessionAddress(const ASSession* s) {
    std::ostringstream o;
    o << static_cast<const void*>(s);
    return o.str();
}

// Rows go in as keys 30, 10, 20, out of key order, so the tests can show that the cache keeps its
// own order.
void FillItems(const std::string& table) {
    testdb::Connection c;
    c.query("INSERT INTO `" + table +
            "` VALUES (30, 'cherry', 'c', 3, 3.5, '2005-03-03 00:00:00', 'ccc'), "
            "(10, 'apple', 'a', 1, 1.5, '2005-03-01 00:00:00', 'aaa'), "
            "(20, 'berry', 'b', 2, 2.5, '2005-03-02 00:00:00', 'bbb')");
}

// ---------------------------------------------------------------------------------------
// Reading

TEST(CacheRead, MissReadsAndRemembersThenHitExecutesNothingAndRestoresEveryField) {
    testdb::TempTable t(kItemColumns);
    testdb::Connection c;
    // Inside the quoted SQL literal, the C++ text '\\0' reaches the server as a backslash and a
    // zero, which the server reads as a NUL byte. The stored blob is x, NUL, y: three bytes,
    // checked below.
    c.query("INSERT INTO `" + t.name() +
            "` VALUES (1, 'apple', 'ab', 42, 2.5, '2005-03-01 12:34:56', 'x\\0y')");
    auto s = OpenSession();
    Item item(s.get(), t.name());
    // Made after the session and the cache, so their setup statements are not counted.
    testdb::StatementCounter count(*s);

    item.id = Int(1);
    // Get(-1) looks up the current key. A miss reads the row in one statement and remembers a
    // copy.
    item.Get(-1);
    EXPECT_EQ(Step(count), 1);
    EXPECT_EQ(item.Size(), 1);
    EXPECT_EQ(std::string(item.name.str()), "apple");

    // The table changes behind the cache's back, the current record is scribbled over.
    c.query("UPDATE `" + t.name() + "` SET name = 'pear', qty = 7 WHERE id = 1");
    item.name = "junk";
    item.code = "zz";
    item.qty = Int64(0);
    item.price = Double(0.0);
    item.created = 0;
    item.data = RealBlob(2, "zz", RealBlob::Copy);
    // A hit: nothing is executed, and the table's new 'pear' and 7 are not seen. Every field
    // overwritten above is restored from the remembered copy.
    item.Get(-1);
    EXPECT_EQ(Step(count), 0);
    EXPECT_EQ(static_cast<int>(item.id), 1);
    EXPECT_EQ(std::string(item.name.str()), "apple");
    // The four-wide fixed text comes back padded with spaces to its width.
    EXPECT_EQ(std::string(item.code.str()), "ab  ");
    EXPECT_EQ(static_cast<long long>(item.qty), 42);
    EXPECT_EQ(static_cast<double>(item.price), 2.5);
    EXPECT_EQ(std::string(item.created.getstr().str()), "2005-03-01 12:34:56");
    EXPECT_EQ(item.Data(), std::string("x\0y", 3));
    EXPECT_EQ(item.Size(), 1);
}

TEST(CacheRead, AHitKeepsNullColumnsNull) {
    testdb::TempTable t(kItemColumns);
    testdb::Connection c;
    c.query("INSERT INTO `" + t.name() + "` VALUES (1, NULL, NULL, NULL, NULL, NULL, NULL)");
    auto s = OpenSession();
    Item item(s.get(), t.name());
    testdb::StatementCounter count(*s);
    item.id = Int(1);
    item.Get(-1);  // a miss: read and remembered
    item.name = "junk";
    item.code = "zz";
    item.qty = Int64(5);
    // This hit follows after fields were set to non-null values. Each must return to NULL,
    // including the fields left untouched.
    item.Get(-1);  // a hit
    EXPECT_EQ(Step(count), 1);
    EXPECT_TRUE(item.name.IsNull());
    EXPECT_TRUE(item.code.IsNull());
    EXPECT_TRUE(item.qty.IsNull());
    EXPECT_TRUE(item.price.IsNull());
    EXPECT_TRUE(item.created.IsNull());
    EXPECT_TRUE(item.data.IsNull());
}

TEST(CacheRead, WithCachingOffEveryReadGoesToTheTableAndNothingIsRemembered) {
    testdb::TempTable t(kItemColumns);
    testdb::Connection c;
    c.query("INSERT INTO `" + t.name() + "` (id, name) VALUES (1, 'apple')");
    auto s = OpenSession();
    SimpleItem item(s.get(), t.name());
    // Switched off before the counter exists, so Size stays 0 after each read.
    item.CacheOff();
    testdb::StatementCounter count(*s);

    item.id = Int(1);
    item.Get(-1);
    EXPECT_EQ(Step(count), 1);
    EXPECT_EQ(std::string(item.name.str()), "apple");
    EXPECT_EQ(item.Size(), 0);

    // Without caching, the second read executes again and sees the change made on the other
    // connection.
    c.query("UPDATE `" + t.name() + "` SET name = 'pear' WHERE id = 1");
    item.Get(-1);
    EXPECT_EQ(Step(count), 1);
    EXPECT_EQ(std::string(item.name.str()), "pear");
    EXPECT_EQ(item.Size(), 0);

    // Switched on again, the next read is remembered.
    item.CacheOn();
    // id is still 1 from the reads above, so this read goes to the table and is kept.
    item.Get(-1);
    EXPECT_EQ(item.Size(), 1);
}

TEST(CacheRead, UnknownKeyLeavesEveryFieldNullAndRemembersNothing) {
    testdb::TempTable t(kItemColumns);
    FillItems(t.name());
    auto s = OpenSession();
    Item item(s.get(), t.name());
    item.id = Int(99);
    item.name = "junk";
    item.code = "zz";
    item.qty = Int64(5);
    item.price = Double(1.0);
    item.created = 100;
    item.data = RealBlob(2, "zz", RealBlob::Copy);

    // Key 99 is not in the table. The whole current record, key included, becomes NULL and nothing
    // is remembered.
    item.Get(-1);
    EXPECT_TRUE(item.id.IsNull());
    EXPECT_TRUE(item.name.IsNull());
    EXPECT_TRUE(item.code.IsNull());
    EXPECT_TRUE(item.qty.IsNull());
    EXPECT_TRUE(item.price.IsNull());
    EXPECT_TRUE(item.created.IsNull());
    EXPECT_TRUE(item.data.IsNull());
    EXPECT_EQ(item.Size(), 0);
}

TEST(CacheRead, GetByIndexFollowsKeyOrderFromMemoryAndIsNullPastTheEnd) {
    testdb::TempTable t(kItemColumns);
    FillItems(t.name());
    auto s = OpenSession();
    Item item(s.get(), t.name());

    // An index into an empty cache gives a null record.
    item.Get(0);  // nothing known yet
    EXPECT_TRUE(item.id.IsNull());

    // Read in the order 30, 10, 20; the indexes below still return 10, 20, 30.
    for (int id : {30, 10, 20}) {
        item.id = Int(id);
        item.Get(-1);
    }
    ASSERT_EQ(item.Size(), 3);

    testdb::StatementCounter count(*s);
    const std::vector<std::pair<int, std::string>> expected = {{10, "apple"}, {20, "berry"}, {30, "cherry"}};
    for (int i = 0; i < 3; ++i) {
        item.Get(i);
        EXPECT_EQ(static_cast<int>(item.id), expected[i].first) << i;
        EXPECT_EQ(std::string(item.name.str()), expected[i].second) << i;
    }
    EXPECT_EQ(Step(count), 0);

    // Index Size() is one past the last record: the fields become null, and no statement runs.
    item.Get(item.Size());
    EXPECT_TRUE(item.id.IsNull());
    EXPECT_TRUE(item.name.IsNull());
    EXPECT_TRUE(item.data.IsNull());
    EXPECT_EQ(item.Size(), 3);

    // The domain argument is not consulted: the key is the cache's own current record.
    ASDomain other;
    item.id = Int(20);
    // Looked up by item's own id, 20, not by anything in other.
    item.Get(other);
    EXPECT_EQ(std::string(item.name.str()), "berry");
    EXPECT_EQ(Step(count), 0);
}

TEST(CacheRead, PreFetchLoadsTheWholeTableCountingEqualKeysOnceWhateverTheCachingFlag) {
    testdb::TempTable t(kItemColumns);
    testdb::Connection c;
    // Two rows share id 2, with names b and c; which of them the cache keeps is not asserted.
    c.query("INSERT INTO `" + t.name() +
            "` (id, name, data) VALUES (3, 'd', 'dd'), (1, 'a', NULL), (2, 'b', 'bb'), (2, 'c', 'cc')");
    auto s = OpenSession();
    Item item(s.get(), t.name());
    testdb::StatementCounter count(*s);

    // One statement reads the whole table. The return value and Size count distinct keys, 3, not
    // the 4 rows.
    EXPECT_EQ(item.PreFetch(), 3);
    EXPECT_EQ(Step(count), 1);
    EXPECT_EQ(item.Size(), 3);
    // Index order is key order: index 0 is id 1 and index 2 is id 3.
    item.Get(0);
    EXPECT_EQ(static_cast<int>(item.id), 1);
    EXPECT_EQ(std::string(item.name.str()), "a");
    EXPECT_TRUE(item.data.IsNull());
    item.Get(2);
    EXPECT_EQ(static_cast<int>(item.id), 3);
    EXPECT_EQ(item.Data(), "dd");

    // Answered from memory after the load.
    count.reset();
    item.id = Int(3);
    item.Get(-1);
    EXPECT_EQ(Step(count), 0);
    EXPECT_EQ(std::string(item.name.str()), "d");

    // A second load starts from an empty cache; with caching off it still fills it.
    item.CacheOff();
    // Switching caching off empties the cache at once.
    EXPECT_EQ(item.Size(), 0);
    // PreFetch fills the cache even with caching off.
    EXPECT_EQ(item.PreFetch(), 3);
    EXPECT_EQ(item.Size(), 3);
}

TEST(CacheRead, CacheOffEmptiesTheCacheAndNullsTheCurrentRecord) {
    testdb::TempTable t(kItemColumns);
    FillItems(t.name());
    auto s = OpenSession();
    Item item(s.get(), t.name());
    ASSERT_EQ(item.PreFetch(), 3);
    item.Get(1);
    ASSERT_FALSE(item.id.IsNull());

    // Switching off forgets every record and nulls the current one, which index 1 had loaded.
    item.CacheOff();
    EXPECT_EQ(item.Size(), 0);
    EXPECT_TRUE(item.id.IsNull());
    EXPECT_TRUE(item.name.IsNull());
}

TEST(CacheRead, ReadOnlyGetsLeaveOutTheRowLockAndRestoreTheSessionAlsoWhenTheReadFails) {
    testdb::TempTable t(kItemColumns);
    FillItems(t.name());
    // At debug level 2 the session prints each executed statement, which is how the FOR UPDATE
    // suffix is checked here.
    auto s = OpenSession(2);
    Item item(s.get(), t.name());
    // The SELECT lists the columns in declaration order, quoted with backticks; the key value
    // follows as a quoted literal.
    const std::string select =
        "SELECT `id`, `name`, `code`, `qty`, `price`, `created`, `data` FROM `" + t.name() + "` WHERE `id`=";

    // Through the base class's slots, as an application holding an ASSimpleCache& calls it.
    ASSimpleCache& simple = item;
    testing::internal::CaptureStderr();
    item.id = Int(10);
    // By default a read locks its row with FOR UPDATE.
    simple.Get(-1);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr(select + "'10' FOR UPDATE\n"));

    // With read-only gets, the SELECT has no FOR UPDATE, and afterwards the session is writable
    // again.
    item.SetReadOnlyGets(1);
    testing::internal::CaptureStderr();
    item.id = Int(20);
    // The overload taking a domain, called through the base reference, reads the same way.
    simple.Get(item);
    out = testing::internal::GetCapturedStderr();
    EXPECT_THAT(out, HasSubstr(select + "'20'\n"));
    EXPECT_THAT(out, Not(HasSubstr("'20' FOR UPDATE")));
    EXPECT_EQ(s->IsReadOnly(), 0);
    EXPECT_EQ(std::string(item.name.str()), "berry");

    // A read that fails leaves the session writable as well.
    Item missing(s.get(), testdb::uniqueName());
    missing.SetReadOnlyGets(1);
    missing.id = Int(1);
    testing::internal::CaptureStderr();
    EXPECT_THROW(missing.Get(-1), AException);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s->IsReadOnly(), 0);

    // Clearing switches read-only gets off.
    item.Clear();
    EXPECT_EQ(item.ReadOnlyGets(), 0);
    EXPECT_EQ(item.Size(), 0);
}

TEST(CacheRead, DiagnosticLinesAtDebugLevelThreeOnly) {
    testdb::TempTable t(kPairColumns);
    testdb::Connection c;
    c.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple')");

    {
        // At level 2 executed statements are printed, but no cache command lines.
        auto s = OpenSession(2);
        Pair pair(s.get(), t.name());
        testing::internal::CaptureStderr();
        pair.id = Int(1);
        pair.Get(-1);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_THAT(out, HasSubstr("EXECUTE SELECT"));
        EXPECT_THAT(out, Not(HasSubstr("CACHE COMMAND")));
    }

    auto s = OpenSession(3);
    Pair pair(s.get(), t.name());
    // Level-3 lines start with SESSION and the session's address.
    const std::string session = "SESSION " + SessionAddress(s.get()) + " ";

    testing::internal::CaptureStderr();
    pair.id = Int(1);
    pair.Get(-1);  // read from the table
    std::string out = testing::internal::GetCapturedStderr();
    // A GET line lists the key. The record read from the table follows, each value ending in a
    // full stop.
    EXPECT_THAT(out, HasSubstr(session + "CACHE COMMAND-> GET\n\tid\t1\n\n"));
    EXPECT_THAT(out, HasSubstr("\tid\t1.\n\tname\tapple.\n\n"));

    testing::internal::CaptureStderr();
    pair.Get(-1);  // from memory
    // A hit prints only the command line, since no statement runs.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), session + "CACHE COMMAND-> GET\n\tid\t1\n\n");

    testing::internal::CaptureStderr();
    // An INSERT line lists every column with the same full stops. PUT and DELETE lines list values
    // without them, and DELETE lists only the key.
    pair.Set(2, "kiwi");
    pair.Insert();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr(session + "CACHE COMMAND-> INSERT\n\tid\t2.\n\tname\tkiwi.\n\n"));

    testing::internal::CaptureStderr();
    pair.name = "lime";
    pair.Put();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr(session + "CACHE COMMAND-> PUT\n\tid\t2\n\tname\tlime\n\n"));

    testing::internal::CaptureStderr();
    // The current record still holds key 2 from the insert.
    pair.Delete();
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr(session + "CACHE COMMAND-> DELETE\n\tid\t2\n\n"));
}

// A three-column record whose key columns are chosen per test: integer keys, text keys and
// mixed ones take different ways to the remembered copy.
class Keyed : public ASCache {
  public:
    // Each attribute gets the key flag the test passes, so one class covers integer, text and
    // mixed keys.
    Keyed(ASSession* s, const std::string& table, int keyA, int keyB, int keyName)
        : ASDomain(Str(table), Str("Keyed")), ASSimpleCache(s, 0), ASCache(s, 0) {
        aA.SetKey(keyA);
        aB.SetKey(keyB);
        aName.SetKey(keyName);
        AddColumn(aA, a);
        AddColumn(aB, b);
        AddColumn(aName, name);
    }
    void SetKeys(int x, int y, const char* n) {
        a = Int(x);
        b = Int(y);
        name = n;
    }

    ASInt a;
    ASInt b;
    ASVStr name{20};
    ASAttribute aA{Str("a"), Str("A"), 0, 0};
    ASAttribute aB{Str("b"), Str("B"), 0, 0};
    ASAttribute aName{Str("name"), Str("Name"), 0, 0};
};

TEST(CacheKeys, EveryKeyShapeFindsItsRecordsAndForgetsAndReplacesThemInStep) {
    // The flag value marking the columns that form the key.
    const int k = ASAttribute::Key;
    struct Shape {
        const char* what;
        int keyA, keyB, keyName;
    };
    const Shape shapes[] = {
        {"one integer", k, 0, 0},   {"two integers", k, k, 0},         {"text", 0, 0, k},
        {"integer and text", 0, k, k}, {"integers and text", k, k, k},
    };
    // A fresh table, session and cache for each shape, so the shapes share no remembered records.
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        testdb::TempTable t("a INT, b INT, name VARCHAR(20)");
        testdb::Connection c;
        c.query("INSERT INTO `" + t.name() + "` VALUES (1, 20, 'x'), (2, 10, 'y'), (3, 30, 'z')");
        auto s = OpenSession();
        Keyed rec(s.get(), t.name(), shape.keyA, shape.keyB, shape.keyName);
        // All three rows are loaded. Each row differs from the others in every column, so any key
        // shape tells the three records apart.
        ASSERT_EQ(rec.PreFetch(), 3);
        testdb::StatementCounter count(*s);

        const struct {
            int a, b;
            const char* name;
        } rows[] = {{1, 20, "x"}, {2, 10, "y"}, {3, 30, "z"}};
        for (const auto& r : rows) {
            rec.SetKeys(r.a, r.b, r.name);
            rec.Get(-1);
            EXPECT_EQ(static_cast<int>(rec.a), r.a);
            EXPECT_EQ(static_cast<int>(rec.b), r.b);
            EXPECT_EQ(std::string(rec.name.str()), r.name);
        }
        EXPECT_EQ(Step(count), 0);

        // A forgotten record is read from the table again (and is gone from it).
        rec.SetKeys(2, 10, "y");
        rec.Delete();
        EXPECT_EQ(Step(count), 1);
        rec.SetKeys(2, 10, "y");
        rec.Get(-1);
        EXPECT_EQ(Step(count), 1);
        EXPECT_TRUE(rec.a.IsNull());
        EXPECT_EQ(rec.Size(), 2);

        // Inserted again through the cache, it is known at once; a second insert replaces it.
        rec.SetKeys(2, 10, "y");
        // Two inserts of the same key leave one copy, because the second replaces the first, so
        // Size returns to 3 rather than 4.
        rec.Insert();
        rec.Insert();
        EXPECT_EQ(rec.Size(), 3);
        // Discards the count of the two inserts.
        Step(count);
        rec.SetKeys(2, 10, "y");
        rec.Get(-1);
        EXPECT_EQ(Step(count), 0);
        EXPECT_EQ(static_cast<int>(rec.b), 10);

        // Cleared, nothing is known any more.
        rec.Clear();
        rec.SetKeys(1, 20, "x");
        rec.Get(-1);
        EXPECT_EQ(Step(count), 1);
        // Only the record just read is remembered.
        EXPECT_EQ(rec.Size(), 1);
    }
}

// ---------------------------------------------------------------------------------------
// Writing

TEST(CacheWrite, InsertWritesThroughAndReplacesARememberedCopy) {
    testdb::TempTable t(kPairColumns);  // no key in the table: the same id may be inserted twice
    testdb::Connection c;
    c.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple')");
    auto s = OpenSession();
    Pair pair(s.get(), t.name());
    pair.id = Int(1);
    pair.Get(-1);
    ASSERT_EQ(std::string(pair.name.str()), "apple");

    testdb::StatementCounter count(*s);
    pair.name = "banana";
    // Inserting an id that is already remembered writes a second row and replaces the copy, so
    // Size stays 1.
    pair.Insert();
    EXPECT_EQ(Step(count), 1);
    EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"1:apple", "1:banana"}));
    EXPECT_EQ(pair.Size(), 1);

    pair.name = "junk";
    // A hit returns the inserted banana, not the junk now in the fields.
    pair.Get(-1);
    EXPECT_EQ(Step(count), 0);
    EXPECT_EQ(std::string(pair.name.str()), "banana");

    // A new key is added; InsertItem inserts the current record whatever its text.
    pair.Set(2, "cherry");
    // Writes the current record, key 2, as the row; the text passed does not appear in it.
    InsertItem(Str("any text"), pair);
    EXPECT_EQ(pair.Size(), 2);
    EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"1:apple", "1:banana", "2:cherry"}));

    // With caching off nothing is remembered.
    pair.CacheOff();
    pair.Set(3, "date");
    // With caching off, the insert still reaches the table.
    pair.Insert();
    EXPECT_EQ(pair.Size(), 0);
    EXPECT_EQ(Rows(t.name()).back(), "3:date");
}

TEST(CacheWrite, AFailedInsertLeavesTheRememberedCopy) {
    testdb::TempTable t("id INT PRIMARY KEY, name VARCHAR(20)");
    testdb::Connection c;
    c.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple')");
    auto s = OpenSession();
    Pair pair(s.get(), t.name());
    pair.id = Int(1);
    pair.Get(-1);

    pair.name = "banana";
    // The table's primary key refuses id 1 a second time. After the exception the remembered apple
    // is still in place, as the hit below shows.
    EXPECT_THROW(pair.Insert(), AException);  // duplicate key
    pair.name = "junk";
    pair.Get(-1);
    EXPECT_EQ(std::string(pair.name.str()), "apple");
    EXPECT_EQ(pair.Size(), 1);
}

TEST(CacheWrite, PutUpdatesTheTableAndTheRememberedCopy) {
    testdb::TempTable t(kPairColumns);
    testdb::Connection c;
    c.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple'), (2, 'berry')");
    auto s = OpenSession();
    Pair pair(s.get(), t.name());
    pair.id = Int(1);
    pair.Get(-1);

    testdb::StatementCounter count(*s);
    pair.name = "pear";
    // One UPDATE. The remembered copy takes the new name too, so the next read is a hit that
    // returns pear.
    pair.Put();
    EXPECT_EQ(Step(count), 1);
    EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"1:pear", "2:berry"}));
    pair.name = "junk";
    pair.Get(-1);
    EXPECT_EQ(Step(count), 0);
    EXPECT_EQ(std::string(pair.name.str()), "pear");
    EXPECT_EQ(pair.Size(), 1);

    // With caching off the copy is dropped and not replaced.
    pair.CacheOff();
    pair.Set(2, "plum");
    pair.Put();
    EXPECT_EQ(pair.Size(), 0);
    EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"1:pear", "2:plum"}));
}

TEST(CacheWrite, DeleteRemovesTheRowAndTheCopyAndNullsTheCurrentRecord) {
    testdb::TempTable t(kPairColumns);
    testdb::Connection c;
    c.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple'), (2, 'berry')");
    auto s = OpenSession();
    Pair pair(s.get(), t.name());
    ASSERT_EQ(pair.PreFetch(), 2);

    pair.id = Int(1);
    // Delete after PreFetch: the row and its copy go, the current record is nulled, and the
    // remaining key 2 moves to index 0.
    pair.Delete();
    EXPECT_TRUE(pair.id.IsNull());
    EXPECT_TRUE(pair.name.IsNull());
    EXPECT_EQ(pair.Size(), 1);
    EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"2:berry"}));
    pair.Get(0);
    EXPECT_EQ(static_cast<int>(pair.id), 2);
}

TEST(CacheWrite, InsertableAndUpdatableCachesOnTheirOwn) {
    testdb::TempTable t(kPairColumns);
    auto s = OpenSession();
    InsertablePair in(s.get(), t.name());
    in.Set(1, "apple");
    in.Insert();
    in.Set(2, "berry");
    // The text passed is empty; the current record, key 2, is what gets written.
    InsertItem(Str(""), in);
    EXPECT_EQ(in.Size(), 2);
    in.id = Int(1);
    in.Delete();
    EXPECT_EQ(in.Size(), 1);
    EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"2:berry"}));

    // A second cache on the same session knows nothing of key 2 yet, so its Get reads it from the
    // table before the Put.
    UpdatablePair up(s.get(), t.name());
    up.id = Int(2);
    up.Get(-1);
    up.name = "plum";
    up.Put();
    EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"2:plum"}));
    EXPECT_EQ(up.Size(), 1);
}

TEST(CacheWrite, ArchiveModeCopiesAStoredRecordOnceBeforeItsFirstChange) {
    testdb::TempTable t(kPairColumns);
    const testdb::ScratchObject arc = ArchiveTable(t.name());
    testdb::Connection c;
    c.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple'), (2, 'berry')");
    auto s = OpenSession();
    // Archive flag 1; the archive table was created above with the same columns.
    Pair pair(s.get(), t.name(), 1);
    testdb::StatementCounter count(*s);

    // First Put of key 1: the stored record is archived, then updated.
    pair.Set(1, "pear");
    pair.Put();
    // Two statements: the stored apple is copied into the archive table, then updated.
    EXPECT_EQ(Step(count), 2);
    EXPECT_EQ(Rows(arc.name()), (std::vector<std::string>{"1:apple"}));
    // Second Put of the same key: no archive copy.
    pair.Set(1, "plum");
    pair.Put();
    // Key 1 is already archived, so only the update runs.
    EXPECT_EQ(Step(count), 1);
    EXPECT_EQ(Rows(arc.name()), (std::vector<std::string>{"1:apple"}));

    // First Delete of key 2: archived, then deleted.
    pair.Set(2, "");
    pair.Delete();
    EXPECT_EQ(Step(count), 2);
    EXPECT_EQ(Rows(arc.name()), (std::vector<std::string>{"1:apple", "2:berry"}));
    EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"1:plum"}));

    // A record inserted through the cache is never archived.
    pair.Set(3, "cherry");
    pair.Insert();
    pair.name = "date";
    pair.Put();
    pair.Set(3, "");
    pair.Delete();
    // Insert, Put and Delete of key 3 take three statements in all, none of them an archive copy.
    EXPECT_EQ(Step(count), 3);
    EXPECT_EQ(Rows(arc.name()), (std::vector<std::string>{"1:apple", "2:berry"}));

    // Clearing forgets what was archived: the next change of key 1 archives again.
    pair.Clear();
    pair.Set(1, "quince");
    // Key 1 now stores plum, and that is what gets archived before quince replaces it.
    pair.Put();
    EXPECT_EQ(Step(count), 2);
    EXPECT_EQ(Rows(arc.name()), (std::vector<std::string>{"1:apple", "1:plum", "2:berry"}));
    EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"1:quince"}));
}

TEST(CacheWrite, AMissingArchiveTableStopsNeitherDeleteNorPut) {
    testdb::TempTable t(kPairColumns);
    testdb::Connection c;
    c.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple'), (2, 'berry')");
    auto s = OpenSession();
    // Archive mode without an archive table: as the checks show, Delete and Put still complete.
    Pair pair(s.get(), t.name(), 1);
    ASSERT_EQ(pair.PreFetch(), 2);

    pair.id = Int(1);
    EXPECT_NO_THROW(pair.Delete());
    EXPECT_EQ(pair.Size(), 1);
    // As without archiving, Delete nulls the current record and drops its copy.
    EXPECT_TRUE(pair.id.IsNull());

    pair.Set(2, "plum");
    EXPECT_NO_THROW(pair.Put());
    EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"2:plum"}));
}

// A connection lost inside a transaction takes the transaction's earlier statements with it.
// When that happens at the archive copy, the change must fail too: run on the fresh
// connection, it would be committed later as if the transaction were whole.
TEST(CacheWrite, ALostConnectionAtTheArchiveCopyStopsTheChange) {
    testdb::TempTable t(kPairColumns);
    const testdb::ScratchObject arc = ArchiveTable(t.name());
    testdb::Connection c;
    c.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple'), (2, 'berry')");
    struct Case {
        const char* name;
        std::function<void(Pair&)> change;
    };
    const std::vector<Case> cases = {
        {"Put",
         [](Pair& p) {
             p.Set(1, "pear");
             p.Put();
         }},
        {"Delete",
         [](Pair& p) {
             p.Set(2, "");
             p.Delete();
         }},
    };
    for (const Case& k : cases) {
        // AutoCommit is not switched on here. As the final checks show, the early insert stays in
        // an open transaction and is lost with the connection.
        auto params = testdb::testParameters();
        params["EmulateSequences"] = "no";
        ASSession s(params, 0, false);
        Pair pair(&s, t.name(), 1);
        pair.Set(5, "early");
        pair.Insert();
        // The server ends the session's connection while the session holds it. The next statement
        // the session runs is the archive copy.
        testdb::killConnection(testdb::sessionConnectionId(s));
        int code = 0;
        try {
            // Put of key 1 and Delete of key 2 each need an archive copy first, because this cache
            // has neither read nor archived those keys.
            k.change(pair);
            ADD_FAILURE() << k.name << " after the connection was lost";
        } catch (const AException& e) {
            code = e.code();
        }
        // code stays 0 unless the change threw an AException.
        EXPECT_EQ(code, 102) << k.name;
        // Committing afterwards must not write the change: the table keeps its two rows without
        // the early insert, and the archive stays empty.
        s.Commit();
        EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"1:apple", "2:berry"})) << k.name;
        EXPECT_EQ(Rows(arc.name()), std::vector<std::string>{}) << k.name;
    }
}

TEST(CacheWrite, ReadOnlySessionRefusesEveryChangeWithItsText) {
    testdb::TempTable t(kPairColumns);
    testdb::Connection c;
    c.query("INSERT INTO `" + t.name() + "` VALUES (1, 'apple')");
    auto s = OpenSession();
    // Archive mode is on and no archive table is created. The key is read first, so the cache
    // holds one copy.
    Pair pair(s.get(), t.name(), 1);
    pair.id = Int(1);
    pair.Get(-1);

    struct Case {
        const char* name;
        std::function<void(Pair&)> change;
        const char* text;
    };
    // The refusal texts differ: the inserts report read-only mode, while Delete and Put report a
    // const transaction. The trailing space is part of each expected text.
    const std::vector<Case> cases = {
        {"Insert", [](Pair& p) { p.Insert(); },
         "System error: Data may not be modified. Readonly mode is active. "},
        {"InsertItem", [](Pair& p) { InsertItem(Str("x"), p); },
         "System error: Data may not be modified. Readonly mode is active. "},
        {"Delete", [](Pair& p) { p.Delete(); },
         "Internal Error: Attempt to change data in const transaction. "},
        {"Put", [](Pair& p) { p.Put(); }, "Internal Error: Attempt to change data in const transaction. "},
    };
    for (const Case& k : cases) {
        // Both ways of making the session read-only are tried, and each is cleared again after its
        // case.
        for (bool pushed : {true, false}) {
            if (pushed)
                s->PushReadOnly();
            else
                s->ReadOnly();
            testdb::StatementCounter count(*s);
            pair.Set(1, "changed");
            EXPECT_EQ(Thrown([&] { k.change(pair); }), k.text) << k.name;
            // A refused change runs no statement, leaves the current record as it was set and
            // keeps the one remembered copy.
            EXPECT_EQ(Step(count), 0) << k.name;
            EXPECT_EQ(std::string(pair.name.str()), "changed") << k.name;
            EXPECT_EQ(pair.Size(), 1) << k.name;
            s->ClearReadOnly();
        }
    }
    // None of the eight refused changes reached the table.
    EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"1:apple"}));

    // Writable again, the same cache changes the table (and archives first).
    pair.Set(1, "pear");
    pair.Put();
    EXPECT_EQ(Rows(t.name()), (std::vector<std::string>{"1:pear"}));
}

}  // namespace
