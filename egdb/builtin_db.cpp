// Loading the built-in tables from a database container.
#include "egdb/builtin_db.h"

#include "egdb/builtin_index.h"
#include "egdb/codec.h"
#include "egdb/container.h"
#include "base/file.h"
#include "resources/resources.h"

#include <atomic>
#include <string>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace corvane {
namespace {

std::string containerProblem;

// The whole container file, or nothing when there is no name, or it is not
// a regular file (opening a pipe could wait for ever), cannot be read or is
// larger than any container the loader could use (a huge file must not
// size the buffer). Why a file of that name is not read goes to
// containerProblem; a missing file is not a problem.
std::vector<u8> readContainerFile(const char* path) {
    if (!path || !*path) return {};
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return {};
    if (std::filesystem::is_directory(status)) {
        containerProblem = "it is a folder";
        return {};
    }
    if (!std::filesystem::is_regular_file(status)) {
        containerProblem = "it is not a regular file (a pipe or a device)";
        return {};
    }
    WholeFile file = readWholeFile<std::vector<u8>>(path, DbMaxContainerBytes);
    if (file.status == ReadStatus::TooLarge)
        containerProblem = "it is larger than " + std::to_string(DbMaxContainerBytes) + " bytes";
    else if (!file.ok())
        containerProblem = "it cannot be read";
    else if (file.bytes.empty())
        containerProblem = "it is empty";
    return std::move(file.bytes);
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

namespace {

// The tables hold the program's own container, filled in the background
// and not written since: a later engine's start-up takes them as they are.
std::atomic<bool> ownTablesFilled{false};

}  // namespace

void loadBuiltinDbFromContainer(EndgameDbState& state, std::span<const u8> container, bool fromResource) {
    ownTablesFilled = false;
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

namespace {

// Loads from the bytes of the user's container file when they hold whole
// tables, from the program's own container otherwise. The caller has waited
// for any background fill.
void loadBuiltinDbFromFileBytes(EndgameDbState& state, std::span<const u8> file) {
    if (!file.empty()) {
        loadBuiltinDbFromContainer(state, file, false);
        if (state.loaded) return;
        containerProblem = "its entries 2pc.cdb, 3pc.cdb and 4pc.cdb do not all decode to whole tables";
        // A damaged file is not used at all: the program's own tables
        // replace whatever it left in them.
    }
    loadBuiltinDbFromContainer(state, findResource("BUILTIN_DATABASE"), true);
}

}  // namespace

const std::string& builtinDbProblem() { return containerProblem; }

void loadBuiltinDb(EndgameDbState& state, const char* containerFile) {
    static_cast<void>(waitForBuiltinTables());  // a background fill must not write over us
    containerProblem.clear();
    loadBuiltinDbFromFileBytes(state, readContainerFile(containerFile));
}

void startBuiltinDbLoad(EndgameDbState& state, const char* containerFile) {
    static_cast<void>(waitForBuiltinTables());
    containerProblem.clear();
    const std::vector<u8> file = readContainerFile(containerFile);
    const std::span<const u8> resource = findResource("BUILTIN_DATABASE");
    if (file.empty() && !resource.empty() && ownTablesFilled && WldTable4) {
        describeBuiltinTables(state, true);
        return;
    }
    if (!file.empty() || resource.empty()) {
        // A user's container is decoded at once, so that a broken one is
        // found (and the program's own tables put in its place) before the
        // engine report is made.
        loadBuiltinDbFromFileBytes(state, file);
        return;
    }
    // The program's own container: the state is that of a complete load;
    // the worker fills the tables.
    describeBuiltinTables(state, true);
    fillBuiltinTablesInBackground([resource] {
        EndgameDbState filled;
        loadBuiltinDbFromContainer(filled, resource, true);
        ownTablesFilled = filled.loaded;
        return filled.loaded;
    });
}

void finishBuiltinDbLoad(EndgameDbState& state) {
    if (!waitForBuiltinTables() && state.kind == DbKind::Builtin) state.loaded = false;
}

}  // namespace corvane
