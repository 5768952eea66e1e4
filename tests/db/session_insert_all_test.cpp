// ASSession::InsertAll: the rows of a range inserted in batches, the same values as Insert()
// gives each record, failures that name the refused row and count what went in before, and
// connections lost in the middle of a load.

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/Guid.h"
#include "basert/Int.h"
#include "basert/Int64.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/session/ASTransaction.h"
#include "sqlrel/session/BulkPacket.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"
#include "support/ExampleRecord.h"
#include "support/SleepKiller.h"
#include "support/TestDb.h"

namespace {

using testing::HasSubstr;

const char* const kLineColumns =
    "order_no CHAR(12) NOT NULL, line_no INT NOT NULL, sku CHAR(12), qty INT, price DECIMAL(10,2), "
    "note VARCHAR(40), PRIMARY KEY (order_no, line_no)";

// An order line: two-column key, CHAR(12), INT, DECIMAL(10,2), VARCHAR(40).
class OrderLine : public ASDomain {
  public:
    explicit OrderLine(const std::string& table) : ASDomain(Str(table), Str("OrderLine")) {
        AddColumn(aOrder, order);
        AddColumn(aLine, line);
        AddColumn(aSku, sku);
        AddColumn(aQty, qty);
        AddColumn(aPrice, price);
        AddColumn(aNote, note);
    }
    OrderLine(const OrderLine& other) : OrderLine(other.Name().str()) { ASDomain::operator=(other); }

    // Line i (0-based): five lines an order, a quote in every seventh note.
    void Set(long i) {
        char text[48];
        std::snprintf(text, sizeof text, "O%09ld", i / 5);
        order = text;
        line = Int(static_cast<int>(i % 5 + 1));
        std::snprintf(text, sizeof text, "SKU-%06ld", i % 9973);
        sku = text;
        qty = Int(static_cast<int>(i % 17 + 1));
        price = Double(static_cast<double>(i % 10000) + static_cast<double>(i % 100) / 100);
        std::snprintf(text, sizeof text, i % 7 ? "note %ld" : "it's \"quoted\" \\ %ld", i);
        note = text;
    }

    ASStr order{12};
    ASInt line;
    ASStr sku{12};
    ASInt qty;
    ASDCurrency price;
    ASVStr note{40};
    ASAttribute aOrder{Str("order_no"), Str("Order"), 0, ASAttribute::Key};
    ASAttribute aLine{Str("line_no"), Str("Line"), 0, ASAttribute::Key};
    ASAttribute aSku{Str("sku"), Str("Sku"), 0, 0};
    ASAttribute aQty{Str("qty"), Str("Qty"), 0, 0};
    ASAttribute aPrice{Str("price"), Str("Price"), 0, 0};
    ASAttribute aNote{Str("note"), Str("Note"), 0, 0};
};

std::vector<std::unique_ptr<OrderLine>> makeLines(const std::string& table, long n, long from = 0) {
    std::vector<std::unique_ptr<OrderLine>> lines;
    for (long i = from; i < from + n; ++i) {
        lines.push_back(std::make_unique<OrderLine>(table));
        lines.back()->Set(i);
    }
    return lines;
}

std::string count(testdb::Connection& db, const std::string& table) {
    return db.scalar("SELECT COUNT(*) FROM `" + table + "`").value_or("?");
}

// An order-independent digest of the table's rows.
std::string digest(testdb::Connection& db, const std::string& table) {
    return db
        .scalar("SELECT CONCAT(COUNT(*), '/', SUM(CRC32(CONCAT_WS('|', order_no, line_no, sku, qty, price, "
                "note)))) FROM `" +
                table + "`")
        .value_or("?");
}

struct Caught {
    bool thrown = false;
    int code = 0;
    unsigned int server = 0;
    std::string state;
    std::string text;
};

template <class Fn>
Caught attempt(Fn fn) {
    Caught c;
    try {
        fn();
    } catch (const AException& e) {
        c.thrown = true;
        c.code = e.code();
        c.server = e.ServerError();
        c.state = e.SqlState();
        c.text = e.what();
    }
    return c;
}

class InsertAll : public testing::Test {
  protected:
    testdb::Connection db_;
    testdb::TempTable table_{kLineColumns};
    std::string name_ = table_.name();
};

TEST_F(InsertAll, RoundTripOfObjectsAndPointersMatchesInsertOneByOne) {
    testdb::TempTable byInsert{kLineColumns};
    testdb::TempTable byPointers{kLineColumns};
    ASSession s(testdb::testDsn(), 0, false);
    std::vector<OrderLine> objects;
    for (long i = 0; i < 300; ++i) {
        objects.emplace_back(name_);
        objects.back().Set(i);
    }
    objects[3].note.SetNull();
    objects[4].price.SetNull();
    auto pointers = makeLines(byPointers.name(), 300);
    pointers[3]->note.SetNull();
    pointers[4]->price.SetNull();
    const std::string before = pointers[0]->note.StatementText().str();

    EXPECT_EQ(s.InsertAll(objects.begin(), objects.end()), 300);
    EXPECT_EQ(s.RowsAffected(), 300);
    EXPECT_EQ(s.InsertAll(pointers.begin(), pointers.end()), 300);
    for (OrderLine& line : objects) {
        OrderLine copy(byInsert.name());
        copy.ASDomain::operator=(line);
        s.Insert(copy);
    }
    s.Commit();
    EXPECT_EQ(pointers[0]->note.StatementText().str(), before);  // records unchanged
    EXPECT_EQ(digest(db_, name_), digest(db_, byInsert.name()));
    EXPECT_EQ(digest(db_, byPointers.name()), digest(db_, byInsert.name()));
    EXPECT_EQ(db_.scalar("SELECT COUNT(*) FROM `" + name_ + "` WHERE note IS NULL OR price IS NULL"), "2");
    EXPECT_EQ(db_.scalar("SELECT note FROM `" + name_ + "` WHERE order_no = 'O000000000' AND line_no = 1"),
              "it's \"quoted\" \\ 0");
}

TEST_F(InsertAll, EveryTypeGoesInAsInsertWritesItAutoIncrementLeftToTheServer) {
    const std::string columns =
        "id INT AUTO_INCREMENT PRIMARY KEY, code CHAR(8), name VARCHAR(40), price DOUBLE, amount "
        "DECIMAL(15,2), created DATETIME, counter BIGINT, ref CHAR(36), payload VARBINARY(16)";
    testdb::TempTable bulk{columns};
    testdb::TempTable single{columns};
    ASSession s(testdb::testDsn(), 0, false);
    std::vector<ExampleRecord> records;
    for (int i = 0; i < 4; ++i) {
        records.emplace_back(Str(bulk.name()));
        ExampleRecord& r = records.back();
        r.id = Int(1000 + i);  // left out: the server numbers the rows
        r.code = i ? "c\xf0\x9f\x98\x80" : "it's";
        r.name = "n\\'";
        r.price = Double(i == 2 ? -1.5e300 : 0.1 * i);
        r.amount = Double(12345.67 * i);
        r.created = ASTime(86400 * 365 * (i + 1));
        r.counter = Int64(i == 3 ? LLONG_MAX : -i);
        r.ref = Guid((std::string("0123456789abcdef0123456789abcde") + static_cast<char>('0' + i)).c_str());
        if (i == 1) r.name.SetNull();
    }
    EXPECT_EQ(s.InsertAll(records.begin(), records.end()), 4);
    for (ExampleRecord& r : records) {
        ExampleRecord copy(Str(single.name()));
        copy = r;
        s.Insert(copy);
    }
    s.Commit();
    const std::string compare = "SELECT id, code, name, price, amount, created, counter, ref, HEX(payload) FROM `";
    EXPECT_EQ(db_.rows(compare + bulk.name() + "` ORDER BY id"), db_.rows(compare + single.name() + "` ORDER BY id"));
    EXPECT_EQ(db_.scalar("SELECT MIN(id) FROM `" + bulk.name() + "`"), "1");
    EXPECT_EQ(records[0].id, 1000);
}

TEST_F(InsertAll, EmptyRangeSendsNothing) {
    ASSession s(testdb::testDsn(), 0, false);
    std::vector<OrderLine> none;
    testdb::StatementCounter statements(s);
    EXPECT_EQ(s.InsertAll(none.begin(), none.end()), 0);
    EXPECT_EQ(s.RowsAffected(), 0);
    EXPECT_EQ(statements.count(), 0);
}

TEST_F(InsertAll, RecordOfAnotherClassIsRefusedBeforeItsBatchIsSent) {
    ASSession s(testdb::testDsn(), 0, false);
    OrderLine line(name_);
    line.Set(0);
    ExampleRecord other{Str(name_)};
    std::vector<ASDomain*> mixed{&line, &other};
    const Caught c = attempt([&] { s.InsertAll(mixed.begin(), mixed.end()); });
    EXPECT_TRUE(c.thrown);
    EXPECT_THAT(c.text, HasSubstr("position 2 (1-based)"));
    s.Commit();
    EXPECT_EQ(count(db_, name_), "0");
}

// A record that cannot be sent in the second batch: a null pointer (as a pointer and as a smart
// pointer) or a record of another class. It is refused, not followed; the batch before it went
// in, and the exception and RowsAffected() count it.
TEST_F(InsertAll, ARecordThatCannotBeSentStopsTheRangeAndCountsWhatWentIn) {
    enum class Bad { Null, NullSmart, OtherClass };
    for (const Bad bad : {Bad::Null, Bad::NullSmart, Bad::OtherClass}) {
        SCOPED_TRACE(static_cast<int>(bad));
        db_.query("TRUNCATE TABLE `" + name_ + "`");
        ASSession s(testdb::testParameters(), 0, false);
        Str on("SET autocommit=1");
        s.Execute(on);
        auto lines = makeLines(name_, 10300);
        ExampleRecord other{Str(name_)};
        Caught c;
        if (bad == Bad::NullSmart) {
            lines[10200].reset();
            c = attempt([&] { s.InsertAll(lines.begin(), lines.end()); });
        } else {
            std::vector<const ASDomain*> range;
            for (const auto& line : lines) range.push_back(line.get());
            range[10200] = bad == Bad::Null ? nullptr : &other;
            c = attempt([&] { s.InsertAll(range.begin(), range.end()); });
        }
        ASSERT_TRUE(c.thrown);
        EXPECT_THAT(c.text, HasSubstr("position 10201 (1-based)"));
        EXPECT_THAT(c.text, HasSubstr(bad == Bad::OtherClass ? "not of the record class" : "null pointer"));
        EXPECT_THAT(c.text, HasSubstr("10000 rows were inserted before it"));
        EXPECT_EQ(s.RowsAffected(), 10000);
        EXPECT_EQ(count(db_, name_), "10000");
    }
}

// A duplicate key at position 30,001 of 50,000: named with its key; what went in before it
// counted. Under autocommit the batches before it stay committed; outside it they stay in the
// open transaction, uncommitted.
TEST_F(InsertAll, DuplicateInTheMiddleNamesItsPositionAndKey) {
    for (const bool autoCommit : {true, false}) {
        SCOPED_TRACE(autoCommit ? "autocommit" : "transaction");
        db_.query("TRUNCATE TABLE `" + name_ + "`");
        ASSession s(testdb::testParameters(), 0, false);
        if (autoCommit) {
            Str on("SET autocommit=1");
            s.Execute(on);
        }
        auto lines = makeLines(name_, 50000);
        lines[30000]->Set(29995);  // the key of position 29,996
        const Caught c = attempt([&] { s.InsertAll(lines.begin(), lines.end()); });
        ASSERT_TRUE(c.thrown);
        EXPECT_EQ(c.server, 1062u);
        EXPECT_EQ(c.state, "23000");
        EXPECT_THAT(c.text, HasSubstr("position 30001 (1-based)"));
        EXPECT_THAT(c.text, HasSubstr("key (order_no='O000005999', line_no='1')"));
        EXPECT_THAT(c.text, HasSubstr("30000 rows were inserted before them"));
        EXPECT_EQ(s.RowsAffected(), 30000);
        // Batches of at most 10,000 rows: the refused one started at row 30,001.
        EXPECT_EQ(count(db_, name_), autoCommit ? "30000" : "0");
        if (!autoCommit) {
            s.Commit();
            EXPECT_EQ(count(db_, name_), "30000");
        }
    }
}

TEST_F(InsertAll, RefusedRowWithinABatchIsFoundAndTheBatchLeftOut) {
    ASSession s(testdb::testDsn(), 0, false);
    auto lines = makeLines(name_, 100);
    lines[36]->Set(12);  // a duplicate of position 13 inside the same statement
    const Caught c = attempt([&] { s.InsertAll(lines.begin(), lines.end()); });
    ASSERT_TRUE(c.thrown);
    EXPECT_THAT(c.text, HasSubstr("position 37 (1-based)"));
    EXPECT_THAT(c.text, HasSubstr("0 rows were inserted before them"));
    s.Commit();
    EXPECT_EQ(count(db_, name_), "0");  // the search's rows were rolled back
}

TEST_F(InsertAll, ValueOutOfRangeIsRefusedWithItsRow) {
    ASSession s(testdb::testDsn(), 0, false);  // strict mode, as the session sets it
    auto lines = makeLines(name_, 20);
    lines[14]->price = Double(123456789.0);  // DECIMAL(10,2) holds 99,999,999.99
    const Caught c = attempt([&] { s.InsertAll(lines.begin(), lines.end()); });
    ASSERT_TRUE(c.thrown);
    EXPECT_EQ(c.server, 1264u);
    EXPECT_THAT(c.text, HasSubstr("position 15 (1-based)"));
    EXPECT_THAT(c.text, HasSubstr("key (order_no='O000000002', line_no='5')"));
    EXPECT_THAT(c.text, HasSubstr("price"));
}

// The connection killed while a batch in the middle runs (a trigger sleeps on its first row):
// the batch is not sent again; under autocommit the batches before it stay, outside it the
// transaction and all its rows are gone.
TEST_F(InsertAll, LostConnectionInTheMiddleSendsNothingTwice) {
    testdb::ScratchObject trigger(
        "TRIGGER", testdb::uniqueName(),
        "BEFORE INSERT ON `" + name_ + "` FOR EACH ROW BEGIN IF NEW.qty = 999 THEN DO SLEEP(30); END IF; END");
    for (const bool autoCommit : {true, false}) {
        SCOPED_TRACE(autoCommit ? "autocommit" : "transaction");
        db_.query("DELETE FROM `" + name_ + "`");
        ASSession s(testdb::testParameters(), 0, false);
        if (autoCommit) {
            Str on("SET autocommit=1");
            s.Execute(on);
        }
        auto lines = makeLines(name_, 25000);
        lines[20000]->qty = Int(999);  // the first row of the third batch
        testdb::SleepKiller killer(testdb::sessionConnectionId(s), testdb::SleepKiller::Kill::Connection);
        const Caught c = attempt([&] { s.InsertAll(lines.begin(), lines.end()); });
        EXPECT_TRUE(killer.stop());
        ASSERT_TRUE(c.thrown);
        EXPECT_EQ(c.code, 102);
        EXPECT_THAT(c.text, HasSubstr("rows 20001 to 25000"));
        EXPECT_THAT(c.text, HasSubstr("not sent again"));
        EXPECT_EQ(s.RowsAffected(), autoCommit ? 20000 : 0);
        EXPECT_EQ(count(db_, name_), autoCommit ? "20000" : "0");
        // The session goes on, on a new connection.
        auto more = makeLines(name_, 10, 30000);
        EXPECT_EQ(s.InsertAll(more.begin(), more.end()), 10);
        s.Commit();
        EXPECT_EQ(count(db_, name_), autoCommit ? "20010" : "10");
    }
}

// A trigger that sleeps on the second row with qty 999 that the connection sends (a user
// variable counts them, and a rollback does not undo it): the refused statement passes that row
// once, the search for the refused row sends it again and sleeps there.
std::string sleepOnSecondSending(const std::string& table) {
    return "BEFORE INSERT ON `" + table +
           "` FOR EACH ROW BEGIN IF NEW.qty = 999 THEN SET @sent999 = IFNULL(@sent999, 0) + 1; "
           "IF @sent999 = 2 THEN DO SLEEP(30); END IF; END IF; END";
}

// The connection killed while the refused row of the second statement is searched for: under
// autocommit the first statement stays and the search's rows are gone; in a transaction (the
// session's outside autocommit, or a scope's) the transaction went with the connection, and
// the failure must not count the first statement's rows as still in it.
TEST_F(InsertAll, ConnectionLostWhileTheRefusedRowIsSearchedFor) {
    testdb::ScratchObject trigger("TRIGGER", testdb::uniqueName(), sleepOnSecondSending(name_));
    enum class Mode { AutoCommit, Transaction, Scope };
    for (const Mode mode : {Mode::AutoCommit, Mode::Transaction, Mode::Scope}) {
        SCOPED_TRACE(static_cast<int>(mode));
        db_.query("DELETE FROM `" + name_ + "`");
        ASSession s(testdb::testParameters(), 0, false);
        if (mode != Mode::Transaction) {
            Str on("SET autocommit=1");
            s.Execute(on);
        }
        auto lines = makeLines(name_, 100);
        lines[55]->qty = Int(999);
        lines[89]->Set(0);  // a duplicate of the first row, in the second statement
        std::size_t next = 0;
        const auto records = [&]() -> const ASDomain* { return next < lines.size() ? lines[next++].get() : nullptr; };
        Caught c;
        {
            std::unique_ptr<ASTransaction> scope(mode == Mode::Scope ? new ASTransaction(s) : nullptr);
            testdb::SleepKiller killer(testdb::sessionConnectionId(s), testdb::SleepKiller::Kill::Connection);
            c = attempt([&] { s.InsertRecords(records, 50); });
            EXPECT_TRUE(killer.stop());
        }
        ASSERT_TRUE(c.thrown);
        EXPECT_EQ(s.RowsAffected(), mode == Mode::AutoCommit ? 50 : 0) << c.text;
        if (mode != Mode::AutoCommit) {
            EXPECT_THAT(c.text, HasSubstr("transaction was lost")) << c.text;
            EXPECT_THAT(c.text, testing::Not(HasSubstr("50 rows were inserted before them")));
        }
        s.Commit();
        EXPECT_EQ(count(db_, name_), mode == Mode::AutoCommit ? "50" : "0");
    }
}

// KILL QUERY stops a statement of the search (a row that the server accepts): the search ends
// there instead of naming that row as the refused one.
TEST_F(InsertAll, QueryKilledWhileTheRefusedRowIsSearchedForNamesNoInnocentRow) {
    testdb::ScratchObject trigger("TRIGGER", testdb::uniqueName(), sleepOnSecondSending(name_));
    db_.query("INSERT INTO `" + name_ + "` (order_no, line_no) VALUES ('O000000000', 2)");
    ASSession s(testdb::testDsn(), 0, false);
    auto lines = makeLines(name_, 2);
    lines[0]->qty = Int(999);  // accepted, but sleeps when the search sends it alone
    testdb::SleepKiller killer(testdb::sessionConnectionId(s), testdb::SleepKiller::Kill::Query);
    const Caught c = attempt([&] { s.InsertAll(lines.begin(), lines.end()); });
    EXPECT_TRUE(killer.stop());
    ASSERT_TRUE(c.thrown);
    EXPECT_THAT(c.text, testing::Not(HasSubstr("position 1 (1-based)")));
    EXPECT_EQ(c.server, 1062u) << c.text;
    s.Commit();
    EXPECT_EQ(count(db_, name_), "1");
}

// The search for a refused row inside the application's transaction leaves its savepoints and
// its rows as they were: a rollback to the application's savepoint still undoes exactly what came
// after it.
TEST_F(InsertAll, TheSearchLeavesTheApplicationsSavepointsIntact) {
    ASSession s(testdb::testDsn(), 0, false);
    auto first = makeLines(name_, 1);
    s.Insert(*first[0]);
    Str savepoint("SAVEPOINT app_point");
    s.Execute(savepoint);
    auto lines = makeLines(name_, 40, 1);
    s.Insert(*lines[0]);
    lines[30]->Set(0);  // a duplicate of the row before the savepoint
    const Caught c = attempt([&] { s.InsertAll(lines.begin() + 1, lines.end()); });
    ASSERT_TRUE(c.thrown);
    EXPECT_THAT(c.text, HasSubstr("position 30 (1-based)"));
    EXPECT_EQ(count(db_, name_), "0");  // nothing committed
    Str back("ROLLBACK TO SAVEPOINT app_point");
    EXPECT_NO_THROW(s.Execute(back));
    s.Commit();
    EXPECT_EQ(count(db_, name_), "1");
}

// Texts that an escape or a character set could change, under the sql_mode the application
// chose (NO_BACKSLASH_ESCAPES, ANSI_QUOTES): what the table holds is the bytes given.
TEST_F(InsertAll, AwkwardTextsArriveAsGivenUnderTheApplicationsSqlMode) {
    const std::string texts[] = {
        "it's \\' \"q\" `b`",
        "\\' OR 1=1 -- ",
        std::string(40, '\''),
        "\xf0\x9f\x98\x80\xe6\x97\xa5 trailing  ",
    };
    for (const char* mode : {"", ",NO_BACKSLASH_ESCAPES,ANSI_QUOTES"}) {
        SCOPED_TRACE(mode);
        db_.query("TRUNCATE TABLE `" + name_ + "`");
        ASSession s(testdb::testDsn(), 0, false);
        Str set((std::string("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, '") + mode + "')").c_str());
        s.Execute(set);
        auto lines = makeLines(name_, sizeof texts / sizeof texts[0]);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            lines[i]->note = texts[i].c_str();
        }
        EXPECT_EQ(s.InsertAll(lines.begin(), lines.end()), static_cast<std::int64_t>(lines.size()));
        s.Commit();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            std::string hex;
            for (unsigned char ch : texts[i]) {
                char two[3];
                std::snprintf(two, sizeof two, "%02X", ch);
                hex += two;
            }
            EXPECT_EQ(db_.scalar("SELECT HEX(note) FROM `" + name_ + "` WHERE order_no = '" +
                                 std::string(lines[i]->order.StatementText().str()) + "' AND line_no = " +
                                 std::to_string(i % 5 + 1)),
                      hex);
        }
    }
}

// max_allowed_packet made small: rows that fill a statement exactly go in as one, one more byte
// makes two statements, and a load far beyond it goes in whole.
TEST_F(InsertAll, BatchesFitMaxAllowedPacket) {
    struct Restore {
        testdb::Connection& db;
        std::string old;
        ~Restore() { db.query("SET GLOBAL max_allowed_packet = " + old); }
    } restore{db_, db_.scalar("SELECT @@GLOBAL.max_allowed_packet").value_or("16777216")};
    db_.query("SET GLOBAL max_allowed_packet = 16384");
    testdb::TempTable t{"id INT PRIMARY KEY, v VARCHAR(5000)"};
    class Row : public ASDomain {
      public:
        explicit Row(const std::string& table) : ASDomain(Str(table), Str("Row")) {
            AddColumn(aId, id);
            AddColumn(aV, v);
        }
        ASInt id;
        ASVStr v{5000};
        ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
        ASAttribute aV{Str("v"), Str("V"), 0, 0};
    };
    // Four rows of one size that fill what the server takes of a packet exactly.
    const std::uint64_t room = 16384 - 2 - BulkPacket::HeaderBytes(2);
    const std::uint64_t perRow = room / 4 - BulkPacket::ValueBytes(4);
    const std::uint64_t textLength = perRow - 4;  // indicator and 3-byte length of 251 bytes and more
    ASSERT_EQ(BulkPacket::ValueBytes(textLength), perRow);
    for (const std::uint64_t extra : {std::uint64_t(0), std::uint64_t(1)}) {
        SCOPED_TRACE(extra);
        db_.query("TRUNCATE TABLE `" + t.name() + "`");
        ASSession s(testdb::testDsn(), 0, false);
        std::vector<std::unique_ptr<Row>> rows;
        for (int i = 0; i < 4; ++i) {
            rows.push_back(std::make_unique<Row>(t.name()));
            rows.back()->id = Int(1000 + i);  // four digits: ValueBytes(4)
            rows.back()->v = std::string(static_cast<std::size_t>(textLength + (i == 3 ? room % 4 + extra : 0)), 'x').c_str();
        }
        std::size_t next = 0;
        int statements = 0;
        EXPECT_EQ(s.InsertRecords([&]() -> const ASDomain* { return next < rows.size() ? rows[next++].get() : nullptr; },
                                  0, [&](const ASDomain* const*, std::size_t, std::int64_t) { ++statements; }),
                  4);
        EXPECT_EQ(statements, extra ? 2 : 1);
        s.Commit();
        EXPECT_EQ(db_.scalar("SELECT SUM(LENGTH(v)) FROM `" + t.name() + "`"),
                  std::to_string(4 * textLength + room % 4 + extra));
    }
    ASSession s(testdb::testDsn(), 0, false);
    auto lines = makeLines(name_, 3000);
    EXPECT_EQ(s.InsertAll(lines.begin(), lines.end()), 3000);
    s.Commit();
    EXPECT_EQ(count(db_, name_), "3000");
}

// max_allowed_packet set for the connections made while it lives, restored after.
class GlobalPacket {
  public:
    explicit GlobalPacket(int bytes) : old_(db_.scalar("SELECT @@GLOBAL.max_allowed_packet").value_or("16777216")) {
        db_.query("SET GLOBAL max_allowed_packet = " + std::to_string(bytes));
    }
    ~GlobalPacket() { db_.query("SET GLOBAL max_allowed_packet = " + old_); }

  private:
    testdb::Connection db_;
    std::string old_;
};

// A key and a text of up to 20,000 bytes.
class WideRow : public ASDomain {
  public:
    WideRow(const std::string& table, int key, std::size_t length) : ASDomain(Str(table), Str("WideRow")) {
        AddColumn(aId, id);
        AddColumn(aV, v);
        id = Int(key);
        v = std::string(length, 'x').c_str();
    }
    ASInt id;
    ASVStr v{20000};
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
    ASAttribute aV{Str("v"), Str("V"), 0, 0};
};

// A statement beyond max_allowed_packet: the server refuses it (1153) and closes the connection.
// The statement itself reports the loss (and the open transaction with it), not the next one;
// InsertAll says the connection was lost and counts only the rows that remain.
TEST(InsertAllPacket, AStatementBeyondMaxAllowedPacketLosesTheConnection) {
    GlobalPacket small(16384);
    testdb::TempTable t{"id INT PRIMARY KEY, v TEXT"};
    testdb::Connection db;
    for (const bool autoCommit : {true, false}) {
        SCOPED_TRACE(autoCommit ? "autocommit" : "transaction");
        db.query("TRUNCATE TABLE `" + t.name() + "`");
        ASSession s(testdb::testParameters(), 0, false);
        if (autoCommit) {
            Str on("SET autocommit=1");
            s.Execute(on);
        }
        std::vector<std::unique_ptr<WideRow>> rows;
        for (int i = 1; i <= 4; ++i) rows.push_back(std::make_unique<WideRow>(t.name(), i, i == 4 ? 20000 : 10));
        const Caught c = attempt([&] { s.InsertAll(rows.begin(), rows.end()); });
        ASSERT_TRUE(c.thrown);
        EXPECT_EQ(c.code, 102);
        EXPECT_THAT(c.text, HasSubstr("the connection was lost while rows 4 to 4"));
        EXPECT_EQ(s.RowsAffected(), autoCommit ? 3 : 0);

        WideRow before(t.name(), 10, 10), big(t.name(), 11, 20000), after(t.name(), 12, 10);
        EXPECT_NO_THROW(s.Insert(before));
        const Caught single = attempt([&] { s.Insert(big); });
        EXPECT_EQ(single.code, 102);
        // 1153, or the client library's own report when the server closed before it wrote all
        EXPECT_THAT(single.server, testing::AnyOf(1153u, 2006u, 2013u));
        EXPECT_NO_THROW(s.Insert(after));  // on the connection made after the loss
        s.Commit();
        EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(id ORDER BY id) FROM `" + t.name() + "`"),
                  autoCommit ? "1,2,3,10,12" : "12");
    }
}

// Sizes are counted in 64 bits on every build: a value of 4 GiB or more gives a 9-byte length.
TEST(BulkPacketSize, LengthPrefixesAndWideSizes) {
    struct Case {
        std::uint64_t length, bytes;
    } cases[] = {{0, 2},
                 {250, 252},
                 {251, 255},
                 {65535, 65539},
                 {65536, 65541},
                 {16777215, 16777220},
                 {16777216, 16777226},
                 {4294967296ULL, 4294967306ULL}};
    for (const Case& c : cases) EXPECT_EQ(BulkPacket::ValueBytes(c.length), c.bytes) << c.length;
    EXPECT_EQ(BulkPacket::HeaderBytes(6), 19u);
}

}  // namespace
