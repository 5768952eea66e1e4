// The record classes sqlrel-gen generated for tests/db/gen/all_types.sql (one column of every
// column type, a composite key with an auto-increment part), as a domain, as an ASCache and
// with --time-as-text, compile here and carry records through the database. The ctests
// gen.golden, gen.golden_cache and gen.golden_text keep those headers equal to what the
// generator prints for the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "basert/Blob.h"
#include "basert/Guid.h"
#include "basert/RealBlob.h"
#include "db/gen/AllTypes.h"
#include "db/gen/AllTypesCache.h"
#include "db/gen/AllTypesText.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/session/ASSession.h"
#include "support/TableDdl.h"
#include "support/TestDb.h"

namespace {

std::unique_ptr<testdb::TempTable> MakeTable() {
    std::string path = __FILE__;
    path = path.substr(0, path.find_last_of('/')) + "/gen/all_types.sql";
    const testdb::TableDdl ddl = testdb::readTableDdl(path);
    return std::make_unique<testdb::TempTable>(ddl.columns, ddl.options);
}

std::unique_ptr<ASSession> Connect() {
    return std::make_unique<ASSession>(Str(testdb::testDsn().c_str()), 0, false);
}

// A geometry in the field value's layout: byte order 1, the type, then x and y per point.
Blob Geometry(std::uint32_t type, const std::vector<double>& coordinates) {
    std::vector<unsigned char> bytes(5 + 8 * coordinates.size());
    bytes[0] = 1;
    std::memcpy(&bytes[1], &type, 4);
    std::memcpy(&bytes[5], coordinates.data(), 8 * coordinates.size());
    return Blob(static_cast<unsigned short>(bytes.size()), bytes.data());
}

// What a field value holds, comparable across two records: the bytes of a binary or
// geometry value, the text of any other.
std::string Content(const ASData& v) {
    if (v.IsNull()) return "(null)";
    const char* bytes = static_cast<const char*>(v.voidptr());
    if (v.GetDBType() == 95) return std::string(bytes, v.GetSize());
    if (v.GetDBType() == 85) return std::string(bytes, 2 + v.size());
    return std::string(v.getstr().str());
}

// A record with a value in every column but the auto-increment key.
template <class Record>
void Fill(Record& r) {
    r.region = "EU";
    r.tiny = -128;
    r.small = 65535;
    r.medium = -8388608;
    r.count_u = 4294967295LL;
    r.big = -9223372036854775807LL;
    r.big_u = 9223372036854775807LL;
    r.flag = 1;
    r.yr = 2024;
    r.ratio = 0.5;
    r.unit_price = 1234.5678;
    r.amount = 1234567890123.45;
    r.created = 1109680496;  // 2005-03-01 12:34:56
    r.end_ = 2147483647;     // 2038-01-19 03:14:07
    r.code = "AB'12\\X";
    r.name = "caf\xC3\xA9 \xF0\x9F\x98\x80";
    r.latin = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    r.tiny_text = "tiny";
    r.body = std::string(60000, 'b').c_str();
    r.medium_text = std::string(65535, 'm').c_str();
    r.long_text = "long \xF0\x9F\x98\x80";
    r.doc = "{\"a\": [1, 2], \"b\": \"it's\"}";
    const char raw[] = {'\0', '\x01', '\xff', '\''};
    r.raw = RealBlob(4, raw, RealBlob::Copy);
    const char varRaw[] = {'x', '\0', '\\', '"', '\0'};
    r.var_raw = RealBlob(5, varRaw, RealBlob::Copy);
    r.tiny_blob = RealBlob(3, "abc", RealBlob::Copy);
    std::string big(70000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i % 251);
    r.data = RealBlob(60000, big.data(), RealBlob::Copy);
    r.medium_blob = RealBlob(70000, big.data(), RealBlob::Copy);
    r.long_blob = RealBlob(1, "\0", RealBlob::Copy);
    r.spot = Geometry(1, {1.5, -2.25});
    r.area = Geometry(3, {0, 0, 10, 0, 10, 10, 0, 10, 0, 0});
    r.shape = Geometry(1, {3, 4});
    r.ref = Guid("0f8fad5b-d9cb-469f-a165-70867728950e");
    r.born = "2024-02-29";
    r.took_fine = "-838:59:59.999999";
    r.precise = "-12345678901234567890.000000000000000000000000000001";
    r.status = "it's";
    r.tags = "a,ccc";
    r.ip6 = "1::1";
    const char allOnes[] = {'\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff'};
    r.bits = RealBlob(8, allOnes, RealBlob::Copy);
}

}  // namespace

TEST(GeneratedClass, HasEveryColumnInTableOrderWithItsKeyFlags) {
    AllTypes r;
    EXPECT_EQ(r.Name(), "all_types");
    ASSERT_EQ(r.size(), 53u);
    std::vector<std::string> names;
    for (ASAttribute* a : r) names.push_back(a->Name().str());
    EXPECT_EQ(names.front(), "id");
    EXPECT_EQ(names[11], "unit price");
    EXPECT_EQ(names.back(), "collection");
    EXPECT_EQ(r.aId.IsAutoIncKey(), 1);
    EXPECT_EQ(r.aRegion.IsKey(), 1);
    EXPECT_EQ(r.aRegion.IsAutoIncKey(), 0);
    EXPECT_EQ(r.aTiny.CheckKey(~0), 0);
    for (ASAttribute* a : r) EXPECT_TRUE(a->Data()->IsNull()) << a->Name().str() << " starts non-null";
}

TEST(GeneratedClass, RoundTripsARecordThroughInsertAndSelect) {
    auto table = MakeTable();
    auto session = Connect();

    AllTypes sent{Str(table->name().c_str())};
    Fill(sent);
    ASSERT_EQ(session->Insert(sent), 1);
    sent.id = static_cast<int>(session->GetInsertId64());
    EXPECT_GT(static_cast<int>(sent.id), 0);

    session->Commit();

    // What the server stored, seen from another connection.
    testdb::Connection check;
    const auto rows = check.rows(
        "SELECT region, CHAR_LENGTH(latin), HEX(raw), `unit price`, ST_AsText(area), "
        "ST_AsText(shape), ref, doc, CHAR_LENGTH(name) FROM `" +
        table->name() + "`");
    ASSERT_EQ(rows.size(), 1u);
    const std::vector<std::optional<std::string>> expected = {"EU",
                                                              "10",
                                                              "0001FF27",
                                                              "1234.5678",
                                                              "POLYGON((0 0,10 0,10 10,0 10,0 0))",
                                                              "POINT(3 4)",
                                                              "0f8fad5b-d9cb-469f-a165-70867728950e",
                                                              "{\"a\": [1, 2], \"b\": \"it's\"}",
                                                              "6"};
    EXPECT_EQ(rows[0], expected);

    AllTypes back{Str(table->name().c_str())};
    back.id = sent.id;
    back.region = "EU";
    ASSERT_EQ(session->Select(back), 1);

    auto s = sent.begin();
    for (auto b = back.begin(); b != back.end(); ++b, ++s)
        EXPECT_EQ(Content(*(*b)->Data()), Content(*(*s)->Data())) << "column " << (*b)->Name().str();
    // A few values spelled out, so the comparison above cannot pass on two wrong sides.
    EXPECT_EQ(Content(back.count_u), "4294967295");
    EXPECT_EQ(Content(back.big_u), "9223372036854775807");
    EXPECT_EQ(Content(back.amount), "1234567890123.45");
    EXPECT_EQ(Content(back.created), "2005-03-01 12:34:56");
    EXPECT_STREQ(back.name.str(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(std::strlen(back.latin.str()), 20u);
    EXPECT_EQ(back.medium_blob.GetSize(), 70000u);
    EXPECT_EQ(back.spot.size(), 21u);
    EXPECT_EQ(back.area.size(), 85u);
    EXPECT_EQ(Content(back.ref), "0f8fad5b-d9cb-469f-a165-70867728950e");

    // The class's copy keeps the values and equals the original by its composite key.
    AllTypes copy(back);
    EXPECT_TRUE(copy == back);
    EXPECT_EQ(Content(copy.doc), Content(back.doc));
    copy.region = "US";
    EXPECT_FALSE(copy == back);
}

TEST(GeneratedClass, RoundTripsNullInEveryNonKeyColumn) {
    auto table = MakeTable();
    auto session = Connect();

    AllTypes sent{Str(table->name().c_str())};
    sent.region = "N";
    ASSERT_EQ(session->Insert(sent), 1);

    AllTypes back{Str(table->name().c_str())};
    Fill(back);  // every value set, so that the read must make each one null
    back.id = static_cast<int>(session->GetInsertId64());
    back.region = "N";
    ASSERT_EQ(session->Select(back), 1);
    for (ASAttribute* a : back) {
        if (a->IsKey()) continue;
        EXPECT_TRUE(a->Data()->IsNull()) << "column " << a->Name().str();
    }
}

TEST(GeneratedClass, CacheClassWritesThroughAndReadsBack) {
    auto table = MakeTable();
    auto session = Connect();
    const Str name(table->name().c_str());

    AllTypesCache cache(session.get(), 0, name);
    Fill(cache);
    cache.Insert();
    const int id = static_cast<int>(session->GetInsertId64());

    // Forget the remembered copy (its auto-increment key was not known), then read by key.
    cache.Clear();
    cache.id = id;
    cache.region = "EU";
    cache.Get(-1);
    EXPECT_EQ(cache.Size(), 1);
    AllTypes expected(name);
    Fill(expected);
    expected.id = id;
    auto e = expected.begin();
    for (auto c = cache.begin(); c != cache.end(); ++c, ++e)
        EXPECT_EQ(Content(*(*c)->Data()), Content(*(*e)->Data())) << "column " << (*c)->Name().str();

    cache.name = "changed";
    cache.Put();
    AllTypes back(name);
    back.id = id;
    back.region = "EU";
    ASSERT_EQ(session->Select(back), 1);
    EXPECT_STREQ(back.name.str(), "changed");
    EXPECT_EQ(Content(back.medium_blob), Content(expected.medium_blob));

    cache.Delete();
    EXPECT_EQ(cache.Size(), 0);
    EXPECT_EQ(session->Select(back), 0);
}

namespace {

// Values at the edges of each column's type, as SQL literals. Row i of the edge table takes
// each column's i-th value and NULL where a column has fewer; one more row is NULL throughout.
// DATETIME and TIMESTAMP go beyond an ASTime's range, which the --time-as-text class holds.
// FLOAT values are given with the six digits the server shows of a FLOAT, and the lowest
// DOUBLE is left out: it is ASDouble's null value.
const std::vector<std::pair<std::string, std::vector<std::string>>> kEdges = {
    {"tiny", {"-128", "127", "0"}},
    {"small", {"0", "65535"}},
    {"medium", {"-8388608", "8388607"}},
    {"count_u", {"0", "4294967295"}},
    {"big", {"-9223372036854775808", "9223372036854775807"}},
    {"big_u", {"0", "9223372036854775807"}},
    {"flag", {"0", "1"}},
    {"yr", {"1901", "2155"}},
    {"ratio", {"-3.40282e38", "3.40282e38", "1.17549e-38"}},
    {"`unit price`", {"-1.7976931348623155e308", "1.7976931348623157e308", "4.9406564584124654e-324"}},
    {"amount", {"-9999999999999.99", "9999999999999.99", "0.01"}},
    {"created", {"'1000-01-01 00:00:00'", "'9999-12-31 23:59:59'", "'2024-02-29 12:00:00'"}},
    {"`end`", {"'1970-01-02 00:00:00'", "'2038-01-18 23:59:59'"}},
    {"code", {"''", "'12345678'", "'a''\\\\b'"}},
    {"name", {"''", "REPEAT(_utf8mb4 0xF09F9880, 40)"}},
    {"latin", {"''", "REPEAT(_utf8mb4 0xC3BF, 10)"}},
    {"tiny_text", {"''", "REPEAT('t', 255)"}},
    {"body", {"''", "REPEAT('b', 65535)"}},
    {"medium_text", {"''", "REPEAT('m', 65535)"}},
    {"long_text", {"''", "REPEAT(_utf8mb4 0xF09F9880, 16383)"}},
    {"doc", {"'{}'", "'[1, \"\\\\u00e9\", {\"k\": null}]'"}},
    {"raw", {"0x00000000", "0xFFFFFFFF"}},
    {"var_raw", {"''", "REPEAT(0xFF, 16)"}},
    {"tiny_blob", {"''", "REPEAT(0x00, 255)"}},
    {"data", {"''", "REPEAT(0x27, 65535)"}},
    {"medium_blob", {"''", "REPEAT(0x5C, 70000)"}},
    {"long_blob", {"''", "REPEAT(0x00, 3)"}},
    {"spot", {"ST_GeomFromText('POINT(-1.7976931348623157e308 0)')", "ST_GeomFromText('POINT(0.5 -0.25)')"}},
    {"area", {"ST_GeomFromText('POLYGON((0 0,1 0,1 1,0 0))')"}},
    {"shape", {"ST_GeomFromText('POINT(3 4)')", "ST_GeomFromText('POLYGON((0 0,2 0,2 2,0 0))')"}},
    {"ref", {"'00000000-0000-0000-0000-000000000000'", "'ffffffff-ffff-ffff-ffff-ffffffffffff'"}},
    {"born", {"'1000-01-01'", "'9999-12-31'", "'0000-00-00'"}},
    {"took", {"'-838:59:59'", "'838:59:59'", "'00:00:00'"}},
    {"took_fine", {"'-838:59:59.999999'", "'838:59:59.999999'", "'-00:00:00.000001'"}},
    {"stamp_fine", {"'1000-01-01 00:00:00.000000'", "'9999-12-31 23:59:59.999999'"}},
    {"changed_fine", {"'1970-01-02 00:00:00.001'", "'2038-01-18 23:59:59.999'"}},
    {"precise",
     {"-99999999999999999999999999999999999.999999999999999999999999999999",
      "99999999999999999999999999999999999.999999999999999999999999999999",
      "0.000000000000000000000000000001"}},
    {"fraction", {"0.99999999999999999999", "0.00000000000000000001", "0"}},
    {"status", {"'new'", "'it''s'", "'back\\\\slash'", "_utf8mb4 0x636166C3A920F09F9880"}},
    {"tags", {"''", "'a'", "'bb'", "'ccc'", "_utf8mb4 0xC3A9", "'a,bb,ccc,\xC3\xA9'"}},
    {"yr2", {"'70'", "'69'", "'00'"}},
    {"ip4", {"'0.0.0.0'", "'255.255.255.255'"}},
    {"ip6", {"'::'", "'ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff'", "'::ffff:255.255.255.255'", "'1::1'"}},
    {"bits", {"0xFFFFFFFFFFFFFFFF", "0", "0x8000000000000001"}},
    {"bit1", {"0", "1"}},
    {"bit3", {"7", "0", "4"}},
    {"line", {"ST_GeomFromText('LINESTRING(0 0,1 1,2 0)')"}},
    {"multi_point", {"ST_GeomFromText('MULTIPOINT(0 0,1 1)')"}},
    {"multi_line", {"ST_GeomFromText('MULTILINESTRING((0 0,1 1),(2 2,3 3))')"}},
    {"multi_polygon", {"ST_GeomFromText('MULTIPOLYGON(((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))')"}},
    {"collection", {"ST_GeomFromText('GEOMETRYCOLLECTION(POINT(1 1),LINESTRING(0 0,1 1))')"}},
};

// Rows of the first table that the second lacks, counted by the server.
std::string Missing(testdb::Connection& sql, const std::string& from, const std::string& in) {
    return sql
        .scalar("SELECT COUNT(*) FROM (SELECT * FROM `" + from + "` EXCEPT SELECT * FROM `" + in + "`) d")
        .value_or("?");
}

}  // namespace

TEST(GeneratedClass, RoundTripsEveryTypesEdgesThroughInsertSelectCursorAndUpdate) {
    auto source = MakeTable();
    auto inserted = MakeTable();
    auto updated = MakeTable();
    testdb::Connection sql;

    std::size_t rows = 0;
    for (const auto& column : kEdges) rows = std::max(rows, column.second.size());
    for (std::size_t i = 0; i <= rows; ++i) {
        std::string columns = "region", values = "'E" + std::to_string(i) + "'";
        for (const auto& [name, edges] : kEdges) {
            columns += ", " + name;
            values += ", " + (i < edges.size() ? edges[i] : std::string("NULL"));
        }
        sql.query("INSERT INTO `" + source->name() + "` (" + columns + ") VALUES (" + values + ")");
    }
    ASSERT_EQ(sql.scalar("SELECT COUNT(*) FROM `" + source->name() + "`"), std::to_string(rows + 1));

    auto session = Connect();
    const Str sourceName(source->name().c_str());
    // A cursor reads every row; Insert writes each into the first copy (whose auto-increment
    // keys follow the same order). The query builder writes column names bare, so the cursor
    // cannot name `unit price`: that one column comes from a Select by key.
    {
        AllTypesText row(sourceName);
        ASCursor cursor(session.get());
        for (ASAttribute* a : row)
            if (a != &row.aUnitPrice) cursor.Project() << *a;
        cursor.Order(ASOrder(Str("")) + row.aId);
        int fetched = 0;
        while (cursor.Fetch()) {
            AllTypesText copy(Str(inserted->name().c_str()));
            copy = row;
            AllTypesText keyed(sourceName);
            keyed.id = row.id;
            keyed.region = row.region;
            ASSERT_EQ(session->Select(keyed), 1) << "row " << fetched;
            copy.unit_price = keyed.unit_price;
            ASSERT_EQ(session->Insert(copy), 1) << "row " << fetched;
            ++fetched;
        }
        EXPECT_EQ(fetched, static_cast<int>(rows + 1));
    }
    // Select reads each row by key; Update writes it over a row of the second copy that has
    // only the key.
    for (std::size_t i = 0; i <= rows; ++i) {
        AllTypesText original(sourceName);
        original.id = static_cast<int>(i + 1);
        original.region = ("E" + std::to_string(i)).c_str();
        ASSERT_EQ(session->Select(original), 1) << "row " << i;
        AllTypesText blank(Str(updated->name().c_str()));
        blank.region = original.region;
        ASSERT_EQ(session->Insert(blank), 1);
        AllTypesText copy(Str(updated->name().c_str()));
        copy = original;
        // The last row is NULL throughout: its update changes nothing, and the server counts no row.
        EXPECT_EQ(session->Update(copy), i < rows ? 1 : 0) << "row " << i;
    }
    session->Commit();

    // The server compares the copies with the original, both ways.
    for (const auto* copy : {inserted.get(), updated.get()}) {
        EXPECT_EQ(Missing(sql, source->name(), copy->name()), "0")
            << "rows of the original not in " << copy->name();
        EXPECT_EQ(Missing(sql, copy->name(), source->name()), "0")
            << "rows of " << copy->name() << " not in the original";
    }
}
