// The side pane beside the board: whose turn it is (a piece of that colour
// and a word), the game's result, who the computer plays, the game's tags,
// the move list with the current move highlighted (a click shows that
// move's position) and the analysis' marks, the evaluation graph of an
// analysed game under it, and the info text (the engine's report and the
// window's messages) in a scrolling area: while the pane is shown, the
// panel under the board leaves its info text to the pane.
#pragma once

#include "board/game.h"
#include "pdn/game_document.h"
#include "ui/move_list.h"

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableWidget;

namespace corvane {

class EvalGraphWidget;

// What the pane shows, gathered by the window on its own thread.
struct PaneState {
    Position board{};
    const GameRecord* record = nullptr;  // the whole record (ply at its end)
    int ply = 0;                         // the ply shown
    const GameDocument* document = nullptr;
    std::string report;                  // the info text, whole, when the pane shows it (else "")
    ComputerSide computerSide = ComputerSide::White;
    bool analyze = false;
};

// The computer chooser's entries, in order.
enum PaneSide : int { PaneComputerRed = 0, PaneComputerWhite = 1, PaneTwoPlayers = 2, PaneAnalyze = 3 };

class SidePane : public QWidget {
public:
    explicit SidePane(QWidget* parent);

    void display(const PaneState& state);

    std::function<void(int movePly)> moveChosen;
    std::function<void(int choice)> computerChosen;  // a PaneSide
    std::function<void()> detailsWanted;
    // The mouse wheel over the moves (not over the list's scroll bar), with
    // its angle: the window steps through the game.
    std::function<void(int angle)> wheelTurned;

    // For the tests.
    QString turnText() const;
    QString resultText() const;
    QString tagsText() const;
    QString reportText() const;
    QTableWidget* moveTable() const { return moves_; }
    QComboBox* computerChooser() const { return computer_; }
    QSplitter* splitter() const { return split_; }
    EvalGraphWidget* graph() const { return graph_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMoves(const std::vector<MoveListRow>& rows);
    void showReport(const QString& report);

    QLabel* turnIcon_;
    QLabel* turn_;
    QLabel* result_;
    QComboBox* computer_;
    QLabel* tags_;
    QPushButton* details_;
    QSplitter* split_;
    QTableWidget* moves_;
    EvalGraphWidget* graph_;
    QPlainTextEdit* report_;
    std::vector<MoveListRow> shownRows_;
    QString shownReport_;
    int shownSide_ = -1;
    bool updating_ = false;
    bool chosenByClick_ = false;  // the move shown was clicked in the list: no scrolling under the pointer
};

}  // namespace corvane
