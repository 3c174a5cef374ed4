// The per-ply record of a search thread. The node at ply p reads its
// position from frames[p-1].board, generates its moves into frames[p].moves
// and makes each move into frames[p].board; frames[0].board is the root.
// The search owns the frames; the net code reads and writes the evaluation
// fields to bring accumulators up to date lazily along the current line.
#pragma once

#include "board/move.h"

namespace corvane {

inline constexpr int MaxPly = 121;    // frames per search thread
inline constexpr int MaxPvLength = 120;

struct PlyFrame {
    MoveList moves;
    Position board;      // position after the move currently searched here
    Move killer;         // last quiet move that cut off or was best here
    i32 historyKey;      // history key of the move currently searched here
    i32 pvLength;
    Move pv[MaxPvLength];

    // Evaluation fields. netIndex is selectNet of board (-1 not chosen yet);
    // sameShareSource tells that this ply's net has the same shareSource as
    // the parent ply's, so the accumulator can be updated from the parent's
    // with moveIntoPly instead of being rebuilt.
    i16* accumulator;    // accumulatorSize values, 64-byte aligned, owned by the thread
    i32 accumulatorSize;
    i32 netIndex;
    bool accumulatorValid;
    bool sameShareSource;
    Move moveIntoPly;
};

}  // namespace corvane
