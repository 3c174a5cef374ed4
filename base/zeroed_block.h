// An owning block of zero-filled memory for the large tables (the
// transposition table): blocks of 2 MB or more are mapped from the system
// directly, aligned to 2 MB and, on Linux, marked for transparent huge
// pages, so that random probes miss the TLB far less often; smaller ones
// come from calloc, 64-byte aligned. Fresh mapped pages read as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "base/platform.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

namespace corvane {

class ZeroedBlock {
public:
    static constexpr std::size_t HugePage = std::size_t{2} << 20;

    ZeroedBlock() = default;
    ZeroedBlock(const ZeroedBlock&) = delete;
    ZeroedBlock& operator=(const ZeroedBlock&) = delete;
    ZeroedBlock(ZeroedBlock&& other) noexcept { swap(other); }
    ZeroedBlock& operator=(ZeroedBlock&& other) noexcept {
        ZeroedBlock(std::move(other)).swap(*this);
        return *this;
    }
    ~ZeroedBlock() { reset(); }

    // Frees the old block and allocates one of at least bytes zero bytes;
    // false, leaving none, when the memory cannot be had.
    [[nodiscard]] bool allocate(std::size_t bytes) {
        reset();
        if (bytes >= HugePage) {
            const std::size_t mapped = (bytes + HugePage - 1) / HugePage * HugePage + HugePage;
#ifdef _WIN32
            // Windows: committed pages from the system, also zero; no huge
            // pages (they need a privilege the user rarely has).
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
            memory_ = block;
            mappedBytes_ = mapped;
            data_ = reinterpret_cast<std::byte*>(aligned);
        } else {
            memory_ = std::calloc(bytes + 64, 1);
            if (!memory_) return false;
            const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(memory_);
            data_ = reinterpret_cast<std::byte*>((address + 63) & ~std::uintptr_t{63});
        }
        return true;
    }

    // Frees the block.
    void reset() {
        if (mappedBytes_)
#ifdef _WIN32
            VirtualFree(memory_, 0, MEM_RELEASE);
#else
            munmap(memory_, mappedBytes_);
#endif
        else
            std::free(memory_);
        memory_ = nullptr;
        mappedBytes_ = 0;
        data_ = nullptr;
    }

    void swap(ZeroedBlock& other) noexcept {
        std::swap(memory_, other.memory_);
        std::swap(mappedBytes_, other.mappedBytes_);
        std::swap(data_, other.data_);
    }

    std::byte* data() const { return data_; }
    bool isMapped() const { return mappedBytes_ != 0; }

private:
    void* memory_ = nullptr;      // the allocation
    std::size_t mappedBytes_ = 0;  // its mapped length when mapped directly, else 0
    std::byte* data_ = nullptr;   // the aligned start
};

}  // namespace corvane
