// Selection of the active endgame database.
#include "egdb/select.h"

#include "egdb/builtin_db.h"
#include "egdb/builtin_index.h"
#include "egdb/driver.h"
#include "egdb/trice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace corvane {

// Keeps at most one database active in the EndgameDbState. A selection closes the current one,
// then goes by dbPath: empty means the built-in tables, a folder the driver identifies goes to the
// driver, and any other folder is tried as a Trice set with the built-in tables as fallback.
// openDefaultDb is the quiet start-up route, which never asks the driver and leaves the selection
// flags alone, so the first selectEndgameDb call still runs in full.
bool setDbPath(DbSettings& settings, std::string_view path) {
    if (path.size() > MaxDbPathLength) return false;
    settings.dbPath = path;
    return true;
}

bool openDbFolder(EndgameDbState& state, DbSettings& settings, std::string_view folder, int ttSizeMb,
                  std::string& status, DbPause pause) {
    if (!setDbPath(settings, folder)) return false;
    settings.enableWld = 1;
    settings.dbMegabytes = 64;
    // Without this, selectEndgameDb would return at once when a selection has already been made.
    settings.dbReselect = true;
    selectEndgameDb(state, settings, ttSizeMb, status, pause);
    // True means only that the path was accepted; state.loaded tells whether a database opened.
    return true;
}

void pauseForReader(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }
void noPause(int) {}

void openDefaultDb(EndgameDbState& state, const DbSettings& settings) {
    if (settings.enableWld == 0 || state.loaded) return;
    loadTriceDb(state, settings.dbPath);
    if (!state.loaded) startBuiltinDbLoad(state, settings.containerFile.c_str());
}

void closeEndgameDb(EndgameDbState& state) {
    // Comes before loaded is tested, because a load begun by openDefaultDb may still be under way.
    finishBuiltinDbLoad(state);
    if (!state.loaded) return;
    switch (state.kind) {
    case DbKind::Driver:
        if (state.driver) {
            egdbClose(state.driver);
            state.driver = nullptr;
        }
        break;
    case DbKind::Trice: releaseTriceDb(); break;
    case DbKind::Builtin: releaseBuiltinTable4(); break;
    }
    state.loaded = false;
}

void selectEndgameDb(EndgameDbState& state, DbSettings& settings, int ttSizeMb, std::string& status,
                     DbPause pause) {
    if (settings.dbInitialized && !settings.dbReselect) return;
    // Set before the outcome is known, so a failed selection is not repeated until dbReselect is
    // set.
    settings.dbInitialized = true;
    settings.dbReselect = false;

    // Closing before the enableWld test lets a reselection with databases off unload the active
    // one.
    closeEndgameDb(state);
    if (settings.enableWld == 0) return;
    if (settings.dbPath.empty()) {
        loadBuiltinDb(state, settings.containerFile.c_str());
        return;
    }

    int kind = 0;
    int maxPieces = 0;
    const char* folder = settings.dbPath.c_str();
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
    // An 8-piece set with maxDbPieces 10 opens with 8 pieces; with maxDbPieces 6 it opens with 6.
    const int pieces = std::min(maxPieces, static_cast<int>(settings.maxDbPieces));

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
    // One call serves every kind because each format takes the same three ints in the same order.
    std::snprintf(text, sizeof text, format, pieces, static_cast<int>(settings.dbMegabytes), ttSizeMb);
    status = text;

    if (EgdbDriver* handle = egdbOpen(pieces, settings.dbMegabytes, folder)) {
        state.driver = handle;
        state.kind = DbKind::Driver;
        state.maxPieces = pieces;
        state.maxWhitePieces = perSide;
        state.maxBlackPieces = perSide;
        state.fromResource = false;
        state.loaded = true;
        return;
    }
    // Loaded before the text is built, since the wording depends on state.loaded.
    loadBuiltinDb(state, settings.containerFile.c_str());
    status = std::string("Cannot open endgame db driver.") + (state.loaded ? " Using the 4-piece database." : "");
    pause(5);
}

}  // namespace corvane
