// The node search: fail-hard negamax alpha-beta with a PV window scheme, a
// capture-only search at the horizon, the shared transposition table,
// killer and history ordering, late-move reductions and pruning, an
// eval-based pruning step with a verification search, capture extensions,
// draw rules, endgame database cut-offs and the periodic time/stop checks.
//
// Scores are from the side to move's view on the scale of search/score.h: a
// side without moves at distance d from the root scores lossIn(d); StopScore
// travels up unchanged.
#pragma once

#include "search/thread.h"

namespace corvane {

// Searches the position in thread.frames[ply - 1].board. move holds the move
// to try first on entry and the move that last raised alpha on return.
int searchNode(SearchThread& thread, int ply, int depth, int alpha, int beta, bool isPv, Move* move);
int captureSearch(SearchThread& thread, int ply, int alpha, int beta);

// History key of a move made from position: 0..511.
int historyKey(const Position& position, Move move);
// h + w - trunc(|w| * h / 16384), kept in 16 bits.
i16 historyUpdate(i16 entry, int weight);

}  // namespace corvane
