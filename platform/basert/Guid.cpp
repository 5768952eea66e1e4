/*
 * Builds, parses, prints and compares Guid values: has_ marks null and b_ holds the 16 bytes.
 * parse() serves both text constructors. Comparisons run memcmp over b_, so byte 0 decides first.
 * Each path that makes a Guid null also zeroes its bytes.
 */
#include "basert/Guid.h"

#include <cstring>

#include "basert/Str.h"

Guid::Guid(std::uint64_t hi, std::uint64_t lo) : has_(true) {
    for (int i = 0; i < 8; ++i) {
        // Shifting by 56, 48 and so on down to 0 takes the most significant byte first: hi
        // 0x0102030405060708 gives b_[0] = 0x01 through b_[7] = 0x08.
        b_[i] = static_cast<unsigned char>(hi >> (56 - 8 * i));
        b_[8 + i] = static_cast<unsigned char>(lo >> (56 - 8 * i));
    }
}

Guid::Guid(const char* text) {
    has_ = parse(text, b_);
    // parse() may have written some bytes before failing, so they are cleared to keep the null
    // Guid zeroed.
    if (!has_) std::memset(b_, 0, sizeof b_);
}

Guid::Guid(const Str& text) : Guid(text.c_str()) {}

Guid::Guid(const Guid& o) : basic_type(), has_(o.has_) {
    std::memcpy(b_, o.b_, sizeof b_);
}

Guid& Guid::operator=(const Guid& o) {
    has_ = o.has_;
    std::memcpy(b_, o.b_, sizeof b_);
    return *this;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool Guid::parse(const char* text, unsigned char out[16]) {
    if (!text) return false;
    std::size_t len = std::strlen(text);
    bool hyphens;
    // The length alone picks the form: 36 means four hyphens plus 32 digits, 32 means digits only,
    // and every other length fails.
    if (len == 36) {
        hyphens = true;
    } else if (len == 32) {
        hyphens = false;
    } else {
        return false;
    }
    const char* p = text;
    for (int i = 0; i < 16; ++i) {
        // A hyphen comes before bytes 4, 6, 8 and 10, that is after 8, 12, 16 and 20 digits, which
        // gives the 8-4-4-4-12 groups.
        if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) {
            if (*p != '-') return false;
            ++p;
        }
        int h = hexValue(p[0]), l = hexValue(p[1]);
        if (h < 0 || l < 0) return false;
        out[i] = static_cast<unsigned char>(h * 16 + l);
        p += 2;
    }
    return true;
}

bool Guid::operator==(const Guid& o) const {
    if (!has_ || !o.has_) return !has_ && !o.has_;
    return std::memcmp(b_, o.b_, sizeof b_) == 0;
}

bool Guid::operator<(const Guid& o) const {
    if (!has_) return o.has_;
    if (!o.has_) return false;
    return std::memcmp(b_, o.b_, sizeof b_) < 0;
}

void Guid::SetNull() {
    has_ = false;
    std::memset(b_, 0, sizeof b_);
}

Str Guid::getstr() const {
    // A null Guid prints as a default-constructed Str, not as NULL the way Int and Double print.
    if (!has_) return Str();
    static const char digits[] = "0123456789abcdef";
    char t[37];
    char* p = t;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *p++ = '-';
        *p++ = digits[b_[i] >> 4];
        *p++ = digits[b_[i] & 15];
    }
    *p = '\0';
    return Str(t);
}

bool Guid::operator==(const basic_type& o) const {
    if (o.GetType() != 30) return false;
    if (IsNull() || o.IsNull()) return IsNull() && o.IsNull();
    return std::memcmp(b_, o.voidptr(), sizeof b_) == 0;
}

bool Guid::operator<(const basic_type& o) const {
    if (o.GetType() != 30) return GetType() < o.GetType();
    if (IsNull()) return !o.IsNull();
    if (o.IsNull()) return false;
    return std::memcmp(b_, o.voidptr(), sizeof b_) < 0;
}

basic_type& Guid::copy(const basic_type&) {
    return *this;
}
