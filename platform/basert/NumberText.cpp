#include "basert/NumberText.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipBlanks(const char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}

}  // namespace

namespace NumberText {

bool ReadInteger(const char* text, long long lowest, long long highest, long long& out) {
    const char* p = SkipBlanks(text ? text : "");
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // The magnitude in unsigned 64 bits; once it passes the bound of its sign it stays there.
    const unsigned long long bound = negative ? 0ULL - static_cast<unsigned long long>(lowest < 0 ? lowest : 0)
                                              : static_cast<unsigned long long>(highest > 0 ? highest : 0);
    unsigned long long magnitude = 0;
    bool over = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        if (over || digit > bound || magnitude > (bound - digit) / 10) {
            over = true;
        } else {
            magnitude = magnitude * 10 + digit;
        }
    }
    if (over) {
        out = negative ? lowest : highest;
        return false;
    }
    long long value;
    if (negative) {
        // Negated one less than the magnitude, so that the lowest long long does not overflow.
        value = magnitude == 0 ? 0 : -static_cast<long long>(magnitude - 1) - 1;
    } else {
        value = static_cast<long long>(magnitude);
    }
    if (value < lowest || value > highest) {
        out = value < lowest ? lowest : highest;
        return false;
    }
    out = value;
    return true;
}

bool ReadDouble(const char* text, double& out) {
    if (!text) {
        out = 0;
        return true;
    }
    const char* p = SkipBlanks(text);
    // from_chars takes a minus sign but no plus sign.
    const bool plus = *p == '+';
    if (plus) ++p;
    const char* end = p;
    while (*end) ++end;
    double value = 0;
    const std::from_chars_result r = std::from_chars(plus && *p == '-' ? end : p, end, value);
    if (r.ec == std::errc::result_out_of_range) return false;
    out = r.ec == std::errc() ? value : 0.0;
    return true;
}

std::string FormatDouble(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    char b[40];
    std::to_chars_result r = std::to_chars(b, b + sizeof b, d, std::chars_format::general, 15);
    double back = 0;
    std::from_chars(b, r.ptr, back);
    if (back != d) r = std::to_chars(b, b + sizeof b, d, std::chars_format::general, 17);
    return std::string(b, r.ptr);
}

std::string FormatFixed(double d, int decimals) {
    if (!std::isfinite(d)) return FormatDouble(d);
    // Room for the 309 integer digits of the largest double, a sign, a point and the decimals.
    std::string text(320 + static_cast<std::size_t>(decimals < 0 ? 0 : decimals), '\0');
    const std::to_chars_result r =
        std::to_chars(&text[0], &text[0] + text.size(), d, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
    text.resize(static_cast<std::size_t>(r.ptr - text.data()));
    return text;
}

}  // namespace NumberText
