// The PDN reader: one game into a record, many games split by offsets.
#include "pdn/pdn_read.h"

#include "board/file.h"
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

// The end of the variation opening at text[i] ('('): the index after its
// closing ')', variations nested inside it and comments ({...}, which may
// hold brackets) skipped; npos when it is never closed.
std::size_t skipVariation(std::string_view text, std::size_t i) {
    int depth = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{') {
            i = text.find('}', i + 1);
            if (i == std::string_view::npos) return i;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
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

void readTag(GameRecord& game, Position& board, std::string_view tag, float* result) {
    if (tag.size() > 4 && tag.starts_with("FEN \"")) {
        std::string_view fen = tag.substr(5);
        fen = fen.substr(0, fen.find('"'));
        if (fen.size() > MaxFenLength) fen = fen.substr(0, MaxFenLength);
        game.ply = 0;
        game.moves[0] = NoMove;
        parseFen(fen, game.start);  // a FEN that does not parse keeps the old start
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

// The landing squares of a move: the destination of a simple move, every
// landing square of a capture in order. Returns their number.
int landingPath(Move move, int (&path)[16]) {
    int square = moveTo(move);
    path[0] = bitToSquare(square);
    int length = 1;
    const int jumps = jumpCount(move);
    // The move word holds the directions of at most nine jumps.
    for (int k = 1; k < jumps && k < 9; ++k) {
        square += jumpDelta[laterJumpDirection(move, k)];
        if (square < 0 || square > 31) break;
        path[length++] = bitToSquare(square);
    }
    return length;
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
        int path[16];
        const int length = landingPath(move, path);
        bool matches;
        if (k == 1) {
            matches = squares[1] == path[length - 1] || squares[1] == path[0];
        } else {
            matches = static_cast<std::size_t>(length) == k;
            for (std::size_t i = 0; matches && i < k; ++i) matches = squares[i + 1] == path[i];
        }
        if (!matches) continue;
        makeMove(board, move);
        if (game.ply < MaxGameMoves) {
            game.moves[game.ply] = move;
            game.evals[game.ply] = NoEval;
            ++game.ply;
            game.moves[game.ply] = NoMove;
        }
        return true;
    }
    return false;
}

bool parsePdnGame(GameRecord& game, std::string_view text, float* result) {
    setStartPosition(game.start);
    game.ply = 0;
    game.moves[0] = NoMove;
    Position board = game.start;

    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '*') return true;
        if (c == '[' || c == '{') {
            const std::size_t close = text.find(c == '[' ? ']' : '}', i + 1);
            if (close == std::string_view::npos) return true;  // unterminated: stop here
            const std::string_view inside = text.substr(i + 1, close - i - 1);
            if (c == '[')
                readTag(game, board, inside, result);
            else
                readComment(game, inside);
            i = close + 1;
            continue;
        }
        if (c == '(') {
            // A variation: the main line goes on after it.
            i = skipVariation(text, i);
            if (i == std::string_view::npos) return true;  // unterminated: stop here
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
        if (isResultMarker(token)) return true;
        int squares[MaxTokenSquares];
        int count = 0;
        const TokenKind kind = readMoveToken(token, squares, count);
        if (kind == TokenKind::Ignored) continue;
        if (kind == TokenKind::TooLong) return false;  // no legal move has that many squares
        if (!matchPdnMove(game, std::span<const int>(squares, count), board)) return false;
    }
    return true;
}

std::vector<std::string_view> splitPdnGames(std::string_view text) {
    std::vector<std::string_view> games;
    const std::size_t n = text.size();
    std::size_t start = 0;
    bool moveText = false;
    std::size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '[' || c == '{') {
            if (c == '[' && moveText) {
                games.push_back(text.substr(start, i - start));
                start = i;
                moveText = false;
            }
            const std::size_t close = text.find(c == '[' ? ']' : '}', i + 1);
            if (close == std::string_view::npos) break;
            i = close + 1;
            continue;
        }
        if (c == '(') {  // a result inside a variation does not end the game
            i = skipVariation(text, i);
            if (i == std::string_view::npos) break;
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
    parsePdnGame(game, text);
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
