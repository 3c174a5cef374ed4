// The board editor's logic (Edit > Set Up Position...): a copy of a
// position edited with a palette of pieces and an eraser, emptied, set to
// the start, given a side to move or replaced by pasted FEN text, and the
// checks a position must pass before a game starts from it.
//
// The editor owns its copy; the game on the board is untouched until the
// window starts a new game from the edited position, so cancelling the
// editor loses nothing.
#pragma once

#include "board/position.h"

#include <string>

namespace corvane {

// The palette: the four pieces and the eraser.
enum class EditorTool { RedMan, RedKing, WhiteMan, WhiteKing, Eraser };
inline constexpr EditorTool EditorTools[5] = {EditorTool::RedMan, EditorTool::RedKing, EditorTool::WhiteMan,
                                              EditorTool::WhiteKing, EditorTool::Eraser};
// The piece code a tool places (NoPiece for the eraser) and its caption.
int toolPieceCode(EditorTool tool);
const char* toolCaption(EditorTool tool);

// Why a game cannot start from the position, "" when it can: an empty
// board, more than 12 pieces of a side, a man on the row where its men are
// crowned, a side without pieces, or a side to move without a legal move.
std::string editorPositionFault(const Position& position);

class BoardEditor {
public:
    explicit BoardEditor(const Position& start);

    // The edited position, its derived fields (counts, hash) up to date.
    const Position& position() const { return position_; }
    EditorTool tool = EditorTool::RedMan;

    // A click on a cell with the current tool: its piece is placed (a man
    // on the row where its men are crowned is placed as a king, since a man
    // cannot stand there); a click on the very piece the tool places
    // empties the square. Returns whether the board changed (false on a
    // light cell).
    bool click(int cell);
    // The pointer dragged onto a cell with the button held: the tool's
    // piece is placed (never taken away), so a row is filled in one stroke.
    bool paint(int cell);
    bool erase(int cell);
    // The side of the piece on the cell moves (an empty square: nothing).
    bool takeSideOf(int cell);

    void clear();
    void setStart();
    void setSideToMove(Colour side);
    // Replaces the position by FEN text; on failure the position stays and
    // why says what is wrong with the text.
    bool pasteFen(const std::string& text, std::string& why);

    // One line about the position: "Red: 12 (0 kings)   White: 12 (0 kings)   Red to move".
    std::string summary() const;

private:
    bool place(int cell, int code);
    Position position_{};
};

}  // namespace corvane
