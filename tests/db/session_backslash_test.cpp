// A server whose sql_mode holds NO_BACKSLASH_ESCAPES: the session's own connections still
// read a backslash-escaped quote as a quote.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sqlrel/session/ASSession.h"
#include "support/TestDb.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// Adds NO_BACKSLASH_ESCAPES to the server's global sql_mode (new connections start with
// it) and restores the old value on destruction.
class GlobalNoBackslashEscapes {
  public:
    GlobalNoBackslashEscapes() : saved_(db_.scalar("SELECT @@GLOBAL.sql_mode").value_or("")) {
        db_.query("SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, ',NO_BACKSLASH_ESCAPES')");
    }
    ~GlobalNoBackslashEscapes() {
        try {
            db_.query("SET GLOBAL sql_mode = '" + saved_ + "'");
        } catch (const std::exception&) {
            // reported as a test failure
        }
    }

  private:
    testdb::Connection db_;
    std::string saved_;
};

TEST(SessionBackslash, EscapedQuotesKeepTheirMeaningUnderNoBackslashEscapes) {
    testdb::TempTable table("n INT AUTO_INCREMENT PRIMARY KEY, s VARCHAR(255)");
    testdb::Connection db;
    const std::string insert =
        "INSERT INTO `" + table.name() + "` (s) VALUES ('O\\'Neil'), ('back\\\\slash'), ('\\'; DROP x; --')";
    const std::string expected[] = {"O'Neil", "back\\slash", "'; DROP x; --"};

    GlobalNoBackslashEscapes mode;
    EXPECT_THAT(db.scalar("SELECT @@GLOBAL.sql_mode").value_or(""), HasSubstr("NO_BACKSLASH_ESCAPES"));

    auto params = testdb::testParameters();
    params["AutoCommit"] = "on";
    params["SequenceHost"] = testdb::dsnParts().host;
    ASSession s(params, 0, false);
    EXPECT_THAT(testdb::sessionScalar(s, "SELECT @@SESSION.sql_mode").value_or(""),
                Not(HasSubstr("NO_BACKSLASH_ESCAPES")));
    Str sql(insert);
    EXPECT_EQ(s.Execute(sql), 3);

    // The sequence connection as well.
    Str seq(insert);
    s.ExecuteSeq(seq);
    Str record("INSERT INTO `" + table.name() + "` (s) SELECT @@SESSION.sql_mode");
    s.ExecuteSeq(record);

    // And after a reconnection.
    testdb::killConnection(testdb::sessionConnectionId(s));
    EXPECT_EQ(s.Execute(sql), 3);
    EXPECT_THAT(testdb::sessionScalar(s, "SELECT @@SESSION.sql_mode").value_or(""),
                Not(HasSubstr("NO_BACKSLASH_ESCAPES")));

    const auto rows = db.rows("SELECT s FROM `" + table.name() + "` ORDER BY n");
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        if (i == 6)
            EXPECT_THAT(rows[i][0].value_or(""), Not(HasSubstr("NO_BACKSLASH_ESCAPES")));
        else
            EXPECT_EQ(rows[i][0], expected[i < 6 ? i % 3 : (i - 7) % 3]);
    }
}

}  // namespace
