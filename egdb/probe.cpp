// One answer type for the three kinds of database.
#include "egdb/probe.h"

#include "egdb/builtin_index.h"
#include "egdb/driver.h"
#include "egdb/trice.h"

namespace corvane {

// Turns the answer of whichever database db.kind names into one Outcome for the side to move.
// Built-in answers name a colour, so they are compared with sideToMove: a white win with Black to
// move gives Loss. Distance-to-win answers pass through unchanged, driver results map one to one,
// and other values become Unknown.
DbAnswer probe(const EndgameDbState& db, const Position& position, int driverFlag) {
    switch (db.kind) {
    case DbKind::Builtin: {
        // The built-in tables answer in colours.
        const int value = probeBuiltinDb(db.builtin.get(), position);
        if (value == DbDraw) return {Outcome::Draw};
        if (value != DbWhiteWins && value != DbBlackWins) return {};
        return {(value == DbWhiteWins) == (position.sideToMove == White) ? Outcome::Win : Outcome::Loss};
    }
    case DbKind::Trice: return probeTriceDb(db.trice.get(), position);
    case DbKind::Driver:
        switch (egdbLookup(db.driver.get(), position, driverFlag)) {
        case EgdbWin: return {Outcome::Win};
        case EgdbLoss: return {Outcome::Loss};
        case EgdbDraw: return {Outcome::Draw};
        default: return {};
        }
    }
    return {};
}

}  // namespace corvane
