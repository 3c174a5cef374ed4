/*
 * Runs extra searches of the main thread's root, each on its own context and thread. Contexts
 * belong to the engine and are reused; the pool holds one search's threads and stop byte. The main
 * thread's statistics and hash history must be set before the helpers start, since they are copied
 * then, and the helpers must be joined before the pool goes away.
 */
#include "search/helpers.h"

#include "search/aspiration.h"
#include "search/engine.h"
#include "search/search.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace corvane {
namespace {

// Iteration schedule, indexed by the helper number modulo 20: helpers
// spread over neighbouring depths while the main thread does 2, 4, 6, ...
constexpr int skipSize[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
// Helper 0 searches 2, 4, 6 and helper 1 searches 3, 5, 7; helper 2, with size 2 and phase 0,
// skips 2 and 3, then searches 4 and 5. Helper 20 repeats helper 0.
constexpr int skipPhase[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

// Relaxed order is enough: the count is only summed, and no other data is read on the strength of
// it.
void publish(SearchThread& t) { t.publishedNodes.store(t.stats.nodes, std::memory_order_relaxed); }

void helperSearch(SearchThread& t, Position root, int helper) {
    const SearchShared& engine = t.shared;
    Move m = NoMove;
    int a = 0;
    if (engine.depthLimit < 2) {
        publish(t);
        return;
    }
    for (int d = 2; d <= engine.depthLimit; ++d) {
        if (helperSkipsDepth(helper, d)) continue;
        t.stats.depth = d;
        t.frames[0].board = root;
        t.frames[0].board.hash = computeHash(root);
        int halfWidth = aspirationHalfWidth(d, a);
        int centre = a;
        int v = searchNode(t, 1, d, centre - halfWidth, centre + halfWidth, true, &m);
        if (v == StopScore) break;
        // A score on either bound counts as outside. With centre 20 and half width 30, a score of
        // 50 becomes the new centre and the depth is searched again with the widened window.
        while (v <= centre - halfWidth || v >= centre + halfWidth) {
            halfWidth = widenHalfWidth(halfWidth);
            centre = v;
            v = searchNode(t, 1, d, centre - halfWidth, centre + halfWidth, true, &m);
            if (v == StopScore) break;
        }
        // The break above leaves only the inner loop. Stopping here keeps the result of the last
        // finished depth.
        if (v == StopScore) break;
        t.resultDepth = d;
        t.resultScore = v;
        t.resultMove = m;
        a = v;
    }
    publish(t);
}

void prepareHelper(SearchThread& t, const SearchThread& main, HelperPool& pool) {
    t.stats = SearchStats{};
    t.stats.startMs = main.stats.startMs;
    resetSearchFrames(t);
    std::copy(main.hashHistory, main.hashHistory + HashHistorySize, t.hashHistory);
    t.gameLength = main.gameLength;
    t.isHelper = true;
    t.sharesMoves = true;
    t.helperStop = &pool.stop;
    // Cleared before the thread starts, so helperNodes does not add the previous search's count.
    t.publishedNodes.store(0, std::memory_order_relaxed);
    t.nodeCheckInterval = 2000;
    t.resultDepth = 0;
    t.resultScore = 0;
    t.resultMove = NoMove;
}

}  // namespace

bool helperSkipsDepth(int helper, int depth) {
    const int i = helper % 20;
    return ((depth + skipPhase[i]) / skipSize[i]) % 2 == 1;
}

int ensureHelperContexts(Engine& engine) {
    const int wanted = engine.threadCount.load() - 1;
    while (static_cast<int>(engine.helperThreads.size()) < wanted) {
        auto context = std::make_unique<SearchThread>(engine, engine.accumulatorSize);
        if (!context->hasBuffers()) break;
        clearHistory(*context);
        // The vector holds pointers, so its growth does not move a context.
        engine.helperThreads.push_back(std::move(context));
    }
    // Contexts kept from a higher thread count are not counted, so startHelpers leaves them idle.
    return std::min(wanted, static_cast<int>(engine.helperThreads.size()));
}

void startHelpers(HelperPool& pool, const Position& root, Engine& engine) {
    const SearchThread& mainThread = engine.mainThread;
    pool.stop.store(0);
    const int count = ensureHelperContexts(engine);
    for (int i = 0; i < count; ++i) {
        SearchThread& context = *engine.helperThreads[static_cast<std::size_t>(i)];
        prepareHelper(context, mainThread, pool);
        pool.threads.emplace_back(helperSearch, std::ref(context), root, i);
    }
}

void stopHelpers(HelperPool& pool) {
    pool.stop.store(1);
    // A std::thread destroyed while still joinable ends the program, so each is joined before the
    // list is cleared.
    for (std::thread& thread : pool.threads) thread.join();
    pool.threads.clear();
}

u64 helperNodes(const Engine& engine) {
    // Bounded by the current count as well, because idle contexts may still hold counts from an
    // earlier search.
    const int count = engine.threadCount.load() - 1;
    u64 sum = 0;
    for (int i = 0; i < count && i < static_cast<int>(engine.helperThreads.size()); ++i)
        sum += engine.helperThreads[static_cast<std::size_t>(i)]->publishedNodes.load(std::memory_order_relaxed);
    return sum;
}

}  // namespace corvane
