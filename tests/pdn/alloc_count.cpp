// The replaced global operator new and delete behind alloc_count.h. Kept in
// a file of its own so that no other code is compiled next to them.
#include "alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<std::size_t> requested{0};
}  // namespace

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) requested += size;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace corvane::test {

void startCountingAllocations() {
    requested = 0;
    counting = true;
}

std::size_t stopCountingAllocations() {
    counting = false;
    return requested;
}

}  // namespace corvane::test
