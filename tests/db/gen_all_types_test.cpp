// The record classes sqlrel-gen generated for tests/db/gen/all_types.sql (one column of every
// type it maps, a composite key with an auto-increment part), as a domain and as an ASCache,
// compile here and carry a record through the database. The ctests gen.golden and
// gen.golden_cache keep those headers equal to what the generator prints for the table.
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
#include "sqlrel/session/ASSession.h"
#include "support/TestDb.h"

namespace {

// The DDL next to the generated header, split into its column list and table options.
struct Ddl {
    std::string columns;
    std::string options;
};

Ddl ReadDdl() {
    std::string path = __FILE__;
    path = path.substr(0, path.find_last_of('/')) + "/gen/all_types.sql";
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::stringstream text;
    text << in.rdbuf();
    const std::string sql = text.str();
    const std::size_t open = sql.find("CREATE TABLE all_types (");
    const std::size_t close = sql.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        throw std::runtime_error(path + " holds no CREATE TABLE all_types (...)");
    const std::size_t first = sql.find('(', open) + 1;
    return {sql.substr(first, close - first), sql.substr(close + 1)};
}

std::unique_ptr<testdb::TempTable> MakeTable() {
    const Ddl ddl = ReadDdl();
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
}

}  // namespace

TEST(GeneratedClass, HasEveryColumnInTableOrderWithItsKeyFlags) {
    AllTypes r;
    EXPECT_EQ(r.Name(), "all_types");
    ASSERT_EQ(r.size(), 33u);
    std::vector<std::string> names;
    for (ASAttribute* a : r) names.push_back(a->Name().str());
    EXPECT_EQ(names.front(), "id");
    EXPECT_EQ(names[11], "unit price");
    EXPECT_EQ(names.back(), "ref");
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
