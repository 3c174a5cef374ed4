// The PDN writers.
#include "pdn/pdn_write.h"

#include "base/file.h"
#include "board/move_path.h"

#include <cstdio>

namespace corvane {
namespace {

// snprintf returns the length the whole text needs, so a failure (negative) or a text of 96
// characters or more appends nothing instead of a cut-off piece.
void appendFormat(std::string& out, const char* format, auto... values) {
    char buffer[96];  // ample for the few integers these formats hold
    const int length = std::snprintf(buffer, sizeof buffer, format, values...);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) out.append(buffer, length);
}

}  // namespace

// Takes only the start and path.to(), so a multiple jump 9x18x27 becomes "9x27" here, while
// formatPdnMove writes every landing.
std::string moveText(Move m) {
    const MovePath path = pathOf(m);
    return std::to_string(bitToSquare(path.from)) + (path.jumps ? "x" : "-") + std::to_string(bitToSquare(path.to()));
}

std::string formatPdnMove(Move move) {
    std::string text;
    const auto square = [&text](int bit) {
        const int number = bitToSquare(bit);
        // Writes the tens digit only when there is one: 27 gives '2' then '7', 7 gives just '7'.
        // This holds for numbers below 100.
        if (number >= 10) text += static_cast<char>('0' + number / 10);
        text += static_cast<char>('0' + number % 10);
    };
    const MovePath path = pathOf(move);
    square(path.from);
    for (int i = 0; i < path.landingCount(); ++i) {
        text += path.jumps == 0 ? '-' : 'x';
        square(path.landings[i]);
    }
    return text;
}

std::string buildPdnTranscript(const GameRecord& game, std::string_view title) {
    std::string text = "[Event \"";
    text += title;
    text += " game\"]\r\n";
    const std::string fen = writeFen(game.start);
    if (fen != StartFen) text += "[SetUp \"1\"]\r\n[FEN \"" + fen + "\"]\r\n";
    // Keeps the index inside the moves array even if ply is larger; the loop also ends at the
    // first NoMove.
    const int limit = game.ply < MaxGameMoves ? game.ply : MaxGameMoves;
    for (int i = 0; i < limit && game.moves[i] != NoMove; ++i) {
        // Each number covers two moves: i = 0 gives "1. ", i = 2 gives "2. ". Counting starts at
        // the game's first move, whichever side makes it.
        if (i % 2 == 0) appendFormat(text, "%d. ", i / 2 + 1);
        text += formatPdnMove(game.moves[i]);
        text += ' ';
        if ((i + 1) % 12 == 0) text += "\r\n";
    }
    text += '*';
    return text;
}

bool savePdnGame(const GameRecord& game, const std::string& path, std::string_view title) {
    return writeWholeFile(path, buildPdnTranscript(game, title));
}

std::string formatSelfplayGame(int round, std::string_view eventSuffix,
                               std::span<const PdnMoveEntry> entries, const Position& start,
                               int startIndex, std::string_view result,
                               std::string_view termination, std::string_view title) {
    // The tags hold only views, so this string has to outlive the call below; the text returned is
    // a copy of its own.
    std::string event(title);
    event += " selfplay, ";
    event += eventSuffix;
    return formatEngineGame({event, title, title, result, round, termination}, entries, start, startIndex);
}

std::string formatEngineGame(const EngineGameTags& tags, std::span<const PdnMoveEntry> entries,
                             const Position& start, int startIndex) {
    std::string text;
    // An estimate to save reallocations, 1696 bytes for 60 entries; longer text simply grows.
    text.reserve(256 + 24 * entries.size());
    const auto tag = [&text](std::string_view name, std::string_view value) {
        text += '[';
        text += name;
        text += " \"";
        text += value;
        text += "\"]\n";
    };
    tag("Event", tags.event);
    tag("Black", tags.black);
    tag("White", tags.white);
    tag("Result", tags.result);
    tag("Round", std::to_string(tags.round));
    tag("Termination", tags.termination);
    // Written even for the standard start, unlike in buildPdnTranscript.
    tag("SetUp", "1");
    tag("FEN", writeFen(start));
    // A negative startIndex counts as 0. One at or past the end leaves a game with tags and result
    // but no moves.
    const std::size_t first = startIndex > 0 ? static_cast<std::size_t>(startIndex) : 0;
    for (std::size_t index = first; index < entries.size(); ++index) {
        const PdnMoveEntry& entry = entries[index];
        // Numbering is relative to first: with startIndex 3, entry 3 has n = 0 and gets "1. ",
        // entry 5 has n = 2 and gets "2. ".
        const std::size_t n = index - first;
        if (n % 2 == 0) appendFormat(text, "%d. ", static_cast<int>(n / 2 + 1));
        text += formatPdnMove(entry.move);
        text += ' ';
        if (entry.hasEval) {
            if (entry.depth >= 1)
                appendFormat(text, "{eval %d, depth %d/%d} ", entry.evaluation, entry.depth, entry.selDepth);
            else
                appendFormat(text, "{eval %d} ", entry.evaluation);
        }
        if (n % 6 == 5) text += '\n';
    }
    // The result is repeated after the moves as the marker that ends them.
    text += tags.result;
    text += "\n\n";
    return text;
}

// A null file gives false. The ferror test also reports an error left on the stream by an earlier
// write, even when this text went out whole.
bool writeSelfplayGame(std::FILE* out, int round, std::string_view eventSuffix,
                       std::span<const PdnMoveEntry> entries, const Position& start,
                       int startIndex, std::string_view result, std::string_view termination,
                       std::string_view title) {
    if (!out) return false;
    const std::string text = formatSelfplayGame(round, eventSuffix, entries, start, startIndex,
                                                result, termination, title);
    return std::fwrite(text.data(), 1, text.size(), out) == text.size() && !std::ferror(out);
}

}  // namespace corvane
