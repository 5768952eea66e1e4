// ASCursor's row buffer against the test server: the texts of field values with a large room
// take their own length, so that many cursors of a table of TEXT columns stay open under an
// address-space limit and leave room for the program; every value reads back exactly, through
// Fetch, the cells and a detached buffer.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Str.h"
#include "sqlrel/expr/ASComparison.h"
#include "sqlrel/expr/ASOrder.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/query/MapBuffer.h"
#include "sqlrel/query/UU.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASVStr.h"
#include "support/TestDb.h"

namespace {

std::unique_ptr<ASSession> OpenSession() {
    std::map<std::string, std::string> p = testdb::testParameters();
    p["AutoCommit"] = "on";
    p["EmulateSequences"] = "no";
    return std::make_unique<ASSession>(p, 0, false);
}

// A scratch table of an id and one TEXT column, and a domain reading them into an ASInt and
// an ASVStr of the given room.
struct IdAndText {
    explicit IdAndText(unsigned int room) : domain(Str(table.name()), Str("")), v(room) {
        domain.AddColumn(aId, id);
        domain.AddColumn(aV, v);
    }
    testdb::TempTable table{"id INT, v TEXT"};
    ASDomain domain;
    ASInt id;
    ASVStr v;
    ASAttribute aId{Str("id")}, aV{Str("v")};
};

const char* const kTextColumns = "id INT, a TEXT, b TEXT, c TEXT, d TEXT";
const int kTextCount = 4;
const unsigned int kTextRoom = 65535;

// The record of kTextColumns as the generator writes it for a utf8mb4 table: a TEXT column is
// an ASVStr with room for its 65535 bytes.
class Texts : public ASDomain {
  public:
    explicit Texts(const std::string& table) : ASDomain(Str(table), Str("")) {
        AddColumn(aId, id);
        AddColumn(aA, a);
        AddColumn(aB, b);
        AddColumn(aC, c);
        AddColumn(aD, d);
    }
    ASVStr& Text(int column) { return *texts[column]; }

    ASInt id;
    ASVStr a{kTextRoom}, b{kTextRoom}, c{kTextRoom}, d{kTextRoom};
    ASVStr* texts[kTextCount] = {&a, &b, &c, &d};
    ASAttribute aId{Str("id")}, aA{Str("a")}, aB{Str("b")}, aC{Str("c")}, aD{Str("d")};
};

const char kFourByteCharacter[] = "\xF0\x9F\x98\x80";
const int kLongRow = 1234;

// Column `column` (0 to 3) of row `id`: mostly 5 to 20 bytes, some with a four-byte UTF-8
// character, some NULL, some empty, and one text of the whole room.
std::optional<std::string> TextOf(int id, int column) {
    if (id % 50 == 7 && column == 0) return std::nullopt;
    if (id % 50 == 9 && column == 1) return std::string();
    if (id == kLongRow && column == 3) return std::string(kTextRoom - 4, 'z') + kFourByteCharacter;
    std::string s = "r" + std::to_string(id) + "c" + std::to_string(column);
    if ((id + column) % 5 == 0) s += kFourByteCharacter;
    const std::size_t length = 5 + static_cast<std::size_t>(id * 7 + column * 3) % 16;
    while (s.size() < length) s += static_cast<char>('a' + s.size() % 26);
    return s;
}

// Rows 1 to n of TextOf.
void FillTexts(const std::string& table, int n) {
    testdb::Connection db;
    const int batch = 500;
    for (int first = 1; first <= n; first += batch) {
        std::string sql = "INSERT INTO `" + table + "` VALUES ";
        for (int id = first; id < first + batch && id <= n; ++id) {
            if (id != first) sql += ",";
            sql += "(" + std::to_string(id);
            for (int column = 0; column < kTextCount; ++column) {
                const std::optional<std::string> text = TextOf(id, column);
                sql += text ? ",'" + *text + "'" : std::string(",NULL");
            }
            sql += ")";
        }
        db.query(sql);
    }
}

// What a row read back differs in from TextOf; empty when nothing.
std::string Differences(Texts& record, int id) {
    std::string out;
    if (static_cast<int>(record.id) != id) out += " id " + std::to_string(static_cast<int>(record.id));
    for (int column = 0; column < kTextCount; ++column) {
        const std::optional<std::string> want = TextOf(id, column);
        ASVStr& got = record.Text(column);
        if (got.IsNull() != !want || (want && std::string(got.str()) != *want))
            out += " column " + std::to_string(column) +
                   (got.IsNull() ? " NULL" : " '" + std::string(got.str()) + "'");
    }
    return out.empty() ? out : "row " + std::to_string(id) + ":" + out;
}

// The same for the cells of a row: a text cell holds length + 1 (0 for NULL) and the address
// of the NUL-terminated text.
std::string CellDifferences(const UU* cells, int id) {
    std::string out;
    if (int(cells[0]) != id) out += " id cell " + std::to_string(int(cells[0]));
    for (int column = 0; column < kTextCount; ++column) {
        const std::optional<std::string> want = TextOf(id, column);
        const UU& cell = cells[1 + column];
        const int word = want ? static_cast<int>(want->size()) + 1 : 0;
        if (cell.ref.word != word || (want && static_cast<const char*>(cell.ref.address) != *want))
            out += " cell " + std::to_string(1 + column);
    }
    return out.empty() ? out : "row " + std::to_string(id) + ":" + out;
}

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Runs `body` in a child process whose address space may grow by `roomKb` beyond what it
// takes now (as `ulimit -v` would bound a program), and returns what the body reported:
// empty when it passed. The child makes its own connections and ends without destructors.
std::string InLimitedChild(unsigned long long roomKb, const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        close(fds[0]);
        std::string failure;
        try {
            const unsigned long long bytes =
                (static_cast<unsigned long long>(StatusKb("VmSize")) + roomKb) * 1024;
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = bytes >= static_cast<unsigned long long>(RLIM_INFINITY)
                                                  ? RLIM_INFINITY
                                                  : static_cast<rlim_t>(bytes);
            failure = setrlimit(RLIMIT_AS, &limit) == 0 ? body() : "setrlimit failed";
        } catch (const std::exception& e) {
            failure = std::string("exception: ") + e.what();
        }
        if (!failure.empty() && write(fds[1], failure.data(), failure.size()) < 0) failure = "?";
        _exit(failure.empty() ? 0 : 1);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        out = "the child ended with status " + std::to_string(status);
    return out;
}

class CursorBuffer : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        table_ = new testdb::TempTable(kTextColumns);
        FillTexts(table_->name(), kRows);
    }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }
    static const std::string& Table() { return table_->name(); }

    static constexpr int kRows = 2000;
    static testdb::TempTable* table_;
};

testdb::TempTable* CursorBuffer::table_ = nullptr;

TEST_F(CursorBuffer, EveryTextReadsBackExactlyThroughFetchTheCellsAndADetachedBuffer) {
    auto s = OpenSession();
    Texts record(Table());
    std::unique_ptr<MapBuffer> detached;
    {
        ASCursor c(s.get());
        for (ASAttribute* a : record) c.Project() << *a;
        c.Order(ASOrder(Str("")) + record.aId);
        ASSERT_EQ(c.GetAmount(), kRows);
        // A row of five cells: the texts do not take their room in the row.
        EXPECT_EQ(c.CellsPerRow(), 1 + kTextCount);
        std::string wrong;
        for (int id = 1; id <= kRows && wrong.empty(); ++id) {
            ASSERT_EQ(c.Fetch(), id);
            wrong = Differences(record, id) + CellDifferences(c.GetUURecord(id - 1), id);
        }
        EXPECT_EQ(wrong, "");
        EXPECT_EQ(c.Fetch(), 0);
        detached.reset(c.Detach());
    }
    // The cursor is gone; its texts live as long as the buffer.
    ASSERT_NE(detached, nullptr);
    const UU* rows = static_cast<const UU*>(detached->GetBegin());
    std::string wrong;
    for (int id : {1, 7, 9, kLongRow, kRows})
        wrong += CellDifferences(rows + static_cast<std::ptrdiff_t>(id - 1) * (1 + kTextCount), id);
    EXPECT_EQ(wrong, "");
}

// A value given to an attribute after the cursor opened takes each text as its own assignment
// does, also with less room than the value the rows were loaded for.
TEST_F(CursorBuffer, AValueGivenLaterWithLessRoomTakesTheTextAsItsAssignmentDoes) {
    auto s = OpenSession();
    Texts record(Table());
    ASCursor c(s.get());
    c.Order(ASOrder(Str("")) + record.aId);
    ASSERT_EQ(c.Fetch(record), 1);
    ASVStr narrow(6);
    record.aB.Register(&narrow, &record);
    for (int id : {2, kLongRow}) {
        ASSERT_EQ(c.Fetch(id - 1), id);
        ASVStr expected(6);
        expected = TextOf(id, 1)->c_str();
        EXPECT_EQ(std::string(narrow.str()), std::string(expected.str())) << id;
    }
}

// A text longer than its field value's room is refused when the rows load, in the row and in
// the text area alike, also where a cut would fall inside a character: the error names the
// column, the length and the room, the cursor stays closed and the session goes on.
TEST(CursorBufferRoom, ATextLongerThanItsRoomIsAnErrorAtLoad) {
    struct Case {
        unsigned int room;
        std::string text;
    };
    const Case cases[] = {
        {10, std::string(11, 'x')},                     // kept in the row
        {100, std::string(101, 'y')},                   // kept in the text area
        {6, std::string("abcd") + kFourByteCharacter},  // 8 bytes
    };
    for (const Case& k : cases) {
        IdAndText r(k.room);
        testdb::Connection db;
        db.query("INSERT INTO `" + r.table.name() + "` VALUES (1, 'fits'), (2, '" + k.text + "')");
        auto s = OpenSession();
        ASCursor c(s.get());
        std::string thrown;
        try {
            c.Fetch(r.domain);
        } catch (const AException& e) {
            thrown = e.what();
        }
        for (const std::string& part :
             {std::string("v"), std::to_string(k.text.size()), std::to_string(k.room)})
            EXPECT_NE(thrown.find(part), std::string::npos) << k.room << ": " << thrown;
        EXPECT_FALSE(c.IsOpen()) << k.room;

        ASVStr wide(k.room + 8);
        r.aV.Register(&wide, &r.domain);
        ASCursor again(s.get());
        again.Order(ASOrder(Str("")) + r.aId);
        ASSERT_EQ(again.Fetch(r.domain), 1) << k.room;
        ASSERT_EQ(again.Fetch(r.domain), 2) << k.room;
        EXPECT_EQ(std::string(wide.str()), k.text) << k.room;
    }
}

// A text with a NUL inside loads up to that NUL, in the row and in the text area, shorter than
// its room and of the room's whole length alike: the value and the cell's length + 1 agree.
TEST(CursorBufferRoom, ATextWithANulInsideEndsAtTheNul) {
    struct Case {
        unsigned int room;
        const char* sql;   // the value as a literal (\0 is a NUL byte)
        const char* kept;  // what the field value holds
    };
    const Case cases[] = {
        {10, "'ab\\0cd'", "ab"},   // in the row, shorter than the room
        {100, "'ab\\0cd'", "ab"},  // in the text area
        {5, "'abc\\0e'", "abc"},   // the room's whole length
        {5, "'\\0bcde'", ""},      // a NUL first: an empty text, not NULL
        {100, "'no nul here'", "no nul here"},
    };
    for (const Case& k : cases) {
        IdAndText r(k.room);
        testdb::Connection db;
        db.query("INSERT INTO `" + r.table.name() + "` VALUES (1, " + k.sql + ")");
        auto s = OpenSession();
        ASCursor c(s.get());
        ASSERT_EQ(c.Fetch(r.domain), 1) << k.sql;
        EXPECT_FALSE(r.v.IsNull()) << k.sql;
        EXPECT_EQ(std::string(r.v.str()), k.kept) << k.room << " " << k.sql;
        const UU& cell = c.GetUURecord(0)[1];
        EXPECT_EQ(cell.ref.word, static_cast<int>(std::strlen(k.kept)) + 1) << k.room << " " << k.sql;
        EXPECT_EQ(std::string(static_cast<const char*>(cell.ref.address)), k.kept) << k.room << " " << k.sql;
    }
}

// The bytes of a value as a hex literal the server reads exactly.
std::string HexLiteral(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "X'";
    for (unsigned char b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out + "'";
}

// A record of an id (the key) and one text of the given room, as an ASVStr or an ASStr.
template <class Text>
class OneText : public ASDomain {
  public:
    OneText(const std::string& table, unsigned int room) : ASDomain(Str(table), Str("")), v(room) {
        aId.SetKey(ASAttribute::Key);
        AddColumn(aId, id);
        AddColumn(aV, v);
    }
    ASInt id;
    Text v;
    ASAttribute aId{Str("id")}, aV{Str("v")};
};

// What a reader made of a row: the error, or the field value's bytes (null or not) and, for
// a cursor, the text cell's length word and text before and after the buffer was detached.
struct TextRead {
    std::string error;
    bool null = false;
    std::string value;
    int word = -1;
    std::string cell, detachedCell;
};

std::string CellText(const UU& cell) {
    return cell.ref.address ? static_cast<const char*>(cell.ref.address) : "(no address)";
}

template <class Text>
TextRead ReadByRecord(ASSession& s, const std::string& table, unsigned int room, int id) {
    TextRead r;
    OneText<Text> rec(table, room);
    rec.id = id;
    try {
        if (s.Select(rec) != 1) r.error = "no row";
    } catch (const AException& e) {
        r.error = e.what();
    }
    r.null = rec.v.IsNull();
    r.value = static_cast<const char*>(rec.v.voidptr());
    return r;
}

template <class Text>
TextRead ReadByCursor(ASSession& s, const std::string& table, unsigned int room, int id) {
    TextRead r;
    OneText<Text> rec(table, room);
    ASCursor c(&s);
    c.Where(rec.aId == id);
    try {
        if (c.Fetch(rec) != 1) r.error = "no row";
    } catch (const AException& e) {
        r.error = e.what();
    }
    r.null = rec.v.IsNull();
    r.value = static_cast<const char*>(rec.v.voidptr());
    if (const UU* cells = c.GetUURecord(0)) {
        r.word = cells[1].ref.word;
        r.cell = CellText(cells[1]);
        std::unique_ptr<MapBuffer> detached(c.Detach());
        r.detachedCell = CellText(static_cast<const UU*>(detached->GetBegin())[1]);
    }
    return r;
}

// Texts about the room of their field value, in the row (room up to 64) and in the text area,
// with a 2-, 3- or 4-byte UTF-8 character ending one byte short of the room, at the room or one
// byte beyond it, NULs inside and at the end, empty and NULL, in every text and binary column
// type: the record fetch and the cursor read each alike, an ASVStr the text up to its first NUL
// and an ASStr the same padded with blanks to the room, and the cursor's cell gives that text
// and its length + 1 (0 and an empty text for NULL), also from a detached buffer. A value
// longer than the room is an error naming the column, its length and the room.
TEST(CursorBufferRoom, TextsAboutTheirRoomReadAlikeByTheRecordFetchAndTheCursor) {
    const char* const kMultiByte[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
    const char* const kTypes[] = {"TEXT", "VARCHAR(150)", "CHAR(120)", "VARBINARY(400)", "BLOB"};
    struct Case {
        unsigned int room;
        std::optional<std::string> bytes;  // nullopt for NULL
        bool binaryOnly = false;           // no UTF-8: only a binary column takes it
    };
    std::vector<Case> cases;
    for (unsigned int room : {7u, 64u, 65u, 100u}) {
        for (const char* m : kMultiByte)
            for (unsigned int length : {room - 1, room, room + 1}) {
                const std::size_t k = std::strlen(m);
                // The character last, and the character first with the rest after it.
                cases.push_back({room, std::string(length - k, 'a') + m});
                cases.push_back({room, m + std::string(length - k, 'b')});
            }
        cases.push_back({room, std::string(room - 1, 'c') + std::string(1, '\0')});
        cases.push_back({room, std::string("ab") + std::string(1, '\0') + std::string(room - 3, 'd')});
        cases.push_back({room, std::string(1, '\0') + std::string(room - 1, 'e')});
        cases.push_back({room, std::string("\xC3") + std::string(1, '\0') + "f", true});
        cases.push_back({room, std::string()});
        cases.push_back({room, std::nullopt});
    }
    auto s = OpenSession();
    for (const char* type : kTypes) {
        testdb::TempTable t(std::string("id INT PRIMARY KEY, v ") + type);
        testdb::Connection db;
        const bool binary = std::strstr(type, "BIN") || std::strstr(type, "BLOB");
        for (std::size_t i = 0; i < cases.size(); ++i)
            if (binary || !cases[i].binaryOnly)
                db.query("INSERT INTO `" + t.name() + "` VALUES (" + std::to_string(i) + ", " +
                     (cases[i].bytes ? HexLiteral(*cases[i].bytes) : "NULL") + ")");
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& k = cases[i];
            if (k.binaryOnly && !binary) continue;
            const std::optional<std::string> sent = k.bytes;
            const std::size_t kept = sent ? strnlen(sent->c_str(), sent->size()) : 0;
            const bool refused = sent && sent->size() > k.room;
            for (bool fixed : {false, true}) {
                SCOPED_TRACE(testing::Message() << type << " room " << k.room << " case " << i
                                                << (fixed ? " ASStr" : " ASVStr") << " "
                                                << (sent ? HexLiteral(*sent) : "NULL"));
                const int id = static_cast<int>(i);
                const TextRead byRecord = fixed ? ReadByRecord<ASStr>(*s, t.name(), k.room, id)
                                                : ReadByRecord<ASVStr>(*s, t.name(), k.room, id);
                const TextRead byCursor = fixed ? ReadByCursor<ASStr>(*s, t.name(), k.room, id)
                                                : ReadByCursor<ASVStr>(*s, t.name(), k.room, id);
                if (refused) {
                    for (const TextRead* r : {&byRecord, &byCursor})
                        for (const std::string& part : {std::string("v "), std::to_string(sent->size()) + " bytes",
                                                        std::to_string(k.room) + " bytes"})
                            EXPECT_NE(r->error.find(part), std::string::npos) << r->error;
                    EXPECT_EQ(byCursor.word, -1);
                    continue;
                }
                std::string want = sent ? sent->substr(0, kept) : std::string();
                if (fixed && sent) want.resize(k.room, ' ');
                for (const TextRead* r : {&byRecord, &byCursor}) {
                    EXPECT_EQ(r->error, "") << (r == &byRecord ? "record" : "cursor");
                    EXPECT_EQ(r->null, !sent) << (r == &byRecord ? "record" : "cursor");
                    EXPECT_EQ(HexLiteral(r->value), HexLiteral(want)) << (r == &byRecord ? "record" : "cursor");
                }
                const std::string text = sent ? sent->substr(0, kept) : std::string();
                EXPECT_EQ(byCursor.word, sent ? static_cast<int>(kept) + 1 : 0);
                EXPECT_EQ(HexLiteral(byCursor.cell), HexLiteral(text));
                EXPECT_EQ(HexLiteral(byCursor.detachedCell), HexLiteral(text));
            }
        }
    }
}

// A text without room (a CHAR(0), which holds only NULL and the empty text) in the row: the
// cell of a NULL, like that of the empty text, gives an empty text.
TEST(CursorBufferRoom, ANullTextWithoutRoomGivesAnEmptyTextInItsCell) {
    testdb::TempTable t("id INT PRIMARY KEY, v CHAR(0)");
    testdb::Connection db;
    std::string rows;
    for (int id = 1; id <= 200; ++id)
        rows += (rows.empty() ? "(" : ",(") + std::to_string(id) + (id % 2 ? ", NULL)" : ", '')");
    db.query("INSERT INTO `" + t.name() + "` VALUES " + rows);
    auto s = OpenSession();
    OneText<ASStr> rec(t.name(), 0);
    ASCursor c(s.get());
    c.Order(ASOrder(Str("")) + rec.aId);
    for (int id = 1; id <= 200; ++id) {
        ASSERT_EQ(c.Fetch(rec), id);
        EXPECT_EQ(rec.v.IsNull(), id % 2 == 1) << id;
        const UU& cell = c.GetUURecord(id - 1)[1];
        EXPECT_EQ(cell.ref.word, id % 2 ? 0 : 1) << id;
        EXPECT_EQ(HexLiteral(CellText(cell)), HexLiteral("")) << id;
    }
}

// An application's text class derived from ASVStr that keeps its bytes elsewhere than Str's
// buffer (its own voidptr()).
class OwnStorageText : public ASVStr {
  public:
    explicit OwnStorageText(unsigned int n) : ASVStr(n), own_(std::size_t(n) + 1, '\0') {}
    void* voidptr() const override { return const_cast<char*>(own_.data()); }

  private:
    std::vector<char> own_;
};

// A value of a class derived from ASVStr takes each text, in the row and in the text area,
// where its own voidptr() says, through the cursor as through the record fetch.
TEST(CursorBufferRoom, ATextClassDerivedFromASVStrTakesTheTextInItsOwnStorage) {
    testdb::TempTable t("id INT PRIMARY KEY, v TEXT");
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() + "` VALUES (1, 'short'), (2, '" + std::string(90, 'x') + "'), (3, NULL)");
    auto s = OpenSession();
    for (unsigned int room : {10u, 100u}) {
        for (int id = 1; id <= 3; ++id) {
            if (id == 2 && room < 90) continue;
            const TextRead byRecord = ReadByRecord<OwnStorageText>(*s, t.name(), room, id);
            const TextRead byCursor = ReadByCursor<OwnStorageText>(*s, t.name(), room, id);
            const std::string want = id == 1 ? "short" : id == 2 ? std::string(90, 'x') : "";
            for (const TextRead* r : {&byRecord, &byCursor}) {
                const char* reader = r == &byRecord ? "record" : "cursor";
                EXPECT_EQ(r->error, "") << reader << " room " << room << " id " << id;
                EXPECT_EQ(r->null, id == 3) << reader << " room " << room << " id " << id;
                EXPECT_EQ(r->value, want) << reader << " room " << room << " id " << id;
            }
        }
    }
}

// A stored result (Statement) of texts whose longest takes its column's whole room: each cell
// gives the text up to its first NUL and its length + 1, in the row and in the text area, also
// from a detached buffer; the described value holds the same text padded to the room.
TEST(CursorBufferRoom, AStatementsTextsAreTheirBytesUpToTheFirstNul) {
    const std::string nul(1, '\0');
    const std::optional<std::string> values[] = {
        std::string("ab") + nul + "cd",
        std::string(),
        std::nullopt,
        std::string("abc") + nul,
        nul + "x",
        "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
    };
    for (const char* type : {"VARBINARY(12)", "VARCHAR(5)", "TEXT", "BLOB"}) {
        testdb::TempTable t(std::string("id INT PRIMARY KEY, v ") + type);
        testdb::Connection db;
        for (std::size_t i = 0; i < std::size(values); ++i)
            db.query("INSERT INTO `" + t.name() + "` VALUES (" + std::to_string(i) + ", " +
                     (values[i] ? HexLiteral(*values[i]) : "NULL") + ")");
        auto s = OpenSession();
        ASCursor c(s.get());
        Str select(("SELECT v FROM `" + t.name() + "` ORDER BY id").c_str());
        ASSERT_EQ(c.Statement(select), static_cast<int>(std::size(values))) << type;
        const unsigned int room = c.Project().Attributes().front()->Data()->GetSize();
        std::vector<std::string> cells;
        for (std::size_t i = 0; i < std::size(values); ++i) {
            const UU& cell = c.GetUURecord(static_cast<int>(i))[0];
            const std::string text =
                values[i] ? values[i]->substr(0, strnlen(values[i]->c_str(), values[i]->size())) : "";
            SCOPED_TRACE(testing::Message() << type << " room " << room << " row " << i);
            EXPECT_EQ(cell.ref.word, values[i] ? static_cast<int>(text.size()) + 1 : 0);
            EXPECT_EQ(HexLiteral(CellText(cell)), HexLiteral(text));
            ASSERT_EQ(c.Fetch(), static_cast<int>(i) + 1);
            const ASData* v = c.Project().Attributes().front()->Data();
            EXPECT_EQ(v->IsNull(), !values[i]);
            if (values[i]) {
                EXPECT_EQ(HexLiteral(static_cast<const char*>(v->voidptr())),
                          HexLiteral(text + std::string(room - text.size(), ' ')));
            }
            cells.push_back(text);
        }
        const std::ptrdiff_t perRow = c.CellsPerRow();
        std::unique_ptr<MapBuffer> detached(c.Detach());
        const UU* rows = static_cast<const UU*>(detached->GetBegin());
        for (std::size_t i = 0; i < std::size(values); ++i)
            EXPECT_EQ(HexLiteral(CellText(rows[static_cast<std::ptrdiff_t>(i) * perRow])), HexLiteral(cells[i]))
                << type << " row " << i;
    }
}

// A column Statement describes has room for every value of its result, also one whose text is
// longer than the column's described length (a double's).
TEST(CursorBufferRoom, AStatementDescribesRoomForEveryValue) {
    testdb::TempTable t("d DOUBLE");
    testdb::Connection db;
    db.query("INSERT INTO `" + t.name() + "` VALUES (-1.7976931348623157e308), (1)");
    auto s = OpenSession();
    ASCursor c(s.get());
    Str select(("SELECT d FROM `" + t.name() + "` ORDER BY d").c_str());
    EXPECT_EQ(c.Statement(select), 2);
    ASSERT_EQ(c.Fetch(), 1);
    EXPECT_EQ(std::string(c.Project().Attributes().front()->Data()->getstr().str()),
              "-1.7976931348623157e308");
}

// Twenty open cursors of 2,000 rows of short texts each, within 3,000,000 kB of address space
// (ulimit -v 3000000), and a large allocation of the program's own still succeeds.
TEST_F(CursorBuffer, ManyOpenCursorsOfATextTableLeaveTheAddressSpaceToTheProgram) {
    const std::string table = Table();
    const std::string failure = InLimitedChild(3000000, [&table]() -> std::string {
        auto s = OpenSession();
        const int cursors = 20;
        std::vector<std::unique_ptr<Texts>> records;
        std::vector<std::unique_ptr<ASCursor>> open;
        for (int i = 0; i < cursors; ++i) {
            records.push_back(std::make_unique<Texts>(table));
            open.push_back(std::make_unique<ASCursor>(s.get()));
            open.back()->Order(ASOrder(Str("")) + records.back()->aId);
            try {
                if (open.back()->Fetch(*records.back()) != 1)
                    return "cursor " + std::to_string(i) + " has no rows";
            } catch (const std::exception& e) {
                return "cursor " + std::to_string(i) + ": " + e.what();
            }
        }
        for (int i = 0; i < cursors; ++i) {
            ASCursor& c = *open[static_cast<std::size_t>(i)];
            for (int id : {kLongRow, kRows}) {
                if (c.Fetch(id - 1) != id)
                    return "cursor " + std::to_string(i) + " lost row " + std::to_string(id);
                const std::string wrong = Differences(*records[static_cast<std::size_t>(i)], id);
                if (!wrong.empty()) return "cursor " + std::to_string(i) + ", " + wrong;
            }
        }
        void* large = std::malloc(std::size_t(1) << 30);
        if (!large) return "with " + std::to_string(cursors) + " cursors open, malloc of 1 GiB failed";
        std::free(large);
        return "";
    });
    EXPECT_EQ(failure, "");
}

}  // namespace
