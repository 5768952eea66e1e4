#ifndef SQLREL_QUERY_UU_H
#define SQLREL_QUERY_UU_H

#include <cstddef>
#include <cstdint>

class RealBlob;

namespace uu_detail {

// What follows a currency amount: the address of an empty text and, where a pointer leaves
// room for it (32-bit), the integer 2. Nothing reads it back; it keeps the cell's old form.
template <std::size_t PointerSize>
struct CurrencyTail {
    // The address of an empty text.
    const char* text;
};
template <>
// The tail on a 32-bit machine, where the integer 2 fits after the text's address.
struct CurrencyTail<4> {
    // The address of an empty text.
    const char* text;
    // Always 2.
    std::int32_t marker;
};

inline void SetMarker(CurrencyTail<4>& tail) {
    tail.marker = 2;
}
inline void SetMarker(CurrencyTail<8>&) {}

}  // namespace uu_detail

// One 16-byte cell of a cursor row. The column's kind decides which fields are in use:
//
//   integer          word: the value (-2147483648 for NULL)
//   double           real: the value (the lowest finite double for NULL)
//   currency         currency: the value, then the empty-text tail
//   large object     blob: the RealBlob the cursor owns, null for NULL
//   64-bit integer   wide: the value and the null byte (byte 8)
//   identifier       ref: 16 (0 for NULL) and the address of the 16 bytes in the row's slot
//   text             ref: length + 1 (0 for NULL) and the address of the NUL-terminated text,
//                    in the row's slot or in the row buffer's text area
//   fixed buffer     ref: 1 (0 for NULL) and the address of the length word and bytes in the
//                    row's slot
//
// The 32-bit word always sits in bytes 0 to 3. An address after it is pointer-sized and
// aligned: bytes 4 to 7 on a 32-bit machine, 8 to 15 on a 64-bit one.
struct alignas(8) UU {
    // A length word and the address of bytes in the row's slot or the text area.
    struct Reference {
        // The text's length + 1, 16 for an identifier, 1 for a fixed buffer; 0 for NULL.
        std::int32_t word;
        // Where the bytes lie.
        void* address;
    };
    // A 64-bit integer and its null byte.
    struct Wide {
        // The value.
        long long value;
        // 1 for NULL, else 0.
        unsigned char null;
    };
    // A currency amount and the tail that keeps the cell's old form.
    struct Currency {
        // The amount.
        double value;
        // Nothing reads it back.
        uu_detail::CurrencyTail<sizeof(void*)> tail;
    };

    union {
        std::int32_t word;
        double real;
        RealBlob* blob;
        Reference ref;
        Wide wide;
        Currency currency;
        unsigned char bytes[16];
    };

    // The first 32-bit word of the cell.
    operator int() const;
};

static_assert(sizeof(UU) == 16, "a cursor cell is 16 bytes");
static_assert(offsetof(UU::Reference, address) == (sizeof(void*) == 4 ? 4 : 8),
              "an address follows the 32-bit word, pointer-aligned");
static_assert(offsetof(UU::Wide, null) == 8, "the null byte of a 64-bit value is byte 8");
static_assert(offsetof(UU::Currency, tail) == 8, "the currency tail starts at byte 8");

#endif
