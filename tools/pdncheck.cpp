// pdncheck: reads every game of the named PDN files as the training tools
// would and reports how many were read, how many were rejected and how the
// positions they give divide by result. Exit code 1 when any game was
// rejected (a game without a result too: it gives no training position), a
// file could not be read or holds no PDN, or no game was read.
#include "pdn/training_positions.h"
#include "tools/console.h"
#include "tools/tool_args.h"
#include "tools/tools.h"

#include <cstdio>
#include <string>
#include <vector>

namespace corvane {

int runPdnCheck(int argc, char** argv) {
    attachConsole();
    const std::vector<std::string> files(argv + 1, argv + (argc > 1 ? argc : 1));
    if (files.empty()) {
        printMessage("usage : pdncheck <file.pdn> [more files]\n");
        return 1;
    }
    // A file that cannot be read (missing, a folder, a read error) is named
    // and the rest are still checked, but the run is not clean: a script
    // must not take a typo for a pass.
    std::vector<TrainingPosition> positions;
    int skipped = 0;
    PdnSkips reasons;
    std::vector<UnreadFile> unread;
    const int games = readPdnPositions(files, positions, &skipped, nullptr, &reasons, nullptr, &unread);
    for (const UnreadFile& file : unread)
        printMessage("Can't read %s : %s\n", shownFileName(file.file).c_str(), file.why.c_str());
    const long long otherGameTypes = reasons.of(PdnFault::OtherGameType);
    int blackWins = 0, whiteWins = 0, others = 0;
    for (const TrainingPosition& position : positions) {
        if (position.target == 1.0f)
            ++blackWins;
        else if (position.target == 0.0f)
            ++whiteWins;
        else
            ++others;
    }
    printMessage("%d games read, %s, %d training positions\n", games, skippedText(reasons).c_str(),
                 static_cast<int>(positions.size()));
    printMessage("positions labelled 1-0 : %d, 0-1 : %d, 1/2-1/2 : %d\n", blackWins, whiteWins, others);
    if (otherGameTypes > 0)
        printMessage("%lld of the skipped games are not 8x8 checkers (another GameType, or moves in board "
                     "coordinates)\n",
                     otherGameTypes);
    flushMessages();
    return skipped > 0 || games == 0 || !unread.empty() ? 1 : 0;
}

}  // namespace corvane
