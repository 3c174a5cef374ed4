// PDN reading: the text as one game, and split into games each read in
// turn. Every recorded move must be legal from the recorded start, and the
// games split off must lie inside the text.
#include "board/movegen.h"
#include "fuzz_util.h"
#include "pdn/pdn_read.h"

#include <memory>

using namespace corvane;

namespace {

void requireLegalRecord(const GameRecord& game) {
    Position board = game.start;
    fuzz::require(game.ply >= 0 && game.ply <= MaxGameMoves, "ply within the record");
    for (int i = 0; i < game.ply; ++i) {
        MoveList list;
        generateMoves(list, board);
        bool found = false;
        for (const Move m : list) found = found || m == game.moves[i];
        fuzz::require(found, "every recorded move is legal");
        makeMove(board, game.moves[i]);
    }
    fuzz::require(game.moves[game.ply] == NoMove, "the record ends with NoMove");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<GameRecord> game = std::make_unique<GameRecord>();
    const std::string_view text = fuzz::text(data, size);
    float result = -1;
    parsePdnGame(*game, text, &result);
    requireLegalRecord(*game);
    fuzz::require(result == -1 || result == 0 || result == 0.5f || result == 1, "result values");
    for (const std::string_view g : splitPdnGames(text)) {
        fuzz::require(g.data() >= text.data() && g.data() + g.size() <= text.data() + text.size(),
                      "a game lies inside the text");
        parsePdnGame(*game, g);
        requireLegalRecord(*game);
        isOtherGameType(g);
    }
    pdnGameType(text);
    return 0;
}
