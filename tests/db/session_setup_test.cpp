// Server settings that would change what the session's statements mean, set globally on the
// test server for the length of a test: every connection the session makes sets its own.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "sqlrel/query/ASCursor.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASInt.h"
#include "support/TestDb.h"

namespace {

// A global server variable set for the guard's life and given back its value after.
class GlobalSetting {
  public:
    GlobalSetting(std::string name, const std::string& value) : name_(std::move(name)) {
        saved_ = db_.scalar("SELECT @@GLOBAL." + name_).value_or("");
        db_.query("SET GLOBAL " + name_ + " = " + value);
    }
    ~GlobalSetting() {
        const bool number = !saved_.empty() && saved_.find_first_not_of("0123456789") == std::string::npos;
        db_.query("SET GLOBAL " + name_ + " = " + (number ? saved_ : "'" + saved_ + "'"));
    }

  private:
    std::string name_;
    std::string saved_;
    testdb::Connection db_;
};

struct Row : ASDomain {
    explicit Row(const std::string& table) : ASDomain(Str(table.c_str()), Str("Row")) { AddColumn(aId, id); }
    ASInt id;
    ASAttribute aId{Str("id"), Str("Id"), 0, ASAttribute::Key};
};

TEST(SessionSetUp, ACommitEndsTheTransactionWhateverTheServersCompletionType) {
    testdb::TempTable t("id INT PRIMARY KEY");
    testdb::Connection db;
    GlobalSetting chain("completion_type", "'CHAIN'");
    ASSession s(std::map<std::string, std::string>(testdb::testParameters()), 0, false);
    Str begin("START TRANSACTION"), one("INSERT INTO `" + t.name() + "` VALUES (1)"),
        two("INSERT INTO `" + t.name() + "` VALUES (2)");
    s.Execute(begin);
    s.Execute(one);
    s.Commit();
    // Outside a transaction again (autocommit off: the session's own mode): the insert is
    // committed by the next Commit, and nothing else is open.
    s.Execute(two);
    s.Commit();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + t.name() + "`"), "2");
    std::map<std::string, std::string> on = testdb::testParameters();
    on["AutoCommit"] = "on";
    ASSession a(on, 0, false);
    Str three("INSERT INTO `" + t.name() + "` VALUES (3)");
    a.Execute(begin);
    a.Commit();
    a.Execute(three);  // under autocommit, committed at once
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + t.name() + "`"), "3");
}

TEST(SessionSetUp, ACursorReadsEveryRowWhateverTheServersSelectLimit) {
    testdb::TempTable t("id INT PRIMARY KEY");
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() + "` VALUES (1), (2), (3), (4), (5)");
    GlobalSetting limit("sql_select_limit", "2");
    ASSession s(testdb::testParameters(), 0, false);
    Row row(t.name());
    ASCursor cursor(&s);
    cursor.Where(row.aId > 0);
    int rows = 0;
    while (cursor.Fetch(row)) ++rows;
    EXPECT_EQ(rows, 5);
}

}  // namespace
