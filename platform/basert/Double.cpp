/*
 * Arithmetic, comparison and text for Double, where null lives in the value as null_value. Each
 * arithmetic operator returns a default, null Double when either operand is null. The basic_type
 * overloads read another value's double through voidptr() when its type is 2 or 29.
 */
#include "basert/Double.h"

#include <cmath>

#include "basert/Str.h"

bool Double::operator==(const Double& o) const {
    // Plain == would make NaN unequal to itself; matching NaNs keeps == reflexive.
    return v_ == o.v_ || (std::isnan(v_) && std::isnan(o.v_));
}

bool Double::operator<(const Double& o) const {
    // A NaN is less than nothing, and every non-NaN is less than NaN, so NaNs sort last.
    if (std::isnan(v_)) return false;
    if (std::isnan(o.v_)) return true;
    return v_ < o.v_;
}

Double Double::operator+(const Double& o) const {
    if (IsNull() || o.IsNull()) return Double();
    return Double(v_ + o.v_);
}

Double Double::operator-(const Double& o) const {
    if (IsNull() || o.IsNull()) return Double();
    return Double(v_ - o.v_);
}

Double Double::operator*(const Double& o) const {
    if (IsNull() || o.IsNull()) return Double();
    return Double(v_ * o.v_);
}

Double Double::operator/(const Double& o) const {
    if (IsNull() || o.IsNull()) return Double();
    return Double(v_ / o.v_);
}

Double Double::operator-() const {
    if (IsNull()) return Double();
    return Double(-v_);
}

Str Double::getstr() const {
    if (IsNull()) return Str("NULL");
    return Str(Str::formatDouble(v_));
}

bool Double::operator==(const basic_type& o) const {
    if (o.GetType() != 2 && o.GetType() != 29) return false;
    return *this == Double(*static_cast<const double*>(o.voidptr()));
}

bool Double::operator<(const basic_type& o) const {
    if (o.GetType() != 2 && o.GetType() != 29) return GetType() < o.GetType();
    return *this < Double(*static_cast<const double*>(o.voidptr()));
}

basic_type& Double::copy(const basic_type& o) {
    if (o.GetType() == 2 || o.GetType() == 29) v_ = *static_cast<const double*>(o.voidptr());
    return *this;
}
