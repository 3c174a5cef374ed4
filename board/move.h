// The move word, the move list and the board geometry tables.
//
// Move word (32 bits, 0 = NoMove), compared as a whole everywhere:
//
//   31     22 21 20 19       15 14 13  10 9     5 4     0
//  +---------+-----+-----------+--+------+-------+-------+
//  |    0    | dir | jump dirs |0 | jumps|  to   | from  |
//  +---------+-----+-----------+--+------+-------+-------+
//
//  from   bit index of the start square
//  to     simple move: destination; capture: landing square of the 1st jump
//  jumps  0 for a simple move, else the number of jumps
//  dir    simple move only: the direction of the step
//  jump dirs  capture only: direction of jump 2 at bits 15-16, of jump 3 at
//         17-18, and so on: nine jumps fit, the most one capture can make
//
// board/move_path.h decodes the landing and captured squares (pathOf).
#pragma once

#include "board/position.h"

namespace corvane {

using Move = u32;
inline constexpr Move NoMove = 0;

constexpr int moveFrom(Move m) { return m & 31; }
constexpr int moveTo(Move m) { return (m >> 5) & 31; }
constexpr int jumpCount(Move m) { return (m >> 10) & 15; }
constexpr bool isCapture(Move m) { return jumpCount(m) != 0; }
// The four diagonals, named as the board is drawn in board/position.h
// (White's home row at the top, bit indices growing to the right): a jump
// UpRight adds 9 to the bit index, UpLeft 7, DownLeft -9, DownRight -7.
// UpRight and UpLeft are Black's forward directions, DownLeft and DownRight
// White's; d and d + 2 are the two ends of one diagonal. The values are the
// move word's direction codes.
enum Direction : u8 { UpRight = 0, UpLeft = 1, DownLeft = 2, DownRight = 3 };
inline constexpr Direction AllDirections[4] = {UpRight, UpLeft, DownLeft, DownRight};

// Direction of jump k (k >= 1; jump 0's direction follows from from/to).
constexpr Direction laterJumpDirection(Move m, int k) {
    return static_cast<Direction>((m >> (15 + 2 * (k - 1))) & 3);
}

// The capture m with its first jumps kept and a jump in direction d after
// them (jumps >= 1): a multi-jump entered landing by landing grows so.
constexpr Move withNextJump(Move m, int jumps, Direction d) {
    const int shift = 15 + 2 * (jumps - 1);
    const Move kept = m & ((Move{1} << shift) - 1) & ~(Move{15} << 10);
    return kept | Move(d) << shift | Move(jumps + 1) << 10;
}

// neighbourTable[d][b]: the neighbour of bit b in direction d, 33 off board.
inline constexpr u8 neighbourTable[4][32] = {
    {4, 5, 6, 7, 9, 10, 11, 33, 12, 13, 14, 15, 17, 18, 19, 33,
     20, 21, 22, 23, 25, 26, 27, 33, 28, 29, 30, 31, 33, 33, 33, 33},
    {33, 4, 5, 6, 8, 9, 10, 11, 33, 12, 13, 14, 16, 17, 18, 19,
     33, 20, 21, 22, 24, 25, 26, 27, 33, 28, 29, 30, 33, 33, 33, 33},
    {33, 33, 33, 33, 0, 1, 2, 3, 33, 4, 5, 6, 8, 9, 10, 11,
     33, 12, 13, 14, 16, 17, 18, 19, 33, 20, 21, 22, 24, 25, 26, 27},
    {33, 33, 33, 33, 1, 2, 3, 33, 4, 5, 6, 7, 9, 10, 11, 33,
     12, 13, 14, 15, 17, 18, 19, 33, 20, 21, 22, 23, 25, 26, 27, 33},
};

// Change of bit index over a two-square jump in each direction.
inline constexpr int jumpDelta[4] = {9, 7, -9, -7};

// The landing square of a two-square jump, 33 when it leaves the board.
constexpr u8 jumpTarget(Direction direction, int bit) {
    const int over = neighbourTable[direction][bit];
    return over == 33 ? 33 : neighbourTable[direction][over];
}

// The legal moves of a position in generation order. At most 128 are kept;
// a move found when the list is full is dropped.
struct MoveList {
    static constexpr int Capacity = 128;
    i32 count;
    i32 captureCount;  // equals count for a list of captures, else 0
    u32 scratch;       // the capture path under construction
    Move moves[Capacity];

    const Move* begin() const { return moves; }
    const Move* end() const { return moves + count; }
};

}  // namespace corvane
