#include "board/game.h"

#include "board/movegen.h"

#include <algorithm>

namespace corvane {

bool GameRecord::append(Move move, int evaluation) {
    if (ply < 0 || ply >= MaxGameMoves) return false;
    moves[ply] = move;
    evals[ply] = evaluation == NoEval ? NoEval : static_cast<i16>(std::clamp(evaluation, -32000, 32000));
    ++ply;
    // After move 2047, ply is 2047, which still indexes the arrays' extra last entry.
    moves[ply] = NoMove;
    evals[ply] = NoEval;
    return true;
}

bool GameRecord::takeBack() {
    if (ply <= 0) return false;
    --ply;
    moves[ply] = NoMove;
    evals[ply] = NoEval;
    return true;
}

void replayGame(GameRecord& game, Position& position, u64* hashes) {
    position = game.start;
    const int limit = game.ply < 0 ? 0 : (game.ply > MaxGameMoves ? MaxGameMoves : game.ply);
    int applied = 0;
    while (applied < limit && game.moves[applied] != NoMove) {
        hashes[applied] = position.hash;
        makeMove(position, game.moves[applied]);
        ++applied;
    }
    // Written only when the record ends early: the engine thread replays the
    // game at every search while the window thread reads the same record.
    if (game.ply != applied) game.ply = applied;
}

}  // namespace corvane
