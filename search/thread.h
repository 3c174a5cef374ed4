// A search thread's context: what it shares with its engine's other threads, its ply frames, statistics, hash
// history, history tables, evaluation scratch and cache, and its last
// result. The main thread's context belongs to the engine; helper contexts
// are created on demand and kept for the life of the engine. A context owns
// its buffers (the evaluation scratch, the evaluation cache and the frames'
// accumulators, one 64-byte aligned block): they are allocated once, when
// the context is built with an accumulator size or by prepareSearchThread,
// and freed with it; nothing is allocated while searching.
#pragma once

#include "base/aligned_memory.h"
#include "board/game.h"
#include "nn/nets.h"
#include "search/ply_frame.h"
#include "search/score.h"

#include <atomic>
#include <cassert>
#include <cstddef>

namespace corvane {

struct SearchShared;

inline constexpr int HistoryKeys = 512;
inline constexpr int EvalCacheEntries = 65536;

// Statistics of the current search, cleared at its start.
struct SearchStats {
    i64 startMs;
    i64 lastReportMs;
    u64 nodes;             // positions entered (moves made)
    u64 nodesAtLastCheck;  // nodes at the last time/stop check
    u64 dbHits;            // endgame database answers used
    i32 depth;             // nominal depth of the current iteration
    i32 selDepth;          // deepest ply of the capture search, minus 1
    i32 rootMoveIndex;     // root moves already searched in this iteration
    i32 rootMoveCount;
    i32 rootScore;         // latest root score from White's view; NoScore when none
    i32 pvCopyLength;
    Move pvCopy[MaxPvLength];  // the root principal variation, for the progress text
};

// Counters of what a thread's evaluations did while the engine keeps
// evaluation statistics (Engine::evalStatsEnabled); the engine sums them
// over its threads when asked.
struct EvalStatistics {
    u64 evaluations = 0;
    u64 phaseCounts[6][6] = {};   // by the root's phase class, then the position's
    u64 netCounts[6] = {};        // net evaluations by the root's phase class
    u64 netPieces[32][25] = {};   // by net, then pieces on the board
    u64 allKings = 0;

    void reset() { *this = EvalStatistics{}; }
    void add(const EvalStatistics& other);
};

// One entry of the evaluation cache: the raw net output of a position in
// one word, so that the whole cache fits the core's own cache. The entry's
// index holds the hash's low 16 bits, the word its other 48 bits and the
// output below them. Net outputs lie in -32767..32767, so -32768 in the
// output bits marks an empty entry, which no hash can match.
struct EvalCacheEntry {
    u64 word;

    bool holds(u64 hash) const { return ((word ^ hash) >> 16) == 0 && static_cast<u16>(word) != EmptyOutput; }
    int value() const { return static_cast<i16>(static_cast<u16>(word)); }
    void set(u64 hash, int output) {
        assert(output >= -32767 && output <= 32767);
        word = (hash & ~u64{0xFFFF}) | static_cast<u16>(output);
    }

    static constexpr u16 EmptyOutput = 0x8000;
};
static_assert(sizeof(EvalCacheEntry) == 8);
static_assert(EvalCacheEntries <= 65536, "the index must hold all the hash bits the word leaves out");
inline constexpr EvalCacheEntry EmptyEvalCacheEntry{~u64{0xFFFF} | EvalCacheEntry::EmptyOutput};

struct SearchThread {
    // Two frames beyond the last one a search can use, so that the capture
    // search entered at the deepest ply may clear its successor's PV length.
    PlyFrame frames[MaxPly + 2];
    SearchStats stats;
    i32 gameLength;                 // game moves before the root
    u64 hashHistory[HashHistorySize];
    i16 moveHistory[HistoryKeys];
    i16 contHistory1[HistoryKeys][HistoryKeys];
    i16 contHistory2[HistoryKeys][HistoryKeys];

    // Views into buffers; null while the context has none.
    NetScratch* evalScratch;        // the net code's scratch cells, 64-byte aligned
    EvalCacheEntry* evalCache;      // EvalCacheEntries, 64-byte aligned
    AlignedPtr<std::byte[]> buffers;

    bool isHelper;
    bool sharesMoves;                   // other threads search this root too (see Engine::searching)
    const std::atomic<u8>* helperStop;  // the helper pool's stop byte
    std::atomic<u64> publishedNodes;
    u32 nodeCheckInterval;              // nodes between time/stop checks
    i32 resultDepth;
    i32 resultScore;
    Move resultMove;
    EvalStatistics evalStats;
    // The main thread's time extension of the current iteration.
    float timeFactor;
    // The table, nets, limits and settings this thread searches with.
    SearchShared& shared;

    // Start values (initSearchThread), without buffers.
    explicit SearchThread(SearchShared& owner);
    // Start values and buffers for accumulators of accumulatorSize values;
    // hasBuffers() tells whether the memory could be had.
    SearchThread(SearchShared& owner, int accumulatorSize);
    SearchThread(const SearchThread&) = delete;
    SearchThread& operator=(const SearchThread&) = delete;

    bool hasBuffers() const { return buffers != nullptr; }
};

// Allocates the thread's buffers in place of any it had: the evaluation
// scratch, the evaluation cache (every key all ones) and one accumulator of
// accumulatorSize values per frame. Returns false, leaving no buffers, when
// the memory could not be had.
[[nodiscard]] bool prepareSearchThread(SearchThread& thread, int accumulatorSize);
// Frees the buffers; the frames are left without accumulators.
void releaseSearchThread(SearchThread& thread);
// Zeroes the three history tables.
void clearHistory(SearchThread& thread);
// Sets a context to its start values: frames without accumulators, netIndex
// -1, flags clear, not a helper, checks every 20000 nodes, no result.
void initSearchThread(SearchThread& thread);
// The frame set-up of a new search: no killers, move lists or PVs left
// from the last one, and a root frame with no net chosen.
void resetSearchFrames(SearchThread& thread);

}  // namespace corvane
