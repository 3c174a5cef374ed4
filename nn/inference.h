// Net inference along the search: the first-layer accumulator of a ply,
// kept up to date lazily from the parent ply's with the move between them,
// and the forward pass from an accumulator to the net output.
//
// The accumulator of a position holds the first layer's outputs (16-bit,
// wrapping) of the position's shareSource net. A perspective net's
// accumulator has two halves of A values: half 1 sees the table-1 features
// (the pieces as they stand), half 2 the table-2 features (the board turned
// half a turn with colours exchanged). Net 0's accumulator has 192 values
// and includes the side to move.
//
// The caller owns the frames (nn/accumulator_frame.h); it makes a move into
// a frame with makeMove(frame.board, move, frame.moveIntoPly) and then calls
// setMoveEvalFields (resetRootEvalFields for the first frame of a line),
// and the evaluation calls updateAccumulator for the frame it scores.
// Nothing is computed until an evaluation needs it.
#pragma once

#include "nn/nets.h"
#include "nn/accumulator_frame.h"

#include <type_traits>

namespace corvane {

// The accumulator of the child position reached by a move from the parent,
// from the parent's accumulator and makeMove's record of the move; net is
// the shareSource net. Equal to refreshAccumulator of the child, bit for
// bit. result may not alias parentAccumulator unless they are the same
// array.
void applyMoveToAccumulator(const Net& net, const MoveEffect& move, const i16* parentAccumulator,
                            i16* result);

// The net whose first layer frame's accumulator holds (its shareSource);
// chooses frame's own net first when none is chosen yet.
const Net& accumulatorSource(const NetList& nets, AccumulatorFrame& frame);

// Makes frames[ply]'s accumulator valid, from the earlier frames' where the
// shareSource did not change, else by a full refresh into scratch. Frame 0
// is never updated from a parent. Frame is AccumulatorFrame or a record
// built on it (the search's ply frame).
template <class Frame>
void updateAccumulator(const NetList& nets, Frame* frames, int ply, NetScratch& scratch) {
    static_assert(std::is_base_of_v<AccumulatorFrame, Frame>);
    AccumulatorFrame& frame = frames[ply];
    if (frame.accumulatorValid) return;
    const Net& source = accumulatorSource(nets, frame);
    if (frame.sameShareSource && ply > 0) {
        updateAccumulator(nets, frames, ply - 1, scratch);
        const AccumulatorFrame& parent = frames[ply - 1];
        applyMoveToAccumulator(source, frame.moveIntoPly, parent.accumulator, frame.accumulator);
    } else {
        source.refreshAccumulator(frame.board, scratch, frame.accumulator);
    }
    frame.accumulatorValid = true;
}

// The evaluation fields of a frame whose board and moveIntoPly makeMove
// just wrote, from the parent frame's board.
void setMoveEvalFields(const NetList& nets, const AccumulatorFrame& parent, AccumulatorFrame& child);

// The evaluation fields of the first frame of a line (a search's root):
// nothing chosen yet.
void resetRootEvalFields(AccumulatorFrame& root);

// The net output of a position computed from scratch with the position's
// own net (the accumulator of its shareSource net), for tools and tests.
int evaluatePosition(const NetList& nets, const Position& board, NetScratch& scratch);

}  // namespace corvane
