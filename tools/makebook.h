// The makebook tool's options and argument reader.
#pragma once

#include "tools/tool_args.h"

#include <string>
#include <vector>

namespace corvane {

struct MakeBookOptions {
    std::string output;               // the book file to write
    std::vector<std::string> inputs;  // PDN game files
    int plies = 16;                   // plies of each game that are counted
    int minGames = 5;                 // games a position needs to enter the book
    int checkDepth = 12;              // depth of the engine check; 0: no check
};

struct MakeBookArguments {
    ToolArguments status = ToolArguments::Ok;
    MakeBookOptions options;
    std::string unknownWord;
    std::string problem;
};

// Bounds of the options. A book deeper than the plies bound would not fit
// the book's pool anyway; the games bound keeps K a count of games.
inline constexpr int MaxBookPlies = 200;
inline constexpr int MaxBookMinGames = 1000000;

inline constexpr const char* MakeBookUsage =
    "usage : makebook <out.cvb> <games.pdn> [more] [--plies N] [--min-games K] [--check-depth D]  "
    "(N 1-200, default 16; K 1-1000000, default 5; D 0-64, default 12, 0 skips the engine check)";

// Reads the makebook arguments; argv[0] is the tool word.
MakeBookArguments parseMakeBookArguments(int argc, const char* const* argv);

// The value a position's games give it in the book: +1 for each White win,
// -1 for each Black win, clamped to +-99 (a bucket head valued above 99 is
// not saved).
inline constexpr int MaxMadeBookValue = 99;

}  // namespace corvane
