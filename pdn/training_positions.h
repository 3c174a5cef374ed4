// Game files turned into labelled positions for net training and checking.
#pragma once

#include "board/position.h"
#include "pdn/pdn_read.h"

#include <span>
#include <string>
#include <vector>

namespace corvane {

// A position after a move of a game, with its target: 1 means a Black win,
// 0 a White win, 0.5 a draw (or a blend with the game's evaluations).
struct TrainingPosition {
    Position board;
    float target;
};

// How evaluation comments are blended into the targets: weight x result +
// (1 - weight) x 1 / (1 + exp(-eval / scale)). blendedCount counts the
// positions that got a blended target.
struct LabelBlend {
    float weight = 0.5f;
    float scale = 256.0f / 3.0f;
    i32 blendedCount = 0;
};

// Where a message for the user goes (the window's status line); null where
// there is none.
using StatusSink = void (*)(const std::string& text);

// A file a reader passed over, and why (readPdnFile's reason: "it does not
// exist", "it is not a PDN file", "larger than 64 MB"...).
struct UnreadFile {
    std::string file;
    std::string why;
    friend bool operator==(const UnreadFile&, const UnreadFile&) = default;
};

// Reads every game of every file (readPdnFile: a file that cannot be read,
// or holds no PDN at all, is passed over, and named in *unread when given)
// and appends one position per move: the position after the move, unless
// the side to move then has a capture or fewer than 5 pieces remain. The
// target is the game's result, from its Result tag or else from the marker
// ending its moves.
// Games that cannot be used (readGameOfFile: an illegal move, an unclosed
// comment, a bad FEN tag, too many moves, not 8x8 checkers; and a game
// with moves but without a result, "*" or none written, which no label
// fits) are skipped
// and counted in *skipped, and by reason in *reasons. When a game was
// skipped, "Skipped %d games (...)" with the reasons goes to showStatus.
// Returns the number of games read.
int readPdnPositions(std::span<const std::string> files, std::vector<TrainingPosition>& positions,
                     int* skipped = nullptr, LabelBlend* blend = nullptr, PdnSkips* reasons = nullptr,
                     StatusSink showStatus = nullptr, std::vector<UnreadFile>* unread = nullptr);

}  // namespace corvane
