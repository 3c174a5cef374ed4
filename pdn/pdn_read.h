// Reading PDN game text into game records.
//
// A game text holds tags ("[Event \"...\"]"), move text ("1. 11-15 23-19"),
// comments ("{eval 35}") and a result marker ("1-0"). The reader keeps what
// this program can use: the FEN tag (start position), the Result tag, the
// moves, and the evaluation noted in a comment after a move. Everything else
// is skipped. Text is read as single bytes; no input, however malformed,
// makes the reader allocate more than the record it fills.
//
// Move text: squares 1..32 separated by "-" (simple move) or "x" (capture,
// every landing square or just the start and end). A move is matched
// against the legal moves of the running board, so "x" on a simple move or
// an abbreviated multiple jump is accepted as long as some legal move fits.
#pragma once

#include "board/game.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Why a game text cannot be used. Every reader that skips a game says which
// of these it was; none is ever read as something else.
enum class PdnFault : unsigned char {
    None,
    IllegalMove,    // a move that is not legal where it stands
    Unclosed,       // a tag "[", comment "{" or variation "(" never closed
    BadFen,         // a FEN tag that does not read as a position
    TooLong,        // more moves than a game record holds (MaxGameMoves)
    OtherGameType,  // not 8x8 checkers at all (isOtherGameType)
};
inline constexpr int PdnFaultCount = 6;

// Reads one game into game: the start position (the standard one unless a
// FEN tag says otherwise) and the moves. Returns None when the text was read
// to its end or to a result marker; otherwise the fault, and the moves
// before it stay recorded (none after a bad FEN tag, whose game would
// otherwise start from the wrong position). *result is written only when a
// Result tag is read (1 for "1-0", 0 for "0-1", 0.5 for "1/2-1/2"). *why,
// when given, gets the FEN reader's reason for a bad FEN tag.
PdnFault readPdnGame(GameRecord& game, std::string_view text, float* result = nullptr,
                     std::string* why = nullptr);

// readPdnGame without the reason: true when the game reads without a fault.
inline bool parsePdnGame(GameRecord& game, std::string_view text, float* result = nullptr) {
    return readPdnGame(game, text, result) == PdnFault::None;
}

// One game of a multi-game file as the tools read it: OtherGameType for a
// game that is not 8x8 checkers, else what readPdnGame says.
PdnFault readGameOfFile(GameRecord& game, std::string_view gameText, float* result = nullptr);

// The fault as a clause after "game 3 ": "has an illegal move", "is longer
// than 2047 plies"...
const char* pdnFaultClause(PdnFault fault);

// The games a tool skipped, by fault.
struct PdnSkips {
    long long counts[PdnFaultCount] = {};
    void add(PdnFault fault) { ++counts[static_cast<int>(fault)]; }
    long long of(PdnFault fault) const { return counts[static_cast<int>(fault)]; }
    long long total() const;
};

// The words in the parentheses of a tool's "N skipped (...)": "illegal move"
// when nothing else was skipped (games of other types have their own line),
// the one reason when there is one, else each reason with its count: "1
// illegal move, 2 FEN tag that does not parse".
std::string skipReasons(const PdnSkips& skips);

// Finds the legal move of board that the squares describe (start square,
// then one or all landing squares), plays it on board and appends it to the
// record (moves past the record's capacity are played but not kept).
// Returns false when no legal move matches. With two squares, the first
// generated move from squares[0] whose last or first landing square is
// squares[1] wins; with more, the landing squares must match in full.
bool matchPdnMove(GameRecord& game, std::span<const int> squares, Position& board);

// Splits text holding many games into the game texts, by offsets into text
// (the views stay valid as long as text does). A game ends before the next
// tag that follows move text, or with a result marker ("1-0", "0-1",
// "1/2-1/2", "2-0", "0-2", "1-1", "*") written as a word of its own. A tag,
// comment or variation still open when a line begins with "[Event " ends
// there: the game it is in ends with it (its reader reports it Unclosed)
// and the next game starts on that line. An unclosed one that runs to the
// end of the text makes the rest one last (broken) game.
std::vector<std::string_view> splitPdnGames(std::string_view text);

// Where the tag, comment or variation that opens at text[at] ('[', '{' or
// '(') ends, as the reader and the splitter see it: the index after its
// closing bracket, or, when it is never closed, where the broken text stops
// (the start of a line that begins a new game, or the end of the text) with
// closed false.
std::size_t pdnBracketEnd(std::string_view text, std::size_t at, bool& closed);

// Whether the reader takes a token ("11-15", "12.11-15", "9x18x27") for a
// move to play; "11-15!", "12." and "1-0" are not.
bool isPdnMoveToken(std::string_view token);

// Reads the file whole and runs parsePdnGame on it. Returns false only when
// the file cannot be read; a game with an illegal move keeps the moves
// before it.
[[nodiscard]] bool loadPdnGame(GameRecord& game, const std::string& path);

// The number in the text's first GameType tag ([GameType "21"] gives 21),
// or 21 (8x8 checkers) when the text has none. Read like the C library's
// atol, saturating instead of overflowing.
long pdnGameType(std::string_view text);

// True when a game text is plainly not an 8x8 checkers game: its GameType
// tag names another game, or its moves are written in board coordinates
// ("c3-d4", "e3xc5", "d4:b6") as Russian and Czech draughts files do. The
// reader itself would skip such move text silently and "read" an empty
// game, so the multi-game readers set these games aside first.
bool isOtherGameType(std::string_view gameText);

// Reads a whole file into text (binary; the same bytes as text mode here).
// Returns false when it cannot be opened or read.
[[nodiscard]] bool readTextFile(const std::string& path, std::string& text);

}  // namespace corvane
