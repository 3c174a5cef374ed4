/*
 * Turns clicks, drags and setup edits into plans or changes on a position. Legal moves are
 * generated afresh from the board in each query, so the answers follow a half-entered jump without
 * any cached list. planClick only decides what a click means; tryStep changes the board and the
 * game record, one landing per call, with its progress kept in StepState. A drag starts with
 * beginDrag, and dragMoved then follows the pointer and leaves the landings to enter in drag.drop.
 * The setup functions edit the piece bitboards directly, outside the rules of play.
 */
#include "ui/move_entry.h"

#include <algorithm>
#include <cstdlib>

namespace corvane {

void movePathsFrom(const Position& board, int cell, MovePaths& out) {
    out.count = 0;
    // NoSquare becomes LightCell without going through cellToBit, so one test rejects both.
    const int bit = cell == NoSquare ? LightCell : cellToBit(cell);
    if (bit == LightCell) return;
    MoveList moves;
    generateMoves(moves, board);
    for (const Move m : moves) {
        if (moveFrom(m) != bit) continue;
        const MovePath path = pathOf(m);
        // At most one path is stored for each generated move, so an array of MoveList::Capacity
        // entries is enough.
        LandingCells& cells = out.paths[out.count++];
        cells.length = path.landingCount();
        for (int i = 0; i < cells.length; ++i) cells.cells[i] = bitToCell(path.landings[i]);
    }
}

int tryStep(Position& board, GameRecord& game, StepState& state, int fromCell, int toCell) {
    const int f = cellToBit(fromCell), t = cellToBit(toCell);
    if (f == LightCell || t == LightCell) return StepRefused;
    MoveList moves;
    // After a partial step the board is the position partway through the jump, so the moves found
    // here are the rest of that jump.
    generateMoves(moves, board);
    Move move = NoMove;
    for (const Move m : moves)
        if (moveFrom(m) == f && moveTo(m) == t) {
            // Several captures may share this first landing. The first one serves, because just
            // this landing is played now and later steps choose among the rest.
            move = m;
            break;
        }
    if (move == NoMove) return StepRefused;

    const int s = state.jumpSteps;
    if (s == 0) {
        // When the record has no room the step is still played; firstRecorded then keeps the later
        // jumps from altering an unrelated move.
        state.firstRecorded = game.append(move);
    } else if (state.firstRecorded) {
        // The move recorded at the first step takes this jump's direction
        // and the count of the jumps made.
        Move& recorded = game.moves[game.ply - 1];
        // s is the number of jumps already made, so the second landing comes here with s = 1.
        // game.ply must not change between the steps of one jump, or another move would be edited.
        recorded = withNextJump(recorded, s, jumpDirection(f, t));
    }

    // The move is made on a copy because partwayThrough below still needs the position before it.
    Position after = board;
    const MoveEffect effect = makeMove(after, move);
    // Zero captures is a simple move and one is a single or last jump. A triple jump comes here
    // with 3, 2 and then 1 captures left, giving partial, partial, completed.
    if (effect.captureCount < 2) {
        board = after;
        state.jumpSteps = 0;
        return StepCompleted;
    }
    // Only the first capture is carried out, with the piece put on t.
    board = partwayThrough(board, effect, 1, t);
    state.jumpSteps += 1;
    return StepPartial;
}

Move moveAlongPath(const Position& board, int fromCell, const LandingCells& path) {
    const int bit = fromCell == NoSquare ? LightCell : cellToBit(fromCell);
    if (bit == LightCell) return NoMove;
    MoveList moves;
    generateMoves(moves, board);
    for (const Move m : moves) {
        const MovePath landings = pathOf(m);
        // The lengths must be equal, so a path that is just the beginning of a longer capture does
        // not match.
        if (landings.from != bit || landings.landingCount() != path.length) continue;
        bool same = true;
        for (int i = 0; i < path.length && same; ++i) same = bitToCell(landings.landings[i]) == path.cells[i];
        if (same) return m;
    }
    return NoMove;
}

// ---- A click on the final square ----

namespace {

// The paths of a choice: those ending on its target that take the landings
// chosen so far. Returns their number; their indices go to out.
int choiceCandidates(const MovePaths& paths, const PendingChoice& choice, int* out) {
    int n = 0;
    for (int p = 0; p < paths.count; ++p) {
        const LandingCells& path = paths.paths[p];
        if (path.finalCell() != choice.target) continue;
        bool takes = true;
        // With no landing chosen yet, each path ending on the target passes. The length test has
        // to come before the read of the cell.
        for (int i = 0; i < choice.count && takes; ++i)
            takes = choice.index[i] < path.length && path.cells[choice.index[i]] == choice.cell[i];
        // out needs room for paths.count indices; the callers give it MoveList::Capacity.
        if (takes) out[n++] = p;
    }
    return n;
}

// The first landing number at which the candidates differ, -1 if none
// (two equal paths are one move, so it is always found).
int partingIndex(const MovePaths& paths, const int* candidates, int n) {
    for (int k = 0; k < MaxPathCells; ++k) {
        // A path that has ended while others go on counts as a difference, and this test also
        // keeps the comparison below within each path's length. Paths A B D and A C D part at
        // index 1.
        for (int i = 0; i < n; ++i)
            if (paths.paths[candidates[i]].length <= k) return k;
        const int first = paths.paths[candidates[0]].cells[k];
        for (int i = 1; i < n; ++i)
            if (paths.paths[candidates[i]].cells[k] != first) return k;
    }
    return -1;
}

// Paths hold cells, while the question shows the player square numbers.
int squareOfCell(int cell) { return bitToSquare(cellToBit(cell)); }

}  // namespace

ClickPlan planClick(const Position& board, int selected, int cell, const PendingChoice& pending, bool landingsOnly) {
    ClickPlan plan;
    if (selected == NoSquare || cell == NoSquare || cellToBit(cell) == LightCell) return plan;
    MovePaths paths;
    movePathsFrom(board, selected, paths);

    // 3. The answer to a question asked: a square where the captures part.
    if (!landingsOnly && pending.active() && pending.hash == board.hash && pending.selected == selected) {
        int candidates[MoveList::Capacity];
        const int n = choiceCandidates(paths, pending, candidates);
        const int k = n >= 2 ? partingIndex(paths, candidates, n) : -1;
        if (k >= 0 && pending.count < MaxPathCells) {
            // The click is tried as landing k on a copy. If two captures go through 17 or 19 to
            // 26, a click on 17 leaves one and plays it whole. If no capture takes the clicked
            // cell, the copy is dropped and the click is read afresh below.
            PendingChoice narrowed = pending;
            narrowed.index[narrowed.count] = k;
            narrowed.cell[narrowed.count] = cell;
            ++narrowed.count;
            int remaining[MoveList::Capacity];
            const int m = choiceCandidates(paths, narrowed, remaining);
            if (m == 1) {
                plan.kind = ClickPlan::WholeMove;
                plan.path = paths.paths[remaining[0]];
                return plan;
            }
            if (m >= 2) {
                plan.kind = ClickPlan::Ask;
                plan.choice = narrowed;
                return plan;
            }
        }
    }

    // 1. A first landing: a step, unless it ends a capture that others end
    // on too.
    int ending = 0, last = -1;
    bool first = false, ends = false;
    for (int p = 0; p < paths.count; ++p) {
        const LandingCells& path = paths.paths[p];
        if (path.cells[0] == cell) first = true, ends = ends || path.length == 1;
        // last is used only when ending is 1, so overwriting it for further paths does no harm.
        if (path.finalCell() == cell) ++ending, last = p;
    }
    // For 15x8 beside 15x22x13x6x15x8, a click on 8 sets first and ends with ending at 2, so it
    // goes on to the question. Were 8 merely passed by the longer capture, ending would be 1 and
    // the click a step.
    if (first && (landingsOnly || !ends || ending < 2)) {
        plan.kind = ClickPlan::Step;
        return plan;
    }
    if (landingsOnly) return plan;
    // 2. The end of exactly one move.
    if (ending == 1) {
        plan.kind = ClickPlan::WholeMove;
        plan.path = paths.paths[last];
    } else if (ending >= 2) {
        // 3. The end of several: ask.
        plan.kind = ClickPlan::Ask;
        plan.choice.target = cell;
        // The hash and the selected cell tie the question to this position, and the next click is
        // checked against them. The count stays 0, as no landing has been chosen.
        plan.choice.hash = board.hash;
        plan.choice.selected = selected;
    }
    return plan;
}

std::string choiceQuestion(const Position& board, const PendingChoice& choice) {
    MovePaths paths;
    movePathsFrom(board, choice.selected, paths);
    int candidates[MoveList::Capacity];
    const int n = choiceCandidates(paths, choice, candidates);
    const int k = n >= 2 ? partingIndex(paths, candidates, n) : -1;
    if (k < 0) return "";
    std::vector<int> telling;
    for (int i = 0; i < n; ++i) {
        const int square = squareOfCell(paths.paths[candidates[i]].cells[k]);
        // Several captures may share a square at the parting, and it is named once: 17, 17 and 19
        // give "17 or 19".
        if (std::find(telling.begin(), telling.end(), square) == telling.end()) telling.push_back(square);
    }
    std::sort(telling.begin(), telling.end());
    static const char* const counts[] = {"", "", "Two", "Three", "Four", "Five", "Six"};
    // Words are used up to six captures and digits from seven on. The two empty entries just align
    // the index, since n is at least 2 here.
    std::string text = n < int(std::size(counts)) ? std::string(counts[n]) : std::to_string(n);
    text += " captures end on ";
    text += std::to_string(squareOfCell(choice.target));
    text += ": click ";
    for (std::size_t i = 0; i < telling.size(); ++i) {
        // Three squares read "17, 19 or 22".
        if (i > 0) text += i + 1 == telling.size() ? " or " : ", ";
        text += std::to_string(telling[i]);
    }
    if (k > 0) {
        // The squares named are on the other captures too, further on:
        // the captures themselves say where they part.
        text += " (";
        for (int i = 0; i < n; ++i) {
            if (i > 0) text += i + 1 == n ? " or " : ", ";
            const LandingCells& path = paths.paths[candidates[i]];
            text += std::to_string(squareOfCell(choice.selected));
            for (int j = 0; j < path.length; ++j) {
                text += 'x';
                text += std::to_string(squareOfCell(path.cells[j]));
            }
        }
        text += ")";
    }
    return text + ".";
}

std::vector<int> clickTargets(const Position& board, int cell) {
    std::vector<int> cells;
    MovePaths paths;
    movePathsFrom(board, cell, paths);
    auto add = [&](int c) {
        if (std::find(cells.begin(), cells.end(), c) == cells.end()) cells.push_back(c);
    };
    // First landings come before final squares. A move with one landing offers the same cell in
    // both loops, and add keeps it once.
    for (int p = 0; p < paths.count; ++p) add(paths.paths[p].cells[0]);
    for (int p = 0; p < paths.count; ++p) add(paths.paths[p].finalCell());
    return cells;
}

// ---- Dragging ----

void beginDrag(DragState& drag, const BoardGeometry& geometry, int cell, int x, int y) {
    drag.source = cell;
    drag.dragging = false;
    drag.hoverTarget = NoSquare;
    drag.press = drag.pointer = {x, y};
    const int under = cellAtPoint(geometry, x, y);
    // A press outside the board has no cell under it, so the offset is taken from the piece's own
    // cell.
    const Point centre = cellCenter(geometry, under == NoSquare ? cell : under);
    // Subtracting this offset from a later pointer gives the piece's centre. With a centre at
    // (100, 100) and a press at (110, 95), grab is (10, -5), and a pointer at (150, 95) puts the
    // piece at (140, 100).
    drag.grab = {x - centre.x, y - centre.y};
    drag.path[0] = cell;
    drag.pathLength = 1;
    drag.lastPoint = cellCenter(geometry, cell);
    drag.dropLength = 0;
    drag.ambiguousSquare = NoSquare;
}

namespace {

// Whether a path has at least n landings and begins with the drag path's
// landings 1 .. n - 1 (entries 1 .. n - 1 of drag.path).
bool followsPrefix(const LandingCells& path, const DragState& drag, int n) {
    // The two arrays are offset by one, because drag.path starts with the start cell: landing i is
    // path.cells[i - 1] and drag.path[i]. For n = 1 any path with a landing passes.
    if (path.length < n) return false;
    for (int i = 1; i < n; ++i)
        if (path.cells[i - 1] != drag.path[i]) return false;
    return true;
}

// A cell where the piece could be dropped, with the landings to enter to get there. level is the
// depth in the drag path at which it was offered, wholeMove marks the end of a full path, and
// ambiguous says that different paths end there at that level.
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
    // Tries the cell as the deepest landing first, then as earlier ones, so a match further back
    // cuts off what came after it. With the path start, A, B, going back over A matches at level 1
    // and leaves start, A.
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
        // A landing that ends its path is not stored, since the drag path holds just cells from
        // which a move goes on.
        if (level < MaxPathCells && goesOn) drag.path[drag.pathLength++] = cell;
        return;
    }
    // Tested after the landings, because a king's ring can land on its own start cell.
    if (cell == drag.path[0]) drag.pathLength = 1;
}

void dragMoved(DragState& drag, const BoardGeometry& geometry, const MovePaths& paths) {
    const int size = geometry.squareSize;
    const Point piece{drag.pointer.x - drag.grab.x, drag.pointer.y - drag.grab.y};
    // 1. The way from the last processed point, in quarter-square steps.
    const Point q = drag.lastPoint;
    // With squares of 64, a move of 100 pixels gives 100 / 16 + 1 = 7 steps, the last exactly on
    // the new point. The inner max prevents a division by zero on a tiny board.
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
        // The first offer for a cell wins, so deeper levels come before shallower ones and, within
        // a level, a next landing comes before a whole move.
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
        // Dropping on the landing reached so far enters just the h - 1 landings up to it. At h = 1
        // that would be the start cell, which is no move.
        if (h > 1) offer(drag.path[h - 1], h, false, prefix, h - 1);
        for (int p = 0; p < paths.count; ++p) {
            const LandingCells& path = paths.paths[p];
            // A ring's end is not offered as a whole move, so putting the piece back where it
            // started does not play the ring. It can still be offered above, once the drag has
            // followed the ring to its last landing.
            if (!followsPrefix(path, drag, h) || path.finalCell() == drag.source) continue;
            Candidate* known = find(path.finalCell());
            if (!known) {
                offer(path.finalCell(), h, true, path.cells, path.length);
            } else if (known->wholeMove && known->level == h &&
                       !(known->length == path.length &&
                         std::equal(path.cells, path.cells + path.length, known->cells))) {
                // Another path reaches the same end from the same level by other landings, so the
                // drag so far cannot tell which is meant.
                known->ambiguous = true;
            }
        }
    }

    // 3. The nearest candidate toward which the piece has moved.
    const int d0 = squaredDistance(piece, cellCenter(geometry, drag.source));
    // Three quarters of a square, squared; the added 1 lets the strict comparison accept that
    // exact distance. For squares of 64 it is 48 * 48 + 1 = 2305.
    const int reach = (3 * size / 4) * (3 * size / 4) + 1;
    const Candidate* winner = nullptr;
    int winnerDistance = reach, ambiguousDistance = reach;
    drag.ambiguousSquare = NoSquare;
    for (int i = 0; i < count; ++i) {
        const Candidate& c = candidates[i];
        const int d = squaredDistance(piece, cellCenter(geometry, c.cell));
        // A target must be closer to the piece than the start cell is, so a small movement chooses
        // nothing. The start cell itself is exempt, as it could not pass this test.
        if (c.cell != drag.source && d >= d0) continue;
        if (c.ambiguous) {
            // Kept apart from the winner, so an ambiguous square is reported only when no clear
            // target is in reach.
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
    board.black &= ~b;
    board.white &= ~b;
    board.kings &= ~b;
    // Bit 1 of the code is black, 2 is white and 4 is king, so 5 gives a black king. All three
    // boards were cleared first, so no trace of the former piece stays.
    if (code & 1) board.black |= b;
    if (code & 2) board.white |= b;
    if (code & 4) board.kings |= b;
}

bool setupClick(Position& board, int cell, int button, bool shift, bool alt) {
    const int bit = cell == NoSquare ? LightCell : cellToBit(cell);
    if (bit == LightCell) return false;
    // Shift is tested before alt, so with both held the square is emptied.
    if (shift) {
        setPiece(board, bit, NoPiece);
        return true;
    }
    if (alt) {
        // Any square without a black piece, an empty one included, gives the move to White. No
        // piece changes, hence the false.
        board.sideToMove = (board.black & squareBit[bit]) ? Black : White;
        return false;
    }
    const Colour colour = button == 0 ? Black : White;
    const int man = colour == Black ? BlackMan : WhiteMan, king = man + 4;
    const int code = pieceCode(board, bit);
    // Repeated clicks go from man to king to empty. A piece of the other colour is replaced at
    // once, and on the crowning row the cycle is just king and empty.
    if (code == man)
        setPiece(board, bit, king);
    else if (code == king)
        setPiece(board, bit, NoPiece);
    else
        setPiece(board, bit, onSetupKingRow(bit, colour) ? king : man);
    return true;
}

}  // namespace corvane
