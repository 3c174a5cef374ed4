/*
 * Checks move generation and makeMove by counting and by invariants, then checks replayGame. The
 * counting test compares perft totals from the start position with a fixed table. The walk then
 * plays moves from varied positions and compares the state makeMove maintains with values computed
 * afresh. The replay test records a short line of play and rebuilds it under two different ply
 * limits.
 */
#include "board/game.h"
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
// and the bulk move count against the generated list.
// Counts the kinds of moves seen so the test knows it covered them.
struct Coverage {
    u64 nodes = 0, kingSteps = 0, crownings = 0, multiJumps = 0, kingCaptures = 0;
};

// Returns void because the ASSERT macros need it. A failed check leaves only this call, so the
// callers go on with their next moves. Each move is played on a copy, so nothing has to be undone.
void walk(const Position& p, int depth, Coverage& seen) {
    ++seen.nodes;
    if (depth == 0) return;
    MoveList list;
    generateMoves(list, p);
    ASSERT_EQ(countMoves(p), list.count);
    for (Move m : list) {
        Position q = p;
        // Read from p, since the move may crown the piece in q.
        const bool king = p.kings & squareBit[moveFrom(m)];
        const int opponentsBefore = p.sideToMove == Black ? p.whiteCount : p.blackCount;
        const int reversible = makeMove(q, m);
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
        // makeMove returns 0 for a king's step without a capture, and 1 for a man's move or a
        // capture.
        ASSERT_EQ(reversible, (king && !isCapture(m)) ? 0 : 1);
        seen.kingSteps += king && !isCapture(m);
        // The mask drops kings captured by this move. If a man takes the only king and is crowned,
        // the kings number 1 before and after, but the masked count is 0, so the crowning is seen.
        seen.crownings += !king && std::popcount(q.kings) > std::popcount(p.kings & (q.black | q.white));
        seen.multiJumps += jumpCount(m) > 1;
        seen.kingCaptures += king && isCapture(m);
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
    // Without these, the walk could pass without having met one of these kinds of move.
    EXPECT_GT(seen.kingSteps, 0u);
    EXPECT_GT(seen.crownings, 0u);
    EXPECT_GT(seen.multiJumps, 0u);
    EXPECT_GT(seen.kingCaptures, 0u);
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
