// The rules that end a game: the side without a move loses, and the draw
// rules of engine games, checked in their order.
#include "board/game_end.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(GameEnd, TheSideToMoveWithoutAMoveHasLost) {
    struct Case {
        const char* fen;
        std::optional<Colour> winner;
    };
    const Case cases[] = {
        {StartFen, std::nullopt},
        {"W:W:B1,2.", Black},   // White has no piece left
        {"B:W:B1,2.", std::nullopt},
        {"B:W5:B.", White},     // Red (Black) has none
        {"B:W5,6:B1,2.", std::nullopt},
        {"W:W32:BK27,28.", std::nullopt},
        {"W:W5:B1,2.", Black},  // blocked: White's man on 5 cannot move
    };
    for (const Case& c : cases) {
        Position p{};
        ASSERT_TRUE(parseFen(c.fen, p)) << c.fen;
        EXPECT_EQ(winnerWithoutMoves(p), c.winner) << c.fen;
        EXPECT_EQ(winnerWithoutMoves(p, countMoves(p)), c.winner) << c.fen;
    }
}

TEST(GameEnd, EngineGameDrawsAtTheirLimitsInOrder) {
    struct Case {
        int occurrences, quietPlies, plies;
        EngineGameDraw draw;
    };
    const Case cases[] = {
        {1, 0, 0, EngineGameDraw::None},
        {2, QuietPliesDraw - 1, EngineGamePlyCap - 1, EngineGameDraw::None},
        {RepetitionDrawCount, 0, 0, EngineGameDraw::Repetition},
        {1, QuietPliesDraw, 0, EngineGameDraw::QuietMoves},
        {1, 0, EngineGamePlyCap, EngineGameDraw::PlyCap},
        {RepetitionDrawCount, QuietPliesDraw, EngineGamePlyCap, EngineGameDraw::Repetition},
        {1, QuietPliesDraw + 5, EngineGamePlyCap + 5, EngineGameDraw::QuietMoves},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engineGameDraw(c.occurrences, c.quietPlies, c.plies), c.draw)
            << c.occurrences << " " << c.quietPlies << " " << c.plies;
    EXPECT_EQ(QuietPliesDraw, 80);
    EXPECT_EQ(EngineGamePlyCap, 400);
}

}  // namespace
}  // namespace corvane
