#include "sqlrel/types/ASTime.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/conversion.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/date_time/posix_time/time_formatters.hpp>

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
    std::string text = boost::posix_time::to_iso_extended_string(
        boost::posix_time::from_time_t(static_cast<std::time_t>(v_)));
    if (text.size() > 10) text[10] = ' ';
    return Str(text);
}

int ASTime::GetDBType() const {
    return 100;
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
