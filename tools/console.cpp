#include "tools/console.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>

namespace corvane {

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
    std::vfprintf(stdout, format, args);
    va_end(args);
}

}  // namespace corvane
