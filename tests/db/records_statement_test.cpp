// Record statements against the real server: rendering, round trips of every field value
// class, escaping, keys and the row fetch.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "basert/AException.h"
#include "basert/Guid.h"
#include "basert/RealBlob.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASBlob.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASRealBlob.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

using testdb::Connection;
using testdb::StatementCounter;
using testdb::TempTable;

namespace {

// The item record: key id and name.
struct Item : ASDomain {
    // keyFlags decides how id takes part: the default marks it as the key, 0 gives a domain with
    // no key, and Key|AutoIncrement leaves id out of INSERT. aId is assigned in the body because
    // its flags depend on the argument, and the AddColumn order is the column order in every
    // rendered statement.
    explicit Item(const Str& table, int keyFlags = ASAttribute::Key) : ASDomain(table, Str("Item")) {
        aId = ASAttribute(Str("id"), Str("Id"), 0, keyFlags);
        AddColumn(aId, id);
        AddColumn(aName, name);
    }
    ASInt id;
    ASStr name{6};
    ASAttribute aId;
    ASAttribute aName{Str("name")};
};

// The debug level is passed straight to the session; level 1 makes it echo statements to stderr.
std::unique_ptr<ASSession> connect(int debug = 0) {
    return std::make_unique<ASSession>(Str(testdb::testDsn().c_str()), debug, false);
}

}  // namespace

TEST(RecordStatements, RenderTheItemExamples) {
    auto session = connect();
    Item item(Str("item"));
    item.id = 7;
    item.name = "O'Neil";
    // The second argument picks the rendering: 0 writes each value as a quoted literal, 1 writes a
    // :name placeholder, and 2 drops the WHERE clause. A select that is not read-only ends in FOR
    // UPDATE.
    EXPECT_EQ(session->SelectQuery(item, 0), "SELECT `id`, `name` FROM `item` WHERE `id`='7' FOR UPDATE");
    EXPECT_EQ(session->SelectQuery(item, 1), "SELECT `id`, `name` FROM `item` WHERE `id`=:id FOR UPDATE");
    EXPECT_EQ(session->SelectQuery(item, 2), "SELECT `id`, `name` FROM `item` FOR UPDATE");
    // The quote inside O'Neil is escaped with a backslash inside the single-quoted literal.
    EXPECT_EQ(session->InsertQuery(item, 0), "INSERT INTO `item` (`id`, `name`) VALUES ('7', 'O\\'Neil')");
    EXPECT_EQ(session->UpdateQuery(item, 0), "UPDATE `item` SET `name`='O\\'Neil' WHERE `id`='7'");
    // With placeholders, UPDATE writes the key as :`id` with backticks, whereas SELECT and DELETE
    // write :id.
    EXPECT_EQ(session->UpdateQuery(item, 1), "UPDATE `item` SET `name`='O\\'Neil' WHERE `id`=:`id`");
    EXPECT_EQ(session->DeleteQuery(item, 0), "DELETE FROM `item` WHERE `id`='7'");
    EXPECT_EQ(session->DeleteQuery(item, 1), "DELETE FROM `item` WHERE `id`=:id");
    // SaveQuery copies the selected row into a table named after the domain's table plus "Arc".
    EXPECT_EQ(session->SaveQuery(item, 0),
              "INSERT INTO `itemArc` (`id`, `name`) SELECT `id`, `name` FROM `item` WHERE `id`='7'");
    EXPECT_EQ(session->SaveQuery(item, 1), "INSERT INTO `itemArc` (`id`, `name`) SELECT `id`, `name` FROM `item` WHERE `id`=:id");

    // While read-only is pushed, selects drop FOR UPDATE; PopReadOnly restores the locking form
    // for the rest of the test.
    session->PushReadOnly();
    EXPECT_EQ(session->SelectQuery(item, 0), "SELECT `id`, `name` FROM `item` WHERE `id`='7'");
    EXPECT_EQ(session->SelectQuery(item, 2), "SELECT `id`, `name` FROM `item`");
    session->PopReadOnly();

    Item autoInc(Str("item"), ASAttribute::Key | ASAttribute::AutoIncrement);
    autoInc.id = 7;
    autoInc.name = "O'Neil";
    // The auto-increment key is left out of the INSERT column list, yet it is still the condition
    // of the UPDATE.
    EXPECT_EQ(session->InsertQuery(autoInc, 0), "INSERT INTO `item` (`name`) VALUES ('O\\'Neil')");
    EXPECT_EQ(session->UpdateQuery(autoInc, 0), "UPDATE `item` SET `name`='O\\'Neil' WHERE `id`='7'");
}

TEST(RecordStatements, NullsKeysAndCompositeKeys) {
    auto session = connect();
    struct Pair : ASDomain {
        // The dotted table name is quoted part by part as `db`.`pair`. Both a and b are keys, so
        // the WHERE clause joins them with AND, and only c is left to SET.
        Pair() : ASDomain(Str("db.pair"), Str("")) {
            AddColumn(aA, a);
            AddColumn(aB, b);
            AddColumn(aC, c);
        }
        ASInt a;
        ASVStr b{10};
        ASDouble c;
        ASAttribute aA{Str("a"), Str(""), 0, ASAttribute::Key};
        ASAttribute aB{Str("b"), Str(""), 0, ASAttribute::Key};
        ASAttribute aC{Str("c")};
    } pair;
    pair.a.SetNull();
    pair.b = "x";
    pair.c.SetNull();
    // A null key has no condition that finds its row; a null value is NULL.
    EXPECT_THROW(session->UpdateQuery(pair, 0), AException);
    EXPECT_EQ(session->InsertQuery(pair, 0), "INSERT INTO `db`.`pair` (`a`, `b`, `c`) VALUES (NULL, 'x', NULL)");
    pair.a = Int(4);
    // Once a has a value, both key parts are non-null; c is still null, so it is written as NULL.
    EXPECT_EQ(session->UpdateQuery(pair, 0), "UPDATE `db`.`pair` SET `c`=NULL WHERE `a`='4' AND `b`='x'");
}

TEST(RecordStatements, GeometryLiterals) {
    auto session = connect();
    struct Shape : ASDomain {
        Shape() : ASDomain(Str("shape"), Str("")) { AddColumn(aG, g); }
        ASGeometry g{100};
        ASAttribute aG{Str("g")};
    } shape;
    const struct {
        std::uint32_t type;
        std::vector<double> xy;
        const char* literal;
    } cases[] = {
        {1, {1.5, -2}, "GeomFromText('POINT(1.5 -2)')"},
        {3, {0, 0, 1, 0, 0, 1, 0, 0}, "GeomFromText('POLYGON((0 0,1 0,0 1,0 0))')"},
        {2, {0, 0, 1, 1}, "NULL"},  // a line has no text form here
        {1, {}, "NULL"},            // a point without coordinates
    };
    for (const auto& c : cases) {
        // The buffer follows the field's layout: a two-byte length counting the bytes after it, a
        // byte-order byte of 1, a four-byte type, then 8-byte coordinates. For a point with two
        // coordinates that is 2+5+16 = 23 bytes with length 21.
        std::vector<unsigned char> stored(2 + 5 + c.xy.size() * 8);
        unsigned short length = static_cast<unsigned short>(stored.size() - 2);
        std::memcpy(stored.data(), &length, 2);
        stored[2] = 1;
        std::memcpy(&stored[3], &c.type, 4);
        if (!c.xy.empty()) std::memcpy(&stored[7], c.xy.data(), c.xy.size() * 8);
        // The largest case needs 2+5+64 = 71 bytes, which fits the room of 100 given to g.
        std::memcpy(shape.g.voidptr(), stored.data(), stored.size());
        // Per the cases table, type 1 renders as POINT and type 3 as POLYGON through GeomFromText;
        // type 2, and a point without coordinates, render as NULL.
        EXPECT_EQ(session->InsertQuery(shape, 0), Str("INSERT INTO `shape` (`g`) VALUES (") << c.literal << ")");
    }
    // Geometry columns are selected through AsBinary, which returns the stored binary form instead
    // of the server's internal value.
    EXPECT_EQ(session->SelectQuery(shape, 0), "SELECT AsBinary(`g`) FROM `shape` FOR UPDATE");
}

TEST(RecordStatements, DomainsWithoutKeysOrValuesAreRefused) {
    auto session = connect();
    TempTable table("id INT, name VARCHAR(6)");
    Connection check;
    check.query("INSERT INTO " + table.name() + " VALUES (1, 'a'), (2, 'b')");
    // Passing 0 as keyFlags gives a domain with no key, so no condition can name a single row.
    Item noKey(Str(table.name().c_str()), 0);
    noKey.id = 1;
    noKey.name = "z";
    // The counter watches the session, so a count of zero proves each refusal happened before any
    // statement was sent.
    StatementCounter counter(*session);
    EXPECT_THROW(session->Update(noKey), AException);
    EXPECT_THROW(session->Delete(noKey), AException);
    try {
        session->DeleteQuery(noKey, 0);
        ADD_FAILURE() << "DeleteQuery accepted a domain without a key";
    } catch (const AException& e) {
        EXPECT_NE(std::string(e.what()).find("no key"), std::string::npos) << e.what();
    }
    EXPECT_EQ(counter.count(), 0);
    // Both rows are still there, unchanged, after the refused Update and Delete.
    EXPECT_EQ(check.scalar("SELECT GROUP_CONCAT(name ORDER BY id) FROM " + table.name()), "a,b");

    struct KeyOnly : ASDomain {
        KeyOnly() : ASDomain(Str("k"), Str("")) { AddColumn(aId, id); }
        ASInt id;
        ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key};
    } keyOnly;
    keyOnly.id = 1;
    // A domain whose only column is the key has nothing to SET, so UpdateQuery throws, while
    // DeleteQuery needs only the key and renders normally.
    EXPECT_THROW(session->UpdateQuery(keyOnly, 0), AException);
    EXPECT_EQ(session->DeleteQuery(keyOnly, 0), "DELETE FROM `k` WHERE `id`='1'");
}

// An attribute listed without a field value (pushed onto the list, never registered) is the
// same mistake for the record statements as for the domain's own operations.
TEST(RecordStatements, AnAttributeWithoutAFieldValueIsRefusedWithTheDomainsText) {
    auto session = connect();
    const std::string expected = "ASDomain: listed attribute has no field value. ";
    // Each operation runs twice, once with the bare attribute as a plain column and once as a key,
    // because keys and values take different paths in the statements.
    for (int keyFlags : {0, int(ASAttribute::Key)}) {
        Item item(Str("item"));
        item.id = 1;
        item.name = "a";
        ASAttribute bare(Str("bare"), Str(""), 0, keyFlags);
        // push_back puts the attribute on the list without AddColumn, so no field value is tied to
        // it.
        item.push_back(&bare);
        const std::vector<std::pair<const char*, std::function<void()>>> operations = {
            {"SelectQuery", [&] { session->SelectQuery(item, 0); }},
            {"InsertQuery", [&] { session->InsertQuery(item, 0); }},
            {"UpdateQuery", [&] { session->UpdateQuery(item, 0); }},
            {"DeleteQuery", [&] { session->DeleteQuery(item, 1); }},
            {"SaveQuery", [&] { session->SaveQuery(item, 0); }},
            {"Fetch",
             [&] {
                 // Three result columns match the three listed attributes (id, name, bare), so the
                 // column-count check passes and the missing field value is what gets refused.
                 Str one("SELECT 1, 'x', 2");
                 session->Execute(one);
                 session->Fetch(item);
             }},
        };
        for (const auto& operation : operations) {
            std::string text;
            try {
                operation.second();
            } catch (const AException& e) {
                text = e.what();
            }
            // text stays empty when nothing is thrown, so an operation that accepts the bare
            // attribute also fails the comparison.
            EXPECT_EQ(text, expected) << operation.first << " key flags " << keyFlags;
        }
    }
    // The refused fetch took its result: the connection goes on.
    EXPECT_EQ(testdb::sessionScalar(*session, "SELECT 5"), std::optional<std::string>("5"));
}

namespace {

// One column of every field value class.
struct Everything : ASDomain {
    // id is an auto-increment key, so Insert leaves it out and GetInsertId supplies it; every
    // other column is nullable so that the NULL round trip can clear it.
    explicit Everything(const Str& table) : ASDomain(table, Str("Everything")) {
        AddColumn(aId, id);
        AddColumn(aWhen, when);
        AddColumn(aBig, big);
        AddColumn(aReal, real);
        AddColumn(aMoney, money);
        AddColumn(aFixed, fixed);
        AddColumn(aText, text);
        AddColumn(aBytes, bytes);
        AddColumn(aLarge, large);
        AddColumn(aRef, ref);
        AddColumn(aPoint, point);
        AddColumn(aArea, area);
    }
    ASInt id;
    ASTime when{0};
    ASInt64 big;
    ASDouble real;
    ASDCurrency money;
    ASStr fixed{8};
    // The room of 100000 holds the 70003-byte text written below.
    ASVStr text{100000};
    ASBlob bytes{16};
    ASRealBlob large{0};
    ASGuid ref;
    ASGeometry point{64};
    // A polygon of four points needs 2+5+64 = 71 bytes, within the room of 200; the point needs 23
    // of its 64.
    ASGeometry area{200};
    ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key | ASAttribute::AutoIncrement};
    ASAttribute aWhen{Str("when_at")};
    ASAttribute aBig{Str("big")};
    ASAttribute aReal{Str("real_value")};
    ASAttribute aMoney{Str("money")};
    ASAttribute aFixed{Str("fixed")};
    ASAttribute aText{Str("text_value")};
    ASAttribute aBytes{Str("bytes")};
    ASAttribute aLarge{Str("large")};
    ASAttribute aRef{Str("ref")};
    ASAttribute aPoint{Str("point")};
    ASAttribute aArea{Str("area")};
};

const char* kEverythingColumns =
    "id INT AUTO_INCREMENT PRIMARY KEY, when_at DATETIME NULL, big BIGINT NULL, real_value DOUBLE NULL, "
    "money DECIMAL(15,2) NULL, fixed CHAR(8) NULL, text_value LONGTEXT NULL, bytes VARBINARY(16) NULL, "
    "large LONGBLOB NULL, ref UUID NULL, point POINT NULL, area POLYGON NULL";

// Stores a geometry in the field's layout: byte order, type, then the points.
void setGeometry(ASGeometry& g, std::uint32_t type, const std::vector<double>& xy) {
    // The length word is 5 plus 8 per coordinate and does not count its own two bytes. Nothing is
    // checked against the field's room, so the caller must pass a field with room for 7 + 8*n
    // bytes.
    unsigned char* p = static_cast<unsigned char*>(g.voidptr());
    unsigned short length = static_cast<unsigned short>(5 + xy.size() * 8);
    std::memcpy(p, &length, 2);
    p[2] = 1;
    std::memcpy(p + 3, &type, 4);
    std::memcpy(p + 7, xy.data(), xy.size() * 8);
}

std::vector<double> geometryPoints(const ASGeometry& g) {
    const unsigned char* p = static_cast<const unsigned char*>(g.voidptr());
    unsigned short length;
    std::memcpy(&length, p, 2);
    // The count of doubles comes back from the length word: a four-point polygon has length 69,
    // and (69-5)/8 = 8.
    std::vector<double> xy((length - 5) / 8);
    std::memcpy(xy.data(), p + 7, xy.size() * 8);
    return xy;
}

// The raw storage is copied, length word included, so a test can check the prefix as well as the
// bytes.
std::string bytesOf(const basic_type& v, std::size_t n) {
    return std::string(static_cast<const char*>(v.voidptr()), n);
}

}  // namespace

TEST(RecordStatements, EveryValueClassRoundTrips) {
    TempTable table(kEverythingColumns);
    auto session = connect();
    Everything e(Str(table.name().c_str()));
    e.when = 1109680496;  // 2005-03-01 12:34:56
    e.big = -9000000000123LL;
    e.real = 0.1;
    e.money = 1234.5;
    e.fixed = "ab";
    std::string longText(70000, 'x');
    // A quote, a backslash and a double quote are appended after 70000 letters, so escaping is
    // tested at the end of a long value.
    longText += "'\\\"";
    e.text = longText.c_str();
    e.bytes = Blob(4, "\x01\x00\x27\x5c");
    std::string large(70000, '\0');
    // Byte i is i % 251, so every value from 0 to 250 occurs, NUL included, and any shifted or
    // truncated copy breaks the comparison.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i % 251);
    e.large = RealBlob(static_cast<unsigned int>(large.size()), large.data(), 1);
    e.ref = Guid("01234567-89ab-cdef-fedc-ba9876543210");
    setGeometry(e.point, 1, {1.5, -2.25});
    setGeometry(e.area, 3, {0, 0, 4, 0, 4, 3, 0, 0});

    EXPECT_EQ(session->Insert(e), 1);
    // The generated key is copied into e so that the later Update and Delete find this row.
    e.id = session->GetInsertId();
    EXPECT_GT(int(e.id), 0);

    Everything back(Str(table.name().c_str()));
    back.id = e.id;
    session->PushReadOnly();
    EXPECT_EQ(session->Select(back), 1);
    EXPECT_EQ(session->RowsAffected(), 1);
    EXPECT_EQ(int(back.when), 1109680496);
    EXPECT_EQ((long long)back.big, -9000000000123LL);
    EXPECT_FALSE(back.big.IsNull());
    EXPECT_EQ(double(back.real), 0.1);
    EXPECT_EQ(double(back.money), 1234.5);
    // The CHAR(8) column comes back padded with spaces to eight characters: "ab" and six spaces.
    EXPECT_STREQ(back.fixed.str(), "ab      ");
    EXPECT_EQ(std::string(back.text.str()), longText);
    EXPECT_EQ(back.bytes.size(), 4u);
    // The blob's storage begins with a two-byte length word of 4, followed by the four bytes
    // stored.
    EXPECT_EQ(bytesOf(back.bytes, 6), std::string("\x04\x00\x01\x00\x27\x5c", 6));
    EXPECT_EQ(back.large.GetSize(), large.size());
    EXPECT_EQ(bytesOf(back.large, large.size()), large);
    EXPECT_EQ(back.ref.getstr(), "01234567-89ab-cdef-fedc-ba9876543210");
    EXPECT_FALSE(back.ref.IsNull());
    EXPECT_EQ(geometryPoints(back.point), (std::vector<double>{1.5, -2.25}));
    EXPECT_EQ(geometryPoints(back.area), (std::vector<double>{0, 0, 4, 0, 4, 3, 0, 0}));
    session->PopReadOnly();

    // Every nullable column to NULL.
    e.when.SetNull();
    e.big.SetNull();
    e.real.SetNull();
    e.money.SetNull();
    e.fixed.SetNull();
    e.text.SetNull();
    e.bytes.SetNull();
    e.large.SetNull();
    e.ref.SetNull();
    e.point.SetNull();
    e.area.SetNull();
    // Update writes NULL to every non-key column in one statement, and the row is still found by
    // its key.
    EXPECT_EQ(session->Update(e), 1);
    EXPECT_EQ(session->Select(back), 1);
    EXPECT_TRUE(back.when.IsNull());
    EXPECT_TRUE(back.big.IsNull());
    // A null 64-bit field value also has its storage zeroed, not just its null flag set.
    EXPECT_EQ(std::memcmp(back.big.voidptr(), "\0\0\0\0\0\0\0\0", 8), 0);
    EXPECT_TRUE(back.real.IsNull());
    EXPECT_TRUE(back.money.IsNull());
    EXPECT_TRUE(back.fixed.IsNull());
    EXPECT_TRUE(back.text.IsNull());
    EXPECT_TRUE(back.bytes.IsNull());
    EXPECT_TRUE(back.large.IsNull());
    EXPECT_TRUE(back.ref.IsNull());
    EXPECT_TRUE(back.point.IsNull());
    EXPECT_TRUE(back.area.IsNull());

    EXPECT_EQ(session->Delete(e), 1);
    back.fixed = "kept";
    // The row is gone, so Select returns 0 and leaves the domain's values as they were.
    EXPECT_EQ(session->Select(back), 0);
    EXPECT_STREQ(back.fixed.str(), "kept    ");  // no row: the domain keeps its values
    session->Commit();
}

TEST(RecordStatements, HostileTextsAreStoredByteForByte) {
    TempTable table("id INT PRIMARY KEY, name VARCHAR(200) NULL");
    auto session = connect();
    Connection check;
    check.query("INSERT INTO " + table.name() + " VALUES (1000, 'bystander')");
    struct Row : ASDomain {
        explicit Row(const Str& t) : ASDomain(t, Str("")) {
            AddColumn(aId, id);
            AddColumn(aName, name);
        }
        ASInt id;
        ASVStr name{200};
        ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key};
        ASAttribute aName{Str("name")};
    };
    const std::vector<std::string> texts = {
        "O'Brien",
        "\"double\" quotes",
        "back\\slash",
        "\\'; DELETE FROM " + table.name() + "; -- ",
        "' OR '1'='1",
        std::string("ctrl-z \x1a end"),
        "trailing backslash \\",
        "\xe8\xa1\xa8 \xe5\x8a\x9f",       // characters whose trailing byte is 0x5c in other character sets
        "four-byte \xf0\x9f\x98\x80 char",  // outside the basic plane
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        Row row(Str(table.name().c_str()));
        row.id = int(i);
        row.name = texts[i].c_str();
        EXPECT_EQ(session->Insert(row), 1) << texts[i];
        // Each row is committed so that the separate check connection can read it.
        session->Commit();
        Row back(Str(table.name().c_str()));
        back.id = int(i);
        EXPECT_EQ(session->Select(back), 1);
        EXPECT_EQ(std::string(back.name.str()), texts[i]);
        // The stored bytes must equal the literal's bytes read as utf8mb4; comparing HEX on the
        // server shows any byte the escaping changed.
        EXPECT_EQ(check.scalar("SELECT HEX(name) FROM " + table.name() + " WHERE id=" + std::to_string(i)),
                  check.scalar("SELECT HEX(CAST(X'" + [&] {
                      std::string hex;
                      // Each byte becomes two hex digits, the high nibble first, forming the
                      // X'...' literal.
                      for (unsigned char c : texts[i]) {
                          const char* d = "0123456789ABCDEF";
                          hex += d[c >> 4];
                          hex += d[c & 15];
                      }
                      return hex;
                  }() + "' AS CHAR CHARACTER SET utf8mb4))"));
    }
    // A text ends at its first NUL.
    Row nul(Str(table.name().c_str()));
    nul.id = 500;
    nul.name = "";
    // The bytes, with a NUL inside, are copied straight into the storage, bypassing assignment;
    // SetNotNull then marks the value as present.
    std::memcpy(nul.name.voidptr(), "ab\0cd", 6);
    nul.name.SetNotNull();
    session->Insert(nul);
    session->Commit();
    EXPECT_EQ(check.scalar("SELECT name FROM " + table.name() + " WHERE id=500"), "ab");
    EXPECT_EQ(check.scalar("SELECT name FROM " + table.name() + " WHERE id=1000"), "bystander");
    // The count adds the bystander row and the NUL row to the inserted texts, so no text added or
    // removed rows.
    EXPECT_EQ(check.scalar("SELECT COUNT(*) FROM " + table.name()), std::to_string(texts.size() + 2));
}

TEST(RecordStatements, FetchChecksColumnsAndKeepsStorageSound) {
    TempTable table("id INT PRIMARY KEY, code VARCHAR(40) NULL, bytes VARBINARY(64) NULL, extra INT NULL");
    auto session = connect();
    Connection check;
    check.query("INSERT INTO " + table.name() + " VALUES (1, 'abc', X'000102', 5)");
    struct Narrow : ASDomain {
        explicit Narrow(const Str& t) : ASDomain(t, Str("")) {
            AddColumn(aId, id);
            AddColumn(aCode, code);
            AddColumn(aFixed, fixed);
            AddColumn(aBytes, bytes);
        }
        ASInt id;
        ASVStr code{4};
        ASStr fixed{3};
        ASBlob bytes{4};
        ASAttribute aId{Str("id"), Str(""), 0, ASAttribute::Key};
        ASAttribute aCode{Str("code")};
        // aFixed also names the column code, so the second code column of the result lands in the
        // fixed-width field of room 3.
        ASAttribute aFixed{Str("code")};
        ASAttribute aBytes{Str("bytes")};
    } narrow(Str(table.name().c_str()));

    // The blob's length word is the bytes copied, the rest of its room zeroed; a fixed-width
    // text is padded to its room. (Longer values are refused: RecordValues.)
    narrow.bytes = Blob(4, "\xff\xff\xff\xff");
    // The result has five columns for four attributes; the extra column is accepted and ignored.
    Str q(("SELECT id, code, code, bytes, extra FROM " + table.name()).c_str());
    session->Execute(q);
    EXPECT_EQ(session->Fetch(narrow), 1);
    EXPECT_STREQ(narrow.code.str(), "abc");
    EXPECT_STREQ(narrow.fixed.str(), "abc");
    EXPECT_EQ(bytesOf(narrow.bytes, 6), std::string("\x03\x00\x00\x01\x02\x00", 6));

    // Fewer columns than attributes: an exception naming both counts, the domain unchanged.
    Str few(("SELECT id, code FROM " + table.name()).c_str());
    session->Execute(few);
    // id is set just before the refused Fetch so that the unchanged 42 afterwards shows nothing
    // was written into the domain.
    narrow.id = 42;
    try {
        session->Fetch(narrow);
        ADD_FAILURE() << "Fetch accepted a result with too few columns";
    } catch (const AException& e) {
        std::string text = e.what();
        EXPECT_NE(text.find("2 columns"), std::string::npos) << text;
        EXPECT_NE(text.find("4 attributes"), std::string::npos) << text;
    }
    EXPECT_EQ(int(narrow.id), 42);

    // No result at all.
    Str update(("UPDATE " + table.name() + " SET extra=6").c_str());
    session->Execute(update);
    // An UPDATE leaves no result set, so Fetch returns 0 rather than throwing.
    EXPECT_EQ(session->Fetch(narrow), 0);
}

TEST(RecordStatements, InsertIdAndArchive) {
    TempTable table("id INT AUTO_INCREMENT PRIMARY KEY, name CHAR(6) NULL");
    auto session = connect();
    Connection check;
    // The archive table takes the name SaveQuery expects, the table name plus "Arc", and is
    // created on the check connection.
    check.query("CREATE TABLE " + table.name() + "Arc (id INT, name CHAR(6))");
    Item item(Str(table.name().c_str()), ASAttribute::Key | ASAttribute::AutoIncrement);
    item.name = "first";
    session->Insert(item);
    int first = session->GetInsertId();
    item.name = "second";
    session->Insert(item);
    // Consecutive inserts get consecutive auto-increment keys, so the second is first + 1.
    EXPECT_EQ(int(session->GetInsertId()), first + 1);
    item.id = first;
    // With id set to the first key, SaveQuery copies only the first row into the archive.
    Str save = session->SaveQuery(item, 0);
    EXPECT_EQ(session->Execute(save), 1);
    session->Commit();
    EXPECT_EQ(check.scalar("SELECT name FROM " + table.name() + "Arc WHERE id=" + std::to_string(first)), "first");
    // The archive table is dropped here because it was created by hand on the check connection.
    check.query("DROP TABLE " + table.name() + "Arc");
}

TEST(RecordStatements, EchoLinesAtDebugLevelOne) {
    TempTable table("id INT PRIMARY KEY, name CHAR(6) NULL");
    auto session = connect(1);
    Item item(Str(table.name().c_str()));
    item.id = 3;
    item.name = "x";
    testing::internal::CaptureStderr();
    session->Insert(item);
    session->Select(item);
    std::string err = testing::internal::GetCapturedStderr();
    // At debug level 1 each statement is echoed as the method name, "Query" and the statement
    // text, padded with spaces as shown and ending in a newline.
    EXPECT_NE(err.find("ASSession::Insert   Query   INSERT INTO `" + table.name() + "` (`id`, `name`) VALUES ('3', 'x')\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("ASSession::Select   Query   SELECT `id`, `name` FROM `" + table.name() + "` WHERE `id`='3' FOR UPDATE\n"),
              std::string::npos)
        << err;
    // The inserted row is rolled back rather than committed.
    session->Rollback();
}
