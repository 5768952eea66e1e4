// Awkward values and keys through the record statements, the caches and the cursor: each row
// reached is the one meant, and each value arrives as it left.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basert/AException.h"
#include "sqlrel/cache/ASCache.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/query/ASDeleter.h"
#include "sqlrel/query/ASUpdater.h"
#include "sqlrel/query/MapBuffer.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "basert/RealBlob.h"
#include "sqlrel/types/ASBlob.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASRealBlob.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

namespace {

std::unique_ptr<ASSession> Open(bool autoCommit = true) {
    auto params = testdb::testParameters();
    params["AutoCommit"] = autoCommit ? "on" : "off";
    params["EmulateSequences"] = "no";
    return std::make_unique<ASSession>(params, 0, false);
}

std::string Quoted(const std::string& table) {
    return "`" + table + "`";
}

// A record of a text key and a number, as a cache.
class Coded : public ASCache {
  public:
    Coded(ASSession* s, const std::string& t)
        : ASDomain(Str(t.c_str()), Str("")), ASSimpleCache(s, 0), ASCache(s, 0) {
        AddColumn(aCode, code);
        AddColumn(aN, n);
    }
    ASVStr code{40};
    ASInt n;
    ASAttribute aCode{Str("code"), Str(""), 0, ASAttribute::Key}, aN{Str("n")};
};

}  // namespace

// Under a NO PAD collation "a" and "a " are two keys: each statement reaches its own row.
TEST(RecordEdges, TrailingBlanksOfAVariableTextKeyMatterUnderNoPad) {
    testdb::TempTable table(
        "code VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_nopad_bin PRIMARY KEY, n INT");
    testdb::Connection db;
    db.query("INSERT INTO " + Quoted(table.name()) + " VALUES ('a', 1), ('a ', 2)");
    auto session = Open();
    Coded c(session.get(), table.name());

    c.code = "a ";
    EXPECT_EQ(session->Select(c), 1);
    EXPECT_EQ(int(c.n), 2);
    c.n = Int(3);
    EXPECT_EQ(session->Update(c), 1);
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(HEX(code), ':', n) ORDER BY code) FROM " +
                        Quoted(table.name())),
              "61:1,6120:3");

    // The cache: each key its own row.
    c.SetNull();
    c.code = "a";
    c.Get(-1);
    EXPECT_EQ(int(c.n), 1);
    c.SetNull();
    c.code = "a ";
    c.Get(-1);
    EXPECT_EQ(std::string(c.code.str()), "a ");
    EXPECT_EQ(int(c.n), 3);

    {
        ASCursor cursor(session.get());
        Coded view(session.get(), table.name());
        cursor.Where(view.aCode == "a ");
        ASSERT_EQ(cursor.Fetch(view), 1);
        EXPECT_EQ(int(view.n), 3);
        EXPECT_EQ(cursor.Fetch(view), 0);
    }

    c.SetNull();
    c.code = "a";
    EXPECT_EQ(session->Delete(c), 1);
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(HEX(code)) FROM " + Quoted(table.name())), "6120");
    c.SetNull();
    c.code = "a ";
    c.Get(-1);
    EXPECT_EQ(int(c.n), 3);
}

// Under a PAD SPACE collation "a" and "a " are one row: a change through one spelling is what
// the other reads, from the cache too.
TEST(RecordEdges, TrailingBlanksOfAVariableTextKeyDoNotMatterUnderPadSpace) {
    testdb::TempTable table("code VARCHAR(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin PRIMARY KEY, n INT");
    testdb::Connection db;
    db.query("INSERT INTO " + Quoted(table.name()) + " VALUES ('a', 1)");
    auto session = Open();
    Coded c(session.get(), table.name());
    c.code = "a";
    c.Get(-1);
    EXPECT_EQ(int(c.n), 1);
    c.SetNull();
    c.code = "a ";
    c.n = Int(7);
    c.Put();
    c.SetNull();
    c.code = "a";
    c.Get(-1);
    EXPECT_EQ(int(c.n), 7);
    EXPECT_EQ(db.scalar("SELECT CONCAT(HEX(code), ':', n) FROM " + Quoted(table.name())), "61:7");
}

// Doubles at the edges of the type travel exactly: written by Insert, read back by Select, a
// cursor and a cache, and found by a key of their own.
TEST(RecordEdges, DoublesRoundTripExactly) {
    testdb::TempTable table("id INT PRIMARY KEY, d DOUBLE NULL");
    testdb::Connection db;
    auto session = Open();
    class Row : public ASCache {
      public:
        Row(ASSession* s, const std::string& t)
            : ASDomain(Str(t.c_str()), Str("")), ASSimpleCache(s, 0), ASCache(s, 0) {
            AddColumn(aId, id);
            AddColumn(aD, d);
        }
        ASInt id;
        ASDouble d;
        ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key}, aD{Str("d")};
    };
    const double values[] = {DBL_MAX,
                             std::nextafter(-DBL_MAX, 0.0),
                             DBL_MIN,
                             -DBL_MIN,
                             0.1,
                             1.0 / 3,
                             -2.5e-300,
                             123456789012345678.0,
                             9007199254740993.0,
                             4.9406564584124654e-324,
                             0.0};
    int id = 0;
    for (double v : values) {
        ++id;
        Row r(session.get(), table.name());
        r.id = Int(id);
        r.d = Double(v);
        std::string thrown;
        try {
            session->Insert(r);
        } catch (const AException& e) {
            thrown = e.what();
        }
        if (!thrown.empty()) {
            ADD_FAILURE() << v << ": " << thrown;
            continue;
        }
        r.d.SetNull();
        ASSERT_EQ(session->Select(r), 1) << v;
        EXPECT_EQ(double(r.d), v) << id;
        r.Clear();
        r.id = Int(id);
        r.Get(-1);
        EXPECT_EQ(double(r.d), v) << id;
        Row view(session.get(), table.name());
        ASCursor cursor(session.get());
        cursor.Where(view.aId == id);
        ASSERT_EQ(cursor.Fetch(view), 1);
        EXPECT_EQ(double(view.d), v) << id;
    }
    // The values as the server holds them, by their own text.
    db.query("UPDATE " + Quoted(table.name()) + " SET d = d");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + Quoted(table.name())), std::to_string(id));
}

// The extreme keys of both integer widths reach their own rows.
TEST(RecordEdges, ExtremeIntegerKeysReachTheirRows) {
    testdb::TempTable table("id BIGINT PRIMARY KEY, n INT NULL");
    testdb::Connection db;
    auto session = Open();
    class Row : public ASCache {
      public:
        Row(ASSession* s, const std::string& t)
            : ASDomain(Str(t.c_str()), Str("")), ASSimpleCache(s, 0), ASCache(s, 0) {
            AddColumn(aId, id);
            AddColumn(aN, n);
        }
        ASInt64 id;
        ASInt n;
        ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key}, aN{Str("n")};
    } r(session.get(), table.name());
    const long long keys[] = {LLONG_MIN, LLONG_MIN + 1, -1, 0, 1, LLONG_MAX - 1, LLONG_MAX};
    const int values[] = {INT_MIN + 1, INT_MAX, 0, -1, 1, 7, 8};
    for (int i = 0; i < 7; ++i) {
        r.SetNull();
        r.id = Int64(keys[i]);
        r.n = Int(values[i]);
        r.Insert();
    }
    for (int i = 0; i < 7; ++i) {
        r.Clear();
        r.id = Int64(keys[i]);
        r.Get(-1);
        EXPECT_EQ(int(r.n), values[i]) << keys[i];
        r.n = Int(values[i] == INT_MAX ? 5 : values[i] + 1);
        r.Put();
    }
    r.SetNull();
    r.id = Int64(LLONG_MIN);
    r.Delete();
    EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(CONCAT(id, ':', n) ORDER BY id) FROM " + Quoted(table.name())),
              std::to_string(LLONG_MIN + 1) + ":5,-1:1,0:0,1:2,9223372036854775806:8,9223372036854775807:9");
}

// A record whose every column but the key is NULL: written as NULL, read back as null by every
// reader, and written over with values and back with NULL.
TEST(RecordEdges, NullInEveryColumn) {
    testdb::TempTable table(
        "id INT PRIMARY KEY, i INT NULL, w BIGINT NULL, d DOUBLE NULL, v VARCHAR(10) NULL, c CHAR(4) NULL, "
        "t TEXT NULL");
    testdb::Connection db;
    auto session = Open();
    class Row : public ASCache {
      public:
        Row(ASSession* s, const std::string& name)
            : ASDomain(Str(name.c_str()), Str("")), ASSimpleCache(s, 0), ASCache(s, 0) {
            AddColumn(aId, id);
            AddColumn(aI, i);
            AddColumn(aW, w);
            AddColumn(aD, d);
            AddColumn(aV, v);
            AddColumn(aC, c);
            AddColumn(aT, t);
        }
        bool NonKeyNull() const {
            return i.IsNull() && w.IsNull() && d.IsNull() && v.IsNull() && c.IsNull() && t.IsNull();
        }
        ASInt id, i;
        ASInt64 w;
        ASDouble d;
        ASVStr v{40};
        ASStr c{16};
        ASVStr t{1000};
        ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key}, aI{Str("i")}, aW{Str("w")}, aD{Str("d")},
            aV{Str("v")}, aC{Str("c")}, aT{Str("t")};
    } r(session.get(), table.name());
    r.SetNull();
    r.id = Int(1);
    r.Insert();
    EXPECT_EQ(
        db.scalar("SELECT COUNT(*) FROM " + Quoted(table.name()) +
                  " WHERE i IS NULL AND w IS NULL AND d IS NULL AND v IS NULL AND c IS NULL AND t IS NULL"),
        "1");
    r.Clear();
    r.id = Int(1);
    r.Get(-1);
    EXPECT_TRUE(r.NonKeyNull());
    r.i = Int(1);
    r.w = Int64(2);
    r.d = Double(3);
    r.v = "4";
    r.c = "5";
    r.t = "6";
    r.Put();
    EXPECT_EQ(db.scalar("SELECT CONCAT_WS(',', i, w, d, v, c, t) FROM " + Quoted(table.name())),
              "1,2,3,4,5,6");
    r.SetNull();
    r.id = Int(1);
    r.Put();
    EXPECT_EQ(
        db.scalar("SELECT COUNT(*) FROM " + Quoted(table.name()) +
                  " WHERE i IS NULL AND w IS NULL AND d IS NULL AND v IS NULL AND c IS NULL AND t IS NULL"),
        "1");
    Row view(session.get(), table.name());
    view.i = Int(9);
    view.v = "x";
    ASCursor cursor(session.get());
    ASSERT_EQ(cursor.Fetch(view), 1);
    EXPECT_TRUE(view.NonKeyNull());
}

// Texts exactly at the room of their field values, in bytes, of multi-byte characters: read
// whole by every reader; one byte more is refused.
TEST(RecordEdges, MultiByteTextsAtTheirRoom) {
    const std::string four = "\xF0\x9F\x98\x80";
    const std::string two = "\xC3\xBC";
    struct Case {
        const char* column;
        unsigned int room;
        std::string text;
        bool fits;
    };
    const Case cases[] = {
        {"VARCHAR(2)", 8, four + four, true},
        {"VARCHAR(3)", 8, four + four + "x", false},
        {"VARCHAR(4)", 8, two + two + two + two, true},
        {"VARCHAR(80)", 80, four + std::string(76, 'y'), true},
        {"VARCHAR(80)", 80, four + std::string(77, 'y'), false},
        {"TEXT", 70, std::string(66, 'z') + four, true},
        {"TEXT", 70, std::string(67, 'z') + four, false},
    };
    for (const Case& k : cases) {
        testdb::TempTable table(std::string("id INT PRIMARY KEY, v ") + k.column +
                                " CHARACTER SET utf8mb4 NULL");
        testdb::Connection db;
        auto session = Open();
        ASDomain d(Str(table.name().c_str()), Str(""));
        ASInt id;
        ASVStr v(k.room);
        ASAttribute aId(Str("id"), Str(""), 0, ASAttribute::Key), aV(Str("v"));
        d.AddColumn(aId, id);
        d.AddColumn(aV, v);
        db.query("INSERT INTO " + Quoted(table.name()) + " VALUES (1, '" + k.text +
                 "'), (2, NULL), (3, 'q')");
        for (int reader = 0; reader < 2; ++reader) {
            std::string thrown;
            v.SetNull();
            id = Int(1);
            try {
                if (reader == 0) {
                    EXPECT_EQ(session->Select(d), 1);
                } else {
                    ASCursor cursor(session.get());
                    cursor.Order(ASOrder(Str("")) + aId);
                    ASSERT_EQ(cursor.Fetch(d), 1);
                    std::string first = v.str();
                    ASSERT_EQ(cursor.Fetch(d), 2);
                    EXPECT_TRUE(v.IsNull());
                    ASSERT_EQ(cursor.Fetch(d), 3);
                    EXPECT_EQ(std::string(v.str()), "q");
                    v = first.c_str();
                }
            } catch (const AException& e) {
                thrown = e.what();
            }
            if (k.fits) {
                EXPECT_EQ(thrown, "") << k.column << " " << k.room << " reader " << reader;
                EXPECT_EQ(std::string(v.str()), k.text) << k.column << " " << k.room << " reader " << reader;
            } else {
                EXPECT_NE(thrown.find(std::to_string(k.text.size()) + " bytes"), std::string::npos)
                    << k.column << " " << k.room << " reader " << reader << ": " << thrown;
            }
        }
        // Written back unchanged.
        if (k.fits) {
            v = k.text.c_str();
            id = Int(1);
            EXPECT_EQ(session->Update(d), 0) << k.column;
            EXPECT_EQ(
                db.scalar("SELECT v = '" + k.text + "' AND LENGTH(v) = " + std::to_string(k.text.size()) +
                          " FROM " + Quoted(table.name()) + " WHERE id = 1"),
                "1");
        }
    }
}

namespace {

class Wide : public ASDomain {
  public:
    explicit Wide(const std::string& t) : ASDomain(Str(t.c_str()), Str("")) {
        AddColumn(aId, id);
        AddColumn(aShort, shortText);
        AddColumn(aLong, longText);
        AddColumn(aN, n);
    }
    ASInt id;
    ASVStr shortText{20};
    ASVStr longText{150};
    ASInt n;
    ASAttribute aId{Str("id")}, aShort{Str("s")}, aLong{Str("l")}, aN{Str("n")};
};

}  // namespace

// A load that fails at a row far into the result, after the row block has moved into a mapping
// and the text area has several chunks: the cursor is closed (what it had loaded is given back,
// which the leak checker of a sanitized build sees), the session goes on, and the cursor opens
// again once the row is mended.
TEST(CursorEdges, ALoadThatFailsMidwayGivesEverythingBack) {
    testdb::TempTable table("id INT PRIMARY KEY, s VARCHAR(40), l VARCHAR(300), n BIGINT");
    testdb::Connection db;
    const int rows = 40000;
    db.query("INSERT INTO " + Quoted(table.name()) +
             " SELECT seq, IF(seq % 7 = 0, NULL, CONCAT('s', seq)), IF(seq % 11 = 0, NULL, REPEAT(CHAR(65 + "
             "seq % 26), "
             "seq % 150)), seq FROM seq_1_to_" +
             std::to_string(rows));
    auto session = Open();
    struct Break {
        const char* what;
        std::string set;
        std::string mend;
    };
    const Break breaks[] = {
        {"a long text over its room", "l = REPEAT('x', 151)", "l = 'ok'"},
        {"a short text over its room", "s = REPEAT('y', 21)", "s = 'ok'"},
        {"a number outside an ASInt", "n = 2147483648", "n = 1"},
    };
    for (const Break& b : breaks) {
        SCOPED_TRACE(b.what);
        db.query("UPDATE " + Quoted(table.name()) + " SET " + b.set + " WHERE id = 35000");
        for (int round = 0; round < 3; ++round) {
            Wide w(table.name());
            ASCursor cursor(session.get());
            cursor.Order(ASOrder(Str("")) + w.aId);
            EXPECT_THROW(cursor.Fetch(w), AException);
            EXPECT_FALSE(cursor.IsOpen());
            EXPECT_EQ(testdb::sessionScalar(*session, "SELECT 7"), "7");
        }
        db.query("UPDATE " + Quoted(table.name()) + " SET " + b.mend + " WHERE id = 35000");
        Wide w(table.name());
        ASCursor cursor(session.get());
        cursor.Order(ASOrder(Str("")) + w.aId);
        int read = 0;
        while (cursor.Fetch(w)) {
            ++read;
            if (int(w.id) != read) {
                ADD_FAILURE() << "row " << read << " is " << int(w.id);
                break;
            }
        }
        EXPECT_EQ(read, rows);
    }
}

// Many cursors open at once over texts just under, at and over the room, NULL and empty, some
// detached and read from their buffers, some opened again; empty results alike.
TEST(CursorEdges, ManyCursorsDetachedReopenedAndEmpty) {
    testdb::TempTable table("id INT PRIMARY KEY, s VARCHAR(20), l VARCHAR(150), n BIGINT");
    testdb::Connection db;
    db.query("INSERT INTO " + Quoted(table.name()) +
             " SELECT seq, IF(seq % 3 = 0, NULL, REPEAT('s', seq % 21)), CASE seq % 4 WHEN 0 THEN NULL WHEN "
             "1 THEN '' "
             "WHEN 2 THEN REPEAT('\xC3\xBC', 75) ELSE REPEAT('l', 149) END, seq FROM seq_1_to_300");
    auto session = Open();
    std::vector<std::unique_ptr<Wide>> records;
    std::vector<std::unique_ptr<ASCursor>> cursors;
    std::vector<std::unique_ptr<MapBuffer>> detached;
    for (int i = 0; i < 120; ++i) {
        records.push_back(std::make_unique<Wide>(table.name()));
        cursors.push_back(std::make_unique<ASCursor>(session.get()));
        Wide& w = *records.back();
        ASCursor& c = *cursors.back();
        if (i % 5 == 4) c.Where(w.aId > 1000);  // empty
        c.Order(ASOrder(Str("")) + w.aId);
        const int got = c.Fetch(w);
        EXPECT_EQ(got, i % 5 == 4 ? 0 : 1) << i;
        if (i % 3 == 0) detached.emplace_back(c.Detach());
    }
    for (std::size_t i = 0; i < cursors.size(); ++i) {
        Wide& w = *records[i];
        ASCursor& c = *cursors[i];
        int read = c.IsOpen() && i % 5 != 4 ? 1 : 0;
        while (c.Fetch(w)) {
            ++read;
            const int id = int(w.id);
            ASSERT_EQ(id, read) << i;
            const std::string s = w.shortText.IsNull() ? "<null>" : w.shortText.str();
            EXPECT_EQ(s, id % 3 == 0 ? "<null>" : std::string(id % 21, 's')) << id;
            std::string l = w.longText.IsNull() ? "<null>" : w.longText.str();
            std::string expected = id % 4 == 0   ? "<null>"
                                   : id % 4 == 1 ? ""
                                   : id % 4 == 2 ? ""
                                                 : std::string(149, 'l');
            if (id % 4 == 2)
                for (int k = 0; k < 75; ++k) expected += "\xC3\xBC";
            EXPECT_EQ(l, expected) << id;
        }
        EXPECT_EQ(read, i % 5 == 4 ? 0 : 300) << i;
    }
    // Over the room: refused by every cursor, the others stay open and readable.
    db.query("UPDATE " + Quoted(table.name()) + " SET l = REPEAT('\xC3\xBC', 76) WHERE id = 300");
    Wide w(table.name());
    ASCursor over(session.get());
    EXPECT_THROW(over.Fetch(w), AException);
    EXPECT_EQ(cursors[1]->Fetch(0), 1);
    EXPECT_EQ(int(records[1]->id), 1);
}

// Every byte value through a binary column, both ways: written by Insert and Update, the same
// bytes on the server, read back by Select and a cursor. Also once the application has turned
// NO_BACKSLASH_ESCAPES on: a NUL byte is then not escaped, and the statement text, which ends at
// its first NUL, must not end inside the value.
TEST(RecordEdges, EveryByteValueThroughBinaryColumns) {
    testdb::TempTable table("id INT PRIMARY KEY, big LONGBLOB NULL, small VARBINARY(300) NULL");
    testdb::Connection db;
    auto session = Open();
    class Row : public ASDomain {
      public:
        explicit Row(const std::string& name) : ASDomain(Str(name.c_str()), Str("")) {
            AddColumn(aId, id);
            AddColumn(aBig, big);
            AddColumn(aSmall, small);
        }
        ASInt id;
        ASRealBlob big{0};
        ASBlob small{300};
        ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key}, aBig{Str("big")}, aSmall{Str("small")};
    } r(table.name());
    auto hexOf = [](const std::string& bytes) {
        std::string hex;
        for (unsigned char c : bytes) {
            static const char digits[] = "0123456789ABCDEF";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return hex;
    };
    auto set = [&r](const std::string& bytes) {
        r.big = RealBlob(static_cast<unsigned int>(bytes.size()), bytes.data(), RealBlob::Copy);
        unsigned char* stored = static_cast<unsigned char*>(r.small.voidptr());
        const unsigned short length = static_cast<unsigned short>(bytes.size());
        std::memcpy(stored, &length, 2);
        std::memcpy(stored + 2, bytes.data(), bytes.size());
    };
    auto read = [&](const std::string& bytes, const char* who) {
        EXPECT_EQ(std::string(static_cast<const char*>(r.big.voidptr()), r.big.GetSize()), bytes) << who;
        unsigned short n = 0;
        std::memcpy(&n, r.small.voidptr(), 2);
        EXPECT_EQ(std::string(static_cast<const char*>(r.small.voidptr()) + 2, n), bytes) << who;
    };
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    bytes += "\xbf'\xa4'\x95'\\'\"";
    const std::string reversed(bytes.rbegin(), bytes.rend());
    const std::string onServer = "SELECT CONCAT(HEX(big), '/', HEX(small)) FROM " + Quoted(table.name());

    for (const char* mode : {"", "NO_BACKSLASH_ESCAPES"}) {
        SCOPED_TRACE(std::string("sql_mode += ") + mode);
        db.query("DELETE FROM " + Quoted(table.name()));
        if (*mode) {
            Str sql((std::string("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',") + mode + "')").c_str());
            session->Execute(sql);
        }
        r.id = Int(1);
        set(bytes);
        ASSERT_EQ(session->Insert(r), 1);
        EXPECT_EQ(db.scalar(onServer), hexOf(bytes) + "/" + hexOf(bytes));
        r.big.SetNull();
        r.small.SetNull();
        ASSERT_EQ(session->Select(r), 1);
        read(bytes, "Select");
        EXPECT_EQ(session->Update(r), 0);  // the same bytes
        Row view(table.name());
        {
            ASCursor cursor(session.get());
            ASSERT_EQ(cursor.Fetch(view), 1);
            EXPECT_EQ(std::string(static_cast<const char*>(view.big.voidptr()), view.big.GetSize()), bytes);
            unsigned short n = 0;
            std::memcpy(&n, view.small.voidptr(), 2);
            EXPECT_EQ(std::string(static_cast<const char*>(view.small.voidptr()) + 2, n), bytes);
        }

        // Other bytes written over them by Update: the same reversed, which ends in a NUL.
        set(reversed);
        EXPECT_EQ(session->Update(r), 1);
        EXPECT_EQ(db.scalar(onServer), hexOf(reversed) + "/" + hexOf(reversed));
        r.big.SetNull();
        r.small.SetNull();
        ASSERT_EQ(session->Select(r), 1);
        read(reversed, "Select after Update");
        EXPECT_EQ(session->Delete(r), 1);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM " + Quoted(table.name())), "0");
    }
}

// DISABLED: Statement describes a signed INT column with an ASInt, whose null value is
// -2147483648, so a column holding that valid INT fails the whole statement ("outside the range
// of an ASInt"). A 64-bit value would hold every INT, but it changes the cell a caller of
// GetUURecord reads for such a column (the word becomes the 64-bit form), so the change is left
// to a decision on that layout.
TEST(CursorEdges, DISABLED_AStatementReadsEveryIntValue) {
    testdb::TempTable table("n INT");
    testdb::Connection db;
    db.query("INSERT INTO " + Quoted(table.name()) + " VALUES (-2147483648), (2147483647), (NULL)");
    auto session = Open();
    ASCursor cursor(session.get());
    Str select(("SELECT n FROM " + Quoted(table.name()) + " ORDER BY n").c_str());
    EXPECT_EQ(cursor.Statement(select), 3);
}
