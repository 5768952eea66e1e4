#include "sqlrel/types/ASTime.h"

#include "sqlrel/types/TypeCodes.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/conversion.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "basert/Str.h"

const boost::posix_time::ptime time_t_epoch(boost::gregorian::date(1970, 1, 1));

namespace {

// Reads a decimal number the way atoi does: leading white space, an optional sign, digits up
// to the first non-digit; 0 when there is none. Returns false when the number does not fit
// an int (where atoi's result is undefined).
bool ReadNumber(const char* p, int& out) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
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
    const int low = static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long>(seconds)));
    return ASTime::operator=(low);
}

int ASTime::YYMMDDtoInt(const char* text) {
    if (!text || std::strlen(text) <= 18) return Int::null_value;

    // Year, month, day, hour, minute, second at fixed offsets; separators are not examined.
    static const int offsets[6] = {0, 5, 8, 11, 14, 17};
    int f[6];
    for (int k = 0; k < 6; ++k) {
        if (!ReadNumber(text + offsets[k], f[k])) return Int::null_value;
    }
    // A year or month the broken-down time cannot hold (it counts from 1900 and from 0) is
    // no time at all.
    if (f[0] < INT_MIN + 1900 || f[1] == INT_MIN) return Int::null_value;

    std::tm tm{};
    tm.tm_year = f[0] - 1900;
    tm.tm_mon = f[1] - 1;
    tm.tm_mday = f[2];
    tm.tm_hour = f[3];
    tm.tm_min = f[4];
    tm.tm_sec = f[5];
    tm.tm_isdst = -1;

    try {
        // The date is validated by the Gregorian calendar; the time of day is added to its
        // midnight as a duration, so hour 24 is midnight of the next day.
        boost::posix_time::ptime t = boost::posix_time::ptime_from_tm(tm);
        if (t.is_special()) return Int::null_value;
        boost::posix_time::time_duration d = t - time_t_epoch;
        if (d.is_special()) return Int::null_value;
        long long seconds = d.total_seconds();
        return static_cast<int>(static_cast<std::uint32_t>(static_cast<unsigned long long>(seconds)));
    } catch (...) {
        return Int::null_value;
    }
}
