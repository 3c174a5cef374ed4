#include "search/thread.h"

#include <cstdlib>
#include <cstring>

namespace corvane {
namespace {

void* allocateAligned(std::size_t bytes) {
    return std::aligned_alloc(64, (bytes + 63) / 64 * 64);
}

}  // namespace

void initSearchThread(SearchThread& t) {
    for (PlyFrame& frame : t.frames) {
        frame.accumulator = nullptr;
        frame.accumulatorSize = 0;
        frame.netIndex = -1;
        frame.accumulatorValid = false;
        frame.sameShareSource = false;
        frame.killer = NoMove;
        frame.pvLength = 0;
        frame.moves.count = 0;
        frame.historyKey = 0;
    }
    t.stats = SearchStats{};
    t.gameLength = 0;
    t.evalScratch = nullptr;
    t.evalCache = nullptr;
    t.isHelper = false;
    t.helperStop = nullptr;
    t.publishedNodes.store(0, std::memory_order_relaxed);
    t.nodeCheckInterval = 20000;
    t.resultDepth = 0;
    t.resultScore = 0;
    t.resultMove = NoMove;
}

bool prepareSearchThread(SearchThread& t, int accumulatorSize) {
    releaseSearchThread(t);
    t.evalScratch = static_cast<NetScratch*>(allocateAligned(sizeof(NetScratch)));
    t.evalCache = static_cast<EvalCacheEntry*>(allocateAligned(sizeof(EvalCacheEntry) * EvalCacheEntries));
    bool ok = t.evalScratch && t.evalCache;
    if (t.evalScratch) std::memset(t.evalScratch, 0, sizeof(NetScratch));
    if (t.evalCache)
        for (int i = 0; i < EvalCacheEntries; ++i) t.evalCache[i] = EvalCacheEntry{~u64{0}, 0, 0};
    for (PlyFrame& frame : t.frames) {
        frame.accumulator = static_cast<i16*>(allocateAligned(sizeof(i16) * (accumulatorSize > 0 ? accumulatorSize : 1)));
        frame.accumulatorSize = frame.accumulator ? accumulatorSize : 0;
        if (frame.accumulator)
            std::memset(frame.accumulator, 0, sizeof(i16) * (accumulatorSize > 0 ? accumulatorSize : 1));
        ok = ok && frame.accumulator;
    }
    if (!ok) releaseSearchThread(t);
    return ok;
}

void releaseSearchThread(SearchThread& t) {
    std::free(t.evalScratch);
    std::free(t.evalCache);
    t.evalScratch = nullptr;
    t.evalCache = nullptr;
    for (PlyFrame& frame : t.frames) {
        std::free(frame.accumulator);
        frame.accumulator = nullptr;
        frame.accumulatorSize = 0;
    }
}

SearchThread::~SearchThread() { releaseSearchThread(*this); }

void clearHistory(SearchThread& t) {
    std::memset(t.moveHistory, 0, sizeof t.moveHistory);
    std::memset(t.contHistory1, 0, sizeof t.contHistory1);
    std::memset(t.contHistory2, 0, sizeof t.contHistory2);
}

}  // namespace corvane
