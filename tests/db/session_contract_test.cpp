// What a session may assume about its connection, tested against servers configured otherwise
// and applications that change their own connection: the character set and the escaping
// that depends on it, the backslash mode, transactions and session state across a lost
// connection, statements that must not run twice, results left unread, interrupted
// transfers, the sequence connection's autocommit, the time zone and strict mode. Every
// outcome is checked on the server through a connection of the test's own.
//
// The second server (testdb::Server::Odd) forces gbk on every connection, runs at +05:00,
// has no strict mode and starts connections outside autocommit; the client library's
// default port points at it, so that a session's sequence connection reaches it too.

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/cache/ASSimpleCache.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASExpression.h"
#include "sqlrel/expr/ASSetter.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/query/ASDeleter.h"
#include "sqlrel/query/ASUpdater.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSequence.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"
#include "support/CallOutcome.h"
#include "support/SleepKiller.h"
#include "support/TestDb.h"

namespace {

using Params = std::map<std::string, std::string>;
using testdb::execute;
using testdb::Outcome;
using testdb::outcomeOf;
using testdb::Server;
using testdb::SleepKiller;
using testing::HasSubstr;

// Session parameters for a test server. Only the second server serves sequences (the client
// library's default port is its port); sessions on the first one open no sequence connection.
Params sessionParams(Server server, bool autoCommit) {
    Params p = testdb::testParameters(server);
    p["AutoCommit"] = autoCommit ? "on" : "off";
    if (server == Server::Odd)
        p["SequenceHost"] = p["Host"];
    else
        p["EmulateSequences"] = "no";
    return p;
}

// The same as the test database's user without global privileges, for whom the server runs
// init_connect.
Params asPlainUser(Params p) {
    p["UserName"] = testdb::kPlainUser;
    return p;
}

// A quoted literal of text for a statement on the connection.
std::string literal(testdb::Connection& db, const std::string& text) {
    std::string escaped(2 * text.size() + 1, '\0');
    escaped.resize(mysql_real_escape_string(db.handle(), escaped.data(), text.data(),
                                            static_cast<unsigned long>(text.size())));
    return "'" + escaped + "'";
}

// A global variable of a test server set for the test's duration: new connections start with
// the value; the destructor restores the one before.
class GlobalVariable {
  public:
    GlobalVariable(Server server, std::string name, const std::string& value)
        : db_(server), name_(std::move(name)), saved_(db_.scalar("SELECT @@GLOBAL." + name_).value_or("")) {
        db_.query("SET GLOBAL " + name_ + " = " + literal(db_, value));
    }
    ~GlobalVariable() {
        try {
            db_.query("SET GLOBAL " + name_ + " = " + literal(db_, saved_));
        } catch (const std::exception&) {
            // reported as a test failure
        }
    }
    GlobalVariable(const GlobalVariable&) = delete;
    GlobalVariable& operator=(const GlobalVariable&) = delete;

  private:
    testdb::Connection db_;
    std::string name_;
    std::string saved_;
};

// A record of a table (k VARCHAR(60) PRIMARY KEY, v VARCHAR(120), w VARCHAR(20)).
const char* const kRowColumns = "k VARCHAR(60) PRIMARY KEY, v VARCHAR(120), w VARCHAR(20)";

struct RowColumns {
    void Declare(ASDomain& d) {
        d.AddColumn(aK, k);
        d.AddColumn(aV, v);
        d.AddColumn(aW, w);
    }
    void Set(const std::string& key, const std::string& value, const std::string& other) {
        k = key.c_str();
        v = value.c_str();
        w = other.c_str();
    }

    ASVStr k{60};
    ASVStr v{120};
    ASVStr w{20};
    ASAttribute aK{Str("k"), Str("K"), 0, ASAttribute::Key};
    ASAttribute aV{Str("v"), Str("V"), 0, 0};
    ASAttribute aW{Str("w"), Str("W"), 0, 0};
};

struct Row : RowColumns, ASDomain {
    explicit Row(const std::string& table) : ASDomain(Str(table), Str("Row")) { Declare(*this); }
};

struct CachedRow : RowColumns, ASSimpleCache {
    CachedRow(ASSession* s, const std::string& table)
        : ASDomain(Str(table), Str("Row")), ASSimpleCache(s, 0) {
        Declare(*this);
    }
};

// A table of rows (k, v, w) on a test server, holding a=1/w, b=2/w and c=3/w after reset().
class RowTable {
  public:
    explicit RowTable(Server server = Server::Main)
        : table_(kRowColumns, "ENGINE=InnoDB", server), db_(server) {
        reset();
    }
    void reset() {
        db_.query("DELETE FROM `" + name() + "`");
        db_.query("INSERT INTO `" + name() + "` VALUES ('a', '1', 'w'), ('b', '2', 'w'), ('c', '3', 'w')");
    }
    // The rows (those the condition selects, all without one) as k=v/w, in key order.
    std::string rows(const std::string& condition = "") {
        return db_
            .scalar("SELECT IFNULL(GROUP_CONCAT(k, '=', v, '/', w ORDER BY k SEPARATOR ','), '') FROM `" +
                    name() + "` " + condition)
            .value_or("NULL");
    }
    // The rows with the seeded keys and the key 'e' an injected insert adds.
    std::string seededRows() { return rows("WHERE k IN ('a', 'b', 'c', 'e')"); }
    int count() { return std::stoi(db_.scalar("SELECT COUNT(*) FROM `" + name() + "`").value_or("-1")); }
    const std::string& name() const { return table_.name(); }
    testdb::Connection& db() { return db_; }

    static constexpr const char* kSeeded = "a=1/w,b=2/w,c=3/w";

  private:
    testdb::TempTable table_;
    testdb::Connection db_;
};

// A table of one column n, on the first server.
class NumberTable {
  public:
    NumberTable() : table_("n INT PRIMARY KEY") {}
    std::string insert(int n) const {
        return "INSERT INTO `" + name() + "` VALUES (" + std::to_string(n) + ")";
    }
    // The numbers committed, ascending, comma-separated.
    std::string committed() {
        return db_.scalar("SELECT IFNULL(GROUP_CONCAT(n ORDER BY n), '') FROM `" + name() + "`")
            .value_or("NULL");
    }
    const std::string& name() const { return table_.name(); }

  private:
    testdb::TempTable table_;
    testdb::Connection db_;
};

// The ways the library reaches rows by a key: record statements and the query builder's
// conditions.
enum class Operation {
    RecordUpdate,
    RecordDelete,
    RecordInsert,
    RecordSelect,
    BuilderEquals,
    Updater,
    Deleter
};

const char* nameOf(Operation op) {
    switch (op) {
        case Operation::RecordUpdate:
            return "record Update";
        case Operation::RecordDelete:
            return "record Delete";
        case Operation::RecordInsert:
            return "record Insert";
        case Operation::RecordSelect:
            return "record Select";
        case Operation::BuilderEquals:
            return "cursor with ==";
        case Operation::Updater:
            return "ASUpdater with ==";
        case Operation::Deleter:
            return "ASDeleter with ==";
    }
    return "?";
}

// Runs op with the key (for an insert, the key of the inserted record); its count is the rows
// the call reports (changed, deleted, inserted, found).
Outcome run(Operation op, ASSession& s, const std::string& table, const std::string& key) {
    Row row(table);
    row.Set(key, "changed", "changed");
    return outcomeOf([&]() -> std::int64_t {
        switch (op) {
            case Operation::RecordUpdate:
                return s.Update(row);
            case Operation::RecordDelete:
                return s.Delete(row);
            case Operation::RecordInsert:
                return s.Insert(row);
            case Operation::RecordSelect:
                return s.Select(row);
            case Operation::BuilderEquals: {
                ASCursor c(&s);
                c.Project() << row.aK;
                c.Where(row.aK == key.c_str());
                return c.GetAmount();
            }
            case Operation::Updater: {
                ASExpression changed("changed");
                ASUpdater up(row.aW.Set(changed));
                up.Where(row.aK == key.c_str());
                return up.Execute(&s);
            }
            case Operation::Deleter: {
                ASDeleter del(row);
                del.Where(row.aK == key.c_str());
                return del.Execute(&s);
            }
        }
        return -1;
    });
}

// ---------------------------------------------------------------------------------------------
// A connection whose character set can hide a backslash in a multi-byte character: the server
// forces gbk on every connection, or init_connect sets sjis or big5. The escape in front of a
// quote after such a lead byte would become the character's second byte and the quote would
// end the literal.

struct ForcedCharset {
    const char* name;
    Server server;
    // The init_connect of the server for the test's user; nullptr when the server's own
    // options force the character set.
    const char* initConnect;
    // A lead byte whose character may have 0x5C (backslash) as its second byte.
    char lead;
};

const ForcedCharset kForcedCharsets[] = {
    {"gbk forced by the server's options", Server::Odd, nullptr, '\xbf'},
    {"sjis set by init_connect", Server::Main, "SET NAMES sjis", '\x95'},
    {"big5 set by init_connect", Server::Main, "SET NAMES big5", '\xa4'},
};

// The key that ends the literal after the lead byte and selects every row.
std::string everyRowKey(char lead) {
    return std::string(1, lead) + "' OR 1=1 -- ";
}

// The key of an insert that ends the literal after the lead byte and adds a second row 'e'.
std::string secondRowKey(char lead) {
    return std::string(1, lead) + "', 0x61, 0x61), (0x65, 0x62, 0x63) -- ";
}

// The rows of the table after op with a hostile key: the seeded rows unchanged, and for an
// insert at most the one row it was given (or none, when the server refuses its bytes).
void expectNotInjected(Operation op, ASSession& s, RowTable& table, char lead) {
    SCOPED_TRACE(nameOf(op));
    table.reset();
    const bool insert = op == Operation::RecordInsert;
    const Outcome o = run(op, s, table.name(), insert ? secondRowKey(lead) : everyRowKey(lead));
    EXPECT_EQ(table.seededRows(), RowTable::kSeeded) << o.text;
    EXPECT_LE(table.count(), insert ? 4 : 3);
    if (!o.thrown && !insert) {
        EXPECT_EQ(o.count, 0);
    }
}

TEST(SessionContract, AForcedMultiByteCharsetDoesNotTurnAnEscapeIntoACharacter) {
    for (const ForcedCharset& forced : kForcedCharsets) {
        SCOPED_TRACE(forced.name);
        std::unique_ptr<GlobalVariable> initConnect;
        Params params = sessionParams(forced.server, true);
        if (forced.initConnect) {
            initConnect = std::make_unique<GlobalVariable>(forced.server, "init_connect", forced.initConnect);
            params = asPlainUser(params);
        }
        RowTable table(forced.server);
        ASSession s(params, 0, false);
        for (Operation op : {Operation::RecordUpdate, Operation::RecordDelete, Operation::RecordInsert,
                             Operation::BuilderEquals})
            expectNotInjected(op, s, table, forced.lead);

        // A new connection is made the same way.
        SCOPED_TRACE("after a reconnection");
        testdb::killConnection(testdb::sessionConnectionId(s), forced.server);
        expectNotInjected(Operation::RecordUpdate, s, table, forced.lead);
        expectNotInjected(Operation::BuilderEquals, s, table, forced.lead);
    }
}

// The application cannot move the connection off utf8mb4 through Execute, neither with a SET
// nor with a SET it runs as a prepared statement; asking for utf8mb4 is allowed.
TEST(SessionContract, ChangingTheConnectionCharsetThroughExecuteIsRefused) {
    RowTable table;
    const struct {
        // Run first, without failing; nullptr for none.
        const char* prepare;
        const char* statement;
    } cases[] = {
        {nullptr, "SET NAMES gbk"},
        {nullptr, "set names 'sjis'"},
        {nullptr, "SET CHARACTER SET gbk"},
        {nullptr, "SET character_set_client = gbk"},
        {nullptr, "SET SESSION character_set_results = latin1"},
        {nullptr, "SET @@character_set_connection = big5"},
        {"PREPARE st FROM 'SET NAMES gbk'", "EXECUTE st"},
        {"PREPARE st FROM 'SET @@character_set_client = ?'", "/* go */ execute st USING 'big5'"},
        {nullptr, "EXECUTE IMMEDIATE 'SET NAMES sjis'"},
        {"PREPARE st FROM 'SET NAMES gbk'", "SET STATEMENT sql_mode = '' FOR EXECUTE st"},
        {nullptr, "BEGIN NOT ATOMIC SET NAMES gbk; END"},
        {nullptr, "IF 1 THEN SET NAMES sjis; END IF"},
        {nullptr, "WHILE @@character_set_client = 'utf8mb4' DO SET NAMES big5; END WHILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        ASSession s(sessionParams(Server::Main, true), 0, false);
        EXPECT_FALSE(execute(s, "SET NAMES utf8mb4").thrown);
        if (c.prepare) {
            const Outcome prepared = execute(s, c.prepare);
            ASSERT_FALSE(prepared.thrown) << prepared.text;
        }
        EXPECT_TRUE(execute(s, c.statement).thrown);
        EXPECT_EQ(testdb::sessionScalar(s,
                                        "SELECT CONCAT_WS(',', @@character_set_client, "
                                        "@@character_set_connection, @@character_set_results)"),
                  "utf8mb4,utf8mb4,utf8mb4");
        for (Operation op : {Operation::RecordUpdate, Operation::Deleter}) expectNotInjected(op, s, table, '\xbf');
    }
    // Running a prepared statement that leaves the character set alone is not refused, and
    // one that has rows delivers them.
    ASSession s(sessionParams(Server::Main, true), 0, false);
    ASSERT_FALSE(execute(s, "PREPARE st FROM 'SET @x = 1'").thrown);
    const Outcome o = execute(s, "EXECUTE st");
    EXPECT_FALSE(o.thrown) << o.text;
    ASSERT_FALSE(execute(s, "PREPARE sel FROM 'SELECT @x + 1'").thrown);
    EXPECT_EQ(testdb::sessionScalar(s, "EXECUTE sel"), "2");
}

// ---------------------------------------------------------------------------------------------
// A connection that would store text in another character set than the one it arrives in
// (latin1 by init_connect, gbk forced by the server) or send it back in another.

struct TextCase {
    const char* name;
    Server server;
    const char* initConnect;
};

TEST(SessionContract, TextIsStoredAndReadAsTheApplicationsCharacters) {
    const std::string text = "\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80";  // 日本 and a four-byte emoji
    const TextCase cases[] = {
        {"gbk forced by the server's options", Server::Odd, nullptr},
        {"latin1 set by init_connect", Server::Main, "SET NAMES latin1"},
        {"latin1 results set by init_connect", Server::Main, "SET character_set_results = latin1"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GlobalVariable> initConnect;
        Params params = sessionParams(c.server, true);
        if (c.initConnect) {
            initConnect = std::make_unique<GlobalVariable>(c.server, "init_connect", c.initConnect);
            params = asPlainUser(params);
        }
        RowTable table(c.server);
        ASSession s(params, 0, false);

        Row written(table.name());
        written.Set("written", text, "w");
        const Outcome inserted = outcomeOf([&] { return s.Insert(written); });
        EXPECT_EQ(inserted.count, 1) << inserted.text;
        EXPECT_EQ(table.db().scalar("SELECT HEX(v) FROM `" + table.name() + "` WHERE k = 'written'"),
                  "E697A5E69CAC20F09F9880");

        table.db().query("INSERT INTO `" + table.name() + "` VALUES ('stored', " + literal(table.db(), text) +
                         ", 'w')");
        Row read(table.name());
        read.Set("stored", "", "");
        const Outcome found = outcomeOf([&] { return s.Select(read); });
        EXPECT_EQ(found.count, 1) << found.text;
        EXPECT_EQ(std::string(read.v.getstr().str()), text);
    }
}

// ---------------------------------------------------------------------------------------------
// The application turns NO_BACKSLASH_ESCAPES on for its connection: a backslash then is an
// ordinary character, and an escape written with it would let the quote after it end the
// literal.

const char* const kNoBackslashEscapes =
    "SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')";

TEST(SessionContract, RecordStatementsEscapeForTheModeTheApplicationSet) {
    RowTable table;
    ASSession s(sessionParams(Server::Main, true), 0, false);
    ASSERT_FALSE(execute(s, kNoBackslashEscapes).thrown);

    // A text that would end the value, set a column of every row and cut off the condition;
    // the same behind a backslash of its own.
    for (const std::string& text : {std::string("' , w=0x70776e6564 WHERE 1=1 -- "),
                                    std::string("back\\slash\\' , w=0x70776e6564 WHERE 1=1 -- ")}) {
        SCOPED_TRACE(text);
        table.reset();
        Row row(table.name());
        row.Set("a", text, "w");
        const Outcome updated = outcomeOf([&] { return s.Update(row); });
        EXPECT_FALSE(updated.thrown) << updated.text;
        EXPECT_EQ(updated.count, 1);
        EXPECT_EQ(table.db().scalar("SELECT v FROM `" + table.name() + "` WHERE k = 'a'"), text);
        EXPECT_EQ(table.db().scalar("SELECT COUNT(*) FROM `" + table.name() + "` WHERE w <> 'w'"), "0");

        table.reset();
        row.Set("d", text, "w");
        const Outcome inserted = outcomeOf([&] { return s.Insert(row); });
        EXPECT_EQ(inserted.count, 1) << inserted.text;
        EXPECT_EQ(table.db().scalar("SELECT v FROM `" + table.name() + "` WHERE k = 'd'"), text);
        EXPECT_EQ(table.count(), 4);
    }

    // Keys that would select every row.
    for (Operation op : {Operation::RecordDelete, Operation::RecordSelect, Operation::RecordUpdate}) {
        SCOPED_TRACE(nameOf(op));
        table.reset();
        const Outcome o = run(op, s, table.name(), "' OR 1=1 -- ");
        EXPECT_FALSE(o.thrown) << o.text;
        EXPECT_EQ(o.count, 0);
        EXPECT_EQ(table.rows(), RowTable::kSeeded);
    }
}

// The query builder escapes without a connection: under NO_BACKSLASH_ESCAPES a statement it
// escaped with a backslash is refused; one without a backslash runs.
TEST(SessionContract, BuilderStatementsWithABackslashAreRefusedUnderNoBackslashEscapes) {
    RowTable table;
    ASSession s(sessionParams(Server::Main, true), 0, false);
    ASSERT_FALSE(execute(s, kNoBackslashEscapes).thrown);
    for (Operation op : {Operation::BuilderEquals, Operation::Updater, Operation::Deleter}) {
        SCOPED_TRACE(nameOf(op));
        table.reset();
        const Outcome hostile = run(op, s, table.name(), "' OR 1=1 -- ");
        EXPECT_TRUE(hostile.thrown) << "reported " << hostile.count << " rows";
        EXPECT_THAT(hostile.text, HasSubstr("NO_BACKSLASH_ESCAPES"));
        EXPECT_EQ(table.rows(), RowTable::kSeeded);

        const Outcome plain = run(op, s, table.name(), "b");
        EXPECT_FALSE(plain.thrown) << plain.text;
        EXPECT_EQ(plain.count, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// A transaction the application opened itself under AutoCommit=on, and a lost connection: the
// transaction is gone, so the next call fails instead of running on a fresh connection as if
// nothing had happened.

struct OpenTransactionCase {
    const char* begin;
    // The connection ends by its idle timeout instead of a KILL.
    bool timeout;
    // The call after the loss commits instead of inserting.
    bool commit;
};

TEST(SessionContract, ALossInsideATransactionTheApplicationOpenedFailsTheNextCall) {
    const OpenTransactionCase cases[] = {
        {"START TRANSACTION", false, false},
        {"START TRANSACTION", false, true},
        {"SET AUTOCOMMIT=0", false, false},
        {"START TRANSACTION", true, false},
    };
    for (const OpenTransactionCase& c : cases) {
        SCOPED_TRACE(std::string(c.begin) + (c.timeout ? ", wait_timeout" : ", KILL") +
                     (c.commit ? ", then COMMIT" : ", then INSERT"));
        NumberTable table;
        ASSession s(sessionParams(Server::Main, true), 0, false);
        const unsigned long id = testdb::sessionConnectionId(s);
        if (c.timeout) {
            ASSERT_FALSE(execute(s, "SET SESSION wait_timeout = 1").thrown);
        }
        ASSERT_FALSE(execute(s, c.begin).thrown);
        ASSERT_FALSE(execute(s, table.insert(1)).thrown);
        if (c.timeout)
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        else
            testdb::killConnection(id);

        const Outcome next = c.commit ? outcomeOf([&] { s.Commit(); }) : execute(s, table.insert(2));
        EXPECT_EQ(next.code, 102) << "the call after the loss reported success";
        // The connection is made again: once the application ended the lost transaction (the
        // failed COMMIT did), the next transaction runs.
        if (!c.commit) s.Rollback();
        const Outcome after = execute(s, table.insert(3));
        EXPECT_FALSE(after.thrown) << after.text;
        EXPECT_FALSE(outcomeOf([&] { s.Commit(); }).thrown);
        EXPECT_EQ(table.committed(), "3");
    }
}

// ---------------------------------------------------------------------------------------------
// Session state the application set with its own SET statements is there again on the new
// connection after a loss.

struct SessionStateCase {
    const char* set;
    const char* query;
    const char* expected;
};

TEST(SessionContract, SessionStateTheApplicationSetIsRestoredOnANewConnection) {
    const SessionStateCase cases[] = {
        {"SET @sqlrel_mark = 'kept'", "SELECT @sqlrel_mark", "kept"},
        {"SET time_zone = '-03:00'", "SELECT @@SESSION.time_zone", "-03:00"},
        {"SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',PAD_CHAR_TO_FULL_LENGTH')",
         "SELECT FIND_IN_SET('PAD_CHAR_TO_FULL_LENGTH', @@SESSION.sql_mode) > 0", "1"},
        {"SET SESSION TRANSACTION READ ONLY", "SELECT @@SESSION.tx_read_only", "1"},
    };
    for (const SessionStateCase& c : cases) {
        SCOPED_TRACE(c.set);
        ASSession s(sessionParams(Server::Main, true), 0, false);
        ASSERT_FALSE(execute(s, c.set).thrown);
        ASSERT_EQ(testdb::sessionScalar(s, c.query), c.expected);
        const unsigned long id = testdb::sessionConnectionId(s);
        testdb::killConnection(id);
        EXPECT_EQ(testdb::sessionScalar(s, c.query), c.expected);
        EXPECT_NE(testdb::sessionConnectionId(s), id);
    }

    // What read-only means, seen from another connection: the new connection writes nothing.
    NumberTable table;
    ASSession s(sessionParams(Server::Main, true), 0, false);
    ASSERT_FALSE(execute(s, "SET SESSION TRANSACTION READ ONLY").thrown);
    testdb::killConnection(testdb::sessionConnectionId(s));
    const Outcome write = execute(s, table.insert(1));
    EXPECT_TRUE(write.thrown);
    EXPECT_EQ(table.committed(), "");
}

// A time written before and one written after a reconnection land on the same instant.
struct Stamped : ASDomain {
    explicit Stamped(const std::string& table) : ASDomain(Str(table), Str("Stamped")) {
        AddColumn(aId, id);
        AddColumn(aTs, ts);
    }
    ASInt id;
    ASTime ts{0};
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
    ASAttribute aTs{Str("ts"), Str("Ts"), 0, 0};
};

const char* const kStampedColumns = "id INT PRIMARY KEY, ts TIMESTAMP NULL";

// 2024-03-10 12:00:00 UTC.
constexpr int kNoon = 1710072000;

TEST(SessionContract, ATimeWrittenAfterAReconnectionLandsWhereTheOneBefore) {
    testdb::TempTable table(kStampedColumns);
    testdb::Connection db;
    ASSession s(sessionParams(Server::Main, true), 0, false);
    ASSERT_FALSE(execute(s, "SET time_zone = '+05:00'").thrown);
    Stamped record(table.name());
    record.id = 1;
    record.ts = kNoon;
    EXPECT_EQ(s.Insert(record), 1);
    testdb::killConnection(testdb::sessionConnectionId(s));
    record.id = 2;
    EXPECT_EQ(outcomeOf([&] { return s.Insert(record); }).count, 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(DISTINCT UNIX_TIMESTAMP(ts)) FROM `" + table.name() + "`"), "1");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + table.name() + "`"), "2");
}

// AutoCommit=off, and the application switched autocommit on: writes it was told are done are
// committed on the new connection too.
TEST(SessionContract, AutocommitTheApplicationSwitchedOnHoldsOnANewConnection) {
    NumberTable table;
    ASSession s(sessionParams(Server::Main, false), 0, false);
    ASSERT_FALSE(execute(s, "SET AUTOCOMMIT=1").thrown);
    ASSERT_FALSE(execute(s, table.insert(1)).thrown);
    testdb::killConnection(testdb::sessionConnectionId(s));
    // The first call may report the loss; the one after runs on the new connection.
    const Outcome first = execute(s, table.insert(2));
    if (first.thrown) {
        EXPECT_EQ(first.code, 102);
    }
    const Outcome second = execute(s, table.insert(3));
    EXPECT_FALSE(second.thrown) << second.text;
    // No Commit: every insert reported done is there for another connection.
    EXPECT_EQ(table.committed(), first.thrown ? "1,3" : "1,2,3");
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT @@autocommit"), "1");
}

// ---------------------------------------------------------------------------------------------
// A SELECT that writes (through a function) is killed while it runs under autocommit: it may
// have written, so it is not sent again.

TEST(SessionContract, AWritingSelectKilledWhileRunningIsNotRunAgain) {
    testdb::TempTable log("id INT AUTO_INCREMENT PRIMARY KEY", "ENGINE=MyISAM");
    testdb::Connection db;
    const std::string function = testdb::uniqueName();
    db.query("CREATE FUNCTION `" + function + "`() RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO `" +
             log.name() + "` () VALUES (); RETURN SLEEP(2); END");
    const std::string call = "SELECT `" + function + "`()";
    for (bool cursor : {false, true}) {
        SCOPED_TRACE(cursor ? "ASCursor::Statement" : "Execute");
        db.query("DELETE FROM `" + log.name() + "`");
        ASSession s(sessionParams(Server::Main, true), 0, false);
        Outcome o;
        {
            SleepKiller killer(testdb::sessionConnectionId(s), SleepKiller::Kill::Connection);
            if (cursor) {
                ASCursor c(&s);
                Str text(call);
                o = outcomeOf([&] { return c.Statement(text); });
            } else {
                o = execute(s, call);
                if (!o.thrown) mysql_free_result(s.FetchMultiple());
            }
            EXPECT_TRUE(killer.stop());
        }
        EXPECT_EQ(o.code, 102);
        EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + log.name() + "`"), "1");
        EXPECT_EQ(testdb::sessionScalar(s, "SELECT 7"), "7");
    }
    db.query("DROP FUNCTION `" + function + "`");
}

// ---------------------------------------------------------------------------------------------
// A procedure that returns a result: the CALL's own status follows as a second result, which
// the session reads before the next statement, in the same transaction on the same connection.

TEST(SessionContract, EveryResultOfACallIsReadBeforeTheNextStatement) {
    testdb::Connection db;
    const std::string procedure = testdb::uniqueName();
    db.query("CREATE PROCEDURE `" + procedure + "`() SELECT 1 AS n");
    const std::string call = "CALL `" + procedure + "`()";
    for (bool cursor : {true, false}) {
        SCOPED_TRACE(cursor ? "ASCursor::Statement" : "Execute and FetchMultiple");
        NumberTable table;
        ASSession s(sessionParams(Server::Main, false), 0, false);
        const unsigned long id = testdb::sessionConnectionId(s);
        ASSERT_FALSE(execute(s, table.insert(1)).thrown);
        if (cursor) {
            ASCursor c(&s);
            Str text(call);
            EXPECT_EQ(c.Statement(text), 1);
        } else {
            ASSERT_FALSE(execute(s, call).thrown);
            mysql_free_result(s.FetchMultiple());
        }
        const Outcome next = execute(s, table.insert(2));
        EXPECT_FALSE(next.thrown) << next.text;
        EXPECT_FALSE(outcomeOf([&] { s.Commit(); }).thrown);
        EXPECT_EQ(table.committed(), "1,2");
        EXPECT_EQ(testdb::sessionConnectionId(s), id);
    }
    db.query("DROP PROCEDURE `" + procedure + "`");
}

// A statement sent while a streamed result is still being read: the client library refuses it
// as out of sync (2014). That is the caller's mistake, not a lost connection: it fails, and
// the connection with its transaction stays.
TEST(SessionContract, CommandsOutOfSyncFailWithoutAReconnection) {
    NumberTable table;
    testdb::Connection db;
    ASSession s(sessionParams(Server::Main, false), 0, false);
    const unsigned long id = testdb::sessionConnectionId(s);
    ASSERT_FALSE(execute(s, table.insert(1)).thrown);
    ASSERT_FALSE(execute(s, "SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3").thrown);
    MYSQL_RES* streamed = s.StreamResult();
    EXPECT_NE(mysql_fetch_row(streamed), nullptr);

    const Outcome next = execute(s, table.insert(2));
    EXPECT_EQ(next.code, 102);
    EXPECT_THAT(next.text, HasSubstr("2014"));
    const bool sameConnection = db.scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                          std::to_string(id)) == std::optional<std::string>("1");
    EXPECT_TRUE(sameConnection) << "the session reconnected";
    // A reconnection closed the handle the result reads from: freeing must not touch it.
    if (!sameConnection) streamed->handle = nullptr;
    mysql_free_result(streamed);

    EXPECT_FALSE(outcomeOf([&] { s.Commit(); }).thrown);
    EXPECT_EQ(table.committed(), "1");
    EXPECT_EQ(testdb::sessionConnectionId(s), id);
}

// ---------------------------------------------------------------------------------------------
// A record read whose statement is interrupted while its row is on the way (KILL QUERY, or the
// statement time limit): the read fails instead of reporting no such record, and the connection
// and its transaction stay.

struct Interruption {
    const char* name;
    // Set on the session before the read; nullptr for a KILL QUERY from another connection.
    const char* limit;
};

TEST(SessionContract, AnInterruptedRecordReadThrows) {
    RowTable table;
    // The view sleeps in every row it reads, after the result's columns have been sent.
    testdb::ScratchObject slow("VIEW", testdb::uniqueName(),
                               "AS SELECT k, v, w FROM `" + table.name() + "` WHERE SLEEP(2) = 0");
    const Interruption interruptions[] = {
        {"KILL QUERY", nullptr},
        {"max_statement_time", "SET SESSION max_statement_time = 0.5"},
    };
    for (const Interruption& interruption : interruptions) {
        for (bool cache : {false, true}) {
            SCOPED_TRACE(std::string(interruption.name) + (cache ? ", cache Get" : ", record Select"));
            NumberTable written;
            ASSession s(sessionParams(Server::Main, false), 0, false);
            const unsigned long id = testdb::sessionConnectionId(s);
            if (interruption.limit) {
                ASSERT_FALSE(execute(s, interruption.limit).thrown);
            }
            ASSERT_FALSE(execute(s, written.insert(1)).thrown);

            Outcome read;
            std::string value;
            {
                std::unique_ptr<SleepKiller> killer;
                if (!interruption.limit) killer = std::make_unique<SleepKiller>(id, SleepKiller::Kill::Query);
                if (cache) {
                    CachedRow row(&s, slow.name());
                    row.Set("a", "", "");
                    read = outcomeOf([&] { row.Get(-1); });
                    value = row.v.IsNull() ? "<null>" : row.v.getstr().str();
                } else {
                    Row row(slow.name());
                    row.Set("a", "", "");
                    read = outcomeOf([&] { return s.Select(row); });
                }
                if (killer) {
                    EXPECT_TRUE(killer->stop());
                }
            }
            EXPECT_TRUE(read.thrown) << (cache ? "the record became " + value
                                               : "Select gave " + std::to_string(read.count));
            EXPECT_EQ(read.code, 102);
            EXPECT_EQ(testdb::sessionConnectionId(s), id);
            EXPECT_FALSE(outcomeOf([&] { s.Commit(); }).thrown);
            EXPECT_EQ(written.committed(), "1");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The second server starts connections outside autocommit: the sequence connection commits its
// draws all the same, so that another session, or another process, draws the next numbers.

TEST(SessionContract, SequenceDrawsAreCommittedWhenNewConnectionsStartOutsideAutocommit) {
    testdb::TempTable sequence("Val INT NOT NULL", "ENGINE=InnoDB", Server::Odd);
    testdb::Connection db(Server::Odd);
    db.query("INSERT INTO `" + sequence.name() + "` VALUES (1000)");
    auto stored = [&] { return db.scalar("SELECT Val FROM `" + sequence.name() + "`"); };
    {
        ASSession first(sessionParams(Server::Odd, true), 0, false);
        ASSequence numbers(&first, Str(sequence.name()));
        EXPECT_EQ(numbers.getNext(), 1001);
        EXPECT_EQ(stored(), "1001");
        EXPECT_EQ(numbers.getNext(), 1002);
        EXPECT_EQ(stored(), "1002");
    }
    ASSession second(sessionParams(Server::Odd, true), 0, false);
    ASSequence numbers(&second, Str(sequence.name()));
    EXPECT_EQ(numbers.getNext(), 1003);
    EXPECT_EQ(stored(), "1003");
}

// ---------------------------------------------------------------------------------------------
// The server's time zone is not UTC: a time is written and read as the instant it names, and
// one the server makes (NOW()) reads back as the present.

struct ServerZone {
    const char* name;
    // The global time zone set for the test; nullptr keeps the server's option (+05:00).
    const char* zone;
    int seconds;
};

TEST(SessionContract, TimesAreWrittenAndReadAsInstantsWhateverTheServersZone) {
    const ServerZone zones[] = {
        {"+05:00 by the server's options, 2024-03-10 12:00:00 UTC", nullptr, kNoon},
        // The hour local clocks skip at the start of summer time: 02:30 UTC is 04:30 there.
        {"Europe/Berlin, 2024-03-31 02:30:00 UTC", "Europe/Berlin", 1711852200},
    };
    for (const ServerZone& z : zones) {
        SCOPED_TRACE(z.name);
        std::unique_ptr<GlobalVariable> zone;
        if (z.zone) zone = std::make_unique<GlobalVariable>(Server::Odd, "time_zone", z.zone);
        testdb::TempTable table(kStampedColumns, "ENGINE=InnoDB", Server::Odd);
        testdb::Connection db(Server::Odd);
        ASSession s(sessionParams(Server::Odd, true), 0, false);

        Stamped record(table.name());
        record.id = 1;
        record.ts = z.seconds;
        EXPECT_EQ(outcomeOf([&] { return s.Insert(record); }).count, 1);
        EXPECT_EQ(db.scalar("SELECT UNIX_TIMESTAMP(ts) FROM `" + table.name() + "` WHERE id = 1"),
                  std::to_string(z.seconds));

        ASSERT_FALSE(execute(s, "INSERT INTO `" + table.name() + "` VALUES (2, NOW())").thrown);
        const std::time_t now = std::time(nullptr);
        record.id = 2;
        EXPECT_EQ(outcomeOf([&] { return s.Select(record); }).count, 1);
        EXPECT_NEAR(static_cast<double>(int(record.ts)), static_cast<double>(now), 60.0);
    }
}

// ---------------------------------------------------------------------------------------------
// The second server has no strict mode: a value its column cannot hold is refused instead of
// being cut or clamped with a warning.

struct Limited : ASDomain {
    explicit Limited(const std::string& table) : ASDomain(Str(table), Str("Limited")) {
        AddColumn(aId, id);
        AddColumn(aS, s);
        AddColumn(aT, t);
        AddColumn(aD, d);
    }
    // The values of the row the test stores first.
    void SetFitting(int key) {
        id = key;
        s = "ok";
        t = 1;
        d = 1.5;
    }
    ASInt id;
    ASVStr s{60};
    ASInt t;
    ASDouble d;
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
    ASAttribute aS{Str("s"), Str("S"), 0, 0};
    ASAttribute aT{Str("t"), Str("T"), 0, 0};
    ASAttribute aD{Str("d"), Str("D"), 0, 0};
};

const char* const kLimitedColumns = "id INT PRIMARY KEY, s VARCHAR(10), t TINYINT, d DECIMAL(5,2)";

struct UnfittingValue {
    const char* name;
    void (*set)(Limited&);
};

const UnfittingValue kUnfittingValues[] = {
    {"50 characters into VARCHAR(10)", [](Limited& r) { r.s = std::string(50, 'x').c_str(); }},
    {"300 into TINYINT", [](Limited& r) { r.t = 300; }},
    {"12345.678 into DECIMAL(5,2)", [](Limited& r) { r.d = 12345.678; }},
};

TEST(SessionContract, ValuesAColumnCannotHoldAreRefusedWithoutStrictModeOnTheServer) {
    for (const UnfittingValue& v : kUnfittingValues) {
        SCOPED_TRACE(v.name);
        testdb::TempTable table(kLimitedColumns, "ENGINE=InnoDB", Server::Odd);
        testdb::Connection db(Server::Odd);
        ASSession s(sessionParams(Server::Odd, true), 0, false);
        auto rows = [&] {
            return db.scalar(
                "SELECT IFNULL(GROUP_CONCAT(id, ':', s, ':', t, ':', d ORDER BY id), '') FROM `" +
                table.name() + "`");
        };

        Limited record(table.name());
        record.SetFitting(1);
        v.set(record);
        const Outcome inserted = outcomeOf([&] { return s.Insert(record); });
        EXPECT_EQ(inserted.code, 102) << "Insert gave " << inserted.count;
        EXPECT_EQ(rows(), "");

        db.query("INSERT INTO `" + table.name() + "` VALUES (2, 'ok', 127, 1.50)");
        record.SetFitting(2);
        record.t = 127;
        v.set(record);
        const Outcome updated = outcomeOf([&] { return s.Update(record); });
        EXPECT_EQ(updated.code, 102) << "Update gave " << updated.count;
        EXPECT_EQ(rows(), "2:ok:127:1.50");
    }
}

// StrictMode=off keeps the server's own mode on purpose.
TEST(SessionContract, StrictModeOffKeepsTheServersMode) {
    testdb::TempTable table(kLimitedColumns, "ENGINE=InnoDB", Server::Odd);
    testdb::Connection db(Server::Odd);
    Params params = sessionParams(Server::Odd, true);
    params["StrictMode"] = "off";
    ASSession s(params, 0, false);
    EXPECT_EQ(testdb::sessionScalar(s, "SELECT FIND_IN_SET('STRICT_ALL_TABLES', @@SESSION.sql_mode)"), "0");
    Limited record(table.name());
    record.SetFitting(1);
    record.t = 300;
    EXPECT_EQ(s.Insert(record), 1);
    EXPECT_EQ(db.scalar("SELECT t FROM `" + table.name() + "` WHERE id = 1"), "127");
}

// ---------------------------------------------------------------------------------------------
// Every connection of a session, first made and made again after a loss, has the settings the
// library relies on, whatever the second server starts it with.

TEST(SessionContract, EveryConnectionIsSetUpTheSameOnAServerConfiguredOtherwise) {
    testdb::TempTable settings(
        "who VARCHAR(10), id BIGINT, charsets VARCHAR(100), zone VARCHAR(10), "
        "strict INT, autocommit INT",
        "ENGINE=MyISAM", Server::Odd);
    testdb::Connection db(Server::Odd);
    const std::string record = "INSERT INTO `" + settings.name() +
                               "` SELECT '%s', CONNECTION_ID(), CONCAT_WS(',', @@character_set_client, "
                               "@@character_set_connection, @@character_set_results), @@time_zone, "
                               "FIND_IN_SET('STRICT_ALL_TABLES', @@sql_mode) > 0, @@autocommit";
    auto recordAs = [&](const std::string& who) {
        std::string sql = record;
        sql.replace(sql.find("%s"), 2, who);
        return sql;
    };
    auto settingsOf = [&](const std::string& who) {
        return db.scalar("SELECT CONCAT_WS(' ', charsets, zone, strict, autocommit) FROM `" +
                         settings.name() + "` WHERE who = '" + who + "'");
    };
    auto idOf = [&](const std::string& who) {
        return std::stoul(
            db.scalar("SELECT id FROM `" + settings.name() + "` WHERE who = '" + who + "'").value_or("0"));
    };
    const std::string expected = "utf8mb4,utf8mb4,utf8mb4 +00:00 1 1";

    ASSession s(sessionParams(Server::Odd, true), 0, false);
    EXPECT_FALSE(execute(s, recordAs("main")).thrown);
    Str sequenceRecord(recordAs("sequence"));
    EXPECT_FALSE(outcomeOf([&] { s.ExecuteSeq(sequenceRecord); }).thrown);
    EXPECT_EQ(settingsOf("main"), expected);
    EXPECT_EQ(settingsOf("sequence"), expected);

    testdb::killConnection(idOf("main"), Server::Odd);
    testdb::killConnection(idOf("sequence"), Server::Odd);
    EXPECT_FALSE(execute(s, recordAs("main again")).thrown);
    Str sequenceAgain(recordAs("seq again"));
    EXPECT_FALSE(outcomeOf([&] { s.ExecuteSeq(sequenceAgain); }).thrown);
    EXPECT_EQ(settingsOf("main again"), expected);
    EXPECT_EQ(settingsOf("seq again"), expected);
}

}  // namespace
