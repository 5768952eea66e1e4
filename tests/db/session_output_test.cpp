// ASSession's diagnostics on standard error, by debug level.

#include <cstdint>
#include <functional>
#include <vector>
#include <map>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSequence.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

namespace {

using Params = std::map<std::string, std::string>;
using testing::HasSubstr;
using testing::Not;

// Every diagnostic line starts with "SESSION " and the session object's address as a decimal
// integer, so a test rebuilds the expected prefix from the pointer it holds.
std::string prefixOf(const ASSession* s) {
    return "SESSION " + std::to_string(reinterpret_cast<std::uintptr_t>(s)) + " ";
}

// What every new connection is asked, as level 2 writes it, with the autocommit mode given.
std::string setUp(const std::string& session, bool autoCommit) {
    // The text is the connection setup as level 2 writes it: one EXECUTE line and a blank line,
    // then "EXECUTE COMPLETE". Its sql_mode expression wraps the current mode in commas and
    // appends STRICT_ALL_TABLES. It then drops a ",NO_BACKSLASH_ESCAPES," entry and trims the
    // outer commas.
    return session +
           "EXECUTE SET NAMES utf8mb4, time_zone = '+00:00', sql_mode = TRIM(BOTH ',' FROM "
           "REPLACE(CONCAT(',', @@SESSION.sql_mode, ',STRICT_ALL_TABLES,'), ',NO_BACKSLASH_ESCAPES,', ',')), "
           "autocommit = " +
           (autoCommit ? "1" : "0") +
           ", completion_type = 'NO_CHAIN', sql_select_limit = 18446744073709551615\n\nEXECUTE COMPLETE\n";
}

// The expected text lists the parameters in key order with the password masked. A Commit writes a
// "COMMIT" marker and then executes COMMIT itself, while a Rollback writes only its marker.
TEST(SessionOutput, Level2WritesParametersStatementsTransactionsAndDisconnect) {
    const testdb::DsnParts p = testdb::dsnParts();
    Params params = testdb::testParameters();
    // The key is set so the listing has a value for it instead of an empty entry.
    params["EmulateSequences"] = "no";
    testing::internal::CaptureStderr();
    auto s = std::make_unique<ASSession>(params, 2, false);
    const std::string session = prefixOf(s.get());
    Str sql("SET @sqlrel_x = 1");
    s->Execute(sql);
    s->Commit();
    s->Rollback();
    // Destroying the session before reading the capture is what puts the DISCONNECT line into the
    // compared text.
    s.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              session + "CONNECTION PARAMETERS:\n" + "  Database=" + p.database + "\n" +
                  "  EmulateSequences=no\n" + "  Host=" + p.host + "\n" + "  Password=********\n" +
                  "  Port=" + std::to_string(p.port) + "\n" + "  UserName=" + p.user + "\n" + "\n" +
                  setUp(session, false) + session +
                  "EXECUTE SET @sqlrel_x = 1\n\nEXECUTE COMPLETE\n" + session + "\nCOMMIT\n\n" + session +
                  "EXECUTE COMMIT\n\nEXECUTE COMPLETE\n" + session + "\nROLLBACK\n\n" + session +
                  "DISCONNECT\n\n");
}

// Reading a parameter adds it: a later listing shows every key the first Connect read.
TEST(SessionOutput, LaterListingsShowTheKeysConnectRead) {
    const testdb::DsnParts p = testdb::dsnParts();
    // The session is built before capturing starts, so only the explicit Connect below is
    // compared.
    ASSession s(testdb::testParameters(), 2, false);
    testing::internal::CaptureStderr();
    s.Connect(false);
    const std::string session = prefixOf(&s);
    // The keys read during the first connection appear with empty values. Two setup blocks follow,
    // the first with autocommit 0 and the second with autocommit 1.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              session + "CONNECTION PARAMETERS:\n" + "  AutoCommit=\n" + "  ControlPort=\n" +
                  "  Database=" + p.database + "\n" + "  EmulateSequences=\n" + "  Host=" + p.host + "\n" +
                  "  Password=********\n" + "  Port=" + std::to_string(p.port) + "\n" + "  SequenceHost=\n" +
                  "  UserName=" + p.user + "\n" + "\n" + setUp(session, false) + setUp(session, true));
}

// At level 1 the successful statement, the commit, the rollback and the disconnect write nothing.
// Only the refused statement appears.
TEST(SessionOutput, Level1WritesFailuresOnly) {
    testing::internal::CaptureStderr();
    auto s = std::make_unique<ASSession>(Str(testdb::testDsn()), 1, false);
    const std::string session = prefixOf(s.get());
    Str fine("SET @sqlrel_x = 1");
    s->Execute(fine);
    std::string text;
    Str bad("SELEC 1");
    try {
        s->Execute(bad);
    } catch (const AException& e) {
        text = e.what();
    }
    s->Commit();
    s->Rollback();
    s.reset();
    const std::string err = testing::internal::GetCapturedStderr();
    // The server's message, as the exception carries it.
    const std::string head = "DB Error 1064 (";
    const std::string tail = ") in query\n\b\nSELEC 1";
    // This check keeps substr from running past a text shorter than head and tail together.
    ASSERT_GT(text.size(), head.size() + tail.size());
    const std::string message = text.substr(head.size(), text.size() - head.size() - tail.size());
    // The standard error form drops the "DB " and the "\b\n" that the exception text carries.
    EXPECT_EQ(err, session + "EXECUTE Failed\n Error 1064 (" + message + ") in query\nSELEC 1\n");
}

TEST(SessionOutput, Level5AddsTheConfirmations) {
    for (const char* autoCommit : {"On", "off"}) {
        SCOPED_TRACE(autoCommit);
        Params params = testdb::testParameters();
        params["AutoCommit"] = autoCommit;
        for (int level : {4, 5}) {
            SCOPED_TRACE(level);
            testing::internal::CaptureStderr();
            { ASSession s(params, level, false); }
            const std::string err = testing::internal::GetCapturedStderr();
            // The second character tells "On" from "off". The matched text must be spelled exactly
            // as the session writes it.
            const std::string mode =
                std::string("autocommit mode swithced ") + (autoCommit[1] == 'n' ? "ON" : "OFF") + "\n";
            if (level == 5) {
                // The mode once the main connection is set up, then the sequence connection.
                EXPECT_THAT(err, HasSubstr("EXECUTE COMPLETE\n" + mode));
                EXPECT_THAT(err, HasSubstr("EXECUTE COMPLETE\nSequence connection established\n"));
                // At level 5 the autocommit line comes after the main connection's setup and
                // before the sequence connection's message.
                EXPECT_LT(err.find(mode), err.find("Sequence connection established"));
            } else {
                EXPECT_THAT(err, Not(HasSubstr("swithced")));
                EXPECT_THAT(err, Not(HasSubstr("Sequence connection established")));
            }
        }
    }
}

// Every path that writes: connecting, a refused statement, a lost and re-made connection, the
// sequence connection, transactions, the destructor and a rejected login.
TEST(SessionOutput, NoLevelWritesThePassword) {
    const testdb::DsnParts p = testdb::dsnParts();
    const std::string wrong = "sqlrel-wrong-secret";
    for (int level : {0, 1, 2, 5}) {
        SCOPED_TRACE(level);
        testing::internal::CaptureStderr();
        {
            Params params = testdb::testParameters();
            params["AutoCommit"] = "on";
            // Setting SequenceHost makes the session open a sequence connection, so that
            // connection's output is covered too.
            params["SequenceHost"] = p.host;
            ASSession s(params, level, false);
            Str bad("SELEC 1");
            EXPECT_THROW(s.Execute(bad), AException);
            // Killing the server connection makes the next Execute reconnect, which writes
            // "Reconnecting." at every level above 0.
            testdb::killConnection(testdb::sessionConnectionId(s));
            Str fine("SET @sqlrel_x = 1");
            s.Execute(fine);
            s.ExecuteSeq(fine);
            s.Commit();
            s.Rollback();
        }
        // A rejected login pauses a second; the lowest and highest levels show both ends.
        if (level == 0 || level == 5) {
            Params rejected = testdb::testParameters();
            rejected["Password"] = wrong;
            // The session is a temporary built inside EXPECT_THROW. Its constructor is expected to
            // fail on the login.
            EXPECT_THROW(ASSession(rejected, level, false), AException);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, Not(HasSubstr(p.password)));
        EXPECT_THAT(err, Not(HasSubstr(wrong)));
        if (level == 0) {
            // Level 0 writes nothing at all, not even for the refused statement or the rejected
            // login.
            EXPECT_EQ(err, "");
        } else {
            EXPECT_THAT(err, HasSubstr("Reconnecting.\n"));
        }
        if (level >= 2) {
            EXPECT_THAT(err, HasSubstr("  Password=********\n"));
        }
        if (level == 5) {
            EXPECT_THAT(err, HasSubstr("mysql_real_connect failed\n Error 1045 ("));
        }
    }
}

// A huge statement that fails is cut in the exception and in every diagnostic line to a
// readable excerpt that states its whole size; a short one appears whole.
TEST(SessionOutput, HugeStatementsAreCutInMessagesAndDiagnostics) {
    // The string is one MiB of 'x'. Each case below puts it into a statement far larger than any
    // excerpt.
    const std::string huge(1 << 20, 'x');
    Params params = testdb::testParameters();
    testing::internal::CaptureStderr();
    ASSession s(params, 2, false);
    // Discarding what the connection wrote leaves each case's capture holding only its own output.
    testing::internal::GetCapturedStderr();
    ASDomain record(Str("sqlrel_t_no_such_table"), Str(""));
    ASVStr name{1 << 20};
    ASAttribute aName{Str("name")};
    record.AddColumn(aName, name);
    name = huge.c_str();
    const std::string insert = "INSERT INTO `sqlrel_t_no_such_table` (`name`) VALUES ('" + huge + "')";
    struct Case {
        const char* name;
        std::function<void()> run;
        std::size_t bytes;  // the statement's size
    };
    const std::string select = "SELECT '" + huge + "' FROM sqlrel_t_no_such_table";
    const std::string update = "UPDATE " + huge + " SET Val=LAST_INSERT_ID(Val+1)";
    // The sequence is named by the huge string, so getNext runs an UPDATE on that name. Its
    // expected size is that of update.
    ASSequence sequence(&s, Str(huge));
    const std::vector<Case> cases = {
        {"Execute",
         [&] {
             Str q(select);
             s.Execute(q);
         },
         select.size()},
        {"ExecuteSeq", [&] { sequence.getNext(); }, update.size()},
        {"Insert", [&] { s.Insert(record); }, insert.size()},
    };
    for (const Case& k : cases) {
        testing::internal::CaptureStderr();
        std::string text;
        try {
            k.run();
        } catch (const AException& e) {
            text = e.what();
        }
        const std::string diagnostics = testing::internal::GetCapturedStderr();
        // Both the exception and the diagnostics must state the whole statement's size in bytes.
        // Each must also stay under a bound far below one MiB, 8192 for the exception and four
        // times that for all diagnostic lines.
        EXPECT_THAT(text, HasSubstr(std::to_string(k.bytes) + " bytes")) << k.name;
        EXPECT_LT(text.size(), 8192u) << k.name;
        EXPECT_THAT(diagnostics, HasSubstr(std::to_string(k.bytes) + " bytes")) << k.name;
        EXPECT_LT(diagnostics.size(), 4 * 8192u) << k.name;
    }
    // A short statement stays whole.
    std::string text;
    try {
        Str q("SELECT 1 FROM sqlrel_t_no_such_table");
        s.Execute(q);
    } catch (const AException& e) {
        text = e.what();
    }
    EXPECT_THAT(text, HasSubstr("\nSELECT 1 FROM sqlrel_t_no_such_table"));
    // A short statement is quoted whole, with no size note.
    EXPECT_THAT(text, Not(HasSubstr("bytes")));
}

}  // namespace
