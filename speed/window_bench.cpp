// Board window speed: process start to the first painted board, one whole
// redraw of the board (composition and paint) at the start size and at a
// 1600 x 1200 window, one frame of a computer move's animation, a click on
// a landing square to the redrawn board, and the paste of a game text of
// 16,380 characters (the most the clipboard is read for).
// Run it on a display, e.g. under xvfb-run.     window_bench [redraws=200]
#include "board/movegen.h"
#include "search/engine.h"
#include "ui/qt/checkers_window.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace corvane;

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point programStart = Clock::now();

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    const int redraws = argc > 1 ? std::atoi(argv[1]) : 200;
    QApplication app(argc, argv);
    const double applicationMs = msSince(programStart);
    CheckersWindow window;
    const auto engineStart = Clock::now();
    window.startEngineOnce();
    const double engineMs = msSince(engineStart);
    double firstPaintMs = -1;
    window.setPaintObserver([&] {
        if (firstPaintMs < 0) firstPaintMs = msSince(programStart);
    });
    const auto createStart = Clock::now();
    window.create();
    const double createMs = msSince(createStart);
    while (firstPaintMs < 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    window.setPaintObserver(nullptr);
    std::printf("start to first painted board: %.1f ms from main (Qt application %.1f ms, engine start-up %.1f ms, "
                "window with pictures and new game %.1f ms; nets and tables built in)\n",
                firstPaintMs, applicationMs, engineMs, createMs);

    for (const QSize size : {QSize(720, 710), QSize(1600, 1200)}) {
        window.resize(size);
        settle();
        window.repaint();  // the scaled pictures for this size are made once
        auto start = Clock::now();
        for (int i = 0; i < redraws; ++i) window.clientArea()->repaint();
        const double paint = msSince(start) / redraws;
        start = Clock::now();
        for (int i = 0; i < redraws; ++i) window.composeBoard();
        const double compose = msSince(start) / redraws;
        const BoardGeometry g = window.boardGeometry();
        std::printf("redraw at %dx%d window (board %dx%d): %.2f ms (composition alone %.2f ms)\n", size.width(),
                    size.height(), g.boardPixels(), g.boardPixels(), paint, compose);

        // An animation frame: the engine thread composes the board with the
        // piece in flight, then the window paints it.
        const Position board = window.control().boardSnapshot();
        const int cell = bitToCell(squareToBit(11));
        const Point a = cellCenter(g, cell);
        start = Clock::now();
        for (int i = 0; i < redraws; ++i) {
            window.drawAnimationFrame(board, cell, a.x + i % 40, a.y + i % 40);
            window.clientArea()->repaint();
        }
        std::printf("animation frame at %dx%d: %.2f ms (of the 10 ms between frames)\n", size.width(), size.height(),
                    msSince(start) / redraws);
        window.redraw();
    }
    // A click on a landing square: the move is entered, the panel's texts
    // composed, the board repainted. Two players, so no search follows.
    window.resize(QSize(720, 710));
    settle();
    window.onCommand(cmd::ComputerOff);
    const BoardGeometry g = window.boardGeometry();
    const Point from = cellCenter(g, bitToCell(squareToBit(11))), to = cellCenter(g, bitToCell(squareToBit(15)));
    double clickMs = 0;
    for (int i = 0; i < redraws; ++i) {
        window.control().gotoPly(0);
        window.onLeftDown(from.x, from.y, false, false);
        window.onLeftUp(from.x, from.y);
        settle();
        const auto start = Clock::now();
        window.onLeftDown(to.x, to.y, false, false);
        window.onLeftUp(to.x, to.y);
        window.clientArea()->repaint();
        clickMs += msSince(start);
    }
    std::printf("click on a landing square to the redrawn board: %.2f ms (move %s)\n", clickMs / redraws,
                window.engine().game.ply == 1 ? "played" : "NOT played");

    // Ctrl+V of a 16,380-character game: two kings to and fro from a FEN.
    std::string game = "[FEN \"B:WK32:BK1.\"]\n";
    const char* cycle[4] = {"1-6", "32-27", "6-1", "27-32"};
    for (int ply = 0;; ++ply) {
        char move[32];
        std::snprintf(move, sizeof move, "%s%s ", ply % 2 == 0 ? (std::to_string(ply / 2 + 1) + ". ").c_str() : "",
                      cycle[ply % 4]);
        if (game.size() + std::strlen(move) > ClipboardGameLimit) break;
        game += move;
    }
    game.resize(ClipboardGameLimit, ' ');
    QGuiApplication::clipboard()->setText(QString::fromStdString(game));
    const int pastes = std::max(1, redraws / 10);
    double pasteMs = 0;
    for (int i = 0; i < pastes; ++i) {
        window.onCommand(cmd::NewGame);
        const auto start = Clock::now();
        window.onKey('V', true);
        window.clientArea()->repaint();
        pasteMs += msSince(start);
    }
    std::printf("Ctrl+V of a %zu-character game (%d moves) to the redrawn board: %.2f ms\n", game.size(),
                window.engine().game.ply, pasteMs / pastes);

    window.close();
    return 0;
}
