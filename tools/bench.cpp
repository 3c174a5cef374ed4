// bench [depth] [hashMB] [threads]: searches 19 fixed positions to a fixed
// depth, each from an empty table and cleared histories, and prints one row
// per position and the totals. With one thread the node counts are the
// engine's fingerprint.
#include "egdb/builtin_db.h"
#include "nn/load_nets.h"
#include "pdn/pdn_write.h"
#include "search/driver.h"
#include "search/engine.h"
#include "search/helpers.h"
#include "search/startup.h"
#include "tools/console.h"
#include "tools/program_version.h"
#include "tools/tool_args.h"
#include "tools/tool_engine.h"
#include "tools/tools.h"

#include <algorithm>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>

namespace corvane {
namespace {

constexpr const char* BenchUsage = "usage : bench [depth [hashMB [threads]]]";

constexpr const char* benchPositions[19] = {
    "B:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,9,10,11,12.",
    "B:W18,20,21,22,23,24,25,27,29,30,31,32:B1,2,4,5,6,7,8,9,11,12,14,16.",
    "W:W19,20,21,22,23,24,25,26,29,30,31,32:B2,3,4,5,6,8,9,10,11,12,14,15.",
    "B:W16,17,21,22,24,25,27,28,29,30,31,32:B1,2,3,4,5,7,8,9,10,11,14,20.",
    "W:W17,18,19,22,24,25,27,28,29,30,31,32:B1,3,4,5,6,8,9,10,11,12,13,15.",
    "B:W16,21,22,23,24,25,27,28,29:B1,4,5,8,9,10,13,14,15.",
    "W:W17,19,25,28,29,30,31,32:B4,5,7,9,10,12,15,20,23.",
    "B:W13,16,19,21,23,24,25,27,29,30:B4,6,7,8,9,10,12,14,15.",
    "W:W13,17,18,20,22,23,24,27,29,32:B3,5,6,8,9,10,11,12,15,16.",
    "B:W17,18,20,22,23,24,26,27,28,29:B4,5,7,9,10,11,12,15,16.",
    "W:WK5,23,24,25,26,27,28,29,31,32:B3,4,6,7,8,13,16,17,20.",
    "B:WK2,6,12,24,27,29,31:B3,5,17,20,21,K30.",
    "W:W13,14,20,21,24,28:B5,6,8,11,12,16,27.",
    "B:WK6,7,10,20,21,22,28:B1,5,8,11,12,K15.",
    "W:WK7,13,14,22,25,27,29:B1,5,12,15,20,28.",
    "B:WK3,6,13,20:B4,5,23,27.",
    "W:WK2,10,12,14:B3,5,23,K30,K32.",
    "B:WK2,8,12,14,32:B5,23,K25,K26.",
    "W:W7,11,14,K29:B12,16,K18,20.",
};

struct BenchTotals {
    unsigned long long nodes = 0, helperNodes = 0;
    double ms = 0;
};

// Searches bench position k (from 1) from an empty table and history and
// prints its line; false (said) when the position does not read.
bool benchPosition(Engine& engine, int k, int depth, BenchTotals& totals) {
    char fen[256];
    std::snprintf(fen, sizeof fen, "%s", benchPositions[k - 1]);
    Position root;
    if (!parseFen(fen, root)) {
        printMessage("Invalid bench position %d : %s\n", k, fen);
        return false;
    }
    engine.tt.clear();
    engine.clearAllHistory();
    engine.setPosition(root, true);
    engine.setLimits(depth, 1e9f);
    engine.clearStop();

    SearchThread& main = engine.mainThread;
    const i64 start = nowNs();
    const SearchResult result = searchPosition(engine, root);
    const double ms = static_cast<double>(nowNs() - start) / 1000000.0;
    const unsigned long long nodes = main.stats.nodes;
    const std::string move = result.move != NoMove ? moveText(result.move) : std::string();
    printMessage("%3d %11llu %11.1f %7.0f   %2d/%-2d  %5d  %s\n", k, nodes, ms,
                 static_cast<double>(nodes) / std::max(ms, 0.001), main.stats.depth, main.stats.selDepth,
                 result.score, move.c_str());
    flushMessages();
    totals.nodes += nodes;
    totals.ms += ms;
    totals.helperNodes += helperNodes(engine);
    return true;
}

}  // namespace

int runBench(int argc, char** argv) {
    attachConsole();

    // Up to three numbers: depth, hash size and threads, each a whole
    // number (anything else, or more words, is refused); depth and threads
    // are then brought within their limits, the hash must be at least 1 MB.
    int depth = 20, hashMB = 128, threads = 1;
    int* const numbers[3] = {&depth, &hashMB, &threads};
    bool accepted = argc <= 4;
    for (int i = 1; i < argc && accepted; ++i) accepted = readToolInt(argv[i], *numbers[i - 1]);
    if (!accepted || hashMB < 1) {
        printMessage("%s\n", BenchUsage);
        return 1;
    }
    depth = std::clamp(depth, 1, 64);
    threads = std::clamp(threads, 1, MaxThreads);

    const auto owned = std::make_unique<Engine>();
    Engine& engine = *owned;
    if (!setUpToolEngine(engine, "", hashMB, threads)) return 1;
    const std::string suffix =
        threads > 1 ? ", " + std::to_string(threads) + " threads (nodes : the main thread's)" : std::string();
    printMessage("%s bench : depth %d, hash %d MB, %d positions%s\n", ProgramTitle, depth, hashMB, 19,
                 suffix.c_str());
    printMessage("%s", engine.report().c_str());
    printMessage("  #       nodes    time(ms)    kN/s   depth   eval  best move\n");
    flushMessages();  // the report shows before the first search starts
    // The built-in tables finish decoding before the clock starts: the
    // times measure searching, not the start-up's background work.
    finishBuiltinDbLoad(engine.db);

    BenchTotals totals;
    for (int k = 1; k <= 19; ++k)
        if (!benchPosition(engine, k, depth, totals)) return 1;
    printMessage("\nNodes searched : %llu\n", totals.nodes);
    printMessage("Total time     : %.0f ms\n", totals.ms);
    printMessage("Speed          : %.0f kN/s\n", static_cast<double>(totals.nodes) / std::max(totals.ms, 0.001));
    if (threads > 1)
        printMessage("Helper threads : %llu nodes (all threads %.0f kN/s)\n", totals.helperNodes,
                     static_cast<double>(totals.helperNodes + totals.nodes) / std::max(totals.ms, 0.001));
    flushMessages();
    return 0;
}

}  // namespace corvane
