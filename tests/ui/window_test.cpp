// The board window on Qt's offscreen platform: menus, commands, a whole
// game against the computer, analysis, closing while the engine works,
// extreme sizes.
#include "board/movegen.h"
#include "pdn/pdn_write.h"
#include "book/book.h"
#include "search/evaluate.h"
#include "search/engine.h"
#include "ui/panel.h"
#include "tests/ui/qt_test_main.h"
#include "ui/qt/analyse_game.h"
#include "ui/qt/checkers_window.h"
#include "ui/qt/eval_graph_widget.h"
#include "ui/qt/side_pane.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTableWidget>

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QScrollBar>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <thread>
#include <tuple>

using namespace corvane;
using windowtest::waitFor;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<CheckersWindow>();
        window->create();
        window->engine().setBook(0);  // the book's random choice would make the replies vary
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window->close();
        window.reset();
    }

    // The ASSERT returns from this helper only, not from the calling test. It prevents the null
    // dereference, and the caller then goes on with the command not run. QAction::trigger() runs
    // the command before it returns, but does nothing on a disabled action.
    void trigger(int id) {
        QAction* a = window->action(id);
        ASSERT_NE(a, nullptr) << id;
        a->trigger();
    }

    // Clicks the centre of a square's cell in the client area.
    void clickSquare(int bit) {
        // Takes a bit index, where clickCell takes a board cell. Tests written in square numbers
        // convert first: squareToBit(11) for this helper, bitToCell(squareToBit(11)) for
        // clickCell. The geometry is read anew at the click, so it stays right after a resize.
        const Point p = cellCenter(window->boardGeometry(), bitToCell(bit));
        QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
    }

    void clickCell(int cell) {
        const Point p = cellCenter(window->boardGeometry(), cell);
        QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
    }

    // Sends a pointer move with the left button held.
    void moveHeld(QPoint to) {
        // A move event has no button that caused it, hence NoButton, while the buttons held down
        // are given separately as LeftButton. Without the latter the widget would see a hover, not
        // a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), window->clientArea()->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers at once and does not take ownership, so the event may live on the
        // stack.
        QApplication::sendEvent(window->clientArea(), &move);
    }

    // Presses on the path's first cell, moves the pointer over every cell
    // in a few steps each, and releases on the last.
    void dragAlong(const std::vector<int>& cells) {
        // The path must hold at least one cell, since front() is read unchecked. The geometry is
        // taken once, so the board must not be resized during the drag.
        const BoardGeometry g = window->boardGeometry();
        QPoint at(cellCenter(g, cells.front()).x, cellCenter(g, cells.front()).y);
        QTest::mousePress(window->clientArea(), Qt::LeftButton, Qt::NoModifier, at);
        for (std::size_t i = 1; i < cells.size(); ++i) {
            const QPoint to(cellCenter(g, cells[i]).x, cellCenter(g, cells[i]).y);
            // Intermediate points make the drag a series of moves and not one jump. From (100,100)
            // to (180,140) the pointer passes (120,110), (140,120) and (160,130); k = 4 lands
            // exactly on the target, so the next leg starts at a cell centre.
            for (int k = 1; k <= 4; ++k) moveHeld(at + (to - at) * k / 4);
            at = to;
        }
        QTest::mouseRelease(window->clientArea(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Runs action with a modal dialog open, handing the dialog to handle.
    template <typename Dialog>
    void withModal(const std::function<void()>& action, const std::function<void(Dialog*)>& handle) {
        // Set inside the timer callback and checked after action returns, so a dialog that never
        // appeared fails the test and does not pass unnoticed.
        bool handled = false;
        // The timer has to be armed before action runs, because a modal dialog keeps action from
        // returning until it closes. The callback fires inside the dialog's own event loop, while
        // the captured locals are still alive on this stack frame.
        QTimer::singleShot(50, [&] {
            // The wait allows for a dialog that takes longer than the 50 ms delay to become the
            // active modal widget. A modal widget of another type does not count.
            waitFor([&] { return qobject_cast<Dialog*>(QApplication::activeModalWidget()) != nullptr; }, 5000);
            if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
                handle(dialog);
                handled = true;
                // A dialog the handler did not close would hold the test.
                if (dialog->isVisible()) {
                    ADD_FAILURE() << "the dialog stayed open";
                    // done() is called through QDialog because QFileDialog redeclares it as
                    // protected. The call is virtual, so the file dialog's own version still runs.
                    static_cast<QDialog*>(dialog)->done(QDialog::Rejected);
                }
            }
        });
        action();
        EXPECT_TRUE(handled);
    }

    // Being idle means more than that no move is due: thinking() is also true during analysis, and
    // the tests treat the animation of a reply as busy too.
    bool idle() { return !window->control().thinking(); }

    // Held by pointer so that a test can destroy the window and put a new one in its place;
    // TearDown then closes whichever is there.
    std::unique_ptr<CheckersWindow> window;
};

}  // namespace

TEST_F(WindowTest, MenusCarryTheirCaptions) {
    std::vector<QString> titles;
    for (QAction* menu : window->menuBar()->actions()) titles.push_back(menu->text());
    // The menus of the model, with View and Help added around them.
    EXPECT_EQ(titles, (std::vector<QString>{"&Game", "&Edit", "&Computer", "&Options", "&View", "&Developer", "&Help"}));
    // Separators appear as "-" and take up an index. Other tests rely on the order: entry 5 is the
    // depth caption and entry 6 the time caption.
    EXPECT_EQ(window->computerMenuCaptions(),
              (std::vector<QString>{"&Off  (two players)", "Plays &Red", "Plays &White",
                                    "&Analyze  (two players)\t(a)", "-", "&Depth : 64 ply", "&Time : 1 sec / move",
                                    "&Threads : 1", "Hash &Size : 128 MB", "-", "&User-defined level..."}));
    // The state of a new window: the computer plays White at 64 ply and 1 second, with
    // quarter-second animation. Other tests build on these defaults, for example when they check
    // that a former choice lost its mark.
    const struct {
        int id;
        const char* text;
        bool enabled;
        bool checked;
    } items[] = {
        {cmd::NewGame, "&New Game", true, false},
        {cmd::MoveNow, "&Move Now \t(m)", false, false},
        {cmd::PlaysWhite, "Plays &White", true, true},
        {cmd::ShowEval, "Show &Eval\t(e)", true, false},
        {cmd::DepthFirst + 12, "64 ply  (full strength)", true, true},
        {cmd::TimeFirst + 4, "1 sec", true, true},
        {cmd::HashFirst + 6, "1 GB", true, false},
        {cmd::AnimationQuarter, "0.25 Sec", true, true},
    };
    for (const auto& i : items) {
        QAction* a = window->action(i.id);
        ASSERT_NE(a, nullptr) << i.id;
        EXPECT_EQ(a->text(), i.text);
        EXPECT_EQ(a->isEnabled(), i.enabled) << i.id;
        EXPECT_EQ(a->isChecked(), i.checked) << i.id;
    }
    // The Threads popup lists the counts up to the machine's thread count.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    int listed = 0;
    // Counts the values that fit the machine. The loop below then expects these to be the first
    // ids: if three values fit, ThreadsFirst + 0 to + 2 exist and + 3 to + 11 must be null.
    for (int value : threadItemValues) listed += unsigned(value) <= hardware;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(window->action(cmd::ThreadsFirst + i) != nullptr, i < listed) << i;
    EXPECT_EQ(window->windowTitle(), "Corvane Checkers 2.4");
    EXPECT_TRUE(window->picturesLoaded());
    EXPECT_NE(window->infoText().indexOf("Neural Nets : "), -1);  // the engine's report
}

TEST_F(WindowTest, CommandsChangeTheSettingsAndTheirChecks) {
    // The offset is a position in a list, not a formula: 0 stands for 2 ply, 1 for 4 and 3 for 8,
    // yet 12 is 64. In the time list 1 is 0.1 s, 4 is 1 s and 9 is 30 s.
    trigger(cmd::DepthFirst + 3);
    trigger(cmd::TimeFirst + 1);
    trigger(cmd::AnimationHalf);
    EXPECT_EQ(window->engine().depthLimit, 8);
    EXPECT_FLOAT_EQ(window->engine().timeLimit, 0.1f);
    // Checks come in pairs, the new item on and the former default off, since a group that left
    // both marked would pass a test of the new item alone.
    EXPECT_TRUE(window->action(cmd::DepthFirst + 3)->isChecked());
    EXPECT_FALSE(window->action(cmd::DepthFirst + 12)->isChecked());
    EXPECT_TRUE(window->action(cmd::TimeFirst + 1)->isChecked());
    EXPECT_FALSE(window->action(cmd::TimeFirst + 4)->isChecked());
    EXPECT_TRUE(window->action(cmd::AnimationHalf)->isChecked());
    EXPECT_FALSE(window->action(cmd::AnimationQuarter)->isChecked());
    // The captions follow the settings, so a command has to refresh the menu text as well as the
    // engine's value.
    EXPECT_EQ(window->computerMenuCaptions()[5], "&Depth : 8 ply");
    EXPECT_EQ(window->computerMenuCaptions()[6], "&Time : 0.1 sec / move");
    trigger(cmd::ComputerOff);
    EXPECT_EQ(window->control().computerSide(), ComputerSide::None);
    EXPECT_TRUE(window->action(cmd::ComputerOff)->isChecked());
    EXPECT_FALSE(window->action(cmd::PlaysWhite)->isChecked());
}

// The user's move: one that lets White capture if there is one (a player
// who gives the game away, so that it ends soon), else the first.
Move givingAwayMove(const Position& board) {
    MoveList moves;
    generateMoves(moves, board);
    for (const Move m : moves) {
        // Tries the move on a copy, so the caller's board stays as it was. After makeMove the
        // other side is to move, and generateMoves lists White's replies.
        Position after = board;
        makeMove(after, m);
        MoveList replies;
        generateMoves(replies, after);
        if (replies.count > 0 && replies.captureCount > 0) return m;
    }
    // With no capture to offer, the first generated move keeps the choice the same on each run. A
    // side without moves yields NoMove; the game loop breaks off before that case.
    return moves.count ? moves.moves[0] : NoMove;
}

TEST_F(WindowTest, AGameAgainstTheComputerByClicksAndDragsEndsWithTheBanner) {
    trigger(cmd::DepthFirst + 1);  // 4 ply
    trigger(cmd::TimeFirst + 9);   // 30 s: the depth decides, so the game is the same every run
    trigger(cmd::AnimationQuarter);
    int userMoves = 0;
    // The bound of 200 user moves ends the test if the game never does. A normal end is the break
    // below, when the side to move has no moves.
    for (; userMoves < 200; ++userMoves) {
        ASSERT_TRUE(waitFor([this] { return idle(); }));
        const Position board = window->control().boardSnapshot();
        MoveList moves;
        generateMoves(moves, board);
        if (moves.count == 0) break;
        // Black is the user's side. If it were White's turn here, with moves left, the computer
        // would have gone idle without replying.
        ASSERT_EQ(board.sideToMove, Black);
        // The user plays Black's move: by clicks on every landing in turn,
        // or, every other move, by dragging the piece over its landings.
        const Move m = givingAwayMove(board);
        // The ply count is also the index of the next move in the record. With 6 plies played, the
        // user's move must appear at moves[6], whether or not a reply follows at moves[7].
        const int plyBefore = window->engine().game.ply;
        const std::vector<int> path = movePathCells(m);
        if (userMoves % 2 == 0) {
            for (const int cell : path) clickCell(cell);
        } else {
            dragAlong(path);
        }
        // A click while the computer searches or animates its reply is ignored.
        const bool busy = !idle();
        clickCell(path.back());
        if (busy && !idle()) {
            EXPECT_EQ(window->control().selectedSquare, NoSquare);
        }
        ASSERT_TRUE(waitFor([this] { return idle(); }));  // the record is the engine's while it searches
        // Asks for at least one more ply, not exactly two, because a user's move that ends the
        // game gets no reply.
        ASSERT_GE(window->engine().game.ply, plyBefore + 1) << "the move was not played " << userMoves;
        EXPECT_EQ(window->engine().game.moves[plyBefore], m) << userMoves;
    }
    ASSERT_TRUE(waitFor([this] { return idle(); }));
    // Needs a wait of its own, since the banner can appear after the computer has gone idle. The
    // value 2 means no banner.
    ASSERT_TRUE(waitFor([&] { return window->control().bannerState.load() != 2; }, 5000));
    const Position end = window->control().boardSnapshot();
    // The side to move at the end has lost, so the winner is the other one. With Black stuck, 1 -
    // 0 gives 1, White's number.
    EXPECT_EQ(window->control().bannerState.load(), 1 - end.sideToMove);
    EXPECT_EQ(window->control().bannerState.load(), 1) << "the computer (White) should win";
    // The banner's dark plate lies across the board's centre.
    const QImage board = window->composeBoard();
    // The board is eight squares wide, so its centre is a corner where four squares meet, not the
    // middle of a piece. Low red and green there show the plate.
    const QColor centre = board.pixelColor(board.width() / 2, board.height() / 2);
    EXPECT_LT(centre.red(), 60);
    EXPECT_LT(centre.green(), 60);
    // Stepping back removes it at once.
    QTest::keyClick(window.get(), Qt::Key_Left);
    EXPECT_EQ(window->control().bannerState.load(), 2);
}

TEST_F(WindowTest, AnalysisDrawsAnArrowAndLeavesTheBoard) {
    // The reference picture has to be taken before analysis starts, as the arrow is found by
    // comparing the two images pixel by pixel.
    const QImage before = window->composeBoard();
    const Position start = window->engine().board;
    trigger(cmd::Analyze);
    ASSERT_TRUE(waitFor([&] { return window->control().arrowMove.load() != NoMove; }));
    const QImage after = window->composeBoard();
    int greener = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            const QColor a = after.pixelColor(x, y), b = before.pixelColor(x, y);
            // Counts changed pixels whose lead of green over red grew. From (120,80,40) to
            // (60,160,60) the lead goes from -40 to 100 and counts; an even darkening from
            // (200,200,200) to (100,100,100) leaves it at 0 and does not.
            greener += a != b && a.green() - a.red() > b.green() - b.red();
        }
    EXPECT_GT(greener, 200);
    EXPECT_TRUE(window->action(cmd::Analyze)->isChecked());
    // Analysis goes on after it has shown an arrow, so waiting for idle() here would not work.
    EXPECT_TRUE(window->control().thinking());
    EXPECT_EQ(window->engine().board, start);
    QTest::keyClick(window.get(), Qt::Key_A);  // A toggles analysis off
    EXPECT_FALSE(window->control().analyzeMode());
    // There is no waitFor: the key press must have stopped the search by the time keyClick
    // returns.
    EXPECT_TRUE(idle());
    EXPECT_EQ(window->engine().board, start);
    EXPECT_EQ(window->engine().game.ply, 0);
}

TEST_F(WindowTest, ClosingWhileTheComputerThinksOrAnimatesDropsItsMove) {
    // Two rounds, as the move can be lost at two points: while it is being searched, and when it
    // is chosen but still on its way across the board.
    for (const bool animating : {false, true}) {
        if (animating) {
            trigger(cmd::DepthFirst);  // 2 ply: the search ends at once, the slow animation follows
            trigger(cmd::AnimationHalf);
        } else {
            trigger(cmd::TimeFirst + 9);  // 30 s
        }
        window->control().goCommand();
        EXPECT_TRUE(window->control().thinking());
        // A plain sleep runs no events on this thread, so nothing queued for the window is handled
        // until close().
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        window->close();
        // close() has to stop the work before it returns, which is why this is checked without a
        // wait.
        EXPECT_TRUE(idle());
        EXPECT_EQ(window->engine().game.ply, 0) << (animating ? "animating" : "searching");
        Position start;
        setStartPosition(start);
        EXPECT_EQ(window->engine().board, start);
        // The next round gets a new window with default settings, and after the last round
        // TearDown still finds one to close.
        window.reset();
        window = std::make_unique<CheckersWindow>();
        window->create();
    }
}

TEST_F(WindowTest, TinyAndHugeSizesKeepABoard) {
    // From a request far below any usable size to one larger than many screens, then back to a
    // middling one, so that shrinking after growth is covered too.
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {240, 400}, {3000, 2400}, {720, 710}};
    for (const auto& s : sizes) {
        window->resize(s.width, s.height);
        // Lets the resize and the layout take effect before the geometry is read.
        QCoreApplication::processEvents();
        const BoardGeometry g = window->boardGeometry();
        // The floors belong together: squares of at least 24 pixels need 8 * 24 = 192, which fits
        // the 232 pixels the client area keeps. The height needs the panel's room on top of that.
        EXPECT_GE(g.squareSize, 24);
        EXPECT_GE(window->clientArea()->width(), 232);
        EXPECT_GE(window->clientArea()->height(), 232 + window->panelHeight);
        const QImage board = window->composeBoard();
        EXPECT_EQ(board.width(), 8 * g.squareSize);
        // Paints at once and not at the next event, so the drawing code runs at this size.
        window->repaint();
    }
}

TEST_F(WindowTest, PanelAndLevelDialogAreWidgetsWithTheirCaptions) {
    for (const DialogControl& c : panel::Controls) {
        QWidget* w = window->panelControl(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        // Only buttons have their caption compared; other kinds of control need just exist, be
        // visible and have a width.
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(button->text(), c.caption);
        }
        EXPECT_TRUE(w->isVisible()) << c.id;
        // Laid out by dialog units: wider controls are wider on screen.
        EXPECT_GT(w->width(), c.width) << c.id;
    }
    EXPECT_EQ(window->moveCounterText(), "Move 0 of 0");
    // The panel's buttons step through a game the user entered.
    clickCell(bitToCell(squareToBit(11)));
    clickCell(bitToCell(squareToBit(15)));
    ASSERT_TRUE(waitFor([this] { return idle(); }));
    // The user's 11-15 and the computer's reply as White make two plies.
    ASSERT_EQ(window->engine().game.ply, 2);
    QTest::mouseClick(static_cast<QPushButton*>(window->panelControl(panel::First)), Qt::LeftButton);
    EXPECT_EQ(window->engine().game.ply, 0);
    // The counter counts full moves while the engine counts plies, so the two plies of this game
    // read as one move.
    EXPECT_EQ(window->moveCounterText(), "Move 0 of 1");
    QTest::mouseClick(static_cast<QPushButton*>(window->panelControl(panel::Last)), Qt::LeftButton);
    EXPECT_EQ(window->moveCounterText(), "Move 1 of 1");

    withModal<QDialog>([&] { trigger(cmd::UserLevel); }, [](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "User-Defined Level");
        // The dialog's children are found by object name: 1001 and 1002 are the two fields, 1
        // confirms and 2 cancels.
        auto* depth = dialog->findChild<QLineEdit*>("1001");
        auto* seconds = dialog->findChild<QLineEdit*>("1002");
        ASSERT_TRUE(depth && seconds);
        EXPECT_EQ(depth->text(), "64");
        EXPECT_EQ(seconds->text(), "1");
        EXPECT_EQ(dialog->findChild<QLabel*>("1006")->text(), "Max Depth :");
        EXPECT_EQ(dialog->findChild<QLabel*>("1007")->text(), "Max Seconds/Move :");
        depth->setText("18");
        seconds->setText("0.001");
        QTest::mouseClick(dialog->findChild<QPushButton*>("1"), Qt::LeftButton);
    });
    EXPECT_EQ(window->engine().depthLimit, 18);
    // The 0.001 typed is accepted but raised to 0.01, unlike the values below, which are refused.
    EXPECT_FLOAT_EQ(window->engine().timeLimit, 0.01f);
    EXPECT_EQ(window->computerMenuCaptions()[5], "&Depth : 18 ply");
    // Values it does not accept keep the dialog open, say what it
    // accepts and change nothing; corrected, they are taken.
    withModal<QDialog>([&] { trigger(cmd::UserLevel); }, [this](QDialog* dialog) {
        auto* depth = dialog->findChild<QLineEdit*>("1001");
        auto* seconds = dialog->findChild<QLineEdit*>("1002");
        auto* ok = dialog->findChild<QPushButton*>("1");
        // The height before any message is the measure for the growth checked below.
        const int height = dialog->height();
        // One field is wrong in each pair: depth 1 with a good time, then a good depth 12 with a
        // time that is no number. This ties each rule's message to its own field.
        for (const auto& [d, s, shown] : {std::tuple{"1", "2", LevelDepthRule}, std::tuple{"12", "abc", LevelSecondsRule}}) {
            depth->setText(d);
            seconds->setText(s);
            QTest::mouseClick(ok, Qt::LeftButton);
            EXPECT_TRUE(dialog->isVisible()) << d << " " << s;
            auto* problem = dialog->findChild<QLabel*>("levelProblem");
            ASSERT_NE(problem, nullptr);
            EXPECT_TRUE(problem->isVisible());
            EXPECT_EQ(problem->text(), shown);
            EXPECT_GT(dialog->height(), height) << "the message has room of its own";
            // After the second pair this also shows that nothing is taken in part: depth 12 is
            // acceptable, but the bad time beside it keeps the engine at 18.
            EXPECT_EQ(window->engine().depthLimit, 18);
        }
        depth->setText("20");
        seconds->setText("2.5");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(window->engine().depthLimit, 20);
    EXPECT_FLOAT_EQ(window->engine().timeLimit, 2.5f);
    withModal<QDialog>([&] { trigger(cmd::UserLevel); }, [](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("1001")->setText("30");
        QTest::mouseClick(dialog->findChild<QPushButton*>("2"), Qt::LeftButton);  // Cancel
    });
    EXPECT_EQ(window->engine().depthLimit, 20);
}

TEST_F(WindowTest, SetupModeFromTheMenuThroughGo) {
    trigger(cmd::PositionEdit);
    EXPECT_NE(window->infoText().indexOf("BOARD SETUP MODE."), -1);
    const auto cell = [](int square) { return bitToCell(squareToBit(square)); };
    const auto at = [&](int square) {
        const Point p = cellCenter(window->boardGeometry(), cell(square));
        return QPoint(p.x, p.y);
    };
    // Shift with a left click empties a square. Clearing all 32 leaves just the pieces placed
    // next, as the expected position requires.
    for (int s = 1; s <= 32; ++s) QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::ShiftModifier, at(s));
    QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::NoModifier, at(22));
    QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::NoModifier, at(22));  // a king
    // The right button places White's men, as the left places Black's.
    QTest::mouseClick(window->clientArea(), Qt::RightButton, Qt::NoModifier, at(18));
    QTest::mouseClick(window->clientArea(), Qt::RightButton, Qt::NoModifier, at(9));
    QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::AltModifier, at(22));  // Black to move
    EXPECT_EQ(window->control().selectedSquare, NoSquare);
    // With no side assigned to the computer, Go makes a single move for Black and no reply
    // follows, so the ply count below is exactly 1.
    trigger(cmd::ComputerOff);
    QTest::mouseClick(static_cast<QPushButton*>(window->panelControl(panel::Go)), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return idle(); }));
    Position expected;
    ASSERT_TRUE(parseFen("B:W18,9:BK22.", expected));
    // The comparison is with the record's start, because the board itself has already moved on by
    // one ply.
    EXPECT_EQ(window->engine().game.start, expected);
    EXPECT_EQ(window->engine().game.ply, 1) << "GO: the computer moved for Black";
    EXPECT_FALSE(window->control().setupMode);
}

TEST_F(WindowTest, ClipboardCopyAndPasteRoundTrip) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // With the computer off, the test can click moves for both sides and no reply alters the ply
    // counts.
    trigger(cmd::ComputerOff);
    clickCell(bitToCell(squareToBit(11)));
    clickCell(bitToCell(squareToBit(15)));
    clickCell(bitToCell(squareToBit(23)));
    clickCell(bitToCell(squareToBit(19)));
    ASSERT_EQ(window->engine().game.ply, 2);
    const Position played = window->engine().board;
    // The plain keys carry one position as FEN; with Ctrl they carry the whole game with its
    // moves.
    QTest::keyClick(window.get(), Qt::Key_C);
    EXPECT_EQ(clipboard->text().toStdString(), writeFen(played));
    trigger(cmd::NewGame);
    QTest::keyClick(window.get(), Qt::Key_V);
    EXPECT_EQ(window->engine().board, played);
    // A pasted position begins a fresh record, so the two plies that led to it are gone.
    EXPECT_EQ(window->engine().game.ply, 0);
    // The game: Ctrl+C, a new game, Ctrl+V.
    trigger(cmd::NewGame);
    trigger(cmd::ComputerOff);
    clickCell(bitToCell(squareToBit(9)));
    clickCell(bitToCell(squareToBit(13)));
    const Position afterOne = window->engine().board;
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_NE(clipboard->text().indexOf("9-13"), -1);
    trigger(cmd::NewGame);
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window->engine().board, afterOne);
    // A pasted game opens after its last move, whereas a game loaded from a file, in the test
    // below, opens at its start.
    EXPECT_EQ(window->engine().game.ply, 1);
    // An empty clipboard.
    clipboard->clear();
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window->infoText(), "No Clipboard Data");
    EXPECT_EQ(window->engine().board, afterOne);
}

TEST_F(WindowTest, SaveThenLoadThroughTheFileDialogs) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("game.pdn");
    trigger(cmd::ComputerOff);
    clickCell(bitToCell(squareToBit(10)));
    clickCell(bitToCell(squareToBit(14)));
    const Position played = window->engine().board;
    // Used for both saving and loading, so the two dialogs must offer the same filters.
    const auto choose = [&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->nameFilters(), (QStringList{"Checkers Game (*.pdn)", "All Files (*.*)"}));
        // The file's name typed into the dialog's name box, as a user does.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(path);
        EXPECT_EQ(dialog->selectedFiles(), QStringList{path});
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        // The direct connection runs it before this handler returns, as withModal expects the
        // dialog closed by then.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    };
    withModal<QFileDialog>([&] { trigger(cmd::SaveGame); }, choose);
    ASSERT_TRUE(QFile::exists(path));
    trigger(cmd::NewGame);
    withModal<QFileDialog>([&] { trigger(cmd::LoadGame); }, choose);
    // The game opens at its start; End shows where it was saved.
    EXPECT_EQ(window->engine().game.ply, 0);
    // The record's length and the ply shown are separate: the loaded move is present although the
    // board stands before it.
    EXPECT_EQ(recordLength(window->engine().game), 1);
    QTest::keyClick(window.get(), Qt::Key_End);
    EXPECT_EQ(window->engine().board, played);
    EXPECT_EQ(window->engine().game.ply, 1);
    // A cancelled dialog changes nothing.
    withModal<QFileDialog>([&] { trigger(cmd::LoadGame); }, [](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(window->engine().game.ply, 1);
}

TEST_F(WindowTest, SavingUnderANameWithoutExtensionAsksBeforeReplacingItsPdnFile) {
    // "club" typed in the Save dialog is saved as club.pdn: the dialog must
    // ask before replacing that file, and No must leave it whole.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("club.pdn");
    const QByteArray kept = "[Event \"Club\"]\n1. 11-15 *\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(kept), kept.size());
    }
    QString question;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        question = box->text();
        box->button(QMessageBox::No)->click();
    });
    withModal<QFileDialog>([&] { trigger(cmd::SaveGame); }, [&](QFileDialog* dialog) {
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(folder.filePath("club"));
        poll.start(10);
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        // After No the dialog is still open, for another name: cancelled.
        if (dialog->isVisible()) dialog->reject();
    });
    EXPECT_TRUE(question.contains("club.pdn already exists")) << question.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), kept.toStdString());
}

TEST_F(WindowTest, DeveloperKeys) {
    const QTemporaryDir folder;
    const QString before = QDir::currentPath();
    QDir::setCurrent(folder.path());
    // In Developer mode (Options > Developer Mode) the keys do what they always did.
    trigger(cmd::DeveloperMode);
    QTest::keyClick(window.get(), Qt::Key_H);
    EXPECT_EQ(window->infoText(), "Hash Cleared");
    QTest::keyClick(window.get(), Qt::Key_T);
    EXPECT_EQ(window->infoText(), "No TT Entry for board");
    QTest::keyClick(window.get(), Qt::Key_E);
    EXPECT_EQ(window->infoText().toStdString(), showEvalText(window->engine(), window->engine().board));
    QTest::keyClick(window.get(), Qt::Key_4);
    ASSERT_NE(findBookEntry(*window->engine().book, window->engine().board.hash), nullptr);
    const int value = findBookEntry(*window->engine().book, window->engine().board.hash)->value;
    QTest::keyClick(window.get(), Qt::Key_2);
    EXPECT_EQ(findBookEntry(*window->engine().book, window->engine().board.hash)->value, value - 1);
    QTest::keyClick(window.get(), Qt::Key_3);
    QTest::keyClick(window.get(), Qt::Key_S);
    EXPECT_TRUE(window->infoText().endsWith(" Positions Saved"));
    EXPECT_TRUE(QFile::exists("opening.cvb"));
    QTest::keyClick(window.get(), Qt::Key_6);
    EXPECT_EQ(findBookEntry(*window->engine().book, window->engine().board.hash), nullptr);
    QDir::setCurrent(before);
}


TEST_F(WindowTest, SidePaneShowsTheTurnTheMovesAndTheWholeReport) {
    SidePane* pane = window->sidePane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    // Beside the board, not over it.
    EXPECT_GE(pane->x(), window->boardGeometry().left + window->boardGeometry().boardPixels());
    EXPECT_EQ(pane->turnText(), "Red to move");
    EXPECT_NE(pane->reportText().indexOf("Neural Nets : "), -1) << "the engine's report, whole";
    trigger(cmd::ComputerOff);
    EXPECT_EQ(pane->computerChooser()->currentIndex(), int(PaneTwoPlayers));
    clickSquare(squareToBit(11));
    clickSquare(squareToBit(15));
    clickSquare(squareToBit(23));
    clickSquare(squareToBit(19));
    EXPECT_EQ(window->engine().game.ply, 2);
    EXPECT_EQ(pane->turnText(), "Red to move");
    QTableWidget* moves = pane->moveTable();
    // A row holds one full move: its number, Red's ply and White's ply. Two plies therefore fill a
    // single row.
    ASSERT_EQ(moves->rowCount(), 1);
    EXPECT_EQ(moves->item(0, 0)->text(), "1.");
    EXPECT_EQ(moves->item(0, 1)->text(), "11-15");
    EXPECT_EQ(moves->item(0, 2)->text(), "23-19");
    EXPECT_EQ(moves->currentItem(), moves->item(0, 2)) << "the current move is highlighted";
    // A click on Red's move shows the position after it.
    const QRect cell = moves->visualItemRect(moves->item(0, 1));
    QTest::mouseClick(moves->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_EQ(window->engine().game.ply, 1);
    EXPECT_EQ(pane->turnText(), "White to move");
    EXPECT_EQ(moves->currentItem(), moves->item(0, 1));
    // The chooser sets the computer's side, as the menu does.
    pane->computerChooser()->setCurrentIndex(PaneComputerRed);
    // The signal is emitted by hand because setCurrentIndex does not send activated, which
    // QComboBox keeps for a choice made by the user. Red in the interface is Black in the code.
    emit pane->computerChooser()->activated(PaneComputerRed);
    EXPECT_EQ(window->control().computerSide(), ComputerSide::Black);
    EXPECT_TRUE(window->action(cmd::PlaysBlack)->isChecked());
}

namespace {

// A game of plies moves as PDN text with a result: at each turn one of
// the legal moves, chosen by a fixed rule (the first rule whose game lasts
// that long).
std::string longGameText(int plies, const char* result) {
    std::string text;
    for (int rule = 1; rule < 1000; ++rule) {
        Position board;
        parseFen("B:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12.", board);
        text = std::string("[Result \"") + result + "\"]\n";
        int ply = 0;
        for (; ply < plies; ++ply) {
            MoveList moves;
            generateMoves(moves, board);
            if (moves.count == 0) break;
            const Move m = moves.moves[(ply * rule + ply / 3) % moves.count];
            if (ply % 2 == 0) text += std::to_string(ply / 2 + 1) + ". ";
            text += formatPdnMove(m) + " ";
            makeMove(board, m);
        }
        if (ply == plies) break;
    }
    return text + result + "\n";
}

void turnWheel(QWidget* widget, QPoint at, int angle) {
    QWheelEvent wheel(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &wheel);
}

}  // namespace

// A move played back in a game replaces the rest of it: the list drops the
// rows after it and shows the new move, and keeps the rows before it as
// they were (only what changed is made again).
TEST_F(WindowTest, TheMoveListFollowsAMoveThatReplacesTheRestOfTheGame) {
    trigger(cmd::ComputerOff);
    window->loadGameText(longGameText(40, "1-0"));
    QTableWidget* moves = window->sidePane()->moveTable();
    ASSERT_EQ(moves->rowCount(), 20);
    const QTableWidgetItem* firstMove = moves->item(0, 1);
    const QString firstText = firstMove->text();
    // The first Red move after the opening that has another move beside it.
    int ply = 4;
    MoveList list;
    for (;; ply += 2) {
        ASSERT_LT(ply, 40);
        window->control().gotoPly(ply);
        generateMoves(list, window->engine().board);
        if (list.count >= 2) break;
    }
    Move other = list.moves[0];
    for (const Move m : list)
        if (m != window->engine().game.moves[ply]) other = m;
    window->control().userMove(other);
    ASSERT_EQ(window->engine().game.ply, ply + 1);
    const int row = ply / 2;
    ASSERT_EQ(moves->rowCount(), row + 1);
    EXPECT_EQ(moves->item(row, 0)->text(), QString::number(row + 1) + ".");
    EXPECT_EQ(moves->item(row, 1)->text().toStdString(), formatPdnMove(other));
    EXPECT_TRUE(moves->item(row, 2) == nullptr || moves->item(row, 2)->text().isEmpty());
    EXPECT_EQ(moves->item(0, 1), firstMove) << "the rows before the change are kept";
    EXPECT_EQ(moves->item(0, 1)->text(), firstText);
}

TEST_F(WindowTest, AClickInALongMoveListStaysUnderThePointerAndTheWheelAndPageKeysStep) {
    trigger(cmd::ComputerOff);
    window->loadGameText(longGameText(160, "1-0"));
    const int length = recordLength(window->engine().game);
    ASSERT_GE(length, 60) << "a game long enough for the list to scroll";
    QTest::keyClick(window.get(), Qt::Key_End);
    ASSERT_EQ(window->engine().game.ply, length);
    SidePane* pane = window->sidePane();
    QTableWidget* moves = pane->moveTable();
    QCoreApplication::processEvents();
    ASSERT_GT(moves->verticalScrollBar()->maximum(), 0) << "the list is longer than its area";
    EXPECT_EQ(pane->resultText(), "Red won (1-0)");

    // Two clicks on the same spot near the top of the list: each shows the
    // move under the pointer, the list does not move, the result stays.
    const int listTop = moves->mapTo(window.get(), QPoint(0, 0)).y();
    const int scrolled = moves->verticalScrollBar()->value();
    const QModelIndex top = moves->indexAt(QPoint(moves->viewport()->width() / 2, 4));
    ASSERT_TRUE(top.isValid());
    const int row = top.row() + 1;
    const QPoint spot = moves->visualItemRect(moves->item(row, 1)).center();
    const int clickedPly = moves->item(row, 1)->data(Qt::UserRole).toInt();
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(moves->viewport(), Qt::LeftButton, Qt::NoModifier, spot);
        EXPECT_EQ(window->engine().game.ply, clickedPly + 1) << "click " << click;
        EXPECT_EQ(moves->currentItem(), moves->item(row, 1)) << "click " << click;
        EXPECT_EQ(moves->verticalScrollBar()->value(), scrolled) << "click " << click;
        EXPECT_EQ(moves->mapTo(window.get(), QPoint(0, 0)).y(), listTop) << "click " << click;
        EXPECT_EQ(pane->resultText(), "Red won (1-0)") << "click " << click;
    }

    // The wheel over the board and over the list: a ply a notch, back for
    // a turn away; a touchpad's small turns add up.
    const int at = window->engine().game.ply;
    const BoardGeometry g = window->boardGeometry();
    const QPoint boardMiddle(g.left + g.boardPixels() / 2, g.top + g.boardPixels() / 2);
    turnWheel(window->clientArea(), boardMiddle, 120);
    EXPECT_EQ(window->engine().game.ply, at - 1);
    turnWheel(window->clientArea(), boardMiddle, -240);
    EXPECT_EQ(window->engine().game.ply, at + 1);
    turnWheel(moves->viewport(), spot, 60);
    EXPECT_EQ(window->engine().game.ply, at + 1);
    turnWheel(moves->viewport(), spot, 60);
    EXPECT_EQ(window->engine().game.ply, at);
    // The list follows the move shown.
    EXPECT_EQ(moves->currentItem()->data(Qt::UserRole).toInt(), at - 1);

    // Page Up and Page Down: ten plies, not past either end.
    QTest::keyClick(window.get(), Qt::Key_PageUp);
    EXPECT_EQ(window->engine().game.ply, at - 10);
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    EXPECT_EQ(window->engine().game.ply, std::min(at + 10, length));
    QTest::keyClick(window.get(), Qt::Key_Home);
    QTest::keyClick(window.get(), Qt::Key_PageUp);
    EXPECT_EQ(window->engine().game.ply, 0);
    QTest::keyClick(window.get(), Qt::Key_End);
    QTest::keyClick(window.get(), Qt::Key_PageDown);
    EXPECT_EQ(window->engine().game.ply, length);
    // Stepped to its end, the list shows the last move.
    const QRect last = moves->visualItemRect(moves->currentItem());
    EXPECT_TRUE(moves->viewport()->rect().contains(last)) << "the current move is in view";
}

TEST_F(WindowTest, RefusedClicksSayWhyAndSquareNumbersAndDetailsAreThere) {
    trigger(cmd::ComputerOff);
    // Black men on 14 and 15 can jump 18 or 19, but the one on 9 has nothing to take. Clicking 9
    // is thus refused, and the hint lists the three captures.
    QGuiApplication::clipboard()->setText("B:W18,19,30:B14,15,9.");
    QTest::keyClick(window.get(), Qt::Key_V);
    clickSquare(squareToBit(9));
    EXPECT_EQ(window->hintText(), "A capture is compulsory: 14x23, 15x22 or 15x24.");
    clickSquare(squareToBit(14));
    // Choosing a piece that can capture clears the hint.
    EXPECT_EQ(window->hintText(), "");
    clickSquare(squareToBit(23));
    EXPECT_EQ(window->engine().game.ply, 1);
    // Ctrl+Z takes it back.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window->engine().game.ply, 0);
    // Every panel button says what it does.
    for (const int id : {panel::Go, panel::Retract, panel::First, panel::Previous, panel::Next, panel::Last})
        EXPECT_FALSE(window->panelControl(id)->toolTip().isEmpty()) << id;
    // View > Square Numbers is on by default and toggles.
    QAction* numbers = window->extraAction("Square Numbers");
    ASSERT_NE(numbers, nullptr);
    EXPECT_TRUE(numbers->isChecked());
    numbers->trigger();
    EXPECT_FALSE(window->squareNumbers);
    // Game Details: the players typed there go into the copied game.
    withModal<QDialog>([&] { window->extraAction("Game Details")->trigger(); }, [](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("Black")->setText("Ann");
        dialog->findChild<QLineEdit*>("Event")->setText("Club night");
        dialog->accept();
    });
    // The pane shows the name under Red, while the copied text keeps it in the Black tag.
    EXPECT_NE(window->sidePane()->tagsText().indexOf("Red: Ann"), -1);
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_NE(copied.indexOf("[Black \"Ann\"]"), -1) << copied.toStdString();
    EXPECT_NE(copied.indexOf("[Event \"Club night\"]"), -1) << copied.toStdString();
}

namespace {
// Red (a king on 1, a man on 5) wins against White's king on 10; 1-6 lets
// the king take the man and the game is a draw. Then a quiet game.
constexpr const char* ThrownWin = "[Event \"Thrown\"]\n[SetUp \"1\"]\n[FEN \"B:WK10:BK1,5\"]\n1. 1-6 *";
// Eight plies, hence nine positions counting the start. The cancel test relies on both numbers:
// "of 9" in the label, 8 comments and 9 positions done.
constexpr const char* Opening = "[Event \"Opening\"]\n1. 11-15 23-19 2. 8-11 22-17 3. 9-13 17-14 4. 10x17 21x14 *";
}  // namespace

TEST_F(WindowTest, AnalyseGameAsksTheTimeThenMarksTheMovesAndDrawsTheGraph) {
    trigger(cmd::ComputerOff);
    window->loadGameText(ThrownWin);
    ASSERT_EQ(recordLength(window->engine().game), 1);
    SidePane* pane = window->sidePane();
    EXPECT_FALSE(pane->graph()->isVisible()) << "no graph before an analysis";
    QAction* analyse = window->extraAction("Analyse Game");
    ASSERT_NE(analyse, nullptr);
    EXPECT_EQ(analyse->text(), "&Analyse Game...");
    withModal<QDialog>([&] { analyse->trigger(); },
                       [&](QDialog* dialog) {
                           EXPECT_EQ(dialog->windowTitle(), "Analyse Game");
                           auto* box = static_cast<AnalyseGameDialog*>(dialog)->secondsBox();
                           EXPECT_DOUBLE_EQ(box->value(), 1.0);
                           // Shortens the search of a position from the default second, to keep
                           // the test quick.
                           box->setValue(0.2);
                           dialog->accept();
                       });
    GameAnalyser* analyser = window->analyser();
    // Accepting the dialog only starts the analysis; it runs on afterwards, so its end has to be
    // awaited.
    ASSERT_TRUE(waitFor([&] { return !analyser->running(); }, 20000));
    // One move gives two positions, the one before it and the one after it.
    EXPECT_NE(window->hintText().indexOf("Analysed 2 positions"), -1) << window->hintText().toStdString();
    // The move list marks the thrown win and names the engine's move.
    QTableWidget* moves = pane->moveTable();
    const QString cell = moves->item(0, 1)->text();
    EXPECT_TRUE(cell.startsWith("1-6??\n")) << cell.toStdString();
    EXPECT_NE(cell.indexOf("best "), -1) << cell.toStdString();
    // The graph: two plies, the first won (upper half), the second a draw.
    EvalGraphWidget* graph = pane->graph();
    EXPECT_TRUE(graph->isVisible());
    // The scores are indexed by ply: 0 is the won position before 1-6 and 1 the drawn one after
    // it. The exact size is asserted because both are read below.
    ASSERT_EQ(graph->scores().size(), 2u);
    EXPECT_GT(graph->scores()[0], 0);
    EXPECT_LT(std::abs(graph->scores()[1]), 50) << "a draw";
    EXPECT_EQ(graph->shownPly(), 1);
    // A click on the graph's left edge shows ply 0.
    const EvalGraphWidget::Area a = graph->plotArea();
    // One pixel inside the left edge and halfway down, so the click falls in the plot area and not
    // in its margin.
    QTest::mouseClick(graph, Qt::LeftButton, Qt::NoModifier, QPoint(a.left + 1, a.top + a.height / 2));
    EXPECT_EQ(window->engine().game.ply, 0);
    EXPECT_EQ(graph->shownPly(), 0);
    // The annotation is in the game's text, as a save or copy writes it.
    const std::string text = window->gameText();
    EXPECT_NE(text.find("1-6 {?? "), std::string::npos) << text;
    EXPECT_NE(text.find(" best "), std::string::npos) << text;
}

TEST_F(WindowTest, AnalyseGameShowsProgressAndCancelLeavesTheGameAsItWas) {
    trigger(cmd::ComputerOff);
    window->loadGameText(Opening);
    GameAnalyser* analyser = window->analyser();
    std::vector<AnalysisProgress> seen;
    analyser->progressObserver = [&](const AnalysisProgress& p) { seen.push_back(p); };
    // The limits are 64 ply and 30 seconds, far beyond the waits below, so the run is still under
    // way when Cancel is clicked.
    ASSERT_TRUE(analyser->start({64, 30.0}));
    QProgressDialog* progress = analyser->progressDialog();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->windowTitle(), "Analyse Game");
    EXPECT_FALSE(analyser->start({64, 1.0})) << "one run at a time";
    // A busy bar until the first report (the engine is still starting up),
    // then one that moves within the first position's search.
    EXPECT_EQ(progress->maximum(), 0);
    ASSERT_TRUE(waitFor([&] { return progress->value() > 0; }, 10000));
    // A range of 1000 for nine positions is fine enough for the bar to advance inside a single
    // search.
    EXPECT_EQ(progress->maximum(), 1000);
    EXPECT_NE(progress->labelText().indexOf("of 9"), -1) << progress->labelText().toStdString();
    QPushButton* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !analyser->running(); }, 5000));
    EXPECT_FALSE(seen.empty());
    EXPECT_NE(window->hintText().indexOf("cancelled"), -1);
    // Cancelling discards the whole analysis: no comments in the document, no graph and no mark
    // beside the first move.
    EXPECT_TRUE(window->control().document.comments.empty());
    EXPECT_FALSE(window->sidePane()->graph()->isVisible());
    EXPECT_EQ(window->sidePane()->moveTable()->item(0, 1)->text(), "11-15");
    // At a small depth it runs through, one comment per move.
    ASSERT_TRUE(analyser->start({4, 0}));
    ASSERT_TRUE(waitFor([&] { return !analyser->running(); }, 20000));
    EXPECT_EQ(window->control().document.comments.size(), 8u);
    // The observer stays attached and the list is not emptied between the runs, so the last entry
    // belongs to the second one.
    EXPECT_EQ(seen.back().done, 9);
    EXPECT_TRUE(window->sidePane()->graph()->isVisible());
}

TEST(WindowSettingsFile, APlaceOffEveryScreenOpensOnTheScreen) {
    // The settings file says x=99999 y=-99999 (a screen unplugged, or an
    // edit): the window opens on the screen there is, at its saved size.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    {
        QSettings saved("Corvane", "Corvane Checkers");
        saved.setValue("window/x", "99999");
        saved.setValue("window/y", "-99999");
        saved.setValue("window/width", "700");
        saved.setValue("window/height", "500");
    }
    CheckersWindow::setSettingsEnabled(true);
    {
        CheckersWindow window;
        window.create();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect placed(window.pos(), window.size());
        EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y() << " on " << screen.width() << "x"
                                             << screen.height();
        EXPECT_EQ(window.size(), QSize(700, 500));
        window.close();
    }
    CheckersWindow::setSettingsEnabled(false);
}

// Tests defined below main run as well, because TEST_F registers them during static
// initialisation, before main starts.
int main(int argc, char** argv) { return windowtest::run(argc, argv, true); }
