/*
 * Turns board cells and pointer positions into played moves, drop targets and setup edits. For a
 * drag, movePathsFrom lists the legal landing sequences, beginDrag resets the path, and dragMoved
 * feeds the piece's way through updateDragPath before it chooses a target and the landings to
 * enter on the drop. tryStep plays one landing at a time on board and record together, and needs
 * the same StepState from a jump's first landing to its last. The setup functions write the
 * bitboards directly without regard to legal moves, and setupPositionFault judges the result.
 */
#include "ui/move_entry.h"

#include "ui/game_control.h"

#include <algorithm>
#include <cstdlib>

namespace corvane {

void movePathsFrom(const Position& board, int cell, MovePaths& out) {
    // Resetting the count first makes the early return give an empty result; entries beyond the
    // count may be left from an earlier call.
    out.count = 0;
    // NoSquare is not a cell number, so it is turned into LightCell before cellToBit could see it.
    const int bit = cell == NoSquare ? LightCell : cellToBit(cell);
    if (bit == LightCell) return;
    MoveList moves;
    generateMoves(moves, board);
    for (const Move m : moves) {
        if (moveFrom(m) != bit) continue;
        const MovePath path = pathOf(m);
        LandingCells& cells = out.paths[out.count++];
        cells.length = path.landingCount();
        for (int i = 0; i < cells.length; ++i) cells.cells[i] = bitToCell(path.landings[i]);
    }
}

// Moves are generated afresh from the half-played board at each step, so a multi-jump appears
// shorter each time. During one, fromCell must be the cell just landed on, because the record's
// last move is extended whichever piece is named.
int tryStep(Position& board, GameRecord& game, StepState& state, int fromCell, int toCell) {
    const int f = cellToBit(fromCell), t = cellToBit(toCell);
    if (f == LightCell || t == LightCell) return StepRefused;
    MoveList moves;
    generateMoves(moves, board);
    Move move = NoMove;
    // Several jumps can share this first landing. Taking the first is enough, since later steps
    // overwrite the recorded directions with those really taken.
    for (const Move m : moves)
        if (moveFrom(m) == f && moveTo(m) == t) {
            move = m;
            break;
        }
    if (move == NoMove) return StepRefused;

    const int s = state.jumpSteps;
    if (s == 0) {
        // When the record has no room the move is still played on the board; firstRecorded then
        // keeps the later steps from altering an older move.
        state.firstRecorded = game.append(move);
    } else if (state.firstRecorded) {
        // The move recorded at the first step takes this jump's direction
        // and the count of the jumps made.
        Move& recorded = game.moves[game.ply - 1];
        recorded = withNextJump(recorded, s, jumpDirection(f, t));
    }

    // A triple jump comes here with counts 3, 2 and 1: two steps return StepPartial with jumpSteps
    // at 1 and 2, and the third is made whole and sets it back to 0.
    if (jumpCount(move) < 2) {
        makeMove(board, move);
        state.jumpSteps = 0;
        return StepCompleted;
    }
    applyJumpStep(board, f, t);
    state.jumpSteps += 1;
    return StepPartial;
}

// ---- Dragging ----

void beginDrag(DragState& drag, const BoardGeometry& geometry, int cell, int x, int y) {
    drag.source = cell;
    drag.dragging = false;
    drag.hoverTarget = NoSquare;
    drag.press = drag.pointer = {x, y};
    // The grab is measured from the cell under the press, which need not be the source cell, so
    // the offset stays within a square. A press 10 pixels right of the centre keeps the piece's
    // centre 10 pixels left of the pointer.
    const int under = cellAtPoint(geometry, x, y);
    const Point centre = cellCenter(geometry, under == NoSquare ? cell : under);
    drag.grab = {x - centre.x, y - centre.y};
    drag.path[0] = cell;
    // The path has at least its start entry from here on; updateDragPath reads entry pathLength -
    // 1 without a test.
    drag.pathLength = 1;
    drag.lastPoint = cellCenter(geometry, cell);
    drag.dropLength = 0;
    drag.ambiguousSquare = NoSquare;
}

namespace {

// Whether a path has at least n landings and begins with the drag path's
// landings 1 .. n - 1 (entries 1 .. n - 1 of drag.path).
bool followsPrefix(const LandingCells& path, const DragState& drag, int n) {
    // This length test lets callers read landing n of a path that passed. For n = 1 there is
    // nothing to compare, so each path with a landing passes.
    if (path.length < n) return false;
    for (int i = 1; i < n; ++i)
        if (path.cells[i - 1] != drag.path[i]) return false;
    return true;
}

// A possible drop cell. level is the landing number at which it was found, cells holds the
// landings to enter for it, and wholeMove marks the end of a complete move, not the next landing.
struct Candidate {
    int cell;
    int level;
    bool wholeMove;
    bool ambiguous;
    int length;
    int cells[MaxPathCells];
};

int squaredDistance(Point a, Point b) {
    const int dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

void updateDragPath(DragState& drag, const MovePaths& paths, int cell) {
    if (cell == NoSquare || cell == drag.path[drag.pathLength - 1]) return;
    // Trying the deepest level first prefers extending the path to cutting it. With the path
    // start, B, C, a return to B usually fails at levels 3 and 2, matches at level 1, and leaves
    // start, B.
    for (int level = drag.pathLength; level >= 1; --level) {
        bool matches = false, goesOn = false;
        for (int p = 0; p < paths.count; ++p) {
            const LandingCells& path = paths.paths[p];
            if (!followsPrefix(path, drag, level) || path.cells[level - 1] != cell) continue;
            matches = true;
            goesOn = goesOn || path.length > level;
        }
        if (!matches) continue;
        drag.pathLength = level;
        // A landing where all matching moves end is not stored, since nothing can follow it;
        // dragMoved still offers it as the next landing.
        if (level < MaxPathCells && goesOn) drag.path[drag.pathLength++] = cell;
        return;
    }
    // Reached when no move lands on the cell at these levels; being back at the start undoes the
    // whole path.
    if (cell == drag.path[0]) drag.pathLength = 1;
}

void dragMoved(DragState& drag, const BoardGeometry& geometry, const MovePaths& paths) {
    const int size = geometry.squareSize;
    const Point piece{drag.pointer.x - drag.grab.x, drag.pointer.y - drag.grab.y};
    // 1. The way from the last processed point, in quarter-square steps.
    const Point q = drag.lastPoint;
    // At least one step is made, and the last falls exactly on the new centre. With 64-pixel
    // squares a move of 100 pixels gives 100 / 16 + 1 = 7 steps, short enough not to jump a cell.
    // The inner max avoids dividing by zero for tiny squares.
    const int steps = std::max(std::abs(piece.x - q.x), std::abs(piece.y - q.y)) / std::max(size / 4, 1) + 1;
    for (int i = 1; i <= steps; ++i)
        updateDragPath(drag, paths,
                       cellAtPoint(geometry, q.x + (piece.x - q.x) * i / steps, q.y + (piece.y - q.y) * i / steps));
    drag.lastPoint = piece;

    // 2. The candidates, deepest level first.
    Candidate candidates[64];  // a cell is a candidate at most once
    int count = 0;
    auto find = [&](int cell) -> Candidate* {
        for (int i = 0; i < count; ++i)
            if (candidates[i].cell == cell) return &candidates[i];
        return nullptr;
    };
    auto offer = [&](int cell, int level, bool whole, const int* cells, int length) {
        // The first offer for a cell stands, so deeper levels, which come first, win over
        // shallower ones.
        if (find(cell) || count == int(std::size(candidates))) return;
        Candidate& c = candidates[count++];
        c = {cell, level, whole, false, length, {}};
        std::copy(cells, cells + length, c.cells);
    };
    for (int h = drag.pathLength; h >= 1; --h) {
        const int* prefix = drag.path + 1;  // landings 1 .. h - 1
        int cells[MaxPathCells];
        std::copy(prefix, prefix + (h - 1), cells);
        for (int p = 0; p < paths.count; ++p) {
            const LandingCells& path = paths.paths[p];
            if (!followsPrefix(path, drag, h)) continue;
            cells[h - 1] = path.cells[h - 1];
            offer(path.cells[h - 1], h, false, cells, h);
        }
        // Dropping on a landing already reached enters the jumps up to it. Level 1 is left out
        // because there the cell is the source, with nothing to enter.
        if (h > 1) offer(drag.path[h - 1], h, false, prefix, h - 1);
        for (int p = 0; p < paths.count; ++p) {
            const LandingCells& path = paths.paths[p];
            // A jump that ends where it began is not offered as a whole, so resting on the source
            // does not play it; it has to be dragged landing by landing.
            if (!followsPrefix(path, drag, h) || path.finalCell() == drag.source) continue;
            Candidate* known = find(path.finalCell());
            if (!known) {
                offer(path.finalCell(), h, true, path.cells, path.length);
            } else if (known->wholeMove && known->level == h &&
                       !(known->length == path.length &&
                         std::equal(path.cells, path.cells + path.length, known->cells))) {
                // Two double jumps over different first landings to one end are ambiguous at level
                // 1. Once the piece passes over one of those landings, level 2 offers the end as a
                // next landing first, and the doubt is gone.
                known->ambiguous = true;
            }
        }
    }

    // 3. The nearest candidate toward which the piece has moved.
    const int d0 = squaredDistance(piece, cellCenter(geometry, drag.source));
    // Three quarters of a square, squared to match squaredDistance; the added 1 lets the strict
    // comparison accept the limit itself. A size of 64 gives 48 * 48 + 1 = 2305.
    const int reach = (3 * size / 4) * (3 * size / 4) + 1;
    const Candidate* winner = nullptr;
    int winnerDistance = reach, ambiguousDistance = reach;
    drag.ambiguousSquare = NoSquare;
    for (int i = 0; i < count; ++i) {
        const Candidate& c = candidates[i];
        const int d = squaredDistance(piece, cellCenter(geometry, c.cell));
        // A candidate must be nearer than the source, so a small movement picks nothing. The
        // source itself is exempt, since its distance equals d0 and it can be a landing of a
        // circular jump.
        if (c.cell != drag.source && d >= d0) continue;
        if (c.ambiguous) {
            if (d < ambiguousDistance) ambiguousDistance = d, drag.ambiguousSquare = c.cell;
        } else if (d < winnerDistance) {
            winnerDistance = d;
            winner = &c;
        }
    }
    // 4. The drop target.
    if (winner) {
        drag.hoverTarget = winner->cell;
        drag.dropLength = winner->length;
        std::copy(winner->cells, winner->cells + winner->length, drag.drop);
        // A clear target cancels the ambiguity mark, even when the ambiguous cell is nearer.
        drag.ambiguousSquare = NoSquare;
    } else {
        drag.hoverTarget = NoSquare;
        drag.dropLength = 0;
    }
}

// ---- Board setup ----

bool onSetupKingRow(int bit, Colour colour) {
    return (squareBit[bit] & (colour == Black ? BlackCrowningRow : WhiteCrowningRow)) != 0;
}

void setPiece(Position& board, int bit, int code) {
    const u32 b = squareBit[bit];
    // Clearing all three boards first keeps a square from holding both colours or a king bit
    // without a piece. In the code, 1 is black, 2 white and 4 king, so 6 sets a white king.
    board.black &= ~b;
    board.white &= ~b;
    board.kings &= ~b;
    if (code & 1) board.black |= b;
    if (code & 2) board.white |= b;
    if (code & 4) board.kings |= b;
}

bool setupClick(Position& board, int cell, int button, bool shift, bool alt) {
    const int bit = cell == NoSquare ? LightCell : cellToBit(cell);
    if (bit == LightCell) return false;
    // Shift is tested before Alt, so with both held the square is emptied.
    if (shift) {
        setPiece(board, bit, NoPiece);
        return true;
    }
    if (alt) {
        // Alt takes the side to move from the piece clicked; a square without a black piece gives
        // White. No piece changes, hence the false.
        board.sideToMove = (board.black & squareBit[bit]) ? Black : White;
        return false;
    }
    const Colour colour = button == 0 ? Black : White;
    const int man = colour == Black ? BlackMan : WhiteMan, king = man + 4;
    const int code = pieceCode(board, bit);
    // Repeated clicks go man, king, empty, then man again; on the crowning row they alternate
    // between king and empty. A piece of the other colour is replaced at once.
    if (code == man)
        setPiece(board, bit, king);
    else if (code == king)
        setPiece(board, bit, NoPiece);
    else
        setPiece(board, bit, onSetupKingRow(bit, colour) ? king : man);
    return true;
}

const char* setupPositionFault(const Position& board) {
    if (popCount(board.black) > 12 || popCount(board.white) > 12)
        return "This position can't be played: a side has more than 12 pieces.";
    // Men on their crowning row (a pasted position can hold them).
    const u32 men = ~board.kings;
    if ((board.black & men & BlackCrowningRow) || (board.white & men & WhiteCrowningRow))
        return "This position can't be played: a man stands on the row where it is crowned.";
    return nullptr;
}

}  // namespace corvane
