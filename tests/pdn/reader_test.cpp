// Reading one game: tags, move tokens, comments, results, what is skipped.
#include "pdn/pdn_read.h"
#include "test_util.h"

#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;
using Texts = std::vector<std::string>;

TEST(PdnReader, MoveTextCases) {
    const struct {
        const char* text;
        bool ok;
        Texts moves;
    } cases[] = {
        {"1. 11-15 23-19 2. 8-11 22-17 *", true, {"11-15", "23-19", "8-11", "22-17"}},
        {"1. 11-15 23-19 2. 8-11 22-17", true, {"11-15", "23-19", "8-11", "22-17"}},
        // A move number glued to its move; "12." alone gives nothing.
        {"1.11-15 23-19 2. 8-11", true, {"11-15", "23-19", "8-11"}},
        {"1. 11-15 2. 3. 23-19", true, {"11-15", "23-19"}},
        // x written on a simple move, as some files do.
        {"1. 11x15 23x19", true, {"11-15", "23-19"}},
        // Line ends and tabs separate tokens; CRLF files read alike.
        {"1. 11-15\r\n23-19\t2. 8-11\n", true, {"11-15", "23-19", "8-11"}},
        // Result markers end the game, whatever follows.
        {"1. 11-15 1-0 23-19", true, {"11-15"}},
        {"1. 11-15 0-1 junk 9-9", true, {"11-15"}},
        {"1. 11-15 1/2-1/2 23-19", true, {"11-15"}},
        {"1. 11-15 2-0 23-19", true, {"11-15"}},
        {"1. 11-15 0-2 23-19", true, {"11-15"}},
        {"1. 11-15 1-1 23-19", true, {"11-15"}},
        {"1. 11-15 * 23-19", true, {"11-15"}},
        // A move with an annotation mark is played: the next move is White's.
        {"1. 11-15! 23-19?? 2. 8-11!? 22-17?! 3. 9-13!! 17-14? *", true,
         {"11-15", "23-19", "8-11", "22-17", "9-13", "17-14"}},
        {"1. 11-15! 9-14", false, {"11-15"}},
        {"1. 12.11-15!", true, {"11-15"}},
        // Variations are skipped, nested ones, their comments and results
        // included; the main line goes on after them.
        {"1. 11-15 (22-18) 23-19", true, {"11-15", "23-19"}},
        {"1. 11-15 (1... 9-13 22-18) 23-19", true, {"11-15", "23-19"}},
        {"1. 11-15(22-18)23-19", true, {"11-15", "23-19"}},
        {"1. 11-15 23-19 (22-18 (24-20 {a) b} 15-19) 9-14) 2. 8-11", true, {"11-15", "23-19", "8-11"}},
        {"1. 11-15 (22-18 1-0) 23-19 *", true, {"11-15", "23-19"}},
        // An unclosed variation is a fault; the moves before it stay.
        {"1. 11-15 (22-18 23-19", false, {"11-15"}},
        // A stray closing bracket is skipped.
        {"1. 11-15 ) 23-19", true, {"11-15", "23-19"}},
        // Tokens with other characters or a single number are ignored.
        {"1. 11-15 23:19 22-18", true, {"11-15", "22-18"}},
        {"1. 11-15 23 22-18", true, {"11-15", "22-18"}},
        {"1. 11-15 23- 22-18", true, {"11-15", "22-18"}},
        // An illegal move stops reading; the moves before it stay.
        {"1. 11-15 23-19 2. 8-11 11-16", false, {"11-15", "23-19", "8-11"}},
        {"1. 13-17 *", false, {}},
        {"1. 0-4", false, {}},
        {"1. 33-29", false, {}},
        // Nothing at all is a successful empty game.
        {"", true, {}},
        {"no moves here", true, {}},
    };
    auto game = newRecord();
    for (const auto& c : cases) {
        EXPECT_EQ(parsePdnGame(*game, c.text), c.ok) << c.text;
        EXPECT_EQ(recordedMoves(*game), c.moves) << c.text;
        EXPECT_EQ(game->moves[game->ply], NoMove) << c.text;
        EXPECT_EQ(game->start, startPosition()) << c.text;
    }
}

// A game with variations reads as the same game without them, and a result
// inside a variation does not split the file there.
TEST(PdnReader, VariationsDoNotChangeTheGame) {
    const std::string plain = "[Result \"1-0\"]\n1. 11-15 23-19 2. 8-11 22-17 {eval 12} 3. 9-13 1-0";
    const std::string annotated =
        "[Result \"1-0\"]\n1. 11-15 23-19 (22-18 {eval 99} 15x22 (9-14) 25x18 0-1) 2. 8-11 22-17 {eval 12} "
        "(21-17 (24-20)) 3. 9-13 1-0";
    auto a = newRecord();
    auto b = newRecord();
    float ra = -1, rb = -1;
    ASSERT_TRUE(parsePdnGame(*a, plain, &ra));
    ASSERT_TRUE(parsePdnGame(*b, annotated, &rb));
    EXPECT_EQ(recordedMoves(*b), recordedMoves(*a));
    EXPECT_EQ(rb, ra);
    for (int ply = 0; ply < a->ply; ++ply) EXPECT_EQ(b->evals[ply], a->evals[ply]) << ply;
    const std::string two = annotated + "\n\n" + plain;
    const auto games = splitPdnGames(two);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0], annotated);
}

TEST(PdnReader, RecordStartsAfreshEachTime) {
    auto game = newRecord();
    ASSERT_TRUE(parsePdnGame(*game, "[FEN \"W:W18:B14.\"] 1. 18x9"));
    ASSERT_EQ(game->ply, 1);
    ASSERT_TRUE(parsePdnGame(*game, "nothing"));
    EXPECT_EQ(game->ply, 0);
    EXPECT_EQ(game->moves[0], NoMove);
    EXPECT_EQ(game->start, startPosition());
}

TEST(PdnReader, FenTagSetsTheStartAndResultComesFromTheResultTag) {
    auto game = newRecord();
    float result = 0.5f;
    ASSERT_TRUE(parsePdnGame(*game, "[FEN \"W:W18:B14.\"] 1. 18x9", &result));
    EXPECT_EQ(game->start, positionFromFen("W:W18:B14."));
    EXPECT_EQ(recordedMoves(*game), Texts{"18x9"});
    EXPECT_EQ(result, 0.5f);  // no result at all: unchanged

    const struct {
        const char* tag;
        float expected;
    } results[] = {
        {"[Result \"1-0\"]", 1.0f},
        {"[Result \"0-1\"]", 0.0f},
        {"[Result \"1/2-1/2\"]", 0.5f},
        {"[Result \"1-0 Black wins\"]", 1.0f},
        {"[Result \"*\"]", -1.0f},       // unknown: unchanged
        {"[Result \"2-0\"]", 1.0f},      // the two-point scale
        {"[Result \"1-1\"]", 0.5f},
        {"[Result \"0-2\"]", 0.0f},
        {"[Result \"draw\"]", -1.0f},    // not a result
        {"[Result\"1-0\"]", -1.0f},      // needs the space
        {"[ Result \"1-0\"]", -1.0f},    // no leading space allowed
        {"[Result \"]", -1.0f},
    };
    for (const auto& r : results) {
        result = -1.0f;
        EXPECT_TRUE(parsePdnGame(*game, std::string(r.tag) + " 1. 11-15", &result)) << r.tag;
        EXPECT_EQ(result, r.expected) << r.tag;
    }
    // Without a result pointer the tag is simply read past.
    EXPECT_TRUE(parsePdnGame(*game, "[Result \"1-0\"] 1. 11-15"));
    EXPECT_EQ(game->ply, 1);
}

TEST(PdnReader, FenTagForms) {
    auto game = newRecord();
    const struct {
        std::string text;
        PdnFault fault;
        const char* start;  // the expected start position
        int ply;
    } cases[] = {
        // A FEN tag resets the moves read so far.
        {"1. 11-15 [FEN \"W:W18:B14.\"] 1. 18x9", PdnFault::None, "W:W18:B14.", 1},
        // Unordered squares, no final full stop, CRLF after the tag.
        {"[FEN \"B:W21,32,22:B9,1,3\"]\r\n1. 9-14 *", PdnFault::None, "B:W21,22,32:B1,3,9.", 1},
        // A FEN that does not parse is a fault: the game is never read from
        // the standard start, and no move is kept.
        {"[FEN \"X:W1:B2.\"] 1. 11-15", PdnFault::BadFen, StartFen, 0},
        {"1. 11-15 23-19 [FEN \"B:W40:B1.\"]", PdnFault::BadFen, StartFen, 0},
        {"[FEN \"\"]", PdnFault::BadFen, StartFen, 0},
        {"[FEN \"B:W1,22:B9\"]\n1. 9-14 *", PdnFault::BadFen, StartFen, 0},
        // Only "FEN \"" exactly introduces the tag.
        {"[ FEN \"W:W18:B14.\"] 1. 11-15", PdnFault::None, StartFen, 1},
        {"[FEN W:W18:B14.] 1. 11-15", PdnFault::None, StartFen, 1},
        {"[Fen \"W:W18:B14.\"] 1. 11-15", PdnFault::None, StartFen, 1},
        // The FEN text ends at the next quote or at the end of the tag.
        {"[FEN \"W:W18:B14.\" extra] 1. 18x9", PdnFault::None, "W:W18:B14.", 1},
        {"[FEN \"W:W18:B14] 1. 18x9", PdnFault::None, "W:W18:B14.", 1},
        // Up to 511 characters of FEN text are read; a longer one is refused.
        {"[FEN \"B:W21:B1," + std::string(400, ' ') + "2.\"]", PdnFault::None, "B:W21:B1,2.", 0},
        {"[FEN \"B:W21:B1," + std::string(600, ' ') + "2.\"]", PdnFault::BadFen, StartFen, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readPdnGame(*game, c.text), c.fault) << c.text;
        EXPECT_EQ(game->start, positionFromFen(c.start)) << c.text;
        EXPECT_EQ(game->ply, c.ply) << c.text;
    }
    // The FEN reader's reason comes with the fault.
    std::string why;
    EXPECT_EQ(readPdnGame(*game, "[FEN \"B:W1,22:B9\"] 1. 9-14", nullptr, &why), PdnFault::BadFen);
    EXPECT_EQ(why, "the white man on square 1 stands on its own crowning row");
    EXPECT_EQ(readPdnGame(*game, "[FEN \"B:W5:B5\"]", nullptr, &why), PdnFault::BadFen);
    EXPECT_EQ(why, "square 5 is named twice");
}

TEST(PdnReader, EvalCommentsBelongToTheLastRecordedMove) {
    auto game = newRecord();
    ASSERT_TRUE(parsePdnGame(*game,
                             "{eval 77} 1. 11-15 {eval 50000} 23-19 {eval 35, depth 12/20} "
                             "2. 8-11 {eval -50000} 22-17 {no score} 3. 9-13 {eval +12} "
                             "17-14 {eval 99999999999999999999999} 4. 10x17 {evalx 5} "
                             "21x14 {eval  -7} 5. 6-10 {eval abc} 14-9 {comment eval 3 inside} *"));
    ASSERT_EQ(game->ply, 10);
    const i16 expected[] = {32000, 35, -32000, NoEval, 12, 32000, NoEval, -7, NoEval, 3};
    for (int i = 0; i < game->ply; ++i) EXPECT_EQ(game->evals[i], expected[i]) << "move " << i;
    // Comments of four characters or fewer are not looked at; a later eval
    // comment replaces an earlier one for the same move.
    ASSERT_TRUE(parsePdnGame(*game, "1. 11-15 {eval 5} {eval 6} 23-19 {eval}"));
    EXPECT_EQ(game->evals[0], 6);
    EXPECT_EQ(game->evals[1], NoEval);
}

// A tag, comment or variation never closed is a fault (the game is broken,
// and the tools skip it); the moves before it stay, as after an illegal move.
TEST(PdnReader, UnclosedTagsCommentsAndVariationsAreAFault) {
    auto game = newRecord();
    float result = 0.5f;
    EXPECT_EQ(readPdnGame(*game, "1. 11-15 23-19 [Event \"cut off 2. 8-11", &result), PdnFault::Unclosed);
    EXPECT_EQ(game->ply, 2);
    EXPECT_EQ(readPdnGame(*game, "1. 11-15 { a comment 23-19 2. 8-11"), PdnFault::Unclosed);
    EXPECT_EQ(game->ply, 1);
    EXPECT_EQ(readPdnGame(*game, "[Result \"1-0", &result), PdnFault::Unclosed);
    EXPECT_EQ(result, 0.5f);
    EXPECT_EQ(readPdnGame(*game, "1. 11-15 (22-18 {a} 9-14"), PdnFault::Unclosed);
    EXPECT_EQ(readPdnGame(*game, "1. 11-15 (22-18 {a) 9-14"), PdnFault::Unclosed);
    // A comment open when a line begins with "[Event " ends there, even if
    // a later "}" would close it, and the fault says so.
    EXPECT_EQ(readPdnGame(*game, "1. 11-15 {open\n[Event \"b\"]\n1. 9-13 {x} *"), PdnFault::GameLineInside);
    EXPECT_STREQ(pdnFaultClause(PdnFault::GameLineInside),
                 "has a line starting with [Event inside a comment or variation");
    EXPECT_EQ(game->ply, 1);
    // Closed ones, an "[Event" inside a line, read as before.
    EXPECT_EQ(readPdnGame(*game, "1. 11-15 {see [Event \"b\"]} (22-18 {a}) 23-19 *"), PdnFault::None);
    EXPECT_EQ(game->ply, 2);
}

TEST(PdnReader, AmbiguousJumpsResolveInGenerationOrder) {
    // 9 jumps 14 and 23 to land on 18 and then 27: the only legal move.
    const std::string fen = "[FEN \"B:W14,23:B9.\"] ";
    auto game = newRecord();
    for (const char* text : {"9x27", "9x18", "9x18x27", "9-27"}) {
        EXPECT_TRUE(parsePdnGame(*game, fen + text)) << text;
        EXPECT_EQ(recordedMoves(*game), Texts{"9x18x27"}) << text;
    }
    for (const char* text : {"9x18x27x31", "9x14", "9x27x18", "9x23", "10x27"}) {
        EXPECT_FALSE(parsePdnGame(*game, fen + text)) << text;
        EXPECT_EQ(game->ply, 0) << text;
    }

    // A king on 11 can take the ring 15, 16, 23, 24 in either sense; both
    // paths end on 11. "11x11" picks the first generated, "11x18" the path
    // whose first landing square is 18; a full path picks its own.
    const std::string ring = "[FEN \"B:W15,16,23,24:BK11.\"] ";
    const struct {
        const char* text;
        const char* move;
    } ringCases[] = {
        {"11x11", "11x20x27x18x11"},
        {"11x20", "11x20x27x18x11"},
        {"11x18", "11x18x27x20x11"},
        {"11x20x27x18x11", "11x20x27x18x11"},
        {"11x18x27x20x11", "11x18x27x20x11"},
    };
    for (const auto& c : ringCases) {
        EXPECT_TRUE(parsePdnGame(*game, ring + c.text)) << c.text;
        EXPECT_EQ(recordedMoves(*game), Texts{c.move}) << c.text;
    }
    EXPECT_FALSE(parsePdnGame(*game, ring + "11x27"));  // a middle square only
}

// "from x to" names the capture that ends on "to", not one that passes
// through it; when several end there and take different pieces the text
// is ambiguous, and the game is refused with that reason.
TEST(PdnReader, TwoSquareCaptureEndsOnItsLastSquare) {
    auto game = newRecord();
    const struct {
        const char* fen;
        const char* text;
        PdnFault fault;
        const char* move;  // the move played, "" for none
    } cases[] = {
        // Two captures end on 11 and take the same five pieces: the first.
        {"W:WK2,13,29,31:B3,7,15,K16,K17,K22,23,K24", "2x11", PdnFault::None, "2x11x18x27x20x11"},
        {"W:WK2,13,29,31:B3,7,15,K16,K17,K22,23,K24", "2x11x18x25", PdnFault::None, "2x11x18x25"},
        // 2x11x18x25 and 2x11x20x27x18x25 end on 25 and take different pieces.
        {"W:WK2,13,29,31:B3,7,15,K16,K17,K22,23,K24", "2x25", PdnFault::AmbiguousMove, ""},
        {"B:W14,15,16,22,23:BK17,K32", "17x12", PdnFault::AmbiguousMove, ""},
        {"B:W14,15,16,22,23:BK17,K32", "17x10x19x12", PdnFault::None, "17x10x19x12"},
        {"B:W14,15,16,22,23:BK17,K32", "17x17", PdnFault::None, "17x26x19x10x17"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("[FEN \"") + c.fen + "\"] 1. " + c.text + " *";
        EXPECT_EQ(readPdnGame(*game, text), c.fault) << c.fen << " " << c.text;
        EXPECT_EQ(recordedMoves(*game), *c.move ? Texts{c.move} : Texts{}) << c.fen << " " << c.text;
    }
    EXPECT_STREQ(pdnFaultClause(PdnFault::AmbiguousMove), "has a move that fits more than one legal move");
}

// The result comes from the Result tag, else from the marker ending the
// moves; "*" and a game without either leave the caller's value.
TEST(PdnReader, ResultMarkerCountsWhenThereIsNoResultTag) {
    auto game = newRecord();
    const struct {
        const char* text;
        float result;
    } cases[] = {
        {"1. 11-15 24-20 2. 8-11 28-24 1-0", 1.0f},
        {"1. 11-15 24-20 0-1", 0.0f},
        {"1. 11-15 24-20 1/2-1/2", 0.5f},
        {"1. 11-15 24-20 2-0", 1.0f},
        {"1. 11-15 24-20 0-2", 0.0f},
        {"1. 11-15 24-20 1-1", 0.5f},
        {"[Result \"0-1\"] 1. 11-15 24-20 1-0", 0.0f},  // the tag wins
        {"[Result \"*\"] 1. 11-15 24-20 1-0", 1.0f},    // a tag without a result says nothing
        {"1. 11-15 24-20 *", -1.0f},
        {"1. 11-15 24-20", -1.0f},
        {"[Result \"1-0\"] 1. 11-15 24-20 *", 1.0f},
    };
    for (const auto& c : cases) {
        float result = -1.0f;
        EXPECT_EQ(readPdnGame(*game, c.text, &result), PdnFault::None) << c.text;
        EXPECT_EQ(result, c.result) << c.text;
    }
}

// A move with text after it that is no annotation mark is never dropped:
// the game is refused with that reason.
TEST(PdnReader, MoveWithTextAfterItIsAFault) {
    auto game = newRecord();
    for (const char* text : {"1. 11-15!!! 23-19", "1. 11-15+ 23-19", "1. 11-15Red 23-19", "1. 11-15?!? *"}) {
        EXPECT_EQ(readPdnGame(*game, text), PdnFault::UnreadableMove) << text;
        EXPECT_EQ(game->ply, 0) << text;
    }
    EXPECT_EQ(pdnMoveMark("28-24!!"), "!!");
    EXPECT_EQ(pdnMoveMark("12.11-15?!"), "?!");
    EXPECT_EQ(pdnMoveMark("11-15"), "");
    EXPECT_EQ(pdnMoveMark("11-15!!!"), "");
    EXPECT_TRUE(isPdnMoveToken("28-24!!"));
    EXPECT_TRUE(isUnreadablePdnMove("28-24!!!"));
    EXPECT_FALSE(isUnreadablePdnMove("28-24!!"));
    // Move numbers with one dot or three read alike.
    ASSERT_EQ(readPdnGame(*game, "1. 11-15 1...23-19 2.8-11"), PdnFault::None);
    EXPECT_EQ(recordedMoves(*game), (Texts{"11-15", "23-19", "8-11"}));
}

// A tag's quoted value may hold "]", a comment balanced braces: both are
// read whole, and the moves after them are read.
TEST(PdnReader, BracketsInsideTagValuesAndComments) {
    const struct {
        const char* text;
        std::size_t end;  // where the bracket opening at 0 ends
        bool closed;
    } cases[] = {
        {"[Event \"Open [A] 2024\"] 1. 11-15", 23, true},
        {"[Event \"a \\\" ] b\"] x", 18, true},
        {"[Event \"no closing quote]\n1. 11-15 *", 25, true},
        {"[Event \"x\"] ]", 11, true},
        {"{as {sic} said} 1. 11-15", 15, true},
        {"{one { brace} 1. 11-15", 13, true},           // braces that do not balance: the first "}"
        {"{a {b} c {d} e} 23-19}", 15, true},
        // the braces do not balance before the next game: the first "}"
        {"{open {b}\n[Event \"x\"]\n}", 9, true},
        {"{open\n[Event \"x\"]\n}", 6, false},
    };
    for (const auto& c : cases) {
        bool closed = false;
        EXPECT_EQ(pdnBracketEnd(c.text, 0, closed), c.end) << c.text;
        EXPECT_EQ(closed, c.closed) << c.text;
    }
    auto game = newRecord();
    float result = -1.0f;
    EXPECT_EQ(readPdnGame(*game, "[Event \"Open [A]\"] [Result \"0-1\"] 1. 11-15 {as {sic} said 9-13} 23-19 *",
                          &result),
              PdnFault::None);
    EXPECT_EQ(recordedMoves(*game), (Texts{"11-15", "23-19"}));
    EXPECT_EQ(result, 0.0f);
}

TEST(PdnReader, MatchMovePlaysAndRecords) {
    auto game = newRecord();
    game->start = startPosition();
    game->ply = 0;
    game->moves[0] = NoMove;
    Position board = game->start;
    const int good[] = {11, 15};
    ASSERT_TRUE(matchPdnMove(*game, good, board));
    Position expected = startPosition();
    makeMove(expected, legalMove(startPosition(), "11-15"));
    EXPECT_EQ(board, expected);
    EXPECT_EQ(game->ply, 1);
    EXPECT_EQ(game->evals[0], NoEval);
    EXPECT_EQ(game->moves[1], NoMove);

    const std::vector<std::vector<int>> bad = {{23, 18, 0}, {11, 15}, {0, 4}, {24, 33}, {22}, {}};
    for (const auto& squares : bad) {
        const Position before = board;
        EXPECT_FALSE(matchPdnMove(*game, squares, board));
        EXPECT_EQ(board, before);
        EXPECT_EQ(game->ply, 1);
    }
}

TEST(PdnReader, GamesLongerThanTheRecordAreRefusedNotCut) {
    // Two kings shuffling: after a multiple of four plies the position is
    // the start again, Black to move.
    std::string text = "[FEN \"B:WK32:BK1.\"]";
    for (int cycle = 0; cycle < 511; ++cycle) text += " 1-6 32-27 6-1 27-32";  // 2044 plies
    text += " 1-6 32-27 {eval 123} 6-1";                                        // 2047: a full record
    auto game = newRecord();
    ASSERT_EQ(readPdnGame(*game, text + " *"), PdnFault::None);
    EXPECT_EQ(game->ply, MaxGameMoves);
    EXPECT_EQ(game->moves[MaxGameMoves], NoMove);
    EXPECT_EQ(formatPdnMove(game->moves[2046]), "6-1");
    EXPECT_EQ(game->evals[2045], 123);
    // One legal move more does not fit: the game is refused, not cut.
    EXPECT_EQ(readPdnGame(*game, text + " 27-32 *"), PdnFault::TooLong);
    // One illegal move more is still an illegal move.
    EXPECT_EQ(readPdnGame(*game, text + " 1-6 *"), PdnFault::IllegalMove);
}

TEST(PdnReader, LoadGameReadsAFileAndKeepsMovesBeforeAnIllegalOne) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    auto game = newRecord();
    const std::string path = folder.write("g.pdn", "[Event \"x\"]\n1. 11-15 23-19 2. 8-11 8-12 *\n");
    EXPECT_TRUE(loadPdnGame(*game, path));
    EXPECT_EQ(recordedMoves(*game), (Texts{"11-15", "23-19", "8-11"}));
    game->ply = 5;
    EXPECT_FALSE(loadPdnGame(*game, folder.file("missing.pdn")));
    EXPECT_EQ(game->ply, 5);  // untouched
    EXPECT_FALSE(loadPdnGame(*game, folder.path().string()));  // a folder is not a game file
}
