#include "search/engine.h"

namespace corvane {

EngineContext engine;
int bookSetting = 3;

EngineContext::EngineContext() {
    setStartPosition(board);
    game.start = board;
    game.ply = 0;
    game.moves[0] = NoMove;
    for (i16& e : game.evals) e = NoEval;
}

void clearAllHistory() {
    clearHistory(engine.mainThread);
    for (auto& helper : engine.helperThreads) clearHistory(*helper);
}

void setGamePosition(const Position& position, bool asNewRecord) {
    engine.board = position;
    clearAllHistory();
    if (asNewRecord) {
        engine.game.start = position;
        engine.game.ply = 0;
        engine.game.moves[0] = NoMove;
    } else {
        replayGame(engine.game, engine.board, engine.game.hashHistory);
    }
}

}  // namespace corvane
