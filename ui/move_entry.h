// Move entry and board setup as logic over a position and a game record:
// the landing paths of a piece's legal moves, one landing entered at a time
// (so a multi-jump is entered landing by landing and recorded as the jump
// the user actually took), the drag path that tells which of several jump
// paths a dragged piece means, and the edits of board setup mode.
//
// Nothing here knows the window system: the window feeds cells and client
// points in and acts on the results.
#pragma once

#include "board/game.h"
#include "board/move_path.h"
#include "board/movegen.h"
#include "ui/geometry.h"

#include <string>
#include <vector>

namespace corvane {

// The landing cells of one legal move, first landing first. A drag path
// holds the start cell and at most MaxJumps landings.
inline constexpr int MaxPathCells = 1 + MaxJumps;
struct LandingCells {
    int length = 0;
    int cells[MaxPathCells]{};
    int finalCell() const { return cells[length - 1]; }
};

// The paths of the legal moves that start on one cell, in generation order.
struct MovePaths {
    int count = 0;
    LandingCells paths[MoveList::Capacity];
};
// Captures only when there is one (the move generator's rule); empty for a
// light cell, NoSquare or a piece that cannot move.
void movePathsFrom(const Position& board, int cell, MovePaths& out);

// tryStep's results.
enum : int { StepRefused = 0, StepCompleted = 1, StepPartial = 2000 };

// A move being entered landing by landing.
struct StepState {
    int jumpSteps = 0;          // landings of the current multi-jump made so far
    bool firstRecorded = false; // the first landing found room in the record
};

// Plays the step fromCell -> toCell on board: the first legal move from
// fromCell whose first landing is toCell. A simple move, a single jump or
// the last jump of a multi-jump is made whole (side switched, crowning) and
// gives StepCompleted; an earlier jump of a multi-jump moves the piece and
// removes the piece jumped, leaves the side to move, and gives StepPartial.
// The record gets the move at the first step and its later jump directions
// and count as they are entered.
int tryStep(Position& board, GameRecord& game, StepState& state, int fromCell, int toCell);

// The legal move of board that starts on fromCell and lands on path's cells
// in order; NoMove when there is none.
Move moveAlongPath(const Position& board, int fromCell, const LandingCells& path);

// ---- A click on the final square ----
//
// A player clicks the piece and then the square where its move ends; the
// squares between need not be clicked. How a click on a cell is read, for
// the selected piece as it stands (in the middle of a multi-jump, for the
// rest of the jump):
//
// 1. A first landing of one of its moves is a step, as it always was
//    (tryStep): a sequence of landing clicks enters the move it always
//    entered. One exception: a first landing that ends a capture (a single
//    jump) while longer captures end there too (a king's 15x8 beside its
//    15x22x13x6x15x8) asks, as in 3, rather than take one piece where the
//    player may have meant five; the square itself is then one of the
//    answers. A drag's drop enters its landings as steps, always.
// 2. Otherwise, when exactly one move ends on the cell, that whole move is
//    played. The cell may be another capture's intermediate square: that
//    capture is entered by its own final square or landing by landing.
// 3. When several moves end on the cell, the window asks for the square
//    that tells them apart: the landings where the captures part, at the
//    first place where they differ ("Two captures end on 26: click 17 or
//    19."). A king's ring ends on the square it started from, so a click
//    on the selected piece itself asks too. The next click on one of those
//    squares plays the capture that goes there, or narrows the choice when
//    three or more remain; any other click is read afresh.
// 4. Anything else is refused.

// A choice asked for: the cell where several moves end and the landings
// the player chose so far to tell them apart (landing number, cell). It
// belongs to one position and one selected piece.
struct PendingChoice {
    int target = NoSquare;
    int count = 0;
    int index[MaxPathCells]{};
    int cell[MaxPathCells]{};
    u64 hash = 0;
    int selected = NoSquare;
    bool active() const { return target != NoSquare; }
};

struct ClickPlan {
    enum Kind { Refused, Step, WholeMove, Ask } kind = Refused;
    LandingCells path;      // WholeMove: the landings to enter, in order
    PendingChoice choice;   // Ask: the question to keep for the next click
};

// How a click on cell is read for the piece on selected (see above);
// pending is the choice asked for by the last click, or an inactive one.
// With landingsOnly (a drop) a click is a step or refused.
ClickPlan planClick(const Position& board, int selected, int cell, const PendingChoice& pending,
                    bool landingsOnly = false);

// The question of an Ask: "Two captures end on 26: click 17 or 19." When
// the captures part after common landings, the captures follow in words.
std::string choiceQuestion(const Position& board, const PendingChoice& choice);

// The cells a click on which does something for the piece on cell: its
// first landings and the squares where its moves end (its own cell for a
// ring), without repeats, in generation order.
std::vector<int> clickTargets(const Position& board, int cell);

// ---- Dragging ----

struct DragState {
    int source = NoSquare;  // cell where the drag began
    bool dragging = false;  // the pointer passed the drag threshold
    Point press{0, 0};      // client point of the press
    Point pointer{0, 0};    // last pointer point
    Point grab{0, 0};       // press point minus the centre of its cell
    int hoverTarget = NoSquare;
    // Entry 0 is the start cell, then the landing cells the piece was
    // dragged over from which its path goes on.
    int pathLength = 0;
    int path[MaxPathCells]{};
    Point lastPoint{0, 0};  // last processed piece-centre point
    // The landings to enter in turn when the piece is dropped.
    int dropLength = 0;
    int drop[MaxPathCells]{};
    // Where two different jump paths of the piece end at the same depth.
    int ambiguousSquare = NoSquare;

    void reset() {
        source = NoSquare;
        hoverTarget = NoSquare;
        dragging = false;
    }
};

void beginDrag(DragState& drag, const BoardGeometry& geometry, int cell, int x, int y);
// Follows the piece's centre over a cell: a landing that goes on is added,
// going back over an earlier landing cuts the path there.
void updateDragPath(DragState& drag, const MovePaths& paths, int cell);
// The pointer moved to drag.pointer: follows the piece's centre from the
// last processed point (no cell skipped) and chooses the drop target.
void dragMoved(DragState& drag, const BoardGeometry& geometry, const MovePaths& paths);

// ---- Board setup ----

// The row on which a piece placed in setup mode starts as a king: the row
// where that colour's men are crowned (squares 29-32 for Black, 1-4 for
// White), where a man can never stand.
bool onSetupKingRow(int bit, Colour colour);

// Sets a square's piece code (NoPiece to empty it); the derived fields are
// refreshed when the setup ends.
void setPiece(Position& board, int bit, int code);

// A click in setup mode. Returns whether the board must be redrawn.
bool setupClick(Position& board, int cell, int button, bool shift, bool alt);

}  // namespace corvane
