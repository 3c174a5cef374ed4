// Aligned memory for the engine's long-lived blocks (search thread buffers,
// net weights, database tables): one allocation call and one owning handle
// that frees it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>
#ifdef _WIN32
#include <malloc.h>
#endif

namespace corvane {

// Frees a block from allocateAligned. (The Windows C library has no
// aligned_alloc; its aligned blocks come from _aligned_malloc and must go
// back through _aligned_free.)
struct AlignedFree {
#ifdef _WIN32
    void operator()(void* p) const { _aligned_free(p); }
#else
    void operator()(void* p) const { std::free(p); }
#endif
};

// An owning handle of an aligned block (T may be an array type).
template <class T>
using AlignedPtr = std::unique_ptr<T, AlignedFree>;

// A block of at least bytes bytes (rounded up to the alignment, a power of
// two), aligned to it; nullptr when the memory cannot be had.
[[nodiscard]] inline void* allocateAligned(std::size_t alignment, std::size_t bytes) {
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
#ifdef _WIN32
    return _aligned_malloc(rounded ? rounded : alignment, alignment);
#else
    return std::aligned_alloc(alignment, rounded ? rounded : alignment);
#endif
}

// A standard-library allocator of Alignment-aligned blocks, for vectors
// the vector kernels read (a 32-byte load then never splits a cache line).
template <class T, std::size_t Alignment = 64>
struct AlignedAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = AlignedAllocator<U, Alignment>;
    };
    AlignedAllocator() = default;
    template <class U>
    AlignedAllocator(const AlignedAllocator<U, Alignment>&) noexcept {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{Alignment}));
    }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, std::align_val_t{Alignment}); }
    template <class U>
    bool operator==(const AlignedAllocator<U, Alignment>&) const noexcept { return true; }
};

template <class T>
using AlignedVector = std::vector<T, AlignedAllocator<T>>;

}  // namespace corvane
