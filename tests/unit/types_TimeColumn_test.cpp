// A DATETIME, TIMESTAMP or DATE column's text read into an ASTime: a date is its midnight, and
// text that is no date at all is refused instead of read as NULL.

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/schema/ASAttribute.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ColumnText.h"

namespace {

constexpr int kNull = INT_MIN;
constexpr int kRefused = INT_MAX - 1;  // marks a text that must throw (no case reads it)

struct TimeCase {
    const char* text;
    int seconds;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class TimeColumn : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeColumn, ReadsAnInstantNullOrThrows) {
    ASAttribute column{Str("taken")};
    ASTime field{0};
    field.Bind(&column);
    if (GetParam().seconds == kRefused) {
        try {
            ColumnText::ToTime(GetParam().text, field);
            ADD_FAILURE() << "read without an error";
        } catch (const AException& e) {
            EXPECT_NE(std::string(e.what()).find("The column taken holds"), std::string::npos) << e.what();
        }
    } else {
        EXPECT_EQ(ColumnText::ToTime(GetParam().text, field), GetParam().seconds);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimeColumn,
    testing::Values(TimeCase{"2024-05-01 12:00:01", 1714564801}, TimeCase{"2024-05-01", 1714521600},
                    TimeCase{"1970-01-01", 0}, TimeCase{"2024-05-01 12:00:01.250000", 1714564801},
                    // The zero date and a day the calendar lacks are no time.
                    TimeCase{"0000-00-00 00:00:00", kNull}, TimeCase{"0000-00-00", kNull},
                    TimeCase{"2023-02-29 00:00:00", kNull},
                    // A TIME column's duration, a YEAR, and words are not dates.
                    TimeCase{"12:34:56", kRefused}, TimeCase{"838:59:59", kRefused}, TimeCase{"2024", kRefused},
                    TimeCase{"", kRefused}, TimeCase{"yesterday", kRefused},
                    // Outside the range it holds.
                    TimeCase{"2038-01-19 03:14:08", kRefused}, TimeCase{"9999-12-31", kRefused}));

}  // namespace
