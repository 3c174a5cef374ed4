// Which pasted texts make a game, and the messages for those that do not.
#include "pdn/paste.h"
#include "test_util.h"

#include <string>

using namespace corvane;
using namespace corvane::test;

TEST(PdnPaste, AcceptanceAndMessages) {
    const std::string nothing = "The clipboard doesn't have a position or a game to paste.";
    const std::string wrongType = " : Corvane plays 8x8 checkers (GameType 21), so it can't be pasted.";
    const struct {
        const char* text;
        bool accepted;
        std::string message;
    } cases[] = {
        {"1. 11-15 23-19 *", true, ""},
        {"[Event \"x\"]\n[GameType \"21\"]\n1. 11-15 *", true, ""},
        // A position without moves is a game when it comes with a FEN tag.
        {"[FEN \"B:W18:B14.\"]", true, ""},
        // A FEN tag that is no position, a comment never closed, a game too
        // long for the record: each refused with its reason.
        {"[FEN \"not a position\"]", false,
         "The FEN tag of that game isn't a position (it does not start with the side to move (B: or W:)), so it "
         "can't be pasted."},
        {"[FEN \"B:W1,22:B9\"]\n1. 9-14 *", false,
         "The FEN tag of that game isn't a position (the white man on square 1 stands on its own crowning row), "
         "so it can't be pasted."},
        {"1. 11-15 {note 23-19 *", false,
         "A comment or variation in that game is never closed, so it can't be pasted."},
        // Nothing usable.
        {"", false, nothing},
        {"hello world", false, nothing},
        {"[Event \"only tags\"] *", false, nothing},
        {"[GameType \"21\"] 1-0", false, nothing},
        // Another game type, whether its moves fail or there are none.
        {"[GameType \"20\"]\n1. 32-28 19-23 *", false,
         "That game is [GameType \"20\"] (international draughts, 10x10)" + wrongType},
        {"[GameType \"25\"]\n1. c3-d4 *", false, "That game is [GameType \"25\"]" + wrongType},
        {"[GameType \"abc\"]", false, "That game is [GameType \"0\"]" + wrongType},
        {"[GameType \"99999999999999999999\"] 1. 40-35", false,
         "That game is [GameType \"999999999\"]" + wrongType},
        // An illegal move: its number and side.
        {"[GameType \"21\"] 1. 11-15 23-19 2. 11-16 *", false,
         "Move 2 (Red's) of that game isn't legal, so it can't be pasted."},
        {"1. 13-17", false, "Move 1 (Red's) of that game isn't legal, so it can't be pasted."},
        {"1. 11-15 11-16", false, "Move 1 (White's) of that game isn't legal, so it can't be pasted."},
        {"[FEN \"W:W18:B14.\"] 1. 18-14", false,
         "Move 1 (White's) of that game isn't legal, so it can't be pasted."},
        {"[FEN \"W:W30,31:B1,2.\"] 1. 30-26 1-5 2. 26-22 5-1", false,
         "Move 3 (Red's) of that game isn't legal, so it can't be pasted."},
        // A capture text that fits two captures, a move with text after it,
        // and annotation marks, which are part of their moves.
        {"[FEN \"W:WK2,13,29,31:B3,7,15,K16,K17,K22,23,K24\"] 1... 2x25", false,
         "Move 1 (White's) of that game fits more than one capture, so it can't be pasted."},
        {"1. 11-15 24-20 2. 8-11+ 28-24", false,
         "Move 2 (Red's) of that game has text after it that isn't an annotation, so it can't be pasted."},
        {"1. 11-15! 24-20?? 2. 8-11 28-24!! *", true, ""},
    };
    auto scratch = newRecord();
    for (const auto& c : cases) {
        const PasteVerdict verdict = checkPastedGame(*scratch, c.text);
        EXPECT_EQ(verdict.accepted, c.accepted) << c.text;
        EXPECT_EQ(verdict.message, c.message) << c.text;
    }
}

TEST(PdnPaste, GamesLongerThanTheRecordAreRefused) {
    std::string text = "[FEN \"B:WK32:BK1.\"]";
    for (int cycle = 0; cycle < 512; ++cycle) text += " 1-6 32-27 6-1 27-32";  // 2048 plies
    auto scratch = newRecord();
    const PasteVerdict verdict = checkPastedGame(*scratch, text);
    EXPECT_FALSE(verdict.accepted);
    EXPECT_EQ(verdict.message, "That game is longer than the 2047 moves a game can hold, so it can't be pasted.");
}

TEST(PdnPaste, AcceptedGameIsInTheScratchRecord) {
    auto scratch = newRecord();
    ASSERT_TRUE(checkPastedGame(*scratch, "[FEN \"W:W18:B14.\"] 1. 18x9 *").accepted);
    EXPECT_EQ(scratch->start, positionFromFen("W:W18:B14."));
    EXPECT_EQ(recordedMoves(*scratch), std::vector<std::string>{"18x9"});
}
