// Analyse Game in the window, measured: a 100-ply game analysed at depth
// 12 while the window is redrawn every 30 ms. Prints the longest and mean
// gaps between progress updates (as the window thread sees them) and the
// times of whole-window redraws during the run. Run it under xvfb-run for
// a real X server's painting, or with QT_QPA_PLATFORM=offscreen:
//     analyse_bench [--prepared] [plies [depth [games.pdn]]]
// --prepared starts the first run a second after the engine's start-up
// began, as Game > Analyse Game's dialog does while the user chooses;
// without it the first run starts the engine itself.
#include "board/movegen.h"
#include "pdn/game_document.h"
#include "pdn/pdn_read.h"
#include "pdn/pdn_write.h"
#include "search/progress.h"
#include "ui/qt/analyse_game.h"
#include "ui/qt/checkers_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// A game of exactly plies random legal moves from the start (the first
// seed whose game lasts that long), as PDN move text.
std::string randomGame(int plies) {
    for (unsigned seed = 1;; ++seed) {
        std::mt19937 random(seed);
        Position board;
        setStartPosition(board);
        std::string text;
        int made = 0;
        for (; made < plies; ++made) {
            MoveList list;
            generateMoves(list, board);
            if (list.count == 0) break;
            const Move m = list.moves[random() % unsigned(list.count)];
            if (made % 2 == 0) text += std::to_string(made / 2 + 1) + ". ";
            text += moveText(m) + " ";
            makeMove(board, m);
        }
        if (made == plies) return "[Event \"Bench\"]\n" + text + "*";
    }
}

// The first game of a PDN file whose length is within 10 plies of plies,
// or "" when it has none.
std::string realGame(const char* path, int plies) {
    static std::string text;
    if (!readTextFile(path, text)) return "";
    auto record = std::make_unique<GameRecord>();
    for (const std::string_view game : splitPdnGames(text))
        if (parsePdnGame(*record, game) && std::abs(recordLength(*record) - plies) <= 10) return std::string(game);
    return "";
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool prepared = argc > 1 && std::string(argv[1]) == "--prepared";
    if (prepared) {
        --argc;
        ++argv;
    }
    const int plies = argc > 1 ? std::atoi(argv[1]) : 100;
    const int depth = argc > 2 ? std::atoi(argv[2]) : 12;
    CheckersWindow window;
    window.create();
    window.onCommand(cmd::ComputerOff);
    // A real game from the file given third (within 10 plies of the
    // length), else a random one of exactly that length.
    std::string game = argc > 3 ? realGame(argv[3], plies) : "";
    if (game.empty()) game = randomGame(plies);
    window.loadGameText(game);
    auto loaded = std::make_unique<GameRecord>();
    window.control().gameSnapshot(*loaded);
    std::printf("game: %s, %d plies\n", argc > 3 && game.find("Bench") == std::string::npos ? argv[3] : "random",
                recordLength(*loaded));
    GameAnalyser* analyser = window.analyser();
    if (prepared) {
        analyser->prepare();
        QElapsedTimer dialogOpen;
        dialogOpen.start();
        while (dialogOpen.elapsed() < 1000) app.processEvents(QEventLoop::AllEvents, 5);
    }

    // Twice: the first run also starts the analysis engine (nets, tables,
    // its hash table) unless it was prepared, the second finds it ready.
    for (int run = 1; run <= 2; ++run) {
        QElapsedTimer clock;
        std::vector<double> updates;  // ms since the start, one per progress change
        analyser->progressObserver = [&](const AnalysisProgress&) {
            updates.push_back(double(clock.nsecsElapsed()) / 1e6);
        };
        std::vector<double> redraws, redrawAt;
        QTimer redraw;
        redraw.setInterval(30);
        QObject::connect(&redraw, &QTimer::timeout, [&] {
            QElapsedTimer t;
            t.start();
            window.repaint();
            redraws.push_back(double(t.nsecsElapsed()) / 1e6);
            redrawAt.push_back(double(clock.nsecsElapsed()) / 1e6);
        });
        clock.start();
        if (!analyser->start({depth, 0})) {
            std::printf("the analysis did not start\n");
            return 1;
        }
        redraw.start();
        while (analyser->running()) app.processEvents(QEventLoop::AllEvents, 5);
        const double total = double(clock.nsecsElapsed()) / 1e9;
        redraw.stop();

        std::vector<double> gaps;
        double last = 0;
        for (const double u : updates) {
            gaps.push_back(u - last);
            last = u;
        }
        const auto mean = [](const std::vector<double>& v) {
            double sum = 0;
            for (const double x : v) sum += x;
            return v.empty() ? 0.0 : sum / double(v.size());
        };
        const auto maxOf = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
        const std::vector<double> later(gaps.empty() ? gaps.begin() : gaps.begin() + 1, gaps.end());
        std::printf("run %d: %d positions at depth %d in %.2f s; %s\n", run, recordLength(*loaded) + 1, depth, total,
                    window.hintText().toStdString().c_str());
        std::printf("  progress updates: %zu; first after %.0f ms; later gaps mean %.0f ms, p95 %.0f ms, max %.0f ms\n",
                    updates.size(), gaps.empty() ? 0.0 : gaps[0], mean(later), percentile(later, 0.95), maxOf(later));
        const std::size_t worst = redraws.empty() ? 0 : std::size_t(std::max_element(redraws.begin(), redraws.end()) - redraws.begin());
        std::printf("  window redraws: %zu; mean %.2f ms, p95 %.2f ms, max %.2f ms (at %.0f ms)\n", redraws.size(),
                    mean(redraws), percentile(redraws, 0.95), maxOf(redraws), redraws.empty() ? 0.0 : redrawAt[worst]);
    }
    return 0;
}
