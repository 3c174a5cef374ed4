// Paste acceptance: any clipboard text is accepted or refused with a
// message, and an accepted game's moves replay from its start.
#include "board/movegen.h"
#include "fuzz_util.h"
#include "pdn/paste.h"

#include <memory>

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::unique_ptr<GameRecord> scratch = std::make_unique<GameRecord>();
    const PasteVerdict verdict = checkPastedGame(*scratch, fuzz::text(data, size));
    fuzz::require(verdict.accepted == verdict.message.empty(), "a refusal has a message, an acceptance none");
    if (verdict.accepted) {
        Position board = scratch->start;
        for (int i = 0; i < scratch->ply; ++i) {
            MoveList list;
            generateMoves(list, board);
            bool found = false;
            for (const Move m : list) found = found || m == scratch->moves[i];
            fuzz::require(found, "an accepted game's moves are legal");
            makeMove(board, scratch->moves[i]);
        }
    }
    return 0;
}
