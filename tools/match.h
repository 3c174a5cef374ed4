// The match tool's pieces that are worth seeing from outside: its options
// and argument reader, the openings, the pairing of games, and the score
// and Elo arithmetic of the result line.
#pragma once

#include "board/move.h"
#include "board/position.h"
#include "tools/selfplay.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct MatchOptions {
    std::string netsA;          // a nets file, or "builtin"
    std::string netsB;
    int games = 0;              // 0: both colours of every opening
    int depth = 8;
    double seconds = 0;         // above 0 it replaces the depth
    std::string openingsFile;   // FEN lines or PDN games; empty: the three-ply openings
    int hashMB = 32;            // each player's transposition table
    int concurrency = 0;        // games played at once; 0: the machine's cores
    u64 seed = 0;               // 0: openings in order; else shuffled with this seed
    int part = 0;               // play only the pairs whose index modulo partCount is part
    int partCount = 1;
    std::string output;         // PDN file of every game; empty: none
    std::string bookA;          // an opening book file A plays book moves from; empty: none
    std::string bookB;
    int threadsA = 1;           // search threads of each player
    int threadsB = 1;
    double secondsA = 0;        // above 0: that player's own time a move, in place of --time
    double secondsB = 0;
};

// A player's time per move: its own when given, else the match's (0 when the
// match goes by depth).
inline double playerSeconds(const MatchOptions& o, bool playerA) {
    const double own = playerA ? o.secondsA : o.secondsB;
    return own > 0 ? own : o.seconds;
}

struct MatchArguments {
    ToolArguments status = ToolArguments::Ok;
    MatchOptions options;
    std::string unknownWord;
    std::string problem;
};

inline constexpr const char* MatchUsage =
    "usage : match <nets-A> <nets-B> [--games N] [--depth D | --time T] [--openings FILE] [--hash MB] "
    "[--concurrency C] [--seed S] [--part I N] [--out games.pdn] [--book-a FILE] [--book-b FILE] "
    "[--threads-a N] [--threads-b N] [--time-a T] [--time-b T]  (a nets argument is a nets file or builtin; "
    "--book-a/--book-b: that player plays book moves from an opening book file; --threads-a/--threads-b: "
    "that player's search threads, 1 by default; --time-a/--time-b: that player's seconds a move in place of "
    "--time, for time odds; --games 0 to 1000000, 0 for a pair of games per opening; --concurrency 0 to 256, "
    "0 for one worker per processor; --depth or --time, not both)";
inline constexpr const char* BuiltinNetsWord = "builtin";

// Reads the match arguments; argv[0] is the tool word.
MatchArguments parseMatchArguments(int argc, const char* const* argv);

// Every distinct position reached after exactly plies moves from the
// start, in the order a walk of the legal moves in generation order first
// reaches it (move orders that transpose give one opening), with the moves
// of that first walk to it.
struct OpeningLine {
    Position position;
    std::vector<Move> moves;
};
std::vector<OpeningLine> distinctOpeningLines(int plies);
// The positions of distinctOpeningLines.
std::vector<Position> distinctOpenings(int plies);

// Openings from a file's text: one FEN per line, or PDN games (the
// position after each game's moves); a UTF-8 byte-order mark before the
// text is skipped. Returns false with a reason when a line or game cannot
// be read, when it gives a position where a side has no piece or no move
// (the game would be over before it starts), or when there is none.
bool readOpenings(std::string_view text, std::vector<Position>& openings, std::string& error);

// The opening of each pair in play order: pairs = ceil(games / 2), or one
// pair per opening when games is 0; openings are reused in turn when there
// are more pairs than openings. A seed other than 0 shuffles the openings
// first (the self-play generator with that seed).
std::vector<int> pairOpenings(int openingCount, int games, u64 seed);

// The result of a match from A's side: score, Elo difference with the
// half-width of its 95% interval, and the likelihood of superiority.
// Elo uses the logistic model with the trinomial (win/draw/loss) variance
// of the score; LOS the normal approximation on wins and losses.
struct EloEstimate {
    double score;   // 0..1
    double elo;     // +-infinity at a score of 1 or 0
    double margin;  // half-width of the 95% interval; infinity when unbounded
    double los;     // 0..1
};
EloEstimate estimateElo(int wins, int draws, int losses);

// "A: +W =D -L  score P%  Elo E +- I  LOS L%".
std::string matchSummary(int wins, int draws, int losses);

}  // namespace corvane
