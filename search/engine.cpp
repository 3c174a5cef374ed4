/*
 * Builds an engine in its start position and carries out the changes that reach beyond one member:
 * the table size, the thread count, the nets and the current position. Changes that need memory
 * report failure to the caller, and the main thread's context and the helpers' are changed
 * together.
 */
#include "search/engine.h"

#include "search/helpers.h"

#include <algorithm>

namespace corvane {

Engine::Engine() : mainThread(*this) {
    progressOwner = this;
    progressSink = [](void* owner, const SearchStats& stats, Move move, bool stillSearching,
                      const SearchThread& thread) {
        corvane::reportProgress(*static_cast<Engine*>(owner), stats, move, stillSearching, thread);
    };
    setStartPosition(board);
    game.start = board;
    game.ply = 0;
    game.moves[0] = NoMove;
    for (i16& e : game.evals) e = NoEval;
}

// The database selection lets its tables and driver handle go by itself.
Engine::~Engine() = default;

bool Engine::setHashSize(int megabytes) {
    // Read before allocate, which may change the size reported. With 256 MB in place a failed
    // request tries 256 again, then 64; with no table it goes straight to 64.
    const int had = hashSizeMB();
    if (tt.allocate(megabytes)) return true;
    if (had > 0 && tt.allocate(had)) return false;
    static_cast<void>(tt.allocate(64));
    return false;
}

bool Engine::setThreads(int count) {
    const int wanted = std::clamp(count, 1, MaxThreads);
    const int old = threadCount.load();
    // Stored first because ensureHelperContexts works out from threadCount how many contexts to
    // make; put back when fewer than wanted - 1 are there.
    threadCount = wanted;
    if (ensureHelperContexts(*this) < wanted - 1) {
        threadCount = old;
        return false;
    }
    return true;
}

void Engine::startEvalStatistics() {
    mainThread.evalStats.reset();
    for (auto& helper : helperThreads) helper->evalStats.reset();
    evalStatsEnabled = true;
}

EvalStatistics Engine::evalStatistics() const {
    EvalStatistics sum = mainThread.evalStats;
    for (const auto& helper : helperThreads) sum.add(helper->evalStats);
    return sum;
}

bool Engine::setNets(NetList& replacement) {
    std::swap(nets, replacement);
    const int size = nets.maxFirstHidden();
    if (size <= accumulatorSize) return true;
    if (!prepareSearchThread(mainThread, size)) return false;
    for (auto& helper : helperThreads)
        if (!prepareSearchThread(*helper, size)) return false;
    // Recorded only once every thread has grown, so after a failure a later call with nets this
    // wide tries the growth again.
    accumulatorSize = size;
    return true;
}

void Engine::clearAllHistory() {
    clearHistory(mainThread);
    for (auto& helper : helperThreads) clearHistory(*helper);
}

void Engine::setPosition(const Position& position, bool asNewRecord) {
    board = position;
    clearAllHistory();
    if (asNewRecord) {
        game.start = position;
        game.ply = 0;
        game.moves[0] = NoMove;
    } else {
        replayGame(game, board, game.hashHistory);
    }
}

}  // namespace corvane
