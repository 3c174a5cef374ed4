// What a move did to the position: the record makeMove fills as it applies
// the move. The net update (nn/inference.h) reads the pieces it removes and
// adds from it, and the window animates a capture jump by jump with it, so
// neither works out again from the parent position which piece moved, what
// it took or whether it was crowned.
//
// A plain value of 24 bytes, written in place by makeMove (the search keeps
// one per ply in its frames); only the first captureCount entries of the
// two arrays are written.
#pragma once

#include "board/move_path.h"

namespace corvane {

struct MoveEffect {
    u8 from;            // bit index of the start square
    u8 to;              // bit index of the square where the move ends
    u8 moved;           // the piece code that stood on from
    u8 arrived;         // the piece code now on to: moved, or its king when a man was crowned
    u8 captureCount;    // pieces captured, 0 for a simple move
    bool irreversible;  // a man moved or a piece was taken: the reversible plies restart
    u8 capturedSquares[MaxJumps];  // bit indices of the pieces taken, in jump order
    u8 capturedPieces[MaxJumps];   // the piece code that stood on each
};
static_assert(sizeof(MoveEffect) == 24);

// The side whose piece a piece code names (codes as in board/position.h:
// Black's are odd, White's even).
constexpr Colour colourOf(int pieceCode) { return (pieceCode & 1) ? Black : White; }

// The board partway through a capture, for showing it one jump at a time:
// before with the first jumps (1 <= jumps <= captureCount) of the move
// whose effect is given made, the piece standing on landing (that jump's
// landing square, from pathOf) as it set out, not yet crowned, and the
// side to move unchanged.
Position partwayThrough(const Position& before, const MoveEffect& effect, int jumps, int landing);

}  // namespace corvane
