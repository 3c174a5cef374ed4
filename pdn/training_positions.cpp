// Labelled positions from game files.
#include "pdn/training_positions.h"

#include "board/movegen.h"
#include "pdn/pdn_read.h"

#include <cmath>
#include <memory>

namespace corvane {

int readPdnPositions(std::span<const std::string> files, std::vector<TrainingPosition>& positions,
                     int* skipped, LabelBlend* blend, PdnSkips* reasons, StatusSink showStatus,
                     std::vector<UnreadFile>* unread) {
    int gamesRead = 0;
    PdnSkips skips;
    const auto game = std::make_unique<GameRecord>();
    std::string text, why;
    for (const std::string& file : files) {
        if (!readPdnFile(file, text, &why)) {
            if (unread) unread->push_back({file, why});
            continue;
        }
        for (const std::string_view gameText : splitPdnGames(text)) {
            float result = -1.0f;  // stays so for a game without a result
            if (const PdnFault fault = readGameOfFile(*game, gameText, &result, text); fault != PdnFault::None) {
                skips.add(fault);
                continue;
            }
            // Text between games with neither a move nor a tag (a footer,
            // a stray "*") is no game at all.
            if (game->ply == 0 && !pdnTextProblem(gameText).empty()) continue;
            // An unfinished game says nothing about who wins: a draw label
            // would teach the nets a result nobody saw. (A position without
            // moves, as in a file of openings, gives no label anyway.)
            if (game->ply > 0 && result != 0.0f && result != 0.5f && result != 1.0f) {
                skips.add(PdnFault::NoResult);
                continue;
            }
            ++gamesRead;
            Position board = game->start;
            for (int i = 0; i < game->ply; ++i) {
                makeMove(board, game->moves[i]);
                if (capturers(board, board.sideToMove) != 0) continue;
                if (board.blackCount + board.whiteCount < 5) continue;
                float target = result;
                if (blend && blend->weight < 1.0f && i + 1 < game->ply && game->evals[i + 1] != NoEval) {
                    const double e = game->evals[i + 1];
                    const double sigmoid = 1.0 / (1.0 + std::exp(-e / blend->scale));
                    target = static_cast<float>(blend->weight * result + (1.0 - blend->weight) * sigmoid);
                    ++blend->blendedCount;
                }
                positions.push_back({board, target});
            }
        }
    }
    const int gamesSkipped = static_cast<int>(skips.total());
    if (gamesSkipped > 0 && showStatus) {
        const std::string said = skipReasons(skips);
        showStatus("Skipped " + std::to_string(gamesSkipped) + " games " +
                   (said == "illegal move" ? "with an illegal move" : "(" + said + ")"));
    }
    if (skipped) *skipped = gamesSkipped;
    if (reasons) *reasons = skips;
    return gamesRead;
}

}  // namespace corvane
