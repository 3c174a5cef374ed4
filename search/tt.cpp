#include "search/tt.h"

#include <cstdint>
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

    // Large tables are mapped directly, on huge pages where the system has
    // them; the bucket array starts the block either way.
    if (!memory.allocate(arrayBytes(count))) return false;
    buckets = reinterpret_cast<TTBucket*>(memory.data());
    mask = count - 1;
    return true;
}

void TranspositionTable::release() {
    memory.reset();
    buckets = nullptr;
    mask = 0;
}

void TranspositionTable::clear() {
    if (buckets) std::memset(static_cast<void*>(buckets), 0, arrayBytes(mask + 1));
    age = 0;
}

}  // namespace corvane
