// The search driver: the book move, iterative deepening two plies at a time
// with aspiration windows, time control, helper threads, the choice of the
// result among the threads, and the progress text.
#pragma once

#include "search/thread.h"

#include <string>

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
// record, with the given thread context (the main thread's).
SearchResult searchPosition(Position root, SearchThread& thread);
// For selfplay and rescore: seconds > 0 gives a time limit (and depth 64),
// else the search is limited to depth.
ToolSearchResult searchForTool(const Position& root, int depth, double seconds);

// Builds and publishes the progress text. thread is the context whose
// statistics these are (the main thread's counts the helpers' nodes too).
void reportProgress(const SearchStats& stats, Move move, bool searching, const SearchThread* thread);

// "%d n", "%.2f kn" or "%.2f Mn"; slot 0 or 1 picks one of two buffers.
const char* formatCount(u64 count, int slot);
// PDN text of a move made from position: "11-15", or "22x15" for a capture
// (start and final landing square).
std::string moveText(Move move);

// Aspiration windows: the half-width of an iteration's first window (4000
// below depth 8, else |last score| / 8 + 20), and the next one after a fail
// (doubled, or 4000 once it has reached 151).
constexpr int aspirationHalfWidth(int depth, int lastScore) {
    return depth < 8 ? 4000 : (lastScore < 0 ? -lastScore : lastScore) / 8 + 20;
}
constexpr int widenHalfWidth(int halfWidth) { return halfWidth >= 151 ? 4000 : 2 * halfWidth; }

i64 nowNs();
inline i64 nowMs() { return nowNs() / 1000000; }

// The window's hooks: where the composed progress text and the analysis
// arrow go (null in the console tools).
using ProgressSink = void (*)(const std::string& wholeText);
using ArrowSink = void (*)(Move move);
void setProgressSinks(ProgressSink text, ArrowSink arrow);

}  // namespace corvane
