/*
 * Arithmetic, comparison, parsing and text for Int64, where null is a separate flag, so every long
 * long value, the lowest included, is an ordinary number. Sums, differences, products and negation
 * go through unsigned long long, whose wraparound is defined. Null operands return a default, null
 * Int64.
 */
#include "basert/Int64.h"

#include <charconv>
#include <climits>

#include "basert/AException.h"
#include "basert/NumberText.h"
#include "basert/Str.h"

namespace {
long long wrapAdd(long long a, long long b, int sign) {
    unsigned long long r = static_cast<unsigned long long>(a);
    unsigned long long u = static_cast<unsigned long long>(b);
    // Unsigned arithmetic keeps the low 64 bits: LLONG_MAX + 1 wraps to LLONG_MIN, and 0 -
    // LLONG_MIN gives LLONG_MIN back.
    r = sign > 0 ? r + u : r - u;
    return static_cast<long long>(r);
}
}  // namespace

Int64& Int64::operator++() {
    if (!null_) v_ = wrapAdd(v_, 1, 1);
    return *this;
}

Int64 Int64::operator++(int) {
    Int64 old(*this);
    ++*this;
    return old;
}

Int64& Int64::operator--() {
    if (!null_) v_ = wrapAdd(v_, 1, -1);
    return *this;
}

Int64 Int64::operator--(int) {
    Int64 old(*this);
    --*this;
    return old;
}

Int64 Int64::operator+(const Int64& o) const {
    if (null_ || o.null_) return Int64();
    return Int64(wrapAdd(v_, o.v_, 1));
}

Int64 Int64::operator-(const Int64& o) const {
    if (null_ || o.null_) return Int64();
    return Int64(wrapAdd(v_, o.v_, -1));
}

Int64 Int64::operator*(const Int64& o) const {
    if (null_ || o.null_) return Int64();
    // Only the low 64 bits of the product survive; for example, 2^32 * 2^32 gives 0.
    return Int64(static_cast<long long>(static_cast<unsigned long long>(v_) * static_cast<unsigned long long>(o.v_)));
}

Int64 Int64::operator/(const Int64& o) const {
    if (null_ || o.null_) return Int64();
    if (o.v_ == 0) throw AException("Division by zero. ");
    if (o.v_ == -1) return -*this;  // avoids the trap of the lowest value divided by -1
    return Int64(v_ / o.v_);
}

Int64 Int64::operator-() const {
    if (null_) return Int64();
    return Int64(wrapAdd(0, v_, -1));
}

long long Int64::atoint64_t(const char* text) {
    long long v = 0;
    NumberText::ReadInteger(text, LLONG_MIN, LLONG_MAX, v);  // beyond the range: its end, as strtoll
    return v;
}

Str Int64::getstr() const {
    if (null_) return Str("NULL");
    // 24 bytes hold the 20 characters of LLONG_MIN, the longest value.
    char b[24];
    const std::to_chars_result r = std::to_chars(b, b + sizeof b, v_);  // as %lld writes it
    return Str(b, std::size_t(r.ptr - b));
}

bool Int64::operator==(const basic_type& o) const {
    if (o.GetType() != 16) return false;
    // The raw values of null operands are ignored, so a null from SetNull() that still holds 5
    // equals a new null holding 0.
    if (null_ || o.IsNull()) return null_ && o.IsNull();
    return v_ == *static_cast<const long long*>(o.voidptr());
}

bool Int64::operator<(const basic_type& o) const {
    if (o.GetType() != 16) return GetType() < o.GetType();
    if (null_) return !o.IsNull();
    if (o.IsNull()) return false;
    return v_ < *static_cast<const long long*>(o.voidptr());
}

basic_type& Int64::copy(const basic_type& o) {
    if (o.GetType() == 16) {
        v_ = *static_cast<const long long*>(o.voidptr());
        // The null flag is copied with the value; a source of any other type leaves this Int64
        // unchanged.
        null_ = o.IsNull();
    }
    return *this;
}
