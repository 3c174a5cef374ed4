// The engine game loop shared by match and selfplay, and the game record's
// append rule it writes through.
#include "board/game.h"
#include "pdn/pdn_write.h"
#include "search/engine.h"
#include "tests/support/test_support.h"
#include "tools/engine_game.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace corvane {
namespace {

// The legal move written as text (e.g. "29-25") at the game's turn.
Move legalMove(const EngineGame& game, const std::string& text) {
    for (const Move move : game.legal())
        if (formatPdnMove(move) == text) return move;
    ADD_FAILURE() << text << " is not legal in " << writeFen(game.board());
    return NoMove;
}

TEST(GameRecordTest, AppendStopsAtAFullRecordAndClampsScores) {
    const auto record = std::make_unique<GameRecord>();
    setStartPosition(record->start);
    record->ply = 0;
    record->moves[0] = NoMove;
    ASSERT_TRUE(record->append(Move(7), 40000));
    EXPECT_EQ(record->evals[0], 32000);
    ASSERT_TRUE(record->append(Move(8)));
    EXPECT_EQ(record->evals[1], NoEval);
    EXPECT_EQ(record->ply, 2);
    EXPECT_EQ(record->moves[2], NoMove);

    while (record->append(Move(9))) {}
    EXPECT_EQ(record->ply, MaxGameMoves);
    EXPECT_EQ(record->moves[MaxGameMoves], NoMove);

    EXPECT_TRUE(record->takeBack());
    EXPECT_EQ(record->ply, MaxGameMoves - 1);
    EXPECT_EQ(record->moves[MaxGameMoves - 1], NoMove);
    record->ply = 0;
    EXPECT_FALSE(record->takeBack());
}

// Two kings shuffle: the third occurrence of the start ends the game, the
// players' records follow every move, and a move taken back leaves the
// board, the records and the entries as they were.
TEST(EngineGameTest, CountsRepetitionsRecordsBothEnginesAndTakesBack) {
    const auto black = std::make_unique<Engine>();
    const auto white = std::make_unique<Engine>();
    const EndgameDbState noDatabase{};
    EngineGame game({black.get(), white.get()}, noDatabase, 0);
    const Position start = test::positionFromFen("B:WK4:BK29");
    game.reset(start);

    const char* shuffle[] = {"29-25", "4-8", "25-29", "8-4"};
    for (int round = 0; round < 2; ++round)
        for (const char* text : shuffle) {
            ASSERT_FALSE(game.nextTurn().has_value());
            if (round == 1 && text == shuffle[2]) {
                // A move tried and taken back changes nothing.
                const Position before = game.board();
                game.playUnsearched(legalMove(game, "25-22"));
                game.takeBackLast();
                EXPECT_EQ(game.board().hash, before.hash);
                EXPECT_EQ(game.entryCount(), 6);
                EXPECT_EQ(black->game.ply, 6);
            }
            game.playUnsearched(legalMove(game, text));
        }
    const auto ending = game.nextTurn();
    ASSERT_TRUE(ending.has_value());
    EXPECT_STREQ(ending->termination, "threefold repetition");
    EXPECT_EQ(resultText(ending->result), "1/2-1/2");
    EXPECT_EQ(game.entryCount(), 8);
    for (const Engine* engine : {black.get(), white.get()}) {
        EXPECT_EQ(engine->game.ply, 8);
        EXPECT_EQ(engine->game.moves[3], game.entries()[3].move);
        EXPECT_EQ(engine->game.evals[3], NoEval);
    }

    // Counting again from here forgets the earlier occurrences.
    game.beginCounting();
    EXPECT_FALSE(game.nextTurn().has_value());
}

}  // namespace
}  // namespace corvane
