// What the board tells a player about a click: the squares the selected
// piece can land on (marked with a dot) and, for a click that does
// nothing, one line saying why ("A capture is compulsory: 14x23 or
// 15x24", "That piece has no move"), so no click goes unanswered.
#pragma once

#include "board/position.h"

#include <string>
#include <vector>

namespace corvane {

// The cells where the piece on cell can land next: the first landings of
// its legal moves (captures only when the side has one). Empty for a cell
// without a piece that can move.
std::vector<int> landingCells(const Position& board, int cell);

// Why a left click on cell does nothing, or "" when it does something
// (selects a piece, enters a landing, plays or asks about a move ending
// there). selected is the selected piece's
// cell or NoSquare; midJump is true while a multi-jump is half entered.
std::string clickRefusal(const Position& board, int cell, int selected, bool midJump);

// The legal moves in the notation of the move list, joined by ", " and a
// last " or " ("14x23 or 15x24"); at most limit of them, then "...".
std::string movesInWords(const Position& board, int fromCell, int limit = 4);

}  // namespace corvane
