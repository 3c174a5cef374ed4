// The one question every user asks an endgame database: what is a
// position worth for its side to move. The search, the evaluation, the
// game adjudication, the analysis and the engine library all ask it here
// and turn the answer into what they need (a score, a game result, a mark).
#pragma once

#include "egdb/db_state.h"

namespace corvane {

// What is known of a position, for its side to move.
enum class Outcome : u8 { Unknown, Win, Draw, Loss };

struct DbAnswer {
    Outcome outcome = Outcome::Unknown;
    // With a win or a loss: the plies to the end of the game when the
    // database knows them (the distance-to-win set), otherwise -1.
    int plies = -1;

    bool operator==(const DbAnswer&) const = default;
};

// The answer of the selection's database for position. The caller has
// asked databaseCovers (search/evaluate.h) whether the database may be
// asked. driverFlag goes to the outside driver's lookup (the others have no
// use for it).
DbAnswer probe(const EndgameDbState& db, const Position& position, int driverFlag = 0);

}  // namespace corvane
