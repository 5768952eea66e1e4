// ASCursor reading its result as it arrives: a result many times one growth of the row buffer
// loads whole and right and leaves the connection free; a connection killed while the rows
// stream and a value the conversion refuses on the last row leave the cursor closed, its rows
// freed (the sanitizer run fails on a leak) and the session usable.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

namespace {

std::unique_ptr<ASSession> OpenSession() {
    std::map<std::string, std::string> p = testdb::testParameters();
    p["AutoCommit"] = "on";
    p["EmulateSequences"] = "no";
    return std::make_unique<ASSession>(p, 0, false);
}

// id INT, label VARCHAR(40).
class Line : public ASDomain {
  public:
    explicit Line(const std::string& table) : ASDomain(Str(table), Str("")) {
        AddColumn(aId, id);
        AddColumn(aLabel, label);
    }
    ASInt id;
    ASVStr label{40};
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
    ASAttribute aLabel{Str("label"), Str("Label"), 0, 0};
};

std::string LabelOf(int id) {
    return "row " + std::to_string(id) + std::string(static_cast<std::size_t>(id % 17), 'x');
}

// A table of rows 1..n with LabelOf(id) as label.
void FillLines(const std::string& table, int n) {
    testdb::Connection c;
    c.query("INSERT INTO `" + table + "` SELECT seq, CONCAT('row ', seq, REPEAT('x', seq % 17)) FROM seq_1_to_" +
            std::to_string(n));
}

// A view over a table whose last row (id n) waits `seconds` on the server before it is sent.
testdb::ScratchObject SlowLastRow(const std::string& table, int n, int seconds) {
    return testdb::ScratchObject("VIEW", table + "_slow",
                                 "AS SELECT id, IF(id < " + std::to_string(n) + " OR SLEEP(" +
                                     std::to_string(seconds) + ") >= 0, label, label) AS label FROM `" + table + "`");
}

TEST(CursorStream, AResultOfManyGrowthsLoadsWholeAndRightAndLeavesTheConnectionFree) {
    const int n = 150000;
    testdb::TempTable t("id INT, label VARCHAR(40)");
    FillLines(t.name(), n);
    auto s = OpenSession();
    Line line(t.name());
    ASCursor c(s.get());
    c.Order(ASOrder(Str("")) + line.aId);
    ASSERT_EQ(c.Fetch(line), 1);
    EXPECT_EQ(c.GetAmount(), n);

    // The connection is free at once: the next statement runs before a row is fetched.
    Str next("DO 1");
    EXPECT_NO_THROW(s->Execute(next));

    // Every text still points at its own row after the buffer moved while growing.
    int wrong = 0;
    for (int r = 0; r < n; ++r) {
        c.Fetch(r);
        if (static_cast<int>(line.id) != r + 1 || std::string(line.label.str()) != LabelOf(r + 1)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(CursorStream, AConnectionKilledWhileRowsStreamClosesTheCursorAndTheSessionGoesOn) {
    const int n = 50000;
    testdb::TempTable t("id INT, label VARCHAR(40)");
    FillLines(t.name(), n);
    const testdb::ScratchObject slow = SlowLastRow(t.name(), n, 20);
    auto s = OpenSession();
    const unsigned long id = testdb::sessionConnectionId(*s);

    // Kills the session's connection once the server waits in the middle of the result.
    std::thread killer([id] {
        testdb::Connection c;
        const std::string waiting = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " +
                                    std::to_string(id) + " AND STATE = 'User sleep'";
        for (int i = 0; i < 1000 && c.scalar(waiting).value_or("0") == "0"; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        c.query("KILL CONNECTION " + std::to_string(id));
    });
    Line line(slow.name());
    ASCursor c(s.get());
    for (ASAttribute* a : line) c.Project() << *a;
    std::string thrown;
    int code = -1;
    try {
        c.Open(0, 0);
    } catch (const AException& e) {
        thrown = e.what();
        code = e.code();
    }
    killer.join();
    // The client library's own error, with the code of a failed statement.
    EXPECT_EQ(code, 102);
    EXPECT_EQ(thrown.rfind("MySQL fetch error. DB Error ", 0), 0u) << thrown;
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(c.GetUURecord(0), nullptr);

    // The session makes a new connection for its next statement.
    Str next("DO 1");
    EXPECT_NO_THROW(s->Execute(next));
    Line again(t.name());
    ASCursor d(s.get());
    ASSERT_EQ(d.Fetch(again), 1);
    EXPECT_EQ(d.GetAmount(), n);
}

TEST(CursorStream, AValueRefusedOnTheLastRowClosesTheCursorAndLeavesTheConnectionFree) {
    const int n = 50000;
    // The label column is read into an integer: the last row's label lies beyond int.
    testdb::TempTable t("id INT, label VARCHAR(40)");
    testdb::Connection c;
    c.query("INSERT INTO `" + t.name() + "` SELECT seq, IF(seq < " + std::to_string(n) +
            ", seq, '99999999999') FROM seq_1_to_" + std::to_string(n));
    auto s = OpenSession();

    class Numbers : public ASDomain {
      public:
        explicit Numbers(const std::string& table) : ASDomain(Str(table), Str("")) {
            AddColumn(aId, id);
            AddColumn(aLabel, label);
        }
        ASInt id;
        ASInt label;
        ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
        ASAttribute aLabel{Str("label"), Str("Label"), 0, 0};
    } numbers(t.name());
    ASCursor cursor(s.get());
    cursor.Order(ASOrder(Str("")) + numbers.aId);
    EXPECT_THROW(cursor.Fetch(numbers), AException);
    EXPECT_FALSE(cursor.IsOpen());

    // The rest of the result was read and dropped: the connection runs the next statement
    // without a new connection.
    const unsigned long before = testdb::sessionConnectionId(*s);
    Line line(t.name());
    ASCursor d(s.get());
    ASSERT_EQ(d.Fetch(line), 1);
    EXPECT_EQ(d.GetAmount(), n);
    EXPECT_EQ(testdb::sessionConnectionId(*s), before);
}

}  // namespace
