#ifndef SQLREL_QUERY_MAPBUFFER_H
#define SQLREL_QUERY_MAPBUFFER_H

// A growable raw memory block: a cursor keeps all its rows in one. It grows in whole pages of
// the system and keeps its content when it grows, which may move it.
class MapBuffer {
  public:
    MapBuffer() = default;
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

    // The system page size, read once when the library is loaded.
    static int PageSize();

  private:
    void* begin_ = nullptr;
    int capacity_ = 0;
};

#endif
