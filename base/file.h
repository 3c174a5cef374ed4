// Files: an owner of a C stream that closes it on every way out, one
// reader that brings a whole file into memory, and the one way the program
// writes a file (AtomicFile, writeWholeFile).
#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <span>
#include <string>
#include <string_view>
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

// The one way the program writes a file. The bytes go to a temporary file
// in the target's folder, named "<target>.tmp.<process>.<n>"; commit()
// flushes it, syncs it to the disk, renames it over the target and syncs
// the folder, so the target is at every moment either the old file whole or
// the new file whole. On any failure (a full disk, a file size limit, a
// write error) and when the object is dropped without a commit, the
// temporary file is removed and the old file is left as it was. A
// temporary left behind by a process that was killed is harmless (no
// reader looks at that name) and is removed by the next write of the same
// target once its process is gone.
//
// Writers that stream (many records, games as they finish) write through
// get() or write() and commit at the end; writers of several files that
// belong together finish() them all first, then commit each, so that no
// rename happens before every file is safely on the disk.
//
// A target that is a symbolic link is written through the link: the
// temporary goes beside the file the link leads to (followed link by link,
// each from its own folder) and is renamed over that file, so the link is
// kept, also when its file does not exist yet (it is then created); a link
// into a folder that does not exist fails as that path would, and a loop of
// links is refused. A target that exists and is not a regular file (a
// device, a pipe) is written in place, as there is nothing to rename over;
// a pipe that nothing reads fails at once ("No such device or address")
// instead of waiting for a reader; a folder is refused. The permissions (and, where allowed, the owner) of
// an existing target are kept.
class AtomicFile {
public:
    AtomicFile() = default;
    explicit AtomicFile(const std::string& target);
    ~AtomicFile() { discard(); }
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Open, and no write has failed so far.
    explicit operator bool() const { return stream_ != nullptr && error_.empty(); }
    // The stream to write to (null when it could not be opened).
    std::FILE* get() const { return stream_; }
    // Writes bytes; false (and the error kept) when not all were written.
    bool write(const void* data, std::size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }

    // Flushes the bytes, syncs them to the disk and closes the temporary;
    // true when they are all safely there. commit() does this itself.
    [[nodiscard]] bool finish();
    // Puts the new file in place of the target; true when it is there. On
    // false the target is as it was and the temporary is gone.
    [[nodiscard]] bool commit();
    // Drops the new bytes: the temporary is closed and removed, the target
    // left as it was.
    void discard();

    const std::string& target() const { return target_; }
    // Why opening, a write or the commit failed, in the system's words
    // ("No space left on device"); empty while all is well.
    const std::string& error() const { return error_; }

private:
    void fail(int code);
    void removeTemporary();
    std::string target_;     // the name the caller gave
    std::string path_;       // the file renamed over: the target, or where its link points
    std::string temporary_;  // empty when writing in place or once renamed or removed
    std::string error_;
    std::FILE* stream_ = nullptr;
    int lockFd_ = -1;  // holds the temporary's lock until it is renamed or removed
    bool finished_ = false;
};

// Writes bytes as the whole file at path through an AtomicFile; false when
// it could not be written, with the reason in *error when given.
[[nodiscard]] bool writeWholeFile(const std::string& path, std::string_view bytes, std::string* error = nullptr);
[[nodiscard]] bool writeWholeFile(const std::string& path, std::span<const unsigned char> bytes,
                                  std::string* error = nullptr);

// For tests: called by commit() after the temporary is on the disk and
// before it is renamed over the target.
extern void (*atomicFileBeforeRename)();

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
