#include "board/move_path.h"
#include "board/movegen.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// "9-14" for a simple move, "11x18x25" for a capture (every landing square).
std::string moveText(Move m) {
    const MovePath path = pathOf(m);
    std::string text = std::to_string(bitToSquare(path.from));
    for (int i = 0; i < path.landingCount(); ++i) {
        text += path.jumps ? 'x' : '-';
        text += std::to_string(bitToSquare(path.landings[i]));
    }
    return text;
}

std::vector<std::string> moveTexts(const Position& p) {
    MoveList list;
    generateMoves(list, p);
    std::vector<std::string> texts;
    for (Move m : list) texts.push_back(moveText(m));
    return texts;
}

using Texts = std::vector<std::string>;

}  // namespace

TEST(MoveGen, FixedOrderOfSimpleMoves) {
    Position p;
    setStartPosition(p);
    EXPECT_EQ(moveTexts(p), (Texts{"9-14", "9-13", "10-15", "10-14", "11-16", "11-15", "12-16"}));
    p.sideToMove = White;
    p.hash = computeHash(p);
    EXPECT_EQ(moveTexts(p), (Texts{"24-20", "24-19", "23-19", "23-18", "22-18", "22-17", "21-17"}));
    // Kings try the two backward directions after the forward ones.
    EXPECT_EQ(moveTexts(test::positionFromFen("B:W32:BK18.")), (Texts{"18-23", "18-22", "18-15", "18-14"}));
    EXPECT_EQ(moveTexts(test::positionFromFen("W:WK18:B1.")), (Texts{"18-15", "18-14", "18-23", "18-22"}));
}

TEST(MoveGen, SimpleMoveWordCarriesItsDirection) {
    Position p;
    setStartPosition(p);
    MoveList list;
    generateMoves(list, p);
    // 9-14 is bit 11 to bit 14, direction 1
    EXPECT_EQ(list.moves[0], Move{11u | 14u << 5 | 1u << 20});
    EXPECT_EQ(list.captureCount, 0);
}

TEST(MoveGen, CapturesAreCompulsoryForEveryPiece) {
    // Only the man on 18 can capture; the others have quiet moves too.
    const Position p = test::positionFromFen("B:W23,30:B1,2,3,18.");
    EXPECT_EQ(moveTexts(p), (Texts{"18x27"}));
    MoveList list;
    generateMoves(list, p);
    EXPECT_EQ(list.captureCount, 1);
}

TEST(MoveGen, ManStopsOnTheCrowningRowAndKingGoesOn) {
    const Position man = test::positionFromFen("B:W26,27:B22.");
    EXPECT_EQ(moveTexts(man), (Texts{"22x31"}));
    Position after = man;
    MoveList list;
    generateMoves(list, man);
    const MoveEffect effect = makeMove(after, list.moves[0]);
    EXPECT_TRUE(effect.irreversible);
    EXPECT_EQ(effect.moved, BlackMan);
    EXPECT_EQ(effect.arrived, BlackKing);
    EXPECT_EQ(pieceCode(after, squareToBit(31)), BlackKing);
    EXPECT_EQ(after.hash, computeHash(after));

    // The same capture made by a king continues from 31 over 27.
    EXPECT_EQ(moveTexts(test::positionFromFen("B:W26,27:BK22.")), (Texts{"22x31x24"}));
}

TEST(MoveGen, KingRingGivesBothSensesAndReturnsToItsStart) {
    const Position p = test::positionFromFen("B:W15,16,23,24:BK11.");
    EXPECT_EQ(moveTexts(p), (Texts{"11x20x27x18x11", "11x18x27x20x11"}));
    MoveList list;
    generateMoves(list, p);
    for (Move m : list) {
        EXPECT_EQ(jumpCount(m), 4);
        Position q = p;
        makeMove(q, m);
        EXPECT_EQ(q.white, 0u);
        EXPECT_EQ(q.whiteCount, 0);
        EXPECT_EQ(q.black, squareBit[squareToBit(11)]);
        EXPECT_EQ(q.kings, q.black);
        EXPECT_EQ(q.hash, computeHash(q));
    }
}

TEST(MoveGen, CapturedPieceIsNotJumpedTwice) {
    // Jumping back over the piece just taken would give a second path.
    EXPECT_EQ(moveTexts(test::positionFromFen("B:W15:BK11.")), (Texts{"11x18"}));
    EXPECT_EQ(moveTexts(test::positionFromFen("W:WK18:B15.")), (Texts{"18x11"}));
}

TEST(MoveGen, WhiteCapturesInItsOrder) {
    // Men jump forward only (down the board); the lowest bit index first.
    EXPECT_EQ(moveTexts(test::positionFromFen("W:W18,19:B14,15,23.")), (Texts{"19x10", "18x11", "18x9"}));
}

TEST(MakeMove, ReversiblePliesAndTheRecordsIrreversibleFlag) {
    Position p = test::positionFromFen("B:W32:BK18,5.");
    p.reversiblePlies = 7;
    MoveList list;
    generateMoves(list, p);
    Position king = p;
    EXPECT_FALSE(makeMove(king, list.moves[0]).irreversible);  // 18-23, a king's step
    EXPECT_EQ(king.reversiblePlies, 8);
    Position man = p;
    EXPECT_TRUE(makeMove(man, list.moves[list.count - 1]).irreversible);  // a man's step
    EXPECT_EQ(man.reversiblePlies, 0);
}
