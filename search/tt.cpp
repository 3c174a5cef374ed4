#include "search/tt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace corvane {

namespace {

// Bytes of the array for a bucket count, rounded up to whole 64-byte lines
// as aligned_alloc wants a multiple of the alignment.
std::size_t arrayBytes(u64 count) {
    const u64 bytes = count * sizeof(TTBucket);
    return static_cast<std::size_t>((bytes + 63) & ~u64{63});
}

}  // namespace

bool TranspositionTable::allocate(int megabytes) {
    release();
    sizeMB = megabytes;
    // At most megabytes MB of 32-byte buckets: 32768 buckets per megabyte.
    const u64 limit = megabytes > 0 ? static_cast<u64>(megabytes) * 32768 : 1;
    u64 count = 1;
    while (count * 2 <= limit) count *= 2;
    if (count > SIZE_MAX / sizeof(TTBucket)) return false;

    const std::size_t bytes = arrayBytes(count);
    void* memory = std::aligned_alloc(64, bytes);
    if (!memory) return false;
    std::memset(memory, 0, bytes);
    buckets = static_cast<TTBucket*>(memory);
    mask = count - 1;
    return true;
}

void TranspositionTable::release() {
    std::free(buckets);
    buckets = nullptr;
    mask = 0;
}

void TranspositionTable::clear() {
    if (buckets) std::memset(static_cast<void*>(buckets), 0, arrayBytes(mask + 1));
}

}  // namespace corvane
