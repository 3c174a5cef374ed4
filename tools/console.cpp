#include "tools/console.h"

#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace corvane {
namespace {

// Tools print from worker threads too (match, makedtw), so the first
// failure is kept with one atomic exchange.
std::atomic<int> firstError{0};

// Keeps the reason of the first failed write: later ones only repeat it.
void noteResult(bool failed, int code) {
    if (!failed) return;
    int none = 0;
    firstError.compare_exchange_strong(none, code ? code : -1);
}
void noteResult(bool failed) { noteResult(failed, errno); }

constexpr const char* BenchFileName = "bench.txt";
// The most the messages and an old bench.txt may take together.
constexpr std::size_t MaxBenchBytes = std::size_t{64} << 20;

// The messages of a run with no console, for bench.txt.
struct BenchOutput {
    std::mutex lock;
    bool active = false;
    bool overflowed = false;
    bool oldRead = false;
    std::string old;       // what bench.txt held before the run
    std::string messages;  // everything printed since
    std::size_t written = std::string::npos;  // the size of messages bench.txt has
};
BenchOutput bench;

std::vector<std::string>& commandWords() {
    static std::vector<std::string> words;
    return words;
}

// Whether fd is an open descriptor.
bool isOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Puts /dev/null on a closed standard descriptor.
void occupy(int fd, int flags) {
    if (isOpen(fd)) return;
    const int opened = open("/dev/null", flags);
    if (opened < 0 || opened == fd) return;
    dup2(opened, fd);
    close(opened);
}

// Whether bench.txt names the same file as a word of the command line.
bool benchIsACommandFile() {
    for (const std::string& word : commandWords()) {
        std::error_code error;
        if (std::filesystem::equivalent(BenchFileName, word, error)) return true;
    }
    return false;
}

// Writes the old bench.txt and the messages so far as bench.txt; records
// the failure when it cannot.
void writeBenchFile() {
    std::lock_guard<std::mutex> hold(bench.lock);
    if (!bench.active || bench.written == bench.messages.size()) return;
    namespace fs = std::filesystem;
    if (benchIsACommandFile()) {
        if (bench.written != 0) {
            std::fprintf(stderr, "corvane: no console to print to, and %s is one of the command's files: the "
                                 "report is not written there\n",
                         BenchFileName);
            bench.written = 0;  // said once
        }
        noteResult(true, -1);
        return;
    }
    if (!bench.oldRead) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(BenchFileName, error);
        if (fs::exists(status)) {
            const WholeFile<std::string> old = readRegularFile(BenchFileName, MaxBenchBytes);
            if (!old.ok()) {
                noteResult(true, old.status == ReadStatus::TooLarge ? EFBIG : -1);
                bench.active = false;
                return;
            }
            bench.old = old.bytes;
        }
        bench.oldRead = true;
    }
    std::string error;
    if (writeWholeFile(BenchFileName, bench.old + bench.messages, &error))
        bench.written = bench.messages.size();
    else
        noteResult(true, EIO);
}

void writeBenchFileAtExit() { writeBenchFile(); }

}  // namespace

void rememberCommandWords(int argc, char** argv) {
    std::vector<std::string>& words = commandWords();
    words.clear();
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
}

void attachConsole() {
    if (isOpen(1)) return;  // the caller's console or redirection
    occupy(0, O_RDONLY);
    occupy(2, O_WRONLY);
    // A shell's terminal is the console the tool was started from.
    const int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY);
    if (terminal >= 0) {
        if (terminal != 1) {
            dup2(terminal, 1);
            close(terminal);
        }
        printMessage("\n");
        return;
    }
    // No console at all: keep the messages for bench.txt, and hold
    // descriptor 1 so that no file the tool opens becomes its output.
    occupy(1, O_WRONLY);
    std::lock_guard<std::mutex> hold(bench.lock);
    if (bench.active) return;
    bench.active = true;
    std::atexit(writeBenchFileAtExit);
}

void printMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    {
        std::unique_lock<std::mutex> hold(bench.lock);
        if (bench.active) {
            char small[512];
            va_list copy;
            va_copy(copy, args);
            const int length = std::vsnprintf(small, sizeof small, format, copy);
            va_end(copy);
            if (length > 0) {
                std::string text(static_cast<std::size_t>(length), '\0');
                if (static_cast<std::size_t>(length) < sizeof small)
                    text.assign(small, static_cast<std::size_t>(length));
                else
                    std::vsnprintf(text.data(), text.size() + 1, format, args);
                if (bench.messages.size() + text.size() <= MaxBenchBytes)
                    bench.messages += text;
                else if (!bench.overflowed) {
                    bench.overflowed = true;
                    noteResult(true, EFBIG);
                }
            }
            va_end(args);
            return;
        }
    }
    errno = 0;
    noteResult(std::vfprintf(stdout, format, args) < 0);
    va_end(args);
}

void flushMessages() {
    {
        std::lock_guard<std::mutex> hold(bench.lock);
        if (bench.active) return;
    }
    errno = 0;
    noteResult(std::fflush(stdout) != 0);
}

int messageError() {
    bool toBench = false;
    {
        std::lock_guard<std::mutex> hold(bench.lock);
        toBench = bench.active;
    }
    if (toBench) {
        writeBenchFile();
    } else {
        flushMessages();
        noteResult(std::ferror(stdout) != 0);
    }
    return firstError.load();
}

}  // namespace corvane
