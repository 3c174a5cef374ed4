// The analyse tool's arguments: the same analysis as the window's Analyse
// Game over whole game collections.
#pragma once

#include "tools/tool_args.h"

#include <string>
#include <vector>

namespace corvane {

struct AnalyseOptions {
    std::string output;
    std::vector<std::string> inputs;
    int depth = 12;
    double seconds = 0;  // > 0: seconds per position instead of a depth
    int threads = 1;
    int part = 0;        // the part-th of partCount consecutive slices of the games
    int partCount = 1;
    int hashMB = 64;
    // On Dask (training/analyse.py): the scheduler's address, or the
    // processes of a local cluster.
    std::string scheduler;
    int clusterWorkers = 0;
};

struct AnalyseArguments {
    ToolArguments status = ToolArguments::Ok;
    AnalyseOptions options;
    std::string unknownWord;
    std::string problem;
};

inline constexpr const char* AnalyseUsage =
    "usage : analyse <out.pdn> <in.pdn> [more] [--time S | --depth D] [--threads T] [--part I N] [--hash MB] "
    "[--scheduler ADDRESS | --cluster W]";

// The command that runs the analysis on Dask instead: the Python driver
// (training/analyse.py) with the same games, limits and the executable.
std::vector<std::string> clusterCommand(const AnalyseOptions& options, const std::string& python,
                                        const std::string& driver, const std::string& executable);

// Reads the analyse arguments; argv[0] is the tool word.
AnalyseArguments parseAnalyseArguments(int argc, const char* const* argv);

// The games of a part: of count games split into partCount consecutive
// slices of (nearly) equal size, the part-th is [first, end). The parts'
// outputs put one after the other in part order are the whole run's.
struct GameSlice {
    long long first;
    long long end;
};
constexpr GameSlice gameSlice(long long count, int part, int partCount) {
    return {count * part / partCount, count * (part + 1) / partCount};
}

}  // namespace corvane
