// The PDN reader: one game into a record, many games split by offsets.
#include "pdn/pdn_read.h"

#include "base/file.h"
#include "board/move_path.h"
#include "board/movegen.h"
#include "pdn/game_result.h"
#include "pdn/pdn_lexer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace corvane {
namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Whether a line that starts a new game ("[Event ...", blanks allowed
// before it) begins at text[i].
bool gameLineAt(std::string_view text, std::size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return text.substr(i).starts_with("[Event ");
}

// Where the tag, comment or variation opening at text[i] ('[', '{' or '(')
// ends. closed: end is the index after its closing bracket. Not closed: end
// is where the broken text stops, the start of a line that begins a new
// game (atGameLine) or the end of the text, so that one missing bracket
// never swallows the games after it.
//
// A tag ends at the first ']' outside its quoted value, so a value may hold
// ']' ([Event "Open [A]"]); a value whose closing quote is missing ends at
// the end of its line, and then the last ']' on that line inside it closes
// the tag, as it was meant to.
//
// Comments do not nest in PDN, but one that quotes braced text ("{as {sic}
// said}") is read whole: a '{' inside a comment opens a pair of its own
// when the braces balance before the text stops; when they do not, the
// comment ends at its first '}' as the standard says. A failed balance
// scan is remembered in scan (the text up to where it stopped holds no
// balanced nesting), so that no text is scanned twice over and any input
// is read in linear time.
//
// Variations nest and may hold comments.
struct Closing {
    std::size_t end;
    bool closed;
    bool atGameLine = false;
};

Closing closeTag(std::string_view text, std::size_t i) {
    bool quoted = false;
    std::size_t lastInQuote = std::string_view::npos;  // a ']' inside the open quote
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        const char c = text[j];
        if (c == '\n') {
            if (quoted && lastInQuote != std::string_view::npos) return {lastInQuote + 1, true};
            quoted = false;
            if (gameLineAt(text, j + 1)) return {j + 1, false, true};
            continue;
        }
        if (quoted) {
            if (c == '\\' && j + 1 < text.size() && text[j + 1] != '\n') {
                ++j;
            } else if (c == '"') {
                quoted = false;
            } else if (c == ']') {
                lastInQuote = j;
            }
            continue;
        }
        if (c == ']') return {j + 1, true};
        if (c == '"') {
            quoted = true;
            lastInQuote = std::string_view::npos;
        }
    }
    if (quoted && lastInQuote != std::string_view::npos) return {lastInQuote + 1, true};
    return {text.size(), false};
}

Closing closeComment(std::string_view text, std::size_t i, PdnScan& scan) {
    std::size_t firstClose = std::string_view::npos;
    bool nested = false;
    int depth = 1;
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        const char c = text[j];
        if (c == '\n' && gameLineAt(text, j + 1)) {
            if (firstClose != std::string_view::npos) {
                scan.flatBefore = j;
                return {firstClose + 1, true};
            }
            return {j + 1, false, true};
        }
        if (c == '{') {
            if (firstClose == std::string_view::npos && j >= scan.flatBefore) nested = true;
            ++depth;
        } else if (c == '}') {
            if (firstClose == std::string_view::npos) {
                firstClose = j;
                if (!nested) return {j + 1, true};
            }
            if (--depth == 0) return {j + 1, true};
        }
    }
    if (firstClose != std::string_view::npos) {
        scan.flatBefore = text.size();
        return {firstClose + 1, true};
    }
    return {text.size(), false};
}

Closing closeBracket(std::string_view text, std::size_t i, PdnScan& scan) {
    const char open = text[i];
    if (open == '[') return closeTag(text, i);
    if (open == '{') return closeComment(text, i, scan);
    int depth = 1;
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        const char c = text[j];
        if (c == '\n' && gameLineAt(text, j + 1)) return {j + 1, false, true};
        if (c == '{') {
            const Closing inner = closeComment(text, j, scan);
            if (!inner.closed) return inner;
            j = inner.end - 1;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return {j + 1, true};
        }
    }
    return {text.size(), false};
}

// The markers of a finished game, the two-point ones ("2-0") with them;
// "1/2-1/2" first, as a tag value is read by its start.
constexpr std::string_view resultMarkers[] = {"1/2-1/2", "1-0", "0-1", "2-0", "0-2", "1-1"};


// Reads a decimal integer at text[i] like strtol: leading white space, an
// optional sign, digits. The magnitude saturates at limit, so absurdly long
// numbers cannot overflow. Returns false when no digit follows.
bool readDecimal(std::string_view text, std::size_t i, i64 limit, i64& value) {
    while (i < text.size() && isWhiteSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !isDigit(text[i])) return false;
    i64 magnitude = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        if (magnitude < limit) magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) magnitude = limit;
    value = negative ? -magnitude : magnitude;
    return true;
}

constexpr std::size_t MaxFenLength = 511;

// The value of a result ("1-0" or "2-0" 1, "0-1" or "0-2" 0, "1/2-1/2" or
// "1-1" 0.5) at the start of text, -1 for none.
float resultValue(std::string_view text, bool wholeText) {
    for (const std::string_view marker : resultMarkers)
        if (wholeText ? text == marker : text.starts_with(marker)) return resultLabel(*readResult(marker));
    return -1.0f;
}

// Reads a tag; false for a FEN tag that does not read as a position. A
// Result tag's value goes to tagResult.
bool readTag(GameRecord& game, Position& board, std::string_view tag, float& tagResult, std::string* why) {
    if (tag.size() > 4 && tag.starts_with("FEN \"")) {
        std::string_view fen = tag.substr(5);
        fen = fen.substr(0, fen.find('"'));
        game.ply = 0;
        game.moves[0] = NoMove;
        if (fen.size() > MaxFenLength) {
            if (why) *why = "it is longer than " + std::to_string(MaxFenLength) + " characters";
            return false;
        }
        if (!parseFen(fen, game.start, why)) return false;
        board = game.start;
    } else if (tag.size() > 7 && tag.starts_with("Result \"")) {
        if (const float value = resultValue(tag.substr(8), false); value >= 0) tagResult = value;
    }
    return true;
}

// "{eval 35, depth 12/20}" after a move notes its evaluation.
void readComment(GameRecord& game, std::string_view comment) {
    if (comment.size() <= 4 || game.ply < 1) return;
    const std::size_t at = comment.find("eval ");
    if (at == std::string_view::npos) return;
    i64 value = 0;
    if (!readDecimal(comment, at + 5, 1'000'000, value)) return;
    if (value > 32000) value = 32000;
    if (value < -32000) value = -32000;
    game.evals[game.ply - 1] = static_cast<i16>(value);
}

// No legal path has more squares than this; a longer token cannot match.
constexpr int MaxTokenSquares = 24;

// Ignored: no move at all ("12.", "12...", "e4"); Move: squares to play,
// perhaps with an annotation mark; Unreadable: a move followed by text that
// is not a mark ("11-15!!!", "8-11Red"); TooLong: more squares than a path.
enum class TokenKind { Ignored, Move, Unreadable, TooLong };

constexpr bool isMarkCharacter(char c) { return c == '!' || c == '?'; }

// The standard annotation marks a move may carry.
bool isMoveMark(std::string_view mark) {
    return mark == "!" || mark == "?" || mark == "!!" || mark == "??" || mark == "!?" || mark == "?!";
}

// The token without its move number: "12.11-15" and "12...11-15" give
// "11-15", "12." gives "".
std::string_view withoutMoveNumber(std::string_view token) {
    const std::size_t dot = token.find('.');
    if (dot == std::string_view::npos) return token;
    token.remove_prefix(dot);
    while (!token.empty() && token.front() == '.') token.remove_prefix(1);
    return token;
}

// Reads the squares of a move token ("11-15", "12.11-15", "9x18x27",
// "28-24!!"); mark gets the annotation mark.
TokenKind readMoveToken(std::string_view token, int (&squares)[MaxTokenSquares], int& count, std::string_view& mark) {
    token = withoutMoveNumber(token);
    count = 0;
    mark = {};
    int numbers = 0;
    std::size_t i = 0;
    while (i < token.size()) {
        const char c = token[i];
        if (isDigit(c)) {
            int value = 0;
            for (; i < token.size() && isDigit(token[i]); ++i)
                if (value < 1000) value = value * 10 + (token[i] - '0');
            if (count < MaxTokenSquares) squares[count++] = value;
            ++numbers;
        } else if (c == '-' || c == 'x') {
            ++i;
        } else {
            break;
        }
    }
    if (numbers < 2) return TokenKind::Ignored;  // a move number, "12.e4", "5-"
    if (i < token.size()) {
        std::size_t end = i;
        while (end < token.size() && isMarkCharacter(token[end])) ++end;
        if (end != token.size() || !isMoveMark(token.substr(i))) return TokenKind::Unreadable;
        mark = token.substr(i);
    }
    return numbers > MaxTokenSquares ? TokenKind::TooLong : TokenKind::Move;
}

// The squares a capture takes, as a set, to tell two moves that fit one
// abbreviated text apart.
u32 capturedSet(const MovePath& path) {
    u32 set = 0;
    for (int j = 0; j < path.jumps; ++j) set |= squareBit[path.captured[j]];
    return set;
}

bool isReadableTagStart(std::string_view inside) {
    std::size_t i = 0;
    while (i < inside.size() && (inside[i] == ' ' || inside[i] == '\t')) ++i;
    const std::size_t name = i;
    while (i < inside.size() && (isDigit(inside[i]) || inside[i] == '_' || (inside[i] >= 'A' && inside[i] <= 'Z') ||
                                 (inside[i] >= 'a' && inside[i] <= 'z')))
        ++i;
    if (i == name) return false;
    while (i < inside.size() && (inside[i] == ' ' || inside[i] == '\t')) ++i;
    return i < inside.size() && inside[i] == '"';
}

constexpr const char* Utf16Refusal = "UTF-16 is not supported (save it as UTF-8 or ASCII)";

// UTF-16 text: a byte-order mark, or text whose every other byte is zero.
bool looksLikeUtf16(std::string_view text) {
    if (text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff")) return true;
    const std::size_t n = std::min<std::size_t>(text.size() & ~std::size_t(1), 512);
    if (n < 4) return false;
    int zeros[2] = {0, 0};
    for (std::size_t i = 0; i < n; ++i) zeros[i & 1] += text[i] == '\0';
    const int pairs = static_cast<int>(n / 2);
    return (zeros[0] == pairs && zeros[1] < pairs) || (zeros[1] == pairs && zeros[0] < pairs);
}

}  // namespace

PdnMoveMatch playPdnMove(GameRecord& game, std::span<const int> squares, Position& board) {
    if (squares.size() < 2) return PdnMoveMatch::NoMatch;
    for (int square : squares)
        if (square < 1 || square > 32) return PdnMoveMatch::NoMatch;
    const int from = squareToBit(squares[0]);
    const std::size_t k = squares.size() - 1;
    MoveList list;
    generateMoves(list, board);
    const auto play = [&](Move move) {
        makeMove(board, move);
        game.append(move);
        return PdnMoveMatch::Played;
    };
    if (k > 1) {
        // Every landing square written: one path at most fits.
        for (const Move move : list) {
            if (moveFrom(move) != from) continue;
            const MovePath path = pathOf(move);
            bool matches = static_cast<std::size_t>(path.landingCount()) == k;
            for (std::size_t i = 0; matches && i < k; ++i) matches = squares[i + 1] == bitToSquare(path.landings[i]);
            if (matches) return play(move);
        }
        return PdnMoveMatch::NoMatch;
    }
    // From and to. Without a capture on the board only one simple move goes
    // from a square to a square.
    if (list.captureCount == 0) {
        const int to = squareToBit(squares[1]);
        for (const Move move : list)
            if (moveFrom(move) == from && moveTo(move) == to) return play(move);
        return PdnMoveMatch::NoMatch;
    }
    // A capture: the one that ends there; only when none does, the one that
    // first lands there. Two that fit and do not capture the same pieces
    // leave the text ambiguous.
    for (const bool byLastLanding : {true, false}) {
        Move found = NoMove;
        u32 foundCaptures = 0;
        int foundTo = 0;
        for (const Move move : list) {
            if (moveFrom(move) != from) continue;
            const MovePath path = pathOf(move);
            if (squares[1] != bitToSquare(byLastLanding ? path.to() : path.landings[0])) continue;
            if (found == NoMove) {
                found = move;
                foundCaptures = capturedSet(path);
                foundTo = path.to();
            } else if (capturedSet(path) != foundCaptures || path.to() != foundTo) {
                return PdnMoveMatch::Ambiguous;
            }
        }
        if (found != NoMove) return play(found);
    }
    return PdnMoveMatch::NoMatch;
}

PdnFault readPdnGame(GameRecord& game, std::string_view text, float* result, std::string* why) {
    setStartPosition(game.start);
    game.ply = 0;
    game.moves[0] = NoMove;
    Position board = game.start;
    float tagResult = -1.0f, markerResult = -1.0f;
    const auto finish = [&](PdnFault fault) {
        const float value = tagResult >= 0 ? tagResult : markerResult;
        if (result && value >= 0) *result = value;
        return fault;
    };

    PdnScan scan;
    for (std::size_t at = 0; at < text.size();) {
        const PdnLexeme lexeme = pdnLexemeAt(text, at, scan);
        at = lexeme.end;
        using Kind = PdnLexeme::Kind;
        if (lexeme.kind == Kind::Star) return finish(PdnFault::None);
        if (lexeme.kind == Kind::Other) continue;  // move numbers' neighbours, names glued to nothing...
        if (lexeme.kind != Kind::Word) {
            if (!lexeme.closed)
                return finish(lexeme.atGameLine && lexeme.kind != Kind::Tag ? PdnFault::GameLineInside
                                                                            : PdnFault::Unclosed);
            const std::string_view inside = lexeme.inside(text);
            if (lexeme.kind == Kind::Tag) {
                if (!readTag(game, board, inside, tagResult, why)) {
                    setStartPosition(game.start);  // never the standard start's game by mistake
                    return finish(PdnFault::BadFen);
                }
            } else if (lexeme.kind == Kind::Comment) {
                readComment(game, inside);
            }  // a variation: the main line goes on after it
            continue;
        }
        const std::string_view token = lexeme.in(text);
        if (isResultMarker(token)) {
            markerResult = resultValue(token, true);
            return finish(PdnFault::None);
        }
        int squares[MaxTokenSquares];
        int count = 0;
        std::string_view mark;
        const TokenKind kind = readMoveToken(token, squares, count, mark);
        if (kind == TokenKind::Ignored) continue;
        if (kind == TokenKind::Unreadable) return finish(PdnFault::UnreadableMove);
        if (kind == TokenKind::TooLong) return finish(PdnFault::IllegalMove);  // no legal move has that many squares
        const int before = game.ply;
        const PdnMoveMatch match = playPdnMove(game, std::span<const int>(squares, count), board);
        if (match == PdnMoveMatch::Ambiguous) return finish(PdnFault::AmbiguousMove);
        if (match == PdnMoveMatch::NoMatch) return finish(PdnFault::IllegalMove);
        if (game.ply == before) return finish(PdnFault::TooLong);  // the record is full: never cut a game short
    }
    return finish(PdnFault::None);
}

std::size_t pdnBracketEnd(std::string_view text, std::size_t at, bool& closed, PdnScan* scan, bool* atGameLine) {
    PdnScan fresh;
    const Closing closing = closeBracket(text, at, scan ? *scan : fresh);
    closed = closing.closed;
    if (atGameLine) *atGameLine = closing.atGameLine;
    return closing.end;
}

PdnToken pdnTokenKind(std::string_view token) {
    if (token.empty() || !isDigit(token[0]) || isResultMarker(token)) return PdnToken::NotMove;
    int squares[MaxTokenSquares];
    int count = 0;
    std::string_view mark;
    switch (readMoveToken(token, squares, count, mark)) {
    case TokenKind::Ignored: return PdnToken::NotMove;
    case TokenKind::Unreadable: return PdnToken::UnreadableMove;
    case TokenKind::Move:
    case TokenKind::TooLong: break;
    }
    return PdnToken::PlayableMove;
}

bool isUnreadablePdnMove(std::string_view token) { return pdnTokenKind(token) == PdnToken::UnreadableMove; }

bool isPdnMoveToken(std::string_view token) { return pdnTokenKind(token) != PdnToken::NotMove; }

std::string_view pdnMoveMark(std::string_view token) {
    if (token.empty() || !isDigit(token[0]) || isResultMarker(token)) return {};
    int squares[MaxTokenSquares];
    int count = 0;
    std::string_view mark;
    return readMoveToken(token, squares, count, mark) == TokenKind::Move ? mark : std::string_view{};
}

bool followedByGameLine(std::string_view fileText, std::string_view gameText) {
    const char* begin = fileText.data();
    const char* end = gameText.data() + gameText.size();
    if (fileText.empty() || gameText.data() < begin || end > begin + fileText.size()) return false;
    const std::size_t at = static_cast<std::size_t>(end - begin);
    return at > 0 && fileText[at - 1] == '\n' && gameLineAt(fileText, at);
}

PdnFault readGameOfFile(GameRecord& game, std::string_view gameText, float* result, std::string_view fileText) {
    if (isOtherGameType(gameText)) return PdnFault::OtherGameType;
    const PdnFault fault = readPdnGame(game, gameText, result);
    if (fault == PdnFault::Unclosed && followedByGameLine(fileText, gameText)) {
        // Only a comment or variation runs on over a line end (a tag's does
        // too, but the tag is then what was left open): find which one.
        PdnScan scan;
        for (std::size_t at = 0; at < gameText.size();) {
            const PdnLexeme lexeme = pdnLexemeAt(gameText, at, scan);
            at = lexeme.end;
            if (!lexeme.closed) return lexeme.kind == PdnLexeme::Kind::Tag ? fault : PdnFault::GameLineInside;
        }
    }
    return fault;
}

const char* pdnFaultClause(PdnFault fault) {
    switch (fault) {
    case PdnFault::None: return "reads";
    case PdnFault::IllegalMove: return "has an illegal move";
    case PdnFault::Unclosed: return "has a comment or variation never closed";
    case PdnFault::BadFen: return "has a FEN tag that does not parse";
    case PdnFault::TooLong: return "is longer than 2047 plies";
    case PdnFault::OtherGameType: return "is not an 8x8 checkers game";
    case PdnFault::GameLineInside: return "has a line starting with [Event inside a comment or variation";
    case PdnFault::AmbiguousMove: return "has a move that fits more than one legal move";
    case PdnFault::UnreadableMove: return "has a move with text after it that is not an annotation";
    case PdnFault::NoResult: return "has no result";
    }
    return "";
}

long long PdnSkips::total() const {
    long long sum = 0;
    for (int f = 1; f < PdnFaultCount; ++f) sum += counts[f];
    return sum;
}

std::string skipReasons(const PdnSkips& skips) {
    constexpr struct {
        PdnFault fault;
        const char* name;
    } reasons[] = {
        {PdnFault::IllegalMove, "illegal move"},
        {PdnFault::Unclosed, "comment or variation never closed"},
        {PdnFault::BadFen, "FEN tag that does not parse"},
        {PdnFault::TooLong, "longer than 2047 plies"},
        {PdnFault::OtherGameType, "not 8x8 checkers"},
        {PdnFault::GameLineInside, "a line starting with [Event inside a comment or variation"},
        {PdnFault::AmbiguousMove, "move that fits more than one legal move"},
        {PdnFault::UnreadableMove, "move with text after it that is not an annotation"},
        {PdnFault::NoResult, "no result"},
    };
    static_assert(std::size(reasons) == PdnFaultCount - 1, "every fault but None has its words");
    int kinds = 0;
    for (const auto& reason : reasons) kinds += skips.of(reason.fault) > 0;
    std::string list;
    for (const auto& reason : reasons) {
        const long long n = skips.of(reason.fault);
        if (n == 0) continue;
        if (!list.empty()) list += ", ";
        if (kinds > 1) list += std::to_string(n) + " ";
        list += reason.name;
    }
    return list;
}

std::string skippedText(const PdnSkips& skips) {
    const std::string reasons = skipReasons(skips);
    return std::to_string(skips.total()) + " skipped" + (reasons.empty() ? "" : " (" + reasons + ")");
}

std::vector<std::string_view> splitPdnGames(std::string_view text) {
    std::vector<std::string_view> games;
    const std::size_t n = text.size();
    std::size_t start = 0;
    bool moveText = false;
    PdnScan scan;
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '[' || c == '{' || c == '(') {
            if (c == '[' && moveText) {
                games.push_back(text.substr(start, i - start));
                start = i;
                moveText = false;
            }
            // Markers inside tags, comments and variations never end a game.
            const Closing closing = closeBracket(text, i, scan);
            if (!closing.closed) {
                // The broken game ends here, kept whole so that its reader
                // reports it; the walk goes on with the next game.
                games.push_back(text.substr(start, closing.end - start));
                start = closing.end;
                moveText = false;
            }
            i = closing.end;
            continue;
        }
        if (isDigit(c)) moveText = true;
        if (i == 0 || isWhiteSpace(text[i - 1])) {
            std::size_t markerEnd = 0;
            for (std::string_view marker : resultMarkers)
                if (text.substr(i).starts_with(marker)) markerEnd = i + marker.size();
            if (c == '*') markerEnd = i + 1;
            if (markerEnd && (markerEnd == n || isWhiteSpace(text[markerEnd]))) {
                games.push_back(text.substr(start, markerEnd - start));
                start = markerEnd;
                moveText = false;
                i = markerEnd;
                continue;
            }
        }
        ++i;
    }
    if (moveText) games.push_back(text.substr(start));
    return games;
}

#ifndef _WIN32
namespace {

// Opens path for reading without waiting: O_NONBLOCK makes opening a FIFO
// that has no writer return at once instead of waiting for one; it is
// cleared again before reading, and a FIFO without a writer then reads as
// empty. Refuses a folder and a regular file over the limit. Returns the
// descriptor, or -1 with the reason.
int openTextFile(const std::string& path, struct stat& info, std::string& why, std::size_t maxBytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        why = error == ENOENT ? std::string("it does not exist")
                              : std::string("it cannot be opened (") + std::strerror(error) + ")";
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        why = std::string("it cannot be read (") + std::strerror(errno) + ")";
    } else if (S_ISDIR(info.st_mode)) {
        why = "it is a folder";
    } else if (S_ISREG(info.st_mode) && static_cast<unsigned long long>(info.st_size) > maxBytes) {
        why = "larger than " + std::to_string(maxBytes >> 20) + " MB";
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace
#endif

std::string textFileProblem(const std::string& path) {
#ifdef _WIN32
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return "it does not exist";
    if (std::filesystem::is_directory(path, error)) return "it is a folder";
    if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > MaxTextFileBytes)
        return "larger than " + std::to_string(MaxTextFileBytes >> 20) + " MB";
    return File(path, "rb") ? "" : "it cannot be opened";
#else
    struct stat info {};
    std::string why;
    const int fd = openTextFile(path, info, why, MaxTextFileBytes);
    if (fd >= 0) ::close(fd);
    return why;
#endif
}

bool readTextFile(const std::string& path, std::string& text, std::string* why, std::size_t maxBytes) {
    text.clear();
    const auto fail = [&](std::string reason) {
        text.clear();
        text.shrink_to_fit();
        if (why) *why = std::move(reason);
        return false;
    };
    const std::string limit = std::to_string(maxBytes >> 20) + " MB";
#ifdef _WIN32
    if (std::string problem = textFileProblem(path); !problem.empty() && !problem.starts_with("larger"))
        return fail(problem);
    WholeFile<std::string> file = readWholeFile(path, maxBytes);
    if (file.status == ReadStatus::TooLarge) return fail("larger than " + limit);
    if (!file.ok()) return fail("it cannot be read");
    text = std::move(file.bytes);
#else
    struct stat info {};
    std::string problem;
    const int fd = openTextFile(path, info, problem, maxBytes);
    if (fd < 0) return fail(problem);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const bool regular = S_ISREG(info.st_mode);
    try {
        if (regular) text.reserve(static_cast<std::size_t>(info.st_size));
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got == 0) break;
            if (got < 0) {
                if (errno == EINTR) continue;
                return fail(std::string("it cannot be read (") + std::strerror(errno) + ")");
            }
            // A regular file that grows while it is read, or a device such
            // as /dev/zero that never ends, stops at the limit.
            if (static_cast<std::size_t>(got) > maxBytes - text.size())
                return fail(regular ? "larger than " + limit : "a pipe or device that sends more than " + limit);
            text.append(buffer, static_cast<std::size_t>(got));
        }
    } catch (const std::bad_alloc&) {
        return fail("no memory to read it");
    } catch (const std::length_error&) {
        return fail("no memory to read it");
    }
    if (!regular && text.empty()) return fail("a pipe or device that sent nothing");
#endif
    // A UTF-8 byte-order mark says nothing to a reader of ASCII text;
    // UTF-16 text would read as bytes with a NUL between every two.
    if (text.starts_with("\xef\xbb\xbf")) text.erase(0, 3);
    if (looksLikeUtf16(text)) return fail(Utf16Refusal);
    return true;
}

std::string pdnTextProblem(std::string_view text) {
    if (looksLikeUtf16(text)) return Utf16Refusal;
    PdnScan scan;
    for (std::size_t at = 0; at < text.size();) {
        const PdnLexeme lexeme = pdnLexemeAt(text, at, scan);
        at = lexeme.end;
        if (lexeme.kind == PdnLexeme::Kind::Tag &&
            isReadableTagStart(text.substr(lexeme.begin + 1, lexeme.end - lexeme.begin - 1)))
            return "";
        if (lexeme.kind == PdnLexeme::Kind::Word && isPdnMoveToken(lexeme.in(text))) return "";
    }
    bool blank = true;
    for (const char c : text) blank = blank && isWhiteSpace(c);
    return blank ? "it is empty" : "it is not a PDN file";
}

bool readPdnFile(const std::string& path, std::string& text, std::string* why, std::size_t maxBytes) {
    if (!readTextFile(path, text, why, maxBytes)) return false;
    std::string problem = pdnTextProblem(text);
    // An empty file holds no game, which each tool reports in its own words.
    if (problem.empty() || problem == "it is empty") return true;
    text.clear();
    if (why) *why = std::move(problem);
    return false;
}

bool loadPdnGame(GameRecord& game, const std::string& path) {
    std::string text;
    if (!readTextFile(path, text)) return false;
    (void)readPdnGame(game, text);  // a game with an illegal move keeps the moves before it
    return true;
}

long pdnGameType(std::string_view text) {
    constexpr std::string_view tag = "[GameType \"";
    const std::size_t at = text.find(tag);
    if (at == std::string_view::npos) return 21;
    i64 value = 0;
    if (!readDecimal(text, at + tag.size(), 999'999'999, value)) return 0;
    return static_cast<long>(value);
}

bool isOtherGameType(std::string_view gameText) {
    if (pdnGameType(gameText) != 21) return true;
    const auto isFile = [](char c) { return c >= 'a' && c <= 'h'; };
    const auto isRank = [](char c) { return c >= '1' && c <= '8'; };
    const auto isLetterOrDigit = [](char c) {
        return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    const std::size_t n = gameText.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = gameText[i];
        if (c == '[' || c == '{') {
            const std::size_t close = gameText.find(c == '[' ? ']' : '}', i + 1);
            if (close == std::string_view::npos) return false;
            i = close;
            continue;
        }
        if (i + 4 < n && isFile(c) && isRank(gameText[i + 1]) &&
            (gameText[i + 2] == '-' || gameText[i + 2] == 'x' || gameText[i + 2] == ':') &&
            isFile(gameText[i + 3]) && isRank(gameText[i + 4]) &&
            (i == 0 || !isLetterOrDigit(gameText[i - 1])))
            return true;
    }
    return false;
}

}  // namespace corvane
