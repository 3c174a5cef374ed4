// Loading the built-in tables from a database container.
#include "egdb/builtin_db.h"

#include "egdb/builtin_index.h"
#include "egdb/codec.h"
#include "egdb/container.h"
#include "resources/resources.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace corvane {
namespace {

// The whole file, or nothing when it is not a regular file, cannot be
// opened or is larger than any container the loader could use (a folder or
// a huge sparse file must not size the buffer); a short read keeps the bytes
// read. Never throws.
std::vector<u8> readWholeFile(const char* path) {
    std::vector<u8> bytes;
    if (!path) return bytes;
    std::error_code error;
    const std::filesystem::path name(path);
    if (!std::filesystem::is_regular_file(name, error) || error) return bytes;
    const std::uintmax_t size = std::filesystem::file_size(name, error);
    if (error || size == 0 || size > DbMaxContainerBytes) return bytes;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return bytes;
    bytes.resize(static_cast<std::size_t>(size));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

// The state of the built-in tables once loaded: limits 4/2/2.
void describeBuiltinTables(EndgameDbState& state, bool fromResource) {
    state.maxPieces = 4;
    state.maxWhitePieces = 2;
    state.maxBlackPieces = 2;
    state.kind = DbKind::Builtin;
    state.driver = nullptr;
    state.fromResource = fromResource;
    state.loaded = true;
}

}  // namespace

void loadBuiltinDbFromContainer(EndgameDbState& state, std::span<const u8> container, bool fromResource) {
    describeBuiltinTables(state, fromResource);
    buildPairTables();
    resetBuiltinTables();
    if (container.empty()) {
        state.loaded = false;
        return;
    }
    // Each image must fill its table exactly: a shorter one would leave the
    // rest of the table reading as draws.
    struct Target {
        const char* name;
        std::span<u8> table;
        std::size_t imageBytes;
    };
    const Target targets[3] = {{"2pc.cdb", {WldTable2, WldTable2Bytes}, WldTable2Bytes},
                               {"3pc.cdb", {WldTable3, WldTable3Bytes}, WldTable3Bytes},
                               {"4pc.cdb", {WldTable4.get(), WldTable4Bytes}, WldTable4ImageBytes}};
    DbDecodeBuffers buffers;
    for (const Target& t : targets) {
        std::size_t imageBytes = 0;
        if (extractDbEntry(container.data(), container.size(), t.name, t.table, &buffers, &imageBytes) != 1 ||
            imageBytes != t.imageBytes)
            state.loaded = false;
    }
}

void loadBuiltinDb(EndgameDbState& state, const char* containerFile) {
    static_cast<void>(waitForBuiltinTables());  // a background fill must not write over us
    const std::vector<u8> file = readWholeFile(containerFile);
    if (!file.empty()) {
        loadBuiltinDbFromContainer(state, file, false);
        if (state.loaded) return;
        // A damaged file is not used at all: the program's own tables
        // replace whatever it left in them.
    }
    loadBuiltinDbFromContainer(state, findResource("BUILTIN_DATABASE"), true);
}

void startBuiltinDbLoad(EndgameDbState& state, const char* containerFile) {
    static_cast<void>(waitForBuiltinTables());
    const std::vector<u8> file = readWholeFile(containerFile);
    const std::span<const u8> resource = findResource("BUILTIN_DATABASE");
    if (!file.empty() || resource.empty()) {
        // A user's container is decoded at once, so that a broken one is
        // found (and the program's own tables put in its place) before the
        // engine report is made.
        loadBuiltinDb(state, containerFile);
        return;
    }
    // The program's own container: the state is that of a complete load;
    // the worker fills the tables.
    describeBuiltinTables(state, true);
    fillBuiltinTablesInBackground([resource] {
        EndgameDbState filled;
        loadBuiltinDbFromContainer(filled, resource, true);
        return filled.loaded;
    });
}

void finishBuiltinDbLoad(EndgameDbState& state) {
    if (!waitForBuiltinTables() && state.kind == DbKind::Builtin) state.loaded = false;
}

}  // namespace corvane
