/*
 * Converts between the host's 8x8 array of cell codes and a bitboard Position, and turns a chosen
 * move into the record the host reads. readBoard builds and checks a position, writeBoard goes
 * back through boardCode, and fillMoveRecord replays the move to learn what it did. These three
 * map bit indices to cells through bitCell, so a board read and written again keeps its layout. No
 * state is kept between calls.
 */
#include "library/board_codes.h"

#include "board/move_path.h"
#include "board/movegen.h"

#include <cstring>
#include <iterator>

namespace corvane {
namespace {

coor toCoor(Cell c) { return {c.x, c.y}; }

// The board code of a piece code.
int codeOfPiece(int piece) {
    // Relies on both king codes being at or above BlackKing: a black king gives 2 | 8 = 10, a
    // white man 1 | 4 = 5.
    return (colourOf(piece) == Black ? CB_BLACK : CB_WHITE) | (piece >= BlackKing ? CB_KING : CB_MAN);
}

}  // namespace

const char* boardProblemText(BoardProblem problem) {
    switch (problem) {
    case BoardProblem::None: return "";
    case BoardProblem::UnknownCode: return "a cell holds a code that is no piece";
    case BoardProblem::LightCell: return "a piece stands on a light cell";
    case BoardProblem::TooManyPieces: return "a side has more than 12 pieces";
    case BoardProblem::ManOnCrowningRow: return "a man stands on its crowning row";
    }
    return "";
}

int boardCode(const Position& p, int bit) {
    const u32 b = squareBit[bit];
    // Provisional: an empty square also gets CB_MAN here, and the final return 0 discards it.
    const int kind = (p.kings & b) ? CB_KING : CB_MAN;
    if (p.black & b) return CB_BLACK | kind;
    if (p.white & b) return CB_WHITE | kind;
    return 0;
}

BoardProblem readBoard(const int (&board)[8][8], Colour side, Position& position) {
    Position p{};
    // Runs first, so any non-zero value on a light cell is reported as LightCell, even one that is
    // no piece code.
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            if ((x + y) % 2 != 0 && board[x][y] != 0) return BoardProblem::LightCell;
    for (int bit = 0; bit < 32; ++bit) {
        const Cell c = bitCell(bit);
        const int code = board[c.x][c.y];
        switch (code) {
        case 0: break;
        case CB_BLACK | CB_MAN: p.black |= squareBit[bit]; break;
        case CB_WHITE | CB_MAN: p.white |= squareBit[bit]; break;
        case CB_BLACK | CB_KING: p.black |= squareBit[bit]; p.kings |= squareBit[bit]; break;
        case CB_WHITE | CB_KING: p.white |= squareBit[bit]; p.kings |= squareBit[bit]; break;
        default: return BoardProblem::UnknownCode;
        }
    }
    if (popCount(p.black) > 12 || popCount(p.white) > 12) return BoardProblem::TooManyPieces;
    if ((p.black & ~p.kings & BlackCrowningRow) || (p.white & ~p.kings & WhiteCrowningRow))
        return BoardProblem::ManOnCrowningRow;
    p.sideToMove = side;
    refreshPosition(p);
    // The caller's position is assigned after the last check, which is what leaves it untouched on
    // each failure return.
    position = p;
    return BoardProblem::None;
}

void writeBoard(const Position& position, int (&board)[8][8]) {
    std::memset(board, 0, sizeof board);
    for (int bit = 0; bit < 32; ++bit) {
        const Cell c = bitCell(bit);
        board[c.x][c.y] = boardCode(position, bit);
    }
}

void fillMoveRecord(const Position& before, Move m, CBmove& move) {
    std::memset(&move, 0, sizeof move);
    Position after = before;
    // Played on a copy, so before stays as it was; effect supplies the captured pieces and both
    // codes of the mover.
    const MoveEffect effect = makeMove(after, m);

    const MovePath path = pathOf(m);  // the landings between
    move.oldpiece = codeOfPiece(effect.moved);
    move.from = toCoor(bitCell(effect.from));
    move.path[0] = move.from;
    // A move has at most MaxJumps landings; the record has room for 11.
    static_assert(MaxJumps < std::size(CBmove{}.path) && MaxJumps <= std::size(CBmove{}.del));
    for (int k = 0; k < path.landingCount(); ++k) move.path[k + 1] = toCoor(bitCell(path.landings[k]));
    move.jumps = effect.captureCount;
    for (int k = 0; k < effect.captureCount; ++k) {
        move.del[k] = toCoor(bitCell(effect.capturedSquares[k]));
        move.delpiece[k] = codeOfPiece(effect.capturedPieces[k]);
    }
    move.to = toCoor(bitCell(effect.to));
    move.newpiece = codeOfPiece(effect.arrived);
}

}  // namespace corvane
