#ifndef SQLREL_QUERY_MAPBUFFER_H
#define SQLREL_QUERY_MAPBUFFER_H

#include <cstddef>
#include <memory>
#include <vector>

class RealBlob;

// A growable raw memory block: a cursor keeps all its rows in one. It grows in whole pages of
// the system and keeps its content when it grows, which may move it. A small block lives on
// the C heap; once it outgrows kHeapBytes it moves, once, into a mapping of its own with room
// reserved to grow in place (kReservedBytes of address space), so that a large block does not
// move again until it outgrows that. It can also own large objects its rows point to, which
// it deletes with itself.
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
    // Makes the buffer delete the large object when the buffer is deleted.
    void Adopt(RealBlob* largeObject);

    // The system page size, read once when the library is loaded.
    static int PageSize();

    // The text of the AException thrown when the block cannot grow (the cursor's own limits on
    // the row buffer throw it too).
    static constexpr const char* kNoMemory = "Cannot obtain memory for the row buffer. ";
    // The largest block kept on the C heap.
    static constexpr long long kHeapBytes = 1024 * 1024;
    // The address space a block beyond kHeapBytes reserves: all an int capacity can count on
    // 64-bit systems, less where addresses are 32 bits wide.
    static constexpr long long kReservedBytes = sizeof(void*) >= 8 ? 2048LL * 1024 * 1024 : 256LL * 1024 * 1024;

  private:
    // Makes a mapping reserving at least `bytes` with the first `bytes` usable, copies the
    // block into it and frees the old one; false when the mapping cannot be had.
    bool MoveToMapping(long long bytes);
    // Frees the block, wherever it lives.
    void Release();

    void* begin_ = nullptr;
    int capacity_ = 0;
    // Bytes of address space mapped at begin_; 0 while the block is on the C heap.
    std::size_t reserved_ = 0;
    std::vector<std::unique_ptr<RealBlob>> largeObjects_;
};

#endif
