/*
 * Checks ASStr, a fixed-width text, and ASVStr, a variable text, each holding a buffer of capacity
 * plus one bytes. Assignment from char text, Str or another field value cuts the text to capacity.
 * ASStr pads with blanks to the capacity, while ASVStr fills with zero bytes after the text. A
 * null source makes the value null and zeroes the buffer. Trim turns trailing blanks into zeros
 * but keeps the first character, and comparison ignores trailing blanks and sorts null first.
 * Parameterised cases run each rule over both classes through an ASStr reference, and values of
 * other types are rejected with AException.
 */
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASVStr.h"

namespace {

// All n+1 bytes of a text value's buffer.
std::string Bytes(const ASStr& s) {
    // GetSize is the capacity, e.g. 5 for ASStr(5), giving 6 bytes; reading past the first
    // terminator shows padding and zero fill that c_str would hide.
    return std::string(static_cast<const char*>(s.voidptr()), s.GetSize() + 1);
}

// Expected bytes for a fixed text: the characters plus the terminator, e.g. Text("ab   ") is the 6
// bytes of "ab" in ASStr(5).
std::string Text(const char* t) {
    return std::string(t, std::strlen(t) + 1);
}

// bytes is compared whole with Bytes(s), so it must be exactly capacity plus one long.
struct Assigned {
    bool variable;  // ASVStr rather than ASStr
    unsigned int capacity;
    const char* source;
    std::string bytes;  // the buffer after the assignment, all n+1 bytes
};

void PrintTo(const Assigned& c, std::ostream* os) {
    *os << (c.variable ? "ASVStr(" : "ASStr(") << c.capacity << ") = \"" << c.source << '"';
}

class TextAssignmentTest : public ::testing::TestWithParam<Assigned> {};

TEST_P(TextAssignmentTest, PadsOrTerminatesAndCuts) {
    const Assigned& c = GetParam();
    // The same result through every assignment: from a text, a Str and another field value.
    for (int form = 0; form < 3; ++form) {
        ASStr fixed(c.capacity);
        ASVStr variable(c.capacity);
        // Both objects are built on each pass, but only the one the row picks is assigned and
        // checked.
        ASStr& s = c.variable ? static_cast<ASStr&>(variable) : fixed;
        // The source has room for every row's text, so the cut in form 2 happens on assignment,
        // not when the source is filled.
        ASVStr source(64);
        source = c.source;
        if (form == 0) s = c.source;
        if (form == 1) s = Str(c.source);
        if (form == 2) s = static_cast<const ASStr&>(source);
        EXPECT_EQ(Bytes(s), c.bytes) << "form " << form << " source " << c.source;
        EXPECT_FALSE(s.IsNull());
        EXPECT_EQ(s.GetSize(), c.capacity);
        EXPECT_EQ(s.size(), c.capacity);
    }
}

// ASStr(5) = "ab" gives "ab", three blanks and a terminator; ASStr(3) = "abcdef" keeps "abc";
// ASStr(0) keeps only the terminator; ASVStr(10) = "ab" is followed by nine zero bytes. The 4-byte
// UTF-8 character in ASStr(6) leaves room for two blanks, so capacity counts bytes, not
// characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextAssignmentTest,
    ::testing::Values(Assigned{false, 5, "ab", Text("ab   ")}, Assigned{false, 3, "abcdef", Text("abc")},
                      Assigned{false, 3, "abc", Text("abc")}, Assigned{false, 4, "", Text("    ")},
                      Assigned{false, 0, "x", Text("")},
                      Assigned{false, 6, "\xF0\x9F\x98\x80", Text("\xF0\x9F\x98\x80  ")},
                      Assigned{true, 10, "ab", std::string("ab\0\0\0\0\0\0\0\0\0", 11)},
                      Assigned{true, 3, "abcdef", Text("abc")}, Assigned{true, 3, "", std::string(4, '\0')}));

TEST(ASStrTest, NewValuesAreNullAndZeroed) {
    ASStr s(5);
    ASVStr v(5);
    EXPECT_TRUE(s.IsNull());
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(Bytes(s), std::string(6, '\0'));
    EXPECT_EQ(Bytes(v), std::string(6, '\0'));
    EXPECT_EQ(s.GetType(), 12);
    EXPECT_EQ(s.GetDBType(), 5);
    EXPECT_EQ(v.GetType(), 12);
    EXPECT_EQ(v.GetDBType(), 1);
}

TEST(ASStrTest, NullSourcesMakeTheValueNullAndZeroed) {
    for (bool variable : {false, true}) {
        for (int form = 0; form < 3; ++form) {
            ASStr fixed(4);
            ASVStr var(4);
            ASStr& s = variable ? static_cast<ASStr&>(var) : fixed;
            s = "abcd";
            ASStr nullSource(8);
            // The three null sources are a null char pointer, a default Str and a never-assigned
            // field value; each must zero all five bytes, not just the first.
            if (form == 0) s = static_cast<const char*>(nullptr);
            if (form == 1) s = Str();
            if (form == 2) s = nullSource;
            EXPECT_TRUE(s.IsNull()) << variable << form;
            EXPECT_EQ(Bytes(s), std::string(5, '\0')) << variable << form;
            // A null text renders as an empty string.
            EXPECT_STREQ(s.getstr().c_str(), "");
        }
    }
}

TEST(ASStrTest, ReassigningAShorterTextKeepsTheLayout) {
    ASStr s(6);
    s = "abcdef";
    s = "xy";
    // The old "ef" is overwritten by padding, so nothing of the longer text remains.
    EXPECT_EQ(Bytes(s), Text("xy    "));
    ASVStr v(6);
    v = "abcdef";
    v = "xy";
    EXPECT_STREQ(v.c_str(), "xy");
    EXPECT_STREQ(v.getstr().c_str(), "xy");
}

TEST(ASStrTest, SourceInsideItsOwnBuffer) {
    ASStr s(5);
    s = "abcde";
    // The source points one byte into the buffer being written, so the copy overlaps itself; the
    // result is "bcde" and one pad blank.
    s = s.c_str() + 1;
    EXPECT_EQ(Bytes(s), Text("bcde "));
    // Self-assignment, through a reference so that clang does not warn about the line.
    auto& same = s;
    s = same;
    EXPECT_EQ(Bytes(s), Text("bcde "));
    ASVStr v(5);
    v = "abcde";
    // For ASVStr the source starts two bytes in, leaving "cde".
    v = v.c_str() + 2;
    EXPECT_STREQ(v.c_str(), "cde");
}

TEST(ASStrTest, SetNullZeroesTheWholeBuffer) {
    ASStr s(3);
    s = "abc";
    // SetNull clears all 4 bytes, not only the null flag.
    s.SetNull();
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(Bytes(s), std::string(4, '\0'));
}

struct Trimmed {
    bool variable;
    unsigned int capacity;
    const char* source;
    // The buffer after Trim, all capacity plus one bytes.
    std::string bytes;
};

void PrintTo(const Trimmed& c, std::ostream* os) {
    *os << (c.variable ? "ASVStr(" : "ASStr(") << c.capacity << ") holding \"" << c.source << '"';
}

class TextTrimTest : public ::testing::TestWithParam<Trimmed> {};

TEST_P(TextTrimTest, ClearsTrailingBlanksButNeverTheFirstCharacter) {
    const Trimmed& c = GetParam();
    ASStr fixed(c.capacity);
    ASVStr variable(c.capacity);
    ASStr& s = c.variable ? static_cast<ASStr&>(variable) : fixed;
    s = c.source;
    s.Trim();
    EXPECT_EQ(Bytes(s), c.bytes);
}

// Trailing blanks become zeros, so "ab" in ASStr(5) ends in four zero bytes. "   " keeps its first
// blank, so a trimmed value is never empty. Inner blanks as in "a b" stay, and ASVStr(4) holding
// "ab  " loses both blanks.
INSTANTIATE_TEST_SUITE_P(Cases, TextTrimTest,
                         ::testing::Values(Trimmed{false, 5, "ab", std::string("ab\0\0\0\0", 6)},
                                           Trimmed{false, 3, "   ", std::string(" \0\0\0", 4)},
                                           Trimmed{false, 5, "a b", std::string("a b\0\0\0", 6)},
                                           Trimmed{false, 3, "abc", Text("abc")},
                                           Trimmed{false, 0, "", std::string(1, '\0')},
                                           Trimmed{true, 4, "ab  ", std::string("ab\0\0\0", 5)}));

TEST(ASStrTest, TrimmedTextStillComparesEqual) {
    ASStr s(5);
    s = "ab";
    s.Trim();
    // The trimmed buffer ends in zeros, yet it still matches "ab" with or without trailing blanks.
    EXPECT_TRUE(s == "ab");
    EXPECT_TRUE(s == "ab   ");
    EXPECT_TRUE(s < "abc");
}

// A held value (null when text is nullptr) against an operand (null when nullptr).
struct Compared {
    const char* held;
    const char* operand;
    // Expected results of held == operand and held < operand.
    bool equal;
    bool less;
};

void PrintTo(const Compared& c, std::ostream* os) {
    *os << (c.held ? c.held : "(null)") << " vs " << (c.operand ? c.operand : "(null)");
}

class TextComparisonTest : public ::testing::TestWithParam<Compared> {};

TEST_P(TextComparisonTest, IgnoresTrailingBlanksAndSortsNullsFirst) {
    const Compared& c = GetParam();
    for (bool variable : {false, true}) {
        ASStr fixed(5);
        ASVStr var(5);
        ASStr& s = variable ? static_cast<ASStr&>(var) : fixed;
        // A nullptr row makes s null. fieldOperand is wider than s, so "abcdef" fits there, while
        // "ab        " is cut to "ab" and six blanks, which still equals "ab".
        s = c.held;
        const char* what = variable ? "ASVStr" : "ASStr";
        Str operand(c.operand);
        ASStr fieldOperand(8);
        fieldOperand = c.operand;
        const basic_type& base = operand;
        const basic_type& fieldBase = fieldOperand;

        // Each operator is tried against char text, a Str, and both operands seen as basic_type,
        // and every overload must agree.
        EXPECT_EQ(s == c.operand, c.equal) << what << " text";
        EXPECT_EQ(s == operand, c.equal) << what << " Str";
        EXPECT_EQ(s == base, c.equal) << what << " Str as basic_type";
        EXPECT_EQ(s == fieldBase, c.equal) << what << " ASStr as basic_type";
        EXPECT_EQ(s != c.operand, !c.equal) << what << " text";
        EXPECT_EQ(s != operand, !c.equal) << what << " Str";
        EXPECT_EQ(s < c.operand, c.less) << what << " text";
        EXPECT_EQ(s < operand, c.less) << what << " Str";
        EXPECT_EQ(s < base, c.less) << what << " Str as basic_type";
        EXPECT_EQ(s < fieldBase, c.less) << what << " ASStr as basic_type";
    }
}

// Trailing blanks never matter, in either direction. Otherwise the order goes by characters: "ab"
// is above "aa" and "a" but below "b" and "abc", and "abcde" is below the longer "abcdef". Empty
// text equals only blanks. A null held value sorts below even an empty operand, while "ab" is not
// below a null.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextComparisonTest,
    ::testing::Values(Compared{"ab", "ab", true, false}, Compared{"ab", "ab   ", true, false},
                      Compared{"ab", "ab        ", true, false}, Compared{"ab   ", "ab", true, false},
                      Compared{"ab", "abc", false, true}, Compared{"ab", "aa", false, false},
                      Compared{"ab", "a", false, false}, Compared{"ab", "b", false, true},
                      Compared{"ab", "", false, false}, Compared{"", "", true, false},
                      Compared{"", "   ", true, false}, Compared{"", "a", false, true},
                      Compared{"abcde", "abcdef", false, true}, Compared{"ab", nullptr, false, false},
                      Compared{nullptr, nullptr, true, false}, Compared{nullptr, "", false, true},
                      Compared{nullptr, "ab", false, true}));

TEST(ASStrTest, FixedAndVariableTextsCompareBothWays) {
    ASStr fixed(5);
    ASVStr variable(10);
    fixed = "ab";
    variable = "ab";
    // The comparison between classes ignores ASStr's padding and the different capacities, 5 and
    // 10.
    EXPECT_TRUE(fixed == variable);
    EXPECT_TRUE(variable == fixed);
    EXPECT_FALSE(fixed < variable);
    EXPECT_FALSE(variable < fixed);
    variable = "abc";
    EXPECT_TRUE(fixed < variable);
    EXPECT_FALSE(variable < fixed);
    EXPECT_FALSE(variable == fixed);
}

TEST(ASStrTest, TwoNullValuesAreEqualAndNotLess) {
    ASStr a(3);
    ASVStr b(7);
    const basic_type& bb = b;
    // Two null values of different classes and capacities compare equal.
    EXPECT_TRUE(a == bb);
    EXPECT_FALSE(a < bb);
    EXPECT_TRUE(a == b);
    b = "x";
    EXPECT_FALSE(a == bb);
    EXPECT_TRUE(a < bb);
    EXPECT_FALSE(b < static_cast<const basic_type&>(a));
}

TEST(ASStrTest, OtherValueTypesAreRejected) {
    ASStr s(4);
    s = "ab";
    ASInt i;
    i = 3;
    try {
        (void)(s == static_cast<const basic_type&>(i));
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(e.what(), "Incompatible types for ASStr::operator == (). ");
        EXPECT_EQ(e.code(), 0);
    }
    try {
        (void)(s < static_cast<const basic_type&>(i));
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(e.what(), "Incompatible types for ASStr::operator < (). ");
    }
    try {
        s.copy(i);
        ADD_FAILURE() << "no exception";
    } catch (const AException& e) {
        EXPECT_STREQ(e.what(), "Incompatible types for ASStr::copy(). ");
    }
    // None of the rejected calls changed the text or its null state.
    EXPECT_EQ(Bytes(s), Text("ab  "));
    EXPECT_FALSE(s.IsNull());
}

TEST(ASStrTest, CopyTakesTextAndNullState) {
    ASStr s(4);
    s = "zz";
    // Copying a default Str makes the value null, as assignment does.
    s.copy(Str());
    EXPECT_TRUE(s.IsNull());

    s.copy(Str("xyz"));
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(Bytes(s), Text("xyz "));

    ASVStr v(8);
    v.copy(Str("xyz"));
    EXPECT_STREQ(v.c_str(), "xyz");
    v.copy(s);  // the fixed text comes with its padding
    EXPECT_STREQ(v.c_str(), "xyz ");

    ASStr nullSource(4);
    s.copy(nullSource);
    EXPECT_TRUE(s.IsNull());
    // copy through the base returns the ASStr itself, so its type code is ASStr's.
    EXPECT_EQ(static_cast<basic_type&>(s).copy(Str("q")).GetType(), 12);
}

TEST(ASStrTest, CopyConstructionGivesAnIndependentBuffer) {
    ASStr s(5);
    s = "ab";
    ASStr c(s);
    EXPECT_EQ(Bytes(c), Text("ab   "));
    // The copy owns a separate buffer, so writing "zzzzz" to it leaves the source's bytes
    // untouched.
    EXPECT_NE(c.voidptr(), s.voidptr());
    c = "zzzzz";
    EXPECT_EQ(Bytes(s), Text("ab   "));

    ASVStr v(6);
    // A null ASVStr copies as null; a later non-null copy keeps capacity 6 and ASVStr's database
    // code.
    ASVStr nullCopy(v);
    EXPECT_TRUE(nullCopy.IsNull());
    v = "abc";
    ASVStr vc(v);
    EXPECT_STREQ(vc.c_str(), "abc");
    EXPECT_EQ(vc.GetSize(), 6u);
    EXPECT_EQ(vc.GetDBType(), 1);
}

TEST(ASStrTest, DirectBufferWriteWithSetNotNull) {
    // The row fetch writes the buffer itself, then marks the value not null.
    ASStr s(5);
    // The memcpy writes all 6 bytes, terminator included. Afterwards == ignores the blanks, while
    // getstr returns them as stored.
    std::memcpy(s.voidptr(), "ab   ", 6);
    s.SetNotNull();
    EXPECT_FALSE(s.IsNull());
    EXPECT_TRUE(s == "ab");
    EXPECT_STREQ(s.getstr().c_str(), "ab   ");
}

}  // namespace
