#include "board/movegen.h"
#include "search/driver.h"
#include "search/engine.h"
#include "search/helpers.h"
#include "search/params.h"
#include "search/search.h"
#include "search/startup.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>

using namespace corvane;

namespace {

// Each test has an engine of its own, started as the tools start theirs:
// no book, one thread, no time limit.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(startEngine(engine), EngineStart::Ready);
        engine.setBook(0);
        ASSERT_TRUE(engine.setThreads(1));
        engine.timeLimit = 1e9f;
    }

    SearchResult search(const Position& root, int depth) {
        engine.setPosition(root, true);
        engine.depthLimit = depth;
        return searchPosition(engine, root);
    }

    // One node search at the root with a full window, as the driver would
    // start it.
    int rootNode(const Position& root, int depth) {
        engine.setPosition(root, true);
        SearchThread& t = engine.mainThread;
        t.stats = SearchStats{};
        t.stats.rootScore = NoScore;
        t.gameLength = 0;
        t.hashHistory[0] = root.hash;
        t.frames[0].board = root;
        t.frames[0].netIndex = -1;
        t.frames[0].accumulatorValid = false;
        Move best = NoMove;
        return searchNode(t, 1, depth, -4000, 4000, true, &best);
    }

    // The main thread set up for a node at ply 2 whose parent position is p,
    // with no game before it and no move to try first.
    SearchThread& nodeAtPly2(const Position& p) {
        SearchThread& t = engine.mainThread;
        t.stats = SearchStats{};
        t.gameLength = 0;
        std::fill(std::begin(t.hashHistory), std::end(t.hashHistory), 0);
        t.frames[0].historyKey = 0;
        t.frames[1].board = p;
        t.frames[1].historyKey = 0;
        t.frames[1].netIndex = -1;
        t.frames[2].killer = NoMove;
        return t;
    }

    std::unique_ptr<Engine> owned_ = std::make_unique<Engine>();
    Engine& engine = *owned_;
};

}  // namespace

TEST_F(SearchTest, LostAndWonAtTheRoot) {
    // Black's man on 28 is blocked by the White man on 32: no move.
    EXPECT_EQ(rootNode(test::positionFromFen("B:W32:B28."), 4), lossIn(0));
    const SearchResult none = search(test::positionFromFen("B:W32:B28."), 4);
    EXPECT_EQ(none.move, NoMove);
    EXPECT_EQ(none.score, 0);
    // Taking the last piece wins at once, without searching the child.
    EXPECT_EQ(rootNode(test::positionFromFen("B:W18:B15."), 4), 2000);
}

TEST_F(SearchTest, IterationsFollowTheDepthLimit) {
    Position start;
    setStartPosition(start);
    search(start, 3);
    EXPECT_EQ(engine.mainThread.stats.depth, 3);
    search(start, 5);
    EXPECT_EQ(engine.mainThread.stats.depth, 4);
    search(start, 8);
    EXPECT_EQ(engine.mainThread.stats.depth, 8);
}

TEST_F(SearchTest, SingleLegalMoveStopsAfterTheFirstIteration) {
    // Black must take on 18; nothing else is legal.
    const Position p = test::positionFromFen("B:W18,30,31,32:B15,1,2,3,4.");
    MoveList list;
    generateMoves(list, p);
    ASSERT_EQ(list.count, 1);
    const SearchResult r = search(p, 9);
    EXPECT_EQ(r.move, list.moves[0]);
    EXPECT_EQ(engine.mainThread.stats.depth, 2);
}

TEST_F(SearchTest, DecisiveScoreEndsTheDeepening) {
    const SearchResult r = search(test::positionFromFen("B:W18:B15."), 20);
    EXPECT_EQ(r.score, 2000);
    EXPECT_EQ(engine.mainThread.stats.depth, 2);
}

TEST_F(SearchTest, StopRequestIsHonouredWithinTheCheckInterval) {
    Position start;
    setStartPosition(start);
    engine.stopRequested = 1;
    EXPECT_EQ(rootNode(start, 30), StopScore);
    EXPECT_LE(engine.mainThread.stats.nodes, 20000u + 200u);
    engine.stopRequested = 0;
}

TEST_F(SearchTest, FortyMoveRuleDrawsKingShuffles) {
    // Five Black kings against one White king far away: a clear win on the
    // board, but after 78 reversible plies every line is drawn by the rule.
    Position p = test::positionFromFen("B:WK32:BK1,K2,K3,K5,K6.");
    const SearchResult fresh = search(p, 6);
    EXPECT_GT(fresh.score, 300);
    p.reversiblePlies = 78;
    const SearchResult late = search(p, 6);
    EXPECT_EQ(late.score, 0);
}

TEST_F(SearchTest, HelperThreadsSearchTheSameRootAndArePooled) {
    Position start;
    setStartPosition(start);
    ASSERT_TRUE(engine.setThreads(3));
    const SearchResult r = search(start, 8);
    MoveList list;
    generateMoves(list, start);
    EXPECT_NE(std::find(list.begin(), list.end(), r.move), list.end());
    ASSERT_GE(engine.helperContextCount(), 2);
    EXPECT_GT(helperNodes(engine), 0u);
    const SearchThread* firstHelper = &engine.helperContext(0);

    // Contexts persist from one search to the next and grow with the count.
    ASSERT_TRUE(engine.setThreads(4));
    search(start, 6);
    EXPECT_EQ(engine.helperContextCount(), 3);
    EXPECT_EQ(&engine.helperContext(0), firstHelper);
    ASSERT_TRUE(engine.setThreads(1));
    EXPECT_EQ(helperNodes(engine), 0u);
}

namespace {

// The move of the position that goes from one PDN square to another.
Move findMove(const Position& p, int from, int to) {
    MoveList list;
    generateMoves(list, p);
    for (Move m : list)
        if (moveFrom(m) == squareToBit(from) && moveTo(m) == squareToBit(to)) return m;
    return NoMove;
}

}  // namespace

TEST_F(SearchTest, MoveBackIntoAnEarlierGamePositionIsWorthHalf) {
    // A lone Black king on 4 (its only move is 4-8) against two White kings:
    // a database loss for Black, scored well away from zero.
    const Position start = test::positionFromFen("B:WK29,K30:BK4.");
    const SearchResult fresh = search(start, 1);
    ASSERT_LT(fresh.score, -100);

    // The same position reached again after 4-8 29-25 8-4 25-29: playing
    // 4-8 now returns to the position after the game's first move.
    engine.setPosition(start, true);
    Position p = start;
    const int squares[4][2] = {{4, 8}, {29, 25}, {8, 4}, {25, 29}};
    for (int i = 0; i < 4; ++i) {
        const Move m = findMove(p, squares[i][0], squares[i][1]);
        ASSERT_NE(m, NoMove);
        engine.game.moves[i] = m;
        makeMove(p, m);
    }
    engine.game.moves[4] = NoMove;
    engine.game.ply = 4;
    engine.setPosition(start, false);
    ASSERT_EQ(engine.board.black, start.black);
    ASSERT_EQ(engine.board.white, start.white);
    engine.depthLimit = 1;
    const SearchResult again = searchPosition(engine, engine.board);
    EXPECT_EQ(again.score, fresh.score >> 1);
}

namespace {

// Plies to a forced win of the side to move found by plain minimax over the
// move generator (a side without moves has lost), or 0 when there is none
// within depth plies.
int forcedWinPlies(const Position& p, int depth) {
    if (depth <= 0) return 0;
    MoveList list;
    generateMoves(list, p);
    int best = 0;
    for (Move m : list) {
        Position q = p;
        makeMove(q, m);
        MoveList replies;
        generateMoves(replies, q);
        int plies = 0;
        if (replies.count == 0) {
            plies = 1;
        } else if (depth >= 3) {
            // Every reply must leave a forced win.
            int worst = 0;
            for (Move r : replies) {
                Position s = q;
                makeMove(s, r);
                const int rest = forcedWinPlies(s, depth - 2);
                if (rest == 0) {
                    worst = 0;
                    break;
                }
                worst = std::max(worst, rest);
            }
            plies = worst ? worst + 2 : 0;
        }
        if (plies && (best == 0 || plies < best)) best = plies;
    }
    return best;
}

}  // namespace

TEST_F(SearchTest, MateDistancesCountFromTheRoot) {
    // Small positions with a forced win found by brute force; the search,
    // with its table converting decisive scores between plies, must report
    // the same distance as winIn(plies).
    for (const char* fen : {"B:W23:BK6,12.", "B:W17:BK5.", "B:WK12:BK14.", "B:W20:B3,17."}) {
        const Position p = test::positionFromFen(fen);
        const int plies = forcedWinPlies(p, 9);
        ASSERT_GT(plies, 1) << fen;
        engine.tt.clear();
        const SearchResult r = search(p, 20);
        EXPECT_EQ(r.score, winIn(plies)) << fen;
    }
}

TEST_F(SearchTest, LateMovePruningStopsAfterBasePlusDepthSquaredMoves) {
    // Every child is in the table as an upper bound below alpha, so each
    // move made costs exactly one node and is then skipped: the node count
    // is the number of moves made at this non-PV node of depth 3.
    const Position p = test::positionFromFen("B:W29,30:BK9,K10,K11,K12,K17,K18.");
    MoveList list;
    generateMoves(list, p);
    ASSERT_GT(list.count, 14);

    const auto movesMade = [&](int alpha) {
        engine.tt.clear();
        for (Move m : list) {
            Position child = p;
            makeMove(child, m);
            engine.tt.store(child.hash, {2, NoMove, -1950, NoEval, 10, -1900, -1899});
        }
        SearchThread& t = nodeAtPly2(p);
        Move h = NoMove;
        searchNode(t, 2, 3, alpha, alpha + 1, false, &h);
        return static_cast<int>(t.stats.nodes);
    };
    EXPECT_EQ(movesMade(0), 5 + 3 * 3);
    // Not while the best score is -1800 or worse.
    EXPECT_EQ(movesMade(-1901), list.count);
    // lmpDepth 0 switches it off.
    engine.params.lmpDepth = 0;
    EXPECT_EQ(movesMade(0), list.count);
}

TEST_F(SearchTest, AMoveAnotherThreadIsSearchingComesLastAndIsStillSearched) {
    // Every child is in the table (one node each): the second move's child
    // as a lower bound above beta, the others as upper bounds below alpha. In
    // the generated order the node cuts off at its second move.
    const Position p = test::positionFromFen("B:W29,30:BK9,K10,K11,K12,K17,K18.");
    MoveList list;
    generateMoves(list, p);
    ASSERT_GT(list.count, 3);
    engine.params.lmpDepth = 0;
    Position cutChild = p;
    makeMove(cutChild, list.moves[1]);

    const auto movesMade = [&](bool sharesMoves, bool marked) {
        engine.tt.clear();
        for (Move m : list) {
            Position child = p;
            makeMove(child, m);
            const bool cut = child.hash == cutChild.hash;
            const i16 alpha = cut ? 1900 : -1900;
            engine.tt.store(child.hash, {2, NoMove, cut ? 1950 : -1950, NoEval, 10, alpha, static_cast<i16>(alpha + 1)});
        }
        for (std::atomic<u64>& slot : engine.searching) slot.store(0);
        if (marked) engine.searchingMark(cutChild.hash).store(cutChild.hash);
        engine.clearAllHistory();
        SearchThread& t = nodeAtPly2(p);
        t.sharesMoves = sharesMoves;
        Move best = NoMove;
        const int score = searchNode(t, 2, 3, 0, 1, false, &best);
        t.sharesMoves = false;
        EXPECT_GE(score, 1);
        EXPECT_EQ(best, list.moves[1]);
        return static_cast<int>(t.stats.nodes);
    };
    EXPECT_EQ(movesMade(false, false), 2);
    // Marked as another thread's, the move waits for every other one.
    EXPECT_EQ(movesMade(true, true), list.count);
    // The marks count only for a thread that shares a root with others.
    EXPECT_EQ(movesMade(false, true), 2);
    EXPECT_EQ(movesMade(true, false), 2);
}

// Values that once made the search run for minutes (a negative verification
// reduction) or prune nearly every move are refused when the file is read:
// the search visits exactly the nodes it visits with the defaults.
TEST_F(SearchTest, MistypedParameterFileLeavesTheSearchAsItWas) {
    const Position p = test::positionFromFen("B:W18,19,21,23,24,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,12,14.");
    engine.clearAllHistory();
    search(p, 10);
    const u64 defaultNodes = engine.mainThread.stats.nodes;

    const SearchParams saved = engine.params;
    const std::string file = ::testing::TempDir() + "corvane_mistyped_params.txt";
    std::ofstream(file) << "pruneVerifyReduction -5\nlmpBase -1000000\n";
    ASSERT_TRUE(readSearchParams(engine.params, file));
    std::remove(file.c_str());
    EXPECT_EQ(engine.params.pruneVerifyReduction, saved.pruneVerifyReduction);
    EXPECT_EQ(engine.params.lmpBase, saved.lmpBase);
    engine.tt.clear();
    engine.clearAllHistory();
    search(p, 10);
    EXPECT_EQ(engine.mainThread.stats.nodes, defaultNodes);
}

TEST_F(SearchTest, KingShuffleRepeatingAnEarlierPositionIsADraw) {
    // Every child is in the table as an upper bound below alpha, so without
    // a draw the node fails low; a child that repeats a position of the
    // game (or the root itself) scores 0 and fails high instead.
    Position p = test::positionFromFen("B:WK29:BK14,K15.");
    MoveList list;
    generateMoves(list, p);
    Position repeated = p;
    makeMove(repeated, list.moves[0]);

    const auto score = [&](int ply, int repeatIndex, int reversiblePlies) {
        engine.tt.clear();
        Position node = p;
        node.reversiblePlies = static_cast<u8>(reversiblePlies);
        for (Move m : list) {
            Position child = node;
            makeMove(child, m);
            engine.tt.store(child.hash, {ply, NoMove, -500, NoEval, 10, -100, -99});
        }
        SearchThread& t = engine.mainThread;
        t.stats = SearchStats{};
        t.gameLength = 4;
        std::fill(std::begin(t.hashHistory), std::end(t.hashHistory), 0);
        t.hashHistory[repeatIndex] = repeated.hash;
        for (int k = 0; k < ply; ++k) {
            t.frames[k].historyKey = 0;
            t.frames[k].netIndex = -1;
            t.frames[k].moves.count = 0;
        }
        t.frames[ply - 1].board = node;
        t.frames[ply].killer = NoMove;
        Move h = NoMove;
        return searchNode(t, ply, 3, -100, -99, false, &h);
    };
    // Four plies back in the game: index 2 seen from ply 2 (line index 6).
    EXPECT_EQ(score(2, 2, 3), -99);
    // The root itself (index 4, the game's length) seen from ply 4.
    EXPECT_EQ(score(4, 4, 3), -99);
    // Not when a man move or capture came in between.
    EXPECT_EQ(score(2, 2, 0), -100);
    // Not the position two plies back, which the rule leaves out.
    EXPECT_EQ(score(2, 4, 3), -100);
}

namespace {

// What a search leaves behind that two runs of it must agree on.
struct SearchOutcome {
    Move move;
    int score;
    u64 nodes;
    int depth;

    bool operator==(const SearchOutcome&) const = default;
};

// A fresh search of root to depth with the engine's table and histories
// cleared, as bench starts each of its positions.
SearchOutcome searchFresh(Engine& engine, const Position& root, int depth) {
    engine.tt.clear();
    engine.clearAllHistory();
    engine.setPosition(root, true);
    engine.depthLimit = depth;
    engine.timeLimit = 1e9f;
    const SearchResult r = searchPosition(engine, root);
    return {r.move, r.score, engine.mainThread.stats.nodes, engine.mainThread.stats.depth};
}

}  // namespace

TEST(TwoEngines, SearchingAtOnceEachFindsWhatItFindsAlone) {
    // Two engines in one process, each with its own table, nets, limits and
    // thread contexts: searched at the same time on two threads, each gives
    // the move, score and node count of its search run alone. The second
    // engine also searches with a helper thread, and its parameters differ.
    const Position roots[2] = {
        test::positionFromFen("B:W18,19,21,23,24,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,12,14."),
        test::positionFromFen("W:W17,21,22,25,26,27,29,30,31:B1,2,3,5,6,7,9,11,13."),
    };
    const int depths[2] = {10, 9};
    std::unique_ptr<Engine> engines[2] = {std::make_unique<Engine>(), std::make_unique<Engine>()};
    for (auto& engine : engines) {
        ASSERT_EQ(startEngine(*engine), EngineStart::Ready);
        engine->setBook(0);
        ASSERT_TRUE(engine->setThreads(1));
    }
    engines[1]->params.lmpDepth = 0;

    SearchOutcome alone[2];
    for (int i = 0; i < 2; ++i) alone[i] = searchFresh(*engines[i], roots[i], depths[i]);
    ASSERT_NE(alone[0].move, NoMove);
    ASSERT_NE(alone[1].move, NoMove);

    SearchOutcome together[2];
    {
        std::thread second([&] { together[1] = searchFresh(*engines[1], roots[1], depths[1]); });
        together[0] = searchFresh(*engines[0], roots[0], depths[0]);
        second.join();
    }
    EXPECT_EQ(together[0], alone[0]);
    EXPECT_EQ(together[1], alone[1]);

    // With helper threads the node counts vary from run to run; the
    // searches must still run side by side and end with a legal move.
    ASSERT_TRUE(engines[1]->setThreads(2));
    ASSERT_EQ(engines[1]->helperContextCount(), 1);
    SearchOutcome helped[2];
    {
        std::thread second([&] { helped[1] = searchFresh(*engines[1], roots[1], depths[1]); });
        helped[0] = searchFresh(*engines[0], roots[0], depths[0]);
        second.join();
    }
    EXPECT_EQ(helped[0], alone[0]);
    MoveList legal;
    generateMoves(legal, roots[1]);
    EXPECT_NE(std::find(legal.begin(), legal.end(), helped[1].move), legal.end());
}
