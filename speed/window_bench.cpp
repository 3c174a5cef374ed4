// Board window speed: process start to the first painted board, one whole
// redraw of the board (composition and paint) at the start size and at a
// 1600 x 1200 window, one frame of a computer move's animation, a click on
// a landing square to the redrawn board, the paste of a game text of
// 16,380 characters (the most the clipboard is read for), a click on a
// move in the side pane's list of a 200-move game to the redrawn board,
// and the game chooser over a file of many games: Load Game to the painted
// chooser, and one keystroke in its filter box to the repainted table; the
// window thread's part of keeping the current game after a move (its text
// composed and handed to the writer's thread) in a 200-move game.
// "window_bench resume" instead times the start to the painted board of a
// window that resumes a kept game of 200 moves (in a temporary folder).
// Run it on a display, e.g. under xvfb-run.
//   window_bench [redraws=200] [games.pdn (default: the shared master games)]
//   window_bench resume
#include "board/movegen.h"
#include "pdn/pdn_read.h"
#include "search/engine.h"
#include "ui/kept_game.h"
#include "ui/qt/checkers_window.h"
#include "ui/qt/game_chooser.h"
#include "ui/qt/side_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

using namespace corvane;

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point programStart = Clock::now();

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's CPU time in milliseconds: on a machine shared with other
// work the clock on the wall says more about the others than about us.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// Calls a function the first time a widget is painted after arm().
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    void arm(std::function<void()> seen) { seen_ = std::move(seen); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && seen_) {
            auto seen = std::move(seen_);
            seen_ = nullptr;
            QTimer::singleShot(0, seen);  // after the paint, once it is done
        }
        return false;
    }

private:
    std::function<void()> seen_;
};

// The game chooser's figures over a file of many games.
void benchChooser(CheckersWindow& window, const std::string& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        std::printf("game chooser: %s not found, not measured\n", file.c_str());
        return;
    }
    // The stages apart: reading the file, indexing it, the list's filter text.
    {
        auto t0 = Clock::now();
        std::string text;
        (void)readTextFile(file, text);
        const double readMs = msSince(t0);
        t0 = Clock::now();
        std::vector<PdnGameSummary> summaries = indexPdnGames(text);
        const double indexMs = msSince(t0);
        t0 = Clock::now();
        const GameList list(std::move(summaries));
        const double listMs = msSince(t0);
        t0 = Clock::now();
        const std::vector<int> all = list.matching("");
        const double matchMs = msSince(t0);
        t0 = Clock::now();
        const std::vector<int> some = list.matching("tinsley 1-0");
        std::printf("game chooser stages: read %.1f MB %.1f ms, index %.1f ms, list %.1f ms; filter alone: \"\" %.2f ms "
                    "(%zu rows), \"tinsley 1-0\" %.2f ms (%zu rows)\n",
                    double(text.size()) / 1e6, readMs, indexMs, listMs, matchMs, all.size(), msSince(t0), some.size());
    }
    // Load Game as the menu runs it once the file is named: read, index,
    // build the chooser and show it; the clock stops once its table has
    // been painted. The filter keystrokes are timed inside its loop.
    struct Keystroke {
        std::string filter;
        int rows;
        double ms;
    };
    std::vector<Keystroke> keystrokes;
    double shownMs = -1, shownCpuMs = -1;
    int games = 0;
    const auto start = Clock::now();
    const double startCpu = cpuMs();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* chooser = dynamic_cast<GameChooser*>(QApplication::activeModalWidget());
        if (!chooser) return;
        poll.stop();
        auto* watch = new PaintWatch(chooser->table()->viewport());
        watch->setParent(chooser);
        const auto measureKeys = [&, chooser] {
            games = chooser->model().rowCount();
            // Typing "tinsley 1-0" key by key, then erasing it: each key
            // filters the rows and the table is repainted at once.
            const QString typed = "tinsley 1-0";
            std::vector<std::pair<int, QString>> keys;
            for (const QChar c : typed) keys.push_back({c == ' ' ? int(Qt::Key_Space) : int(c.toUpper().unicode()), QString(c)});
            for (int i = 0; i < int(typed.size()); ++i) keys.push_back({int(Qt::Key_Backspace), QString()});
            for (const auto& [key, text] : keys) {
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
                const auto t0 = Clock::now();
                QApplication::sendEvent(chooser->filterBox(), &press);
                chooser->table()->viewport()->repaint();
                keystrokes.push_back({chooser->filterBox()->text().toStdString(), chooser->model().rowCount(), msSince(t0)});
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
                QApplication::sendEvent(chooser->filterBox(), &release);
            }
            chooser->reject();
        };
        watch->arm([&, measureKeys] {
            shownMs = msSince(start);
            shownCpuMs = cpuMs() - startCpu;
            measureKeys();
        });
    });
    poll.start(1);
    window.loadGame(file);
    poll.stop();
    if (shownMs < 0) {
        std::printf("game chooser: not shown\n");
        return;
    }
    std::printf("game chooser over %s (%d games): Load Game to the painted chooser %.1f ms (process CPU %.1f ms)\n",
                file.c_str(), games, shownMs, shownCpuMs);
    double total = 0, worst = 0;
    for (const Keystroke& k : keystrokes) {
        total += k.ms;
        worst = std::max(worst, k.ms);
    }
    std::printf("  filter keystroke to the repainted table: mean %.2f ms, slowest %.2f ms over %zu keys\n",
                total / double(keystrokes.size()), worst, keystrokes.size());
    for (const Keystroke& k : keystrokes)
        std::printf("    \"%s\" -> %d rows: %.2f ms\n", k.filter.c_str(), k.rows, k.ms);
}

}  // namespace

// Two kings to and fro from a FEN: plies moves of a game text.
std::string kingsGame(int plies) {
    static const char* cycle[4] = {"1-6", "32-27", "6-1", "27-32"};
    std::string text = "[FEN \"B:WK32:BK1.\"]\n";
    for (int ply = 0; ply < plies; ++ply) {
        if (ply % 2 == 0) text += std::to_string(ply / 2 + 1) + ". ";
        text += cycle[ply % 4];
        text += ' ';
    }
    return text + "*";
}

// Start to the painted board of a window that resumes a kept game of 200
// moves (400 plies), left at its 300th ply.
int benchResume(int argc, char** argv) {
    char folder[] = "/tmp/corvane_resume_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string path = std::string(folder) + "/" + KeptGameFileName;
    {
        auto game = std::make_unique<GameRecord>();
        const std::string text = kingsGame(400);
        if (!parsePdnGame(*game, text)) return 1;
        KeptGameState state;
        state.ply = 300;
        state.leftAt = "2027-01-04 14:02";
        state.unsaved = true;
        if (!writeWholeFile(path, keptGameText(readGameDocument(text, *game), *game, state, ProgramTitle))) return 1;
    }
    QApplication app(argc, argv);
    CheckersWindow::setKeptGameFilePath(path);
    CheckersWindow window;
    double firstPaintMs = -1;
    window.setPaintObserver([&] {
        if (firstPaintMs < 0) firstPaintMs = msSince(programStart);
    });
    const auto createStart = Clock::now();
    window.create();
    const double createMs = msSince(createStart);
    while (firstPaintMs < 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    window.setPaintObserver(nullptr);
    std::printf("start to the painted board with a resumed game of %d moves (at ply %d): %.1f ms from main "
                "(window with engine, pictures and the resumed game %.1f ms, process CPU %.1f ms)\n",
                recordLength(window.engine().game) / 2, window.control().shownPly.load(), firstPaintMs, createMs,
                cpuMs());
    window.close();
    std::filesystem::remove_all(folder);
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "resume") == 0) return benchResume(argc, argv);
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

    // A click on the square where a double jump ends (the squares between
    // not clicked): the whole move entered, the panel composed, the board
    // repainted. The glide along the path is off here (Options > Animation
    // Off); with it on the click takes the glide's time on top.
    {
        Position jump{};
        (void)parseFen("B:W14,23,30,31,32:B9,1,2,3", jump);
        window.onCommand(cmd::AnimationOff);
        const Point piece = cellCenter(g, bitToCell(squareToBit(9))), end = cellCenter(g, bitToCell(squareToBit(27)));
        double finalMs = 0, worstMs = 0;
        int played = 0;
        for (int i = 0; i < redraws; ++i) {
            window.control().newGame(jump, true);
            window.onCommand(cmd::ComputerOff);
            window.onLeftDown(piece.x, piece.y, false, false);
            window.onLeftUp(piece.x, piece.y);
            settle();
            const auto start = Clock::now();
            window.onLeftDown(end.x, end.y, false, false);
            window.onLeftUp(end.x, end.y);
            window.clientArea()->repaint();
            const double ms = msSince(start);
            finalMs += ms;
            worstMs = std::max(worstMs, ms);
            played += window.engine().game.ply == 1;
        }
        std::printf("click on a final square (9 then 27 for 9x18x27) to the move played and painted: mean %.2f ms, "
                    "slowest %.2f ms (%d of %d played)\n",
                    finalMs / redraws, worstMs, played, redraws);
        window.onCommand(cmd::AnimationQuarter);
    }

    // Ctrl+V of a 16,380-character game: two kings to and fro from a FEN,
    // as many moves as a game holds, then blanks to the limit.
    std::string game = "[FEN \"B:WK32:BK1.\"]\n";
    const char* cycle[4] = {"1-6", "32-27", "6-1", "27-32"};
    for (int ply = 0; ply < MaxGameMoves; ++ply) {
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

    // A click on a move in the side pane's list of a 200-move game: the
    // position after it is shown; the clock stops once the board has been
    // painted.
    {
        std::string longGame = "[FEN \"B:WK32:BK1.\"]\n";
        for (int ply = 0; ply < 400; ++ply) {
            if (ply % 2 == 0) longGame += std::to_string(ply / 2 + 1) + ". ";
            longGame += cycle[ply % 4];
            longGame += ' ';
        }
        longGame += "*";
        window.resize(QSize(1020, 710));
        settle();
        window.loadGameText(longGame);
        window.onCommand(cmd::ComputerOff);
        settle();
        QTableWidget* moves = window.sidePane()->moveTable();
        std::printf("move list: %d rows (%d plies)\n", moves->rowCount(), window.engine().game.ply);
        const int clicks = std::max(10, redraws / 4);
        double total = 0, worst = 0;
        int shown = 0;
        for (int i = 0; i < clicks; ++i) {
            const int row = (i * 37) % moves->rowCount(), column = 1 + i % 2;
            moves->scrollToItem(moves->item(row, column));
            settle();
            const QPoint at = moves->visualItemRect(moves->item(row, column)).center();
            bool painted = false;
            window.setPaintObserver([&] { painted = true; });
            const auto start = Clock::now();
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), moves->viewport()->mapToGlobal(QPointF(at)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), moves->viewport()->mapToGlobal(QPointF(at)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(moves->viewport(), &press);
            QApplication::sendEvent(moves->viewport(), &release);
            while (!painted && msSince(start) < 2000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            const double ms = msSince(start);
            window.setPaintObserver(nullptr);
            total += ms;
            worst = std::max(worst, ms);
            shown += window.engine().game.ply == row * 2 + column;
        }
        std::printf("click on a move in a 200-move list to the painted board: mean %.2f ms, slowest %.2f ms "
                    "(%d of %d clicks showed their move)\n",
                    total / clicks, worst, shown, clicks);

        // Keeping the current game after a move of the 200-move game: the
        // window thread composes the kept text and hands it over; the
        // writer's thread syncs it to the disk meanwhile.
        char folder[] = "/tmp/corvane_kept_XXXXXX";
        if (mkdtemp(folder)) {
            window.setKeptGameFile(std::string(folder) + "/" + KeptGameFileName);
            window.resumeKeptGame();  // none there: keeping starts
            // A move is kept inside its own handling (the panel's refresh
            // passes through noteGameChanged): the whole move is timed, and
            // apart from it the keeping alone, after a change that reaches
            // no hook (a tag), so that it composes and hands over the text.
            const int keptMoves = std::max(10, redraws / 4);
            double moveTotal = 0, keptTotal = 0, keptWorst = 0, writeTotal = 0;
            int handed = 0;
            for (int i = 0; i < keptMoves; ++i) {
                window.loadGameText(longGame);  // 400 plies, then the move below replaces the last
                window.onCommand(cmd::ComputerOff);
                window.control().gotoPly(399);
                window.noteGameChanged();
                window.finishKeptGame(false);
                // A move other than the recorded one: the game changes.
                MoveList list;
                generateMoves(list, window.engine().board);
                Move other = list.moves[0];
                for (const Move m : list)
                    if (m != window.engine().game.moves[window.engine().game.ply]) other = m;
                auto start = Clock::now();
                window.control().userMove(other);
                moveTotal += msSince(start);
                window.finishKeptGame(false);
                setTagValue(window.control().document, "Round", std::to_string(i + 1));
                start = Clock::now();
                handed += window.noteGameChanged();
                const double ms = msSince(start);
                keptTotal += ms;
                keptWorst = std::max(keptWorst, ms);
                const auto writeStart = Clock::now();
                window.finishKeptGame(false);
                writeTotal += msSince(writeStart);
            }
            std::printf("keeping the game after a move (200-move game): the move with its keeping %.3f ms on the "
                        "window thread; the keeping alone mean %.3f ms, slowest %.3f ms (%d of %d texts handed "
                        "over); the writer's atomic write %.2f ms on average, on its own thread\n",
                        moveTotal / keptMoves, keptTotal / keptMoves, keptWorst, handed, keptMoves,
                        writeTotal / keptMoves);
            window.setKeptGameFile("");
            std::filesystem::remove_all(folder);
        }
    }

    benchChooser(window, argc > 2 ? argv[2] : CORVANE_SHARED_DATA_DIR "/pdn/OCA_2.0.pdn");

    window.close();
    return 0;
}
