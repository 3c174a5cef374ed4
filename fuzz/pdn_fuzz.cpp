// PDN reading: the text as one game, and split into games each read in
// turn. Every recorded move must be legal from the recorded start, the
// games split off must lie inside the text in order without overlapping, a
// game with a bad FEN tag keeps no move, a game too long fills the record,
// and a game broken by an unclosed bracket ends at the end of the text or
// where a line begins the next game, so that the games after it are read
// (and, read as a game of its file, says that line cut it).
#include "board/movegen.h"
#include "fuzz_util.h"
#include "pdn/pdn_read.h"

#include <memory>

using namespace corvane;

namespace {

void requireFaultRecord(const GameRecord& game, PdnFault fault) {
    Position start;
    setStartPosition(start);
    if (fault == PdnFault::BadFen)
        fuzz::require(game.ply == 0 && game.start == start, "a bad FEN tag keeps nothing");
    if (fault == PdnFault::TooLong) fuzz::require(game.ply == MaxGameMoves, "a game too long filled the record");
}

bool startsGameLine(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text.starts_with("[Event ");
}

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
    requireFaultRecord(*game, readPdnGame(*game, text, &result));
    requireLegalRecord(*game);
    fuzz::require(result == -1 || result == 0 || result == 0.5f || result == 1, "result values");
    const char* previousEnd = text.data();
    for (const std::string_view g : splitPdnGames(text)) {
        fuzz::require(g.data() >= previousEnd && g.data() + g.size() <= text.data() + text.size(),
                      "games lie inside the text, in order");
        previousEnd = g.data() + g.size();
        const PdnFault fault = readPdnGame(*game, g);
        requireFaultRecord(*game, fault);
        requireLegalRecord(*game);
        const std::string_view rest = text.substr(static_cast<std::size_t>(previousEnd - text.data()));
        if (fault == PdnFault::Unclosed)
            fuzz::require(rest.empty() || startsGameLine(rest), "a broken game ends where the next one begins");
        // Read as a game of its file, a comment cut by the next game's
        // first line says so; nothing else changes.
        const PdnFault inFile = readGameOfFile(*game, g, nullptr, text);
        fuzz::require(inFile == fault || inFile == PdnFault::OtherGameType ||
                          (fault == PdnFault::Unclosed && inFile == PdnFault::GameLineInside && startsGameLine(rest)),
                      "a game of its file has the same fault, or names the line that cut it");
        isOtherGameType(g);
    }
    pdnGameType(text);
    const std::string problem = pdnTextProblem(text);
    fuzz::require(problem.empty() || problem == "it is empty" || problem == "it is not a PDN file" ||
                      problem.starts_with("UTF-16"),
                  "a text is PDN or says why not");
    return 0;
}
