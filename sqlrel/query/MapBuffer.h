#ifndef SQLREL_QUERY_MAPBUFFER_H
#define SQLREL_QUERY_MAPBUFFER_H

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

class RealBlob;

// A cursor's rows and what they point to: one growable raw block for the rows, a text area for
// the texts too long to keep in a row, and the large objects of the rows.
//
// The block grows in whole pages of the system and keeps its content when it grows, which may
// move it. A small block lives on the C heap; once it outgrows kHeapBytes it moves into a
// mapping that reserves address space beyond its content, so that it grows in place for a
// while: as much again as it holds, at least kLeastHeadroom, but never more than a
// 1/kAddressSpaceShare share of the address space the process may have (RLIMIT_AS) or of a
// 32-bit address space. Outgrowing that, it moves to a larger reservation (where the system
// can, by moving its pages rather than copying them).
//
// The text area is a list of chunks that never move: an address AddText returns stays valid as
// long as the buffer. Each new chunk is about as large as the area already is, within the same
// bounds.
//
// Fit() gives back what lies beyond the content once it is complete.
class MapBuffer {
  public:
    MapBuffer();
    MapBuffer(const MapBuffer&) = delete;
    MapBuffer& operator=(const MapBuffer&) = delete;
    ~MapBuffer();

    // Makes the block hold at least n bytes and returns its start. A larger request is rounded
    // up to a multiple of the page size. Throws AException when the memory cannot be had; the
    // block is then unchanged. A request of 0 bytes on a new buffer leaves the start null.
    void* Get(int n);
    // The start of the block; null until Get() has asked for at least one byte.
    void* GetBegin() const { return begin_; }
    // The bytes the block holds.
    int Capacity() const { return capacity_; }
    // Gives back the block's pages beyond its first n bytes (rounded up to whole pages) with the
    // address space reserved after them, and the unused pages at the end of the text area.
    // Returns the start of the block, which moves only when it lies on the C heap.
    void* Fit(int n);

    // Room for n bytes in the text area, for the caller to fill; it stays where it is as long as
    // the buffer. Throws AException when the memory cannot be had.
    char* AddText(std::size_t n) {
        if (static_cast<std::size_t>(textEnd_ - textNext_) < n) MoreText(n);
        char* text = textNext_;
        textNext_ += n;
        return text;
    }
    // The memory held for rows and texts: the block's capacity and the text area's chunks
    // (not the large objects).
    long long HeldBytes() const;

    // Makes the buffer delete the large object when the buffer is deleted; returns it.
    RealBlob* Adopt(std::unique_ptr<RealBlob> largeObject);
    // The same for a large object given by pointer, which the buffer then owns.
    void Adopt(RealBlob* largeObject);

    // The system page size, read once when the library is loaded.
    static int PageSize();

    // The text of the AException thrown when the block cannot grow (the cursor's own limits on
    // the row buffer throw it too).
    static constexpr const char* kNoMemory = "Cannot obtain memory for the row buffer. ";
    // The largest block kept on the C heap.
    static constexpr long long kHeapBytes = 1024 * 1024;
    // The least address space a mapping reserves beyond its content, within the share below:
    // a move re-points the texts kept in the rows, so a load of a few hundred MiB should not
    // move at all.
    static constexpr long long kLeastHeadroom = 256LL * 1024 * 1024;
    // Neither the reservation beyond a block's content nor a text chunk takes more than this
    // share of the process's address space limit or of a 32-bit address space.
    static constexpr int kAddressSpaceShare = 8;
    // The first text chunk.
    static constexpr std::size_t kFirstChunk = 64 * 1024;
    // The largest a text chunk grows to, unless a single text needs more.
    static constexpr std::size_t kLargestChunk = 32 * 1024 * 1024;
    // The text area puts the pages of its chunk in place this many bytes at a time, ahead of
    // the texts written into them.
    static constexpr std::size_t kTextStep = 64 * 1024;

  private:
    // One piece of the text area, a mapping of its own.
    struct Chunk {
        char* begin;
        std::size_t size;
    };

    // Makes a mapping reserving address space for `bytes` and room to grow, with the first
    // `bytes` usable, moves the block into it and frees the old one; false when the mapping
    // cannot be had.
    bool MoveToMapping(long long bytes);
    // Frees the block, wherever it lives.
    void Release();
    // Makes room for n more bytes of text: the next pages of the last chunk, or a new chunk.
    void MoreText(std::size_t n);
    // Unmaps the whole pages of the last chunk beyond what the text area uses.
    void FitLastChunk();

    void* begin_ = nullptr;
    int capacity_ = 0;
    // Bytes of address space mapped at begin_; 0 while the block is on the C heap.
    std::size_t reserved_ = 0;
    std::vector<Chunk> chunks_;
    // The unused room of the last chunk whose pages are in place.
    char* textNext_ = nullptr;
    char* textEnd_ = nullptr;
    // The bytes of every chunk.
    std::size_t textHeld_ = 0;
    std::deque<std::unique_ptr<RealBlob>> largeObjects_;
};

#endif
