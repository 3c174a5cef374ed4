// Put ahead of the C library with LD_PRELOAD by the tool tests, to run the
// program as on a machine short of memory: once CORVANE_FAIL_ALIGNED_AFTER
// aligned allocations of CORVANE_FAIL_ALIGNED_FROM bytes or more have been
// served (0 when unset), every further one fails.
#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    using Allocator = void* (*)(std::size_t, std::size_t);
    static const Allocator real = reinterpret_cast<Allocator>(dlsym(RTLD_NEXT, "aligned_alloc"));
    static const char* from = std::getenv("CORVANE_FAIL_ALIGNED_FROM");
    static const char* after = std::getenv("CORVANE_FAIL_ALIGNED_AFTER");
    static std::atomic<long> served{0};
    if (from && size >= std::strtoull(from, nullptr, 10) && served++ >= (after ? std::atol(after) : 0))
        return nullptr;
    return real(alignment, size);
}
