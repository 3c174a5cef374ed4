// The game record: a start position and the moves played from it, with a
// score per move. The engine context owns the one record of the window's
// game; the tools and the PDN reader fill records of their own.
#pragma once

#include "board/move.h"

namespace corvane {

inline constexpr int MaxGameMoves = 2047;  // moves a record can hold
// Plies a search can follow from its root: the frames of a search thread.
inline constexpr int MaxPly = 121;
// Room for the hashes of a whole game and of a search line beyond it (the
// node at ply p writes index game length + p, p up to MaxPly + 1).
inline constexpr int HashHistorySize = MaxGameMoves + MaxPly + 2;
static_assert(HashHistorySize == 2170);
inline constexpr i16 NoEval = -9999;       // no score known for the move

struct GameRecord {
    Position start;                    // position before the first move
    Move moves[MaxGameMoves + 1];      // the entry after the last move is 0
    i16 evals[MaxGameMoves + 1];       // NoEval when none is known
    i32 ply;                           // moves from start that lead to the current position
    u64 hashHistory[HashHistorySize];  // hash before each move (replayGame)

    // Appends move at ply with its score (clamped to +/-32000; NoEval when
    // none is known) and moves ply past it, ending the record there. A full
    // record (MaxGameMoves moves) takes nothing and returns false: every
    // writer of a record goes through here, so none writes past the end.
    bool append(Move move, int evaluation = NoEval);
    // Takes back the move before ply; false at the start.
    bool takeBack();
};

// Copies the record's start into position and applies its moves in order,
// writing the hash of the position before each move into hashes[i]. Stops at
// the first zero move or after game.ply moves, and sets game.ply to the
// number of moves applied.
void replayGame(GameRecord& game, Position& position, u64* hashes);

}  // namespace corvane
