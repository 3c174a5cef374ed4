#include "search/engine.h"

namespace corvane {

Engine::Engine() : mainThread(*this) {
    setStartPosition(board);
    game.start = board;
    game.ply = 0;
    game.moves[0] = NoMove;
    for (i16& e : game.evals) e = NoEval;
}

// The database selection lets its tables and driver handle go by itself.
Engine::~Engine() = default;

void Engine::clearAllHistory() {
    clearHistory(mainThread);
    for (auto& helper : helperThreads) clearHistory(*helper);
}

void Engine::setGamePosition(const Position& position, bool asNewRecord) {
    board = position;
    clearAllHistory();
    if (asNewRecord) {
        game.start = position;
        game.ply = 0;
        game.moves[0] = NoMove;
    } else {
        replayGame(game, board, game.hashHistory);
    }
}

}  // namespace corvane
