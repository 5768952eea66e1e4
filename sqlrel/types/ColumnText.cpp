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

}  // namespace

namespace ColumnText {

int ToInt(const char* text, const ASData& field) {
    if (!text) return INT_MIN;
    long long v = 0;
    if (!NumberText::ReadInteger(text, INT_MIN + 1LL, INT_MAX, v)) Unfit(field, text, "an ASInt");
    return static_cast<int>(v);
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
    if (!NumberText::ReadDouble(text, v)) Unfit(field, text, "an ASDouble");
    return v;
}

bool ToInt64(const char* text, const ASData& field, long long& out) {
    out = 0;
    if (!text) return false;
    if (!NumberText::ReadInteger(text, LLONG_MIN, LLONG_MAX, out)) Unfit(field, text, "an ASInt64");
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

Str Excerpt(const char* text) {
    const std::size_t kMost = 64;
    const std::size_t n = strnlen(text, kMost + 1);
    Str s("'");
    s.append(text, Str::WholeCharacterLength(text, n > kMost ? kMost : n));
    s << (n > kMost ? "'..." : "'");
    return s;
}

}  // namespace ColumnText
