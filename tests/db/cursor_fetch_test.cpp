// ASCursor against the test server: every value kind loaded through the row buffer, NULLs
// and empty values, fetch positions, re-reading without re-running, Detach, and the memory
// the cursor owns (run under the sanitizer, a leaked large object fails the run).

#include <cfloat>
#include <climits>
#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/RealBlob.h"
#include "basert/Str.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/query/MapBuffer.h"
#include "sqlrel/query/UU.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASBlob.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASRealBlob.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

namespace {

// A session that commits every statement, so that the test's own connection sees its changes
// and it sees the rows the test adds.
std::map<std::string, std::string> AutoCommit() {
    std::map<std::string, std::string> p = testdb::testParameters();
    p["AutoCommit"] = "on";
    return p;
}

const char* kColumns =
    "id INT, t DATETIME, d DOUBLE, m DECIMAL(15,2), big BIGINT, code CHAR(8), name VARCHAR(40), "
    "ref CHAR(36), data LONGBLOB, small VARBINARY(16), shape GEOMETRY";

// One field value of every kind a cursor stores, in the column order of kColumns.
class Everything : public ASDomain {
  public:
    explicit Everything(const std::string& table) : ASDomain(Str(table), Str("")) {
        AddColumn(aId, id);
        AddColumn(aT, t);
        AddColumn(aD, d);
        AddColumn(aM, m);
        AddColumn(aBig, big);
        AddColumn(aCode, code);
        AddColumn(aName, name);
        AddColumn(aRef, ref);
        AddColumn(aData, data);
        AddColumn(aSmall, small);
        AddColumn(aShape, shape);
    }

    ASInt id;
    ASTime t{0};
    ASDouble d;
    ASDCurrency m;
    ASInt64 big;
    ASStr code{8};
    ASVStr name{40};
    ASGuid ref;
    ASRealBlob data{0};
    ASBlob small{16};
    ASGeometry shape{100};

    ASAttribute aId{Str("id")}, aT{Str("t")}, aD{Str("d")}, aM{Str("m")}, aBig{Str("big")},
        aCode{Str("code")}, aName{Str("name")}, aRef{Str("ref")}, aData{Str("data")}, aSmall{Str("small")},
        aShape{Str("shape")};
};

std::string Bytes(const void* p, std::size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

// The bytes after a Blob's length word.
std::string BlobBytes(const ASBlob& b) {
    return Bytes(b.data(), b.Blob::length());
}
std::string GeometryBytes(const ASGeometry& g) {
    return Bytes(g.data(), g.Blob::length());
}

// Little-endian well-known binary of a point or a polygon's points, in the value's layout
// (byte order, type, coordinates).
std::string Wkb(int type, std::initializer_list<double> coordinates) {
    std::string s(1, '\x01');
    const std::uint32_t t = static_cast<std::uint32_t>(type);
    s += Bytes(&t, 4);
    for (double c : coordinates) s += Bytes(&c, 8);
    return s;
}

class CursorFetch : public testing::Test {
  protected:
    CursorFetch() : session(AutoCommit(), 0, false), rec(table.name()) {}

    void Insert(const std::string& values) {
        db.query("INSERT INTO `" + table.name() + "` VALUES " + values);
    }
    // Rows 0 to count - 1 with only id and data set: data is NULL where id is a multiple of
    // nullEvery, else `pattern` (hexadecimal bytes) repeated id times.
    void InsertBlobRows(int count, int nullEvery, const std::string& pattern) {
        std::string values;
        for (int i = 0; i < count; ++i) {
            if (i) values += ",";
            values += "(" + std::to_string(i) + ", NULL, NULL, NULL, NULL, NULL, NULL, NULL, " +
                      (i % nullEvery == 0 ? std::string("NULL")
                                          : "REPEAT(X'" + pattern + "', " + std::to_string(i) + ")") +
                      ", NULL, NULL)";
        }
        Insert(values);
    }

    testdb::Connection db;
    testdb::TempTable table{kColumns};
    ASSession session;
    Everything rec;
};

TEST_F(CursorFetch, LoadsEveryKindAndNulls) {
    Insert(
        "(1, '2005-03-01 12:34:56', 1.5, 12.34, 9007199254740993, 'ab', 'x\xF0\x9F\x98\x80y', "
        "'01234567-89ab-cdef-0123-456789abcdef', X'00410042', X'01020003', "
        "ST_GeomFromText('POINT(1.5 2.5)')),"
        "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
        "(3, '1970-01-01 00:00:00', 0, 0, 0, '', '', NULL, '', NULL, "
        "ST_GeomFromText('POLYGON((0 0, 1 0, 1 1, 0 0))'))");
    ASCursor c(&session);
    c.Order(ASOrder(Str("")) + rec.aId);

    // Row 1: a value of every kind.
    ASSERT_EQ(c.Fetch(rec), 1);
    EXPECT_EQ(int(rec.id), 1);
    EXPECT_EQ(std::string(rec.t.getstr().str()), "2005-03-01 12:34:56");
    EXPECT_EQ(double(rec.d), 1.5);
    EXPECT_EQ(double(rec.m), 12.34);
    EXPECT_FALSE(rec.big.IsNull());
    EXPECT_EQ((long long)rec.big, 9007199254740993LL);
    EXPECT_EQ(std::string(rec.code.str()), "ab      ");
    EXPECT_EQ(std::string(rec.name.str()), "x\xF0\x9F\x98\x80y");
    EXPECT_EQ(std::string(rec.ref.getstr().str()), "01234567-89ab-cdef-0123-456789abcdef");
    ASSERT_FALSE(rec.data.IsNull());
    EXPECT_EQ(Bytes(rec.data.voidptr(), rec.data.GetSize()), std::string("\0A\0B", 4));
    EXPECT_EQ(BlobBytes(rec.small), std::string("\x01\x02\x00\x03", 4));
    EXPECT_EQ(GeometryBytes(rec.shape), Wkb(1, {1.5, 2.5}));

    // The cells of the row: a text cell holds length + 1 and the address of the text inside
    // its own row; an integer cell's first word is the value.
    UU* cells = c.GetUURecord(0);
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(int(cells[0]), 1);
    EXPECT_EQ(int(cells[6]), 7);
    const char* text = static_cast<const char*>(cells[6].ref.address);
    EXPECT_GE(text, reinterpret_cast<const char*>(cells + 11));
    EXPECT_LT(text, reinterpret_cast<const char*>(cells + c.CellsPerRow()));
    EXPECT_STREQ(text, "x\xF0\x9F\x98\x80y");

    // Row 2: all NULL.
    ASSERT_EQ(c.Fetch(rec), 2);
    EXPECT_EQ(int(rec.id), 2);
    EXPECT_TRUE(rec.t.IsNull());
    EXPECT_EQ(std::string(rec.t.getstr().str()), "NULL");
    EXPECT_TRUE(rec.d.IsNull());
    EXPECT_TRUE(rec.m.IsNull());
    EXPECT_EQ(double(rec.m), -DBL_MAX);
    EXPECT_TRUE(rec.big.IsNull());
    EXPECT_TRUE(rec.code.IsNull());
    EXPECT_TRUE(rec.name.IsNull());
    EXPECT_TRUE(rec.ref.IsNull());
    EXPECT_TRUE(rec.data.IsNull());
    EXPECT_TRUE(rec.small.IsNull());
    EXPECT_TRUE(rec.shape.IsNull());
    cells = c.GetUURecord(1);
    EXPECT_EQ(int(cells[0]), 2);
    EXPECT_EQ(int(cells[1]), INT_MIN);
    EXPECT_EQ(int(cells[6]), 0);
    EXPECT_EQ(cells[4].wide.null, 1);

    // Row 3: zeros and empty values.
    ASSERT_EQ(c.Fetch(rec), 3);
    EXPECT_EQ(int(rec.t), 0);
    EXPECT_FALSE(rec.t.IsNull());
    EXPECT_EQ(double(rec.d), 0.0);
    EXPECT_FALSE(rec.big.IsNull());
    EXPECT_EQ((long long)rec.big, 0);
    EXPECT_FALSE(rec.name.IsNull());
    EXPECT_EQ(std::string(rec.name.str()), "");
    EXPECT_FALSE(rec.code.IsNull());
    EXPECT_EQ(std::string(rec.code.str()), "        ");
    EXPECT_FALSE(rec.data.IsNull());
    EXPECT_EQ(rec.data.GetSize(), 0u);
    EXPECT_EQ(GeometryBytes(rec.shape), Wkb(3, {0, 0, 1, 0, 1, 1, 0, 0}));
    EXPECT_EQ(int(c.GetUURecord(2)[6]), 1);

    EXPECT_EQ(c.Fetch(rec), 0);
    EXPECT_EQ(c.GetAmount(), 3);
}

// A value longer than its field value's room is refused, naming the column, its length and
// the room: cut, it would be written back by the next update of the record.
TEST_F(CursorFetch, ValuesLongerThanTheFieldAreRefused) {
    Insert(
        "(1, NULL, NULL, NULL, NULL, 'abcdefgh', 'abcdefghijklmnop', NULL, NULL, X'0102030405060708090A', "
        "ST_GeomFromText('POLYGON((0 0, 1 0, 1 1, 0 0))'))");
    ASStr code(3);
    ASVStr name(4);
    ASBlob small(2);
    ASGeometry shape(37);
    ASAttribute aCode(Str("code")), aName(Str("name")), aSmall(Str("small")), aShape(Str("shape"));
    const struct {
        ASAttribute* attribute;
        ASData* value;
        const char* message;
    } cases[] = {
        {&aCode, &code, "The column code holds a value of 8 bytes, longer than the room of its field value (3 bytes). "},
        {&aName, &name, "The column name holds a value of 16 bytes, longer than the room of its field value (4 bytes). "},
        {&aSmall, &small, "The column small holds a value of 10 bytes, longer than the room of its field value (2 bytes). "},
        {&aShape, &shape, "The column shape holds a value of 69 bytes, longer than the room of its field value (37 bytes). "},
    };
    for (const auto& k : cases) {
        ASDomain narrow(Str(table.name()), Str(""));
        narrow.AddColumn(*k.attribute, *k.value);
        ASCursor c(&session);
        std::string thrown;
        try {
            c.Fetch(narrow);
        } catch (const AException& e) {
            thrown = e.what();
        }
        EXPECT_EQ(thrown, k.message);
        EXPECT_FALSE(c.IsOpen());
    }
}

TEST_F(CursorFetch, PositionsAndBounds) {
    Insert(
        "(10, NULL, NULL, NULL, NULL, NULL, 'a', NULL, NULL, NULL, NULL),"
        "(20, NULL, NULL, NULL, NULL, NULL, 'b', NULL, NULL, NULL, NULL),"
        "(30, NULL, NULL, NULL, NULL, NULL, 'c', NULL, NULL, NULL, NULL)");
    ASCursor c(&session);
    c.Project() << rec.aId << rec.aName;
    c.Order(ASOrder(Str("")) + rec.aId);

    EXPECT_EQ(c.Fetch(-1), 0);
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(c.Fetch(3), 0);
    EXPECT_EQ(c.Position(), 3);
    EXPECT_EQ(c.GetUURecord(3), nullptr);
    EXPECT_EQ(c.GetUURecord(-1), nullptr);

    EXPECT_EQ(c.Fetch(1), 2);
    EXPECT_EQ(int(rec.id), 20);
    EXPECT_EQ(std::string(rec.name.str()), "b");
    EXPECT_EQ(c.Fetch(), 3);
    EXPECT_EQ(int(rec.id), 30);
    EXPECT_EQ(c.Fetch(), 0);
    // A row outside the result changes nothing but the position.
    EXPECT_EQ(int(rec.id), 30);
    EXPECT_EQ(c.Fetch(0), 1);
    EXPECT_EQ(int(rec.id), 10);
    EXPECT_EQ(c.Fetch(), 2);
}

TEST_F(CursorFetch, OneRowResult) {
    Insert("(7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    ASCursor c(&session);
    c.Project() << rec.aId;
    EXPECT_EQ(c.Fetch(0), 1);
    EXPECT_EQ(int(rec.id), 7);
    EXPECT_EQ(c.Fetch(), 0);
}

TEST_F(CursorFetch, EmptyResult) {
    ASCursor c(&session);
    c.Project() << rec.aId << rec.aName << rec.aData;
    EXPECT_EQ(c.GetAmount(), 0);
    EXPECT_TRUE(c.IsOpen());
    EXPECT_EQ(c.Fetch(), 0);
    EXPECT_EQ(c.Reset().Fetch(), 0);
    EXPECT_EQ(c.GetUURecord(0), nullptr);
}

TEST_F(CursorFetch, ResetAndAmountDoNotRunTheStatementAgain) {
    Insert(
        "(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
        "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    testdb::StatementCounter counter(session);
    ASCursor c(&session);
    c.Project() << rec.aId;
    EXPECT_EQ(c.GetAmount(), 2);
    EXPECT_EQ(counter.count(), 1);
    while (c.Fetch()) {
    }
    EXPECT_EQ(c.Reset().Fetch(), 1);
    EXPECT_EQ(c.GetAmount(), 2);
    // Rows added now are not seen until the cursor runs again.
    Insert("(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    c.Open(0, 0);
    EXPECT_EQ(c.GetAmount(), 2);
    EXPECT_EQ(counter.count(), 1);
}

TEST_F(CursorFetch, DetachHandsOverTheRowsAndReopens) {
    Insert("(1, NULL, NULL, NULL, NULL, NULL, 'one', NULL, X'00', NULL, NULL)");
    testdb::StatementCounter counter(session);
    ASCursor c(&session);
    c.Project() << rec.aId << rec.aName;
    EXPECT_EQ(c.GetAmount(), 1);

    std::unique_ptr<MapBuffer> rows(c.Detach());
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(c.IsOpen());
    // The detached rows stay readable: the text cell points into the caller's block.
    UU* cells = static_cast<UU*>(rows->GetBegin());
    EXPECT_EQ(int(cells[0]), 1);
    EXPECT_STREQ(static_cast<const char*>(cells[1].ref.address), "one");
    EXPECT_EQ(c.Detach(), nullptr);

    Insert("(2, NULL, NULL, NULL, NULL, NULL, 'two', NULL, NULL, NULL, NULL)");
    EXPECT_EQ(c.GetAmount(), 2);
    EXPECT_EQ(counter.count(), 2);
}

// The large objects of detached rows stay readable while the caller keeps the buffer and go
// with it (the sanitizer's leak check, or valgrind, reports them otherwise).
TEST_F(CursorFetch, DetachedRowsTakeTheirLargeObjectsAlong) {
    InsertBlobRows(200, 10, "AB");
    ASCursor c(&session);
    c.Project() << rec.aId << rec.aData;
    c.Order(ASOrder(Str("")) + rec.aId);
    ASSERT_EQ(c.GetAmount(), 200);
    const int cells = c.CellsPerRow();
    std::unique_ptr<MapBuffer> rows(c.Detach());
    ASSERT_NE(rows, nullptr);
    const UU* base = static_cast<const UU*>(rows->GetBegin());
    for (int i : {0, 7, 199}) {
        const UU& blob = base[static_cast<std::ptrdiff_t>(i) * cells + 1];
        if (i % 10 == 0) {
            EXPECT_EQ(blob.blob, nullptr) << i;
        } else {
            ASSERT_NE(blob.blob, nullptr) << i;
            EXPECT_EQ(Bytes(blob.blob->voidptr(), blob.blob->GetSize()), std::string(i, '\xAB')) << i;
        }
    }
    rows.reset();
    // The cursor runs again and frees its own rows as before.
    EXPECT_EQ(c.GetAmount(), 200);
}

TEST_F(CursorFetch, FetchSingleReportsOneRow) {
    Insert(
        "(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, X'00FF', NULL, NULL),"
        "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, X'FF00', NULL, NULL)");
    ASCursor c(&session);
    c.Project() << rec.aId << rec.aData;
    c.Order(ASOrder(Str("")) + rec.aId);
    EXPECT_EQ(c.FetchSingle(), 1);
    EXPECT_EQ(int(rec.id), 1);
    EXPECT_EQ(c.GetAmount(), 1);
    EXPECT_EQ(c.Fetch(), 0);
    // The large object of the second row is still freed with the cursor (the sanitizer's
    // leak check sees it otherwise).

    ASCursor empty(&session);
    empty.Project() << rec.aId;
    empty.Where(rec.aId > 100);
    EXPECT_EQ(empty.FetchSingle(), 0);
    EXPECT_EQ(empty.GetAmount(), 0);
}

TEST_F(CursorFetch, LargeObjectsKeepTheirBytesAndAreFreedWithTheCursor) {
    InsertBlobRows(50, 5, "00FE");
    ASCursor c(&session);
    c.Project() << rec.aId << rec.aData;
    c.Order(ASOrder(Str("")) + rec.aId);
    int seen = 0;
    while (c.Fetch()) {
        const int i = int(rec.id);
        if (i % 5 == 0) {
            EXPECT_TRUE(rec.data.IsNull()) << i;
        } else {
            std::string expected;
            for (int k = 0; k < i; ++k) expected += std::string("\x00\xFE", 2);
            EXPECT_EQ(Bytes(rec.data.voidptr(), rec.data.GetSize()), expected) << i;
        }
        ++seen;
    }
    EXPECT_EQ(seen, 50);
}

TEST_F(CursorFetch, FetchIntoADomainProjectsItOnce) {
    Insert(
        "(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
        "(2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    ASCursor c(&session);
    c.Order(ASOrder(Str("")) + rec.aId);
    int rows = 0;
    while (c.Fetch(rec)) ++rows;
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(c.Project().Attributes().size(), 11u);
    EXPECT_EQ(c.Reset().Fetch(rec), 1);
    EXPECT_EQ(int(rec.id), 1);
    EXPECT_EQ(c.Project().Attributes().size(), 11u);
}

TEST_F(CursorFetch, AttributesAddedWhileOpenAreNotLoaded) {
    Insert("(1, NULL, NULL, NULL, NULL, NULL, 'a', NULL, NULL, NULL, NULL)");
    ASCursor c(&session);
    c.Project() << rec.aId;
    EXPECT_EQ(c.GetAmount(), 1);
    rec.name = "unchanged";
    c.Project() << rec.aName;
    EXPECT_EQ(c.Fetch(0), 1);
    EXPECT_EQ(int(rec.id), 1);
    EXPECT_EQ(std::string(rec.name.str()), "unchanged");
}

TEST_F(CursorFetch, TimeColumnsThroughTheCursor) {
    Insert(
        "(1, '2038-01-19 03:14:07', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
        "(2, '1999-12-31 23:59:59', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    ASCursor c(&session);
    c.Project() << rec.aId << rec.aT;
    c.Order(ASOrder(Str("")) + rec.aId);
    ASSERT_EQ(c.Fetch(), 1);
    EXPECT_EQ(int(rec.t), 2147483647);
    ASSERT_EQ(c.Fetch(), 2);
    EXPECT_EQ(std::string(rec.t.getstr().str()), "1999-12-31 23:59:59");
    EXPECT_EQ(rec.t.GetDBType(), 100);
}

}  // namespace

namespace {

// A view of 100000 rows that stops for five seconds at row 50000 while `gate` holds 1, so
// that a test can act while the first half of the result is on its way to the client.
class SlowView {
  public:
    SlowView() {
        db_.query("INSERT INTO `" + rows_.name() + "` SELECT seq, CONCAT('row ', seq) FROM seq_1_to_100000");
        db_.query("INSERT INTO `" + gate_.name() + "` VALUES (1)");
    }
    const std::string& name() const { return view_.name(); }
    // Lets the next run through without the pause.
    void open() { db_.query("UPDATE `" + gate_.name() + "` SET slow = 0"); }

  private:
    testdb::TempTable rows_{"id INT PRIMARY KEY, name VARCHAR(40)"};
    testdb::TempTable gate_{"slow INT"};
    testdb::Connection db_;
    // Dropped before the tables it reads.
    testdb::ScratchObject view_{"VIEW", testdb::uniqueName(),
                                "AS SELECT id, name FROM `" + rows_.name() +
                                    "` WHERE SLEEP(IF(id = 50000 AND (SELECT slow FROM `" + gate_.name() +
                                    "`) = 1, 5, 0)) = 0"};
};

// Waits until the connection is in the view's pause, then kills it.
void KillInThePause(unsigned long id) {
    testdb::Connection watch;
    const std::string state =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE = 'User sleep' AND ID = " +
        std::to_string(id);
    for (int i = 0; i < 2000 && watch.scalar(state) != std::optional<std::string>("1"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    testdb::killConnection(id);
}

}  // namespace

// A connection lost while the rows stream in: the failure names the client library's error
// and carries the session's code, nothing loaded is kept, and the cursor runs the statement
// again at the next Fetch instead of reporting an empty result.
TEST(CursorLoadFailure, AConnectionKilledWhileTheResultStreamsLeavesTheCursorClosed) {
    SlowView view;
    ASSession session(AutoCommit(), 0, false);
    ASDomain rec(Str(view.name()), Str(""));
    ASInt id;
    ASVStr name{40};
    ASAttribute aId{Str("id")}, aName{Str("name")};
    rec.AddColumn(aId, id);
    rec.AddColumn(aName, name);
    ASCursor c(&session);
    c.Project() << aId << aName;

    std::thread killer(KillInThePause, testdb::sessionConnectionId(session));
    int code = 0;
    std::string text;
    try {
        c.Fetch();
        ADD_FAILURE() << "a Fetch whose connection was killed";
    } catch (const AException& e) {
        code = e.code();
        text = e.what();
    }
    killer.join();
    EXPECT_EQ(code, 102);
    EXPECT_NE(text.find("DB Error 2013"), std::string::npos) << text;
    EXPECT_FALSE(c.IsOpen());

    view.open();
    EXPECT_EQ(c.Fetch(), 1);
    EXPECT_EQ(int(id), 1);
    EXPECT_EQ(c.GetAmount(), 100000);
}
