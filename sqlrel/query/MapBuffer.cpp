#include "sqlrel/query/MapBuffer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "basert/AException.h"
#include "basert/RealBlob.h"

namespace {

long ReadPageSize() {
    long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? size : 4096;
}

const long kPageSize = ReadPageSize();

// The pages a request adds are about to be written in full (a cursor converts every row
// into them at once), so they are put in place in one step instead of one fault per page.
// Only a hint: a system without it faults them in as they are written.
void Prefault(void* begin, long long from, long long to) {
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t first =
        (start + static_cast<std::uintptr_t>(from) + kPageSize - 1) / kPageSize * kPageSize;
    const std::uintptr_t end = (start + static_cast<std::uintptr_t>(to)) / kPageSize * kPageSize;
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)from;
    (void)to;
#endif
}

}  // namespace

MapBuffer::MapBuffer() = default;

MapBuffer::~MapBuffer() {
    Release();
}

void MapBuffer::Release() {
    if (reserved_)
        munmap(begin_, reserved_);
    else
        std::free(begin_);
}

void MapBuffer::Adopt(RealBlob* largeObject) {
    largeObjects_.emplace_back(largeObject);
}

int MapBuffer::PageSize() {
    return static_cast<int>(kPageSize);
}

void* MapBuffer::Get(int n) {
    if (capacity_ >= n) return begin_;
    const long long pages = (static_cast<long long>(n) + kPageSize - 1) / kPageSize;
    const long long bytes = pages * kPageSize;
    if (bytes > INT_MAX) throw AException(kNoMemory);
    const int old = capacity_;
    bool grown;
    if (reserved_ >= static_cast<unsigned long long>(bytes)) {
        // Within the reservation: the block grows where it is.
        grown = mprotect(static_cast<char*>(begin_) + old, static_cast<std::size_t>(bytes - old),
                         PROT_READ | PROT_WRITE) == 0;
    } else if (bytes > kHeapBytes) {
        grown = MoveToMapping(bytes);
    } else {
        void* moved = std::realloc(begin_, static_cast<std::size_t>(bytes));
        grown = moved != nullptr;
        if (grown) begin_ = moved;
    }
    if (!grown) throw AException(kNoMemory);
    capacity_ = static_cast<int>(bytes);
    Prefault(begin_, old, bytes);
    return begin_;
}

bool MapBuffer::MoveToMapping(long long bytes) {
    // Reserve room to grow in; where the address space is short, only what is asked for.
    const auto reserveSpace = [](std::size_t size) {
        return mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    };
    std::size_t reserve = static_cast<std::size_t>(std::max(bytes, kReservedBytes));
    void* mapping = reserveSpace(reserve);
    if (mapping == MAP_FAILED && reserve > static_cast<std::size_t>(bytes)) {
        reserve = static_cast<std::size_t>(bytes);
        mapping = reserveSpace(reserve);
    }
    if (mapping == MAP_FAILED) return false;
    if (mprotect(mapping, static_cast<std::size_t>(bytes), PROT_READ | PROT_WRITE) != 0) {
        munmap(mapping, reserve);
        return false;
    }
    if (capacity_ > 0) std::memcpy(mapping, begin_, static_cast<std::size_t>(capacity_));
    Release();
    begin_ = mapping;
    reserved_ = reserve;
    return true;
}
