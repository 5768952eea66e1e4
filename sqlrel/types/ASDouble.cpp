/*
 * ASDouble and ASDCurrency forward assignments and compound operators to Double, but return at
 * once when the operation cannot change the value: assigning an equal value, adding or subtracting
 * zero, or multiplying or dividing by one. ASDCurrency reports the Currency type tag.
 */
#include "sqlrel/types/ASDouble.h"

#include "sqlrel/types/TypeCodes.h"

ASDouble::~ASDouble() = default;

int ASDouble::GetDBType() const {
    return ASDBType::Double;
}

void ASDouble::Trim() {}

Double& ASDouble::operator=(const Double& other) {
    // Double's own operator== decides equality, so Double::operator= runs only when that
    // comparison finds the values differ.
    if (!Double::operator==(other)) Double::operator=(other);
    return *this;
}

Double& ASDouble::operator=(const ASDouble& other) {
    if (!Double::operator==(other)) Double::operator=(other);
    return *this;
}

Double& ASDouble::operator+=(const Double& other) {
    if (other == Double(0.0)) return *this;
    return Double::operator+=(other);
}

Double& ASDouble::operator-=(const Double& other) {
    if (other == Double(0.0)) return *this;
    return Double::operator-=(other);
}

Double& ASDouble::operator*=(const Double& other) {
    if (other == Double(1.0)) return *this;
    return Double::operator*=(other);
}

Double& ASDouble::operator/=(const Double& other) {
    if (other == Double(1.0)) return *this;
    return Double::operator/=(other);
}

// The raw-double overloads compare with ==, so -0.0 is skipped as well. NaN never equals zero and
// is always passed on.
Double& ASDouble::operator+=(double other) {
    if (other == 0.0) return *this;
    return Double::operator+=(other);
}

Double& ASDouble::operator-=(double other) {
    if (other == 0.0) return *this;
    return Double::operator-=(other);
}

Double& ASDouble::operator*=(double other) {
    if (other == 1.0) return *this;
    return Double::operator*=(other);
}

Double& ASDouble::operator/=(double other) {
    if (other == 1.0) return *this;
    return Double::operator/=(other);
}

ASDCurrency::~ASDCurrency() = default;

// Only the type tag sets a currency value apart here; its skip rules repeat ASDouble's.
int ASDCurrency::GetType() const {
    return ASTypeCode::Currency;
}

void ASDCurrency::Trim() {}

Double& ASDCurrency::operator=(const Double& other) {
    if (!Double::operator==(other)) Double::operator=(other);
    return *this;
}

Double& ASDCurrency::operator=(const ASDouble& other) {
    if (!Double::operator==(other)) Double::operator=(other);
    return *this;
}

Double& ASDCurrency::operator=(const ASDCurrency& other) {
    if (!Double::operator==(other)) Double::operator=(other);
    return *this;
}
