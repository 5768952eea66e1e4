/*
 * Tests the binary field values ASBlob, ASGeometry and ASRealBlob. For ASBlob and ASGeometry the
 * helpers treat the buffer as a two-byte length word followed by the bytes, and the tests check
 * null state, that SetNull clears the whole buffer, that copies and assignments are cut to the
 * target's capacity, and that a geometry keeps a point's layout. ASRealBlob is checked separately:
 * its size follows whatever it is given, and comparing it with or assigning it another value type
 * throws.
 */
#include <cstring>
#include <ostream>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Blob.h"
#include "basert/RealBlob.h"
#include "basert/Str.h"
#include "sqlrel/types/ASBlob.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASRealBlob.h"

namespace {

// Copies the first two buffer bytes into a host-order unsigned short; memcpy avoids an unaligned
// read and matches how Fill writes the word.
unsigned short LengthWord(const Blob& b) {
    unsigned short n;
    std::memcpy(&n, b.voidptr(), 2);
    return n;
}

// The stored bytes after the length word, as many as the length word says.
std::string Stored(const Blob& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), LengthWord(b));
}

// Writes a length word and bytes the way the row fetch does.
void Fill(Blob& b, const char* bytes, unsigned short n) {
    // Precondition: n must not exceed the capacity the value was built with, and bytes must hold
    // at least n bytes; nothing here checks either.
    unsigned char* p = static_cast<unsigned char*>(b.voidptr());
    std::memcpy(p, &n, 2);
    std::memcpy(p + 2, bytes, n);
}

// GetSize reports the capacity and size the length word, so a fresh value of capacity 4 is null
// with size 0 until a length is written.
TEST(ASBlobTest, NewValueIsEmptyAndNull) {
    ASBlob b(4);
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(b.GetSize(), 4u);
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.GetType(), 3);
    EXPECT_EQ(b.GetDBType(), 15);
    EXPECT_STREQ(b.getstr().c_str(), "BLOB");
    Fill(b, "ab", 2);
    EXPECT_FALSE(b.IsNull());
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(b.GetSize(), 4u);
}

TEST(ASBlobTest, SetNullZeroesLengthAndAllBytes) {
    ASBlob b(4);
    // Sets the length word and all four data bytes to 0xFF, so the check below shows SetNull
    // clears all 2 + 4 = 6 bytes, not only the length word.
    std::memset(b.voidptr(), 0xFF, 6);
    b.SetNull();
    EXPECT_TRUE(b.IsNull());
    EXPECT_EQ(std::string(static_cast<const char*>(b.voidptr()), 6), std::string(6, '\0'));

    ASGeometry g(4);
    std::memset(g.voidptr(), 0xFF, 6);
    g.SetNull();
    EXPECT_TRUE(g.IsNull());
    EXPECT_EQ(std::string(static_cast<const char*>(g.voidptr()), 6), std::string(6, '\0'));
}

// One copy case: a source of sourceCapacity holding length bytes, assigned into a value of
// targetCapacity; expect is what the target must then store.
struct BlobCopy {
    unsigned short sourceCapacity;
    const char* bytes;
    unsigned short length;
    unsigned short targetCapacity;
    std::string expect;
};

void PrintTo(const BlobCopy& c, std::ostream* os) {
    *os << c.length << " bytes of capacity " << c.sourceCapacity << " into capacity " << c.targetCapacity;
}

class BlobCapacityTest : public ::testing::TestWithParam<BlobCopy> {};

TEST_P(BlobCapacityTest, StoredLengthNeverExceedsTheCapacity) {
    const BlobCopy& c = GetParam();
    ASBlob source(c.sourceCapacity);
    Fill(source, c.bytes, c.length);
    ASBlob target(c.targetCapacity);
    // Pre-filling the target at full capacity means a copy that left old bytes or the old length
    // word would show up in Stored.
    Fill(target, "ZZZZZZZZZZZZ", c.targetCapacity);
    // For {8, "abcdefgh", 8, 4} the target keeps "abcd" with length word 4, and its capacity stays
    // 4.
    target = source;
    EXPECT_EQ(Stored(target), c.expect);
    EXPECT_EQ(target.GetSize(), c.targetCapacity);

    ASGeometry gsource(c.sourceCapacity);
    Fill(gsource, c.bytes, c.length);
    ASGeometry gtarget(c.targetCapacity);
    gtarget = gsource;
    EXPECT_EQ(Stored(gtarget), c.expect);

    // Through a Blob (geometry) or any value (blob): the source's stored bytes.
    ASGeometry fromBlob(c.targetCapacity);
    // The casts select the Blob and basic_type assignment overloads; each must also cut to the
    // target's capacity.
    fromBlob = static_cast<const Blob&>(source);
    EXPECT_EQ(Stored(fromBlob), c.expect);
    ASBlob fromValue(c.targetCapacity);
    fromValue = static_cast<const basic_type&>(source);
    EXPECT_EQ(Stored(fromValue), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlobCapacityTest,
                         ::testing::Values(BlobCopy{8, "abcdefgh", 8, 4, "abcd"},
                                           BlobCopy{8, "abc", 3, 4, "abc"}, BlobCopy{4, "abcd", 4, 8, "abcd"},
                                           BlobCopy{4, "", 0, 4, ""},
                                           BlobCopy{6, "a\0b\0c", 5, 6, std::string("a\0b\0c", 5)}));

TEST(ASBlobTest, AssignmentFromOtherValuesTakesTheirStorage) {
    ASBlob b(4);
    // A 6-byte RealBlob is cut to capacity 4 ("1234"), an empty Str leaves the blob null, and
    // self-assignment keeps it null.
    b = static_cast<const basic_type&>(Str("xy"));
    EXPECT_EQ(Stored(b), "xy");
    b = static_cast<const basic_type&>(RealBlob(6, "123456", RealBlob::Copy));
    EXPECT_EQ(Stored(b), "1234");
    b = static_cast<const basic_type&>(Blob(3, "abc"));
    EXPECT_EQ(Stored(b), "abc");
    b = static_cast<const basic_type&>(Str());
    EXPECT_TRUE(b.IsNull());
    b = static_cast<const basic_type&>(b);
    EXPECT_TRUE(b.IsNull());
}

TEST(ASBlobTest, CopyConstructionCopiesTheBuffer) {
    ASBlob b(4);
    Fill(b, "abc", 3);
    ASBlob c(b);
    EXPECT_EQ(Stored(c), "abc");
    // Different addresses show the copy owns its own buffer instead of sharing the source's.
    EXPECT_NE(c.voidptr(), b.voidptr());
    EXPECT_EQ(c.GetSize(), 4u);
    EXPECT_TRUE(c == static_cast<const basic_type&>(b));
}

TEST(ASGeometryTest, HoldsAPointInItsLayout) {
    // Byte order, type 1 (point), then x and y.
    unsigned char point[21];
    // Byte 0 is the byte order, bytes 1 to 4 the type, bytes 5 to 12 x and bytes 13 to 20 y, 21
    // bytes in all.
    point[0] = 1;
    int type = 1;
    double x = 1.5, y = -2.25;
    std::memcpy(point + 1, &type, 4);
    std::memcpy(point + 5, &x, 8);
    std::memcpy(point + 13, &y, 8);
    ASBlob holder(100);
    Fill(holder, reinterpret_cast<const char*>(point), 21);

    ASGeometry g(64);
    EXPECT_EQ(g.GetType(), 3);
    EXPECT_EQ(g.GetDBType(), 85);
    EXPECT_STREQ(g.getstr().c_str(), "BLOB");
    g = static_cast<const Blob&>(holder);
    ASSERT_EQ(g.size(), 21u);
    // After the 5-byte header each x, y pair takes 16 bytes: (21 - 5) / 16 = 1 point.
    EXPECT_EQ((g.size() - 5) / 16, 1u);
    double gx, gy;
    std::memcpy(&gx, g.data() + 5, 8);
    std::memcpy(&gy, g.data() + 13, 8);
    EXPECT_EQ(gx, 1.5);
    EXPECT_EQ(gy, -2.25);

    ASGeometry copy(g);
    EXPECT_EQ(Stored(copy), Stored(g));
}

TEST(ASRealBlobTest, CapacityDecidesTheInitialNullState) {
    // Unlike ASBlob, size equals the capacity here: 0 gives a null value, 10 gives a non-null
    // value of 10 bytes.
    ASRealBlob empty(0);
    EXPECT_TRUE(empty.IsNull());
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_EQ(empty.size(), 0u);
    ASRealBlob ten(10);
    EXPECT_FALSE(ten.IsNull());
    EXPECT_EQ(ten.GetSize(), 10u);
    EXPECT_EQ(ten.size(), 10u);
    EXPECT_NE(ten.voidptr(), nullptr);
    EXPECT_EQ(ten.GetType(), 14);
    EXPECT_EQ(ten.GetDBType(), 95);
    ten.SetNull();
    EXPECT_TRUE(ten.IsNull());
}

TEST(ASRealBlobTest, AssignmentsKeepEveryByte) {
    const char bytes[] = {'a', '\0', 'b', '\0'};
    ASRealBlob r(0);
    // Assignment resizes to the RealBlob's 4 bytes, embedded NULs included; memcmp checks every
    // byte.
    r = RealBlob(4, bytes, RealBlob::Copy);
    EXPECT_EQ(r.GetSize(), 4u);
    EXPECT_EQ(std::memcmp(r.voidptr(), bytes, 4), 0);

    ASRealBlob other(0);
    other = r;
    EXPECT_EQ(other.GetSize(), 4u);
    EXPECT_NE(other.voidptr(), r.voidptr());
    EXPECT_TRUE(other == static_cast<const basic_type&>(r));
    EXPECT_FALSE(other != static_cast<const basic_type&>(r));

    ASRealBlob viaBase(3);
    // A capacity-3 value grows to the source's 4 bytes instead of being cut.
    viaBase = static_cast<const basic_type&>(r);
    EXPECT_EQ(viaBase.GetSize(), 4u);
    EXPECT_TRUE(viaBase == static_cast<const basic_type&>(r));

    other = RealBlob(2, "zz", RealBlob::Copy);
    EXPECT_FALSE(other == static_cast<const basic_type&>(r));
    EXPECT_TRUE(other != static_cast<const basic_type&>(r));

    ASRealBlob copy(r);
    EXPECT_EQ(copy.GetSize(), 4u);
    EXPECT_NE(copy.voidptr(), r.voidptr());

    other = ASRealBlob(0);
    EXPECT_TRUE(other.IsNull());
}

TEST(ASRealBlobTest, OtherValueTypesAreRejected) {
    ASRealBlob r(2);
    ASInt i;
    i = 1;
    const basic_type& other = i;
    // Each operator throws an AException naming itself when the other value is not an ASRealBlob.
    try {
        (void)(r == other);
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(e.what(), "Incompatible types for ASRealBlob::operator == (). ");
    }
    try {
        (void)(r != other);
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(e.what(), "Incompatible types for ASRealBlob::operator != (). ");
    }
    try {
        r = other;
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(e.what(), "Incompatible types for ASRealBlob::operator = (). ");
    }
    // The failed assignment leaves the size at 2.
    EXPECT_EQ(r.GetSize(), 2u);
    // A large object that is not a field value passes the type check but not the cast.
    RealBlob plain(1, "x", RealBlob::Copy);
    // The size check after the bad_cast shows the assignment changed nothing before throwing.
    EXPECT_THROW(r = static_cast<const basic_type&>(plain), std::bad_cast);
    EXPECT_EQ(r.GetSize(), 2u);
}

}  // namespace
