// The state of the active endgame database, shared by the search, the
// evaluation and the tools. One instance lives in the engine context; the
// selection code (egdb/select.h) fills it, everyone else only reads it.
#pragma once

#include "board/position.h"

namespace corvane {

struct EgdbDriver;  // handle of the outside driver library (egdb/driver.h)

// Which database answers: the built-in 2-4 piece tables, the Trice
// distance-to-win files or a database opened through the outside driver.
enum class DbKind : i32 { Builtin = 0, Trice = 1, Driver = 2 };

// Values of the built-in tables, always in absolute colours.
enum DbValue : int { DbDraw = 0, DbBlackWins = 1, DbWhiteWins = 2, DbUnknown = 3 };

struct EndgameDbState {
    i32 maxPieces = 0;       // largest total piece count the database answers
    i32 maxWhitePieces = 0;  // largest White piece count
    i32 maxBlackPieces = 0;  // largest Black piece count
    DbKind kind = DbKind::Builtin;
    bool loaded = false;
    bool fromResource = false;     // built-in tables taken from the executable itself
    EgdbDriver* driver = nullptr;  // open driver handle, only with DbKind::Driver
};

}  // namespace corvane
