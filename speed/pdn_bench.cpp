// PDN reading speed: the stages pdncheck goes through, over game files, and
// the index the game chooser lists them from.
//   pdn_bench [file.pdn ...]   (default: the shared Open Checkers Archive)
#include "pdn/pdn_index.h"
#include "pdn/pdn_read.h"
#include "pdn/training_positions.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// The steady clock is used because it never goes back when the system time is changed; the
// duration of double keeps fractions of a second.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files(argv + 1, argv + argc);
    // With no arguments the range argv + 1 to argv + argc is empty. The directory macro must be a
    // string literal, as it is joined to the path at compile time.
    if (files.empty()) files.push_back(CORVANE_SHARED_DATA_DIR "/pdn/OCA_2.0.pdn");

    auto game = std::make_unique<GameRecord>();
    for (const std::string& file : files) {
        auto t0 = std::chrono::steady_clock::now();
        std::string text;
        if (!readTextFile(file, text)) {
            std::printf("%s : cannot be read\n", file.c_str());
            // The name stays in files, so readPdnPositions below is still given it.
            continue;
        }
        const double readSeconds = secondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        const auto games = splitPdnGames(text);
        const double splitSeconds = secondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        // Indexing starts again from the whole text, not from the games split above, so its time
        // stands alone.
        const auto index = indexPdnGames(text);
        const double indexSeconds = secondsSince(t0);
        std::printf("%s : %zu games indexed (tags, move counts, faults) in %.3f s\n", file.c_str(), index.size(),
                    indexSeconds);
        // Restarted after the printing, so that output is not counted as parsing.
        t0 = std::chrono::steady_clock::now();
        long plies = 0;
        int legal = 0;
        for (std::string_view g : games) {
            legal += parsePdnGame(*game, g) ? 1 : 0;
            // Added whether or not the parse succeeded, just as the clock covers failed parses
            // too.
            plies += game->ply;
        }
        const double parseSeconds = secondsSince(t0);
        std::printf("%s : %.1f MB read in %.3f s, %zu games split in %.3f s, %d legal games with %ld plies "
                    "parsed in %.3f s (%.1f M plies/s)\n",
                    file.c_str(), text.size() / 1e6, readSeconds, games.size(), splitSeconds, legal, plies,
                    parseSeconds, plies / parseSeconds / 1e6);
    }

    // This pass takes file names, not the texts held above, and gives one time for all the files
    // together.
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<TrainingPosition> positions;
    int skipped = 0;
    const int read = readPdnPositions(files, positions, &skipped);
    std::printf("readPdnPositions : %d games read, %d skipped, %zu positions in %.3f s\n", read, skipped,
                positions.size(), secondsSince(t0));
    return 0;
}
