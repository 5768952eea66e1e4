// MapBuffer: page-sized growth that keeps the content, and a clear failure when the memory
// cannot be had.

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "basert/AException.h"
#include "sqlrel/query/MapBuffer.h"
#include "sqlrel/query/UU.h"

namespace {

TEST(CursorMapBuffer, GrowsInWholePagesAndKeepsItsContent) {
    const int page = MapBuffer::PageSize();
    ASSERT_GT(page, 0);
    MapBuffer m;
    EXPECT_EQ(m.GetBegin(), nullptr);
    EXPECT_EQ(m.Get(0), nullptr);
    EXPECT_EQ(m.Capacity(), 0);

    char* p = static_cast<char*>(m.Get(10));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m.Capacity(), page);
    std::memcpy(p, "row data", 9);
    // A request within the capacity changes nothing.
    EXPECT_EQ(m.Get(page), p);
    EXPECT_EQ(m.Capacity(), page);

    p = static_cast<char*>(m.Get(page + 1));
    EXPECT_EQ(m.Capacity(), 2 * page);
    EXPECT_EQ(m.GetBegin(), p);
    EXPECT_STREQ(p, "row data");
    // Every byte of the capacity is usable (the sanitizer checks the last one).
    p[2 * page - 1] = 'x';

    p = static_cast<char*>(m.Get(5 * page));
    EXPECT_EQ(m.Capacity(), 5 * page);
    EXPECT_STREQ(p, "row data");
}

// A large block moves once, out of the heap, and then grows where it is: a cursor re-points
// the text addresses of its rows only after a move.
TEST(CursorMapBuffer, ALargeBlockGrowsInPlaceAndKeepsItsContent) {
    MapBuffer m;
    const int small = static_cast<int>(MapBuffer::kHeapBytes / 2);
    char* p = static_cast<char*>(m.Get(small));
    std::memset(p, 'a', static_cast<std::size_t>(small));
    char* moved = static_cast<char*>(m.Get(static_cast<int>(MapBuffer::kHeapBytes) + 1));
    EXPECT_EQ(std::count(moved, moved + small, 'a'), small);
    std::memset(moved + small, 'b', static_cast<std::size_t>(m.Capacity() - small));
    const int before = m.Capacity();
    for (int n : {8 * 1024 * 1024, 64 * 1024 * 1024}) {
        EXPECT_EQ(m.Get(n), moved) << n;
        EXPECT_GE(m.Capacity(), n);
        moved[n - 1] = 'c';  // the new pages are writable
    }
    EXPECT_EQ(std::count(moved, moved + small, 'a'), small);
    EXPECT_EQ(std::count(moved + small, moved + before, 'b'), before - small);
}

TEST(CursorMapBuffer, ARequestThatCannotBeMetThrowsAndKeepsTheBlock) {
    MapBuffer m;
    char* p = static_cast<char*>(m.Get(100));
    std::memcpy(p, "kept", 5);
    // INT_MAX rounded up to whole pages is more than the capacity can count.
    EXPECT_THROW(m.Get(INT_MAX), AException);
    EXPECT_EQ(m.GetBegin(), p);
    EXPECT_EQ(m.Capacity(), MapBuffer::PageSize());
    EXPECT_STREQ(static_cast<char*>(m.GetBegin()), "kept");
}

TEST(CursorCell, WordAndAddressPositions) {
    UU cell;
    std::memset(&cell, 0, sizeof cell);
    cell.ref.word = 42;
    char text[] = "abc";
    cell.ref.address = text;
    EXPECT_EQ(int(cell), 42);
    // The word is bytes 0 to 3; the address is pointer-sized and aligned after it.
    std::int32_t word;
    std::memcpy(&word, cell.bytes, 4);
    EXPECT_EQ(word, 42);
    void* address;
    std::memcpy(&address, cell.bytes + (sizeof(void*) == 4 ? 4 : 8), sizeof address);
    EXPECT_EQ(address, static_cast<void*>(text));

    cell.wide.value = -1;
    cell.wide.null = 1;
    EXPECT_EQ(cell.bytes[8], 1);
}

}  // namespace
