// The record class sqlrel-gen generated for tests/db/gen/macro_names.sql, whose column names
// are macros of the C library, compiles with those macros defined and carries a record through
// the database under the columns' own names. The ctest gen.golden_macros keeps the header
// equal to what the generator prints for the table.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>

#if !defined(ERANGE) || !defined(NAN) || !defined(INFINITY) || !defined(M_PI) || !defined(M_PIl) ||    \
    !defined(CHAR_BIT) || !defined(EOF) || !defined(L_tmpnam) || !defined(errno) || !defined(stdin) || \
    !defined(math_errhandling)
#error "the C library's macros this test compiles the generated class under are not all defined"
#endif

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/gen/MacroNames.h"
#include "sqlrel/session/ASSession.h"
#include "support/TableDdl.h"
#include "support/TestDb.h"

namespace {

// Reads the columns and options from the SQL file in the gen directory beside this source, found
// by cutting __FILE__ at its last slash, so the table matches the one the header was generated
// from.
std::unique_ptr<testdb::TempTable> MakeTable() {
    std::string path = __FILE__;
    path = path.substr(0, path.find_last_of('/')) + "/gen/macro_names.sql";
    const testdb::TableDdl ddl = testdb::readTableDdl(path);
    return std::make_unique<testdb::TempTable>(ddl.columns, ddl.options);
}

}  // namespace

TEST(GeneratedMacroNames, AttributesKeepTheColumnNames) {
    MacroNames r;
    std::vector<std::string> names;
    // Iterating the record yields its attributes in registration order, so the comparison below
    // checks both the names and their order, with id first.
    for (ASAttribute* a : r) names.push_back(a->Name().str());
    const std::vector<std::string> expected = {
        "id",       "ERANGE", "EDOM",     "NAN",     "INFINITY", "HUGE_VAL",
        "M_PI",     "M_PIl",  "CHAR_BIT", "INT_MAX", "EOF",      "BUFSIZ",
        "L_tmpnam", "errno",  "stdin",    "stdout",  "stderr",   "math_errhandling"};
    EXPECT_EQ(names, expected);
    // The members are the ones registered for those columns.
    EXPECT_EQ(r.aERANGE.Data(), &r.ERANGE_);
    EXPECT_EQ(r.aMPIl.Data(), &r.M_PIl_);
    EXPECT_EQ(r.aErrno.Data(), &r.errno_);
    EXPECT_EQ(r.aMathErrhandling.Data(), &r.math_errhandling_);
}

TEST(GeneratedMacroNames, RoundTripsARecordThroughInsertAndSelect) {
    auto table = MakeTable();
    ASSession session(Str(testdb::testDsn().c_str()), 0, false);

    MacroNames sent{Str(table->name().c_str())};
    // Only these members are set; the others keep their constructed state, which is why INFINITY
    // comes back from the server as NULL below.
    sent.ERANGE_ = ERANGE;
    sent.NAN_ = 0.5;
    sent.M_PI_ = M_PI;
    sent.CHAR_BIT_ = CHAR_BIT;
    sent.EOF_ = EOF;
    sent.errno_ = 7;
    sent.stdin_ = "in";
    sent.math_errhandling_ = 3;
    ASSERT_EQ(session.Insert(sent), 1);
    // The new row's key, narrowed to int, is what the Select further down looks the row up by.
    const int id = static_cast<int>(session.GetInsertId64());
    // Committing makes the row visible to the separate connection opened next.
    session.Commit();

    testdb::Connection check;
    const auto rows = check.rows(
        "SELECT `ERANGE`, `NAN`, `CHAR_BIT`, `EOF`, `errno`, `stdin`, `math_errhandling`, "
        "`INFINITY` FROM `" +
        table->name() + "`");
    ASSERT_EQ(rows.size(), 1u);
    // Listed in the SELECT's column order; the EOF column is spelled "-1" here, and the unset
    // INFINITY column is the only null.
    const std::vector<std::optional<std::string>> stored = {
        std::to_string(ERANGE), "0.5", std::to_string(CHAR_BIT), "-1", "7", "in", "3", std::nullopt};
    EXPECT_EQ(rows[0], stored);

    MacroNames back{Str(table->name().c_str())};
    back.id = id;
    ASSERT_EQ(session.Select(back), 1);
    EXPECT_EQ(static_cast<int>(back.ERANGE_), ERANGE);
    // An exact comparison: the double has to arrive bit for bit.
    EXPECT_EQ(static_cast<double>(back.M_PI_), M_PI);
    EXPECT_EQ(static_cast<int>(back.EOF_), EOF);
    EXPECT_STREQ(back.stdin_.str(), "in");
    EXPECT_TRUE(back.INFINITY_.IsNull());
}
