#include "search/tt.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "board/platform.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace corvane {

namespace {

constexpr std::size_t HugePage = std::size_t{2} << 20;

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

    const std::size_t bytes = arrayBytes(count);
    if (bytes >= HugePage) {
        // Large tables are mapped directly, aligned to 2 MB and marked for
        // transparent huge pages: the search's random probes then miss the
        // TLB far less often. Fresh anonymous pages read as zero.
        const std::size_t mapped = (bytes + HugePage - 1) / HugePage * HugePage + HugePage;
#ifdef _WIN32
        // Windows: committed pages from the system, also zero; no huge pages
        // (they need a privilege the user rarely has).
        void* block = VirtualAlloc(nullptr, mapped, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!block) return false;
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t aligned = (start + HugePage - 1) & ~std::uintptr_t{HugePage - 1};
#else
        void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) return false;
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(block);
        const std::uintptr_t aligned = (start + HugePage - 1) & ~std::uintptr_t{HugePage - 1};
        madvise(reinterpret_cast<void*>(aligned), mapped - (aligned - start), MADV_HUGEPAGE);
#endif
        memory = block;
        mappedBytes = mapped;
        buckets = reinterpret_cast<TTBucket*>(aligned);
    } else {
        // Small tables: calloc, starting at the first 64-byte boundary.
        memory = std::calloc(bytes + 64, 1);
        if (!memory) return false;
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(memory);
        buckets = reinterpret_cast<TTBucket*>((address + 63) & ~std::uintptr_t{63});
    }
    mask = count - 1;
    return true;
}

void TranspositionTable::release() {
    if (mappedBytes)
#ifdef _WIN32
        VirtualFree(memory, 0, MEM_RELEASE);
#else
        munmap(memory, mappedBytes);
#endif
    else
        std::free(memory);
    memory = nullptr;
    mappedBytes = 0;
    buckets = nullptr;
    mask = 0;
}

void TranspositionTable::clear() {
    if (buckets) std::memset(static_cast<void*>(buckets), 0, arrayBytes(mask + 1));
    age = 0;
}

void TranspositionTable::swap(TranspositionTable& other) noexcept {
    std::swap(buckets, other.buckets);
    std::swap(mask, other.mask);
    std::swap(sizeMB, other.sizeMB);
    std::swap(memory, other.memory);
    std::swap(mappedBytes, other.mappedBytes);
    std::swap(age, other.age);
}

}  // namespace corvane
