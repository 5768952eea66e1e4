/*
 * Arithmetic, increment and text for Int. Each operation returns null for a null operand.
 * Otherwise it computes in long long, where no 32-bit sum, difference, product or quotient can
 * overflow, and folds the result back through wrap().
 */
#include "basert/Int.h"

#include "basert/AException.h"
#include "basert/Str.h"

namespace {
// Arithmetic in 64 bits and wrapped back to 32, so that overflow is defined; a result that
// lands on the null value stays what it is (the value space has no other room for it).
int wrap(long long v) {
    // Through the unsigned types the result keeps its low 32 bits: 2147483647 + 1 = 2147483648
    // becomes -2147483648, which is null_value, and 65536 * 65536 becomes 0.
    return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(v)));
}
}  // namespace

Int& Int::operator++() {
    if (!IsNull()) v_ = wrap(static_cast<long long>(v_) + 1);
    return *this;
}

Int Int::operator++(int) {
    Int old(*this);
    ++*this;
    return old;
}

Int& Int::operator--() {
    if (!IsNull()) v_ = wrap(static_cast<long long>(v_) - 1);
    return *this;
}

Int Int::operator--(int) {
    Int old(*this);
    --*this;
    return old;
}

Int Int::operator+(const Int& o) const {
    if (IsNull() || o.IsNull()) return Int();
    return Int(wrap(static_cast<long long>(v_) + o.v_));
}

Int Int::operator-(const Int& o) const {
    if (IsNull() || o.IsNull()) return Int();
    return Int(wrap(static_cast<long long>(v_) - o.v_));
}

Int Int::operator*(const Int& o) const {
    if (IsNull() || o.IsNull()) return Int();
    return Int(wrap(static_cast<long long>(v_) * o.v_));
}

Int Int::operator/(const Int& o) const {
    if (IsNull() || o.IsNull()) return Int();
    // The check comes before dividing; INT_MIN / -1 cannot arise because INT_MIN is null. Division
    // truncates toward zero, so 7 / -2 gives -3.
    if (o.v_ == 0) throw AException("Division by zero. ");
    return Int(wrap(static_cast<long long>(v_) / o.v_));
}

Int Int::operator-() const {
    if (IsNull()) return Int();
    return Int(wrap(-static_cast<long long>(v_)));
}

Str Int::getstr() const {
    if (IsNull()) return Str("NULL");
    Str s;
    s << v_;
    return s;
}

bool Int::operator==(const basic_type& o) const {
    // Compares the raw ints, so two null Ints are equal; any other type is unequal.
    return o.GetType() == 1 && v_ == *static_cast<const int*>(o.voidptr());
}

bool Int::operator<(const basic_type& o) const {
    if (o.GetType() != 1) return GetType() < o.GetType();
    return v_ < *static_cast<const int*>(o.voidptr());
}

basic_type& Int::copy(const basic_type& o) {
    if (o.GetType() == 1) v_ = *static_cast<const int*>(o.voidptr());
    return *this;
}
