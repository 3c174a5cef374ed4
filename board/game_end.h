// The rules that end a game, in one place for every caller that decides one.
//
// On the board: a side to move without a legal move has lost. The window
// (its game-over banner and panel), the engine library (getmove's result),
// the game document (a game's result) and the engine games of match and
// selfplay all decide that with winnerWithoutMoves.
//
// Engine games (tools/engine_game.cpp) end drawn besides, checked after the
// board and the endgame database: the third occurrence of a position, 40
// moves each (80 plies) without a capture or a man move, and a cap of 400
// plies on the whole game. The window and the engine library do not apply
// these draws: a player at the window plays on for as long as wanted, and a
// host program that loads the library keeps its own rules.
#pragma once

#include "board/movegen.h"
#include "board/position.h"

#include <optional>

namespace corvane {

inline constexpr int RepetitionDrawCount = 3;              // the position's occurrence that draws
inline constexpr int QuietMovesDraw = 40;                  // moves each without a capture or man move
inline constexpr int QuietPliesDraw = 2 * QuietMovesDraw;  // the same in plies
inline constexpr int EngineGamePlyCap = 400;               // plies an engine game may hold

// The winner when the side to move at board has no legal move (legalMoves
// of them): the other side. Nothing while the side to move can move.
constexpr std::optional<Colour> winnerWithoutMoves(const Position& board, int legalMoves) {
    if (legalMoves > 0) return std::nullopt;
    return opponentOf(board.sideToMove);
}
inline std::optional<Colour> winnerWithoutMoves(const Position& board) {
    return winnerWithoutMoves(board, countMoves(board));
}

// The draw rules of engine games, in the order they are checked.
enum class EngineGameDraw { None, Repetition, QuietMoves, PlyCap };

// occurrences: of the position since the counting began, this one
// included; quietPlies: plies played since the last capture or man move;
// plies: the game's plies so far.
constexpr EngineGameDraw engineGameDraw(int occurrences, int quietPlies, int plies) {
    if (occurrences >= RepetitionDrawCount) return EngineGameDraw::Repetition;
    if (quietPlies >= QuietPliesDraw) return EngineGameDraw::QuietMoves;
    if (plies >= EngineGamePlyCap) return EngineGameDraw::PlyCap;
    return EngineGameDraw::None;
}

static_assert(engineGameDraw(3, 0, 0) == EngineGameDraw::Repetition);
static_assert(engineGameDraw(2, 79, 399) == EngineGameDraw::None);
static_assert(engineGameDraw(2, 80, 0) == EngineGameDraw::QuietMoves);
static_assert(engineGameDraw(1, 0, 400) == EngineGameDraw::PlyCap);

}  // namespace corvane
