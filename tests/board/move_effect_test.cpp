// makeMove's record of a move, case by case for each kind of move, and the
// boards partway through a capture that the window draws from it.
#include "board/move_effect.h"
#include "board/movegen.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvane;

namespace {

// One row names a move by its start and landings and holds the record makeMove must give for it.
// captured and capturedPieces run in parallel, so they need equal lengths. A capture row also
// needs one landing per jump, because the partway test reads landings[k - 1] for jump k.
struct EffectCase {
    const char* name;
    const char* fen;
    int from;                    // PDN squares
    std::vector<int> landings;
    PieceCode moved;
    // Differs from moved only in the rows where a man is crowned.
    PieceCode arrived;
    std::vector<int> captured;   // PDN squares, in jump order
    std::vector<PieceCode> capturedPieces;
    // False only for the plain king's step, where no man moves and nothing is taken.
    bool irreversible;
};

const EffectCase effectCases[] = {
    {"man's step", StartFen, 11, {15}, BlackMan, BlackMan, {}, {}, true},
    {"king's step", "B:W32:BK18,5.", 18, {23}, BlackKing, BlackKing, {}, {}, false},
    {"man crowned by a step", "W:W5:B20.", 5, {1}, WhiteMan, WhiteKing, {}, {}, true},
    {"single jump", "B:W14:B9.", 9, {18}, BlackMan, BlackMan, {14}, {WhiteMan}, true},
    {"man's triple jump", "B:W6,15,24:B1.", 1, {10, 19, 28}, BlackMan, BlackMan, {6, 15, 24},
     {WhiteMan, WhiteMan, WhiteMan}, true},
    {"man crowned by a capture", "B:W26,27:B22.", 22, {31}, BlackMan, BlackKing, {26}, {WhiteMan}, true},
    {"king taking a man and a king", "B:W25,K18:BK29.", 29, {22, 15}, BlackKing, BlackKing, {25, 18},
     {WhiteMan, WhiteKing}, true},
    {"king's ring back to its start", "B:W15,16,23,24:BK11.", 11, {20, 27, 18, 11}, BlackKing, BlackKing,
     {16, 24, 23, 15}, {WhiteMan, WhiteMan, WhiteMan, WhiteMan}, true},
    {"White king, longest capture", "W:WK8:B11,10,9,19,18,17,27,26,25.", 8,
     {15, 6, 13, 22, 15, 24, 31, 22, 29}, WhiteKing, WhiteKing, {11, 10, 9, 17, 18, 19, 27, 26, 25},
     std::vector<PieceCode>(9, BlackMan), true},
};

// The generated move of p with the case's start and landings.
Move caseMove(const Position& p, const EffectCase& c) {
    // The move comes from the generator rather than being built by hand, so a row also fails when
    // its move is not generated for the position.
    MoveList list;
    generateMoves(list, p);
    for (const Move m : list) {
        const MovePath path = pathOf(m);
        std::vector<int> landings;
        for (int i = 0; i < path.landingCount(); ++i) landings.push_back(bitToSquare(path.landings[i]));
        // The whole route must match, since start and end alone can be ambiguous: the king's ring
        // from 11 back to 11 can also be jumped the other way round, through 18 first.
        if (bitToSquare(path.from) == c.from && landings == c.landings) return m;
    }
    // ADD_FAILURE does not stop the test, so callers must check for NoMove before they play the
    // result.
    ADD_FAILURE() << "no such move";
    return NoMove;
}

}  // namespace

TEST(MoveEffect, RecordsEachKindOfMove) {
    for (const EffectCase& c : effectCases) {
        SCOPED_TRACE(c.name);
        const Position before = test::positionFromFen(c.fen);
        const Move m = caseMove(before, c);
        ASSERT_NE(m, NoMove);
        Position after = before;
        MoveEffect e{};
        makeMove(after, m, e);
        EXPECT_EQ(bitToSquare(e.from), c.from);
        EXPECT_EQ(bitToSquare(e.to), c.landings.back());
        EXPECT_EQ(e.moved, c.moved);
        EXPECT_EQ(e.arrived, c.arrived);
        // An ASSERT, because the loop below indexes the record's arrays up to the expected count.
        ASSERT_EQ(e.captureCount, c.captured.size());
        for (std::size_t j = 0; j < c.captured.size(); ++j) {
            EXPECT_EQ(bitToSquare(e.capturedSquares[j]), c.captured[j]) << "jump " << j;
            EXPECT_EQ(e.capturedPieces[j], c.capturedPieces[j]) << "jump " << j;
        }
        EXPECT_EQ(e.irreversible, c.irreversible);

        // The value form hands back the same record and the same board.
        Position again = before;
        const MoveEffect value = makeMove(again, m);
        EXPECT_EQ(again, after);
        EXPECT_EQ(value.from, e.from);
        EXPECT_EQ(value.to, e.to);
        EXPECT_EQ(value.arrived, e.arrived);
        EXPECT_EQ(value.captureCount, e.captureCount);
    }
}

TEST(MoveEffect, PartwayThroughACaptureTakesThePiecesJumpedSoFar) {
    for (const EffectCase& c : effectCases) {
        // A plain step has no jumps, so there is no board partway through it.
        if (c.captured.empty()) continue;
        SCOPED_TRACE(c.name);
        const Position before = test::positionFromFen(c.fen);
        const Move m = caseMove(before, c);
        ASSERT_NE(m, NoMove);
        Position after = before;
        const MoveEffect e = makeMove(after, m);
        const Colour mover = before.sideToMove;
        // k is the number of jumps already made, so the piece then stands on landing k - 1.
        for (int k = 1; k <= e.captureCount; ++k) {
            SCOPED_TRACE(k);
            const int landing = squareToBit(c.landings[std::size_t(k) - 1]);
            const Position shown = partwayThrough(before, e, k, landing);
            EXPECT_EQ(shown.sideToMove, mover);
            EXPECT_EQ(shown.hash, computeHash(shown));
            // Still the piece that set out, even on the crowning row: in 22 to 31 the board after
            // the only jump shows a man, though arrived is a king.
            EXPECT_EQ(pieceCode(shown, landing), c.moved);
            // After the last jump of the ring the king is back on 11, so its start square is
            // rightly occupied.
            if (landing != e.from) {
                EXPECT_EQ(pieceCode(shown, e.from), NoPiece);
            }
            // Jumps before k have emptied their squares and later victims still stand: in the
            // triple jump with k = 2, squares 6 and 15 are empty and 24 still holds its man.
            for (int j = 0; j < e.captureCount; ++j)
                EXPECT_EQ(pieceCode(shown, e.capturedSquares[j]), j < k ? int{NoPiece} : int{e.capturedPieces[j]}) << j;
            EXPECT_EQ(mover == Black ? shown.blackCount : shown.whiteCount,
                      mover == Black ? before.blackCount : before.whiteCount);
            // Each jump costs the other side one piece, so the triple jump takes White from 3 to
            // 2, 1 and 0.
            EXPECT_EQ(mover == Black ? shown.whiteCount : shown.blackCount,
                      (mover == Black ? before.whiteCount : before.blackCount) - k);
        }
        // After the last jump only the crowning is still to come.
        const Position last = partwayThrough(before, e, e.captureCount, e.to);
        EXPECT_EQ(last.black, after.black);
        EXPECT_EQ(last.white, after.white);
        // For the man reaching 31, last.kings lacks that square's bit and after.kings has it;
        // adding the bit when arrived differs from moved makes the two comparable.
        EXPECT_EQ(last.kings | (e.arrived != e.moved ? squareBit[e.to] : 0u), after.kings);
    }
}
