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

#include <cstddef>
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
    GameLineInside,  // a comment or variation still open where a line starts with "[Event "
    AmbiguousMove,   // "from-to" or "fromxto" that fits more than one legal move
    UnreadableMove,  // a move with text after it that is not an annotation ("11-15!!!", "11-15+")
    NoResult,        // training data only: the game has no result ("*", or none written)
};
inline constexpr int PdnFaultCount = 10;

// State shared by the bracket scans of one walk over a text (see
// pdnBracketEnd). Each walk starts with a fresh one.
struct PdnScan {
    std::size_t flatBefore = 0;  // no comment opening before this offset nests
};

// Reads one game into game: the start position (the standard one unless a
// FEN tag says otherwise) and the moves. Returns None when the text was read
// to its end or to a result marker; otherwise the fault, and the moves
// before it stay recorded (none after a bad FEN tag, whose game would
// otherwise start from the wrong position). *result gets the game's result
// (1 for "1-0" or "2-0", 0 for "0-1" or "0-2", 0.5 for "1/2-1/2" or "1-1")
// from its Result tag, or, when no Result tag gives one, from the marker
// that ends the move text; it is left as it was when the game has neither
// (an unfinished game, "*"), so a caller presets the value it means by
// "unknown". *why, when given, gets the FEN reader's reason for a bad FEN
// tag.
//
// A move may carry one of the annotation marks "!", "?", "!!", "??", "!?",
// "?!" ("28-24!!"); the move is played and the mark is the window's to
// keep. A move followed by anything else is UnreadableMove: a move is never
// dropped without a word.
PdnFault readPdnGame(GameRecord& game, std::string_view text, float* result = nullptr,
                     std::string* why = nullptr);

// readPdnGame without the reason: true when the game reads without a fault.
inline bool parsePdnGame(GameRecord& game, std::string_view text, float* result = nullptr) {
    return readPdnGame(game, text, result) == PdnFault::None;
}

// One game of a multi-game file as the tools read it: OtherGameType for a
// game that is not 8x8 checkers, else what readPdnGame says. fileText, when
// given, is the whole text gameText was split from: a game cut off by the
// splitter because a line starting with "[Event " came inside a comment is
// then GameLineInside rather than Unclosed (the game text alone ends
// before that line).
PdnFault readGameOfFile(GameRecord& game, std::string_view gameText, float* result = nullptr,
                        std::string_view fileText = {});

// Whether gameText, a view into fileText, is followed there by a line that
// starts a new game.
bool followedByGameLine(std::string_view fileText, std::string_view gameText);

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

// The words in the parentheses of a tool's "N skipped (...)": "" when
// nothing was skipped, the one reason when there is one ("not 8x8
// checkers"), else each reason with its count, so that they add up to the
// total: "1 illegal move, 2 FEN tag that does not parse".
std::string skipReasons(const PdnSkips& skips);

// "N skipped", with the reasons in parentheses when there are any: "0
// skipped", "13 skipped (not 8x8 checkers)".
std::string skippedText(const PdnSkips& skips);

enum class PdnMoveMatch : unsigned char { Played, NoMatch, Ambiguous };

// Finds the legal move of board that the squares describe (start square,
// then one or all landing squares), plays it on board and appends it to the
// record (moves past the record's capacity are played but not kept). With
// more than two squares the landing squares must match in full. Two squares
// name the move from the first that ends on the second ("2x11" is the
// capture that ends on 11, not one that passes through it); only when no
// move ends there, the one whose first landing it is ("9x18" for 9x18x27).
// Two moves that fit and capture different pieces are Ambiguous, and
// nothing is played.
PdnMoveMatch playPdnMove(GameRecord& game, std::span<const int> squares, Position& board);
inline bool matchPdnMove(GameRecord& game, std::span<const int> squares, Position& board) {
    return playPdnMove(game, squares, board) == PdnMoveMatch::Played;
}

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
// closed false. A tag's quoted value may hold ']'; a comment may hold
// balanced braces. scan carries what one forward walk over text has learnt
// (pass the same one for the whole walk; without it each call starts
// afresh).
// atGameLine (when given) tells whether an unclosed one stopped at a line
// that begins a new game.
std::size_t pdnBracketEnd(std::string_view text, std::size_t at, bool& closed, PdnScan* scan = nullptr,
                          bool* atGameLine = nullptr);

// Whether the reader takes a token ("11-15", "12.11-15", "9x18x27",
// "28-24!!") for a move to play; "12." and "1-0" are not. A token that
// starts as a move and goes on with text the reader does not understand
// ("11-15!!!") is a move too: the reader refuses its game.
bool isPdnMoveToken(std::string_view token);

// Whether a move token goes on with text that is not an annotation mark.
bool isUnreadablePdnMove(std::string_view token);

// Both at once, for a walk over many tokens: no move, a move, or a move the
// reader refuses for the text after it.
enum class PdnToken : unsigned char { NotMove, PlayableMove, UnreadableMove };
PdnToken pdnTokenKind(std::string_view token);

// The annotation mark after a move token ("!!" of "28-24!!"), "" for none.
std::string_view pdnMoveMark(std::string_view token);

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

// The most a text file the program reads games or positions from may hold.
inline constexpr std::size_t MaxTextFileBytes = std::size_t(64) << 20;

// Reads a whole file of at most maxBytes into text (binary; the same bytes
// as text mode here) and drops a UTF-8 byte-order mark at its start.
// Returns false when it cannot be read, and *why (when given) says why, to
// follow the file's name and " : ": "it does not exist", "it is a folder",
// "larger than 64 MB", "a pipe or device that sent nothing", "UTF-16 is not
// supported (...)"... A pipe or a device is read as it comes, up to the same
// limit, and never waits for a writer that does not come (opening a FIFO
// without one would block for ever). The window keeps the default limit;
// the console tools, which read whole generations of self-play games, pass
// their own.
[[nodiscard]] bool readTextFile(const std::string& path, std::string& text, std::string* why = nullptr,
                                std::size_t maxBytes = MaxTextFileBytes);

// Why path cannot be read as a text file, found without reading it and
// without waiting for a FIFO's writer (the reasons of readTextFile); "" when
// it can be opened. Tools check their inputs with it before they touch any
// output.
std::string textFileProblem(const std::string& path);

// Why text cannot be a file of PDN games, or "" when it can be: "UTF-16 is
// not supported" for UTF-16 text, "it is not a PDN file" when it holds
// neither a move nor a readable tag ([Name "value"]).
std::string pdnTextProblem(std::string_view text);

// readTextFile, then pdnTextProblem: the file of games the tools read. An
// empty (or blank) file is read: it holds no game, which each tool reports
// in its own words.
[[nodiscard]] bool readPdnFile(const std::string& path, std::string& text, std::string* why = nullptr,
                               std::size_t maxBytes = MaxTextFileBytes);

}  // namespace corvane
