// Making and checking the Trice distance-to-win files (egdb/trice.h) here.
//
// makeDtwFiles solves every material of up to N pieces by retrograde
// analysis and writes its files; checkDtwFiles verifies a folder of files by
// a one-ply lookahead over every entry. Both print progress lines through a
// callback and return whether they succeeded.
//
// Values: 254 draw, n < 254 a win (n odd) or a loss (n even) for the side
// to move in n plies to the end of the game (the side that cannot move, or
// has no piece, has lost; captures are compulsory; a man that crowns ends
// the move). 255 means no answer: a win or loss longer than 253 plies, or a
// position whose outcome hangs on such a one.
#pragma once

#include "egdb/trice.h"

#include <atomic>
#include <cstdarg>
#include <functional>
#include <string>
#include <vector>

namespace corvane {

inline constexpr int DtwDraw = 254;
inline constexpr int DtwUnknown = 255;
// The record of the files a run finished, beside them in the folder.
inline constexpr const char* DtwManifestName = "makedtw.sums";

// Output of the two runs: one printf-style line at a time.
using DtwPrinter = std::function<void(const std::string& line)>;

struct DtwRunOptions {
    std::string folder;
    int pieces = 6;   // materials with at most this many pieces (2..6)
    int threads = 1;  // worker threads (1..64)
    DtwPrinter print;
    // Set from outside (a signal) to stop at the next safe point.
    const std::atomic<bool>* stop = nullptr;
    // The longest distance a byte holds (odd); longer ones get 255. Only the
    // tests lower it, to reach that case with few pieces.
    int longest = 253;
};

// Per piece count: what the files of that count hold.
struct DtwTotals {
    u64 positions = 0, wins = 0, losses = 0, draws = 0, unknown = 0;
    int longestWin = 0;  // plies; 0 when there is no win
    int longestLoss = 0;
};

struct DtwRunReport {
    DtwTotals byPieces[7];
    int filesMade = 0, filesKept = 0;
    double seconds = 0;
    u64 solvedPositions = 0;  // positions of the files made in this run
};

// Writes the files of every material with at most options.pieces pieces to
// options.folder; files a previous run finished (listed with their size and
// checksum in the manifest) are kept and read back instead. Refuses a
// folder that holds a file of the set that no run of ours finished.
bool makeDtwFiles(const DtwRunOptions& options, DtwRunReport& report);

struct DtwCheckReport {
    u64 checked = 0;
    u64 disagreements = 0;
    u64 listProblems = 0;  // files the checksum list does not vouch for, or the list unreadable
    int pieces = 0;        // largest piece count checked
};

// Checks every file of the materials with at most as many pieces as the
// largest file present, or options.pieces when that is smaller (every
// smaller file must be there): each value
// equals the best outcome over the position's moves read from the files.
// Prints the first few disagreements; false on any, on missing files, and
// when makedtw's checksum list beside them does not vouch for a file (the
// engine's rules, readTriceSet).
bool checkDtwFiles(const DtwRunOptions& options, DtwCheckReport& report);

// Visits every legal placement of a file's material in the order of its
// entries (entry 0 first).
void forEachTricePlacement(int file, const std::function<void(const TricePlacement&)>& visit);

// The position of a placement, White to move (normalised squares are then
// the board's own squares).
Position tricePlacementPosition(const TricePlacement& placement);

// The materials in an order where every capture or crowning leads into a
// material earlier in the list: file numbers, both of a colour-swapped pair
// next to each other (a material whose sides are alike appears once).
std::vector<int> dtwSolveOrder(int pieces);

// Checksum of a file's bytes as the manifest records it.
u64 dtwChecksum(const u8* data, u64 size);

std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace corvane
