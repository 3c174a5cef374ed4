// Writing games as PDN text: the move notation, the transcript the window
// saves and copies, and the self-play format with evaluation comments.
//
// The writers take the program's title ("Corvane Checkers 2.4") from their
// caller, which owns it.
#pragma once

#include "board/game.h"

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// One move of a self-played or rescored game as the PDN writer receives it:
// the search's result for a searched move, zeros besides the move for a
// random one.
struct PdnMoveEntry {
    Move move;
    u8 hasEval;      // 1 when evaluation, depth and selDepth are meaningful
    i32 evaluation;  // search score from Black's view
    i32 depth;       // nominal depth; 0 for an evaluation taken from a file
    i32 selDepth;    // selective depth
};

// "11-15" for a simple move, "9x18" for a single jump, "9x18x27" for a
// multiple jump (every landing square in turn).
std::string formatPdnMove(Move move);
// The short text of a move: "11-15", or "22x15" for a capture (start and
// final landing square), as the progress text and the annotations show it.
std::string moveText(Move move);

// The transcript: an Event tag, SetUp and FEN tags unless the game starts
// from the standard position, the numbered moves (a line break after every
// 12th move) and "*". Lines end with "\r\n".
std::string buildPdnTranscript(const GameRecord& game, std::string_view title);

// Writes the transcript to path, replacing the file (writeWholeFile: a
// failed save never leaves a cut-off game behind). Returns false when the
// file cannot be written.
[[nodiscard]] bool savePdnGame(const GameRecord& game, const std::string& path, std::string_view title);

// The text of one self-play game: tags (Event, Black, White, Result, Round,
// Termination, SetUp, FEN of start), then the entries from startIndex on,
// numbered from 1, each with "{eval E, depth D/S} " or "{eval E} " when it
// carries an evaluation, six moves to a line, then the result and a blank
// line.
std::string formatSelfplayGame(int round, std::string_view eventSuffix,
                               std::span<const PdnMoveEntry> entries, const Position& start,
                               int startIndex, std::string_view result,
                               std::string_view termination, std::string_view title);

// The tags of a game played by the engine (self-play, rescore, match).
struct EngineGameTags {
    std::string_view event;
    std::string_view black;  // the players' names
    std::string_view white;
    std::string_view result;
    int round;
    std::string_view termination;
};

// The text of a game played by the engine, in the self-play format above
// with the given tags.
std::string formatEngineGame(const EngineGameTags& tags, std::span<const PdnMoveEntry> entries,
                             const Position& start, int startIndex);

// Appends formatSelfplayGame's text to an open output file in one write.
// Returns false when not all of it could be written (the caller's flush and
// close report failures of the buffered part).
[[nodiscard]] bool writeSelfplayGame(std::FILE* out, int round, std::string_view eventSuffix,
                       std::span<const PdnMoveEntry> entries, const Position& start,
                       int startIndex, std::string_view result, std::string_view termination,
                       std::string_view title);

}  // namespace corvane
