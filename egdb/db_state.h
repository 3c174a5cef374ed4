// An engine's endgame database selection: which database answers, its
// limits and the tables it reads. Each engine holds its own; the selection
// code (egdb/select.h) fills it, everyone else only reads it.
//
// The tables behind a selection are filled once and never written again,
// and shared between the selections that use them: closing or changing one
// engine's database only drops its own references, so another engine (the
// window runs two) goes on reading the tables it holds.
#pragma once

#include "board/position.h"

#include <memory>

namespace corvane {

struct EgdbDriver;     // handle of the outside driver library (egdb/driver.h)
struct BuiltinTables;  // the built-in 2-4 piece tables (egdb/builtin_index.h)
struct TriceSet;       // the distance-to-win files (egdb/trice.h)

// Which database answers: the built-in 2-4 piece tables, the Trice
// distance-to-win files or a database opened through the outside driver.
enum class DbKind : i32 { Builtin = 0, Trice = 1, Driver = 2 };

struct EndgameDbState {
    i32 maxPieces = 0;       // largest total piece count the database answers
    i32 maxWhitePieces = 0;  // largest White piece count
    i32 maxBlackPieces = 0;  // largest Black piece count
    DbKind kind = DbKind::Builtin;
    bool loaded = false;
    bool fromResource = false;  // built-in tables taken from the executable itself
    // The tables of the kind in use (the others are empty). A driver handle
    // is closed when its last holder lets it go.
    std::shared_ptr<const BuiltinTables> builtin;
    std::shared_ptr<const TriceSet> trice;
    std::shared_ptr<EgdbDriver> driver;
};

}  // namespace corvane
