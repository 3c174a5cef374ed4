// The board program's board: an 8x8 array of cell codes indexed [x][y],
// turned into a Position and back, and a move turned into the move record
// the board program reads.
#pragma once

#include "board/move.h"
#include "library/corvane_engine.h"

namespace corvane {

struct Cell {
    int x;
    int y;
};

// The cell of PDN square 1..32.
constexpr Cell squareCell(int square) {
    const int y = (square - 1) / 4;
    return {2 * (3 - (square - 1) % 4) + (y & 1), y};
}
constexpr Cell bitCell(int bit) { return squareCell(bitToSquare(bit)); }

// Why a board was not accepted.
enum class BoardProblem {
    None,
    UnknownCode,       // a code other than 0, 5, 6, 9, 10
    LightCell,         // a piece on a cell no square is on
    TooManyPieces,     // more than 12 of one colour
    ManOnCrowningRow,  // a man on the row where it would have been crowned
};
const char* boardProblemText(BoardProblem problem);

// The board program's code of what stands on a bit index (0 when empty).
int boardCode(const Position& position, int bit);

// Reads board with side (0 Black, 1 White) to move into position (hash and
// counts computed, no reversible plies). position is left alone on failure.
BoardProblem readBoard(const int (&board)[8][8], Colour side, Position& position);
// Writes every cell of board from position (light cells 0).
void writeBoard(const Position& position, int (&board)[8][8]);
// Fills move for m played from before (a legal move of it).
void fillMoveRecord(const Position& before, Move m, CBmove& move);

}  // namespace corvane
