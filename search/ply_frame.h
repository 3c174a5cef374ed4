// The per-ply record of a search thread. The node at ply p reads its
// position from frames[p-1].board, generates its moves into frames[p].moves
// and makes each move into frames[p].board (and its record into
// frames[p].moveIntoPly); frames[0].board is the root.
// The accumulator part is the net code's (nn/accumulator_frame.h): the
// search sets it up with setMoveEvalFields and resetRootEvalFields, and the
// evaluation brings it up to date when it asks a net.
#pragma once

#include "board/game.h"
#include "nn/accumulator_frame.h"

namespace corvane {

inline constexpr int MaxPvLength = MaxPly - 1;
// The deepest ply whose node still searches its moves: the node search
// goes to the capture search beyond it, and the capture search stops
// there, so that a line never runs past the last frame.
inline constexpr int LastFullPly = MaxPly - 2;

struct PlyFrame : AccumulatorFrame {
    MoveList moves;
    Move killer;         // last quiet move that cut off or was best here
    i32 historyKey;      // history key of the move currently searched here
    i32 pvLength;
    Move pv[MaxPvLength];
};

}  // namespace corvane
