#ifndef SQLREL_SCHEMA_ASALLOCATOR_H
#define SQLREL_SCHEMA_ASALLOCATOR_H

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

// Allocator of a domain's list nodes: node memory comes from and goes back to the C heap.
// Stateless, so any two instances are interchangeable.
template <class T>
class ASAllocator {
  public:
    // The types a standard container asks its allocator for.
    //@{
    using value_type = T;
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    //@}

    // The same allocator for another element type, as the list asks for its nodes.
    template <class U>
    struct rebind {
        // ASAllocator of U.
        using other = ASAllocator<U>;
    };

    ASAllocator() noexcept = default;
    // Any instance converts to any other: there is no state.
    template <class U>
    ASAllocator(const ASAllocator<U>&) noexcept {}

    // The most elements one allocation can hold without the byte count overflowing.
    size_type max_size() const noexcept { return std::numeric_limits<size_type>::max() / sizeof(T); }

    // Room for n elements; an exhausted heap or an impossible size throws std::bad_alloc
    // rather than handing the list a null node.
    T* allocate(size_type n) {
        if (n > max_size()) throw std::bad_alloc();
        void* p = std::malloc(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }

    // Gives memory from allocate() back to the heap; nullptr is ignored.
    void deallocate(T* p, size_type = 0) noexcept {
        if (p) std::free(p);
    }

    // Copies the element in place.
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    // The domain's elements are plain pointers: nothing to destroy.
    template <class U>
    void destroy(U* p) {
        p->~U();
    }
};

template <class T, class U>
bool operator==(const ASAllocator<T>&, const ASAllocator<U>&) noexcept {
    return true;
}

template <class T, class U>
bool operator!=(const ASAllocator<T>&, const ASAllocator<U>&) noexcept {
    return false;
}

#endif
