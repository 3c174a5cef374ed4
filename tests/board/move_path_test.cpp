// pathOf: the landing and captured squares decoded from generated moves,
// from a simple move up to the longest capture the board allows.
#include "board/move_path.h"
#include "board/movegen.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvane;

namespace {

struct PathCase {
    const char* name;
    const char* fen;
    int from;                    // PDN squares
    std::vector<int> landings;
    std::vector<int> captured;
    bool king;
};

const PathCase pathCases[] = {
    {"simple move", StartFen, 11, {15}, {}, false},
    {"single jump", "B:W14:B9.", 9, {18}, {14}, false},
    {"man's triple jump", "B:W6,15,24:B1.", 1, {10, 19, 28}, {6, 15, 24}, false},
    {"king jumping backwards", "B:W25,18:BK29.", 29, {22, 15}, {25, 18}, true},
    {"White king, longest capture", "W:WK8:B11,10,9,19,18,17,27,26,25.", 8,
     {15, 6, 13, 22, 15, 24, 31, 22, 29}, {11, 10, 9, 17, 18, 19, 27, 26, 25}, true},
    // Every square one capture can jump holds a piece: nine jumps, the bound.
    {"Black king, longest capture", "B:W11,10,9,19,18,17,27,26,25:BK8.", 8,
     {15, 22, 31, 24, 15, 6, 13, 22, 29}, {11, 18, 26, 27, 19, 10, 9, 17, 25}, true},
};

std::vector<int> squares(const u8* bits, int count) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(bitToSquare(bits[i]));
    return out;
}

}  // namespace

TEST(MovePath, DecodesTheLandingsAndCapturesOfGeneratedMoves) {
    for (const PathCase& c : pathCases) {
        SCOPED_TRACE(c.name);
        const Position p = test::positionFromFen(c.fen);
        MoveList list;
        generateMoves(list, p);
        // Exactly one generated move has the expected start and landings.
        int matches = 0;
        for (const Move m : list) {
            const MovePath path = pathOf(m);
            if (bitToSquare(path.from) != c.from || squares(path.landings, path.landingCount()) != c.landings)
                continue;
            ++matches;
            EXPECT_EQ(path.jumps, c.captured.size());
            EXPECT_EQ(path.jumps, jumpCount(m));
            EXPECT_EQ(squares(path.captured, path.jumps), c.captured);
            EXPECT_EQ(bitToSquare(path.to()), c.landings.back());
            EXPECT_EQ((p.kings & squareBit[path.from]) != 0, c.king);

            // makeMove agrees: the piece ends on to(), every captured
            // square is emptied, no other opponent is touched.
            Position after = p;
            makeMove(after, m);
            const u32 own = p.sideToMove == Black ? after.black : after.white;
            EXPECT_TRUE(own & squareBit[path.to()]);
            u32 capturedSet = 0;
            for (int j = 0; j < path.jumps; ++j) capturedSet |= squareBit[path.captured[j]];
            const u32 opponentsBefore = p.sideToMove == Black ? p.white : p.black;
            const u32 opponentsAfter = p.sideToMove == Black ? after.white : after.black;
            EXPECT_EQ(opponentsAfter, opponentsBefore & ~capturedSet);
        }
        EXPECT_EQ(matches, 1);
    }
}

// pathOf is usable at compile time: a single jump, 9x18 over 14.
static_assert(pathOf(static_cast<Move>(squareToBit(9) | squareToBit(18) << 5 | 1 << 10)).captured[0] ==
              squareToBit(14));
