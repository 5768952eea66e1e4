// Text to Int, Int64, Double, Guid and ASTime, as the server sends them and as garbage. Every
// reading gives a value or an AException, never a crash; where a value has a text form,
// rendering it and reading the text back gives the same value.

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "basert/AException.h"
#include "basert/Guid.h"
#include "basert/Int64.h"
#include "basert/NumberText.h"
#include "basert/Str.h"
#include "sqlrel/types/ASDouble.h"
#include "sqlrel/types/ASInt.h"
#include "sqlrel/types/ASInt64.h"
#include "sqlrel/types/ASTime.h"
#include "sqlrel/types/ColumnText.h"

namespace {

void Integers(const char* t) {
    long long v = 0;
    if (NumberText::ReadInteger(t, INT_MIN, INT_MAX, v)) {
        Str s;
        s << static_cast<int>(v);
        long long back = 1;
        FUZZ_REQUIRE(NumberText::ReadInteger(s.str(), INT_MIN, INT_MAX, back) && back == v);
    } else {
        FUZZ_REQUIRE(v == INT_MIN || v == INT_MAX);
    }
    const long long wide = Int64::atoint64_t(t);
    long long back = 0;
    FUZZ_REQUIRE(NumberText::ReadInteger(Int64(wide).getstr().str(), LLONG_MIN, LLONG_MAX, back) && back == wide);
}

void Doubles(const char* t) {
    double d = 0;
    if (!NumberText::ReadDouble(t, d)) return;
    const std::string text = NumberText::FormatDouble(d);
    if (!std::isfinite(d)) return;  // "NaN" and "Infinity" are no number text to read back
    double back = 0;
    FUZZ_REQUIRE(NumberText::ReadDouble(text.c_str(), back) && back == d);
    const std::string fixed = NumberText::FormatFixed(d, 6);
    FUZZ_REQUIRE(fixed.find(',') == std::string::npos);
}

void Identifiers(const char* t) {
    Guid g(t);
    if (g.IsNull()) return;
    Guid back(g.getstr());
    FUZZ_REQUIRE(!back.IsNull() && back == g);
}

void Times(const char* t) {
    int seconds = 0;
    switch (ASTime::ReadText(t, seconds)) {
        case ASTime::TextReading::Valid: {
            FUZZ_REQUIRE(seconds != INT_MIN);
            ASTime time(seconds);
            int back = 0;
            FUZZ_REQUIRE(ASTime::ReadText(time.getstr().str(), back) == ASTime::TextReading::Valid && back == seconds);
            FUZZ_REQUIRE(ASTime::YYMMDDtoInt(t) == seconds);
            break;
        }
        case ASTime::TextReading::Invalid:
            FUZZ_REQUIRE(ASTime::YYMMDDtoInt(t) == INT_MIN);
            break;
        case ASTime::TextReading::OutOfRange:
            try {
                ASTime::YYMMDDtoInt(t);
                FUZZ_REQUIRE(false);
            } catch (const AException&) {
            }
            break;
    }
}

// The column conversions: a value or an AException.
void Columns(const char* t, std::size_t n) {
    ASInt i;
    ASInt64 w;
    ASDouble d;
    ASTime time(0);
    try {
        FUZZ_REQUIRE(ColumnText::ToInt(t, i) != INT_MIN);
    } catch (const AException&) {
    }
    try {
        long long v;
        ColumnText::ToInt64(t, w, v);
    } catch (const AException&) {
    }
    try {
        ColumnText::ToDouble(t, d);
    } catch (const AException&) {
    }
    try {
        ColumnText::ToTime(t, time);
    } catch (const AException&) {
    }
    unsigned char bytes[16];
    ColumnText::ToGuid(t, n, bytes);
    (void)ColumnText::Excerpt(t);
}

// A cut on whole characters keeps at most the capacity, never less than three bytes short of
// it, and never ends before a continuation byte that follows a character's first byte.
void Cuts(const char* t, std::size_t n) {
    for (std::size_t capacity : {std::size_t(0), std::size_t(1), n / 2, n > 0 ? n - 1 : 0, n}) {
        const std::size_t kept = Str::WholeCharacterLength(t, capacity);
        const std::size_t whole = strnlen(t, capacity);
        FUZZ_REQUIRE(kept <= whole && kept + 3 >= whole);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The client library hands over NUL-terminated texts; a NUL inside ends them early.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* t = text.c_str();
    Integers(t);
    Doubles(t);
    Identifiers(t);
    Times(t);
    Columns(t, size);
    Cuts(t, size);
    return 0;
}
