#include "sqlrel/types/ColumnText.h"

#include <climits>
#include <cstring>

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
    if (text && ASTime::ReadText(text, seconds) == ASTime::TextReading::OutOfRange)
        Unfit(field, text, "an ASTime (1901-12-13 20:45:53 to 2038-01-19 03:14:07)");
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
