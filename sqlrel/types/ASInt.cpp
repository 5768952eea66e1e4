/*
 * Wraps Int for an integer column so that operations that would change nothing leave the stored
 * value unwritten. Assignment skips an equal value, and compound arithmetic skips the identity
 * operand; every other case forwards to Int's own operator. Equality compares the raw int, so the
 * null value -2147483648 equals itself.
 */
#include "sqlrel/types/ASInt.h"

#include "sqlrel/types/TypeCodes.h"

ASInt::~ASInt() = default;

int ASInt::GetDBType() const {
    return ASDBType::Int;
}

void ASInt::Trim() {}

Int& ASInt::operator=(const Int& other) {
    // Example: a value of 7 assigned Int 7 stops at this comparison and calls nothing.
    if (!(*this == other)) Int::operator=(other);
    return *this;
}

Int& ASInt::operator=(const ASInt& other) {
    if (!(*this == static_cast<const Int&>(other))) Int::operator=(other);
    return *this;
}

bool ASInt::operator==(const Int& other) const {
    return v_ == static_cast<int>(other);
}

bool ASInt::operator==(int other) const {
    return v_ == other;
}

Int& ASInt::operator++() {
    return Int::operator++();
}

Int ASInt::operator++(int) {
    // The old value is copied into a plain Int before the step, and that copy is what is returned.
    Int old(*this);
    Int::operator++();
    return old;
}

Int& ASInt::operator--() {
    return Int::operator--();
}

Int ASInt::operator--(int) {
    Int old(*this);
    Int::operator--();
    return old;
}

Int& ASInt::operator+=(const Int& other) {
    // Example: += Int(0) returns at once, while += Int(5) goes on to Int's addition.
    if (other == Int(0)) return *this;
    return Int::operator+=(other);
}

Int& ASInt::operator-=(const Int& other) {
    if (other == Int(0)) return *this;
    return Int::operator-=(other);
}

Int& ASInt::operator*=(const Int& other) {
    if (other == Int(1)) return *this;
    return Int::operator*=(other);
}

Int& ASInt::operator/=(const Int& other) {
    if (other == Int(1)) return *this;
    return Int::operator/=(other);
}

Int& ASInt::operator+=(int other) {
    if (other == 0) return *this;
    return Int::operator+=(other);
}

Int& ASInt::operator-=(int other) {
    if (other == 0) return *this;
    return Int::operator-=(other);
}

Int& ASInt::operator*=(int other) {
    if (other == 1) return *this;
    return Int::operator*=(other);
}

Int& ASInt::operator/=(int other) {
    if (other == 1) return *this;
    return Int::operator/=(other);
}
