#include "board/game.h"
#include "board/move_path.h"
#include "board/movegen.h"
#include "board/perft.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

using namespace corvane;

TEST(Perft, PublishedCountsFromTheStart) {
    const u64 expected[] = {7, 49, 302, 1469, 7361, 36768, 179740, 845931, 3963680};
    Position p;
    setStartPosition(p);
    for (int depth = 1; depth <= 9; ++depth) {
        EXPECT_EQ(perft(p, depth), expected[depth - 1]) << "depth " << depth;
        if (depth <= 6) {
            // Both forms of the call must give the same totals. This one stops at depth 6, where
            // the total is 36768 rather than the 3963680 of depth 9.
            EXPECT_EQ(perft(p, depth, false), expected[depth - 1]) << "depth " << depth;
        }
    }
}

namespace {

// Walks the move tree and checks every position reached against a fresh
// recomputation: hash, empty set, counts, disjoint colours, kings on pieces,
// the bulk move count against the generated list, and makeMove's record of
// the move against the positions before and after it.
// Counts the kinds of moves seen so the test knows it covered them.
struct Coverage {
    u64 nodes = 0, kingSteps = 0, crownings = 0, multiJumps = 0, kingCaptures = 0;
    u64 simpleMoves = 0, singleJumps = 0, crowningCaptures = 0;
};

// The record names the piece that left its start, the piece on its final
// square, and each piece taken as the position before had them, in the
// move word's jump order; taking those pieces off the board before and
// putting the arrived piece down gives the board after, square for square.
void expectRecordMatches(const Position& before, const Position& after, Move m, const MoveEffect& e) {
    const MovePath path = pathOf(m);
    ASSERT_EQ(e.from, path.from);
    ASSERT_EQ(e.to, path.to());
    ASSERT_EQ(e.moved, pieceCode(before, e.from));
    ASSERT_EQ(e.arrived, pieceCode(after, e.to));
    ASSERT_EQ(colourOf(e.moved), before.sideToMove);
    const bool crowned = e.moved <= WhiteMan && (squareBit[e.to] & CrowningRows);
    ASSERT_EQ(e.arrived, e.moved + (crowned ? 4 : 0));
    ASSERT_EQ(e.captureCount, path.jumps);
    ASSERT_EQ(e.irreversible, e.captureCount > 0 || e.moved <= WhiteMan);
    ASSERT_EQ(after.reversiblePlies, e.irreversible ? 0 : before.reversiblePlies + 1);

    Position rebuilt = before;
    auto take = [&rebuilt](int bit) {
        rebuilt.black &= ~squareBit[bit];
        rebuilt.white &= ~squareBit[bit];
        rebuilt.kings &= ~squareBit[bit];
    };
    take(e.from);
    for (int j = 0; j < e.captureCount; ++j) {
        ASSERT_EQ(e.capturedSquares[j], path.captured[j]) << "jump " << j;
        ASSERT_EQ(e.capturedPieces[j], pieceCode(before, e.capturedSquares[j])) << "jump " << j;
        ASSERT_EQ(colourOf(e.capturedPieces[j]), opponentOf(before.sideToMove)) << "jump " << j;
        take(e.capturedSquares[j]);
    }
    (colourOf(e.arrived) == Black ? rebuilt.black : rebuilt.white) |= squareBit[e.to];
    if (e.arrived >= BlackKing) rebuilt.kings |= squareBit[e.to];
    ASSERT_EQ(rebuilt.black, after.black);
    ASSERT_EQ(rebuilt.white, after.white);
    ASSERT_EQ(rebuilt.kings, after.kings);
}

void walk(const Position& p, int depth, Coverage& seen) {
    ++seen.nodes;
    if (depth == 0) return;
    MoveList list;
    generateMoves(list, p);
    ASSERT_EQ(countMoves(p), list.count);
    for (Move m : list) {
        Position q = p;
        const bool king = p.kings & squareBit[moveFrom(m)];
        const int opponentsBefore = p.sideToMove == Black ? p.whiteCount : p.blackCount;
        const MoveEffect effect = makeMove(q, m);
        ASSERT_EQ(q.hash, computeHash(q));
        ASSERT_EQ(q.empty, ~(q.black | q.white));
        ASSERT_EQ(q.black & q.white, 0u);
        ASSERT_EQ(q.kings & ~(q.black | q.white), 0u);
        ASSERT_EQ(q.blackCount, std::popcount(q.black));
        ASSERT_EQ(q.whiteCount, std::popcount(q.white));
        ASSERT_EQ(q.sideToMove, opponentOf(p.sideToMove));
        const int opponentsAfter = p.sideToMove == Black ? q.whiteCount : q.blackCount;
        ASSERT_EQ(opponentsBefore - opponentsAfter, jumpCount(m));
        ASSERT_EQ(p.sideToMove == Black ? q.blackCount : q.whiteCount,
                  p.sideToMove == Black ? p.blackCount : p.whiteCount);
        ASSERT_EQ(effect.irreversible, !(king && !isCapture(m)));
        expectRecordMatches(p, q, m, effect);
        if (::testing::Test::HasFatalFailure()) return;
        const bool crowned = !king && std::popcount(q.kings) > std::popcount(p.kings & (q.black | q.white));
        seen.kingSteps += king && !isCapture(m);
        seen.crownings += crowned;
        seen.multiJumps += jumpCount(m) > 1;
        seen.kingCaptures += king && isCapture(m);
        seen.simpleMoves += !king && !isCapture(m);
        seen.singleJumps += jumpCount(m) == 1;
        seen.crowningCaptures += crowned && isCapture(m);
        walk(q, depth - 1, seen);
    }
}

}  // namespace

TEST(MakeMove, IncrementalStateEqualsRecomputationEverywhere) {
    const char* fens[] = {
        StartFen,
        "B:WK2,6,12,24,27,29,31:B3,5,17,20,21,K30.",
        "W:WK7,13,14,22,25,27,29:B1,5,12,15,20,28.",
        "B:WK2,8,12,14,32:B5,23,K25,K26.",
        "W:W7,11,14,K29:B12,16,K18,20.",
        "B:W15,16,23,24,26,27:BK11,22.",
    };
    Coverage seen;
    for (const char* fen : fens) {
        Position p{};
        ASSERT_TRUE(parseFen(fen, p));
        walk(p, 6, seen);
    }
    EXPECT_GT(seen.kingSteps, 0u);
    EXPECT_GT(seen.crownings, 0u);
    EXPECT_GT(seen.multiJumps, 0u);
    EXPECT_GT(seen.kingCaptures, 0u);
    EXPECT_GT(seen.simpleMoves, 0u);
    EXPECT_GT(seen.singleJumps, 0u);
    EXPECT_GT(seen.crowningCaptures, 0u);
}

TEST(ReplayGame, AppliesMovesUntilZeroAndRecordsHashes) {
    static GameRecord game;
    setStartPosition(game.start);
    Position p = game.start;
    u64 expectedHashes[4];
    for (int i = 0; i < 4; ++i) {
        MoveList list;
        generateMoves(list, p);
        // Taken before the move is made, so entry i belongs to the position in which move i is
        // played.
        expectedHashes[i] = p.hash;
        game.moves[i] = list.moves[list.count - 1];
        makeMove(p, game.moves[i]);
    }
    game.moves[4] = NoMove;
    static u64 hashes[HashHistorySize];

    game.ply = 10;  // more than recorded: stops at the zero move
    Position replayed{};
    replayGame(game, replayed, hashes);
    EXPECT_EQ(game.ply, 4);
    EXPECT_EQ(replayed, p);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(hashes[i], expectedHashes[i]);

    // Moves 2 and 3 are still recorded, so only the count can end this replay.
    game.ply = 2;  // fewer: stops after the count
    replayGame(game, replayed, hashes);
    EXPECT_EQ(game.ply, 2);
    Position two = game.start;
    makeMove(two, game.moves[0]);
    makeMove(two, game.moves[1]);
    EXPECT_EQ(replayed, two);
}
