// The board window on Qt's offscreen platform: menus, commands, a whole
// game against the computer, analysis, closing while the engine works,
// extreme sizes.
#include "board/movegen.h"
#include "search/engine.h"
#include "tests/ui/qt_test_main.h"
#include "ui/qt/checkers_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <memory>
#include <thread>

using namespace corvane;
using windowtest::waitFor;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<CheckersWindow>();
        window->create();
        UseBook = 0;  // the book's random choice would make the replies vary
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window->close();
        window.reset();
    }

    void trigger(int id) {
        QAction* a = window->action(id);
        ASSERT_NE(a, nullptr) << id;
        a->trigger();
    }

    // Clicks the centre of a square's cell in the client area.
    void clickSquare(int bit) {
        const Point p = cellCenter(window->boardGeometry(), bitToCell(bit));
        QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
    }

    static bool idle() { return engine.thinking.load() == 0; }

    std::unique_ptr<CheckersWindow> window;
};

}  // namespace

TEST_F(WindowTest, MenusCarryTheirCaptions) {
    std::vector<QString> titles;
    for (QAction* menu : window->menuBar()->actions()) titles.push_back(menu->text());
    EXPECT_EQ(titles, (std::vector<QString>{"&Game", "&Edit", "&Computer", "&Options", "&Developer"}));
    EXPECT_EQ(window->computerMenuCaptions(),
              (std::vector<QString>{"&Off  (two players)", "Plays &Black", "Plays &White",
                                    "&Analyze  (two players)\t(a)", "-", "&Depth : 64 ply", "&Time : 1 sec / move",
                                    "&Threads : 1", "Hash &Size : 128 MB", "-", "&User-defined level..."}));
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
    for (int value : threadItemValues) listed += unsigned(value) <= hardware;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(window->action(cmd::ThreadsFirst + i) != nullptr, i < listed) << i;
    EXPECT_EQ(window->windowTitle(), "Corvane Checkers 2.4");
    EXPECT_TRUE(window->picturesLoaded());
    EXPECT_NE(window->infoText().indexOf("Neural Nets : "), -1);  // the engine's report
}

TEST_F(WindowTest, CommandsChangeTheSettingsAndTheirChecks) {
    trigger(cmd::DepthFirst + 3);
    trigger(cmd::TimeFirst + 1);
    trigger(cmd::AnimationHalf);
    EXPECT_EQ(engine.depthLimit, 8);
    EXPECT_FLOAT_EQ(engine.timeLimit, 0.1f);
    EXPECT_TRUE(window->action(cmd::DepthFirst + 3)->isChecked());
    EXPECT_FALSE(window->action(cmd::DepthFirst + 12)->isChecked());
    EXPECT_TRUE(window->action(cmd::TimeFirst + 1)->isChecked());
    EXPECT_FALSE(window->action(cmd::TimeFirst + 4)->isChecked());
    EXPECT_TRUE(window->action(cmd::AnimationHalf)->isChecked());
    EXPECT_FALSE(window->action(cmd::AnimationQuarter)->isChecked());
    EXPECT_EQ(window->computerMenuCaptions()[5], "&Depth : 8 ply");
    EXPECT_EQ(window->computerMenuCaptions()[6], "&Time : 0.1 sec / move");
    trigger(cmd::ComputerOff);
    EXPECT_EQ(engine.computerSide, 2);
    EXPECT_TRUE(window->action(cmd::ComputerOff)->isChecked());
    EXPECT_FALSE(window->action(cmd::PlaysWhite)->isChecked());
}

// The user's move: one that lets White capture if there is one (a player
// who gives the game away, so that it ends soon), else the first.
Move givingAwayMove(const Position& board) {
    MoveList moves;
    generateMoves(moves, board);
    for (const Move m : moves) {
        Position after = board;
        makeMove(after, m);
        MoveList replies;
        generateMoves(replies, after);
        if (replies.count > 0 && replies.captureCount > 0) return m;
    }
    return moves.count ? moves.moves[0] : NoMove;
}

TEST_F(WindowTest, AGameAgainstTheComputerPlayingWhiteEndsWithTheBanner) {
    trigger(cmd::DepthFirst + 1);  // 4 ply
    trigger(cmd::TimeFirst + 9);   // 30 s: the depth decides, so the game is the same every run
    trigger(cmd::AnimationQuarter);
    int userMoves = 0;
    for (; userMoves < 200; ++userMoves) {
        ASSERT_TRUE(waitFor(idle));
        const Position board = window->control().boardSnapshot();
        MoveList moves;
        generateMoves(moves, board);
        if (moves.count == 0) break;
        ASSERT_EQ(board.sideToMove, Black);
        // The user plays Black's move by clicking its start and its end.
        const Move m = givingAwayMove(board);
        const int plyBefore = engine.game.ply;
        clickSquare(moveFrom(m));
        const std::vector<int> path = movePathCells(m);
        const Point to = cellCenter(window->boardGeometry(), path.back());
        QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::NoModifier, QPoint(to.x, to.y));
        ASSERT_TRUE(waitFor(idle));  // the record is the engine's while it searches
        ASSERT_GE(engine.game.ply, plyBefore + 1) << "the click did not play " << userMoves;
    }
    ASSERT_TRUE(waitFor(idle));
    ASSERT_TRUE(waitFor([&] { return window->control().bannerState.load() != 2; }, 5000));
    const Position end = window->control().boardSnapshot();
    EXPECT_EQ(window->control().bannerState.load(), 1 - end.sideToMove);
    EXPECT_EQ(window->control().bannerState.load(), 1) << "the computer (White) should win";
    // The banner's dark plate lies across the board's centre.
    const QImage board = window->composeBoard();
    const QColor centre = board.pixelColor(board.width() / 2, board.height() / 2);
    EXPECT_LT(centre.red(), 60);
    EXPECT_LT(centre.green(), 60);
    // Stepping back removes it at once.
    QTest::keyClick(window.get(), Qt::Key_Left);
    EXPECT_EQ(window->control().bannerState.load(), 2);
}

TEST_F(WindowTest, AnalysisDrawsAnArrowAndLeavesTheBoard) {
    const QImage before = window->composeBoard();
    const Position start = engine.board;
    trigger(cmd::Analyze);
    ASSERT_TRUE(waitFor([&] { return window->control().arrowMove.load() != NoMove; }));
    const QImage after = window->composeBoard();
    int greener = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            const QColor a = after.pixelColor(x, y), b = before.pixelColor(x, y);
            greener += a != b && a.green() - a.red() > b.green() - b.red();
        }
    EXPECT_GT(greener, 200);
    EXPECT_TRUE(window->action(cmd::Analyze)->isChecked());
    EXPECT_TRUE(window->control().thinking());
    EXPECT_EQ(engine.board, start);
    QTest::keyClick(window.get(), Qt::Key_A);  // A toggles analysis off
    EXPECT_FALSE(window->control().analyzeMode());
    EXPECT_TRUE(idle());
    EXPECT_EQ(engine.board, start);
    EXPECT_EQ(engine.game.ply, 0);
}

TEST_F(WindowTest, ClosingWhileTheComputerThinksOrAnimatesDropsItsMove) {
    for (const bool animating : {false, true}) {
        if (animating) {
            trigger(cmd::DepthFirst);  // 2 ply: the search ends at once, the slow animation follows
            trigger(cmd::AnimationHalf);
        } else {
            trigger(cmd::TimeFirst + 9);  // 30 s
        }
        window->control().goCommand();
        EXPECT_TRUE(window->control().thinking());
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        window->close();
        EXPECT_TRUE(idle());
        EXPECT_EQ(engine.game.ply, 0) << (animating ? "animating" : "searching");
        Position start;
        setStartPosition(start);
        EXPECT_EQ(engine.board, start);
        window.reset();
        window = std::make_unique<CheckersWindow>();
        window->create();
    }
}

TEST_F(WindowTest, TinyAndHugeSizesKeepABoard) {
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {240, 400}, {3000, 2400}, {720, 710}};
    for (const auto& s : sizes) {
        window->resize(s.width, s.height);
        QCoreApplication::processEvents();
        const BoardGeometry g = window->boardGeometry();
        EXPECT_GE(g.squareSize, 24);
        EXPECT_GE(window->clientArea()->width(), 232);
        EXPECT_GE(window->clientArea()->height(), 232 + 110);
        const QImage board = window->composeBoard();
        EXPECT_EQ(board.width(), 8 * g.squareSize);
        window->repaint();
    }
}

int main(int argc, char** argv) { return windowtest::run(argc, argv, true); }
