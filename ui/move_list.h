// What the side pane shows of a game, as plain data: whose turn it is, the
// result once there is one, and the move list numbered by move ("1. 11-15
// 23-19") with the current move and the comments. The window glue puts
// these into widgets; a click on a move comes back as the ply to show.
#pragma once

#include "board/game.h"
#include "pdn/game_document.h"
#include "search/analysis.h"

#include <optional>

#include <string>
#include <vector>

namespace corvane {

// "Red to move" or "White to move".
std::string sideToMoveText(const Position& board);
// "Red wins" or "White wins" when the side to move has no move, else "".
std::string boardResultText(const Position& board);
// The game's result in words for the pane: "Red won (1-0)", "White won
// (0-1)", "Drawn (1/2-1/2)", or "" while it has none.
std::string resultWords(const std::string& result);

// One move of the list.
struct MoveListEntry {
    int ply = -1;           // index of the move in the record; -1 for an empty half
    std::string notation;   // "11-15", "9x18x27"
    std::string comment;    // the comment written after it, "" for none
    // The analysis' verdict when the comment ends in one (Analyse Game).
    std::optional<MoveAnnotation> analysis;
    std::string note;       // with an analysis: the comment's words before it
};

// One line: the move number and Red's and White's moves. A game that
// starts with White to move has an empty Red half on its first line.
struct MoveListRow {
    int number = 0;
    MoveListEntry red;
    MoveListEntry white;
};

// The rows of a record's moves (all of them, the redo part included), with
// each comment's analysis read.
std::vector<MoveListRow> moveListRows(const GameRecord& record, const GameDocument& document);

// The row and the half (0 Red, 1 White) that hold the move at ply - 1, the
// move that led to the position shown at ply; row -1 at ply 0.
struct MoveListCell {
    int row = -1;
    int half = 0;
};
MoveListCell currentMoveCell(const Position& start, int ply);
// How the list shows an analysed move: the notation with its mark
// ("22-18??"), and the line under it ("-1.20  best 9-14").
std::string markedNotation(const MoveListEntry& entry);
std::string analysisLine(const MoveAnnotation& annotation);

// The plies a turn of the mouse wheel steps over the board or the move
// list: one per notch (120 units of angle, as a mouse reports it; a
// touchpad's smaller turns add up in pending), back for a turn away from
// the player (a positive angle), forward for a turn towards. A turn the
// other way drops what was pending.
int wheelPlySteps(int& pending, int angleDelta);

// The ply a click on a move shows: the position after that move.
constexpr int plyAfterMove(int movePly) { return movePly + 1; }

// The squares the last move (at ply - 1) touched, as cells: its start, each
// landing square and each piece it jumped. Empty at ply 0.
std::vector<int> lastMoveCells(const GameRecord& record, int ply);
// The same cells for one move; empty for NoMove.
std::vector<int> moveCells(Move move);

}  // namespace corvane
