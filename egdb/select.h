// Choosing the active endgame database: the built-in 2-4 piece tables, the
// Trice files or a database opened through the outside driver. Owns the
// database settings and the texts of the selection; the result always lands
// in an EndgameDbState.
#pragma once

#include "egdb/builtin_db.h"
#include "egdb/db_state.h"

#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::size_t MaxDbPathLength = 259;

// An engine's database settings (the window never changes them) and the
// selection flags.
struct DbSettings {
    std::string dbPath = "db_dtw";  // Trice files and driver databases
    std::string containerFile = DbOverrideFile;  // a container that replaces the built-in tables
    i32 enableWld = 1;              // 0: no endgame database at all
    i32 dbMegabytes = 2048;         // driver cache in megabytes
    i32 maxDbPieces = 10;           // most pieces a driver database is opened with
    bool dbInitialized = false;
    bool dbReselect = false;
};

// Sets dbPath; false (and no change) for a path of 260 characters or more.
bool setDbPath(DbSettings& settings, std::string_view path);

// Waits so that a reader can see a failure text. The program passes
// pauseForReader (5 seconds); callers without a reader may pass noPause.
using DbPause = void (*)(int seconds);
void pauseForReader(int seconds);
void noPause(int seconds);

// Engine start-up: when databases are enabled and none is loaded, the Trice
// set from dbPath, else the built-in tables (the program's own decoded in
// the background: see startBuiltinDbLoad). Reports nothing.
void openDefaultDb(EndgameDbState& state, const DbSettings& settings);

// Closes this state's database: it lets its tables and driver handle go
// (they are freed with their last holder, so another engine's selection
// keeps answering) and clears loaded.
void closeEndgameDb(EndgameDbState& state);

// Closes the active database and opens the one dbPath names, writing what
// happened into status (overwritten; left as it was when nothing is said).
// Does nothing when already initialised and no reselection was asked for.
// ttSizeMb is the transposition table size shown in the driver's text.
void selectEndgameDb(EndgameDbState& state, DbSettings& settings, int ttSizeMb, std::string& status,
                     DbPause pause = pauseForReader);

// What useDbFolder did with a folder.
struct DbFolderResult {
    bool used = false;  // the folder's database is now the one in use
    // Used: what is in use now ("the 6-piece distance-to-win set"). Not
    // used: why, in words ("it is not a folder", "no endgame database
    // there: ..."); the database in use stays as it was.
    std::string text;
};

// Makes the database in folder the one in use, as a tool's --db and the
// engine library's dbpath setting do: the outside driver's database when
// the driver recognises the folder, else the 81 distance-to-win files
// (readTriceSet). Databases are switched on with a 64 MB driver cache and
// dbPath becomes the folder. A folder that cannot be used changes nothing:
// the database in use, its tables and dbPath stay.
DbFolderResult useDbFolder(EndgameDbState& state, DbSettings& settings, std::string_view folder);

}  // namespace corvane
