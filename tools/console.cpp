#include "tools/console.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace corvane {
namespace {

// Tools print from worker threads too (match, makedtw), so the first
// failure is kept with one atomic exchange.
std::atomic<int> firstError{0};

// Keeps the reason of the first failed write: later ones only repeat it.
void noteResult(bool failed) {
    if (!failed) return;
    int none = 0;
    firstError.compare_exchange_strong(none, errno ? errno : -1);
}

}  // namespace

void attachConsole() {
    struct stat info {};
    if (fstat(1, &info) == 0) {
        const auto type = info.st_mode & S_IFMT;
        if (type == S_IFREG || type == S_IFIFO || type == S_IFCHR) return;
#ifdef S_IFSOCK
        if (type == S_IFSOCK) return;
#endif
    }
    if (!std::freopen("bench.txt", "w", stdout)) {
        // Nowhere to print: the tool still runs, its output is lost.
    }
}

void printMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    errno = 0;
    noteResult(std::vfprintf(stdout, format, args) < 0);
    va_end(args);
}

void flushMessages() {
    errno = 0;
    noteResult(std::fflush(stdout) != 0);
}

int messageError() {
    flushMessages();
    noteResult(std::ferror(stdout) != 0);
    return firstError.load();
}

}  // namespace corvane
