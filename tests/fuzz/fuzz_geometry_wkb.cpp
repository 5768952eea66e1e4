// The well-known-binary reader of ASGeometry on bytes from the server: two capacities (16
// bits each), then the value. Both buffers are exactly as large as the reader is told, so
// AddressSanitizer sees a read or a write past either.
//
// Invariants: the stored length is 0 (storage all zero) or the 5 header bytes and the
// coordinates that fit, never more than the capacity; the bytes after it are zero; a field
// value filled the way the row fetch fills it copies into a field value of any capacity.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sqlrel/types/ASGeometry.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

unsigned short word(const std::uint8_t* data) {
    return static_cast<unsigned short>(data[0] | (data[1] << 8));
}

// Where the reader takes the coordinates from, as the format defines it independently.
std::size_t coordinateOffset(const std::uint8_t* wkb, std::size_t length) {
    const bool little = wkb[0] == 1;
    std::uint32_t type = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t byte = wkb[little ? 1 + i : 4 - i];
        type |= byte << (8 * i);
    }
    if (type == 1) return 5;  // point: x and y follow the header
    if (type == 3) return 13;  // polygon: the ring count and the first ring's point count first
    return length;
}

void checkStored(const std::uint8_t* stored, unsigned int capacity, const std::uint8_t* wkb, std::size_t length,
                 unsigned short total) {
    unsigned short word0 = 0;
    std::memcpy(&word0, stored, 2);
    FUZZ_REQUIRE(word0 == total);
    FUZZ_REQUIRE(total <= capacity);
    if (total == 0) {
        for (unsigned int i = 0; i < capacity + 2; ++i) FUZZ_REQUIRE(stored[i] == 0);
        return;
    }
    FUZZ_REQUIRE(length >= 5 && total >= 5);
    FUZZ_REQUIRE(std::memcmp(stored + 2, wkb, 5) == 0);
    const std::size_t offset = coordinateOffset(wkb, length);
    const std::size_t available = length > offset ? length - offset : 0;
    const std::size_t room = capacity - 5;
    const std::size_t coordinates = available < room ? available : room;
    FUZZ_REQUIRE(total == 5 + coordinates);
    FUZZ_REQUIRE(coordinates == 0 || std::memcmp(stored + 7, wkb + offset, coordinates) == 0);
    for (unsigned int i = 2 + total; i < capacity + 2; ++i) FUZZ_REQUIRE(stored[i] == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const unsigned short capacity = word(data);
    const unsigned short otherCapacity = word(data + 2);
    // The value in a buffer of its own exact size (none at all when empty).
    const std::size_t length = size - 4;
    std::unique_ptr<std::uint8_t[]> wkb(length ? new std::uint8_t[length] : nullptr);
    if (length) std::memcpy(wkb.get(), data + 4, length);

    // A bare slot of the cursor's row buffer: the length word and the capacity's bytes.
    std::vector<std::uint8_t> storage(std::size_t(capacity) + 2, 0xA5);
    const unsigned short total = ASGeometry::StoreWellKnownBinary(storage.data(), capacity, wkb.get(), length);
    checkStored(storage.data(), capacity, wkb.get(), length, total);

    // A field value filled as the row fetch fills it, then copied and assigned around.
    ASGeometry value(capacity);
    ASGeometry::StoreWellKnownBinary(value.voidptr(), value.GetSize(), wkb.get(), length);
    FUZZ_REQUIRE(value.size() == total);
    FUZZ_REQUIRE(value.IsNull() == (total == 0));

    ASGeometry other(otherCapacity);
    other = value;
    FUZZ_REQUIRE(other.size() == (total < otherCapacity ? total : otherCapacity));
    FUZZ_REQUIRE(std::memcmp(other.data(), value.data(), other.size()) == 0);
    ASGeometry fromBlob(otherCapacity);
    fromBlob = static_cast<const Blob&>(value);
    FUZZ_REQUIRE(fromBlob.size() == other.size());
    FUZZ_REQUIRE(std::memcmp(fromBlob.data(), value.data(), fromBlob.size()) == 0);
    ASGeometry copy(value);
    FUZZ_REQUIRE(copy.size() == total && static_cast<const Blob&>(copy) == static_cast<const Blob&>(value));
    return 0;
}
