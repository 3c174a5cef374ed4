// The score scale every part of the engine shares. Scores are signed ints
// from the side to move's view:
//
//   0                 a draw (repetition, 40-move rule, database draw)
//   2001 - d          a win reached d plies from the search root
//   d - 2001          a loss d plies from the root (no move left there)
//   beyond +-1800     decisive: a score s >= 1801 announces a win in
//                     2001 - s plies
//   beyond +-2999     not a valid score for the root bookkeeping and the
//                     progress text
//   31000             the search was stopped; never a real score, never
//                     stored
//   -30000            no score yet (before a search)
//   -9999 (NoEval)    unknown: the game record's evaluations and the
//                     table's static evaluation
//
// Net evaluations stay well inside +-1000; database answers are turned into
// scores here or by the evaluation, the distance-to-win ones beyond +-1800.
#pragma once

#include "board/game.h"

namespace corvane {

inline constexpr int WinScore = 2001;        // a win at the root itself
inline constexpr int DecisiveScore = 1800;   // beyond it a score is decisive
inline constexpr int ValidScoreLimit = 2999; // beyond it a score is not shown or trusted
inline constexpr int StopScore = 31000;      // the search was stopped
inline constexpr int NoScore = -30000;       // no score yet

// The node search stops extending the time (and its eval-based pruning
// stays off when beta is this low) once the root score passes this bound:
// the game is as good as decided.
inline constexpr int NearlyDecidedScore = 1500;

constexpr int winIn(int ply) { return WinScore - ply; }
constexpr int lossIn(int ply) { return ply - WinScore; }
constexpr bool isDecisive(int score) { return score > DecisiveScore || score < -DecisiveScore; }
constexpr bool isValidScore(int score) { return score >= -ValidScoreLimit && score <= ValidScoreLimit; }
// Plies to the end of the game of a decisive score, as the progress text
// and Show Eval print it: 2001 - |score|.
constexpr int pliesToEnd(int score) { return WinScore - (score < 0 ? -score : score); }

static_assert(winIn(0) == 2001 && lossIn(0) == -2001);
static_assert(isDecisive(1801) && !isDecisive(1800) && isDecisive(-1801) && !isDecisive(-1800));

}  // namespace corvane
