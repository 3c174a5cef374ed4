/*
 * Derives from the legal moves where a selected piece can step next and what to tell a player
 * whose click does nothing. clickRefusal runs an ordered chain of tests and the first that applies
 * decides: an empty string when there is nothing to explain, otherwise one sentence. Where a
 * sentence lists moves, movesInWords picks and sorts them and joined sets the commas. Nothing is
 * kept between calls.
 */
#include "ui/move_hints.h"

#include "board/movegen.h"
#include "pdn/pdn_write.h"
#include "ui/geometry.h"
#include "ui/move_entry.h"

#include <algorithm>

namespace corvane {
namespace {

const char* sideName(Colour side) { return side == White ? "White" : "Red"; }

// The " or " goes before the last word only when the whole list fits; a shortened list ends in ",
// ...". With limit 4, five words give "a, b, c, d, ...", while two give "a or b".
std::string joined(const std::vector<std::string>& words, int limit) {
    std::string text;
    const int shown = std::min<int>(int(words.size()), limit);
    for (int i = 0; i < shown; ++i) {
        if (i > 0) text += (i == shown - 1 && shown == int(words.size())) ? " or " : ", ";
        text += words[std::size_t(i)];
    }
    if (shown < int(words.size())) text += ", ...";
    return text;
}

}  // namespace

std::vector<int> landingCells(const Position& board, int cell) {
    std::vector<int> cells;
    MovePaths paths;
    movePathsFrom(board, cell, paths);
    for (int p = 0; p < paths.count; ++p) {
        const int landing = paths.paths[p].cells[0];
        // Jumps that part ways later can share their first landing, which is listed once.
        if (std::find(cells.begin(), cells.end(), landing) == cells.end()) cells.push_back(landing);
    }
    return cells;
}

std::string movesInWords(const Position& board, int fromCell, int limit) {
    MoveList list;
    generateMoves(list, board);
    // In the order of their squares, as a player reads them.
    std::vector<Move> moves(list.begin(), list.end());
    std::stable_sort(moves.begin(), moves.end(), [](Move a, Move b) {
        const int fa = bitToSquare(moveFrom(a)), fb = bitToSquare(moveFrom(b));
        return fa != fb ? fa < fb : bitToSquare(moveTo(a)) < bitToSquare(moveTo(b));
    });
    std::vector<std::string> words;
    // LightCell only fills the gap here: with NoSquare the test in the loop passes before fromBit
    // is looked at.
    const int fromBit = fromCell == NoSquare ? LightCell : cellToBit(fromCell);
    for (const Move m : moves)
        if (fromCell == NoSquare || moveFrom(m) == fromBit) {
            const std::string text = formatPdnMove(m);
            if (std::find(words.begin(), words.end(), text) == words.end()) words.push_back(text);
        }
    return joined(words, limit);
}

std::string clickRefusal(const Position& board, int cell, int selected, bool midJump) {
    if (cell == NoSquare) return "";
    const int bit = cellToBit(cell);
    // Has to come before the piece tests, which use bit as an index into squareBit.
    if (bit == LightCell) return "Pieces stand and move only on the dark squares.";
    MoveList moves;
    generateMoves(moves, board);
    const Colour side = board.sideToMove;
    if (moves.count == 0)
        return std::string("The game is over: ") + sideName(side) + " has no move.";
    const u32 own = side == Black ? board.black : board.white;
    const u32 theirs = side == Black ? board.white : board.black;
    // The first move speaks for the whole list, because captures and plain moves are not mixed; an
    // empty list has already returned.
    const bool capture = isCapture(moves.moves[0]);
    // This branch always returns, ahead of the own-piece test, so the player can't switch to
    // another piece halfway through a jump.
    if (midJump) {
        // A next landing or the end of the rest of the jump goes on.
        if (cell == selected) return "";
        const std::vector<int> targets = clickTargets(board, selected);
        if (std::find(targets.begin(), targets.end(), cell) != targets.end()) return "";
        return "Finish the jump first: " + movesInWords(board, selected) + ".";
    }
    if (own & squareBit[bit]) {
        if (!landingCells(board, cell).empty()) return "";
        // Names the captures of the whole side, since the clicked piece has none.
        if (capture) return "A capture is compulsory: " + movesInWords(board, NoSquare) + ".";
        return "That piece has no move.";
    }
    if (theirs & squareBit[bit])
        return std::string("That is a ") + sideName(opponentOf(side)) + " piece: " + sideName(side) + " is to move.";
    // An empty dark square.
    if (selected == NoSquare) return std::string("Choose one of ") + sideName(side) + "'s pieces to move first.";
    // A first landing, or the square where a move of the piece ends.
    const std::vector<int> targets = clickTargets(board, selected);
    if (std::find(targets.begin(), targets.end(), cell) != targets.end()) return "";
    if (capture) return "A capture is compulsory: " + movesInWords(board, NoSquare) + ".";
    return "That piece can't go there: " + movesInWords(board, selected) + ".";
}

}  // namespace corvane
