// Column text to field values: the one conversion the session's row fetch and the cursor
// share, fed with fake rows (the client library is not under test). Numbers a field value
// cannot hold, identifiers in both forms, times out of range, cuts of text on whole UTF-8
// characters, and the columns a result lacks.

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Guid.h"
#include "basert/NumberText.h"
#include "sqlrel/query/ASCursor.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/schema/ASDomain.h"
#include "sqlrel/session/ASSession.h"
#include "sqlrel/types/ASBlob.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"
#include "sqlrel/types/ColumnText.h"

namespace {

using testing::HasSubstr;

// One field value of each kind the conversion reads from text, in column order.
class Numbers : public ASDomain {
  public:
    Numbers() : ASDomain(Str("numbers"), Str("")) {
        AddColumn(aI, i);
        AddColumn(aT, t);
        AddColumn(aD, d);
        AddColumn(aM, m);
        AddColumn(aW, w);
        AddColumn(aG, g);
        AddColumn(aS, s);
        AddColumn(aV, v);
    }
    ASInt i;
    ASTime t{0};
    ASDouble d;
    ASDCurrency m;
    ASInt64 w;
    ASGuid g;
    ASStr s{4};
    ASVStr v{4};
    ASAttribute aI{Str("i")}, aT{Str("t")}, aD{Str("d")}, aM{Str("m")}, aW{Str("w")}, aG{Str("g")},
        aS{Str("s")}, aV{Str("v")};
};

// A row as the client library hands it over: texts (null for NULL) and their byte lengths.
struct FakeRow {
    std::vector<std::string> storage;
    std::vector<char*> texts;
    std::vector<unsigned long> lengths;

    explicit FakeRow(const std::vector<const char*>& columns, const std::vector<unsigned long>& given = {}) {
        storage.reserve(columns.size());
        for (std::size_t j = 0; j < columns.size(); ++j) {
            const char* c = columns[j];
            const unsigned long n = j < given.size() ? given[j] : (c ? std::strlen(c) : 0);
            storage.push_back(c ? std::string(c, n) : std::string());
            lengths.push_back(n);
        }
        for (std::size_t j = 0; j < columns.size(); ++j)
            texts.push_back(columns[j] ? &storage[j][0] : nullptr);
    }
};

// The same row read by the session's row fetch and by a cursor.
struct BothReads {
    Numbers fetched, cursored;
};

void ReadBoth(BothReads& r, FakeRow& row) {
    ASSession::StoreRow(r.fetched, row.texts.data(), row.lengths.data(), row.texts.size());
    ASCursor cursor(nullptr);
    for (ASAttribute* a : r.cursored) cursor.Project() << *a;
    cursor.LoadRows({row.texts.data()}, {row.lengths.data()}, row.texts.size());
    ASSERT_EQ(cursor.Fetch(0), 1);
}

std::string Text(const ASStr& s) {
    return std::string(static_cast<const char*>(s.voidptr()));
}

std::string GuidBytes(const ASGuid& g) {
    return std::string(static_cast<const char*>(g.voidptr()), 16);
}

// Both readers give every field the same value, for the forms the server sends.
TEST(ColumnTextTest, FetchAndCursorReadEveryColumnAlike) {
    const std::string binary("\x01\x23\x45\x67\x89\xab\xcd\xef\x00\x11\x22\x33\x44\x55\x66\x77", 16);
    const struct {
        std::vector<const char*> columns;
        std::vector<unsigned long> lengths;
    } rows[] = {
        {{"42", "2005-03-01 12:34:56", "12.34", "1234.50", "-9223372036854775808",
          "01234567-89ab-cdef-fedc-ba9876543210", "A\xe2\x82\xac", "A\xe2\x82\xac"}, {}},
        {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, {}},
        // A 16-byte binary identifier (a NUL among its bytes); text that is no identifier.
        {{"-2147483647", "0000-00-00 00:00:00", "-0", "1e308", "9223372036854775807", binary.c_str(), "", ""},
         {11, 19, 2, 5, 19, 16, 0, 0}},
        {{"12abc", "2038-01-19 03:14:07", "  +1.5e3x", "abc", "  -17 ", "not an identifier", "ABCD", "ABC"}, {}},
    };
    for (const auto& r : rows) {
        FakeRow row(r.columns, r.lengths);
        BothReads both;
        ReadBoth(both, row);
        const Numbers& f = both.fetched;
        const Numbers& c = both.cursored;
        SCOPED_TRACE(r.columns[0] ? r.columns[0] : "NULL");
        EXPECT_EQ(static_cast<int>(f.i), static_cast<int>(c.i));
        EXPECT_EQ(static_cast<int>(f.t), static_cast<int>(c.t));
        EXPECT_EQ(static_cast<double>(f.d), static_cast<double>(c.d));
        EXPECT_EQ(static_cast<double>(f.m), static_cast<double>(c.m));
        EXPECT_EQ(f.w.IsNull(), c.w.IsNull());
        EXPECT_EQ(static_cast<long long>(f.w), static_cast<long long>(c.w));
        EXPECT_EQ(f.g.IsNull(), c.g.IsNull());
        EXPECT_EQ(GuidBytes(f.g), GuidBytes(c.g));
        EXPECT_EQ(f.s.IsNull(), c.s.IsNull());
        EXPECT_EQ(Text(f.v), Text(c.v));
    }
}

TEST(ColumnTextTest, IdentifiersReadAsBytesOrTextAndInvalidTextIsNull) {
    const std::string binary("\x01\x23\x45\x67\x89\xab\xcd\xef\x00\x11\x22\x33\x44\x55\x66\x77", 16);
    FakeRow row({"1", nullptr, nullptr, nullptr, nullptr, binary.c_str(), nullptr, nullptr},
                {1, 0, 0, 0, 0, 16, 0, 0});
    BothReads both;
    ReadBoth(both, row);
    for (const Numbers* n : {&both.fetched, &both.cursored}) {
        EXPECT_FALSE(n->g.IsNull());
        EXPECT_EQ(GuidBytes(n->g), binary);
    }
    FakeRow invalid({"1", nullptr, nullptr, nullptr, nullptr, "0123456789abcdef0123456789abcdeX", nullptr, nullptr});
    BothReads again;
    ReadBoth(again, invalid);
    EXPECT_TRUE(again.fetched.g.IsNull());
    EXPECT_TRUE(again.cursored.g.IsNull());
}

// A number the field value cannot hold is an error naming the column and the text, from
// either reader: never the null value or another number.
TEST(ColumnTextTest, NumbersOutsideTheFieldValueAreErrors) {
    const struct {
        std::size_t column;
        const char* text;
        const char* name;
    } cases[] = {
        {0, "2147483648", "i"},
        {0, "-2147483648", "i"},  // the null value
        {0, "99999999999999999999999", "i"},
        {0, "-4294967297", "i"},
        {4, "9223372036854775808", "w"},
        {4, "-9223372036854775809", "w"},
        {2, "1e400", "d"},
        {3, "-1e999", "m"},
        {1, "9999-12-31 23:59:59", "t"},
        {1, "2038-01-19 03:14:08", "t"},
        {1, "1901-12-13 20:45:52", "t"},
        {1, "1000-01-01 00:00:00", "t"},
    };
    for (const auto& k : cases) {
        std::vector<const char*> columns(8, nullptr);
        columns[k.column] = k.text;
        FakeRow row(columns);
        SCOPED_TRACE(k.text);
        for (int reader = 0; reader < 2; ++reader) {
            Numbers n;
            try {
                if (reader == 0) {
                    ASSession::StoreRow(n, row.texts.data(), row.lengths.data(), row.texts.size());
                } else {
                    ASCursor cursor(nullptr);
                    for (ASAttribute* a : n) cursor.Project() << *a;
                    cursor.LoadRows({row.texts.data()}, {row.lengths.data()}, row.texts.size());
                }
                ADD_FAILURE() << "no error from reader " << reader;
            } catch (const AException& e) {
                EXPECT_THAT(e.what(), HasSubstr(std::string(" ") + k.name + " "));
                EXPECT_THAT(e.what(), HasSubstr(k.text));
            }
        }
    }
}

// Number text with a fraction or an exponent reads whole into the integer field values: its
// value when that is a whole number within range, an error naming the column otherwise, from
// either reader; never its first digits.
TEST(ColumnTextTest, IntegersAreReadWhole) {
    const struct {
        const char* text;
        const char* asInt;    // the ASInt's number, or "error"
        const char* asInt64;  // the ASInt64's number, or "error"
    } cases[] = {
        {"2.5e16", "error", "25000000000000000"},
        {"1e20", "error", "error"},
        {"1E9", "1000000000", "1000000000"},
        {"2.5", "error", "error"},
        {"-0.5", "error", "error"},
        {"3.000", "3", "3"},
        {"-12.50e1", "-125", "-125"},
        {"12345e-2", "error", "error"},
        {"12300e-2", "123", "123"},
        {"0.0e-99999999999", "0", "0"},
        {"1e-99999999999", "error", "error"},
        {"-9.223372036854775808e18", "error", "-9223372036854775808"},
        {"9.223372036854775808e18", "error", "error"},
        {"2147483647.0", "2147483647", "2147483647"},
        {"-2.147483648e9", "error", "-2147483648"},  // the ASInt's null value
        {"1.7976931348623157e308", "error", "error"},
        {"5.", "5", "5"},
        {".5", "error", "error"},
        {"7e", "7", "7"},  // an exponent needs its digits
        {"abc", "0", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (int reader = 0; reader < 2; ++reader) {
            for (int column : {0, 4}) {
                const char* expected = column == 0 ? c.asInt : c.asInt64;
                std::vector<const char*> one(8, nullptr);
                one[column] = c.text;
                FakeRow single(one);
                Numbers n;
                std::string got;
                try {
                    if (reader == 0) {
                        ASSession::StoreRow(n, single.texts.data(), single.lengths.data(), single.texts.size());
                    } else {
                        ASCursor cursor(nullptr);
                        for (ASAttribute* a : n) cursor.Project() << *a;
                        cursor.LoadRows({single.texts.data()}, {single.lengths.data()}, single.texts.size());
                        ASSERT_EQ(cursor.Fetch(0), 1);
                    }
                    got = column == 0 ? std::to_string(static_cast<int>(n.i))
                                      : std::to_string(static_cast<long long>(n.w));
                } catch (const AException& e) {
                    got = "error";
                    EXPECT_THAT(e.what(), HasSubstr(column == 0 ? " i " : " w "));
                }
                EXPECT_EQ(got, expected) << "reader " << reader << ", column " << column;
            }
        }
    }
}

// The lowest double is the null value of ASDouble and ASDCurrency: read, it would turn into
// NULL, and the record written back would store NULL. It is refused like -2147483648 for an
// ASInt.
TEST(ColumnTextTest, TheLowestDoubleIsRefused) {
    for (std::size_t column : {2u, 3u}) {
        std::vector<const char*> columns(8, nullptr);
        columns[column] = "-1.7976931348623157e308";
        FakeRow row(columns);
        for (int reader = 0; reader < 2; ++reader) {
            Numbers n;
            try {
                if (reader == 0) {
                    ASSession::StoreRow(n, row.texts.data(), row.lengths.data(), row.texts.size());
                } else {
                    ASCursor cursor(nullptr);
                    for (ASAttribute* a : n) cursor.Project() << *a;
                    cursor.LoadRows({row.texts.data()}, {row.lengths.data()}, row.texts.size());
                }
                ADD_FAILURE() << "no error from reader " << reader << " for column " << column;
            } catch (const AException& e) {
                EXPECT_THAT(e.what(), HasSubstr(column == 2 ? " d " : " m "));
            }
        }
    }
    // The next double above it reads.
    Numbers n;
    EXPECT_EQ(ColumnText::ToDouble("-1.7976931348623155e308", n.d), -1.7976931348623155e308);
}

TEST(ColumnTextTest, NumbersAtTheEdgesOfTheRangeRead) {
    Numbers n;
    EXPECT_EQ(ColumnText::ToInt("2147483647", n.i), INT_MAX);
    EXPECT_EQ(ColumnText::ToInt("-2147483647", n.i), INT_MIN + 1);
    EXPECT_EQ(ColumnText::ToInt(nullptr, n.i), INT_MIN);
    // Blanks, a sign, the number; what follows it is ignored, and text without one is 0.
    EXPECT_EQ(ColumnText::ToInt(" \t-12.0x", n.i), -12);
    EXPECT_EQ(ColumnText::ToInt("abc", n.i), 0);
    EXPECT_EQ(ColumnText::ToInt("", n.i), 0);
    EXPECT_EQ(ColumnText::ToInt("000000000000000000000042", n.i), 42);
    long long w = 1;
    EXPECT_TRUE(ColumnText::ToInt64("-9223372036854775808", n.w, w));
    EXPECT_EQ(w, LLONG_MIN);
    EXPECT_FALSE(ColumnText::ToInt64(nullptr, n.w, w));
    EXPECT_EQ(ColumnText::ToDouble(nullptr, n.d), -DBL_MAX);
    EXPECT_EQ(ColumnText::ToDouble("1.7976931348623157e308", n.d), DBL_MAX);
    EXPECT_EQ(ColumnText::ToDouble("4.9e-324", n.d), 4.9e-324);
    // The public reading of Int64 keeps strtoll's saturation.
    EXPECT_EQ(Int64::atoint64_t("99999999999999999999"), LLONG_MAX);
    EXPECT_EQ(Int64::atoint64_t("-99999999999999999999"), LLONG_MIN);
    EXPECT_EQ(Int64::atoint64_t(" 77x"), 77);
}

// Doubles render as before in the shortest "%.15g"/"%.17g" form, and read back.
TEST(ColumnTextTest, DoublesRenderShortAndReadBack) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12.34, "12.34"}, {0.1, "0.1"}, {1e20, "1e+20"}, {0.0001, "0.0001"}, {1e-05, "1e-05"},
        {1.0 / 3, "0.33333333333333331"}, {-2.5, "-2.5"}, {0.0, "0"}, {123456789012345.0, "123456789012345"},
        {DBL_MAX, "1.7976931348623157e+308"}, {NAN, "NaN"}, {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText::FormatDouble(c.value), c.text);
        double back = 0;
        ASSERT_TRUE(NumberText::ReadDouble(c.text, back));
        if (std::isfinite(c.value)) {
            EXPECT_EQ(back, c.value) << c.text;
        }
    }
    EXPECT_EQ(NumberText::FormatFixed(1.5, 6), "1.500000");
    EXPECT_EQ(NumberText::FormatFixed(-0.25, 6), "-0.250000");
}

// The cursor reads only the columns the result has: a projected attribute beyond them stays
// unused (the fake row holds exactly the result's columns, so a read past them is caught by
// the address sanitizer).
TEST(ColumnTextTest, CursorReadsOnlyTheResultsColumns) {
    Numbers n;
    n.s = "keep";
    ASCursor cursor(nullptr);
    for (ASAttribute* a : n) cursor.Project() << *a;
    std::vector<std::vector<char*>> rows;
    std::vector<std::string> texts = {"7", "8"};
    std::vector<std::vector<unsigned long>> lengths;
    for (std::string& t : texts) {
        rows.push_back(std::vector<char*>{&t[0]});  // one column only
        lengths.push_back(std::vector<unsigned long>{1});
    }
    cursor.LoadRows({rows[0].data(), rows[1].data()}, {lengths[0].data(), lengths[1].data()}, 1);
    ASSERT_EQ(cursor.GetAmount(), 2);
    ASSERT_EQ(cursor.Fetch(1), 2);
    EXPECT_EQ(static_cast<int>(n.i), 8);
    EXPECT_EQ(Text(n.s), "keep");
}

// Text longer than the field value is cut by assignment at the last whole UTF-8 character
// within the capacity.
TEST(ColumnTextTest, TextIsCutOnWholeCharacters) {
    const struct {
        const char* text;
        std::size_t capacity;
        std::size_t kept;
    } cases[] = {
        {"AB\xe2\x82\xac", 4, 2},              // a three-byte character cut after its first byte
        {"AB\xe2\x82\xac", 3, 2},              // ... after its first byte of three
        {"AB\xe2\x82\xac", 5, 5},              // fits
        {"A\xf0\x9f\x98\x80Z", 4, 1},          // a four-byte character
        {"A\xf0\x9f\x98\x80Z", 5, 5},          // the cut falls after it
        {"\xc3\xa9\xc3\xa9", 3, 2},            // two-byte characters
        {"AB\x80\x80\x80\x80x", 4, 4},         // continuation bytes without a first byte: no text to keep whole
        {"ABCDEF", 4, 4},
        {"", 4, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Str::WholeCharacterLength(c.text, c.capacity), c.kept) << c.text << " in " << c.capacity;
    }
    ASStr s(4);
    s = "AB\xe2\x82\xac";
    EXPECT_EQ(Text(s), "AB  ");
    ASVStr v(4);
    v = "AB\xe2\x82\xac";
    EXPECT_EQ(Text(v), "AB");
}

// A fetched value longer than the room of its field value (bytes) is an error naming the
// column, its length and the room, from either reader: a cut value would be written back by
// the next update of the record. An empty binary value is refused too: an ASBlob of length 0
// is null.
TEST(ColumnTextTest, AValueLongerThanItsRoomIsRefused) {
    struct Buffers : ASDomain {
        Buffers() : ASDomain(Str("buffers"), Str("")) {
            AddColumn(aS, s);
            AddColumn(aV, v);
            AddColumn(aB, b);
            AddColumn(aG, g);
        }
        ASStr s{4};
        ASVStr v{4};
        ASBlob b{4};
        ASGeometry g{21};
        ASAttribute aS{Str("s")}, aV{Str("v")}, aB{Str("b")}, aG{Str("g")};
    };
    // A point in well-known binary (21 bytes), and a polygon of one ring of two points (45).
    std::string point("\x01\x01\x00\x00\x00", 5), polygon("\x01\x03\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00", 13);
    point.append(16, '\x11');
    polygon.append(32, '\x22');
    const struct {
        std::size_t column;
        std::string value;
        const char* message;  // "" when the value fits
    } cases[] = {
        {0, "A\xe2\x82\xac", ""},
        {0, "AB\xe2\x82\xac", "s holds a value of 5 bytes, longer than the room of its field value (4 bytes)"},
        {1, "M\xc3\xbcller", "v holds a value of 7 bytes, longer than the room of its field value (4 bytes)"},
        {1, "ABCD", ""},
        {2, std::string("\0\1\2\3", 4), ""},
        {2, std::string("\0\1\2\3\4", 5), "b holds a value of 5 bytes"},
        {2, "", "b holds an empty value"},
        {3, point, ""},
        {3, polygon, "g holds a value of 37 bytes, longer than the room of its field value (21 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        for (int reader = 0; reader < 2; ++reader) {
            std::vector<std::string> texts(4);
            std::vector<char*> row(4, nullptr);
            std::vector<unsigned long> lengths(4, 0);
            texts[c.column] = c.value;
            // The cursor reads a geometry column as the server keeps it: 4 bytes of SRID first.
            if (reader == 1 && c.column == 3) texts[c.column].insert(0, 4, '\0');
            row[c.column] = &texts[c.column][0];
            lengths[c.column] = static_cast<unsigned long>(texts[c.column].size());
            Buffers d;
            std::string thrown;
            try {
                if (reader == 0) {
                    ASSession::StoreRow(d, row.data(), lengths.data(), row.size());
                } else {
                    ASCursor cursor(nullptr);
                    for (ASAttribute* a : d) cursor.Project() << *a;
                    cursor.LoadRows({row.data()}, {lengths.data()}, row.size());
                    ASSERT_EQ(cursor.Fetch(0), 1);
                }
            } catch (const AException& e) {
                thrown = e.what();
            }
            if (*c.message) {
                EXPECT_THAT(thrown, HasSubstr(std::string("The column ") + c.message)) << "reader " << reader;
            } else {
                EXPECT_EQ(thrown, "") << "reader " << reader;
                const ASData* values[] = {&d.s, &d.v, &d.b, &d.g};
                EXPECT_FALSE(values[c.column]->IsNull()) << "reader " << reader;
            }
        }
    }
}

TEST(ColumnTextTest, ExcerptsOfLongTextAreCut) {
    const std::string longText(1000, 'x');
    const Str e = ColumnText::Excerpt(longText.c_str());
    EXPECT_LT(e.length(), 80u);
    EXPECT_THAT(e.str(), HasSubstr("..."));
}

}  // namespace
