// Selection of the active endgame database.
#include "egdb/select.h"

#include "egdb/builtin_db.h"
#include "egdb/builtin_index.h"
#include "egdb/driver.h"
#include "egdb/dtw.h"
#include "egdb/trice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

namespace corvane {

// Decides which endgame database an EndgameDbState holds: an outside driver's, the distance-to-win
// set or the built-in tables. useDbFolder tries one named folder and keeps the current database if
// that fails, while selectEndgameDb works from the settings, closes first and can fall back to the
// built-in tables. Both set dbInitialized and clear dbReselect, so after a successful useDbFolder
// the next selectEndgameDb returns at once. Storing a path with setDbPath does not itself ask for
// a reselection.
bool setDbPath(DbSettings& settings, std::string_view path) {
    if (path.size() > MaxDbPathLength) return false;
    settings.dbPath = path;
    return true;
}

namespace {

// The null for other kinds makes useDbFolder refuse the folder before it opens anything.
const char* driverKindName(int kind) {
    switch (kind) {
    case EgdbKingsrow:
    case EgdbKingsrow2: return "Kingsrow";
    case EgdbChinook: return "Chinook";
    case EgdbCake: return "Cake";
    default: return nullptr;
    }
}

// Whether folder holds anything of a distance-to-win set (a file of the
// set or makedtw's checksum list), so that a broken set is told apart from
// a folder that is not a database at all.
bool holdsTriceFiles(const std::string& folder) {
    // With an error_code, exists returns false on a failure instead of throwing, so an unreadable
    // folder counts as holding no files.
    std::error_code error;
    if (std::filesystem::exists(folder + "/" + DtwManifestName, error)) return true;
    for (int k = 0; k < TriceFileCount; ++k)
        if (std::filesystem::exists(folder + "/" + triceLayout(k).fileName, error)) return true;
    return false;
}

// A driver handle closed with its last holder; empty when it did not open.
std::shared_ptr<EgdbDriver> openDriver(int pieces, int cacheMb, const char* folder) {
    EgdbDriver* handle = egdbOpen(pieces, cacheMb, folder);
    // A shared_ptr built from a null pointer with a deleter still runs that deleter, so a failed
    // open returns before egdbClose is attached.
    if (!handle) return nullptr;
    return std::shared_ptr<EgdbDriver>(handle, egdbClose);
}

// Makes an open driver the state's database.
void useDriver(EndgameDbState& state, std::shared_ptr<EgdbDriver> handle, int pieces, int perSide) {
    // Only the driver handle is replaced here, so callers run closeEndgameDb first to release the
    // other kinds.
    state.driver = std::move(handle);
    state.kind = DbKind::Driver;
    state.maxPieces = pieces;
    state.maxWhitePieces = perSide;
    state.maxBlackPieces = perSide;
    state.fromResource = false;
    state.loaded = true;
}

std::string describeDb(const EndgameDbState& state) {
    // closeEndgameDb leaves kind as it was, so loaded must be tested before kind means anything.
    if (!state.loaded) return "no endgame database";
    switch (state.kind) {
    case DbKind::Trice: return "the 6-piece distance-to-win set";
    case DbKind::Driver: return "the driver's " + std::to_string(state.maxPieces) + "-piece database";
    case DbKind::Builtin: break;
    }
    return "the built-in 4-piece tables";
}

}  // namespace

// Each check that can fail comes before closeEndgameDb, so a refused folder leaves state and
// settings as they were, with the reason in result.text.
DbFolderResult useDbFolder(EndgameDbState& state, DbSettings& settings, std::string_view folderName) {
    DbFolderResult result;
    if (folderName.empty()) {
        result.text = "no folder given";
        return result;
    }
    if (folderName.size() > MaxDbPathLength) {
        result.text = "the folder name is longer than " + std::to_string(MaxDbPathLength) + " characters";
        return result;
    }
    const std::string folder(folderName);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    if (!std::filesystem::exists(status)) {
        result.text = "no such folder";
        return result;
    }
    if (!std::filesystem::is_directory(status)) {
        result.text = "it is not a folder";
        return result;
    }

    int kind = 0;
    int maxPieces = 0;
    if (egdbIdentify(folder.c_str(), kind, maxPieces) == 0) {
        const char* name = driverKindName(kind);
        if (!name) {
            result.text = "the outside driver finds a database of a kind this program does not read (kind " +
                          std::to_string(kind) + ")";
            return result;
        }
        // The smaller limit wins: a database of 8 pieces with maxDbPieces at 6 is opened for 6.
        const int pieces = std::min(maxPieces, static_cast<int>(settings.maxDbPieces));
        // Opened before the database in use is closed, so that a failure
        // leaves it in place.
        std::shared_ptr<EgdbDriver> handle = openDriver(pieces, 64, folder.c_str());
        if (!handle) {
            result.text = std::string("the outside driver recognises a ") + name +
                          " database there but cannot open it";
            return result;
        }
        closeEndgameDb(state);
        useDriver(state, std::move(handle), pieces, kind == EgdbKingsrow || kind == EgdbKingsrow2 ? 5 : 4);
    } else {
        std::string problem;
        // The set is read completely into a local pointer before the old database is closed, for
        // the same reason as the driver handle above.
        TriceSetPtr set = readTriceSet(folder, problem);
        if (!set) {
            result.text = holdsTriceFiles(folder)
                              ? "distance-to-win files not used : " + problem
                              : "no endgame database there: neither the 81 distance-to-win files (db_02_(0K1C_0K1C) "
                                "... db_06_(3K0C_3K0C), made by makedtw) nor a database the outside driver "
                                "recognises";
            return result;
        }
        closeEndgameDb(state);
        useTriceSet(state, std::move(set));
    }
    // The settings are brought into line with what was just opened; 64 repeats the cache size
    // given to openDriver.
    settings.dbPath = folder;
    settings.enableWld = 1;
    settings.dbMegabytes = 64;
    settings.dbInitialized = true;
    settings.dbReselect = false;
    result.used = true;
    result.text = describeDb(state);
    return result;
}

// Either function can serve as selectEndgameDb's pause; noPause keeps the status text but drops
// the wait.
void pauseForReader(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }
void noPause(int) {}

// Fills only an empty state and does not ask the outside driver. The settings are const here, so
// dbInitialized stays unset and a later selectEndgameDb still makes its full selection.
void openDefaultDb(EndgameDbState& state, const DbSettings& settings) {
    if (settings.enableWld == 0 || state.loaded) return;
    loadTriceDb(state, settings.dbPath);
    if (!state.loaded) startBuiltinDbLoad(state, settings.containerFile.c_str());
}

void closeEndgameDb(EndgameDbState& state) {
    // A load begun by startBuiltinDbLoad is finished before the pointers are dropped.
    finishBuiltinDbLoad(state);
    state.builtin.reset();
    state.trice.reset();
    state.driver.reset();
    state.loaded = false;
}

void selectEndgameDb(EndgameDbState& state, DbSettings& settings, int ttSizeMb, std::string& status,
                     DbPause pause) {
    // The flags change before any work is done, so a failed selection is not repeated on each
    // call, only when dbReselect is set again.
    if (settings.dbInitialized && !settings.dbReselect) return;
    settings.dbInitialized = true;
    settings.dbReselect = false;

    // Closing comes before the enableWld test, so switching databases off also releases the one in
    // use.
    closeEndgameDb(state);
    if (settings.enableWld == 0) return;
    if (settings.dbPath.empty()) {
        loadBuiltinDb(state, settings.containerFile.c_str());
        return;
    }

    int kind = 0;
    int maxPieces = 0;
    const char* folder = settings.dbPath.c_str();
    // Nonzero means the driver recognises nothing there. The distance-to-win set is tried next,
    // then the built-in tables, and the message and pause come only when both fail.
    if (egdbIdentify(folder, kind, maxPieces) != 0) {
        status = "Initializing Trice db...";
        loadTriceDb(state, settings.dbPath);
        if (state.loaded) return;
        loadBuiltinDb(state, settings.containerFile.c_str());
        if (state.loaded) return;
        status = "Cannot find endgame database files.";
        pause(5);
        return;
    }
    const int pieces = std::min(maxPieces, static_cast<int>(settings.maxDbPieces));

    // All formats take the same three ints in the same order, because one snprintf call below
    // serves them all.
    const char* format;
    int perSide;
    switch (kind) {
    case EgdbKingsrow:
    case EgdbKingsrow2:
        format = "Wait for db init; Kingsrow db, %d pieces, %d mb cache, %d mb hashtable ...";
        perSide = 5;
        break;
    case EgdbChinook:
        format = "Wait for db init; Chinook db, %d pieces, %d mb cache, %d mb hashtable ...";
        perSide = 4;
        break;
    case EgdbCake:
        format = "Wait for db init; Cake db, %d pieces, %d mb cache, %d mb hashtable ...";
        perSide = 4;
        break;
    default: return;  // a kind we do not read: nothing loaded
    }
    char text[1024];
    std::snprintf(text, sizeof text, format, pieces, static_cast<int>(settings.dbMegabytes), ttSizeMb);
    // Set before the open, so the text is in place while the driver initialises.
    status = text;

    if (std::shared_ptr<EgdbDriver> handle = openDriver(pieces, settings.dbMegabytes, folder)) {
        useDriver(state, std::move(handle), pieces, perSide);
        return;
    }
    // The status is built after this load because state.loaded decides whether the second sentence
    // is added.
    loadBuiltinDb(state, settings.containerFile.c_str());
    status = std::string("Cannot open endgame db driver.") + (state.loaded ? " Using the 4-piece database." : "");
    pause(5);
}

}  // namespace corvane
