// Static evaluation: the lost test, the endgame databases, the all-kings
// formula and the nets, in that order, with the per-thread evaluation
// cache and the evaluation statistics. Scores are from the side to move's
// view; the formulas are written from White's view first.
#pragma once

#include "board/movegen.h"
#include "egdb/db_state.h"
#include "egdb/probe.h"
#include "search/thread.h"

#include <array>
#include <atomic>
#include <string>

namespace corvane {

class Engine;

// Game phase of a board, for the statistics: 0 Early, 1 EarlyMid, 2 Mid,
// 3 End, 4 LateEnd, 5 AllKings.
int phaseClass(const Position& board);
inline constexpr const char* PhaseClassNames[6] = {"Early", "EarlyMid", "Mid", "End", "LateEnd", "AllKings"};

// The score of a database answer with its distance (the Trice set's), for
// the side to move, ply plies from the root: a win in n plies there is
// winIn(ply + n), a loss lossIn(ply + n), a draw 0 (also for no answer).
int distanceScore(const DbAnswer& answer, int ply);
// What Show Eval reads for a position the Trice set has no answer for.
inline constexpr int TriceNoAnswerScore = -100000;

// Whether the active database may be asked about board: loaded, within its
// White and Black piece limits and, for the outside driver, within its total
// limit with no capture for either side. The search, the evaluation, Show
// Eval and self-play's adjudication all ask this.
bool databaseCovers(const EndgameDbState& db, const Position& board);

// Score from White's view of a database win or loss for the side to move
// whose distance is not known (a draw or no answer gives the material and
// placement terms alone).
int dbWinScore(const Position& board, Outcome outcome);
// Score of a position without men from White's view.
int allKingsEval(const Position& board);

// hash equals history[j] for some j >= max(start, 0), of the parity of
// count, below count - 2. The search asks it for every child it searches.
inline bool isRepetition(u64 hash, const u64* history, int start, int count) {
    const int from = start > 0 ? start : 0;
    for (int j = count - 4; j >= from; j -= 2)
        if (history[j] == hash) return true;
    return false;
}

// The net output turned into a score from White's view, with the material
// bonus.
int netScoreForWhite(int netOutput, int whiteCount, int blackCount);

// The static score of board for the side to move. ply is the distance from
// the search root, frame the board's ply record (its accumulator is
// brought up to date when a net is asked), depth is only passed to the
// outside driver.
int evaluate(const Position& board, int ply, SearchThread& thread, PlyFrame& frame, int depth);


// The Show Eval text of a displayed position, using the main thread's
// context and the engine's game record.
std::string showEvalText(Engine& engine, const Position& board);

}  // namespace corvane
