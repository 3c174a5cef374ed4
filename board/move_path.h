// The squares a move passes through, decoded from the move word in one place.
//
// A move word (board/move.h) keeps a capture as its start, its first landing
// and the directions of the later jumps. forEachJump is the one walk over
// those directions: makeMove calls it directly (no array, nothing stored)
// and keeps what the move did in its record (board/move_effect.h), and
// pathOf collects the same walk into a MovePath value for everyone who
// needs the landings (move text, PDN, the window, the engine library's
// move records, the tests).
//
// The bound: a capture has at most MaxJumps = 9 jumps. A jump lands two rows
// from where it started, so every landing of one capture lies in rows of
// one parity and every square it jumps in rows of the other. A square can be
// jumped only when both ends of one of its diagonals are on the board, which
// leaves three squares in each of rows 1, 3, 5 and three in each of rows 2,
// 4, 6; a captured piece cannot be jumped twice, so one capture takes at
// most nine. The move word holds the directions of exactly nine jumps.
// Both facts are checked below.
#pragma once

#include <cassert>

#include "board/move.h"

namespace corvane {

inline constexpr int MaxJumps = 9;

// The direction of a jump from its start and landing squares (a jump
// changes the bit index by jumpDelta[direction]).
constexpr Direction jumpDirection(int from, int land) {
    // Indexed by the change of bit index plus 9.
    constexpr Direction byDelta[19] = {DownLeft, UpRight, DownRight, UpRight, UpRight, UpRight, UpRight,
                                       UpRight,  UpRight, UpRight,   UpRight, UpRight, UpRight, UpRight,
                                       UpRight,  UpRight, UpLeft,    UpRight, UpRight};
    return byDelta[land - from + 9];
}

// The direction of a capture's first jump.
constexpr Direction firstJumpDirection(Move m) { return jumpDirection(moveFrom(m), moveTo(m)); }

// Calls jump(over, land) for each jump of a capture, in order: over is the
// square jumped, land the square the piece lands on. Calls nothing for a
// simple move. m must be a move generateMoves made (every move of a game
// record is one), so its walk stays on the board and ends by MaxJumps.
template <typename JumpFunction>
constexpr void forEachJump(Move m, JumpFunction&& jump) {
    const int jumps = jumpCount(m);
    assert(jumps <= MaxJumps);
    if (jumps == 0) return;
    int at = moveFrom(m);
    Direction direction = firstJumpDirection(m);
    for (int j = 0; j < jumps; ++j) {
        if (j > 0) direction = laterJumpDirection(m, j);
        const int land = at + jumpDelta[direction];
        jump(static_cast<int>(neighbourTable[direction][at]), land);
        at = land;
    }
}

// A move's start, landing squares and captured squares, as bit indices.
struct MovePath {
    u8 from = 0;
    u8 jumps = 0;                 // 0 for a simple move
    u8 landings[MaxJumps] = {};   // a simple move's destination, or each jump's landing in order
    u8 captured[MaxJumps] = {};   // the squares jumped, in jump order (jumps of them)

    constexpr int landingCount() const { return jumps ? jumps : 1; }
    // The square where the piece ends its move.
    constexpr int to() const { return landings[landingCount() - 1]; }
};

constexpr MovePath pathOf(Move m) {
    MovePath path;
    path.from = static_cast<u8>(moveFrom(m));
    path.landings[0] = static_cast<u8>(moveTo(m));
    forEachJump(m, [&path](int over, int land) {
        path.captured[path.jumps] = static_cast<u8>(over);
        path.landings[path.jumps] = static_cast<u8>(land);
        ++path.jumps;
    });
    return path;
}

namespace move_path_detail {

// The most squares one capture can jump: the jumpable squares (both ends of
// one of their diagonals on the board) counted separately in odd and even
// rows, the larger count.
constexpr int mostJumpableInOneParity() {
    int count[2] = {0, 0};
    for (int b = 0; b < 32; ++b)
        for (int d = 0; d < 2; ++d)
            if (neighbourTable[d][b] != 33 && neighbourTable[d + 2][b] != 33) {
                ++count[(b / 4) % 2];
                break;
            }
    return count[0] > count[1] ? count[0] : count[1];
}

// Every jump on the board changes the bit index by jumpDelta[direction],
// and firstJumpDirection finds its direction back.
constexpr bool jumpsFollowTheirDelta() {
    for (const Direction d : AllDirections)
        for (int b = 0; b < 32; ++b) {
            const int land = jumpTarget(d, b);
            if (land == 33) continue;
            if (land != b + jumpDelta[d]) return false;
            if (firstJumpDirection(static_cast<Move>(b | land << 5 | 1 << 10)) != d) return false;
        }
    return true;
}

}  // namespace move_path_detail

static_assert(move_path_detail::mostJumpableInOneParity() == MaxJumps);
static_assert(move_path_detail::jumpsFollowTheirDelta());
// The jump count field (4 bits at bit 10) and the later jumps' direction
// fields (2 bits each from bit 15) hold MaxJumps jumps.
static_assert(MaxJumps <= 15 && 15 + 2 * (MaxJumps - 1) <= 32);

}  // namespace corvane
