#include "board/movegen.h"
#include "pdn/pdn_write.h"
#include "search/driver.h"
#include "search/evaluate.h"
#include "search/helpers.h"
#include "search/search.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvane;

namespace {


TEST(EvalCacheEntry, HoldsTheOutputOfItsHashAndEmptyHoldsNone) {
    // An empty entry matches no hash, not even one whose stored bits are all
    // ones; a stored entry gives back every net output, and matches only
    // hashes equal above the 16 bits its index stands for.
    for (const u64 hash : {u64{0}, ~u64{0}, ~u64{0xFFFF}, u64{0x123456789abcdef0}})
        EXPECT_FALSE(EmptyEvalCacheEntry.holds(hash)) << std::hex << hash;
    for (const int output : {-32767, -1, 0, 1, 32767}) {
        EvalCacheEntry entry = EmptyEvalCacheEntry;
        const u64 hash = ~u64{0x0F0F};
        entry.set(hash, output);
        EXPECT_TRUE(entry.holds(hash));
        EXPECT_EQ(entry.value(), output);
        EXPECT_FALSE(entry.holds(hash ^ (u64{1} << 16)));
        EXPECT_FALSE(entry.holds(hash ^ (u64{1} << 63)));
    }
}

}  // namespace

TEST(Evaluate, NetOutputBecomesScore) {
    const struct {
        int output, whiteCount, blackCount, whiteScore;
    } cases[] = {
        {1200, 8, 8, -400}, {1203, 8, 8, -400}, {3600, 8, 8, -500}, {32767, 8, 8, -800},
        {-32767, 8, 8, 800}, {-5, 8, 8, 1},   {0, 5, 3, 50},       {0, 3, 1, 150},
        {0, 3, 5, -50},      {0, 1, 3, -150}, {0, 4, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(netScoreForWhite(c.output, c.whiteCount, c.blackCount), c.whiteScore) << c.output;
}

TEST(Evaluate, AllKingsFormula) {
    // Three White kings against one Black king in a double corner, none on
    // an edge or centre square.
    EXPECT_EQ(allKingsEval(test::positionFromFen("W:WK6,K7,K9:BK1.")), 668);
    // The mirror image from White's view.
    EXPECT_EQ(allKingsEval(test::positionFromFen("B:WK32:BK25,K26,K27.")), -668);
    // Equal kings: only the placement terms (Black king on centre 15).
    EXPECT_EQ(allKingsEval(test::positionFromFen("W:WK6:BK15.")), -4);
}

TEST(Evaluate, DatabaseWinScore) {
    // White man on 21 (row 5: advancement 7 - 5 = 2), White king on 1 and
    // Black king on 32, both in double corners, neither on an edge.
    const Position p = test::positionFromFen("W:W21,K1:BK32.");
    const int base = 25 * (1 - 1) + (315 - 20 * 3) * (2 - 1);
    EXPECT_EQ(dbWinScore(p, Outcome::Win), base + 400 + 2 - 12);
    EXPECT_EQ(dbWinScore(p, Outcome::Loss), base - 400 + 12);
    EXPECT_EQ(dbWinScore(p, Outcome::Draw), base);
    EXPECT_EQ(dbWinScore(p, Outcome::Unknown), base);
    // The answer is for the side to move: with Black to move, its loss is
    // White's win.
    const Position blackToMove = test::positionFromFen("B:W21,K1:BK32.");
    EXPECT_EQ(dbWinScore(blackToMove, Outcome::Loss), base + 400 + 2 - 12);
    EXPECT_EQ(dbWinScore(blackToMove, Outcome::Win), base - 400 + 12);
}

TEST(Evaluate, DbAnswerBecomesScore) {
    // The Trice set answers in plies for the side to move; the score counts
    // them from the root.
    const struct {
        DbAnswer answer;
        int ply, score;
    } cases[] = {
        {{Outcome::Win, 1}, 10, 1990},  {{Outcome::Loss, 2}, 10, -1989},
        {{Outcome::Loss, 0}, 3, -1998}, {{Outcome::Win, 7}, 4, 1990},
        {{Outcome::Loss, 0}, 0, -2001}, {{Outcome::Draw}, 5, 0},
        {{}, 5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(distanceScore(c.answer, c.ply), c.score) << c.ply;
}

TEST(Evaluate, RepetitionIndices) {
    u64 history[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_TRUE(isRepetition(7, history, 0, 10));   // j = 6: same parity as 10, below 8
    EXPECT_FALSE(isRepetition(9, history, 0, 10));  // j = 8 is not below count - 2
    EXPECT_FALSE(isRepetition(6, history, 0, 10));  // j = 5 has the other parity
    EXPECT_FALSE(isRepetition(3, history, 3, 10));  // j = 2 is before start
    EXPECT_TRUE(isRepetition(1, history, -4, 10));  // a negative start counts from 0
}

TEST(Evaluate, Capturers) {
    const Position p = test::positionFromFen("B:W18,19:B14,15,1.");
    EXPECT_EQ(capturers(p, Black), squareBit[squareToBit(14)] | squareBit[squareToBit(15)]);
    EXPECT_EQ(capturers(p, White), squareBit[squareToBit(18)] | squareBit[squareToBit(19)]);
    EXPECT_EQ(capturers(test::positionFromFen("B:W32:BK1."), Black), 0u);
}

TEST(Evaluate, PhaseClass) {
    EXPECT_EQ(phaseClass(test::positionFromFen("B:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12.")), 0);
    EXPECT_EQ(phaseClass(test::positionFromFen("B:W21,22,23,24,25,26,27,28:B1,2,3,4,5,6,7,8.")), 1);
    EXPECT_EQ(phaseClass(test::positionFromFen("B:W21,22,23,24,25:B1,2,3,4,K5.")), 2);
    EXPECT_EQ(phaseClass(test::positionFromFen("B:W21,22,23,24:B1,2,3,4.")), 3);
    EXPECT_EQ(phaseClass(test::positionFromFen("B:W21,22,23:B1,2,3.")), 4);
    EXPECT_EQ(phaseClass(test::positionFromFen("B:WK21,K22,K23,K24,K25:BK1,K2,K3,K4.")), 5);
}

TEST(Driver, FormatCount) {
    EXPECT_EQ(formatCount(999), "999 n");
    EXPECT_EQ(formatCount(1000), "1.00 kn");
    EXPECT_EQ(formatCount(999990), "999.99 kn");
    EXPECT_EQ(formatCount(1000000), "1.00 Mn");
    // Each text is the caller's own: a later call leaves an earlier one as it was.
    const std::string a = formatCount(5);
    const std::string b = formatCount(5000);
    EXPECT_EQ(a, "5 n");
    EXPECT_EQ(b, "5.00 kn");
}

TEST(Driver, MoveTextShowsStartAndFinalSquare) {
    MoveList list;
    generateMoves(list, test::positionFromFen("B:W15,16,23,24:BK11."));
    EXPECT_EQ(moveText(list.moves[0]), "11x11");
    generateMoves(list, test::positionFromFen("B:W26,27:BK22."));
    EXPECT_EQ(moveText(list.moves[0]), "22x24");
    Position start;
    setStartPosition(start);
    generateMoves(list, start);
    EXPECT_EQ(moveText(list.moves[0]), "9-14");
}

TEST(Progress, TextIsMadeFromTheReport) {
    MoveList list;
    Position start;
    setStartPosition(start);
    generateMoves(list, start);  // 9-14 first, 11-15 sixth

    ProgressReport searching{};
    searching.blackCount = 12;
    searching.whiteCount = 11;
    searching.depthLimit = 20;
    searching.timeLimit = 2.5f;
    searching.searching = true;
    searching.computerSide = ComputerSide::White;
    searching.depth = 9;
    searching.selDepth = 15;
    searching.rootMoveIndex = 3;
    searching.rootMoveCount = 7;
    searching.score = 250;
    searching.move = list.moves[5];
    searching.seconds = 1.5;
    searching.nodes = 123456;
    searching.speed = 82;
    searching.dbHits = 999;
    searching.pvLength = 2;
    searching.pv[0] = list.moves[5];
    searching.pv[1] = list.moves[0];

    // Analysis that found a Black win, before any move was shown.
    ProgressReport won{};
    won.blackCount = 3;
    won.whiteCount = 2;
    won.analyze = true;
    won.depthLimit = 64;
    won.computerSide = ComputerSide::None;
    won.depth = 12;
    won.score = -1990;
    won.move = NoMove;

    // The computer plays Black and is a little ahead, not yet at depth 7.
    ProgressReport early = searching;
    early.computerSide = ComputerSide::Black;
    early.score = -45;
    early.depth = 6;
    early.pvLength = 0;

    const struct {
        const ProgressReport& report;
        const char* status;
        const char* text;
    } cases[] = {
        {searching, "Red: 12   White: 11                           Limits: 20-ply   2.5s  (searching...)\n",
         ":-D  Eval: -250  Depth: 9/15 (3/7)  \n"
         "Move: 11-15   Time: 1.50s   Speed 82 KN/s   Nodes: 123.46 kn (db: 999 n) \n"
         "11-15  9-14  "},
        {won, "Red: 3   White: 2                           Analyzing (to 64-ply)  \n",
         "Eval: 1990  Depth: 12/0 (0/0)  (Red wins in 11)\n"
         "Move:    Time: 0.00s   Speed 0 KN/s   Nodes: 0 n (db: 0 n) \n"},
        {early, "Red: 12   White: 11                           Limits: 20-ply   2.5s  (searching...)\n",
         "Eval: 45  Depth: 6/15 (3/7)  \n"
         "Move: 11-15   Time: 1.50s   Speed 82 KN/s   Nodes: 123.46 kn (db: 999 n) \n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progressStatusLine(c.report), c.status);
        EXPECT_EQ(progressText(c.report), c.text);
    }
    early.depth = 7;
    EXPECT_TRUE(progressText(early).starts_with(":-)  Eval: 45  Depth: 7/15"));
}

TEST(Driver, AspirationWindowSequence) {
    EXPECT_EQ(aspirationHalfWidth(6, 500), 4000);
    EXPECT_EQ(aspirationHalfWidth(8, 160), 40);
    EXPECT_EQ(aspirationHalfWidth(10, -160), 40);
    // A fail at 40 re-searches with 80, then 160, then 4000.
    EXPECT_EQ(widenHalfWidth(40), 80);
    EXPECT_EQ(widenHalfWidth(80), 160);
    EXPECT_EQ(widenHalfWidth(160), 4000);
    EXPECT_EQ(widenHalfWidth(150), 300);
}

TEST(History, UpdateAndKeys) {
    EXPECT_EQ(historyUpdate(0, 96), 96);
    EXPECT_EQ(historyUpdate(1000, 96), 1000 + 96 - 96 * 1000 / 16384);
    EXPECT_EQ(historyUpdate(-1000, -95), -1000 - 95 + 95 * 1000 / 16384);  // truncation towards zero
    EXPECT_EQ(historyUpdate(16000, 1568), 16000 + 1568 - 1568 * 16000 / 16384);
    const Position p = test::positionFromFen("W:WK18,22:B1.");
    MoveList list;
    generateMoves(list, p);
    for (Move m : list) {
        const int from = moveFrom(m);
        const int kind = from == squareToBit(18) ? 3 : 1;
        EXPECT_EQ(historyKey(p, m), from * 16 + kind);
    }
}

TEST(Helpers, IterationSchedule) {
    const auto depthsOf = [](int helper) {
        std::string s;
        for (int d = 2; d <= 13; ++d)
            if (!helperSkipsDepth(helper, d)) s += std::to_string(d) + " ";
        return s;
    };
    EXPECT_EQ(depthsOf(0), "2 4 6 8 10 12 ");
    EXPECT_EQ(depthsOf(1), "3 5 7 9 11 13 ");
    EXPECT_EQ(depthsOf(2), "4 5 8 9 12 13 ");
    EXPECT_EQ(depthsOf(3), "3 4 7 8 11 12 ");
    EXPECT_EQ(depthsOf(20), depthsOf(0));
}
