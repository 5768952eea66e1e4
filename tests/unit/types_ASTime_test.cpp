#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/types/ASTime.h"

namespace {

struct TimeText {
    const char* text;
    int seconds;
};

void PrintTo(const TimeText& c, std::ostream* os) {
    *os << '"' << c.text << "\" -> " << c.seconds;
}

class YYMMDDtoIntTest : public ::testing::TestWithParam<TimeText> {};

TEST_P(YYMMDDtoIntTest, ReadsTheSecondsOrNull) {
    EXPECT_EQ(ASTime::YYMMDDtoInt(GetParam().text), GetParam().seconds) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, YYMMDDtoIntTest,
    ::testing::Values(
        TimeText{"1970-01-01 00:00:00", 0}, TimeText{"2005-03-01 12:34:56", 1109680496},
        // The separators are not examined; anything after the seconds is ignored.
        TimeText{"2005/03/01T12:34:56", 1109680496}, TimeText{"2005x03y01z12-34+56", 1109680496},
        TimeText{"2005-03-01 12:34:56.789", 1109680496},
        // 19 characters is the shortest text read; the seconds end at the first non-digit.
        TimeText{"2005-03-01 12:34:5x", 1109680445}, TimeText{"2005-03-01 12:34:5", INT_MIN},
        TimeText{"2005-03-01", INT_MIN}, TimeText{"", INT_MIN},
        // The calendar rejects dates that do not exist.
        TimeText{"2005-02-30 00:00:00", INT_MIN}, TimeText{"2005-13-01 00:00:00", INT_MIN},
        TimeText{"2005-00-01 00:00:00", INT_MIN}, TimeText{"2005-01-00 00:00:00", INT_MIN},
        TimeText{"2005-02-29 00:00:00", INT_MIN}, TimeText{"2004-02-29 00:00:00", 1078012800},
        TimeText{"0000-01-01 00:00:00", INT_MIN}, TimeText{"abcdefghijklmnopqrstuvwxyz", INT_MIN},
        // The time of day is a duration added to midnight: hour 24 and minute 60 run over.
        TimeText{"2005-03-01 24:00:00", 1109721600}, TimeText{"2005-03-01 00:60:00", 1109638800},
        TimeText{"2005-03-01 -1:00:00", 1109631600},
        // A number too large for an int is no number.
        TimeText{"2005-03-01 99999999999999", INT_MIN},
        // The ends of the 32-bit count; the server's zero date is no time.
        TimeText{"2038-01-19 03:14:07", INT_MAX}, TimeText{"1901-12-13 20:45:53", INT_MIN + 1},
        TimeText{"0000-00-00 00:00:00", INT_MIN}, TimeText{"1969-12-31 23:59:59", -1},
        TimeText{"2000-02-29 00:00:00", 951782400}, TimeText{"1904-02-29 00:00:00", -2077747200}));

// A real time outside the count is an error naming the text, never another date or null.
TEST(ASTimeTest, TimesOutsideTheCountAreErrors) {
    for (const char* text : {"2038-01-19 03:14:08", "2040-01-01 00:00:00", "9999-12-31 23:59:59",
                             "1901-12-13 20:45:52", "1901-12-13 20:45:51", "1000-01-01 00:00:00",
                             "2038-01-18 27:14:08", "0001-01-01 00:00:00"}) {
        try {
            ASTime::YYMMDDtoInt(text);
            ADD_FAILURE() << text << " gave no error";
        } catch (const AException& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
        int seconds = 0;
        EXPECT_EQ(ASTime::ReadText(text, seconds), ASTime::TextReading::OutOfRange) << text;
    }
}

TEST(ASTimeTest, NullPointerIsNull) {
    EXPECT_EQ(ASTime::YYMMDDtoInt(nullptr), INT_MIN);
}

struct TimeString {
    int seconds;
    const char* text;
};

void PrintTo(const TimeString& c, std::ostream* os) {
    *os << c.seconds << " -> \"" << c.text << '"';
}

class ASTimeGetstrTest : public ::testing::TestWithParam<TimeString> {};

TEST_P(ASTimeGetstrTest, RendersDateAndTime) {
    ASTime t(GetParam().seconds);
    EXPECT_STREQ(t.getstr().c_str(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ASTimeGetstrTest,
    ::testing::Values(TimeString{0, "1970-01-01 00:00:00"}, TimeString{INT_MAX, "2038-01-19 03:14:07"},
                      TimeString{1109680496, "2005-03-01 12:34:56"}, TimeString{-1, "1969-12-31 23:59:59"},
                      TimeString{INT_MIN + 1, "1901-12-13 20:45:53"}, TimeString{INT_MIN, "NULL"}));

TEST(ASTimeTest, TextReadsBackToTheSameCount) {
    for (int seconds : {0, 1, 86399, 951782400, 1109680496, INT_MAX, -1, INT_MIN + 1}) {
        ASTime t(seconds);
        EXPECT_EQ(ASTime::YYMMDDtoInt(t.getstr().c_str()), seconds);
    }
}

TEST(ASTimeTest, TypeCodesAndNull) {
    ASTime t(0);
    EXPECT_EQ(t.GetType(), 1);
    EXPECT_EQ(t.GetDBType(), 100);
    EXPECT_FALSE(t.IsNull());
    t.SetNull();
    EXPECT_TRUE(t.IsNull());
    EXPECT_EQ(static_cast<int>(t), INT_MIN);
}

TEST(ASTimeTest, AssignmentsFromNumbersAndValues) {
    ASTime t(5);
    t = 1109680496;
    EXPECT_STREQ(t.getstr().c_str(), "2005-03-01 12:34:56");
    ASInt i;
    t = i;  // a null ASInt
    EXPECT_TRUE(t.IsNull());
    t = Int(7);
    EXPECT_EQ(static_cast<int>(t), 7);
    ASTime other(9);
    t = other;
    EXPECT_EQ(static_cast<int>(t), 9);
    EXPECT_TRUE(t == 9);
    EXPECT_TRUE(t == Int(9));
}

TEST(ASTimeTest, AssignmentFromLongTakesTimesWithinTheCountAndRefusesOthers) {
    ASTime t(0);
    t = 1109680496L;
    EXPECT_EQ(static_cast<int>(t), 1109680496);
    t = static_cast<long>(INT_MAX);
    EXPECT_EQ(static_cast<int>(t), INT_MAX);
    t = static_cast<long>(INT_MIN + 1);
    EXPECT_EQ(static_cast<int>(t), INT_MIN + 1);
    // INT_MIN is the null value, not a time; on 64 bits, a time_t after 2038 would otherwise
    // become a date in 1901 or a small count.
    std::vector<long> outside = {static_cast<long>(INT_MIN)};
    if (sizeof(long) > 4) outside.insert(outside.end(), {static_cast<long>(0x80000000LL), static_cast<long>(0x100000005LL)});
    for (long seconds : outside) {
        EXPECT_THROW(t = seconds, AException) << seconds;
        EXPECT_EQ(static_cast<int>(t), INT_MIN + 1) << "unchanged after " << seconds;
    }
}

}  // namespace
