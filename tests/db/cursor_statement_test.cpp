// ASCursor::Statement: a complete statement runs exactly once; a result set is described by
// a domain the cursor owns and its rows are loaded.

#include <memory>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/query/MapBuffer.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASData.h"
#include "sqlrel/types/ASInt.h"
#include "support/TestDb.h"

namespace {

// A session that commits every statement, so that the test's own connection sees its changes
// and it sees the rows the test adds.
std::map<std::string, std::string> AutoCommit() {
    std::map<std::string, std::string> p = testdb::testParameters();
    p["AutoCommit"] = "on";
    return p;
}

class CursorStatement : public testing::Test {
  protected:
    CursorStatement() : session(AutoCommit(), 0, false) {
        db.query("INSERT INTO `" + table.name() +
                 "` VALUES (1, 'one', 5, 10000000000, 'x'), (2, NULL, -3, NULL, 'a longer text'), "
                 "(3, 'three', 0, 0, NULL)");
    }

    std::string q(const std::string& pattern) const {
        std::string s = pattern;
        for (std::size_t at = s.find("{x}"); at != std::string::npos; at = s.find("{x}"))
            s.replace(at, 3, table.name());
        return s;
    }

    // The owned domain's attribute at a position.
    static ASAttribute* Column(ASCursor& c, int i) {
        auto it = c.OwnedDomain()->begin();
        std::advance(it, i);
        return *it;
    }

    testdb::Connection db;
    testdb::TempTable table{"id INT, name VARCHAR(20), tiny TINYINT, big BIGINT, notes LONGTEXT"};
    ASSession session;
};

TEST_F(CursorStatement, UpdateRunsOnceAndGivesTheAffectedRows) {
    testdb::StatementCounter counter(session);
    ASCursor c(&session);
    // "select" in a value does not make the statement a query.
    Str update(q("UPDATE `{x}` SET tiny = tiny + 1, name = 'Selected' WHERE id < 3"));
    EXPECT_EQ(c.Statement(update), 2);
    EXPECT_EQ(counter.count(), 1);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(c.OwnedDomain(), nullptr);
    EXPECT_EQ(db.scalar(q("SELECT GROUP_CONCAT(tiny ORDER BY id) FROM `{x}`")), "6,-2,0");
    EXPECT_EQ(db.scalar(q("SELECT COUNT(*) FROM `{x}` WHERE name = 'Selected'")), "2");
    EXPECT_EQ(std::string(c.Query().str()), update.str());
}

TEST_F(CursorStatement, SelectIsDescribedAndLoadedFromOneExecution) {
    testdb::StatementCounter counter(session);
    ASCursor c(&session);
    Str select(q("SELECT id, name, tiny, big, notes FROM `{x}` ORDER BY id"));
    EXPECT_EQ(c.Statement(select), 3);
    EXPECT_EQ(counter.count(), 1);
    EXPECT_TRUE(c.IsOpen());

    ASDomain* d = c.OwnedDomain();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->Name().str()), "Table");
    EXPECT_EQ(std::string(d->Label().str()), "");
    ASSERT_EQ(d->size(), 5u);
    struct Expected {
        const char* name;
        int dbType;
    };
    // INT becomes ASInt (3), BIGINT ASInt64 (16), which holds its values; text and TINYINT
    // become ASStr (5).
    const Expected expected[] = {{"id", 3}, {"name", 5}, {"tiny", 5}, {"big", 16}, {"notes", 5}};
    for (int i = 0; i < 5; ++i) {
        ASAttribute* a = Column(c, i);
        EXPECT_EQ(std::string(a->Name().str()), expected[i].name);
        EXPECT_EQ(std::string(a->Label().str()), expected[i].name);
        EXPECT_EQ(a->Domain(), d);
        ASSERT_NE(a->Data(), nullptr);
        EXPECT_EQ(a->Data()->GetDBType(), expected[i].dbType) << expected[i].name;
        EXPECT_EQ(std::string(a->Data()->GetName().str()), expected[i].name);
    }
    // VARCHAR(20) in utf8mb4: the column's length in bytes.
    EXPECT_EQ(Column(c, 1)->Data()->GetSize(), 80u);
    // A LONGTEXT column is sized by its longest value, not its 4 GB length.
    EXPECT_EQ(Column(c, 4)->Data()->GetSize(), 13u);
    EXPECT_EQ(c.Project().Attributes().size(), 5u);

    EXPECT_EQ(c.GetAmount(), 3);
    ASSERT_EQ(c.Fetch(), 1);
    EXPECT_EQ(std::string(Column(c, 0)->Data()->getstr().str()), "1");
    EXPECT_EQ(std::string(Column(c, 3)->Data()->getstr().str()), "10000000000");
    EXPECT_EQ(std::string(Column(c, 2)->Data()->getstr().str()), "5   ");
    ASSERT_EQ(c.Fetch(), 2);
    EXPECT_TRUE(Column(c, 1)->Data()->IsNull());
    EXPECT_TRUE(Column(c, 3)->Data()->IsNull());
    EXPECT_EQ(std::string(Column(c, 2)->Data()->getstr().str()).substr(0, 2), "-3");
    EXPECT_EQ(std::string(Column(c, 4)->Data()->getstr().str()), "a longer text");
    ASSERT_EQ(c.Fetch(), 3);
    EXPECT_EQ(std::string(Column(c, 1)->Data()->getstr().str()).substr(0, 6), "three ");
    EXPECT_TRUE(Column(c, 4)->Data()->IsNull());
    EXPECT_EQ(c.Fetch(), 0);
    EXPECT_EQ(counter.count(), 1);
}

TEST_F(CursorStatement, ASecondSelectReplacesTheDescription) {
    ASCursor c(&session);
    Str first(q("SELECT id, name FROM `{x}`"));
    EXPECT_EQ(c.Statement(first), 3);
    // An open cursor keeps its rows; a statement with rows cannot be loaded into it.
    Str second(q("SELECT tiny FROM `{x}` WHERE id = 1"));
    EXPECT_THROW(c.Statement(second), AException);
    EXPECT_EQ(c.GetAmount(), 3);
    Str update(q("UPDATE `{x}` SET tiny = 9 WHERE id = 1"));
    std::unique_ptr<MapBuffer> rows(c.Detach());
    EXPECT_EQ(c.Statement(update), 1);
    EXPECT_EQ(c.Statement(second), 1);
    EXPECT_EQ(c.OwnedDomain()->size(), 1u);
    ASSERT_EQ(c.Project().Attributes().size(), 1u);
    ASSERT_EQ(c.Fetch(), 1);
    EXPECT_EQ(std::string(Column(c, 0)->Data()->getstr().str()).substr(0, 1), "9");
}

// An open cursor keeps its rows and its statement: another statement is refused before it
// is sent, and is not left behind to run when the cursor opens again.
TEST_F(CursorStatement, AnOpenCursorRefusesAStatementBeforeSendingIt) {
    ASCursor c(&session);
    Str first(q("SELECT id, name FROM `{x}`"));
    EXPECT_EQ(c.Statement(first), 3);
    testdb::StatementCounter counter(session);
    for (const char* text :
         {"SELECT tiny FROM `{x}` WHERE id = 1", "UPDATE `{x}` SET tiny = 9 WHERE id = 1"}) {
        Str refused(q(text));
        EXPECT_THROW(c.Statement(refused), AException) << text;
        EXPECT_EQ(counter.count(), 0) << text;
        EXPECT_EQ(std::string(c.Query().str()), first.str()) << text;
        EXPECT_EQ(c.GetAmount(), 3) << text;
    }
    std::unique_ptr<MapBuffer> rows(c.Detach());
    EXPECT_EQ(c.GetAmount(), 3);
    EXPECT_EQ(db.scalar(q("SELECT tiny FROM `{x}` WHERE id = 1")), "5");
}

TEST_F(CursorStatement, AttributesBeyondTheResultAreLeftAlone) {
    ASCursor c(&session);
    Str select(q("SELECT id FROM `{x}` WHERE id = 1"));
    EXPECT_EQ(c.Statement(select), 1);
    std::unique_ptr<MapBuffer> rows(c.Detach());
    // Opening again runs the same one-column text with two more attributes projected.
    ASDomain extra(Str("extra"), Str(""));
    ASInt one, two;
    ASAttribute aOne(Str("one")), aTwo(Str("two"));
    extra.AddColumn(aOne, one);
    extra.AddColumn(aTwo, two);
    one = 77;
    two = 78;
    c.Project() << aOne << aTwo;
    ASSERT_EQ(c.Fetch(), 1);
    EXPECT_EQ(std::string(Column(c, 0)->Data()->getstr().str()), "1");
    EXPECT_EQ(int(one), 77);
    EXPECT_EQ(int(two), 78);
}

TEST_F(CursorStatement, ErrorsPassThrough) {
    ASCursor c(&session);
    Str bad(q("SELECT nothing FROM `{x}`"));
    EXPECT_THROW(c.Statement(bad), AException);
    EXPECT_FALSE(c.IsOpen());
    EXPECT_EQ(c.OwnedDomain(), nullptr);
}

}  // namespace
