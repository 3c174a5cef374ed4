// Analysing a played game: the engine searches every position of a game
// record, each move is judged against the engine's choice, and the verdict
// is written as a short comment that goes into the game's PDN text. The
// console tool (analyse) and the window's Analyse Game share all of it.
//
// Scores here are from Red's view (Black, the side that moves first), in the
// engine's units, as the progress text's "Eval" and self-play's comments
// show them: positive means Red stands better; beyond +-1800 a side wins in
// 2001 - |score| plies. Each move's verdict is written as an annotation
// (pdn/annotation.h).
#pragma once

#include "board/game.h"
#include "egdb/probe.h"
#include "pdn/annotation.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class Engine;

// The engine's verdict on one position of the game.
struct PlyAnalysis {
    int score = 0;                      // Red's view
    Move best = NoMove;                 // NoMove when the side to move has no move
    Outcome outcome = Outcome::Unknown; // for the side to move: database or proven by the search
    int depth = 0;                      // nominal depth reached; 0 without a search

    bool operator==(const PlyAnalysis&) const = default;
};

// How a played move is judged.
inline constexpr int DubiousMargin = 50;   // a move that loses this much gets "?"
inline constexpr int BlunderMargin = 150;  // this much, "??"

// The mark of the move played from the position of before, leading to the
// position of after (both analysed). The engine's own choice is never
// marked, nor a move between two positions of the same proven outcome (a
// won game stays won whatever the distance). Otherwise a won position
// turned into a draw or a loss, or a drawn one turned into a loss, is a
// blunder; else the score the mover lost (before minus after, in the
// mover's view, each clamped to +-DecisiveScore) decides by the margins.
MoveMark markMove(const PlyAnalysis& before, const PlyAnalysis& after, Move played, int mover);

// The annotation of the move played from before to after.
MoveAnnotation annotateMove(const PlyAnalysis& before, const PlyAnalysis& after, Move played, int mover);

// The proven outcome of a position for its side to move from the engine's
// active endgame database, Unknown where it has no answer.
Outcome databaseOutcome(const Engine& engine, const Position& position);

// How long each position is searched: seconds > 0 gives a time, else depth
// plies.
struct AnalysisLimits {
    int depth = 64;
    double seconds = 1.0;
};

// Progress of a running analysis, for a progress bar.
struct AnalysisProgress {
    int done = 0;         // positions finished
    int total = 0;        // positions to search
    int depth = 0;        // the current search's depth
    double seconds = 0;   // the current search's time so far
};

// The share of the run done, 0 to 1: finished positions, and the current
// one by its time (or depth) against the limit.
double analysisFraction(const AnalysisProgress& progress, const AnalysisLimits& limits);
// "Position 12 of 101, depth 10".
std::string analysisProgressText(const AnalysisProgress& progress);

// Searches positions 0 .. length of game (the start and the position after
// each of its first length moves), from the last to the first so that what
// the table learns near the end helps earlier positions. results gets
// length + 1 entries. The engine's record is set to each position's game
// so far (repetitions count), its analysis flag is on (a single legal move
// is searched all the same) and its book is off for the run. progress is
// called after each position and during each search; returning false from
// it (or a stop request on the engine) ends the run, and analyseGame then
// returns false with results unfinished. With one thread and a depth limit
// the results depend only on the game and the table's state at the start.
bool analyseGame(Engine& engine, const GameRecord& game, int length, const AnalysisLimits& limits,
                 std::vector<PlyAnalysis>& results, const std::function<bool(const AnalysisProgress&)>& progress);

// The annotations of the first length moves from the analysed positions.
std::vector<MoveAnnotation> annotateGame(const GameRecord& game, int length, const std::vector<PlyAnalysis>& results);

}  // namespace corvane
