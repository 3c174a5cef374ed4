#include "search/tt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace corvane {

namespace {

// Bytes of the array for a bucket count, rounded up to whole 64-byte lines.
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
    if (count > (SIZE_MAX - 128) / sizeof(TTBucket)) return false;

    // calloc hands out large blocks as fresh zero pages, so a big table
    // costs nothing until it is used; the array starts at the first 64-byte
    // boundary inside the block.
    const std::size_t bytes = arrayBytes(count);
    memory = std::calloc(bytes + 64, 1);
    if (!memory) return false;
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(memory);
    buckets = reinterpret_cast<TTBucket*>((address + 63) & ~std::uintptr_t{63});
    mask = count - 1;
    return true;
}

void TranspositionTable::release() {
    std::free(memory);
    memory = nullptr;
    buckets = nullptr;
    mask = 0;
}

void TranspositionTable::clear() {
    if (buckets) std::memset(static_cast<void*>(buckets), 0, arrayBytes(mask + 1));
}

}  // namespace corvane
