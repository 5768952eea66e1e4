#include "sqlrel/types/ASGeometry.h"

#include "sqlrel/types/TypeCodes.h"

#include <cstdint>
#include <cstring>

#include <cstring>

namespace {

void StoreLength(unsigned char* buf, unsigned short len) {
    std::memcpy(buf, &len, sizeof len);
}

}  // namespace

ASGeometry::ASGeometry(unsigned short n) : Blob(n), n_(n) {}

ASGeometry::ASGeometry(const ASGeometry& other) : basic_type(), ASData(other), Blob(other), n_(other.n_) {}

ASGeometry::~ASGeometry() = default;

bool ASGeometry::IsNull() const {
    return Blob::length() == 0;
}

void ASGeometry::SetNull() {
    if (buf_) std::memset(buf_, 0, std::size_t(n_) + 2);
}

unsigned int ASGeometry::GetSize() const {
    return n_;
}

unsigned int ASGeometry::size() const {
    return Blob::length();
}

int ASGeometry::GetType() const {
    return ASTypeCode::Blob;
}

int ASGeometry::GetDBType() const {
    return ASDBType::Geometry;
}

void ASGeometry::Trim() {}

ASGeometry& ASGeometry::operator=(const Blob& other) {
    if (!buf_) return *this;
    // The source's stored length (its length word), not its capacity.
    std::size_t srcLen = other.Blob::length();
    std::size_t len = other.data() ? (srcLen < n_ ? srcLen : n_) : 0;
    if (len) std::memmove(buf_ + 2, other.data(), len);
    StoreLength(buf_, static_cast<unsigned short>(len));
    return *this;
}

ASGeometry& ASGeometry::operator=(const ASGeometry& other) {
    if (&other == this || !other.buf_) return *this;
    unsigned short m = n_ < other.n_ ? n_ : other.n_;
    unsigned short len = other.Blob::length();
    std::memcpy(buf_ + 2, other.buf_ + 2, m);
    StoreLength(buf_, len > n_ ? n_ : len);
    return *this;
}

namespace {

const unsigned long kHeader = 5, kPolygonCoordinates = 13;

// Where the coordinates of a well-known binary geometry of kHeader bytes or more start: after
// the header for a point, after the ring and point counts for a polygon; other types keep no
// coordinates (the offset is the length).
unsigned long CoordinateOffset(const unsigned char* wkb, unsigned long length) {
    // The type is written in the byte order the first byte names (1: little-endian).
    std::uint32_t type = 0;
    for (int i = 0; i < 4; ++i) type |= std::uint32_t(wkb[1 + (wkb[0] == 1 ? i : 3 - i)]) << (8 * i);
    return type == 1 ? kHeader : type == 3 ? kPolygonCoordinates : length;
}

}  // namespace

unsigned long ASGeometry::WellKnownBinaryRoom(const unsigned char* wkb, unsigned long length) {
    if (length < kHeader) return 0;
    const unsigned long offset = CoordinateOffset(wkb, length);
    return kHeader + (length > offset ? length - offset : 0);
}

unsigned short ASGeometry::StoreWellKnownBinary(void* storage, unsigned int capacity,
                                                const unsigned char* wkb, unsigned long length) {
    unsigned char* stored = static_cast<unsigned char*>(storage);
    if (length < kHeader || capacity < kHeader) {
        std::memset(stored, 0, std::size_t(capacity) + 2);
        return 0;
    }
    unsigned long offset = CoordinateOffset(wkb, length);
    unsigned long available = length > offset ? length - offset : 0;
    unsigned long room = capacity - kHeader;
    unsigned long coordinates = available < room ? available : room;
    std::memcpy(stored + 2, wkb, kHeader);
    if (coordinates) std::memcpy(stored + 2 + kHeader, wkb + offset, coordinates);
    std::memset(stored + 2 + kHeader + coordinates, 0, room - coordinates);
    unsigned short total = static_cast<unsigned short>(kHeader + coordinates);
    std::memcpy(stored, &total, sizeof total);
    return total;
}
