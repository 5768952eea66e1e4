#include "sqlrel/query/MapBuffer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "basert/AException.h"
#include "basert/RealBlob.h"

namespace {

long ReadPageSize() {
    long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? size : 4096;
}

const long kPageSize = ReadPageSize();

unsigned long long WholePages(unsigned long long bytes) {
    return (bytes + static_cast<unsigned long long>(kPageSize) - 1) / kPageSize * kPageSize;
}

// The most address space a block may reserve beyond its content, and the largest text chunk:
// a share of what the process may map (RLIMIT_AS) and of a 32-bit address space, whichever is
// less. Read at each use, since the limit may change.
unsigned long long AddressSpaceShare() {
    unsigned long long space = 1ULL << 32;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<unsigned long long>(limit.rlim_cur) < space)
        space = static_cast<unsigned long long>(limit.rlim_cur);
    return WholePages(space / MapBuffer::kAddressSpaceShare);
}

// Private anonymous pages: readable and writable, or reserved address space only.
void* Map(unsigned long long bytes, int protection) {
    if (bytes == 0 || bytes > SIZE_MAX) return MAP_FAILED;
    return mmap(nullptr, static_cast<std::size_t>(bytes), protection,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
}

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
    for (const Chunk& c : chunks_) munmap(c.begin, c.size);
}

void MapBuffer::Release() {
    if (reserved_)
        munmap(begin_, reserved_);
    else
        std::free(begin_);
    begin_ = nullptr;
    capacity_ = 0;
    reserved_ = 0;
}

RealBlob* MapBuffer::Adopt(std::unique_ptr<RealBlob> largeObject) {
    largeObjects_.push_back(std::move(largeObject));
    return largeObjects_.back().get();
}

void MapBuffer::Adopt(RealBlob* largeObject) {
    Adopt(std::unique_ptr<RealBlob>(largeObject));
}

int MapBuffer::PageSize() {
    return static_cast<int>(kPageSize);
}

long long MapBuffer::HeldBytes() const {
    return static_cast<long long>(capacity_) + static_cast<long long>(textHeld_);
}

void* MapBuffer::Get(int n) {
    if (capacity_ >= n) return begin_;
    const long long bytes = static_cast<long long>(WholePages(static_cast<unsigned long long>(n)));
    if (bytes > INT_MAX) throw AException(kNoMemory);
    const int old = capacity_;
    bool grown;
    if (reserved_ >= static_cast<unsigned long long>(bytes)) {
        // Within the reservation: the block grows where it is.
        grown = mprotect(static_cast<char*>(begin_) + old, static_cast<std::size_t>(bytes - old),
                         PROT_READ | PROT_WRITE) == 0;
    } else if (bytes > kHeapBytes || reserved_) {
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
    // Room to grow in, as much again as the content within bounds; where the address space is
    // short, less room, down to only what is asked for.
    const unsigned long long need = static_cast<unsigned long long>(bytes);
    unsigned long long headroom =
        std::min(std::max(need, static_cast<unsigned long long>(kLeastHeadroom)), AddressSpaceShare());
    unsigned long long reserve = need + headroom;
    void* mapping = Map(reserve, PROT_NONE);
    while (mapping == MAP_FAILED && headroom > 0) {
        headroom = headroom >= static_cast<unsigned long long>(4 * kHeapBytes) ? WholePages(headroom / 4) : 0;
        reserve = need + headroom;
        mapping = Map(reserve, PROT_NONE);
    }
    if (mapping == MAP_FAILED) return false;
    if (mprotect(mapping, static_cast<std::size_t>(need), PROT_READ | PROT_WRITE) != 0) {
        munmap(mapping, static_cast<std::size_t>(reserve));
        return false;
    }
    bool moved = false;
#if defined(MREMAP_MAYMOVE) && defined(MREMAP_FIXED)
    // A mapped block's pages move to the new place as they are, without a copy; its old
    // reservation beyond them is then unmapped.
    if (reserved_ && capacity_ > 0) {
        moved = mremap(begin_, static_cast<std::size_t>(capacity_), static_cast<std::size_t>(capacity_),
                       MREMAP_MAYMOVE | MREMAP_FIXED, mapping) != MAP_FAILED;
        if (moved && reserved_ > static_cast<std::size_t>(capacity_))
            munmap(static_cast<char*>(begin_) + capacity_, reserved_ - static_cast<std::size_t>(capacity_));
    }
#endif
    if (!moved) {
        if (capacity_ > 0) std::memcpy(mapping, begin_, static_cast<std::size_t>(capacity_));
        const int kept = capacity_;
        Release();
        capacity_ = kept;
    }
    begin_ = mapping;
    reserved_ = static_cast<std::size_t>(reserve);
    return true;
}

void* MapBuffer::Fit(int n) {
    FitLastChunk();
    const std::size_t keep =
        static_cast<std::size_t>(std::min(WholePages(static_cast<unsigned long long>(std::max(n, 0))),
                                          static_cast<unsigned long long>(capacity_)));
    if (reserved_) {
        if (keep == 0) {
            Release();
        } else {
            if (reserved_ > keep) munmap(static_cast<char*>(begin_) + keep, reserved_ - keep);
            reserved_ = keep;
            capacity_ = static_cast<int>(keep);
        }
    } else if (keep < static_cast<std::size_t>(capacity_)) {
        if (keep == 0) {
            Release();
        } else if (void* smaller = std::realloc(begin_, keep)) {
            begin_ = smaller;
            capacity_ = static_cast<int>(keep);
        }
    }
    return begin_;
}

void MapBuffer::MoreText(std::size_t n) {
    if (!chunks_.empty() && textNext_) {
        const Chunk& last = chunks_.back();
        char* const end = last.begin + last.size;
        if (static_cast<std::size_t>(end - textNext_) >= n) {
            char* const ready = textEnd_;
            textEnd_ = textNext_ + n +
                       std::min<std::size_t>(kTextStep, static_cast<std::size_t>(end - textNext_) - n);
            Prefault(last.begin, ready - last.begin, textEnd_ - last.begin);
            return;
        }
    }
    // The unused pages of the chunk left behind go back at once.
    FitLastChunk();
    const unsigned long long need = WholePages(n);
    const unsigned long long share = AddressSpaceShare();
    const unsigned long long grown =
        std::min<unsigned long long>(std::max<unsigned long long>(textHeld_, kFirstChunk),
                                     std::min<unsigned long long>(kLargestChunk, share));
    unsigned long long size = std::max(need, WholePages(grown));
    chunks_.reserve(chunks_.size() + 1);
    void* chunk = Map(size, PROT_READ | PROT_WRITE);
    if (chunk == MAP_FAILED && size > need) {
        size = need;
        chunk = Map(size, PROT_READ | PROT_WRITE);
    }
    if (chunk == MAP_FAILED) throw AException(kNoMemory);
    chunks_.push_back(Chunk{static_cast<char*>(chunk), static_cast<std::size_t>(size)});
    textHeld_ += static_cast<std::size_t>(size);
    textNext_ = textEnd_ = static_cast<char*>(chunk);
    MoreText(n);
}

void MapBuffer::FitLastChunk() {
    // Without a chunk in use (none yet, or the last one given back whole) there is nothing.
    if (chunks_.empty() || !textNext_) return;
    Chunk& last = chunks_.back();
    const std::size_t keep =
        static_cast<std::size_t>(WholePages(static_cast<unsigned long long>(textNext_ - last.begin)));
    if (keep >= last.size) return;
    munmap(last.begin + keep, last.size - keep);
    textHeld_ -= last.size - keep;
    last.size = keep;
    textEnd_ = last.begin + keep;
    if (keep == 0) {
        chunks_.pop_back();
        textNext_ = textEnd_ = nullptr;
    }
}
