// The games of a many-game file as the game chooser lists them: a table of
// seven columns (number, Red, White, Event, Date, Result, moves) over the
// file's index, and the filter that keeps the rows whose texts hold every
// word typed, in any column, whatever their case.
//
// The filter runs on every keystroke over files of tens of thousands of
// games, so each game's column texts are kept once, lower-cased and joined,
// and a filter is a substring search per game: no allocation per row.
#pragma once

#include "pdn/pdn_index.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvane {

namespace gamecol {
enum : int { Number, Black, White, Event, Date, Result, Moves };
}
inline constexpr int GameColumnCount = 7;

// The column's title in the table's header.
const char* gameColumnTitle(int column);

// The filter's words: split at white space, lower-cased (ASCII letters;
// other bytes are compared as they are).
std::vector<std::string> filterWords(std::string_view filter);

// Whether a row whose lower-cased, joined column texts are haystack holds
// every word (no words: every row matches).
bool rowMatches(std::string_view haystack, const std::vector<std::string>& words);

class GameList {
public:
    explicit GameList(std::vector<PdnGameSummary> games);

    int size() const { return int(games_.size()); }
    const PdnGameSummary& game(int index) const { return games_[std::size_t(index)]; }
    // The text of a cell: the game's number counts from 1 in file order;
    // moves as players number them.
    std::string cellText(int index, int column) const;
    // The games whose row matches the filter, in file order.
    std::vector<int> matching(std::string_view filter) const;
    // The games the index found broken, in file order.
    std::vector<int> broken() const;
    // The game whose text in a column is the longest (-1 for an empty list):
    // what the column's width is measured on.
    int longestCell(int column) const { return longest_[column]; }

private:
    std::vector<PdnGameSummary> games_;
    std::string haystack_;               // every row's texts, lower-cased
    std::vector<std::size_t> rowStart_;  // where each row's texts begin; one more for the end
    int longest_[GameColumnCount];
};

// One line about the games that cannot be opened whole, "" when there are
// none: "Game 5 has a comment or variation never closed." for one; for
// more, the count and the first three ("3 games have faults: game 5 has
// ..., game 9 is not an 8x8 checkers game, game 12 ...").
std::string brokenGamesText(const GameList& list);

// The numbered line of a game for messages: "Game 12 of name".
std::string gameLabel(int index, std::string_view fileName);

}  // namespace corvane
