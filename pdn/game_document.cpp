/*
 * Keeps a game's tags, comments, move marks and result beside its move record, and joins them
 * again when the game is written as PDN. readGameDocument walks the text lexeme by lexeme and ties
 * comments and marks to moves by counting move tokens. What still holds after the record changes
 * rests on loadedMoves: loadedPrefix compares them with the record, and gameResult, commentAfter
 * and writeGameText use the answer to leave out what no longer applies. hasUnsavedWork compares
 * the text written now with an earlier one, and annotateDocument rebuilds the comments before
 * making the record's moves the loaded ones.
 */
#include "pdn/game_document.h"

#include "board/game_end.h"
#include "board/movegen.h"
#include "pdn/game_result.h"
#include "pdn/pdn_lexer.h"
#include "pdn/pdn_read.h"
#include "pdn/pdn_write.h"

#include <algorithm>
#include <cstdio>

namespace corvane {
namespace {

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Tags and comments are kept whole, however long: the file they come from
// is at most MaxTextFileBytes (the clipboard's text is bounded alike).

// A finished game's result as this program writes it ("1-0", not "2-0").
bool isResultText(std::string_view s) {
    const std::optional<GameResult> result = readResult(s);
    return result && *result != GameResult::Unknown && resultText(*result) == s;
}

// "Name "value"" inside the brackets, with \" and \\ unescaped.
bool splitTag(std::string_view inside, GameTag& tag) {
    // Fails without a name or an opening quote. A missing closing quote is accepted, and the value
    // then runs to the end of inside. The name may already be set when false is returned, so
    // callers must drop the tag.
    std::size_t i = 0;
    while (i < inside.size() && isBlank(inside[i])) ++i;
    const std::size_t nameStart = i;
    while (i < inside.size() && !isBlank(inside[i]) && inside[i] != '"') ++i;
    if (i == nameStart) return false;
    tag.name = std::string(inside.substr(nameStart, i - nameStart));
    const std::size_t quote = inside.find('"', i);
    if (quote == std::string_view::npos) return false;
    tag.value.clear();
    for (std::size_t k = quote + 1; k < inside.size() && inside[k] != '"'; ++k) {
        // Steps over the backslash and takes the next character as it is, so an escaped quote does
        // not meet the loop's end test.
        if (inside[k] == '\\' && k + 1 < inside.size()) ++k;
        tag.value += inside[k];
    }
    return true;
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// A comment's text as it is written back: whole when "{" + text + "}"
// reads back as the same comment (braces inside that balance, or a "{"
// alone), else with each "}" written as ")" so that the comment cannot end
// early and turn its rest into moves.
std::string commentText(const std::string& body) {
    const std::string written = "{" + body + "}";
    bool closed = false;
    // Asks the lexer itself where the comment would end. For the body "a } b" that is right after
    // "a }", short of the full size, so the comment is written as "{a ) b}".
    if (pdnBracketEnd(written, 0, closed) == written.size() && closed) return written;
    std::string safe = body;
    std::replace(safe.begin(), safe.end(), '}', ')');
    return "{" + safe + "}";
}

// How many of the record's moves are the loaded ones.
int loadedPrefix(const GameDocument& document, const GameRecord& record) {
    // Counts from the first move and stops at the first difference: if ten moves were loaded and
    // the seventh was replaced, the answer is 6, even if later moves happen to agree.
    const int length = recordLength(record);
    int same = 0;
    while (same < length && same < int(document.loadedMoves.size()) && record.moves[same] == document.loadedMoves[same])
        ++same;
    return same;
}

// The reverse of splitTag for quotes and backslashes. Line breaks become spaces and do not come
// back on reading.
std::string escaped(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return out;
}

}  // namespace

int recordLength(const GameRecord& record) {
    // Moves end at the first NoMove or at MaxGameMoves. record.ply plays no part, so moves after
    // the one the record stands at count too.
    int length = 0;
    while (length < MaxGameMoves && record.moves[length] != NoMove) ++length;
    return length;
}

GameDocument readGameDocument(std::string_view text, const GameRecord& record) {
    GameDocument document;
    const int length = recordLength(record);
    document.loadedMoves.assign(record.moves, record.moves + length);
    std::string resultTag, resultMarker;
    int moves = 0;  // move tokens read so far
    const std::size_t n = text.size();
    PdnScan scan;
    for (std::size_t at = 0; at < text.size();) {
        const PdnLexeme lexeme = pdnLexemeAt(text, at, scan);
        at = lexeme.end;
        using Kind = PdnLexeme::Kind;
        // Tags, comments and variations end where the reader ends them: a
        // tag's quoted value may hold "]", a comment balanced braces.
        if (lexeme.kind == Kind::Tag || lexeme.kind == Kind::Comment) {
            // An unclosed tag or comment ends the reading, and what was gathered before it is
            // kept.
            if (!lexeme.closed) break;
            const std::string_view inside = lexeme.inside(text);
            if (lexeme.kind == Kind::Tag) {
                GameTag tag;
                if (!splitTag(inside, tag)) continue;
                if (tag.name == "Result") {
                    // Held aside and not listed: writeGameText writes its own Result tag from
                    // gameResult, and FEN and SetUp from the record's start.
                    resultTag = tag.value;
                } else if (tag.name != "FEN" && tag.name != "SetUp") {
                    // When a name is repeated, the last tag wins and takes the later place, so
                    // each name stands in the list once.
                    std::erase_if(document.tags, [&](const GameTag& t) { return t.name == tag.name; });
                    document.tags.push_back(std::move(tag));
                }
            } else if (moves > 0 && moves <= length) {
                // Comments before the first move are dropped, and so are those after move tokens
                // beyond the record's length, which have no move to belong to.
                std::string comment = trimmed(inside);
                if (!comment.empty()) {
                    // Several comments after one move become one: "{a} {b}" is kept as "a b".
                    // commentAfter, which returns the first match, therefore sees all of the text.
                    if (!document.comments.empty() && document.comments.back().ply == moves - 1)
                        document.comments.back().text.append(" ").append(comment);
                    else
                        document.comments.push_back({moves - 1, std::move(comment)});
                }
            }
            continue;
        }
        if (lexeme.kind == Kind::Variation) {
            // A closed variation is skipped whole, so its moves are not counted and later comments
            // keep the right index.
            if (!lexeme.closed) break;
            continue;
        }
        if (lexeme.kind == Kind::Star) {
            if (lexeme.end == n || isBlank(text[lexeme.end])) break;  // the game's result is unknown
            continue;
        }
        if (lexeme.kind == Kind::Other) continue;
        const std::string_view token = lexeme.in(text);
        // Two-point results ("2-0") are the same results on another scale.
        if (isResultMarker(token)) {
            // The marker is kept in the form this program writes, so "2-0" becomes "1-0" and
            // passes isResultText below.
            resultMarker = resultText(*readResult(token));
            break;
        }
        if (isPdnMoveToken(token)) {
            // Each move token is counted, marked or not and even past the record's end, because
            // the count is what gives comments and marks their index.
            ++moves;
            if (const std::string_view mark = pdnMoveMark(token); !mark.empty() && moves <= length)
                document.marks.push_back({moves - 1, std::string(mark)});
        }
    }
    // The tag goes before the marker, but only when it names a finished result in this program's
    // form. A tag of "*" with "0-1" at the end of the moves gives "0-1"; when neither qualifies,
    // the result is left empty.
    document.loadedResult = isResultText(resultTag) ? resultTag : isResultText(resultMarker) ? resultMarker : "";
    return document;
}

std::string tagValue(const GameDocument& document, std::string_view name) {
    for (const GameTag& tag : document.tags)
        if (tag.name == name) return tag.value;
    return "";
}

// A changed tag keeps its place in the order. Result, SetUp and FEN do not belong in this list, as
// writeGameText adds them itself and they would appear twice.
void setTagValue(GameDocument& document, std::string_view name, std::string_view value) {
    const auto found =
        std::find_if(document.tags.begin(), document.tags.end(), [&](const GameTag& t) { return t.name == name; });
    if (value.empty()) {
        if (found != document.tags.end()) document.tags.erase(found);
    } else if (found != document.tags.end()) {
        found->value = std::string(value);
    } else {
        document.tags.push_back({std::string(name), std::string(value)});
    }
}

std::string gameResult(const GameDocument& document, const GameRecord& record) {
    // Works on a copy whose ply is the full length, so the position judged is the one after the
    // last recorded move, wherever the record itself stands, and the caller's record is left
    // alone.
    GameRecord copy;
    copy.start = record.start;
    const int length = recordLength(record);
    std::copy(record.moves, record.moves + length, copy.moves);
    copy.moves[length] = NoMove;
    copy.ply = length;
    Position end;
    replayGame(copy, end, copy.hashHistory);
    // The board goes first: a side without a move has lost, whatever result was loaded.
    if (const std::optional<Colour> winner = winnerWithoutMoves(end)) return std::string(resultText(winFor(*winner)));
    // Both tests are needed. If 40 moves were loaded and the last 10 are gone, the prefix equals
    // the new length of 30, yet the game is no longer the loaded one; only the size comparison
    // shows that.
    if (!document.loadedResult.empty() && length == int(document.loadedMoves.size()) &&
        loadedPrefix(document, record) == length)
        return document.loadedResult;
    return std::string(resultText(GameResult::Unknown));
}

std::optional<std::string> commentAfter(const GameDocument& document, const GameRecord& record, int ply) {
    // From the first changed move on, comments belong to moves that are no longer in the record.
    if (ply >= loadedPrefix(document, record)) return std::nullopt;
    for (const MoveComment& comment : document.comments)
        if (comment.ply == ply) return comment.text;
    return std::nullopt;
}

std::string writeGameText(const GameDocument& document, const GameRecord& record, std::string_view title) {
    const std::string result = gameResult(document, record);
    std::string event = tagValue(document, "Event");
    if (event.empty()) event = std::string(title) + " game";
    std::string text;
    // Values go in as they are, so text from the user must pass through escaped first.
    const auto tag = [&text](std::string_view name, std::string_view value) {
        text.append("[").append(name).append(" \"").append(value).append("\"]\r\n");
    };
    tag("Event", escaped(event));
    for (const GameTag& t : document.tags)
        if (t.name != "Event") tag(t.name, escaped(t.value));
    // A game loaded with a result that no longer applies still gets its tag, now as "*"; one that
    // never had a result gets none while it is undecided.
    if (result != resultText(GameResult::Unknown) || !document.loadedResult.empty()) tag("Result", result);
    const std::string fen = writeFen(record.start);
    if (fen != StartFen) {
        tag("SetUp", "1");
        tag("FEN", fen);
    }
    const int length = recordLength(record);
    // Shifts the numbering by a half move when White starts: the first move is then written after
    // "1... " and the next, Red's, after "2. ".
    const int whiteFirst = record.start.sideToMove == White ? 1 : 0;
    const int prefix = loadedPrefix(document, record);
    int onLine = 0;
    for (int i = 0; i < length; ++i) {
        const int halfMove = i + whiteFirst;  // 0 is Red's first move
        if (halfMove % 2 == 0 || i == 0) {
            text.append(std::to_string(halfMove / 2 + 1)).append(halfMove % 2 == 0 ? ". " : "... ");
        }
        // The mark follows the move with no space between, because reading takes it from the move
        // token itself.
        text += formatPdnMove(record.moves[i]);
        if (i < prefix)
            for (const MarkedMove& marked : document.marks)
                if (marked.ply == i) text += marked.mark;
        text += ' ';
        if (i < prefix)
            for (const MoveComment& comment : document.comments)
                if (comment.ply == i) text.append(commentText(comment.text)).append(" ");
        // Breaks the line after every twelfth move of either side; comments are not counted, so
        // lines differ in length.
        if (++onLine % 12 == 0) text += "\r\n";
    }
    text += result;
    return text;
}

bool hasWork(const GameDocument& document, const GameRecord& record) {
    return recordLength(record) > 0 || !document.tags.empty() || !document.comments.empty();
}

bool hasUnsavedWork(const GameDocument& document, const GameRecord& record, std::string_view cleanText,
                    std::string_view title) {
    // The whole text is compared, so a change that is undone again no longer counts as unsaved.
    // title must be the one cleanText was written with, since it goes into the Event tag of a game
    // that has none.
    return hasWork(document, record) && writeGameText(document, record, title) != cleanText;
}

std::string windowTitleText(const GameDocument& document, std::string_view fileName, bool unsaved,
                            std::string_view programName) {
    const std::string black = tagValue(document, "Black"), white = tagValue(document, "White");
    std::string game;
    if (!black.empty() || !white.empty()) {
        game = (black.empty() ? "?" : black) + " - " + (white.empty() ? "?" : white);
        const std::string date = tagValue(document, "Date");
        if (date.size() >= 4 && std::all_of(date.begin(), date.begin() + 4, isDigit)) game += ", " + date.substr(0, 4);
    } else {
        game = tagValue(document, "Event");
    }
    // A tag may hold anything; the title takes one line of it.
    std::replace_if(game.begin(), game.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    // Cuts to 117 bytes so that the three dots bring the part to 120 at most.
    if (game.size() > 120) game = game.substr(0, 117) + "...";
    const char* const dash = " \xE2\x80\x94 ";  // an em dash
    std::string title;
    if (!game.empty()) title = game;
    // The dash goes in only when something stands before it, so a missing part leaves no stray
    // separator.
    if (!fileName.empty()) title += (title.empty() ? "" : dash) + std::string(fileName);
    // Used only when there are neither players, event nor file name to show.
    if (title.empty() && unsaved) title = "Unsaved game";
    title += (title.empty() ? "" : dash) + std::string(programName);
    return unsaved ? "*" + title : title;
}

std::optional<std::string> fenTagFault(std::string_view text) {
    // The first FEN tag is the one the reader takes.
    for (std::size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1)) {
        const std::size_t close = text.find(']', at + 1);
        if (close == std::string_view::npos) return std::nullopt;
        GameTag tag;
        // Other tags and brackets that hold no tag are passed over; the first FEN tag found
        // decides the answer, good or bad.
        if (!splitTag(text.substr(at + 1, close - at - 1), tag) || tag.name != "FEN") continue;
        Position position;
        std::string why;
        std::string fault = "its FEN tag ";
        if (!parseFen(tag.value, position, &why)) return fault.append("isn't a position: ").append(why).append(".");
        // Text that parses may still be a position no game can start from, so this second test
        // gives its own reason.
        if (const char* setup = setupPositionFault(position)) return fault.append("holds no playable position: ").append(setup);
        return std::nullopt;
    }
    return std::nullopt;
}

void annotateDocument(GameDocument& document, const GameRecord& record, const std::vector<MoveAnnotation>& annotations) {
    const int length = recordLength(record);
    // The new comments are gathered apart because commentAfter still reads the old comments and
    // loadedMoves during the loop; the document is changed only afterwards.
    std::vector<MoveComment> kept;
    Position board = record.start;
    for (int i = 0; i < length; ++i) {
        // Every comment of move i that still applies, without its annotation.
        if (const std::optional<std::string> comment = commentAfter(document, record, i)) {
            std::string text = *comment;
            // board is the position before move i here, as annotationOffset needs to recognise a
            // best move; makeMove advances it at the end of each turn.
            const std::size_t at = annotationOffset(text, board);
            if (at != std::string::npos) text.erase(at);
            while (!text.empty() && text.back() == ' ') text.pop_back();
            if (!text.empty()) kept.push_back({i, text});
        }
        // One comment per move: the user's words, then the annotation, as
        // the game reads back after a save.
        if (i < int(annotations.size())) {
            const std::string note = annotationText(annotations[std::size_t(i)]);
            if (!kept.empty() && kept.back().ply == i)
                kept.back().text.append(" ").append(note);
            else
                kept.push_back({i, note});
        }
        makeMove(board, record.moves[i]);
    }
    const std::vector<Move> moves(record.moves, record.moves + length);
    // Must be tested before loadedMoves is replaced below; afterwards the two would always be
    // equal and an outdated result would stay.
    if (moves != document.loadedMoves) document.loadedResult.clear();
    document.loadedMoves = moves;
    document.comments = std::move(kept);
}

}  // namespace corvane
