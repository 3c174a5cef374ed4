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

// Why an edited position cannot be played, or nullptr when it can.
const char* setupPositionFault(const Position& board);

}  // namespace corvane
