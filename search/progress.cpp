/*
 * Turns a running search's statistics into a report record, hands that record to the engine's
 * hooks, and formats such a record as text. The reporting function draws on the statistics passed
 * in, the engine's board and limits, and two values remembered in the engine, the last shown move
 * and score, which fill gaps when a search has nothing new yet. The text functions read only the
 * record, so the receiver of a report can complete it before formatting.
 */
#include "search/progress.h"

#include "board/movegen.h"
#include "pdn/pdn_write.h"
#include "search/clock.h"
#include "search/engine.h"
#include "search/helpers.h"
#include "search/score.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace corvane {
// Replaces the whole set: a hook left null in the argument is switched off.
void setProgressHooks(Engine& engine, const ProgressHooks& hooks) { engine.progressHooks = hooks; }

// The unit changes at 1000 and at 1000000: 999 gives "999 n", 1500 gives "1.50 kn" and 2500000
// gives "2.50 Mn".
std::string formatCount(u64 count) {
    char out[100];
    if (count < 1000)
        std::snprintf(out, sizeof out, "%d n", static_cast<int>(count));
    else if (count <= 999999)
        std::snprintf(out, sizeof out, "%.2f kn", static_cast<double>(static_cast<float>(count) / 1000.0f));
    else
        std::snprintf(out, sizeof out, "%.2f Mn", static_cast<double>(static_cast<float>(count) / 1000000.0f));
    return out;
}

std::string progressStatusLine(const ProgressReport& r) {
    char status[256];
    // length is the offset at which the next piece is appended, so the pieces together must stay
    // below the 256 bytes: past that, the size left would wrap round.
    int length = std::snprintf(status, sizeof status, "Red: %d   White: %d                           ",
                               r.blackCount, r.whiteCount);
    if (r.analyze)
        length += std::snprintf(status + length, sizeof status - length, "Analyzing (to %d-ply)  ", r.depthLimit);
    else
        length += std::snprintf(status + length, sizeof status - length, "Limits: %d-ply   %gs  ", r.depthLimit,
                                static_cast<double>(r.timeLimit));
    std::snprintf(status + length, sizeof status - length, "%s\n", r.searching ? "(searching...)" : "");
    return status;
}

std::string progressText(const ProgressReport& r) {
    const int v = r.score;
    const char* mood = "";
    // The score is White's view, so a computer playing Black is ahead when it is negative. With
    // ComputerSide::None no mood is shown.
    if (r.depth >= 7 && ((r.computerSide == ComputerSide::Black && v < -40) ||
                         (r.computerSide == ComputerSide::White && v >= 41)))
        mood = std::abs(v) >= 201 ? ":-D  " : ":-)  ";

    char line[512];
    std::string text;
    // The sign is turned to give Red's view: a score of 120 for White prints as -120.
    std::snprintf(line, sizeof line, "%sEval: %d  Depth: %d/%d (%d/%d)  ", mood, -v, r.depth, r.selDepth,
                  r.rootMoveIndex, r.rootMoveCount);
    text += line;
    // A score of -1990 prints "(Red wins in 11)", from 2001 - 1990.
    if (isDecisive(v)) {
        std::snprintf(line, sizeof line, v < 0 ? "(Red wins in %d)" : "(White wins in %d)", pliesToEnd(v));
        text += line;
    }
    text += '\n';
    const std::string shownText = r.move != NoMove ? moveText(r.move) : "";
    const std::string nodeText = formatCount(r.nodes);
    const std::string dbText = formatCount(r.dbHits);
    std::snprintf(line, sizeof line, "Move: %s   Time: %.2fs   Speed %d KN/s   Nodes: %s (db: %s) \n",
                  shownText.c_str(), r.seconds, r.speed, nodeText.c_str(), dbText.c_str());
    text += line;
    for (int i = 0; i < r.pvLength; ++i) text += moveText(r.pv[i]) + "  ";
    return text;
}

void reportProgress(Engine& engine, const SearchStats& stats, Move move, bool searching, const SearchThread& thread) {
    Move& lastShownMove = engine.lastShownMove;
    int& lastShownScore = engine.lastShownScore;
    const ProgressHooks& hooks = engine.progressHooks;
    ProgressReport r;
    r.analyze = engine.analyze.load(std::memory_order_relaxed);
    r.blackCount = engine.board.blackCount;
    r.whiteCount = engine.board.whiteCount;
    r.depthLimit = engine.depthLimit;
    r.timeLimit = engine.timeLimit;
    r.searching = searching;
    r.computerSide = ComputerSide::None;  // the window fills in its own

    // The move shown: the one given, else the PV's first, else the last one.
    Move shown = lastShownMove;
    if (move != NoMove)
        shown = move;
    else if (stats.pvCopyLength > 0)
        shown = stats.pvCopy[0];
    // Remembered so that a later report with neither a move nor a PV repeats it.
    lastShownMove = shown;
    r.move = shown;

    const u64 helpers = !thread.isHelper ? helperNodes(engine) : 0;
    r.nodes = stats.nodes + helpers;
    r.seconds = static_cast<double>(nowMs() - stats.startMs) / 1000.0;
    // Nodes per millisecond equal kN/s: 3000000 nodes in 2 s give 1500. The test avoids dividing
    // by zero within the first millisecond.
    r.speed = r.seconds == 0 ? 0 : static_cast<int>(static_cast<double>(r.nodes) / (r.seconds * 1000.0));
    r.dbHits = stats.dbHits;
    r.threadCount = engine.threadCount.load(std::memory_order_relaxed);

    r.score = stats.rootScore;
    // A root score outside +-2999, such as NoScore before a result, is replaced by the last valid
    // one.
    if (!isValidScore(r.score))
        r.score = lastShownScore;
    else
        lastShownScore = r.score;
    r.depth = stats.depth;
    r.selDepth = stats.selDepth;
    r.rootMoveIndex = stats.rootMoveIndex;
    r.rootMoveCount = stats.rootMoveCount;
    r.pvLength = std::min(stats.pvCopyLength, MaxPvLength);
    std::copy(stats.pvCopy, stats.pvCopy + r.pvLength, r.pv);

    // A move merely remembered from an earlier report draws no arrow.
    if (r.analyze && (move != NoMove || stats.pvCopyLength > 0) && hooks.arrow) hooks.arrow(hooks.context, shown);
    // The record is local to this call, so a hook that needs it later must copy it.
    if (hooks.report) hooks.report(hooks.context, r);
}

}  // namespace corvane
