#include "sqlrel/types/ASTime.h"

#include "sqlrel/types/TypeCodes.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "basert/AException.h"
#include "basert/NumberText.h"
#include "basert/Str.h"

const boost::posix_time::ptime time_t_epoch(boost::gregorian::date(1970, 1, 1));

namespace {

// What an ASTime holds, for the errors of values outside it.
const char* const kRangeText = "(1901-12-13 20:45:53 to 2038-01-19 03:14:07). ";

bool IsLeapYear(long long year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(long long year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a proleptic Gregorian date, in 64 bits whatever time_t is: the
// inverse of the date computation in getstr, counting in 400-year eras that start on March 1st.
long long DaysFromCivil(long long year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The text shortened to a readable length for a message.
Str Excerpt(const char* text) {
    const std::size_t kMost = 64;
    const std::size_t n = strnlen(text, kMost + 1);
    Str s(text, n > kMost ? kMost : n);
    if (n > kMost) s << "...";
    return s;
}

}  // namespace

ASTime::ASTime(int seconds) {
    v_ = seconds;
}

ASTime& ASTime::operator=(const ASTime& other) {
    ASTime::operator=(static_cast<const ASInt&>(other));
    return *this;
}

ASTime::~ASTime() = default;

Str ASTime::getstr() const {
    if (IsNull()) return Str("NULL");
    // Computed directly rather than through the time formatters, whose stream machinery cost
    // most of rendering a record's INSERT; a 32-bit count spans the years 1901 to 2038, so
    // every field has its fixed width.
    long long days = v_ / 86400;
    int rest = static_cast<int>(v_ % 86400);
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to the proleptic Gregorian date, counting in 400-year eras that
    // start on March 1st.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));

    char text[] = "YYYY-MM-DD hh:mm:ss";
    auto put = [&text](int at, int value, int width) {
        for (int i = at + width - 1; i >= at; --i, value /= 10) text[i] = static_cast<char>('0' + value % 10);
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, rest / 3600, 2);
    put(14, rest / 60 % 60, 2);
    put(17, rest % 60, 2);
    return Str(text, sizeof text - 1);
}

int ASTime::GetDBType() const {
    return ASDBType::Time;
}

Int& ASTime::operator=(const Int& other) {
    if (!(*this == other)) Int::operator=(other);
    return *this;
}

Int& ASTime::operator=(const ASInt& other) {
    if (!(*this == static_cast<const Int&>(other))) Int::operator=(other);
    return *this;
}

bool ASTime::operator==(const Int& other) const {
    return v_ == static_cast<int>(other);
}

bool ASTime::operator==(int other) const {
    return v_ == other;
}

Int& ASTime::operator=(const int& seconds) {
    if (!(*this == seconds)) Int::operator=(seconds);
    return *this;
}

Int& ASTime::operator=(long seconds) {
    // A time_t past 2038 (or before 1901) has no count here; its low 32 bits would be another
    // date. INT_MIN is the null value, not a time.
    if (seconds <= INT_MIN || seconds > INT_MAX)
        throw AException(Str("The count of seconds ") << std::to_string(seconds).c_str()
                                                      << " lies outside the range of an ASTime " << kRangeText);
    return ASTime::operator=(static_cast<int>(seconds));
}

ASTime::TextReading ASTime::ReadText(const char* text, int& seconds) {
    if (!text || strnlen(text, 19) <= 18) return TextReading::Invalid;

    // Year, month, day, hour, minute, second at fixed offsets; separators are not examined.
    static const int offsets[6] = {0, 5, 8, 11, 14, 17};
    long long f[6];
    for (int k = 0; k < 6; ++k) {
        if (!NumberText::ReadInteger(text + offsets[k], INT_MIN, INT_MAX, f[k])) return TextReading::Invalid;
    }
    // Year 0 holds the server's zero date; a date that does not exist is no time at all.
    if (f[0] < 1 || f[0] > 9999 || f[1] < 1 || f[1] > 12) return TextReading::Invalid;
    const int month = static_cast<int>(f[1]);
    if (f[2] < 1 || f[2] > DaysInMonth(f[0], month)) return TextReading::Invalid;

    // The time of day is a duration added to the date's midnight, so hour 24 is midnight of
    // the next day. Every term fits 64 bits: the fields are ints.
    const long long total =
        DaysFromCivil(f[0], month, static_cast<int>(f[2])) * 86400 + f[3] * 3600 + f[4] * 60 + f[5];
    // The lowest count is the null value, so it is no time an ASTime can hold either.
    if (total <= INT_MIN || total > INT_MAX) return TextReading::OutOfRange;
    seconds = static_cast<int>(total);
    return TextReading::Valid;
}

int ASTime::YYMMDDtoInt(const char* text) {
    int seconds = Int::null_value;
    if (ReadText(text, seconds) == TextReading::OutOfRange)
        throw AException(Str("The time ") << Excerpt(text) << " lies outside the range of an ASTime "
                                          << kRangeText);
    return seconds;
}
