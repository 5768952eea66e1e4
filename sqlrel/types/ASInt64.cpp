/*
 * Wraps Int64 for a 64-bit column whose null state is a separate flag. Assignment copies that flag
 * first and only then compares the numbers, because equality here looks at the raw value alone.
 * Compound arithmetic skips the identity operand and otherwise forwards to Int64's operators, as
 * the increments and decrements do.
 */
#include "sqlrel/types/ASInt64.h"

#include "sqlrel/types/TypeCodes.h"

ASInt64::~ASInt64() = default;

int ASInt64::GetDBType() const {
    return ASDBType::Int64;
}

void ASInt64::Trim() {}

Int64& ASInt64::operator=(const Int64& other) {
    // The null state is taken over even when the numbers are equal.
    if (other.IsNull()) {
        SetNull();
    } else {
        SetNotNull();
    }
    // The numbers are compared only after SetNull or SetNotNull has run, as they stand then. Equal
    // numbers leave Int64's assignment uncalled, so a null source holding the same number changes
    // only the flag.
    if (!(*this == other)) Int64::operator=(other);
    return *this;
}

Int64& ASInt64::operator=(const ASInt64& other) {
    // Goes through the Int64 overload, so the null flag is taken over the same way.
    return ASInt64::operator=(static_cast<const Int64&>(other));
}

bool ASInt64::operator==(const Int64& other) const {
    return v_ == static_cast<long long>(other);
}

bool ASInt64::operator==(long long other) const {
    return v_ == other;
}

Int64& ASInt64::operator++() {
    return Int64::operator++();
}

Int64 ASInt64::operator++(int) {
    // The postfix forms copy the value into a plain Int64 before stepping and return that copy.
    Int64 old(*this);
    Int64::operator++();
    return old;
}

Int64& ASInt64::operator--() {
    return Int64::operator--();
}

Int64 ASInt64::operator--(int) {
    Int64 old(*this);
    Int64::operator--();
    return old;
}

Int64& ASInt64::operator+=(const Int64& other) {
    if (other == Int64(0)) return *this;
    return Int64::operator+=(other);
}

Int64& ASInt64::operator-=(const Int64& other) {
    if (other == Int64(0)) return *this;
    return Int64::operator-=(other);
}

Int64& ASInt64::operator*=(const Int64& other) {
    if (other == Int64(1)) return *this;
    return Int64::operator*=(other);
}

Int64& ASInt64::operator/=(const Int64& other) {
    if (other == Int64(1)) return *this;
    return Int64::operator/=(other);
}

Int64& ASInt64::operator+=(long long other) {
    if (other == 0) return *this;
    return Int64::operator+=(other);
}

Int64& ASInt64::operator-=(long long other) {
    if (other == 0) return *this;
    return Int64::operator-=(other);
}

Int64& ASInt64::operator*=(long long other) {
    if (other == 1) return *this;
    return Int64::operator*=(other);
}

Int64& ASInt64::operator/=(long long other) {
    if (other == 1) return *this;
    return Int64::operator/=(other);
}
