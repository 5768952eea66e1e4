/*
 * Binds a binary value of any size to a column. Null state, size, comparison and assignment are
 * all forwarded to RealBlob; on top of that, the basic_type comparisons and assignment accept only
 * type code 14 and throw AException for anything else.
 */
#include "sqlrel/types/ASRealBlob.h"

#include "sqlrel/types/TypeCodes.h"

#include "basert/AException.h"

namespace {

// A size of 0 gives a default RealBlob, which the value then reports as null.
RealBlob Record(unsigned int n) {
    return n > 0 ? RealBlob(n, nullptr, RealBlob::Copy) : RealBlob();
}

}  // namespace

ASRealBlob::ASRealBlob(unsigned int n) : RealBlob(Record(n)) {}

ASRealBlob::~ASRealBlob() = default;

bool ASRealBlob::IsNull() const {
    return RealBlob::IsNull();
}

void ASRealBlob::SetNull() {
    RealBlob::SetNull();
}

unsigned int ASRealBlob::GetSize() const {
    return RealBlob::GetSize();
}

// Gives the same record size as GetSize(), not a separate length.
unsigned int ASRealBlob::size() const {
    return RealBlob::GetSize();
}

int ASRealBlob::GetType() const {
    return ASTypeCode::RealBlob;
}

int ASRealBlob::GetDBType() const {
    return ASDBType::RealBlob;
}

void ASRealBlob::Trim() {}

bool ASRealBlob::operator==(const basic_type& other) const {
    if (other.GetType() != 14) throw AException("Incompatible types for ASRealBlob::operator == (). ");
    return RealBlob::operator==(other);
}

bool ASRealBlob::operator!=(const basic_type& other) const {
    if (other.GetType() != 14) throw AException("Incompatible types for ASRealBlob::operator != (). ");
    return !RealBlob::operator==(other);
}

ASRealBlob& ASRealBlob::operator=(const RealBlob& other) {
    RealBlob::operator=(other);
    return *this;
}

ASRealBlob& ASRealBlob::operator=(const ASRealBlob& other) {
    RealBlob::operator=(other);
    return *this;
}

ASRealBlob& ASRealBlob::operator=(const basic_type& other) {
    if (other.GetType() != 14) throw AException("Incompatible types for ASRealBlob::operator = (). ");
    // A type-14 source that is not an ASRealBlob makes the dynamic_cast throw std::bad_cast.
    RealBlob::operator=(dynamic_cast<const ASRealBlob&>(other));
    return *this;
}
