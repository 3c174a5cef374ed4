// An index of a file of many games: one summary per game (where its text
// is, its Event, Black, White, Date and Result tags, how many moves it
// has, and any fault a scan can see), built by one walk over the text
// without playing a move. A game is read whole (readPdnGame) only when it
// is opened, so a file of 20,000 games is listed at once.
//
// The walk follows the reader's rules (tags, comments, variations, move
// tokens, result markers, the FEN tag that restarts the move count), so
// the move count is what the reader plays when every move is legal. An
// illegal or ambiguous move is the one fault the index cannot see: the
// reader finds it when the game is opened.
#pragma once

#include "pdn/pdn_read.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct PdnGameSummary {
    std::size_t offset = 0;  // the game's text in the file's text
    std::size_t length = 0;
    // Tag values, unescaped, on one line ("" when the game has none).
    std::string event, black, white, date;
    // "1-0", "0-1", "1/2-1/2" or "*" from the Result tag, or else from the
    // marker that ends the move text; a Result tag of another value as it
    // is written; "" when the game says nothing.
    std::string result;
    int plies = 0;            // moves the reader would play
    bool whiteFirst = false;  // the FEN tag puts White to move
    // What the walk found wrong: Unclosed, GameLineInside, BadFen (a FEN
    // tag that does not read), UnreadableMove, TooLong, OtherGameType; None
    // otherwise.
    PdnFault fault = PdnFault::None;
};

// The games of a file's text in file order (the games splitPdnGames finds).
std::vector<PdnGameSummary> indexPdnGames(std::string_view text);

// A game's own text, a view into the text the index was built from.
inline std::string_view pdnGameText(std::string_view text, const PdnGameSummary& game) {
    return text.substr(game.offset, game.length);
}

// The numbered moves of a game as players count them: a move is Red's and
// White's ply; a game that White starts has its first move on White's.
inline int pdnMoveCount(const PdnGameSummary& game) { return (game.plies + (game.whiteFirst ? 1 : 0) + 1) / 2; }

}  // namespace corvane
