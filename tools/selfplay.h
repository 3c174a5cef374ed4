// The pieces of the selfplay and rescore tools that are worth seeing from
// outside: their option records and argument readers, the self-play random
// generator and the evaluation statistics printout (the game loop and its
// endings are tools/engine_game.h, included here). The argument reading the tools share is
// tools/tool_args.h (included here).
#pragma once

#include "board/position.h"
#include "egdb/db_state.h"
#include "tools/engine_game.h"
#include "tools/tool_args.h"

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace corvane {

class Engine;

// The self-play random source: the 64-bit Mersenne Twister with its
// standard seeding, seeded with the user's seed.
class SelfplayRandom {
public:
    explicit SelfplayRandom(u64 seed) : generator_(seed) {}

    u64 next() { return generator_(); }
    // A move index: the next output modulo count (count >= 1).
    int index(int count) { return static_cast<int>(next() % static_cast<u64>(count)); }
    // An integer between a and b inclusive (a <= b): multiply the next output
    // by the range size, redraw while the low half of the product falls
    // below 2^64 mod size, and take the high half.
    i64 between(i64 a, i64 b);

private:
    std::mt19937_64 generator_;
};

struct SelfplayOptions {
    std::string output;
    int games = 1000;
    int depth = 10;
    double seconds = 0;  // above 0 it replaces the depth
    u64 seed = 1;
    int openingPliesMin = 4;
    int openingPliesMax = 6;
    int maxEval = 100;         // an opening is kept within +-maxEval
    bool threePly = false;     // start each game at a random one of the distinct 3-ply openings
    int bookPlies = 0;         // then follow the opening book for up to this many plies
    int randomMoveMin = -1;    // the ply range of the one random move; off when below 0
    int randomMoveMax = -1;
    int randomMoveMaxEval = 300;
    int hashMB = 32;
    std::string dbFolder;      // outside database folder, empty for none
    int adjudicateAt = 4;      // adjudicate with the database at this many pieces or fewer
    bool evalStats = false;
};

struct SelfplayArguments {
    ToolArguments status = ToolArguments::Ok;
    SelfplayOptions options;
    std::string unknownWord;  // with UnknownOption
    std::string problem;      // what was wrong (BadValue, and Usage when known)
};

inline constexpr const char* SelfplayUsage =
    "usage : selfplay <out.pdn> [--games N] [--depth D] [--seed S] [--three-ply] [--book-plies N] "
    "[--random-plies A B] [--max-eval E] "
    "[--random-move A B] [--random-move-max-eval E] [--hash MB] [--db DIR] [--adjudicate N] [--time T] "
    "[--eval-stats]  (--depth or --time, not both)";

// Reads the selfplay arguments; argv[0] is the tool word.
SelfplayArguments parseSelfplayArguments(int argc, const char* const* argv);

struct RescoreOptions {
    std::string output;
    std::vector<std::string> inputs;
    int depth = 20;
    double seconds = 0;
    int piecesMin = 7;  // only positions with piecesMin..piecesMax pieces are searched
    int piecesMax = 8;
    int part = 0;       // the games whose running index modulo partCount is part
    int partCount = 1;
    std::string dbFolder;
    int hashMB = 64;
    bool evalStats = false;
};

struct RescoreArguments {
    ToolArguments status = ToolArguments::Ok;
    RescoreOptions options;
    std::string unknownWord;
    std::string problem;
};

inline constexpr const char* RescoreUsage =
    "usage : rescore <out.pdn> <in.pdn> [more] [--depth D | --time T] [--pieces A B] [--part I N] [--db DIR] "
    "[--hash MB] [--eval-stats]";

// Reads the rescore arguments; argv[0] is the tool word.
RescoreArguments parseRescoreArguments(int argc, const char* const* argv);

// Prints the "evalstats" lines of the evaluation counters, with the names
// of the engine's nets.
void printEvalStatistics(const Engine& engine);

}  // namespace corvane
