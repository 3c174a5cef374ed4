// What the fuzz targets share: a fixed scratch file for readers that take a
// file name, and a stop that libFuzzer reports as a crash when a property
// of a reader's output does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace corvane::fuzz {

// Writes the input to this process's scratch file (one per target name and
// process, reused by every run; in memory under /dev/shm where there is
// one) and returns its path.
inline const std::string& writeScratch(const char* name, const std::uint8_t* data, std::size_t size) {
    // Removed again when the process ends normally.
    struct Scratch {
        std::string path;
        ~Scratch() { std::remove(path.c_str()); }
    };
    static const Scratch scratch{[&] {
        const char* folder = std::getenv("TMPDIR");
        const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : folder && *folder ? folder : "/tmp";
        return base + "/corvane_fuzz_" + name + "_" + std::to_string(::getpid());
    }()};
    std::FILE* file = std::fopen(scratch.path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    std::fclose(file);
    return scratch.path;
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Stops the run with a message: libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

inline void require(bool condition, const char* what) {
    if (!condition) fail(what);
}

}  // namespace corvane::fuzz
