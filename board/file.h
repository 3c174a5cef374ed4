// Files: an owner of a C stream that closes it on every way out, and one
// reader that brings a whole file into memory.
#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

namespace corvane {

// A move-only owner of a std::FILE*. The destructor closes a stream that is
// still open and ignores the result, which is right for files that were
// only read; a writer calls close() and checks it, since buffered data that
// cannot be written shows up only there.
class File {
public:
    File() = default;
    explicit File(std::FILE* stream) : stream_(stream) {}
    File(const char* path, const char* mode) : stream_(std::fopen(path, mode)) {}
    File(const std::string& path, const char* mode) : File(path.c_str(), mode) {}
    ~File() {
        if (stream_) std::fclose(stream_);
    }
    File(File&& other) noexcept : stream_(std::exchange(other.stream_, nullptr)) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            if (stream_) std::fclose(stream_);
            stream_ = std::exchange(other.stream_, nullptr);
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    std::FILE* get() const { return stream_; }
    explicit operator bool() const { return stream_ != nullptr; }

    // Closes the stream; true when it was open, no write on it failed and
    // fclose succeeded. The File is empty afterwards either way.
    [[nodiscard]] bool close() {
        if (!stream_) return false;
        const bool clean = std::ferror(stream_) == 0;
        const bool closed = std::fclose(std::exchange(stream_, nullptr)) == 0;
        return clean && closed;
    }

private:
    std::FILE* stream_ = nullptr;
};

inline constexpr std::size_t NoFileSizeLimit = std::numeric_limits<std::size_t>::max();

enum class ReadStatus : unsigned char {
    Read,        // the bytes are the whole file
    CannotOpen,  // missing, or not ours to read
    TooLarge,    // longer than the limit the caller gave (nothing is kept)
    Failed,      // a read error, a folder, or no memory for it (nothing is kept)
    NotRegular,  // readRegularFile only: a pipe, a device or a folder, never opened
};

template <class Bytes>
struct WholeFile {
    ReadStatus status = ReadStatus::CannotOpen;
    Bytes bytes;
    bool ok() const { return status == ReadStatus::Read; }
};

// The whole file at path, read in binary. Bytes is std::string or
// std::vector<unsigned char>. A regular file is read into one allocation
// of its size, after checking that size against maxBytes (so a huge file
// is refused before any memory is taken); anything else (a pipe, a device)
// grows as it comes and is refused once it passes maxBytes. Never throws.
template <class Bytes = std::string>
[[nodiscard]] WholeFile<Bytes> readWholeFile(const std::string& path, std::size_t maxBytes = NoFileSizeLimit);

// What the program reads at start-up: the file at path (links followed)
// when it is a regular file of at most maxBytes. Anything else is refused
// before it is opened: opening a FIFO would wait for a writer for ever, and
// a device such as /dev/zero never ends.
[[nodiscard]] ReadStatus checkRegularFile(const std::string& path, std::size_t maxBytes);
[[nodiscard]] WholeFile<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);

// "is not a regular file", "is larger than 65536 bytes"... for a status that
// is not Read, after the file's name in a message.
std::string readProblemText(ReadStatus status, std::size_t maxBytes);

}  // namespace corvane
