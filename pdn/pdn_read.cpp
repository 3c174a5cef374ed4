// The PDN reader: one game into a record, many games split by offsets.
#include "pdn/pdn_read.h"

#include "board/file.h"
#include "board/move_path.h"
#include "board/movegen.h"

#include <cstdio>

namespace corvane {
namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A move token runs from its first digit to one of these.
constexpr bool endsToken(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '[' || c == '{' || c == '(';
}

// Whether a line that starts a new game ("[Event ...", blanks allowed
// before it) begins at text[i].
bool gameLineAt(std::string_view text, std::size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return text.substr(i).starts_with("[Event ");
}

// Where the tag, comment or variation opening at text[i] ('[', '{' or '(')
// ends. closed: end is the index after its closing bracket; variations nest
// and may hold comments, and comments and tags hold anything. Not closed:
// end is where the broken text stops, the start of a line that begins a new
// game or the end of the text, so that one missing bracket never swallows
// the games after it.
struct Closing {
    std::size_t end;
    bool closed;
};

Closing closeBracket(std::string_view text, std::size_t i) {
    const char open = text[i];
    const char close = open == '[' ? ']' : open == '{' ? '}' : ')';
    int depth = 1;
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        const char c = text[j];
        if (c == '\n' && gameLineAt(text, j + 1)) return {j + 1, false};
        if (open != '(') {
            if (c == close) return {j + 1, true};
            continue;
        }
        if (c == '{') {
            const Closing inner = closeBracket(text, j);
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

constexpr std::string_view resultMarkers[] = {"1/2-1/2", "1-0", "0-1", "2-0", "0-2", "1-1"};

bool isResultMarker(std::string_view token) {
    for (std::string_view marker : resultMarkers)
        if (token == marker) return true;
    return false;
}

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

// Reads a tag; false for a FEN tag that does not read as a position.
bool readTag(GameRecord& game, Position& board, std::string_view tag, float* result, std::string* why) {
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
    } else if (result && tag.size() > 7 && tag.starts_with("Result \"")) {
        const std::string_view value = tag.substr(8);
        if (value.starts_with("0-1"))
            *result = 0.0f;
        else if (value.starts_with("1-0"))
            *result = 1.0f;
        else if (value.starts_with("1/2-1/2"))
            *result = 0.5f;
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

enum class TokenKind { Ignored, Move, TooLong };

// Reads the squares of a move token ("11-15", "12.11-15", "9x18x27").
TokenKind readMoveToken(std::string_view token, int (&squares)[MaxTokenSquares], int& count) {
    const std::size_t dot = token.find('.');
    if (dot != std::string_view::npos) token = token.substr(dot + 1);
    count = 0;
    int numbers = 0;
    for (std::size_t i = 0; i < token.size();) {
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
            return TokenKind::Ignored;  // "11-15!", "8-11Red...", "12.e4"
        }
    }
    if (numbers < 2) return TokenKind::Ignored;
    return numbers > MaxTokenSquares ? TokenKind::TooLong : TokenKind::Move;
}


}  // namespace

bool matchPdnMove(GameRecord& game, std::span<const int> squares, Position& board) {
    if (squares.size() < 2) return false;
    for (int square : squares)
        if (square < 1 || square > 32) return false;
    const int from = squareToBit(squares[0]);
    const std::size_t k = squares.size() - 1;
    MoveList list;
    generateMoves(list, board);
    for (const Move move : list) {
        if (moveFrom(move) != from) continue;
        // The move's landing squares: a simple move's destination, every
        // landing of a capture in order.
        const MovePath path = pathOf(move);
        const int length = path.landingCount();
        bool matches;
        if (k == 1) {
            matches = squares[1] == bitToSquare(path.to()) || squares[1] == bitToSquare(path.landings[0]);
        } else {
            matches = static_cast<std::size_t>(length) == k;
            for (std::size_t i = 0; matches && i < k; ++i) matches = squares[i + 1] == bitToSquare(path.landings[i]);
        }
        if (!matches) continue;
        makeMove(board, move);
        game.append(move);
        return true;
    }
    return false;
}

PdnFault readPdnGame(GameRecord& game, std::string_view text, float* result, std::string* why) {
    setStartPosition(game.start);
    game.ply = 0;
    game.moves[0] = NoMove;
    Position board = game.start;

    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '*') return PdnFault::None;
        if (c == '[' || c == '{' || c == '(') {
            const Closing closing = closeBracket(text, i);
            if (!closing.closed) return PdnFault::Unclosed;
            const std::string_view inside = text.substr(i + 1, closing.end - i - 2);
            if (c == '[') {
                if (!readTag(game, board, inside, result, why)) {
                    setStartPosition(game.start);  // never the standard start's game by mistake
                    return PdnFault::BadFen;
                }
            } else if (c == '{') {
                readComment(game, inside);
            }  // a variation: the main line goes on after it
            i = closing.end;
            continue;
        }
        if (!isDigit(c)) {
            ++i;  // move numbers' neighbours, names glued to nothing...
            continue;
        }
        std::size_t end = i;
        while (end < n && !endsToken(text[end])) ++end;
        const std::string_view token = text.substr(i, end - i);
        i = end;
        if (isResultMarker(token)) return PdnFault::None;
        int squares[MaxTokenSquares];
        int count = 0;
        const TokenKind kind = readMoveToken(token, squares, count);
        if (kind == TokenKind::Ignored) continue;
        if (kind == TokenKind::TooLong) return PdnFault::IllegalMove;  // no legal move has that many squares
        const int before = game.ply;
        if (!matchPdnMove(game, std::span<const int>(squares, count), board)) return PdnFault::IllegalMove;
        if (game.ply == before) return PdnFault::TooLong;  // the record is full: never cut a game short
    }
    return PdnFault::None;
}

std::size_t pdnBracketEnd(std::string_view text, std::size_t at, bool& closed) {
    const Closing closing = closeBracket(text, at);
    closed = closing.closed;
    return closing.end;
}

bool isPdnMoveToken(std::string_view token) {
    if (token.empty() || !isDigit(token[0]) || isResultMarker(token)) return false;
    int squares[MaxTokenSquares];
    int count = 0;
    return readMoveToken(token, squares, count) != TokenKind::Ignored;
}

PdnFault readGameOfFile(GameRecord& game, std::string_view gameText, float* result) {
    if (isOtherGameType(gameText)) return PdnFault::OtherGameType;
    return readPdnGame(game, gameText, result);
}

const char* pdnFaultClause(PdnFault fault) {
    switch (fault) {
    case PdnFault::None: return "reads";
    case PdnFault::IllegalMove: return "has an illegal move";
    case PdnFault::Unclosed: return "has a comment or variation never closed";
    case PdnFault::BadFen: return "has a FEN tag that does not parse";
    case PdnFault::TooLong: return "is longer than 2047 plies";
    case PdnFault::OtherGameType: return "is not an 8x8 checkers game";
    }
    return "";
}

long long PdnSkips::total() const {
    long long sum = 0;
    for (int f = 1; f < PdnFaultCount; ++f) sum += counts[f];
    return sum;
}

std::string skipReasons(const PdnSkips& skips) {
    // The reasons as the parentheses name them (games of other types have
    // their own line in every tool).
    constexpr struct {
        PdnFault fault;
        const char* name;
    } reasons[] = {
        {PdnFault::IllegalMove, "illegal move"},
        {PdnFault::Unclosed, "comment or variation never closed"},
        {PdnFault::BadFen, "FEN tag that does not parse"},
        {PdnFault::TooLong, "longer than 2047 plies"},
    };
    int kinds = 0;
    const char* only = "illegal move";
    for (const auto& reason : reasons)
        if (skips.of(reason.fault) > 0) {
            ++kinds;
            only = reason.name;
        }
    if (kinds <= 1) return only;
    std::string text;
    for (const auto& reason : reasons) {
        if (skips.of(reason.fault) == 0) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(skips.of(reason.fault)) + " " + reason.name;
    }
    return text;
}

std::vector<std::string_view> splitPdnGames(std::string_view text) {
    std::vector<std::string_view> games;
    const std::size_t n = text.size();
    std::size_t start = 0;
    bool moveText = false;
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
            const Closing closing = closeBracket(text, i);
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

bool readTextFile(const std::string& path, std::string& text) {
    WholeFile<std::string> file = readWholeFile(path);
    text = std::move(file.bytes);
    return file.ok();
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
