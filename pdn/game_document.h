// What the window keeps of a game beyond its record: the tags (Event,
// Black, White, Date, ...), the comments that follow its moves and the
// result it was given. A pasted or loaded game brings them; copy and save
// write them back with the record, so nothing the game had is lost.
//
// Tags and comments are kept as they were written, however long (a
// comment's "}" is changed only where it would end the comment early when
// written back).
//
// The record may change after a game is loaded (moves taken back and
// others played). A comment or a move's annotation mark belongs to the move
// it was written after and stays only while the moves up to it are the
// loaded ones; the loaded
// result stays only while the whole game is unchanged. A game that has
// ended on the board (the side to move has no move) has that result
// whatever was loaded.
#pragma once

#include "board/game.h"
#include "pdn/annotation.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct GameTag {
    std::string name;
    std::string value;
};

struct MoveComment {
    int ply;  // index of the move the comment follows in the record
    std::string text;
};

// An annotation mark written on a move: "!", "?", "!!", "??", "!?" or "?!".
struct MarkedMove {
    int ply;  // index of the move in the record
    std::string mark;
};

struct GameDocument {
    std::vector<GameTag> tags;          // in the game's order, without FEN, SetUp and Result
    std::vector<MoveComment> comments;  // in the order of their moves
    std::vector<MarkedMove> marks;      // in the order of their moves
    std::vector<Move> loadedMoves;      // the moves the comments and the result were written for
    std::string loadedResult;           // "1-0", "0-1", "1/2-1/2" or "" (unknown)
};

// Reads the tags, the comments after moves and the result (its tag, or
// else the marker ending the move text) of one game text. loadedMoves are
// the moves of record, which the caller read from the same text.
GameDocument readGameDocument(std::string_view text, const GameRecord& record);

// A tag's value, "" when the game has none.
std::string tagValue(const GameDocument& document, std::string_view name);
// Sets a tag (added at the end when new); an empty value removes it.
void setTagValue(GameDocument& document, std::string_view name, std::string_view value);

// The moves of a record from its start to its last recorded move.
int recordLength(const GameRecord& record);

// The result the game has now: decided on the board when the side to move
// at the record's end has no move ("1-0" Red won, "0-1" White won), else
// the loaded result while the moves are the loaded ones, else "*".
std::string gameResult(const GameDocument& document, const GameRecord& record);

// The comment written after the move at ply, when it still applies.
std::optional<std::string> commentAfter(const GameDocument& document, const GameRecord& record, int ply);

// The whole game as PDN text (lines end with "\r\n"): the Event tag (the
// game's own, or "<title> game"), the game's other tags, a Result tag when
// the game had one or its result is known, SetUp and FEN unless it starts
// from the standard position, the numbered moves with their comments, and
// the result.
std::string writeGameText(const GameDocument& document, const GameRecord& record, std::string_view title);

// Whether the game holds anything a player would miss: moves, tags or
// comments (an analysis is comments).
bool hasWork(const GameDocument& document, const GameRecord& record);
// The unsaved-changes rule: the game holds work and its text differs from
// cleanText, the text it had when it was last saved or loaded ("" when no
// file holds it).
bool hasUnsavedWork(const GameDocument& document, const GameRecord& record, std::string_view cleanText,
                    std::string_view title);
// The window's title: the game's players and year ("Tinsley - Chinook,
// 1992"; else its event), the file it came from or went to, and the
// program's name, joined by dashes; "*" before it while it has unsaved
// changes.
std::string windowTitleText(const GameDocument& document, std::string_view fileName, bool unsaved,
                            std::string_view programName);

// Why a game text's FEN tag cannot be the game's start, or nullopt when it
// has none or it is a position that can be played.
std::optional<std::string> fenTagFault(std::string_view text);

// Replaces the analysis comments of the document by annotations (one per
// move of the record, from its first): each move gets one comment, its
// other words (without an earlier annotation at their end) and then the
// annotation; comments that no longer apply
// to the record's moves go, and the document's moves become the record's
// (its loaded result stays only when those were its moves).
void annotateDocument(GameDocument& document, const GameRecord& record, const std::vector<MoveAnnotation>& annotations);

}  // namespace corvane
