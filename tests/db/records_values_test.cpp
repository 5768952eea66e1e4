// Values on their way from the server into field values, through a record Select and a cursor:
// a number is read whole or refused, a text or binary value fits its field value or is
// refused, and nothing arrives changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "basert/AException.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

using testing::HasSubstr;

namespace {

std::map<std::string, std::string> AutoCommit() {
    auto params = testdb::testParameters();
    params["AutoCommit"] = "on";
    params["EmulateSequences"] = "no";
    return params;
}

// One row of the table read into the record by Select and by a cursor; "" when both read it,
// else what they threw (both must throw alike).
std::string ReadBoth(ASSession& session, ASDomain& record, ASInt& key, int id,
                     const std::function<std::string()>& value) {
    std::string results[2];
    for (int reader = 0; reader < 2; ++reader) {
        try {
            record.SetNull();
            key = Int(id);
            if (reader == 0) {
                if (session.Select(record) != 1) return "no row";
            } else {
                ASCursor cursor(&session);
                cursor.Where(*record.front() == id);
                if (cursor.Fetch(record) != 1) return "no row";
            }
            results[reader] = "= " + value();
        } catch (const AException& e) {
            results[reader] = e.what();
        }
    }
    EXPECT_EQ(results[0], results[1]);
    return results[0];
}

}  // namespace

TEST(RecordValues, NumbersAreReadWholeOrRefused) {
    testdb::TempTable table("id INT PRIMARY KEY, d DOUBLE");
    testdb::Connection db;
    db.query("INSERT INTO `" + table.name() +
             "` VALUES (1, 2.5e16), (2, 1e20), (3, 2.5), (4, -1.7976931348623157e308), (5, -1.7976931348623155e308)");
    ASSession session(AutoCommit(), 0, false);
    struct Wide : ASDomain {
        explicit Wide(const std::string& t) : ASDomain(Str(t.c_str()), Str("")) {
            AddColumn(aId, id);
            AddColumn(aD, d);
        }
        ASInt id;
        ASInt64 d;
        ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key}, aD{Str("d")};
    } wide(table.name());
    struct Narrow : ASDomain {
        explicit Narrow(const std::string& t) : ASDomain(Str(t.c_str()), Str("")) {
            AddColumn(aId, id);
            AddColumn(aD, d);
        }
        ASInt id;
        ASInt d;
        ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key}, aD{Str("d")};
    } narrow(table.name());
    struct Real : ASDomain {
        explicit Real(const std::string& t) : ASDomain(Str(t.c_str()), Str("")) {
            AddColumn(aId, id);
            AddColumn(aD, d);
        }
        ASInt id;
        ASDouble d;
        ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key}, aD{Str("d")};
    } real(table.name());
    auto wideValue = [&] { return std::to_string(static_cast<long long>(wide.d)); };
    auto narrowValue = [&] { return std::to_string(static_cast<int>(narrow.d)); };
    auto realValue = [&] { return std::string(real.d.IsNull() ? "NULL" : "a number"); };

    EXPECT_EQ(ReadBoth(session, wide, wide.id, 1, wideValue), "= 25000000000000000");
    EXPECT_THAT(ReadBoth(session, narrow, narrow.id, 1, narrowValue), HasSubstr("The column d holds '2.5e16', which lies outside"));
    EXPECT_THAT(ReadBoth(session, narrow, narrow.id, 2, narrowValue), HasSubstr("The column d holds '1e20', which lies outside"));
    EXPECT_THAT(ReadBoth(session, wide, wide.id, 3, wideValue), HasSubstr("The column d holds '2.5', which is not a whole number"));
    EXPECT_THAT(ReadBoth(session, real, real.id, 4, realValue), HasSubstr("The column d holds '-1.7976931348623157e308'"));
    EXPECT_EQ(ReadBoth(session, real, real.id, 5, realValue), "= a number");
}

// A latin1 column's ten characters arrive as twelve bytes in utf8mb4: the field value of ten
// bytes must refuse them rather than keep "Müller-L" and write that back with the record.
TEST(RecordValues, TextLongerThanItsRoomIsRefused) {
    testdb::TempTable table("id INT PRIMARY KEY, name VARCHAR(10) CHARACTER SET latin1, n INT");
    testdb::Connection db;
    db.query("INSERT INTO `" + table.name() + "` VALUES (1, 'M\xc3\xbcller-L\xc3\xbc" "d', 0), (2, 'Meier', 0)");
    ASSession session(AutoCommit(), 0, false);
    struct Person : ASDomain {
        explicit Person(const std::string& t) : ASDomain(Str(t.c_str()), Str("")) {
            AddColumn(aId, id);
            AddColumn(aName, name);
            AddColumn(aN, n);
        }
        ASInt id;
        ASVStr name{10};
        ASInt n;
        ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key}, aName{Str("name")}, aN{Str("n")};
    } person(table.name());
    auto name = [&] { return std::string(person.name.str()); };
    EXPECT_THAT(ReadBoth(session, person, person.id, 1, name),
                HasSubstr("The column name holds a value of 12 bytes, longer than the room of its field value (10 "
                          "bytes)"));
    EXPECT_EQ(ReadBoth(session, person, person.id, 2, name), "= Meier");
    EXPECT_EQ(db.scalar("SELECT name FROM `" + table.name() + "` WHERE id = 1"), "M\xc3\xbcller-L\xc3\xbc" "d");
}
