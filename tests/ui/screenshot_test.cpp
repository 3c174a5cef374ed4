// Screenshots of the board window on a real X server (run under xvfb-run):
// the pixels that matter are checked on the screen's own picture, and the
// pictures are saved in the build folder for a person to look at.
#include "board/movegen.h"
#include "search/engine.h"
#include "tests/ui/qt_test_main.h"
#include "ui/qt/analyse_game.h"
#include "ui/qt/checkers_window.h"
#include "ui/qt/eval_graph_widget.h"
#include "ui/qt/side_pane.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>

using namespace corvane;
using windowtest::waitFor;

namespace {

const QColor DarkSquare(58, 112, 70), LightSquare(236, 214, 170);

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
bool isRed(const QColor& c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; }
bool isWhite(const QColor& c) { return c.red() > 180 && c.green() > 180 && c.blue() > 170; }

class Screenshot : public ::testing::Test {
protected:
    static void SetUpTestSuite() { QDir().mkpath(CORVANE_SCREENSHOT_DIR); }
    void SetUp() override {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under xvfb-run";
        window = std::make_unique<CheckersWindow>();
        window->create();
        window->engine().setBook(0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window->close();
        window.reset();
    }

    // The client area as the X server shows it.
    QImage grabClient() {
        QCoreApplication::processEvents();
        const QPoint origin = window->clientArea()->mapToGlobal(QPoint(0, 0));
        const QImage screen = window->screen()->grabWindow(0).toImage();
        return screen.copy(QRect(origin, window->clientArea()->size()));
    }

    // A cell's drawn rectangle's point (dx, dy) pixels from its corner,
    // for the cell shown at display position (column, row).
    QColor at(const QImage& shot, int displayCell, int dx, int dy) {
        const BoardGeometry g = window->boardGeometry();
        return shot.pixelColor(g.left + (displayCell % 8) * g.squareSize + dx,
                               g.top + (displayCell / 8) * g.squareSize + dy);
    }
    QColor centreOf(const QImage& shot, int displayCell) {
        const int half = window->boardGeometry().squareSize / 2;
        return at(shot, displayCell, half, half);
    }

    // Grabs until the check holds (the X server shows the paint a moment
    // after it is made), then saves the picture.
    QImage grabWhen(const std::function<bool(const QImage&)>& check, const char* name) {
        QImage shot;
        waitFor([&] {
            shot = grabClient();
            return check(shot);
        }, 5000);
        shot.save(QString(CORVANE_SCREENSHOT_DIR) + "/" + name);
        return shot;
    }

    std::unique_ptr<CheckersWindow> window;
};

}  // namespace

TEST_F(Screenshot, StartingBoardAndFlippedBoard) {
    const int square1 = bitToCell(squareToBit(1)), square32 = bitToCell(squareToBit(32));
    for (const bool flipped : {false, true}) {
        if (flipped) window->action(cmd::FlipBoard)->trigger();
        const int shown1 = flipped ? 63 - square1 : square1, shown32 = flipped ? 63 - square32 : square32;
        const QImage shot = grabWhen([&](const QImage& s) { return isRed(centreOf(s, shown1)); },
                                     flipped ? "window_flipped.png" : "window_start.png");
        // Square 1 holds a red man at the bottom right (top left when
        // flipped); square 32 a white man opposite.
        EXPECT_TRUE(isRed(centreOf(shot, shown1))) << flipped;
        EXPECT_TRUE(isWhite(centreOf(shot, shown32))) << flipped;
        // Every cell's corner shows its square's colour: dark where row +
        // column is odd, flipped or not (the bottom-right corner: the square
        // number sits in the top-left one).
        const int size = window->boardGeometry().squareSize;
        for (int cell = 0; cell < 64; ++cell) {
            const bool dark = (cell / 8 + cell % 8) % 2 == 1;
            const QColor c = at(shot, cell, size - 5, size - 5);
            EXPECT_TRUE(near(c, dark ? DarkSquare : LightSquare, 14))
                << "cell " << cell << (flipped ? " flipped" : "") << ": " << c.red() << "," << c.green() << ","
                << c.blue();
        }
        if (!flipped) {
            // The whole window with its menu bar, as a player sees it.
            const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
            window->screen()->grabWindow(0).toImage().copy(frame).save(QString(CORVANE_SCREENSHOT_DIR) +
                                                                      "/window_whole.png");
        }
        // The middle rows are empty at the start: a dark cell's centre
        // shows the square.
        EXPECT_TRUE(near(centreOf(shot, 28), DarkSquare, 14)) << flipped;
    }
}

TEST_F(Screenshot, ComputerMenuOpensOverTheBoard) {
    QMenu* computer = window->menuBar()->actions()[2]->menu();
    ASSERT_NE(computer, nullptr);
    computer->popup(window->mapToGlobal(QPoint(90, window->menuBar()->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(computer));
    QImage shot;
    // The popup's own area shows a menu, not the board: mostly light pixels.
    auto lightShare = [&](const QImage& s) {
        int light = 0, all = 0;
        for (int y = 0; y < s.height(); y += 3)
            for (int x = 0; x < s.width(); x += 3, ++all) light += s.pixelColor(x, y).lightness() > 180;
        return all ? double(light) / all : 0.0;
    };
    waitFor([&] {
        QCoreApplication::processEvents();
        shot = window->screen()->grabWindow(0).toImage().copy(
            QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).united(computer->geometry()));
        return lightShare(window->screen()->grabWindow(0).toImage().copy(computer->geometry())) > 0.6;
    }, 5000);
    shot.save(QString(CORVANE_SCREENSHOT_DIR) + "/window_computer_menu.png");
    EXPECT_GT(lightShare(window->screen()->grabWindow(0).toImage().copy(computer->geometry())), 0.6);
    computer->close();
}

TEST_F(Screenshot, KingsWearGoldCrowns) {
    Position p;
    ASSERT_TRUE(parseFen("B:WK22,K23,10:BK5,K6,27.", p));
    window->control().newGame(p, true);
    auto crownAt = [&](const QImage& s, int square) {
        // The crown's band crosses the piece's face just above the cell's centre.
        const int size = window->boardGeometry().squareSize;
        const QColor c = at(s, bitToCell(squareToBit(square)), size / 2, size / 2 - size / 32);
        return c.red() > 200 && c.green() > 140 && c.blue() < 120;
    };
    const QImage shot = grabWhen([&](const QImage& s) { return crownAt(s, 5); }, "window_kings.png");
    for (int king : {5, 6, 22, 23}) EXPECT_TRUE(crownAt(shot, king)) << king;
    for (int man : {10, 27}) EXPECT_FALSE(crownAt(shot, man)) << man;
    EXPECT_TRUE(isRed(centreOf(shot, bitToCell(squareToBit(27)))));
    EXPECT_TRUE(isWhite(centreOf(shot, bitToCell(squareToBit(10)))));
}

TEST_F(Screenshot, AnalysisArrowAndGameOverBanner) {
    window->action(cmd::Analyze)->trigger();
    ASSERT_TRUE(waitFor([&] { return window->control().arrowMove.load() != NoMove; }));
    auto greenPixels = [](const QImage& s) {
        int n = 0;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) {
                const QColor c = s.pixelColor(x, y);
                n += c.green() > 150 && c.red() < 120;
            }
        return n;
    };
    const QImage arrow = grabWhen([&](const QImage& s) { return greenPixels(s) > 300; }, "window_analysis.png");
    EXPECT_GT(greenPixels(arrow), 300);
    // In the panel (the side pane hidden) and in Developer mode, the
    // report's status, evaluation and speed lines each fit on one line of
    // the info text, so the principal variation starts on the fourth.
    window->extraAction("Side Pane")->trigger();
    window->setDeveloperReports(true);
    auto* info = window->findChild<QPlainTextEdit*>("150");
    ASSERT_NE(info, nullptr);
    ASSERT_TRUE(waitFor([&] { return info->toPlainText().contains("Nodes:"); }));
    ASSERT_GE(info->document()->blockCount(), 3);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(info->document()->findBlockByNumber(b).layout()->lineCount(), 1)
            << b << ": " << info->toPlainText().toStdString();
    window->setDeveloperReports(false);
    window->extraAction("Side Pane")->trigger();
    window->action(cmd::ComputerOff)->trigger();

    // White to move captures Black's last piece: the computer wins.
    Position p;
    ASSERT_TRUE(parseFen("W:W18:B14.", p));
    window->control().newGame(p, true);
    window->control().goCommand();
    ASSERT_TRUE(waitFor([&] { return window->control().bannerState.load() == 1; }));
    const BoardGeometry g = window->boardGeometry();
    const QPoint centre(g.left + 4 * g.squareSize, g.top + 4 * g.squareSize - g.squareSize / 3);
    const QImage banner = grabWhen(
        [&](const QImage& s) {
            const QColor c = s.pixelColor(centre.x() - 3 * g.squareSize, centre.y());
            return c.red() < 60 && c.green() < 60;
        },
        "window_banner.png");
    const QColor plate = banner.pixelColor(centre.x() - 3 * g.squareSize, centre.y());
    EXPECT_LT(plate.red(), 60);
    EXPECT_LT(plate.green(), 60);
    // The text is white on the plate: some bright pixels inside it.
    int bright = 0;
    for (int x = g.left + g.squareSize * 2; x < g.left + g.squareSize * 6; ++x)
        for (int y = centre.y() - 10; y < centre.y() + 20; ++y) bright += banner.pixelColor(x, y).lightness() > 200;
    EXPECT_GT(bright, 20);
}

TEST_F(Screenshot, LevelDialogShowsItsLabelsWhole) {
    // The dialog is modal: look at it from a timer while it runs.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QDialog* dialog = nullptr;
        waitFor([&] {
            dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            return dialog && dialog->isVisible();
        }, 5000);
        if (!dialog) return;
        seen = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QImage shot;
        waitFor([&] {
            QCoreApplication::processEvents();
            shot = dialog->screen()->grabWindow(0).toImage().copy(dialog->frameGeometry());
            return shot.pixelColor(shot.width() / 2, shot.height() / 2).lightness() > 100;
        }, 5000);
        shot.save(QString(CORVANE_SCREENSHOT_DIR) + "/window_level_dialog.png");
        for (const char* id : {"1006", "1007"}) {
            auto* label = dialog->findChild<QLabel*>(id);
            ASSERT_NE(label, nullptr) << id;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << label->text().toStdString();
        }
        dialog->reject();
    });
    window->action(cmd::UserLevel)->trigger();
    EXPECT_TRUE(seen);
}

TEST_F(Screenshot, SetupModeAndADragInProgress) {
    window->action(cmd::PositionEdit)->trigger();
    const auto point = [&](int square) {
        const Point p = cellCenter(window->boardGeometry(), bitToCell(squareToBit(square)));
        return QPoint(p.x, p.y);
    };
    // Take off White's back row and one red man, put a red king and a
    // white king on.
    for (int s : {29, 30, 31, 32, 1})
        QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::ShiftModifier, point(s));
    QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::NoModifier, point(30));  // crowning row: a king
    QTest::mouseClick(window->clientArea(), Qt::RightButton, Qt::NoModifier, point(17));
    QTest::mouseClick(window->clientArea(), Qt::RightButton, Qt::NoModifier, point(17));  // man -> king
    const int c30 = bitToCell(squareToBit(30)), c31 = bitToCell(squareToBit(31)), c17 = bitToCell(squareToBit(17));
    // A king's face beside its crown.
    const auto face = [&](const QImage& s, int cell) {
        const int size = window->boardGeometry().squareSize;
        return at(s, cell, size * 3 / 4, size / 2);
    };
    const QImage setup = grabWhen([&](const QImage& s) { return isRed(face(s, c30)); }, "window_setup.png");
    EXPECT_TRUE(isRed(face(setup, c30)));
    EXPECT_TRUE(near(centreOf(setup, c31), DarkSquare, 14)) << "erased";
    EXPECT_TRUE(isWhite(face(setup, c17)));
    EXPECT_NE(window->infoText().indexOf("BOARD SETUP MODE."), -1);
    // The whole window, with the setup text in the panel.
    window->screen()->grabWindow(0).toImage().copy(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()))
        .save(QString(CORVANE_SCREENSHOT_DIR) + "/window_setup_whole.png");
    window->action(cmd::PositionEdit)->trigger();
    EXPECT_FALSE(window->control().setupMode);

    // A man dragged half way toward a landing: drawn under the pointer,
    // its own cell empty, the landing framed white.
    window->action(cmd::ComputerOff)->trigger();
    const QPoint from = point(11), to = point(15);
    QTest::mousePress(window->clientArea(), Qt::LeftButton, Qt::NoModifier, from);
    for (int k = 1; k <= 6; ++k) {
        const QPoint p = from + (to - from) * k / 8;
        QMouseEvent move(QEvent::MouseMove, QPointF(p), window->clientArea()->mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->clientArea(), &move);
    }
    const int c11 = bitToCell(squareToBit(11)), c15 = bitToCell(squareToBit(15));
    const QImage drag = grabWhen([&](const QImage& s) { return near(centreOf(s, c11), DarkSquare, 14); }, "window_drag.png");
    EXPECT_TRUE(near(centreOf(drag, c11), DarkSquare, 14)) << "the lifted piece's cell is empty";
    EXPECT_EQ(window->drag().hoverTarget, c15);
    const int size = window->boardGeometry().squareSize;
    EXPECT_TRUE(isWhite(at(drag, c15, 0, size / 2)) || isWhite(at(drag, c15, size - 1, size / 2)))
        << "the landing is framed";
    QTest::mouseRelease(window->clientArea(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_EQ(window->engine().game.ply, 1);
}

int main(int argc, char** argv) { return windowtest::run(argc, argv, false); }

namespace {
// The whole window, with its menu bar and status bar, as a player sees it.
QImage grabWindow(QWidget* window, const char* name) {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(20);
    }
    const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QImage shot = window->screen()->grabWindow(0).toImage().copy(frame);
    shot.save(QString(CORVANE_SCREENSHOT_DIR) + "/" + name);
    return shot;
}
}  // namespace

TEST_F(Screenshot, PaneNumbersLastMoveDotsAndSizes) {
    window->action(cmd::ComputerOff)->trigger();
    grabWindow(window.get(), "pane_opening.png");
    // A game in progress: four moves, then a piece selected.
    QGuiApplication::clipboard()->setText(
        "[Event \"Club night\"]\n[Black \"Ann\"]\n[White \"Bob\"]\n[Date \"2024.05.01\"]\n"
        "1. 11-15 23-19 2. 8-11 {a book move} 22-17 3. 9-14 25-22 4. 15-18 22x15 *");
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(window->engine().game.ply, 8);
    const BoardGeometry g = window->boardGeometry();
    MoveList moves;
    generateMoves(moves, window->engine().board);
    ASSERT_GT(moves.count, 0);
    const Point p = cellCenter(g, bitToCell(moveFrom(moves.moves[0])));
    QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
    const QImage game = grabWindow(window.get(), "pane_game_selected.png");
    EXPECT_FALSE(game.isNull());
    // A refused click, with its reason in the status bar.
    const Point q = cellCenter(g, bitToCell(squareToBit(1)));
    QTest::mouseClick(window->clientArea(), Qt::LeftButton, Qt::NoModifier, QPoint(q.x, q.y));
    grabWindow(window.get(), "pane_refused_click.png");
    for (const QSize size : {QSize(800, 600), QSize(1600, 1000)}) {
        window->resize(size);
        waitFor([&] { return window->size() == size; }, 3000);
        grabWindow(window.get(), size.width() == 800 ? "window_800x600.png" : "window_1600x1000.png");
    }
}

// An analysed game as a player sees it: the move list with its marked
// moves, the evaluation graph under it with the ply shown, nothing cut.
TEST_F(Screenshot, AnalysedGameWithGraphAndMarkedMoves) {
    window->action(cmd::ComputerOff)->trigger();
    window->loadGameText(
        "[Event \"Club night\"]\n[Black \"Ann\"]\n[White \"Bob\"]\n[Result \"0-1\"]\n[SetUp \"1\"]\n"
        "[FEN \"B:W13,20,18,21,28,27,26,25,32,31,30,29:B4,3,2,1,8,7,6,12,11,10,9\"]\n"
        "1. 11-15 18x11 2. 8x15 25-22 3. 4-8 26-23 4. 15-19 23x16 5. 12x19 22-18 6. 10-14 29-25 7. 14x23 27x18 "
        "8. 7-10 31-26 9. 10-14 18-15 10. 3-7 32-27 11. 7-11 27-24 12. 11x18 24x15 13. 6-10 15x6 14. 1x10 13x6 "
        "15. 2x9 20-16 16. 9-13 16-12 17. 8-11 12-8 18. 11-16 8-3 19. 16-19 3-7 20. 18-23 7-2 21. 23-27 2-6 "
        "22. 10-15 6-9 23. 14-18 26-23 24. 19x26 30x23x14 25. 15-19 14-10 26. 19-23 10-6 27. 27-31 6-1 0-1");
    GameAnalyser* analyser = window->analyser();
    ASSERT_TRUE(analyser->start({6, 0}));
    ASSERT_TRUE(waitFor([&] { return !analyser->running(); }, 60000));
    EvalGraphWidget* graph = window->sidePane()->graph();
    ASSERT_TRUE(graph->isVisible());
    // Back to the middle of the game, as a click on the graph does.
    const EvalGraphWidget::Area a = graph->plotArea();
    QTest::mouseClick(graph, Qt::LeftButton, Qt::NoModifier, QPoint(a.left + a.width * 38 / 54, a.top + 5));
    EXPECT_EQ(window->engine().game.ply, 38);
    const QImage shot = grabWindow(window.get(), "window_analysed_game.png");
    // The graph is drawn whole inside the pane, below the move list and
    // above the report.
    SidePane* pane = window->sidePane();
    const QRect graphBox(graph->mapTo(window.get(), QPoint(0, 0)), graph->size());
    const QRect listBox(pane->moveTable()->mapTo(window.get(), QPoint(0, 0)), pane->moveTable()->size());
    EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(graphBox));
    EXPECT_GE(graphBox.top(), listBox.bottom());
    EXPECT_GE(graphBox.height(), 60);
    // The current ply's blue line is in the picture.
    const int lineX = graphBox.left() + int(a.left + (a.width - 1) * 38.0 / 54.0);
    int blue = 0;
    for (int dx = -2; dx <= 2; ++dx)
        for (int y = graphBox.top() + 8; y < graphBox.bottom() - 8; ++y) {
            const QColor c = shot.pixelColor(lineX + dx, y);
            blue += c.blue() > 150 && c.red() < 90;
        }
    EXPECT_GT(blue, 20);
}

// The window from its minimum size to a large one, at the screen's pixel
// ratio (run a second time with QT_SCALE_FACTOR=2): the board keeps most
// of the width, the pane stands beside it or under it and overlaps neither
// the board nor the panel, and at twice the pixels the board is drawn at
// the screen's resolution, not at half of it and doubled.
TEST_F(Screenshot, LayoutFromTheMinimumSizeAndAtThePixelRatio) {
    window->action(cmd::ComputerOff)->trigger();
    QGuiApplication::clipboard()->setText("[Black \"Ann\"]\n[White \"Bob\"]\n1. 11-15 23-19 2. 8-11 22-17 3. 9-14 *");
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    const double ratio = window->devicePixelRatioF();
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
        ASSERT_GE(ratio, 2.0);
    }
    const QRect screen = window->screen()->availableGeometry();
    window->resize(1, 1);  // down to the minimum
    waitFor([&] { return window->width() > 1 && window->clientArea()->width() <= 700; }, 3000);
    const QSize minimum = window->size();
    const std::vector<QSize> sizes = {minimum, QSize(1020, 720), QSize(1600, 1000)};
    for (const QSize size : sizes) {
        if (size.width() > screen.width() || size.height() > screen.height()) continue;
        window->resize(size);
        waitFor([&] { return window->size() == size; }, 3000);
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(20);
        }
        const QString name = QString("layout_%1x%2%3.png").arg(size.width()).arg(size.height())
                                 .arg(ratio >= 2 ? "_2x" : "");
        const QImage whole = window->screen()->grabWindow(0).toImage();
        const QRect frame(window->mapToGlobal(QPoint(0, 0)) * ratio, window->size() * ratio);
        const QImage shot = whole.copy(frame);
        shot.save(QString(CORVANE_SCREENSHOT_DIR) + "/" + name);
        const std::string at = name.toStdString();

        const BoardGeometry g = window->boardGeometry();
        QWidget* client = window->clientArea();
        const QRect board(g.left, g.top, g.boardPixels(), g.boardPixels());
        const QRect panel(window->panelWidget()->geometry());
        EXPECT_TRUE(client->rect().contains(board)) << at;
        EXPECT_FALSE(board.intersects(panel)) << at;
        SidePane* pane = window->sidePane();
        if (pane->isVisible()) {
            const QRect paneBox = pane->geometry();
            EXPECT_TRUE(client->rect().contains(paneBox)) << at;
            EXPECT_FALSE(paneBox.intersects(board)) << at;
            EXPECT_FALSE(paneBox.intersects(panel)) << at;
            // Beside: the board's part is at least 55% of the width.
            if (paneBox.top() == 0) {
                EXPECT_GE(paneBox.left() * 100, client->width() * 55) << at;
            }
            // The move list shows at least one row whole, not a sliver.
            EXPECT_GE(pane->moveTable()->viewport()->height(), pane->moveTable()->rowHeight(0)) << at;
        }
        {
            // The board on the screen is the board composed in the screen's
            // pixels, put there 1:1: not drawn at half the resolution and
            // enlarged (then every 2x2 block would be one colour), nor
            // smoothed. The square numbers, drawn over it, are off here.
            window->squareNumbers = false;
            window->clientArea()->repaint();
            const QImage composed = window->composeBoard().convertToFormat(QImage::Format_RGB32);
            // The window's place on the screen is known in window pixels
            // only: at 2x it may lie half a window pixel off, so the board is
            // looked for one screen pixel around.
            QPoint origin = client->mapTo(window.get(), board.topLeft()) * ratio;
            const int side = int(board.width() * ratio);
            QImage onScreen;
            long long same = 0;
            waitFor([&] {
                onScreen = window->screen()->grabWindow(0).toImage().copy(frame).convertToFormat(QImage::Format_RGB32);
                same = 0;
                const QPoint guess = client->mapTo(window.get(), board.topLeft()) * ratio;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        long long here = 0;
                        for (int y = 0; y < composed.height() && y < side; ++y)
                            for (int x = 0; x < composed.width() && x < side; ++x)
                                here += (onScreen.pixel(guess.x() + dx + x, guess.y() + dy + y) & 0xffffff) ==
                                        (composed.pixel(x, y) & 0xffffff);
                        if (here > same) same = here, origin = guess + QPoint(dx, dy);
                    }
                return same * 1000 >= 999ll * composed.width() * composed.height();
            }, 3000);
            window->squareNumbers = true;
            EXPECT_EQ(composed.width(), side) << at;
            EXPECT_GE(same * 1000, 999ll * composed.width() * composed.height())
                << at << ": " << same << " of " << composed.width() * composed.height() << " pixels as composed";
            long long blocks = 0, uniform = 0;
            for (int y = origin.y() + (origin.y() & 1); y + 1 < origin.y() + side; y += 2)
                for (int x = origin.x() + (origin.x() & 1); x + 1 < origin.x() + side; x += 2, ++blocks) {
                    const QRgb p = onScreen.pixel(x, y);
                    uniform += p == onScreen.pixel(x + 1, y) && p == onScreen.pixel(x, y + 1) &&
                               p == onScreen.pixel(x + 1, y + 1);
                }
            std::printf("%s: %lld of %lld 2x2 blocks of the board are one colour (%.1f%%)\n", at.c_str(), uniform,
                        blocks, 100.0 * double(uniform) / double(std::max(1ll, blocks)));
            if (ratio >= 2) {
                EXPECT_LT(uniform * 100, blocks * 90) << at;
            }
        }
    }
}
