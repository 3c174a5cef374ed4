// The board editor dialog on Qt's offscreen platform: the palette, a
// stroke, the eraser, Clear Board, Start Position, the side to move, FEN
// typed and pasted, OK refused with the reason, and through the window:
// OK starts a game without the engine moving, Cancel leaves the game.
#include "board/movegen.h"
#include "ui/panel.h"
#include "ui/qt/board_editor_dialog.h"
#include "ui/qt/checkers_window.h"
#include "tests/ui/qt_test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

using namespace corvane;
using windowtest::waitFor;

namespace {

int cellOf(int square) { return bitToCell(squareToBit(square)); }

Position fen(const char* text) {
    Position p{};
    EXPECT_TRUE(parseFen(text, p)) << text;
    return p;
}

constexpr const char* EditorStartFen = "B:W24,23,22,21,28,27,26,25,32,31,30,29:B4,3,2,1,8,7,6,5,12,11,10,9.";

class EditorDialog : public ::testing::Test {
protected:
    void SetUp() override {
        dialog = std::make_unique<BoardEditorDialog>(
            fen(EditorStartFen), false, true,
            [this](const Position& p, std::string& why) {
                ++accepts;
                why = editorPositionFault(p);
                if (!why.empty()) return GameWindow::SetUpAnswer::Refused;
                accepted = p;
                return GameWindow::SetUpAnswer::Started;
            });
        dialog->resize(760, 560);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    }

    void clickSquare(int square, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers keys = {}) {
        QTest::mouseClick(dialog->boardView(), button, keys, dialog->cellCentre(cellOf(square)));
    }
    // Presses on the first square, sweeps over the others with the button
    // held, and lets go on the last.
    void stroke(const std::vector<int>& squares) {
        QWidget* view = dialog->boardView();
        QPoint at = dialog->cellCentre(cellOf(squares.front()));
        QTest::mousePress(view, Qt::LeftButton, {}, at);
        for (std::size_t i = 1; i < squares.size(); ++i) {
            const QPoint to = dialog->cellCentre(cellOf(squares[i]));
            for (int k = 1; k <= 4; ++k) {
                const QPointF p = QPointF(at + (to - at) * k / 4);
                QMouseEvent move(QEvent::MouseMove, p, view->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
                QApplication::sendEvent(view, &move);
            }
            at = to;
        }
        QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    }
    template <typename T>
    T* child(const char* name) {
        T* found = dialog->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    int code(int square) const { return pieceCode(dialog->editor().position(), squareToBit(square)); }

    std::unique_ptr<BoardEditorDialog> dialog;
    int accepts = 0;
    Position accepted{};
};

}  // namespace

TEST_F(EditorDialog, PaletteStrokeEraserClearStartAndSide) {
    EXPECT_EQ(writeFen(dialog->editor().position()), EditorStartFen);
    EXPECT_EQ(child<QLineEdit>("fen")->text().toStdString(), EditorStartFen);
    EXPECT_TRUE(child<QRadioButton>("redToMove")->isChecked());
    // Clear Board, then each palette piece on a square.
    QTest::mouseClick(child<QPushButton>("clearBoard"), Qt::LeftButton);
    EXPECT_EQ(dialog->editor().position().black | dialog->editor().position().white, 0u);
    const struct {
        EditorTool tool;
        int square, code;
    } placed[] = {{EditorTool::RedMan, 14, BlackMan},    {EditorTool::RedKing, 15, BlackKing},
                  {EditorTool::WhiteMan, 18, WhiteMan},  {EditorTool::WhiteKing, 19, WhiteKing},
                  {EditorTool::RedMan, 29, BlackKing},   // a man on Red's crowning row is a king
                  {EditorTool::Eraser, 15, NoPiece}};
    for (const auto& p : placed) {
        QTest::mouseClick(dialog->toolButton(p.tool), Qt::LeftButton);
        EXPECT_TRUE(dialog->toolButton(p.tool)->isChecked());
        clickSquare(p.square);
        EXPECT_EQ(code(p.square), p.code) << p.square;
    }
    // One stroke fills a row; the right button erases with any tool.
    QTest::mouseClick(dialog->toolButton(EditorTool::WhiteMan), Qt::LeftButton);
    stroke({21, 22, 23, 24});
    for (const int s : {21, 22, 23, 24}) EXPECT_EQ(code(s), WhiteMan) << s;
    clickSquare(22, Qt::RightButton);
    EXPECT_EQ(code(22), NoPiece);
    clickSquare(23, Qt::LeftButton, Qt::ShiftModifier);  // Shift erases too
    EXPECT_EQ(code(23), NoPiece);
    // The side to move: the buttons, and Alt+click on a piece.
    QTest::mouseClick(child<QRadioButton>("whiteToMove"), Qt::LeftButton);
    EXPECT_EQ(dialog->editor().position().sideToMove, White);
    clickSquare(14, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(dialog->editor().position().sideToMove, Black);
    EXPECT_TRUE(child<QRadioButton>("redToMove")->isChecked());
    EXPECT_EQ(code(14), BlackMan) << "Alt+click changes no piece";
    EXPECT_EQ(child<QLineEdit>("fen")->text().toStdString(), writeFen(dialog->editor().position()));
    EXPECT_EQ(child<QLabel>("summary")->text().toStdString(), dialog->editor().summary());
    // Start Position.
    QTest::mouseClick(child<QPushButton>("startPosition"), Qt::LeftButton);
    EXPECT_EQ(writeFen(dialog->editor().position()), EditorStartFen);
}

TEST_F(EditorDialog, FenTypedOrPastedAndOkRefusedWithTheReason) {
    // Pasted from the clipboard (Ctrl+V with the board in focus).
    QGuiApplication::clipboard()->setText("W:WK7,13:B1,5.");
    dialog->boardView()->setFocus();
    QTest::keyClick(dialog->boardView(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dialog->editor().position(), fen("W:WK7,13:B1,5."));
    EXPECT_TRUE(child<QRadioButton>("whiteToMove")->isChecked());
    // Text that is no FEN: the position stays, the reason shows.
    QGuiApplication::clipboard()->setText("hello");
    QTest::mouseClick(child<QPushButton>("pasteFen"), Qt::LeftButton);
    EXPECT_EQ(dialog->editor().position(), fen("W:WK7,13:B1,5."));
    EXPECT_TRUE(dialog->problemText().startsWith("Can't read the clipboard's text as FEN")) << dialog->problemText().toStdString();
    // Typed into the FEN box, then Enter.
    QLineEdit* box = child<QLineEdit>("fen");
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "B:W18:B14");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(dialog->editor().position(), fen("B:W18:B14."));
    EXPECT_TRUE(dialog->isVisible()) << "Enter in the FEN box does not close the editor";
    // OK on an empty board: refused, the reason under the board, still open.
    QTest::mouseClick(child<QPushButton>("clearBoard"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("ok"), Qt::LeftButton);
    EXPECT_EQ(accepts, 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->problemText().toStdString(), "The board is empty: place the pieces of both sides.");
    // An edit clears the reason; a playable position is accepted.
    clickSquare(14);
    EXPECT_TRUE(dialog->problemText().isEmpty());
    QTest::mouseClick(dialog->toolButton(EditorTool::WhiteKing), Qt::LeftButton);
    clickSquare(31);
    QTest::mouseClick(child<QPushButton>("ok"), Qt::LeftButton);
    EXPECT_EQ(accepts, 2);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(accepted, fen("B:WK31:B14."));
}

TEST(EditorDialogFlipped, ClicksFollowTheFlippedBoard) {
    // The window's board flipped: the editor's too, Red's home row on top.
    Position empty{};  // FEN text cannot name an empty board
    empty.sideToMove = White;
    refreshPosition(empty);
    BoardEditorDialog dialog(empty, true, false,
                             [](const Position&, std::string&) { return GameWindow::SetUpAnswer::Kept; });
    dialog.resize(700, 560);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPoint one = dialog.cellCentre(cellOf(1)), thirtyTwo = dialog.cellCentre(cellOf(32));
    EXPECT_LT(one.y(), thirtyTwo.y());
    QTest::mouseClick(dialog.boardView(), Qt::LeftButton, {}, one);
    EXPECT_EQ(pieceCode(dialog.editor().position(), squareToBit(1)), BlackMan);
    EXPECT_EQ(dialog.editor().position().black, squareBit[squareToBit(1)]);
}

namespace {

class EditorThroughWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<CheckersWindow>();
        window->create();
        window->engine().setBook(0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window->close();
        window.reset();
    }
    // Opens the editor from the menu and hands it to handle, which must close it.
    void withEditor(const std::function<void(BoardEditorDialog*)>& handle) {
        bool handled = false;
        QTimer::singleShot(50, [&] {
            waitFor([&] { return dynamic_cast<BoardEditorDialog*>(QApplication::activeModalWidget()) != nullptr; }, 5000);
            if (auto* dialog = dynamic_cast<BoardEditorDialog*>(QApplication::activeModalWidget())) {
                handle(dialog);
                handled = true;
                if (dialog->isVisible()) {
                    ADD_FAILURE() << "the editor stayed open";
                    dialog->done(QDialog::Rejected);
                }
            }
        });
        window->action(cmd::SetUpPosition)->trigger();
        EXPECT_TRUE(handled);
    }
    std::unique_ptr<CheckersWindow> window;
};

void click(BoardEditorDialog* d, int square) {
    QTest::mouseClick(d->boardView(), Qt::LeftButton, {}, d->cellCentre(cellOf(square)));
}

}  // namespace

TEST_F(EditorThroughWindow, OkStartsAGameWithoutTheComputerMovingAndCancelKeepsTheGame) {
    ASSERT_NE(window->action(cmd::SetUpPosition), nullptr);
    EXPECT_EQ(window->action(cmd::SetUpPosition)->text(), "Set &Up Position...");
    // A move on the board first, and the computer set to play Red, who
    // will be to move in the set position.
    window->onCommand(cmd::ComputerOff);
    window->onCommand(cmd::PlaysBlack);
    // Cancel after edits: the game is as it was.
    const Position before = window->engine().board;
    withEditor([](BoardEditorDialog* d) {
        EXPECT_EQ(writeFen(d->editor().position()), EditorStartFen) << "the editor opens on the position shown";
        QTest::mouseClick(d->findChild<QPushButton*>("clearBoard"), Qt::LeftButton);
        click(d, 14);
        QTest::mouseClick(d->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    });
    EXPECT_EQ(window->engine().board, before);
    EXPECT_EQ(window->control().computerSide(), ComputerSide::Black);
    // OK: a new game from the set position; Red (the computer's side) is
    // to move, yet nothing moves until GO.
    withEditor([](BoardEditorDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("clearBoard"), Qt::LeftButton);
        click(d, 14);
        QTest::mouseClick(d->toolButton(EditorTool::WhiteKing), Qt::LeftButton);
        click(d, 31);
        QTest::mouseClick(d->findChild<QPushButton*>("ok"), Qt::LeftButton);
    });
    Position expected = fen("B:WK31:B14.");
    EXPECT_EQ(window->engine().game.start, expected);
    EXPECT_EQ(window->engine().board, expected);
    EXPECT_EQ(window->moveCounterText(), "Move 0 of 0");
    EXPECT_EQ(window->control().computerSide(), ComputerSide::Black);
    QTest::qWait(100);
    EXPECT_FALSE(window->control().thinking());
    EXPECT_EQ(window->engine().game.ply, 0);
    EXPECT_FALSE(window->control().setupMode);
}

TEST_F(EditorThroughWindow, PositionEditFramesTheBoardUntilItEnds) {
    // The board in Position Edit shows the amber frame along its edges.
    window->onCommand(cmd::PositionEdit);
    ASSERT_TRUE(window->control().setupMode);
    QImage board = window->composeBoard();
    const QColor edge = board.pixelColor(1, board.height() / 2), inside = board.pixelColor(board.width() / 2, 1);
    EXPECT_EQ(edge, QColor(255, 165, 0));
    EXPECT_EQ(inside, QColor(255, 165, 0));
    window->onCommand(cmd::PositionEdit);  // ends it
    board = window->composeBoard();
    EXPECT_NE(board.pixelColor(1, board.height() / 2), QColor(255, 165, 0));
}
