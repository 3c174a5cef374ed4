/*
 * Edits a private Position square by square and explains in words why a game could not start from
 * it. Clicks, drags and erasures all end in place, which turns the cell into a board bit, crowns
 * men on their last row and reports whether anything changed. Apart from setStart, which leaves
 * the work to setStartPosition, each change to position_ is followed by refreshPosition, since the
 * derived fields would otherwise describe the old board. Editing itself allows unplayable
 * positions; editorPositionFault is the separate check before a game.
 */
#include "ui/board_editor.h"

#include "board/movegen.h"
#include "ui/geometry.h"
#include "ui/move_entry.h"

#include <string_view>

namespace corvane {

int toolPieceCode(EditorTool tool) {
    switch (tool) {
    case EditorTool::RedMan: return BlackMan;
    case EditorTool::RedKing: return BlackKing;
    case EditorTool::WhiteMan: return WhiteMan;
    case EditorTool::WhiteKing: return WhiteKing;
    case EditorTool::Eraser: return NoPiece;
    }
    return NoPiece;
}

const char* toolCaption(EditorTool tool) {
    switch (tool) {
    case EditorTool::RedMan: return "Red man";
    case EditorTool::RedKing: return "Red king";
    case EditorTool::WhiteMan: return "White man";
    case EditorTool::WhiteKing: return "White king";
    case EditorTool::Eraser: return "Eraser";
    }
    return "";
}

namespace {

// The side the code calls Black is shown to the user as Red.
const char* sideName(Colour side) { return side == Black ? "Red" : "White"; }

// The lowest-numbered square of a set (the set is not empty).
int firstSquare(u32 set) {
    for (int s = 1; s <= 32; ++s)
        if (set & squareBit[squareToBit(s)]) return s;
    return 0;
}

}  // namespace

// The first fault found is returned, so later checks can rely on earlier ones: countMoves runs
// only when both sides have between 1 and 12 pieces and no man stands on its crowning row. Black
// is tested before White, so 13 red and 14 white pieces give the message about Red.
std::string editorPositionFault(const Position& p) {
    const int black = popCount(p.black), white = popCount(p.white);
    if (black == 0 && white == 0) return "The board is empty: place the pieces of both sides.";
    for (const Colour side : {Black, White}) {
        const int count = side == Black ? black : white;
        if (count > 12)
            return std::string(sideName(side)) + " has " + std::to_string(count) +
                   " pieces: a side has at most 12.";
    }
    for (const Colour side : {Black, White}) {
        // Kings may stand on the crowning row, so they are masked out and only misplaced men
        // remain.
        const u32 men = (side == Black ? p.black & BlackCrowningRow : p.white & WhiteCrowningRow) & ~p.kings;
        if (men)
            return std::string("The ") + sideName(side) + " man on " + std::to_string(firstSquare(men)) +
                   " stands on the row where " + sideName(side) + "'s men are crowned: make it a king or move it.";
    }
    for (const Colour side : {Black, White})
        if ((side == Black ? black : white) == 0)
            return std::string(sideName(side)) + " has no pieces, so the game would be over before it began.";
    if (countMoves(p) == 0)
        return std::string(sideName(p.sideToMove)) + " is to move but has no legal move: give " +
               sideName(opponentOf(p.sideToMove)) + " the move or free a " + sideName(p.sideToMove) + " piece.";
    return "";
}

BoardEditor::BoardEditor(const Position& start) : position_(start) {
    // The copied count belongs to the moves that led to start, and an edited board no longer
    // follows from them.
    position_.reversiblePlies = 0;
    refreshPosition(position_);
}

bool BoardEditor::place(int cell, int code) {
    const int bit = cell == NoSquare ? LightCell : cellToBit(cell);
    if (bit == LightCell) return false;
    // A man cannot stand on the row where its men are crowned.
    if (code == BlackMan && onSetupKingRow(bit, Black)) code = BlackKing;
    if (code == WhiteMan && onSetupKingRow(bit, White)) code = WhiteKing;
    // Compared after the crowning above, so painting a man over a king of its colour on that row
    // counts as no change.
    if (pieceCode(position_, bit) == code) return false;
    setPiece(position_, bit, code);
    refreshPosition(position_);
    return true;
}

bool BoardEditor::click(int cell) {
    const int bit = cell == NoSquare ? LightCell : cellToBit(cell);
    if (bit == LightCell) return false;
    const int code = toolPieceCode(tool);
    // The placed piece as the square would hold it (a man on its crowning
    // row is a king): clicking it again takes it away.
    const int placed = (code == BlackMan && onSetupKingRow(bit, Black))   ? BlackKing
                       : (code == WhiteMan && onSetupKingRow(bit, White)) ? WhiteKing
                                                                          : code;
    // With the red man tool on Black's crowning row, the first click stores BlackKing. On the
    // second, placed is BlackKing too, so the square is emptied; a comparison with code, still
    // BlackMan, would never match there.
    if (code != NoPiece && pieceCode(position_, bit) == placed) return place(cell, NoPiece);
    return place(cell, code);
}

bool BoardEditor::paint(int cell) { return place(cell, toolPieceCode(tool)); }

bool BoardEditor::erase(int cell) { return place(cell, NoPiece); }

bool BoardEditor::takeSideOf(int cell) {
    const int bit = cell == NoSquare ? LightCell : cellToBit(cell);
    if (bit == LightCell) return false;
    const u32 b = squareBit[bit];
    // An empty square must be refused here, because the next line would take anything not black
    // for White.
    if (!((position_.black | position_.white) & b)) return false;
    const Colour side = (position_.black & b) ? Black : White;
    if (side == position_.sideToMove) return false;
    setSideToMove(side);
    return true;
}

void BoardEditor::clear() {
    // Position{} resets the side to move as well, so the chosen side is saved and put back.
    const Colour side = position_.sideToMove;
    position_ = Position{};
    position_.sideToMove = side;
    refreshPosition(position_);
}

void BoardEditor::setStart() { setStartPosition(position_); }

void BoardEditor::setSideToMove(Colour side) {
    position_.sideToMove = side;
    refreshPosition(position_);
}

bool BoardEditor::pasteFen(const std::string& text, std::string& why) {
    // The text is parsed into a local, so a failure part of the way through leaves position_
    // untouched.
    Position read;
    why.clear();
    if (!parseFen(text, read, &why)) {
        if (why.empty()) why = "that is not a position in FEN";
        return false;
    }
    position_ = read;
    position_.reversiblePlies = 0;
    refreshPosition(position_);
    return true;
}

std::string BoardEditor::summary() const {
    const Position& p = position_;
    auto side = [&](Colour c) {
        const u32 set = c == Black ? p.black : p.white;
        // p.kings holds the kings of both sides, so it is cut down to this side's pieces before
        // counting.
        const int kings = popCount(set & p.kings);
        return std::string(sideName(c)) + ": " + std::to_string(popCount(set)) + " (" + std::to_string(kings) +
               (kings == 1 ? " king)" : " kings)");
    };
    return side(Black) + "   " + side(White) + "   " + sideName(p.sideToMove) + " to move";
}

}  // namespace corvane
