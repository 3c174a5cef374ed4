// The per-ply accumulator record of a line of play. A caller keeps an array
// of these (or of records built on one, as the search's ply frames are):
// the record at index k holds the position k plies into the line and the
// first-layer accumulator of that position, brought up to date lazily from
// the record before it by the net code (nn/inference.h).
#pragma once

#include "board/move_effect.h"

namespace corvane {

struct AccumulatorFrame {
    Position board;      // the position of this ply
    // makeMove's record of the move that made board, written by makeMove in
    // place; kept beside board, which makeMove writes at the same time.
    MoveEffect moveIntoPly;

    // netIndex is selectNet of board (-1 not chosen yet); sameShareSource
    // tells that this ply's net has the same shareSource as the previous
    // ply's, so the accumulator can be updated from that one with
    // moveIntoPly instead of being rebuilt.
    i16* accumulator;    // accumulatorSize values, 64-byte aligned, owned by the caller
    i32 accumulatorSize;
    i32 netIndex;
    bool accumulatorValid;
    bool sameShareSource;
};

}  // namespace corvane
