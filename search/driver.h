// The search driver: the book move, iterative deepening two plies at a time
// with aspiration windows, time control, helper threads and the choice of
// the result among the threads. The progress reports are search/progress.h,
// the aspiration windows search/aspiration.h and the clock search/clock.h
// (included here for the driver's callers).
#pragma once

#include "search/aspiration.h"
#include "search/clock.h"
#include "search/progress.h"
#include "search/thread.h"

namespace corvane {

struct SearchResult {
    Move move;  // NoMove only when the root has no legal move
    int score;  // side to move's view; 0 for a book move
};

// Result of a search run by a console tool.
struct ToolSearchResult {
    Move move;
    bool valid;
    int score;  // from Black's view
    int depth;  // last nominal depth
    int selDepth;
};

// Searches root, which must be the current position of the engine's game
// record, with the engine's main thread (and its helpers).
SearchResult searchPosition(Engine& engine, Position root);
// A search of the engine's main thread for the console tools: seconds > 0
// gives a time limit (and depth 64), else the search is limited to depth.
ToolSearchResult searchForTool(Engine& engine, const Position& root, int depth, double seconds);

}  // namespace corvane
