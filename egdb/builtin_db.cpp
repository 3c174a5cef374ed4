// Loading the built-in tables from a database container.
#include "egdb/builtin_db.h"

#include "egdb/builtin_index.h"
#include "egdb/codec.h"
#include "egdb/container.h"
#include "base/file.h"
#include "resources/resources.h"

#include <atomic>
#include <memory>
#include <mutex>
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
    state.trice.reset();
    state.driver.reset();
    state.fromResource = fromResource;
    state.loaded = true;
}

// Decodes the three entries of container into tables; true when each
// filled its table exactly (a shorter image would leave the rest of the
// table reading as draws). Entries that decoded stay even when another did
// not.
bool decodeBuiltinTables(BuiltinTables& tables, std::span<const u8> container) {
    if (container.empty()) return false;
    struct Target {
        const char* name;
        std::span<u8> table;
        std::size_t imageBytes;
    };
    const Target targets[3] = {{"2pc.cdb", {tables.table2, WldTable2Bytes}, WldTable2Bytes},
                               {"3pc.cdb", {tables.table3, WldTable3Bytes}, WldTable3Bytes},
                               {"4pc.cdb", {tables.table4.get(), WldTable4Bytes}, WldTable4ImageBytes}};
    DbDecodeBuffers buffers;
    bool complete = true;
    for (const Target& t : targets) {
        std::size_t imageBytes = 0;
        if (extractDbEntry(container.data(), container.size(), t.name, t.table, &buffers, &imageBytes) != 1 ||
            imageBytes != t.imageBytes)
            complete = false;
    }
    return complete;
}

// The pair tables the probe reads, built once for the process before any
// table is loaded (thread-safe: a static's initialisation).
void ensurePairTables() {
    static const bool built = (buildPairTables(), true);
    static_cast<void>(built);
}

// The program's own tables as decoded in the background: filled once and
// never written since, so a later engine's start-up shares them as they
// are. ownTablesFilled is set by the worker when they came out whole.
std::mutex ownTablesMutex;
std::shared_ptr<const BuiltinTables> ownTables;
std::atomic<bool> ownTablesFilled{false};

}  // namespace

void loadBuiltinDbFromContainer(EndgameDbState& state, std::span<const u8> container, bool fromResource) {
    describeBuiltinTables(state, fromResource);
    ensurePairTables();
    std::shared_ptr<BuiltinTables> tables = makeBuiltinTables();
    state.loaded = tables && decodeBuiltinTables(*tables, container);
    state.builtin = std::move(tables);
}

namespace {

// Loads from the bytes of the user's container file when they hold whole
// tables, from the program's own container otherwise.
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
    containerProblem.clear();
    loadBuiltinDbFromFileBytes(state, readContainerFile(containerFile));
}

void startBuiltinDbLoad(EndgameDbState& state, const char* containerFile) {
    static_cast<void>(waitForBuiltinTables());  // one fill at a time
    containerProblem.clear();
    const std::vector<u8> file = readContainerFile(containerFile);
    const std::span<const u8> resource = findResource("BUILTIN_DATABASE");
    const std::lock_guard<std::mutex> lock(ownTablesMutex);
    if (file.empty() && !resource.empty() && ownTablesFilled && ownTables) {
        describeBuiltinTables(state, true);
        state.builtin = ownTables;
        return;
    }
    std::shared_ptr<BuiltinTables> tables = file.empty() && !resource.empty() ? makeBuiltinTables() : nullptr;
    if (!tables) {
        // A user's container is decoded at once, so that a broken one is
        // found (and the program's own tables put in its place) before the
        // engine report is made.
        loadBuiltinDbFromFileBytes(state, file);
        return;
    }
    // The program's own container: the state is that of a complete load;
    // the worker fills the tables.
    describeBuiltinTables(state, true);
    ensurePairTables();
    ownTablesFilled = false;
    ownTables = tables;
    state.builtin = tables;
    fillBuiltinTablesInBackground([tables, resource] {
        const bool complete = decodeBuiltinTables(*tables, resource);
        ownTablesFilled = complete;
        return complete;
    });
}

void finishBuiltinDbLoad(EndgameDbState& state) {
    if (!waitForBuiltinTables() && state.kind == DbKind::Builtin) state.loaded = false;
}

}  // namespace corvane
