// Labelled positions from game files.
#include "pdn/training_positions.h"

#include "board/movegen.h"
#include "pdn/pdn_read.h"

#include <cmath>
#include <memory>

namespace corvane {

int readPdnPositions(std::span<const std::string> files, std::vector<TrainingPosition>& positions,
                     int* skipped, LabelBlend* blend, int* otherGameTypes, StatusSink showStatus) {
    int gamesRead = 0;
    int gamesSkipped = 0;
    int gamesOfOtherTypes = 0;
    const auto game = std::make_unique<GameRecord>();
    std::string text;
    for (const std::string& file : files) {
        if (!readTextFile(file, text)) continue;
        for (const std::string_view gameText : splitPdnGames(text)) {
            if (isOtherGameType(gameText)) {
                ++gamesSkipped;
                ++gamesOfOtherTypes;
                continue;
            }
            float result = 0.5f;
            if (!parsePdnGame(*game, gameText, &result)) {
                ++gamesSkipped;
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
    if (gamesSkipped > 0 && showStatus)
        showStatus("Skipped " + std::to_string(gamesSkipped) + " games with an illegal move");
    if (skipped) *skipped = gamesSkipped;
    if (otherGameTypes) *otherGameTypes = gamesOfOtherTypes;
    return gamesRead;
}

}  // namespace corvane
