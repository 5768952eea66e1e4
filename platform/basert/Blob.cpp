/*
 * Keeps bytes in one heap buffer: two leading bytes hold the length in the machine's byte order,
 * and the data follows. A null buffer stands for SQL NULL, and comparisons order it before every
 * value. Copies duplicate the whole buffer, and assignment builds a copy first and then swaps it
 * in.
 */
#include "basert/Blob.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "basert/Str.h"

Blob::Blob(unsigned short capacity, const void* bytes) : cap_(capacity) {
    // calloc zeroes the buffer, so a blob built without bytes reports length 0.
    buf_ = static_cast<unsigned char*>(std::calloc(std::size_t(capacity) + 2, 1));
    if (!buf_) throw std::bad_alloc();
    if (bytes) {
        std::memcpy(buf_ + 2, bytes, capacity);
        // The length header is written only when bytes were given.
        std::memcpy(buf_, &capacity, 2);
    }
}

Blob::Blob(const Blob& o) : basic_type(), cap_(o.cap_) {
    if (o.buf_) {
        buf_ = static_cast<unsigned char*>(std::malloc(std::size_t(cap_) + 2));
        if (!buf_) throw std::bad_alloc();
        std::memcpy(buf_, o.buf_, std::size_t(cap_) + 2);
    }
}

Blob& Blob::operator=(const Blob& o) {
    if (this != &o) {
        // The copy is made before anything changes, so a failed allocation leaves this blob as it
        // was. tmp frees the old buffer.
        Blob tmp(o);
        std::swap(buf_, tmp.buf_);
        std::swap(cap_, tmp.cap_);
    }
    return *this;
}

Blob::~Blob() {
    std::free(buf_);
}

unsigned short Blob::length() const {
    if (!buf_) return 0;
    unsigned short n;
    std::memcpy(&n, buf_, 2);
    return n;
}

bool Blob::operator==(const Blob& o) const {
    // Two NULL blobs are equal. NULL and a value are not.
    if (!buf_ || !o.buf_) return !buf_ && !o.buf_;
    unsigned short n = length();
    return n == o.length() && std::memcmp(buf_ + 2, o.buf_ + 2, n) == 0;
}

bool Blob::operator<(const Blob& o) const {
    if (!buf_) return o.buf_ != nullptr;
    if (!o.buf_) return false;
    unsigned short a = length(), b = o.length();
    int c = std::memcmp(buf_ + 2, o.buf_ + 2, a < b ? a : b);
    // Shared bytes decide first, and then the shorter blob sorts first, e.g. "ab" before "abc".
    return c < 0 || (c == 0 && a < b);
}

void Blob::SetNull() {
    std::free(buf_);
    buf_ = nullptr;
    cap_ = 0;
}

Str Blob::getstr() const {
    // The same fixed text whatever the content.
    return Str("BLOB");
}

bool Blob::operator==(const basic_type& o) const {
    const Blob* b = dynamic_cast<const Blob*>(&o);
    return b && *this == *b;
}

bool Blob::operator<(const basic_type& o) const {
    const Blob* b = dynamic_cast<const Blob*>(&o);
    // A different type is ordered by its GetType value.
    return b ? *this < *b : GetType() < o.GetType();
}

basic_type& Blob::copy(const basic_type&) {
    return *this;
}
