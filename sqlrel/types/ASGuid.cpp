/*
 * Gives the 16-byte identifier column a null flag kept beside its bytes. Assignment, comparison
 * and copy all look at that flag before they touch or compare the bytes, so nulls are equal and
 * sort first whatever bytes they hold. The basic_type overloads accept only type code 30 and throw
 * AException for anything else; past that check, a value with no data pointer counts as null too.
 */
#include "sqlrel/types/ASGuid.h"

#include "sqlrel/types/TypeCodes.h"

#include <cstring>

#include "basert/AException.h"

// The null flag comes from its member initializer, so a new value starts null.
ASGuid::ASGuid() : Guid(0, 0) {}

ASGuid::~ASGuid() = default;

bool ASGuid::IsNull() const {
    return null_;
}

void ASGuid::SetNull() {
    std::memset(b_, 0, sizeof b_);
    null_ = true;
}

unsigned int ASGuid::GetSize() const {
    return 16;
}

int ASGuid::GetDBType() const {
    return ASDBType::Guid;
}

void ASGuid::Trim() {}

ASGuid& ASGuid::operator=(const Guid& other) {
    // The cast puts this at the Guid base's address, so self-assignment through a Guid reference
    // is caught as well.
    if (&other == static_cast<const Guid*>(this)) return *this;
    null_ = other.IsNull();
    if (!null_) std::memcpy(b_, other.voidptr(), sizeof b_);
    return *this;
}

ASGuid& ASGuid::operator=(const ASGuid& other) {
    if (&other == this) return *this;
    null_ = other.null_;
    if (!null_) std::memcpy(b_, other.b_, sizeof b_);
    return *this;
}

bool ASGuid::operator==(const Guid& other) const {
    bool otherNull = other.IsNull();
    if (null_ || otherNull) return null_ && otherNull;
    return std::memcmp(b_, other.voidptr(), sizeof b_) == 0;
}

bool ASGuid::operator<(const Guid& other) const {
    if (other.IsNull()) return false;
    if (null_) return true;
    return std::memcmp(b_, other.voidptr(), sizeof b_) < 0;
}

bool ASGuid::operator==(const basic_type& other) const {
    if (other.GetType() != 30) throw AException("Incompatible types for ASGuid::operator == (). ");
    bool otherNull = other.IsNull() || !other.voidptr();
    if (null_ || otherNull) return null_ && otherNull;
    return std::memcmp(b_, other.voidptr(), sizeof b_) == 0;
}

bool ASGuid::operator<(const basic_type& other) const {
    if (other.GetType() != 30) throw AException("Incompatible types for ASGuid::operator < (). ");
    if (other.IsNull() || !other.voidptr()) return false;
    if (null_) return true;
    return std::memcmp(b_, other.voidptr(), sizeof b_) < 0;
}

basic_type& ASGuid::copy(const basic_type& other) {
    if (other.GetType() != 30) throw AException("Incompatible types for ASGuid::copy(). ");
    // A type-30 source that is not a Guid makes this dynamic_cast throw std::bad_cast.
    ASGuid::operator=(dynamic_cast<const Guid&>(other));
    null_ = other.IsNull();
    return *this;
}
