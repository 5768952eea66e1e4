/*
 * Checks the numeric field values ASInt, ASInt64, ASDouble and ASDCurrency. Each starts null,
 * reports fixed type codes and compares by its raw stored number, whatever its null flag. Compound
 * operators with an identity operand (+0, -0, *1, /1) return the object itself and leave both its
 * number and its null state as they were. Other operands run the arithmetic, and a null operand
 * leaves the result null. Assignment copies the null state and writes the number only when it
 * differs; the ASInt64 cases see this through the raw number and the ASDouble cases through the
 * sign of a stored zero.
 */
#include <cfloat>
#include <climits>
#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"

namespace {

// Reads the stored number through voidptr, past the null flag, so a test can see which number lies
// under a null value.
long long Raw(const ASInt64& v) {
    return *static_cast<const long long*>(v.voidptr());
}

TEST(ASIntTest, StartsNullAndCompareRawBits) {
    ASInt a;
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(a.GetType(), 1);
    EXPECT_EQ(a.GetDBType(), 3);
    EXPECT_EQ(a.GetSize(), 4u);
    // Null is a number like any other for the raw comparison.
    EXPECT_TRUE(a == INT_MIN);
    ASInt b;
    // The cast sends the comparison through the overload taking an Int; two fresh nulls hold the
    // same raw number, so they compare equal.
    EXPECT_TRUE(a == static_cast<const Int&>(b));
    a = 5;
    EXPECT_FALSE(a.IsNull());
    EXPECT_TRUE(a == 5);
    EXPECT_FALSE(a == Int(6));
    EXPECT_STREQ(a.getstr().c_str(), "5");
}

TEST(ASIntTest, AssignmentsTakeTheSourceValue) {
    ASInt a, b;
    b = 42;
    a = b;
    EXPECT_TRUE(a == 42);
    a = Int();
    EXPECT_TRUE(a.IsNull());
    // Compared through a basic_type reference, b must still equal itself.
    const basic_type& asBase = b;
    EXPECT_TRUE(b == asBase);
}

TEST(ASIntTest, IncrementAndDecrement) {
    ASInt a;
    a = 5;
    // Postfix gives the value before the step as an Int; prefix gives the value after it.
    Int old = a++;
    EXPECT_EQ(static_cast<int>(old), 5);
    EXPECT_TRUE(a == 6);
    EXPECT_EQ(static_cast<int>(++a), 7);
    old = a--;
    EXPECT_EQ(static_cast<int>(old), 7);
    EXPECT_EQ(static_cast<int>(--a), 5);
}

// Applies one compound operation to an ASInt through the int or the Int operand.
struct IntStep {
    const char* name;
    Int& (*apply)(ASInt&);
};

TEST(ASIntTest, IdentityOperandsLeaveTheValueAlone) {
    const IntStep steps[] = {
        {"+= 0", [](ASInt& a) -> Int& { return a += 0; }},
        {"-= 0", [](ASInt& a) -> Int& { return a -= 0; }},
        {"*= 1", [](ASInt& a) -> Int& { return a *= 1; }},
        {"/= 1", [](ASInt& a) -> Int& { return a /= 1; }},
        {"+= Int(0)", [](ASInt& a) -> Int& { return a += Int(0); }},
        {"-= Int(0)", [](ASInt& a) -> Int& { return a -= Int(0); }},
        {"*= Int(1)", [](ASInt& a) -> Int& { return a *= Int(1); }},
        {"/= Int(1)", [](ASInt& a) -> Int& { return a /= Int(1); }},
    };
    for (const IntStep& step : steps) {
        for (bool null : {false, true}) {
            ASInt a;
            if (!null) a = 7;
            Int& result = step.apply(a);
            // The address check shows that the operator returned the object itself, not a copy.
            EXPECT_EQ(&result, static_cast<Int*>(&a)) << step.name;
            EXPECT_EQ(a.IsNull(), null) << step.name;
            if (!null) {
                EXPECT_TRUE(a == 7) << step.name;
            }
        }
    }
}

TEST(ASIntTest, OtherOperandsRunTheArithmetic) {
    ASInt a;
    a = 7;
    a += 3;
    EXPECT_TRUE(a == 10);
    a -= Int(4);
    EXPECT_TRUE(a == 6);
    a *= 2;
    EXPECT_TRUE(a == 12);
    // Integer division: 12 / 5 gives 2.
    a /= Int(5);
    EXPECT_TRUE(a == 2);
    a += Int();  // a null operand
    EXPECT_TRUE(a.IsNull());
    a = 1;
    // Dividing by zero throws an AException rather than leaving a result.
    EXPECT_THROW(a /= 0, AException);
}

TEST(ASInt64Test, TypeCodesAndRawComparison) {
    ASInt64 a;
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(a.GetType(), 16);
    EXPECT_EQ(a.GetDBType(), 16);
    // The raw comparison ignores the null flags.
    EXPECT_TRUE(a == 0LL);
    a = 5LL;
    a.SetNull();
    EXPECT_TRUE(a == 5LL);
    EXPECT_TRUE(a == Int64(5));
}

struct NullFirstCase {
    bool targetNull;
    long long target;
    bool sourceNull;
    long long source;
    bool expectNull;
    long long expect;
};

void PrintTo(const NullFirstCase& c, std::ostream* os) {
    *os << (c.targetNull ? "null " : "") << c.target << " = " << (c.sourceNull ? "null " : "") << c.source;
}

class ASInt64AssignmentTest : public ::testing::TestWithParam<NullFirstCase> {};

TEST_P(ASInt64AssignmentTest, TakesTheNullStateFirst) {
    const NullFirstCase& c = GetParam();
    ASInt64 target, source;
    target = c.target;
    if (c.targetNull) target.SetNull();
    source = c.source;
    if (c.sourceNull) source.SetNull();

    // viaValue starts as a copy of target and takes source through the Int64 overload. The later
    // target = source uses the ASInt64 overload, and both must end in the same state.
    ASInt64 viaValue(target);
    viaValue = static_cast<const Int64&>(source);
    EXPECT_EQ(viaValue.IsNull(), c.expectNull);
    EXPECT_EQ(Raw(viaValue), c.expect);

    target = source;
    EXPECT_EQ(target.IsNull(), c.expectNull);
    EXPECT_EQ(Raw(target), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, ASInt64AssignmentTest,
                         ::testing::Values(
                             // Equal numbers: only the null state changes.
                             NullFirstCase{false, 5, true, 5, true, 5},
                             NullFirstCase{true, 5, false, 5, false, 5},
                             NullFirstCase{false, 5, false, 5, false, 5},
                             // Different numbers: the number is written too.
                             NullFirstCase{false, 5, true, 0, true, 0},
                             NullFirstCase{true, 5, false, 7, false, 7}));

TEST(ASInt64Test, IdentityOperandsLeaveEvenANullValueAlone) {
    // A null value keeps its stored number through identity operands; the arithmetic itself
    // would have replaced it.
    ASInt64 a;
    a = 9LL;
    a.SetNull();
    a += 0LL;
    a -= Int64(0);
    a *= 1LL;
    a /= Int64(1);
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(Raw(a), 9);
    // 1 is no identity operand, so the arithmetic runs on the null value: it stays null and its
    // stored number becomes 0.
    a += 1LL;
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(Raw(a), 0);
}

TEST(ASInt64Test, ArithmeticAndIncrement) {
    ASInt64 a;
    a = 10LL;
    a += Int64(5);
    a -= 3LL;
    a *= Int64(2);
    // (10 + 5 - 3) * 2 / 4 gives 24 / 4 = 6.
    a /= 4LL;
    EXPECT_TRUE(a == 6LL);
    Int64 old = a++;
    EXPECT_EQ(static_cast<long long>(old), 6);
    // a++ left 7, so the prefix decrement brings it back to 6.
    EXPECT_EQ(static_cast<long long>(--a), 6);
    EXPECT_FALSE(a.IsNull());
    EXPECT_STREQ(a.getstr().c_str(), "6");
}

TEST(ASDoubleTest, TypeCodesAndNull) {
    ASDouble d;
    ASDCurrency c;
    EXPECT_TRUE(d.IsNull());
    EXPECT_TRUE(c.IsNull());
    EXPECT_EQ(d.GetType(), 2);
    EXPECT_EQ(d.GetDBType(), 4);
    EXPECT_EQ(c.GetType(), 29);
    EXPECT_EQ(c.GetDBType(), 4);
    // A null ASDCurrency stores -DBL_MAX as its number.
    EXPECT_EQ(*static_cast<const double*>(c.voidptr()), -DBL_MAX);
}

TEST(ASDoubleTest, AssigningAnEqualValueWritesNothing) {
    // 0.0 and -0.0 are equal, so the sign of the stored zero shows whether it was written.
    ASDouble d;
    d = 0.0;
    d = Double(-0.0);
    // d already held +0.0, which equals -0.0, so the assignment was skipped and the sign stays
    // positive.
    EXPECT_FALSE(std::signbit(static_cast<double>(d)));
    ASDouble negativeZero;
    negativeZero = -0.0;
    EXPECT_TRUE(std::signbit(static_cast<double>(negativeZero)));
    d = negativeZero;
    // Assigning an ASDouble that holds -0.0 is skipped in the same way.
    EXPECT_FALSE(std::signbit(static_cast<double>(d)));

    ASDCurrency c;
    c = 0.0;
    c = Double(-0.0);
    EXPECT_FALSE(std::signbit(static_cast<double>(c)));
    c = negativeZero;
    EXPECT_FALSE(std::signbit(static_cast<double>(c)));
    ASDCurrency other;
    other = 2.5;
    c = other;
    // A different value is written.
    EXPECT_EQ(static_cast<double>(c), 2.5);
    c = Double();
    EXPECT_TRUE(c.IsNull());
}

TEST(ASDoubleTest, IdentityOperandsLeaveTheValueAlone) {
    // -0.0 + 0.0 is +0.0: a skipped addition keeps the negative zero.
    ASDouble d;
    d = -0.0;
    d += 0.0;
    d -= Double(0.0);
    d *= 1.0;
    d /= Double(1.0);
    d += Double(0.0);
    d -= 0.0;
    d *= Double(1.0);
    d /= 1.0;
    EXPECT_TRUE(std::signbit(static_cast<double>(d)));

    ASDouble n;
    // Identity operands on a null value leave it null rather than running the arithmetic.
    n += 0.0;
    n *= Double(1.0);
    EXPECT_TRUE(n.IsNull());
}

TEST(ASDoubleTest, OtherOperandsRunTheArithmetic) {
    ASDCurrency c;
    c = 10.0;
    c += 2.5;
    c -= Double(0.5);
    c *= 2.0;
    c /= Double(4.0);
    // (10 + 2.5 - 0.5) * 2 / 4 gives 24 / 4 = 6, exact in a double.
    EXPECT_EQ(static_cast<double>(c), 6.0);
    c += Double();
    EXPECT_TRUE(c.IsNull());
}

}  // namespace
