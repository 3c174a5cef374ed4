// The index of a file of many games: the splitter's games, each walked once
// for its tags and its move tokens.
#include "pdn/pdn_index.h"

#include "board/game.h"
#include "pdn/game_result.h"
#include "pdn/pdn_lexer.h"

namespace corvane {
namespace {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
// Tag values longer than this are cut: a table cell, not a document.
constexpr std::size_t MaxValue = 200;
constexpr std::size_t MaxFenLength = 511;  // the reader's limit

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// A tag's name and value from the text inside its brackets: the first word,
// then what stands between the quotes (\" and \\ unescaped; without a
// closing quote, to the end; without any quote, the rest of the words).
// Line ends and tabs become spaces and the ends are trimmed.
void splitTag(std::string_view inside, std::string_view& name, std::string& value) {
    std::size_t i = 0;
    while (i < inside.size() && isBlank(inside[i])) ++i;
    const std::size_t nameStart = i;
    while (i < inside.size() && !isBlank(inside[i]) && inside[i] != '"') ++i;
    name = inside.substr(nameStart, i - nameStart);
    value.clear();
    const std::size_t quote = inside.find('"', i);
    if (quote == std::string_view::npos) {
        while (i < inside.size() && isBlank(inside[i])) ++i;
        for (; i < inside.size() && value.size() < MaxValue; ++i) value += isBlank(inside[i]) ? ' ' : inside[i];
    } else {
        for (std::size_t k = quote + 1; k < inside.size() && inside[k] != '"' && value.size() < MaxValue; ++k) {
            if (inside[k] == '\\' && k + 1 < inside.size()) ++k;
            value += isBlank(inside[k]) ? ' ' : inside[k];
        }
    }
    while (!value.empty() && value.back() == ' ') value.pop_back();
    std::size_t lead = 0;
    while (lead < value.size() && value[lead] == ' ') ++lead;
    value.erase(0, lead);
}

// "1-0", "0-1", "1/2-1/2" and "*", with the two-point markers on the
// one-point scale; "" for anything else.
std::string_view plainResult(std::string_view text) {
    const std::optional<GameResult> result = readResult(text);
    return result ? resultText(*result) : std::string_view();
}

PdnGameSummary summarise(std::string_view text, std::size_t offset, std::size_t length) {
    PdnGameSummary game;
    game.offset = offset;
    game.length = length;
    const std::string_view g = text.substr(offset, length);
    std::string resultTag, value;
    std::string_view marker;
    // Whether the game may be of another kind (a GameType tag, or a letter
    // and a digit side by side as board coordinates are written): only
    // then is the whole check run.
    bool otherKindHint = false;
    const std::size_t n = g.size();
    PdnScan scan;
    for (std::size_t at = 0; at < g.size();) {
        const PdnLexeme lexeme = pdnLexemeAt(g, at, scan);
        at = lexeme.end;
        using Kind = PdnLexeme::Kind;
        if (lexeme.kind == Kind::Star) {
            marker = resultText(GameResult::Unknown);
            break;
        }
        if (lexeme.kind == Kind::Tag || lexeme.kind == Kind::Comment || lexeme.kind == Kind::Variation) {
            if (!lexeme.closed) {
                // The splitter cuts a game where a line starts a new one,
                // so the game text alone may end just before that line.
                const bool cut = lexeme.atGameLine || (lexeme.end == n && followedByGameLine(text, g));
                game.fault = cut && lexeme.kind != Kind::Tag ? PdnFault::GameLineInside : PdnFault::Unclosed;
                break;
            }
            if (lexeme.kind == Kind::Tag) {
                const std::string_view inside = lexeme.inside(g);
                if (inside.size() > 4 && inside.starts_with("FEN \"")) {
                    // The reader starts the game again from this position.
                    std::string_view fen = inside.substr(5);
                    fen = fen.substr(0, fen.find('"'));
                    Position start;
                    if (fen.size() > MaxFenLength || !parseFen(fen, start)) {
                        game.fault = PdnFault::BadFen;
                        break;
                    }
                    game.plies = 0;
                    game.whiteFirst = start.sideToMove == White;
                } else {
                    std::string_view name;
                    splitTag(inside, name, value);
                    if (sameName(name, "Event")) game.event = value;
                    else if (sameName(name, "Black")) game.black = value;
                    else if (sameName(name, "White")) game.white = value;
                    else if (sameName(name, "Date")) game.date = value;
                    else if (sameName(name, "Result")) resultTag = value;
                    else if (sameName(name, "GameType")) otherKindHint = true;
                }
            }
            continue;
        }
        if (lexeme.kind == Kind::Other) {
            for (std::size_t i = lexeme.begin; i < lexeme.end && !otherKindHint; ++i)
                otherKindHint = g[i] >= 'a' && g[i] <= 'h' && i + 1 < n && g[i + 1] >= '1' && g[i + 1] <= '8';
            continue;
        }
        const std::string_view token = lexeme.in(g);
        if (isResultMarker(token)) {
            marker = token;
            break;
        }
        if (const PdnToken kind = pdnTokenKind(token); kind != PdnToken::NotMove) {
            if (kind == PdnToken::UnreadableMove) {
                game.fault = PdnFault::UnreadableMove;
                break;
            }
            ++game.plies;
            continue;
        }
        for (std::size_t k = 0; k + 1 < token.size() && !otherKindHint; ++k)
            otherKindHint = token[k] >= 'a' && token[k] <= 'h' && token[k + 1] >= '1' && token[k + 1] <= '8';
    }
    if (game.fault == PdnFault::None && game.plies > MaxGameMoves) game.fault = PdnFault::TooLong;
    if (game.fault == PdnFault::None && otherKindHint && isOtherGameType(g)) game.fault = PdnFault::OtherGameType;
    if (const std::string_view tag = plainResult(resultTag); !tag.empty()) game.result = tag;
    else if (!marker.empty()) game.result = plainResult(marker);
    else game.result = resultTag;
    return game;
}

}  // namespace

std::vector<PdnGameSummary> indexPdnGames(std::string_view text) {
    std::vector<PdnGameSummary> games;
    const std::vector<std::string_view> texts = splitPdnGames(text);
    games.reserve(texts.size());
    for (const std::string_view g : texts)
        games.push_back(summarise(text, std::size_t(g.data() - text.data()), g.size()));
    return games;
}

}  // namespace corvane
