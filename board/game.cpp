#include "board/game.h"

#include "board/movegen.h"

namespace corvane {

void replayGame(GameRecord& game, Position& position, u64* hashes) {
    position = game.start;
    const int limit = game.ply < 0 ? 0 : (game.ply > MaxGameMoves ? MaxGameMoves : game.ply);
    int applied = 0;
    while (applied < limit && game.moves[applied] != NoMove) {
        hashes[applied] = position.hash;
        makeMove(position, game.moves[applied]);
        ++applied;
    }
    game.ply = applied;
}

}  // namespace corvane
