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
// The search owns the ply frames (nn/ply_frame.h); when it makes a move
// into a frame it calls setMoveEvalFields, and the evaluation calls
// updateAccumulator for the frame it scores. Nothing is computed until an
// evaluation needs it.
#pragma once

#include "nn/nets.h"
#include "nn/ply_frame.h"

namespace corvane {

// The accumulator of the child position reached by move from parent, from
// the parent's accumulator; net is the shareSource net. Equal to
// refreshAccumulator of the child, bit for bit. result may not alias
// parentAccumulator unless they are the same array.
void applyMoveToAccumulator(const Net& net, Move move, const Position& parent,
                            const i16* parentAccumulator, i16* result);

// Makes frames[ply]'s accumulator valid, from the earlier frames' where the
// shareSource did not change, else by a full refresh into scratch. Frame 0
// is never updated from a parent.
void updateAccumulator(const NetList& nets, PlyFrame* frames, int ply, NetScratch& scratch);

// The evaluation fields of a frame whose board was just made by move from
// the parent frame's board.
void setMoveEvalFields(const NetList& nets, const PlyFrame& parent, PlyFrame& child, Move move);

// The evaluation fields of a search's root frame: nothing chosen yet.
void resetRootEvalFields(PlyFrame& root);

// The net output of a position computed from scratch with the position's
// own net (the accumulator of its shareSource net), for tools and tests.
int evaluatePosition(const NetList& nets, const Position& board, NetScratch& scratch);

}  // namespace corvane
