#include "sqlrel/types/ColumnText.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>

#include "basert/AException.h"
#include "basert/Double.h"
#include "basert/Guid.h"
#include "basert/NumberText.h"
#include "sqlrel/types/ASData.h"
#include "sqlrel/types/ASGeometry.h"
#include "sqlrel/types/ASTime.h"

namespace {

[[noreturn]] void Unfit(const ASData& field, const char* text, const char* kind) {
    throw AException(Str("The column ") << field.GetName() << " holds " << ColumnText::Excerpt(text)
                                        << ", which lies outside the range of " << kind << ". ");
}

// "YYYY-MM-DD hh:mm:ss" with any digits, as the server writes a DATETIME or TIMESTAMP (a
// fraction may follow).
bool DateTimeShaped(const char* text) {
    static const char kShape[] = "dddd-dd-dd dd:dd:dd";
    for (std::size_t k = 0; k + 1 < sizeof kShape; ++k) {
        const char c = text[k];
        if (kShape[k] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != kShape[k]) return false;
    }
    return true;
}

[[noreturn]] void NotWhole(const ASData& field, const char* text, const char* kind) {
    throw AException(Str("The column ") << field.GetName() << " holds " << ColumnText::Excerpt(text)
                                        << ", which is not a whole number, as " << kind << " holds. ");
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

enum class Reading { Whole, NotWhole, OutOfRange };

// The number at the start of a text, read whole: blanks, a sign, digits with an optional
// fraction, an optional exponent (as strtod reads them), whatever follows ignored; no digits
// at all read as 0. The value is worked out in decimal digits, not through a double, so that
// every integer of 64 bits reads exactly: 2.5e16 is 25000000000000000, 3.0 is 3, 2.5 is no
// whole number.
Reading ReadWhole(const char* text, long long lowest, long long highest, long long& out) {
    out = 0;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    const char* integer = p;
    while (IsDigit(*p)) ++p;
    const char* integerEnd = p;
    const char* fraction = p;
    const char* fractionEnd = p;
    if (*p == '.') {
        fraction = ++p;
        while (IsDigit(*p)) ++p;
        fractionEnd = p;
    }
    if (integer == integerEnd && fraction == fractionEnd) return Reading::Whole;  // no number: 0
    // The exponent counts only with a digit after its letter and sign, as strtod reads it.
    long long exponent = 0;
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        const bool down = *e == '-';
        if (*e == '+' || *e == '-') ++e;
        if (IsDigit(*e)) {
            // Beyond a million the number is out of range (or zero, or no whole number) anyway.
            for (; IsDigit(*e); ++e)
                if (exponent < 1000000) exponent = exponent * 10 + (*e - '0');
            if (down) exponent = -exponent;
        }
    }
    // The significant digits, integer and fraction in one run, and where the point falls in it.
    std::string digits(integer, integerEnd);
    digits.append(fraction, fractionEnd);
    long long point = static_cast<long long>(integerEnd - integer) + exponent;
    std::size_t first = 0;
    while (first < digits.size() && digits[first] == '0') ++first;
    if (first == digits.size()) return Reading::Whole;  // every digit is zero
    digits.erase(0, first);
    point -= static_cast<long long>(first);
    if (point <= 0) return Reading::NotWhole;  // between -1 and 1, and not zero
    for (std::size_t i = static_cast<std::size_t>(point); i < digits.size(); ++i)
        if (digits[i] != '0') return Reading::NotWhole;
    if (point > 19) return Reading::OutOfRange;  // a 64-bit integer has at most 19 digits
    unsigned long long magnitude = 0;
    for (long long i = 0; i < point; ++i) {
        const unsigned digit = static_cast<std::size_t>(i) < digits.size() ? unsigned(digits[i] - '0') : 0u;
        if (magnitude > (~0ULL - digit) / 10) return Reading::OutOfRange;
        magnitude = magnitude * 10 + digit;
    }
    const unsigned long long bound = negative ? 0ULL - static_cast<unsigned long long>(lowest < 0 ? lowest : 0)
                                              : static_cast<unsigned long long>(highest > 0 ? highest : 0);
    if (magnitude > bound) return Reading::OutOfRange;
    // Negated one less than the magnitude, so that the lowest long long does not overflow.
    out = negative ? -static_cast<long long>(magnitude - 1) - 1 : static_cast<long long>(magnitude);
    return out < lowest || out > highest ? Reading::OutOfRange : Reading::Whole;
}

// An integer field value's number, or the error that names its column.
long long ReadInteger(const char* text, const ASData& field, long long lowest, long long highest, const char* kind) {
    long long v = 0;
    switch (ReadWhole(text, lowest, highest, v)) {
        case Reading::Whole:
            return v;
        case Reading::NotWhole:
            NotWhole(field, text, kind);
        case Reading::OutOfRange:
            break;
    }
    Unfit(field, text, kind);
}

}  // namespace

namespace ColumnText {

int ToInt(const char* text, const ASData& field) {
    if (!text) return INT_MIN;
    return static_cast<int>(ReadInteger(text, field, INT_MIN + 1LL, INT_MAX, "an ASInt"));
}

int ToTime(const char* text, const ASData& field) {
    int seconds = INT_MIN;
    if (!text) return seconds;
    // A DATE column's value is its midnight, UTC as every ASTime.
    const std::size_t n = strnlen(text, 20);
    std::string midnight;
    if (n == 10) {
        midnight.assign(text, n).append(" 00:00:00");
        text = midnight.c_str();
    }
    switch (ASTime::ReadText(text, seconds)) {
        case ASTime::TextReading::Valid:
            break;
        case ASTime::TextReading::OutOfRange:
            Unfit(field, text, "an ASTime (1901-12-13 20:45:53 to 2038-01-19 03:14:07)");
        case ASTime::TextReading::Invalid:
            // The server's zero date, or a day the calendar lacks, is no time at all; text of
            // another shape (a TIME column's duration, a word) is no date either way.
            if (!DateTimeShaped(text))
                throw AException(Str("The column ") << field.GetName() << " holds " << Excerpt(text)
                                                    << ", which is not the DATETIME, TIMESTAMP or DATE an ASTime holds. ");
            break;
    }
    return seconds;
}

double ToDouble(const char* text, const ASData& field) {
    if (!text) return Double::null_value;
    double v = 0;
    // The lowest double is the null value: read, it would turn into NULL.
    if (!NumberText::ReadDouble(text, v) || v == Double::null_value)
        Unfit(field, text, "an ASDouble (above -1.7976931348623157e308, which stands for NULL)");
    return v;
}

bool ToInt64(const char* text, const ASData& field, long long& out) {
    out = 0;
    if (!text) return false;
    out = ReadInteger(text, field, LLONG_MIN, LLONG_MAX, "an ASInt64");
    return true;
}

bool ToGuid(const char* text, unsigned long length, unsigned char out[16]) {
    if (text && length == 16) {
        std::memcpy(out, text, 16);
        return true;
    }
    if (text && Guid::parse(text, out)) return true;
    std::memset(out, 0, 16);
    return false;
}

void RequireRoom(const ASData& field, unsigned long length, unsigned long room) {
    if (length <= room) return;
    throw AException(Str("The column ") << field.GetName() << " holds a value of " << length
                                        << " bytes, longer than the room of its field value (" << room
                                        << " bytes). ");
}

unsigned short BlobLength(const ASData& field, unsigned long length, unsigned int room) {
    RequireRoom(field, length, room);
    if (length == 0)
        throw AException(Str("The column ") << field.GetName()
                                            << " holds an empty value, which an ASBlob cannot tell from NULL. ");
    return static_cast<unsigned short>(length);
}

unsigned short StoreGeometry(const ASData& field, void* storage, unsigned int capacity, const unsigned char* wkb,
                             unsigned long length) {
    RequireRoom(field, ASGeometry::WellKnownBinaryRoom(wkb, length), capacity);
    return ASGeometry::StoreWellKnownBinary(storage, capacity, wkb, length);
}

Str Excerpt(const char* text) {
    const std::size_t kMost = 64;
    const std::size_t n = strnlen(text, kMost + 1);
    Str s("'");
    s.append(text, Str::WholeCharacterLength(text, n > kMost ? kMost : n));
    s << (n > kMost ? "'..." : "'");
    return s;
}

}  // namespace ColumnText
