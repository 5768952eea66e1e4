/*
 * Holds a bounded binary value as a 16-bit length word at the start of buf_, followed by room for
 * n_ bytes. A length of zero means null. Both assignments clamp the copied bytes to n_ and then
 * rewrite the length word, and they do nothing when buf_ is absent.
 */
#include "sqlrel/types/ASBlob.h"

#include "sqlrel/types/TypeCodes.h"

#include <cstring>

namespace {

// Writes the length in the machine's own byte order; memcpy needs no alignment of buf_.
void StoreLength(unsigned char* buf, unsigned short len) {
    std::memcpy(buf, &len, sizeof len);
}

}  // namespace

ASBlob::ASBlob(unsigned short n) : Blob(n), n_(n) {}

ASBlob::ASBlob(const ASBlob& other) : basic_type(), ASData(other), Blob(other), n_(other.n_) {}

ASBlob::~ASBlob() = default;

bool ASBlob::IsNull() const {
    return Blob::length() == 0;
}

void ASBlob::SetNull() {
    if (buf_) std::memset(buf_, 0, std::size_t(n_) + 2);
}

unsigned int ASBlob::GetSize() const {
    return n_;
}

unsigned int ASBlob::size() const {
    return Blob::length();
}

int ASBlob::GetType() const {
    return ASTypeCode::Blob;
}

int ASBlob::GetDBType() const {
    return ASDBType::Blob;
}

void ASBlob::Trim() {}

ASBlob& ASBlob::operator=(const basic_type& other) {
    if (!buf_) return *this;
    // A Blob's storage starts with its length word: take its stored bytes instead.
    const unsigned char* src;
    std::size_t srcLen;
    if (const Blob* blob = dynamic_cast<const Blob*>(&other)) {
        src = blob->data();
        srcLen = blob->length();
    } else {
        src = static_cast<const unsigned char*>(other.voidptr());
        srcLen = other.GetSize();
    }
    // A null source stores length 0, which makes the value null. With srcLen 300 and n_ 256, 256
    // bytes are kept.
    std::size_t len = src ? (srcLen < n_ ? srcLen : n_) : 0;
    if (len) std::memmove(buf_ + 2, src, len);
    StoreLength(buf_, static_cast<unsigned short>(len));
    return *this;
}

ASBlob& ASBlob::operator=(const ASBlob& other) {
    if (&other == this || !other.buf_) return *this;
    unsigned short m = n_ < other.n_ ? n_ : other.n_;
    unsigned short len = other.Blob::length();
    std::memcpy(buf_ + 2, other.buf_ + 2, m);
    StoreLength(buf_, len > n_ ? n_ : len);
    return *this;
}
