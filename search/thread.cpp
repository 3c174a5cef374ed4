/*
 * Gives a search thread its start values and its memory. initSearchThread has to run before
 * prepareSearchThread, as the constructors do, because initialising releases any buffers. The
 * thread owns one aligned block, and the scratch, cache and accumulator pointers are views into it
 * that are set and cleared along with it. The history tables lie outside the block and are zeroed
 * separately by clearHistory.
 */
#include "search/thread.h"

#include "nn/inference.h"

#include <cstring>

namespace corvane {
namespace {

constexpr std::size_t BufferAlignment = 64;

// Rounds up to a multiple of 64: 1 gives 64, 64 stays 64, 65 gives 128.
constexpr std::size_t roundUp(std::size_t bytes) { return (bytes + BufferAlignment - 1) / BufferAlignment * BufferAlignment; }

// The frames' accumulators lose their views into the buffers.
void detachAccumulators(SearchThread& t) {
    for (PlyFrame& frame : t.frames) {
        frame.accumulator = nullptr;
        frame.accumulatorSize = 0;
    }
}

}  // namespace

void EvalStatistics::add(const EvalStatistics& other) {
    evaluations += other.evaluations;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) phaseCounts[r][c] += other.phaseCounts[r][c];
    for (int r = 0; r < 6; ++r) netCounts[r] += other.netCounts[r];
    for (int n = 0; n < 32; ++n)
        for (int p = 0; p < 25; ++p) netPieces[n][p] += other.netPieces[n][p];
    allKings += other.allKings;
}

SearchThread::SearchThread(SearchShared& owner) : shared(owner) { initSearchThread(*this); }

SearchThread::SearchThread(SearchShared& owner, int accumulatorSize) : shared(owner) {
    initSearchThread(*this);
    static_cast<void>(prepareSearchThread(*this, accumulatorSize));  // hasBuffers() tells
}

void initSearchThread(SearchThread& t) {
    releaseSearchThread(t);
    for (PlyFrame& frame : t.frames) {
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
    t.isHelper = false;
    t.sharesMoves = false;
    t.helperStop = nullptr;
    t.publishedNodes.store(0, std::memory_order_relaxed);
    t.nodeCheckInterval = 20000;
    t.resultDepth = 0;
    t.resultScore = 0;
    t.resultMove = NoMove;
    t.timeFactor = 1.0f;
}

bool prepareSearchThread(SearchThread& t, int accumulatorSize) {
    // The old block is freed before the new one is requested, so the two never coexist and a
    // failed allocation leaves null views.
    releaseSearchThread(t);
    // One block: the scratch, the cache, then an accumulator per frame, each
    // part starting on a 64-byte boundary.
    const std::size_t values = accumulatorSize > 0 ? static_cast<std::size_t>(accumulatorSize) : 1;
    const std::size_t scratchBytes = roundUp(sizeof(NetScratch));
    const std::size_t cacheBytes = roundUp(sizeof(EvalCacheEntry) * EvalCacheEntries);
    // At least one value is reserved, so a size of zero still gives each frame a non-null pointer.
    // For 100 values, 200 bytes become 256.
    const std::size_t accumulatorBytes = roundUp(sizeof(i16) * values);
    const std::size_t frameCount = std::size(t.frames);
    t.buffers.reset(static_cast<std::byte*>(
        allocateAligned(BufferAlignment, scratchBytes + cacheBytes + accumulatorBytes * frameCount)));
    if (!t.buffers) return false;

    std::byte* at = t.buffers.get();
    t.evalScratch = reinterpret_cast<NetScratch*>(at);
    std::memset(t.evalScratch, 0, sizeof(NetScratch));
    at += scratchBytes;
    t.evalCache = reinterpret_cast<EvalCacheEntry*>(at);
    // Zeroed memory would not do here: a zero word reads as a stored output of 0 for a hash whose
    // upper 48 bits are zero.
    for (int i = 0; i < EvalCacheEntries; ++i) t.evalCache[i] = EmptyEvalCacheEntry;
    at += cacheBytes;
    for (PlyFrame& frame : t.frames) {
        frame.accumulator = reinterpret_cast<i16*>(at);
        frame.accumulatorSize = accumulatorSize;
        std::memset(frame.accumulator, 0, sizeof(i16) * values);
        at += accumulatorBytes;
    }
    return true;
}

void releaseSearchThread(SearchThread& t) {
    // The views are cleared along with the block, so none is left pointing into freed memory; this
    // also works when there is no block.
    detachAccumulators(t);
    t.evalScratch = nullptr;
    t.evalCache = nullptr;
    t.buffers.reset();
}

void clearHistory(SearchThread& t) {
    std::memset(t.moveHistory, 0, sizeof t.moveHistory);
    std::memset(t.contHistory1, 0, sizeof t.contHistory1);
    std::memset(t.contHistory2, 0, sizeof t.contHistory2);
}

void resetSearchFrames(SearchThread& t) {
    for (PlyFrame& frame : t.frames) {
        frame.killer = NoMove;
        frame.moves.count = 0;
        frame.pvLength = 0;
    }
    // Frames other than the root keep their net fields. Buffers, cached evaluations and history
    // tables carry over into the new search.
    resetRootEvalFields(t.frames[0]);
}

}  // namespace corvane
