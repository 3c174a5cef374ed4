// What the search threads of one engine share, and all that they reach of
// it: the transposition table, the nets, the endgame database, the search
// parameters, the limits, the stop flag, the marks of the moves being
// searched, the evaluation statistics switch and where the main thread's
// progress reports go. The engine is built on it; a search thread holds a
// reference to it and never to the rest of the engine (the position, the
// record, the book, the hooks).
#pragma once

#include "board/move.h"
#include "egdb/db_state.h"
#include "nn/nets.h"
#include "search/params.h"
#include "search/tt.h"

#include <atomic>

namespace corvane {

inline constexpr int SearchingSlots = 4096;  // a power of two

struct SearchStats;
struct SearchThread;

struct SearchShared {
    std::atomic<u8> stopRequested{0};     // asks every search thread to stop
    TranspositionTable tt;
    float timeLimit = 2.0f;               // seconds for the next move search
    i32 depthLimit = 64;                  // plies for the next search
    EndgameDbState db;
    NetList nets;
    SearchParams params = defaultSearchParams();
    // With helpers: the children some thread is searching now, by hash (0:
    // none), so that a thread meeting one of them later in a node's move
    // list searches the node's other moves first (see searchNode).
    std::atomic<u64> searching[SearchingSlots];
    std::atomic<u64>& searchingMark(u64 hash) { return searching[hash & (SearchingSlots - 1)]; }
    // Evaluation statistics: kept by each search thread while enabled, for
    // roots of phase class evalRootClass (set by searchForTool).
    bool evalStatsEnabled = false;
    int evalRootClass = 0;

    // The main thread's progress report during a search goes to the owner
    // (the engine, which adds its position, limits and hooks).
    using ProgressSink = void (*)(void* owner, const SearchStats& stats, Move move, bool stillSearching,
                                  const SearchThread& thread);
    ProgressSink progressSink = nullptr;
    void* progressOwner = nullptr;
    void reportProgress(const SearchStats& stats, Move move, bool stillSearching, const SearchThread& thread) const {
        if (progressSink) progressSink(progressOwner, stats, move, stillSearching, thread);
    }
};

}  // namespace corvane
