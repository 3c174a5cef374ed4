// Progress reports of a search: a plain record of what a search has found
// so far, published to the one set of hooks (the window renders the record
// or the text), and the progress text made from it.
#pragma once

#include "search/ply_frame.h"
#include "search/thread.h"

#include <string>

namespace corvane {

class Engine;

struct ProgressReport {
    // The status line: the engine's current position and limits.
    int blackCount;
    int whiteCount;
    bool analyze;         // analyze mode: the depth limit only
    int depthLimit;
    float timeLimit;      // seconds
    bool searching;       // false for the last report of a search
    ComputerSide computerSide;  // the window's computer (None in the engine's reports)

    // The search.
    int depth;            // nominal depth of the iteration
    int selDepth;
    int rootMoveIndex;    // root moves searched in the iteration
    int rootMoveCount;
    int score;            // White's view: the root score, or the last valid one shown
    Move move;            // the move shown; NoMove when there is none yet
    double seconds;       // since the search started
    u64 nodes;            // every thread's
    int speed;            // kN/s
    u64 dbHits;
    int threadCount;
    int pvLength;
    Move pv[MaxPvLength];
};

// The first line of the progress text: "Red: %d   White: %d ...", the
// limits and "(searching...)" while searching.
std::string progressStatusLine(const ProgressReport& report);
// Lines 1 to 3 of the progress text: the score with depths (and the win
// distance when decisive), the move, time, speed and counts, and the PV.
std::string progressText(const ProgressReport& report);

// Builds the report from a thread's statistics (the main thread's count the
// helpers' nodes too) and the state of the thread's engine, and publishes
// it to that engine's hooks.
void reportProgress(Engine& engine, const SearchStats& stats, Move move, bool searching, const SearchThread& thread);

// An engine's hooks (null in the console tools): the report, and the move
// for the analysis arrow (analyze mode only). Both get the context back,
// so a caller can route reports to its own state.
struct ProgressHooks {
    void (*report)(void* context, const ProgressReport& report) = nullptr;
    void (*arrow)(void* context, Move move) = nullptr;
    void* context = nullptr;
};
void setProgressHooks(Engine& engine, const ProgressHooks& hooks);

// "%d n", "%.2f kn" or "%.2f Mn".
std::string formatCount(u64 count);

}  // namespace corvane
