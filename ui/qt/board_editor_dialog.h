// Edit > Set Up Position...: the board editor as a dialog. A board of its
// own (framed and captioned as a board in setup) takes clicks and strokes
// with the palette's tool; beside it the palette (Red man, Red king, White
// man, White king, eraser), Clear Board, Start Position, the side to move,
// the position as FEN (typed or pasted; Ctrl+V pastes the clipboard's), and
// OK and Cancel. OK asks the window to start a game from the position and
// stays open, saying why, when the position cannot be played; Cancel
// leaves the game on the board as it was, since nothing was changed.
#pragma once

#include "ui/board_editor.h"
#include "ui/board_painter.h"
#include "ui/game_window.h"

#include <QDialog>

#include <functional>
#include <string>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace corvane {

class BoardEditorView;

class BoardEditorDialog : public QDialog {
public:
    // The window's answer to OK (GameWindow::acceptSetUp).
    using Accept = std::function<GameWindow::SetUpAnswer(const Position&, std::string&)>;
    BoardEditorDialog(const Position& start, bool flipped, bool squareNumbers, Accept accept, QWidget* parent = nullptr);
    ~BoardEditorDialog() override;

    const BoardEditor& editor() const { return editor_; }
    // The board view and a cell's centre in its coordinates (for tests).
    QWidget* boardView() const;
    QPoint cellCentre(int cell) const;
    QAbstractButton* toolButton(EditorTool tool) const;
    QString problemText() const;
    // The clipboard's text as FEN into the editor.
    void pasteFen();

protected:
    // Enter reads the FEN box (or does nothing): only OK closes the editor.
    void keyPressEvent(class QKeyEvent* event) override;

private:
    friend class BoardEditorView;
    void changed();  // the board, the side buttons, the FEN box and the summary follow the editor
    void applyFenText(bool final);
    void showProblem(const QString& text);
    void tryAccept();

    BoardEditor editor_;
    Accept accept_;
    BoardEditorView* view_ = nullptr;
    QAbstractButton* tools_[5] = {};
    QRadioButton* redToMove_ = nullptr;
    QRadioButton* whiteToMove_ = nullptr;
    QLineEdit* fen_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* problem_ = nullptr;
};

// Loads the board's six pictures from the program's resources into a
// painter; false when one cannot be read.
bool loadBoardPictures(BoardPainter& painter);

}  // namespace corvane
