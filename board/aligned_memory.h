// Aligned memory for the engine's long-lived blocks (search thread buffers,
// net weights, database tables): one allocation call and one owning handle
// that frees it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace corvane {

// Frees a block from allocateAligned.
struct AlignedFree {
    void operator()(void* p) const { std::free(p); }
};

// An owning handle of an aligned block (T may be an array type).
template <class T>
using AlignedPtr = std::unique_ptr<T, AlignedFree>;

// A block of at least bytes bytes (rounded up to the alignment, a power of
// two), aligned to it; nullptr when the memory cannot be had.
[[nodiscard]] inline void* allocateAligned(std::size_t alignment, std::size_t bytes) {
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded ? rounded : alignment);
}

}  // namespace corvane
