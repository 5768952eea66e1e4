/*
 * Holds a binary value as a heap record of size, byte pointer and owned flag, where a null record
 * is the null value. Construction copies the bytes into an owned array or refers to the caller's.
 * Assignments swap records, so the old record is released by a temporary or by the source.
 */
#include "basert/RealBlob.h"

#include <cstring>
#include <new>
#include <utility>

#include "basert/Str.h"

// A null bytes pointer gives an owned, zeroed array even with Reference; a size of 0 still
// allocates one byte, so an owned record never has null data.
RealBlob::RealBlob(unsigned int size, const void* bytes, int cpflag) {
    rec_ = new BlobData{size, nullptr, cpflag == Copy ? 1 : 0};
    if (cpflag == Copy || !bytes) {
        rec_->owned = 1;
        rec_->data = new (std::nothrow) unsigned char[size ? size : 1];
        // The record is deleted before throwing, so a failed allocation leaves nothing behind.
        if (!rec_->data) {
            delete rec_;
            rec_ = nullptr;
            throw std::bad_alloc();
        }
        if (bytes) {
            std::memcpy(rec_->data, bytes, size);
        } else {
            std::memset(rec_->data, 0, size);
        }
    } else {
        rec_->data = static_cast<unsigned char*>(const_cast<void*>(bytes));
    }
}

RealBlob::RealBlob(const RealBlob& o) : basic_type() {
    if (o.rec_) {
        RealBlob tmp(o.rec_->size, o.rec_->data, Copy);
        std::swap(rec_, tmp.rec_);
    }
}

RealBlob::RealBlob(RealBlob&& o) noexcept : basic_type(), rec_(o.rec_) {
    o.rec_ = nullptr;
}

RealBlob& RealBlob::operator=(const RealBlob& o) {
    if (this != &o) {
        // Copying first leaves this value unchanged when the copy throws; the old record moves
        // into tmp and is released when tmp ends.
        RealBlob tmp(o);
        std::swap(rec_, tmp.rec_);
    }
    return *this;
}

RealBlob& RealBlob::operator=(RealBlob&& o) noexcept {
    if (this != &o) std::swap(rec_, o.rec_);
    return *this;
}

RealBlob::~RealBlob() {
    release();
}

void RealBlob::release() {
    if (!rec_) return;
    if (rec_->owned) delete[] rec_->data;
    delete rec_;
    rec_ = nullptr;
}

void RealBlob::SetNull() {
    release();
}

bool RealBlob::operator==(const RealBlob& o) const {
    if (!rec_ || !o.rec_) return !rec_ && !o.rec_;
    return rec_->size == o.rec_->size && std::memcmp(rec_->data, o.rec_->data, rec_->size) == 0;
}

bool RealBlob::operator<(const RealBlob& o) const {
    if (!rec_) return o.rec_ != nullptr;
    if (!o.rec_) return false;
    std::uint32_t a = rec_->size, b = o.rec_->size;
    // Example: "abc" against "abcde" finds 3 equal bytes, and the shorter sorts first.
    int c = std::memcmp(rec_->data, o.rec_->data, a < b ? a : b);
    return c < 0 || (c == 0 && a < b);
}

Str RealBlob::getstr() const {
    if (!rec_) return Str();
    const char* d = reinterpret_cast<const char*>(rec_->data);
    const void* nul = std::memchr(d, 0, rec_->size);
    // Five bytes a, b, NUL, c, d give "ab"; with no NUL all size bytes are taken.
    return Str(d, nul ? std::size_t(static_cast<const char*>(nul) - d) : rec_->size);
}

bool RealBlob::operator==(const basic_type& o) const {
    const RealBlob* r = dynamic_cast<const RealBlob*>(&o);
    return r && *this == *r;
}

bool RealBlob::operator<(const basic_type& o) const {
    const RealBlob* r = dynamic_cast<const RealBlob*>(&o);
    return r ? *this < *r : GetType() < o.GetType();
}

basic_type& RealBlob::copy(const basic_type&) {
    return *this;
}
