/*
 * Checks the helpers that turn text and field values into SQL text. EscapeText puts a backslash
 * before quotes, backslashes, newlines, carriage returns and the 0x1a byte, which becomes \Z, and
 * copies every other byte unchanged. QuotedLiteral wraps that result in single quotes.
 * ValueLiteral writes a number bare and quotes times and text. Each check converts the returned
 * Str with S before comparing it, and null text makes both text helpers throw an AException whose
 * message names EscapeText.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/Int.h"
#include "basert/Int64.h"
#include "basert/Str.h"
#include "sqlrel/expr/Literal.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASStr.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ASVStr.h"
#include "support/SqlText.h"

namespace {

using sqltext::S;
using sqltext::Thrown;

TEST(ExprLiteral, EscapeTextEscapesEverySpecialCharacter) {
    struct Case {
        std::string input;
        std::string expected;
    };
    // Each case pairs raw input with its expected escaped form. In the injection-style case only
    // the leading quote changes: the semicolons and dashes stay, because escaping only keeps them
    // inside the literal.
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"O'Brien", "O\\'Brien"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"back\\slash", "back\\\\slash"},
        {"line\nbreak", "line\\nbreak"},
        {"carriage\rreturn", "carriage\\rreturn"},
        {"ctrl\x1az", "ctrl\\Zz"},
        {"'; DROP TABLE t; --", "\\'; DROP TABLE t; --"},
        // A four-byte UTF-8 character passes unchanged.
        {"smile \xF0\x9F\x98\x80!", "smile \xF0\x9F\x98\x80!"},
        // A backslash just before a multi-byte character is still doubled.
        {"\\\xC3\xA9", "\\\\\xC3\xA9"},
    };
    for (const Case& c : cases) {
        // Streaming c.input puts the failing case into gtest's message.
        EXPECT_EQ(S(EscapeText(c.input.c_str())), c.expected) << c.input;
    }
}

TEST(ExprLiteral, EscapeTextStopsAtTheFirstNul) {
    // The array holds bytes after its first NUL, so the input is read as a C string and 'c' and
    // 'd' never reach the output.
    const char text[] = {'a', 'b', '\0', 'c', 'd', '\0'};
    EXPECT_EQ(S(EscapeText(text)), "ab");
}

TEST(ExprLiteral, FortyThousandQuotesEscapeToEightyThousandBytes) {
    std::string quotes(40000, '\'');
    // Each quote becomes two bytes, so 40000 quotes give 80000.
    Str escaped = EscapeText(quotes.c_str());
    // ASSERT_EQ ends the test on a wrong length, before a mismatch in the 80000-byte comparison
    // prints a huge diff.
    ASSERT_EQ(escaped.length(), 80000u);
    std::string expected;
    for (int i = 0; i < 40000; ++i) expected += "\\'";
    EXPECT_EQ(S(escaped), expected);
}

TEST(ExprLiteral, QuotedLiteralWrapsTheEscapedText) {
    EXPECT_EQ(S(QuotedLiteral("O'Brien")), "'O\\'Brien'");
    // Empty input still yields both quotes, an empty SQL literal.
    EXPECT_EQ(S(QuotedLiteral("")), "''");
}

// The text of the AException f throws, or a marker when it throws none.
TEST(ExprLiteral, NullTextIsRejectedWithTheOperationName) {
    // Both calls must give exactly this message, including its trailing space and the EscapeText
    // name, even when QuotedLiteral is the one called.
    EXPECT_EQ(Thrown([] { EscapeText(nullptr); }), "Null text argument to EscapeText(). ");
    EXPECT_EQ(Thrown([] { QuotedLiteral(nullptr); }), "Null text argument to EscapeText(). ");
}

TEST(ExprLiteral, ValueLiteralQuotesAllButPlainNumbers) {
    ASInt i;
    i = Int(42);
    ASInt64 big;
    big = Int64(9000000000LL);
    ASDouble d;
    d = Double(2.5);
    ASDCurrency money;
    money = Double(19.99);
    ASTime epoch(0);
    // 2147483647 is the largest 32-bit signed value. The epoch case shows these values printed in
    // UTC, so it reads as 2038-01-19 03:14:07.
    ASTime last(2147483647);
    ASStr fixed(5);
    fixed = "ab";
    ASVStr name(20);
    name = "O'Brien";
    // A bare Str and a bare Int, not wrapped in AS types, are also accepted as basic_type: the Str
    // is quoted with its backslash doubled, and the Int is printed bare.
    Str plain("x\\y");
    Int rawInt(-7);

    struct Case {
        const basic_type* value;
        std::string expected;
    };
    const Case cases[] = {
        {&i, "42"},
        {&big, "9000000000"},
        {&d, "2.5"},
        {&money, "19.99"},
        {&rawInt, "-7"},
        {&epoch, "'1970-01-01 00:00:00'"},
        {&last, "'2038-01-19 03:14:07'"},
        {&fixed, "'ab'"},  // a fixed-width text without its pad blanks
        {&name, "'O\\'Brien'"},
        {&plain, "'x\\\\y'"},
    };
    for (const Case& c : cases) {
        // ValueLiteral is reached through a basic_type reference, so the dynamic type of each
        // value decides its text.
        EXPECT_EQ(S(ValueLiteral(*c.value)), c.expected);
    }
}

}  // namespace
