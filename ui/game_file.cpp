/*
 * Reads a game file into memory under a size limit and puts a failed read into words for the user.
 * The POSIX reader opens, checks and reads through one descriptor, while the Windows one leaves
 * the work to the base file helpers. Either way the caller gets a GameFile and must look at its
 * status before using bytes. gameFileProblem then needs the same path and limit, because it prints
 * them.
 */
#include "ui/game_file.h"

#include <cerrno>
#include <cstring>
#include <new>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {

#ifndef _WIN32
namespace {

// Each phrase must fit after "it is" in gameFileProblem's NotRegular message.
const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

GameFile readGameFile(const std::string& path, std::size_t limit) {
    GameFile result;
    // O_NOCTTY keeps a terminal opened by its path from becoming the process's controlling
    // terminal; O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        // The status stays at its default, CannotOpen.
        result.why = std::strerror(errno);
        return result;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        result.status = ReadStatus::Failed;
        result.why = std::strerror(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.status = ReadStatus::NotRegular;
        result.why = kindOf(info.st_mode);
        return result;
    }
    // The sign is tested before the cast, which would turn a negative size into a huge one.
    // Passing here also bounds the reserve below by limit.
    if (info.st_size < 0 || std::uintmax_t(info.st_size) > limit) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    // A regular file never makes a read wait for a writer; the flag is
    // dropped so a slow disk's read is not cut short.
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags != -1) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    try {
        result.bytes.reserve(std::size_t(info.st_size));
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
            if (got == 0) break;
            if (got < 0) {
                // A signal interrupted the read before any data came, so it is simply tried again.
                if (errno == EINTR) continue;
                result.status = ReadStatus::Failed;
                result.why = std::strerror(errno);
                std::string().swap(result.bytes);
                return result;
            }
            // A file that grows while it is read still stops at the limit.
            if (std::size_t(got) > limit - result.bytes.size()) {
                // The subtraction can't wrap, as bytes never exceeds limit. With a limit of 100000
                // and 65536 bytes held, 34464 more fit and a read of 40000 ends here.
                result.status = ReadStatus::TooLarge;
                // Swapping with an empty string also gives back the reserved memory.
                std::string().swap(result.bytes);
                return result;
            }
            result.bytes.append(buffer, std::size_t(got));
        }
    } catch (const std::bad_alloc&) {
        // Either the reserve or an append can end up here.
        result.status = ReadStatus::Failed;
        result.why = "not enough memory";
        std::string().swap(result.bytes);
        return result;
    }
    result.status = ReadStatus::Read;
    return result;
}

#else

// Only NotRegular sets why here, so other failures get gameFileProblem's message without a reason.
GameFile readGameFile(const std::string& path, std::size_t limit) {
    GameFile result;
    result.status = checkRegularFile(path, limit);
    if (result.status == ReadStatus::NotRegular) result.why = "not a regular file";
    if (result.status != ReadStatus::Read) return result;
    WholeFile<std::string> whole = readWholeFile(path, limit);
    result.status = whole.status;
    result.bytes = std::move(whole.bytes);
    return result;
}

#endif

std::string gameFileProblem(const std::string& path, const GameFile& file, std::size_t limit) {
    switch (file.status) {
    case ReadStatus::Read: return "";
    case ReadStatus::TooLarge:
        // The shift gives whole mebibytes, rounded down: 67108864 prints as 64.
        return "The file " + path + " is too large to be a game (more than " + std::to_string(limit >> 20) + " MB).";
    case ReadStatus::NotRegular:
        return "Can't open " + path + ": it is " + file.why + ", not a file on disk; only a game file can be opened.";
    case ReadStatus::CannotOpen:
    case ReadStatus::Failed: break;
    }
    return "Couldn't read the game file " + path + (file.why.empty() ? "." : " (" + file.why + ").");
}

}  // namespace corvane
