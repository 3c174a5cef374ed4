#include "base/file.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace corvane {

template <class Bytes>
WholeFile<Bytes> readWholeFile(const std::string& path, std::size_t maxBytes) {
    WholeFile<Bytes> result;
    File file(path, "rb");
    if (!file) return result;
    result.status = ReadStatus::Failed;
    try {
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            const std::uintmax_t size = std::filesystem::file_size(path, error);
            if (!error && size > maxBytes) {
                result.status = ReadStatus::TooLarge;
                return result;
            }
            if (!error) result.bytes.reserve(static_cast<std::size_t>(size));
        }
        char buffer[1 << 16];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
            if (got > maxBytes - result.bytes.size()) {
                result.status = ReadStatus::TooLarge;
                Bytes().swap(result.bytes);
                return result;
            }
            result.bytes.insert(result.bytes.end(), buffer, buffer + got);
        }
        if (std::ferror(file.get())) {
            Bytes().swap(result.bytes);
            return result;
        }
    } catch (const std::bad_alloc&) {
        Bytes().swap(result.bytes);
        return result;
    } catch (const std::length_error&) {
        Bytes().swap(result.bytes);
        return result;
    }
    result.status = ReadStatus::Read;
    return result;
}

ReadStatus checkRegularFile(const std::string& path, std::size_t maxBytes) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return ReadStatus::CannotOpen;
    if (!std::filesystem::is_regular_file(status)) return ReadStatus::NotRegular;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return ReadStatus::Failed;
    return size > maxBytes ? ReadStatus::TooLarge : ReadStatus::Read;
}

WholeFile<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
    const ReadStatus status = checkRegularFile(path, maxBytes);
    if (status != ReadStatus::Read) return {status, {}};
    return readWholeFile(path, maxBytes);
}

std::string readProblemText(ReadStatus status, std::size_t maxBytes) {
    switch (status) {
    case ReadStatus::Read: return "was read";
    case ReadStatus::CannotOpen: return "cannot be opened";
    case ReadStatus::TooLarge: return "is larger than " + std::to_string(maxBytes) + " bytes";
    case ReadStatus::Failed: return "cannot be read";
    case ReadStatus::NotRegular: return "is not a regular file";
    }
    return "cannot be read";
}

template WholeFile<std::string> readWholeFile<std::string>(const std::string&, std::size_t);
template WholeFile<std::vector<unsigned char>> readWholeFile<std::vector<unsigned char>>(const std::string&,
                                                                                          std::size_t);

}  // namespace corvane

// ---------------------------------------------------------------------------
// AtomicFile

namespace corvane {

void (*atomicFileBeforeRename)() = nullptr;

namespace {

std::string systemMessage(int code) { return std::strerror(code != 0 ? code : EIO); }

int processId() {
#ifdef _WIN32
    return ::_getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// Numbers the temporaries of one process, so two writers never share one.
std::atomic<unsigned> temporaryCount{0};

constexpr std::string_view TemporaryMark = ".tmp.";
// Links followed from a target before it counts as a loop (as the system's
// own limit for a path).
constexpr int MaxLinkHops = 40;

#ifndef _WIN32
// Whether name is base + ".tmp.<process>.<n>"; the process number in pid.
bool isTemporaryOf(std::string_view name, std::string_view base, long& pid) {
    if (name.size() <= base.size() + TemporaryMark.size() || !name.starts_with(base)) return false;
    name.remove_prefix(base.size());
    if (!name.starts_with(TemporaryMark)) return false;
    name.remove_prefix(TemporaryMark.size());
    const std::size_t dot = name.find('.');
    if (dot == 0 || dot == std::string_view::npos || dot + 1 == name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i != dot && (name[i] < '0' || name[i] > '9')) return false;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dot, pid);
    return error == std::errc() && end == name.data() + dot && pid > 0;
}

// Removes the temporaries of base in folder that a killed process left: its
// process is gone and nothing holds the temporary's lock (a live writer
// holds it from creation until its rename).
void removeStaleTemporaries(const std::filesystem::path& folder, std::string_view base) {
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        long pid = 0;
        if (!isTemporaryOf(name, base, pid) || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
        const int fd = ::open(entry->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(entry->path().c_str());
        ::close(fd);
    }
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Some file systems cannot sync a folder; the rename has happened all
    // the same.
    (void)::fsync(fd);
    ::close(fd);
}
#endif

// Opens a new temporary file for path; the open descriptor, or -1 with
// errno set.
int createTemporary(const std::string& path, std::string& temporary) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        temporary = path + std::string(TemporaryMark) + std::to_string(processId()) + "." +
                    std::to_string(temporaryCount.fetch_add(1));
#ifdef _WIN32
        const int fd = ::_open(temporary.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                               _S_IREAD | _S_IWRITE);
#else
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

AtomicFile::AtomicFile(const std::string& target) : target_(target), path_(target) {
    namespace fs = std::filesystem;
    if (target.empty()) {
        error_ = systemMessage(ENOENT);
        return;
    }
    // A link is written through: the file renamed over is the one the link
    // leads to, and the link itself stays as it is. A link that leads
    // nowhere yet is followed link by link, each from its own folder, to the
    // name of the file to create. A link to a device or a pipe (/dev/stdout
    // is one, through /proc) is opened through the link.
    std::error_code error;
    fs::path real(target);
    if (fs::is_symlink(fs::symlink_status(real, error))) {
        const fs::file_status through = fs::status(real, error);
        if (fs::is_regular_file(through)) {
            const fs::path resolved = fs::canonical(real, error);
            if (!error) real = resolved;
        } else if (!fs::exists(through)) {
            for (int hops = 0; fs::is_symlink(fs::symlink_status(real, error)); ++hops) {
                if (hops == MaxLinkHops) {
                    error_ = systemMessage(ELOOP);
                    return;
                }
                const fs::path to = fs::read_symlink(real, error);
                if (error) {
                    error_ = error.message();
                    return;
                }
                real = to.is_absolute() ? to : real.parent_path() / to;
            }
        }
    }
    path_ = real.string();
    const fs::file_status status = fs::status(path_, error);
    if (fs::is_directory(status)) {
        error_ = systemMessage(EISDIR);
        return;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device or a pipe: there is no file to replace, only a stream.
#ifdef _WIN32
        stream_ = std::fopen(path_.c_str(), "wb");
        if (!stream_) error_ = systemMessage(errno);
#else
        // A pipe that nothing reads would hold a blocking open for ever:
        // opened without waiting, it fails at once (ENXIO) instead. The
        // writes then block as usual while a reader is slow.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error_ = systemMessage(errno);
            return;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        stream_ = ::fdopen(fd, "wb");
        if (!stream_) {
            error_ = systemMessage(errno);
            ::close(fd);
        }
#endif
        return;
    }
    const fs::path file(path_);
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
#ifndef _WIN32
    removeStaleTemporaries(folder, file.filename().string());
#endif
    const int fd = createTemporary(path_, temporary_);
    if (fd < 0) {
        error_ = systemMessage(errno);
        temporary_.clear();
        return;
    }
#ifdef _WIN32
    stream_ = ::_fdopen(fd, "wb");
    if (!stream_) {
        error_ = systemMessage(errno);
        ::_close(fd);
        removeTemporary();
    }
#else
    // The new file gets the old one's permissions and, where we may, its
    // owner.
    struct stat old {};
    if (::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        (void)::fchmod(fd, old.st_mode & 07777);
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        }
    }
    lockFd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockFd_ >= 0) (void)::flock(lockFd_, LOCK_EX | LOCK_NB);
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
        error_ = systemMessage(errno);
        ::close(fd);
        removeTemporary();
    }
#endif
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : target_(std::move(other.target_)),
      path_(std::move(other.path_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      error_(std::move(other.error_)),
      stream_(std::exchange(other.stream_, nullptr)),
      lockFd_(std::exchange(other.lockFd_, -1)),
      finished_(other.finished_) {}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        discard();
        target_ = std::move(other.target_);
        path_ = std::move(other.path_);
        temporary_ = std::exchange(other.temporary_, std::string());
        error_ = std::move(other.error_);
        stream_ = std::exchange(other.stream_, nullptr);
        lockFd_ = std::exchange(other.lockFd_, -1);
        finished_ = other.finished_;
    }
    return *this;
}

void AtomicFile::fail(int code) {
    if (error_.empty()) error_ = systemMessage(code);
}

void AtomicFile::removeTemporary() {
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    temporary_.clear();
#ifndef _WIN32
    if (lockFd_ >= 0) ::close(lockFd_);
#endif
    lockFd_ = -1;
}

bool AtomicFile::write(const void* data, std::size_t size) {
    if (!stream_) {
        fail(EBADF);
        return false;
    }
    if (size > 0 && std::fwrite(data, 1, size, stream_) != size) fail(errno);
    return error_.empty();
}

bool AtomicFile::finish() {
    if (finished_) return error_.empty();
    if (!stream_) {
        fail(EBADF);
        removeTemporary();
        return false;
    }
    finished_ = true;
    if (std::ferror(stream_)) fail(errno);
    if (error_.empty() && std::fflush(stream_) != 0) fail(errno);
#ifdef _WIN32
    if (error_.empty() && !temporary_.empty() && ::_commit(::_fileno(stream_)) != 0) fail(errno);
#else
    if (error_.empty() && !temporary_.empty() && ::fsync(::fileno(stream_)) != 0) fail(errno);
#endif
    if (std::fclose(std::exchange(stream_, nullptr)) != 0) fail(errno);
    if (!error_.empty()) removeTemporary();
    return error_.empty();
}

bool AtomicFile::commit() {
    if (!finish()) return false;
    if (temporary_.empty()) return true;  // written in place, or committed before
    if (atomicFileBeforeRename) atomicFileBeforeRename();
    std::error_code error;
    std::filesystem::rename(temporary_, path_, error);
    if (error) {
        error_ = error.message();
        removeTemporary();
        return false;
    }
    temporary_.clear();
    removeTemporary();  // releases the lock
#ifndef _WIN32
    const std::filesystem::path file(path_);
    syncFolder(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
#endif
    return true;
}

void AtomicFile::discard() {
    // A file dropped before its commit can no longer be committed.
    if (error_.empty() && (stream_ || !temporary_.empty())) error_ = "discarded";
    if (stream_) std::fclose(std::exchange(stream_, nullptr));
    finished_ = true;
    removeTemporary();
}

bool writeWholeFile(const std::string& path, std::string_view bytes, std::string* error) {
    AtomicFile file(path);
    const bool ok = file.write(bytes) && file.commit();
    if (!ok && error) *error = file.error();
    return ok;
}

bool writeWholeFile(const std::string& path, std::span<const unsigned char> bytes, std::string* error) {
    return writeWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

}  // namespace corvane
