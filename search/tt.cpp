#include "search/tt.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace corvane {

namespace {

// Words of the written-bucket bitmap for a bucket count.
std::size_t bitmapWords(u64 count) { return static_cast<std::size_t>((count + 63) / 64); }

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
    if (tracking && !allocateWritten()) tracking = false;
    return true;
}

void TranspositionTable::release() {
    memory.reset();
    buckets = nullptr;
    mask = 0;
    // Whether writes are tracked outlives the array: allocate makes a new
    // bitmap for the new size.
    written.reset();
}

void TranspositionTable::clear() {
    if (buckets) std::memset(static_cast<void*>(buckets), 0, arrayBytes(mask + 1));
    if (written) std::memset(written.get(), 0, bitmapWords(mask + 1) * sizeof(u64));
    age = 0;
}

bool TranspositionTable::allocateWritten() {
    written.reset(new (std::nothrow) u64[bitmapWords(mask + 1)]());
    return written != nullptr;
}

bool TranspositionTable::trackWrites() {
    if (tracking) return true;
    if (buckets && !allocateWritten()) return false;
    tracking = true;
    // Buckets written before tracking began are unknown: clear them all once.
    clear();
    return true;
}

void TranspositionTable::clearWritten() {
    if (!written || !buckets) {
        clear();
        return;
    }
    const std::size_t words = bitmapWords(mask + 1);
    for (std::size_t w = 0; w < words; ++w) {
        u64 bits = written[w];
        if (bits == 0) continue;
        written[w] = 0;
        while (bits != 0) {
            const std::size_t bucket = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            bits &= bits - 1;
            std::memset(static_cast<void*>(&buckets[bucket]), 0, sizeof(TTBucket));
        }
    }
    age = 0;
}

}  // namespace corvane
