// Loading the outside driver library and calling it.
#include "egdb/driver.h"

#include "base/platform.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <climits>
#include <string>

namespace corvane {
namespace {

using IdentifyFn = int (*)(const char* folder, int* kind, int* maxPieces);
using OpenFn = EgdbDriver* (*)(int options, int pieces, int cacheMb, const char* folder,
                               void (*message)(char* text));

// The system's loader calls, and the folder of the running program.
#ifdef _WIN32
constexpr const char* LibraryName = "egdb64.dll";

void* openLibrary(const char* path) { return reinterpret_cast<void*>(LoadLibraryA(path)); }
void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
std::string executablePath() {
    char exe[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // A result equal to MAX_PATH means the path was cut to fit, so it counts as a failure like 0
    // does.
    return n > 0 && n < MAX_PATH ? std::string(exe, n) : std::string();
}
#else
constexpr const char* LibraryName = "libegdb64.so";

// RTLD_NOW makes a library with unresolved functions fail here instead of at its first call;
// RTLD_LOCAL keeps its symbols from resolving those of libraries loaded later.
void* openLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
std::string executablePath() {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink adds no terminating zero, so the string takes its length from n.
    return n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
}
#endif

// Once tried is set, a null identify or open records a failed load.
struct Library {
    bool tried = false;
    void* handle = nullptr;
    IdentifyFn identify = nullptr;
    OpenFn open = nullptr;
    std::string path;  // empty: the default search
};

Library library;

std::string besideExecutable() {
    const std::string path = executablePath();
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return {};
    // Keeping the separator turns "/opt/app/engine" into "/opt/app/libegdb64.so".
    return path.substr(0, slash + 1) + LibraryName;
}

void unload() {
    if (library.handle) closeLibrary(library.handle);
    library.handle = nullptr;
    library.identify = nullptr;
    library.open = nullptr;
    library.tried = false;
}

// Loads the library on first use; later calls answer from the first try.
bool ensureLoaded() {
    if (library.tried) return library.identify && library.open;
    // Set before the attempt, so a failed load is remembered and not repeated on each call until
    // unload clears it.
    library.tried = true;
    void* handle = nullptr;
    // An explicit path has no fallback: if it fails to load, the default places are not searched.
    if (!library.path.empty()) {
        handle = openLibrary(library.path.c_str());
    } else {
        handle = openLibrary(LibraryName);
        if (!handle) {
            const std::string beside = besideExecutable();
            if (!beside.empty()) handle = openLibrary(beside.c_str());
        }
    }
    if (!handle) return false;
    // Stored before the symbols are checked, so unload can still close a library that lacks one of
    // them.
    library.handle = handle;
    library.identify = reinterpret_cast<IdentifyFn>(findSymbol(handle, "egdb_identify"));
    library.open = reinterpret_cast<OpenFn>(findSymbol(handle, "egdb_open"));
    return library.identify && library.open;
}

void ignoreMessage(char*) {}

}  // namespace

// Handles from egdbOpen carry function pointers into the library, so close them before calling
// this.
void setEgdbLibraryPath(const char* path) {
    unload();
    library.path = path ? path : "";
}

bool egdbLibraryAvailable() { return ensureLoaded(); }

int egdbIdentify(const char* folder, int& kind, int& maxPieces) {
    kind = 0;
    maxPieces = 0;
    if (!ensureLoaded()) return 1;
    // The driver writes to locals, so the caller sees zeros unless the result is 0.
    int k = 0;
    int pieces = 0;
    const int result = library.identify(folder, &k, &pieces);
    if (result == 0) {
        kind = k;
        maxPieces = pieces;
    }
    return result;
}

EgdbDriver* egdbOpen(int pieces, int cacheMb, const char* folder) {
    if (!ensureLoaded()) return nullptr;
    return library.open(1, pieces, cacheMb, folder, ignoreMessage);
}

int egdbLookup(EgdbDriver* handle, const Position& p, int flag) {
    // 0 lies outside the results 1 to 3, so callers read it as no answer.
    if (!handle || !handle->lookup) return 0;
    // kings covers both colours, so each side is masked with it: black 0110 with kings 0100 gives
    // men 0010 and kings 0100.
    EgdbPosition position{p.black & ~p.kings, p.black & p.kings, p.white & ~p.kings, p.white & p.kings};
    return handle->lookup(handle, &position, p.sideToMove == White ? 1 : 0, flag);
}

void egdbClose(EgdbDriver* handle) {
    if (handle && handle->close) handle->close(handle);
}

}  // namespace corvane
