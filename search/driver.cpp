/*
 * Runs a search from a root position, from the opening book through iterative deepening to the
 * choice among threads. searchForTool sets the engine's limits, clears the stop flag and calls
 * searchPosition, which leaves its details in the main thread's statistics. There rootScore is
 * kept in White's view, while values inside the search are for the side to move. The caller must
 * have set engine.game to the moves leading to the root, as the repetition history is built from
 * it.
 */
#include "search/driver.h"

#include "board/movegen.h"
#include "book/book.h"
#include "egdb/builtin_db.h"
#include "search/engine.h"
#include "search/evaluate.h"
#include "search/helpers.h"
#include "search/params.h"
#include "search/score.h"
#include "search/search.h"

#include <cassert>
#include <cstdlib>

namespace corvane {
namespace {

// The flip is its own inverse, so it also turns a White-view score back to the side to move: +40
// for Black becomes -40, and -40 becomes +40 again.
int fromWhite(Colour sideToMove, int score) { return sideToMove == White ? score : -score; }

}  // namespace

SearchResult searchPosition(Engine& engine, Position root) {
    SearchThread& t = engine.mainThread;
    assert(t.hasBuffers());
    // The built-in tables may still be decoding from the start-up; a search
    // needs them whole (and to know whether they decoded at all).
    finishBuiltinDbLoad(engine.db);
    // 1. A new table generation.
    engine.tt.newSearch();

    // 2. Root moves.
    MoveList& rootMoves = t.frames[1].moves;
    generateMoves(rootMoves, root);
    // Leaves before the statistics are reset, so they still describe an earlier search.
    if (rootMoves.count == 0) return {NoMove, 0};

    // 3. Fresh statistics and frames.
    Move best = rootMoves.moves[0];
    // Copied before the frames are reset, because rootMoves refers to a list inside frame 1.
    const int rootMoveCount = rootMoves.count;
    t.stats = SearchStats{};
    t.stats.startMs = nowMs();
    t.stats.rootMoveCount = rootMoveCount;
    t.stats.rootScore = NoScore;
    resetSearchFrames(t);
    t.resultDepth = 0;
    t.resultScore = 0;
    t.resultMove = NoMove;
    std::copy(engine.game.hashHistory, engine.game.hashHistory + HashHistorySize, t.hashHistory);

    // 4. The opening book.
    if (engine.bookSetting && engine.book) {
        Move bookMove = NoMove;
        t.stats.rootScore = chooseBookMove(*engine.book, root, engine.random, bookMove);
        // NoScore means the book has no move here and the search goes on. A book move is returned
        // with score 0; its book score is only in rootScore.
        if (t.stats.rootScore != NoScore) {
            if (!engine.stopRequested.load()) reportProgress(engine, t.stats, bookMove, false, t);
            return {bookMove, 0};
        }
    }

    // 5. The game so far, for the repetition tests.
    replayGame(engine.game, root, t.hashHistory);
    t.gameLength = engine.game.ply;
    // The root's hash sits at index ply, right after those of the game's earlier positions.
    t.hashHistory[t.gameLength] = root.hash;

    // 6. Helpers.
    const int threads = engine.threadCount.load();
    HelperPool pool;
    const bool withHelpers = !t.isHelper && threads > 1;
    t.sharesMoves = withHelpers;
    if (withHelpers) {
        // Emptied before the helpers start, so that they meet no entries from an earlier search.
        for (std::atomic<u64>& slot : engine.searching) slot.store(0, std::memory_order_relaxed);
        startHelpers(pool, root, engine);
    }

    // 7. Iterative deepening with aspiration windows.
    const int depthLimit = engine.depthLimit;
    const bool analyze = engine.analyzing();
    // Limits below 4 are searched directly in one iteration. Others go 2, 4, 6 and so on while
    // within the limit, so a limit of 7 ends with depth 6.
    int depth = depthLimit < 4 ? depthLimit : 2;
    int centre = 0;     // of the aspiration window
    int lastScore = 0;  // of the last search; StopScore ends the deepening
    int value = 0;      // the root search's result
    const Colour side = root.sideToMove;
    while (lastScore != StopScore && depth <= depthLimit) {
        t.stats.depth = depth;
        t.timeFactor = 1.0f;
        t.frames[0].board = root;
        t.frames[0].board.hash = computeHash(root);
        int halfWidth = aspirationHalfWidth(depth, lastScore);
        for (;;) {
            value = searchNode(t, 1, depth, centre - halfWidth, centre + halfWidth, true, &best);
            // Only a value strictly inside the window is exact; at or beyond its edges it is a
            // bound, and is not kept as this thread's result.
            if (value != StopScore && value > centre - halfWidth && value < centre + halfWidth) {
                t.resultDepth = depth;
                t.resultScore = value;
                t.resultMove = best;
            }
            if (value == StopScore) {
                // An interrupted search has no value of its own, so the last root score is used,
                // turned back to the side to move, or the window's centre when there is none yet.
                value = !isValidScore(t.stats.rootScore) ? centre : fromWhite(side, t.stats.rootScore);
                lastScore = StopScore;
                break;
            }
            t.stats.rootScore = fromWhite(side, value);
            lastScore = value;
            // A forced move needs no deeper search, except in analysis, where its score is wanted.
            // StopScore ends only the outer loop; a value outside the window is still searched
            // again below.
            if (rootMoveCount == 1 && depthLimit >= 7 && !analyze) lastScore = StopScore;
            const double elapsed = static_cast<double>(nowMs() - t.stats.startMs) / 1000.0;
            if (elapsed > static_cast<double>(engine.timeLimit) * static_cast<double>(engine.params.iterationTime) ||
                std::abs(lastScore) > winIn(depth)) {
                ++t.stats.rootMoveIndex;
                lastScore = StopScore;
            }
            if (centre - halfWidth < value && value < centre + halfWidth) break;
            // Tries again around the value that failed. At depth 8 with last score 80 the window
            // is 50 to 110; a value of 130 makes it 70 to 190.
            centre = value;
            halfWidth = widenHalfWidth(halfWidth);
        }
        depth += 2;
        centre = value;
    }

    // 8. Stop the helpers and take the best result among the threads.
    int score = value;
    if (withHelpers) {
        // Must come before the helpers' results are read, as running helpers could still change
        // them.
        stopHelpers(pool);
        // A winning score of the main thread's own is kept without looking at the helpers.
        if (t.resultScore <= DecisiveScore) {
            const SearchThread* chosen = &t;
            for (int i = 0; i < threads - 1 && i < static_cast<int>(engine.helperThreads.size()); ++i) {
                const SearchThread& helper = *engine.helperThreads[static_cast<std::size_t>(i)];
                if (helper.resultMove == NoMove) continue;
                // Depth counts before score: a helper at depth 14 with 20 beats depth 12 with 90.
                // Score decides only between equal depths.
                if (helper.resultDepth > chosen->resultDepth ||
                    (helper.resultDepth == chosen->resultDepth && helper.resultScore > chosen->resultScore))
                    chosen = &helper;
            }
            if (chosen != &t) {
                best = chosen->resultMove;
                score = chosen->resultScore;
                // Score, depth and line are taken over together, so that the final report and
                // searchForTool describe the move returned.
                t.stats.rootScore = fromWhite(side, chosen->resultScore);
                t.stats.depth = chosen->resultDepth;
                std::copy(chosen->stats.pvCopy, chosen->stats.pvCopy + chosen->stats.pvCopyLength, t.stats.pvCopy);
                t.stats.pvCopyLength = chosen->stats.pvCopyLength;
            }
        }
    }

    // 9, 10. The final report and the result.
    if (!engine.stopRequested.load()) reportProgress(engine, t.stats, best, false, t);
    return {best, score};
}

ToolSearchResult searchForTool(Engine& engine, const Position& root, int depth, double seconds) {
    if (seconds > 0) {
        // A time limit overrides the depth argument. Slightly less than the time asked for is
        // used: 2 seconds become 1.97.
        engine.timeLimit = static_cast<float>(seconds * 0.985);
        engine.depthLimit = 64;
    } else {
        // So large that in practice only the depth limit ends the search.
        engine.timeLimit = 1e9f;
        engine.depthLimit = depth;
    }
    // A stop requested before this call is forgotten; one made during the search stays set for the
    // caller to read.
    engine.stopRequested = 0;
    engine.board = root;
    engine.evalRootClass = phaseClass(root);
    const SearchResult r = searchPosition(engine, root);
    const SearchStats& stats = engine.mainThread.stats;
    // The minus turns rootScore from White's view to Black's, which analyseGame stores unchanged.
    return {r.move, true, -stats.rootScore, stats.depth, stats.selDepth};
}

}  // namespace corvane
