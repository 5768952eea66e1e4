// MapBuffer: page-sized growth that keeps the content, a clear failure when the memory
// cannot be had, a text area whose texts never move, and giving back what a load left unused.

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

// Texts keep their address and bytes while the area grows by many chunks, also texts larger
// than a chunk; the room of the last chunk goes back when the buffer is fitted.
TEST(CursorMapBuffer, TextsStayWhereTheyAreWhileTheAreaGrows) {
    MapBuffer m;
    std::vector<std::pair<char*, std::string>> texts;
    std::size_t total = 0;
    for (int i = 0; total < 3 * MapBuffer::kFirstChunk + 5 * 1024 * 1024; ++i) {
        std::string text(static_cast<std::size_t>(i % 97 == 0 ? 200000 + i : 1 + i % 40),
                         static_cast<char>('a' + i % 26));
        text += std::to_string(i);
        char* room = m.AddText(text.size() + 1);
        std::memcpy(room, text.c_str(), text.size() + 1);
        texts.emplace_back(room, std::move(text));
        total += texts.back().second.size() + 1;
    }
    EXPECT_EQ(m.Fit(0), nullptr);
    int wrong = 0;
    for (const auto& t : texts) wrong += t.second != t.first;
    EXPECT_EQ(wrong, 0);
    // Little is held beyond the texts: the unused pages of every chunk went back.
    EXPECT_LT(m.HeldBytes(), static_cast<long long>(total + total / 16));
    // Room after a fit still comes, and the texts before it stay.
    std::memcpy(m.AddText(6), "after", 6);
    EXPECT_EQ(texts.front().second, texts.front().first);
}

// Fitting a block to its content gives back the pages beyond it, on the heap and in a mapping,
// and keeps the content; the block grows again afterwards (a fitted mapping has no room left
// and moves, content and all).
TEST(CursorMapBuffer, FitGivesBackThePagesBeyondTheContent) {
    const int page = MapBuffer::PageSize();
    for (int size : {3 * page, 3 * static_cast<int>(MapBuffer::kHeapBytes)}) {
        MapBuffer m;
        char* p = static_cast<char*>(m.Get(size));
        for (int i = 0; i < size; i += 101) p[i] = static_cast<char>(i % 127);
        const int content = size / 2 + 1;
        p = static_cast<char*>(m.Fit(content));
        EXPECT_EQ(m.Capacity(), (content + page - 1) / page * page) << size;
        int wrong = 0;
        for (int i = 0; i < content; i += 101) wrong += p[i] != static_cast<char>(i % 127);
        EXPECT_EQ(wrong, 0) << size;
        p = static_cast<char*>(m.Get(2 * size));
        wrong = 0;
        for (int i = 0; i < content; i += 101) wrong += p[i] != static_cast<char>(i % 127);
        EXPECT_EQ(wrong, 0) << size;
        p[2 * size - 1] = 'x';
        EXPECT_EQ(m.Fit(0), nullptr) << size;
        EXPECT_EQ(m.Capacity(), 0) << size;
    }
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
