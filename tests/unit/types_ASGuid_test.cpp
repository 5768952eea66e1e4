/*
 * Checks ASGuid, a 16-byte identifier value that starts null with zero bytes and takes values from
 * Guid objects, from other ASGuid values and through copy. Bytes reads the raw buffer through
 * voidptr, and Make builds a value from Guid text. A null source sets the null flag but leaves the
 * old bytes in place, while SetNull zeroes them. Comparison sorts null first and then orders by
 * unsigned bytes. A basic_type of another class throws AException. A write straight into the
 * buffer counts only after SetNotNull.
 */
#include <cstring>
#include <ostream>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "basert/Guid.h"
#include "sqlrel/types/ASGuid.h"
#include "sqlrel/types/ASInt.h"

namespace {

// Reading the 16 raw bytes lets tests see bytes that stay behind a null flag.
std::string Bytes(const ASGuid& g) {
    return std::string(static_cast<const char*>(g.voidptr()), 16);
}

// The value comes from assigning a Guid parsed from text and is returned by value.
ASGuid Make(const char* text) {
    ASGuid g;
    g = Guid(text);
    return g;
}

TEST(ASGuidTest, NewValueIsNullWithZeroBytes) {
    ASGuid g;
    EXPECT_TRUE(g.IsNull());
    EXPECT_EQ(Bytes(g), std::string(16, '\0'));
    EXPECT_EQ(g.GetSize(), 16u);
    EXPECT_EQ(g.size(), 16u);
    EXPECT_EQ(g.GetType(), 30);
    EXPECT_EQ(g.GetDBType(), 86);
}

TEST(ASGuidTest, AssignmentFromAGuidAndItsText) {
    ASGuid g = Make("00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_FALSE(g.IsNull());
    EXPECT_STREQ(g.getstr().c_str(), "00112233-4455-6677-8899-aabbccddeeff");
    // SetNull, unlike assignment from a null source, zeroes all 16 bytes.
    g.SetNull();
    EXPECT_TRUE(g.IsNull());
    EXPECT_EQ(Bytes(g), std::string(16, '\0'));
}

TEST(ASGuidTest, NullSourceSetsTheFlagAndKeepsTheBytes) {
    ASGuid g = Make("00112233-4455-6677-8899-aabbccddeeff");
    std::string before = Bytes(g);
    ASGuid nullSource;
    // A null source marks g null but keeps its old bytes, so before still matches.
    g = nullSource;
    EXPECT_TRUE(g.IsNull());
    EXPECT_EQ(Bytes(g), before);
    // Equality here goes by null state, not bytes: g keeps non-zero bytes, while the
    // never-assigned source has zeroes.
    EXPECT_TRUE(g == static_cast<const Guid&>(nullSource));
    EXPECT_TRUE(g == static_cast<const basic_type&>(nullSource));

    ASGuid h = Make("00112233-4455-6677-8899-aabbccddeeff");
    // A null Guid behaves like a null ASGuid source: flag set, bytes kept.
    h = Guid();  // a null Guid
    EXPECT_TRUE(h.IsNull());
    EXPECT_EQ(Bytes(h), before);
}

TEST(ASGuidTest, SelfAssignmentChangesNothing) {
    ASGuid g = Make("ffffffff-0000-0000-0000-000000000001");
    // Self-assignment, through a reference so that clang does not warn about the line.
    auto& same = g;
    g = same;
    // Assigning the value's own Guid view must also leave bytes and flag unchanged.
    g = static_cast<const Guid&>(g);
    EXPECT_FALSE(g.IsNull());
    EXPECT_STREQ(g.getstr().c_str(), "ffffffff-0000-0000-0000-000000000001");
}

// Order of two identifiers given as text (nullptr for a null value).
struct GuidOrder {
    const char* left;
    const char* right;
    // Expected results of a == b and a < b; != must always be the opposite of equal.
    bool equal;
    bool less;
};

void PrintTo(const GuidOrder& c, std::ostream* os) {
    *os << (c.left ? c.left : "(null)") << " vs " << (c.right ? c.right : "(null)");
}

class ASGuidOrderTest : public ::testing::TestWithParam<GuidOrder> {};

TEST_P(ASGuidOrderTest, NullsFirstThenUnsignedBytes) {
    const GuidOrder& c = GetParam();
    ASGuid a, b;
    if (c.left) a = Guid(c.left);
    if (c.right) b = Guid(c.right);
    // Each comparison runs through both the Guid and the basic_type overloads, and they must
    // agree.
    EXPECT_EQ(a == static_cast<const Guid&>(b), c.equal);
    EXPECT_EQ(a == static_cast<const basic_type&>(b), c.equal);
    EXPECT_EQ(a != static_cast<const Guid&>(b), !c.equal);
    EXPECT_EQ(a < static_cast<const Guid&>(b), c.less);
    EXPECT_EQ(a < static_cast<const basic_type&>(b), c.less);
}

// Null is equal to null and below even an all-zero value. The 7f/80 rows show the bytes compare
// unsigned: 0x80 would be negative as a signed char, yet it sorts after 0x7f. The ff/100 rows show
// a later byte decides only when earlier ones match: the digits 01 before 00 beat 00 before ff.
INSTANTIATE_TEST_SUITE_P(
    Cases, ASGuidOrderTest,
    ::testing::Values(GuidOrder{nullptr, nullptr, true, false},
                      GuidOrder{nullptr, "00000000-0000-0000-0000-000000000000", false, true},
                      GuidOrder{"00000000-0000-0000-0000-000000000000", nullptr, false, false},
                      GuidOrder{"00000000-0000-0000-0000-000000000001",
                                "00000000-0000-0000-0000-000000000001", true, false},
                      GuidOrder{"7f000000-0000-0000-0000-000000000000",
                                "80000000-0000-0000-0000-000000000000", false, true},
                      GuidOrder{"80000000-0000-0000-0000-000000000000",
                                "7f000000-0000-0000-0000-000000000000", false, false},
                      GuidOrder{"00000000-0000-0000-0000-0000000000ff",
                                "00000000-0000-0000-0000-000000000100", false, true},
                      GuidOrder{"00000000-0000-0000-0000-0000000000ff",
                                "00000000-0000-0000-0000-000000000001", false, false}));

TEST(ASGuidTest, ComparesWithPlainGuids) {
    // Text without dashes parses to the same value as the dashed form below.
    ASGuid a = Make("00112233445566778899aabbccddeeff");
    Guid same("00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_TRUE(a == same);
    EXPECT_TRUE(a == static_cast<const basic_type&>(same));
    EXPECT_FALSE(a == Guid());
    EXPECT_FALSE(a < Guid());
    ASGuid n;
    // A null ASGuid equals a default Guid and sorts below a non-null one.
    EXPECT_TRUE(n == Guid());
    EXPECT_TRUE(n < same);
}

TEST(ASGuidTest, CopyTakesBytesAndNullState) {
    ASGuid g;
    Guid source("00112233-4455-6677-8899-aabbccddeeff");
    // copy returns the object itself as a basic_type, so calls can chain through the base.
    EXPECT_EQ(&g.copy(source), static_cast<basic_type*>(&g));
    EXPECT_FALSE(g.IsNull());
    EXPECT_STREQ(g.getstr().c_str(), "00112233-4455-6677-8899-aabbccddeeff");
    ASGuid nullSource;
    g.copy(nullSource);
    EXPECT_TRUE(g.IsNull());
}

TEST(ASGuidTest, OtherValueTypesAreRejected) {
    ASGuid g = Make("00112233-4455-6677-8899-aabbccddeeff");
    ASInt i;
    i = 1;
    const basic_type& other = i;
    try {
        // The message text, trailing space included, must match exactly; the checks at the end
        // show that neither throwing call changed the value.
        g.copy(other);
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(e.what(), "Incompatible types for ASGuid::copy(). ");
    }
    try {
        (void)(g < other);
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(e.what(), "Incompatible types for ASGuid::operator < (). ");
    }
    EXPECT_THROW((void)(g == other), AException);
    EXPECT_FALSE(g.IsNull());
    EXPECT_STREQ(g.getstr().c_str(), "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(ASGuidTest, DirectByteWriteWithSetNotNull) {
    ASGuid g;
    unsigned char bytes[16];
    for (int k = 0; k < 16; ++k) bytes[k] = static_cast<unsigned char>(k);
    // The memcpy does not touch the null flag, so the value reads null until SetNotNull; getstr
    // then shows bytes 0 to 15 in order.
    std::memcpy(g.voidptr(), bytes, 16);
    EXPECT_TRUE(g.IsNull());
    g.SetNotNull();
    EXPECT_FALSE(g.IsNull());
    EXPECT_STREQ(g.getstr().c_str(), "00010203-0405-0607-0809-0a0b0c0d0e0f");
}

}  // namespace
