// The game chooser's list without a display: its cells, its filter and the
// line about broken games.
#include "ui/game_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;

namespace {

PdnGameSummary summary(const char* black, const char* white, const char* event, const char* date, const char* result,
                       int plies, PdnFault fault = PdnFault::None) {
    PdnGameSummary g;
    g.black = black;
    g.white = white;
    g.event = event;
    g.date = date;
    g.result = result;
    g.plies = plies;
    g.fault = fault;
    return g;
}

// Four games; the numbers in the comments are the game numbers (from 1).
GameList sampleList() {
    return GameList({
        summary("Marion Tinsley", "Don Lafferty", "World Championship", "1951.01.02", "1-0", 79),  // 1: 40 moves
        summary("Ann", "Bob", "Club night", "2023.05.01", "1/2-1/2", 16),                          // 2: 8 moves
        summary("", "", "", "", "*", 0),                                                            // 3: 0 moves
        summary("Lafferty, D.", "TINSLEY, M.", "Friendly (at Tinsley's)", "1951.??.??", "0-1", 61), // 4: 31 moves
    });
}

}  // namespace

TEST(GameList, CellsInColumnOrder) {
    const GameList list = sampleList();
    ASSERT_EQ(list.size(), 4);
    const std::vector<std::string> row = {list.cellText(0, gamecol::Number), list.cellText(0, gamecol::Black),
                                          list.cellText(0, gamecol::White),  list.cellText(0, gamecol::Event),
                                          list.cellText(0, gamecol::Date),   list.cellText(0, gamecol::Result),
                                          list.cellText(0, gamecol::Moves)};
    EXPECT_EQ(row, (std::vector<std::string>{"1", "Marion Tinsley", "Don Lafferty", "World Championship", "1951.01.02",
                                             "1-0", "40"}));
    EXPECT_EQ(list.cellText(3, gamecol::Number), "4");
    EXPECT_EQ(list.cellText(2, gamecol::Moves), "0");
    // The longest texts, that the columns' widths are measured on.
    EXPECT_EQ(list.longestCell(gamecol::Black), 0);      // "Marion Tinsley"
    EXPECT_EQ(list.longestCell(gamecol::Event), 3);      // "Friendly (at Tinsley's)"
    EXPECT_EQ(list.longestCell(gamecol::Result), 1);     // "1/2-1/2"
    EXPECT_EQ(GameList({}).longestCell(gamecol::Event), -1);
    const char* titles[GameColumnCount] = {"#", "Red", "White", "Event", "Date", "Result", "Moves"};
    for (int column = 0; column < GameColumnCount; ++column) EXPECT_STREQ(gameColumnTitle(column), titles[column]);
}

TEST(GameList, FilterCases) {
    const GameList list = sampleList();
    const struct {
        const char* filter;
        std::vector<int> games;  // numbers from 1
    } cases[] = {
        {"", {1, 2, 3, 4}},
        {"   \t", {1, 2, 3, 4}},
        // Any column, whatever the case.
        {"tinsley", {1, 4}},
        {"TINSLEY", {1, 4}},
        {"TinSley", {1, 4}},
        {"bob", {2}},
        {"championship", {1}},
        {"1951", {1, 4}},
        {"??", {4}},
        {"1/2", {2}},
        {"*", {3}},
        {"0-1", {4}},
        // Words must all match, each in any column, in any order.
        {"tinsley 1-0", {1}},
        {"  tinsley   lafferty  ", {1, 4}},
        {"night club", {2}},
        {"bob club", {2}},
        {"tinsley club", {}},
        // A word never matches across two columns' texts.
        {"bobclub", {}},
        {"tinsleydon", {}},
        // Numbers: the game's number, its moves and any digits in its texts.
        {"4", {1, 4}},   // game 4; game 1 has 40 moves
        {"31", {4}},     // 31 moves
        {"2023", {2}},
        {"zzz", {}},
        // Punctuation is matched as typed.
        {"d.", {4}},
        {"(at", {4}},
    };
    for (const auto& c : cases) {
        std::vector<int> numbers;
        for (const int index : list.matching(c.filter)) numbers.push_back(index + 1);
        EXPECT_EQ(numbers, c.games) << '"' << c.filter << '"';
    }
}

TEST(GameList, FilterWordsAndRowMatch) {
    EXPECT_EQ(filterWords(" Ann\tBOB \r\nx "), (std::vector<std::string>{"ann", "bob", "x"}));
    EXPECT_TRUE(filterWords("").empty());
    EXPECT_TRUE(rowMatches("ann\x01" "bob", {}));
    EXPECT_TRUE(rowMatches("ann\x01" "bob", {"bob", "an"}));
    EXPECT_FALSE(rowMatches("ann\x01" "bob", {"bob", "cy"}));
    // The column edge typed into the filter is dropped, not matched.
    EXPECT_EQ(filterWords("n\x01" "b"), (std::vector<std::string>{"nb"}));
}

TEST(GameList, BrokenGamesAreNamed) {
    EXPECT_EQ(brokenGamesText(sampleList()), "");
    const GameList one({summary("a", "b", "", "", "", 2),
                        summary("c", "d", "", "", "", 1, PdnFault::Unclosed),
                        summary("e", "f", "", "", "", 2)});
    EXPECT_EQ(one.broken(), (std::vector<int>{1}));
    EXPECT_EQ(brokenGamesText(one), "Game 2 has a comment or variation never closed.");
    const GameList many({summary("", "", "", "", "", 0, PdnFault::OtherGameType),
                         summary("", "", "", "", "", 0),
                         summary("", "", "", "", "", 0, PdnFault::BadFen),
                         summary("", "", "", "", "", 0, PdnFault::TooLong),
                         summary("", "", "", "", "", 0, PdnFault::Unclosed)});
    EXPECT_EQ(brokenGamesText(many),
              "4 games have faults: game 1 is not an 8x8 checkers game, game 3 has a FEN tag that does not parse, "
              "game 4 is longer than 2047 plies, and 1 more.");
    EXPECT_EQ(gameLabel(11, "games.pdn"), "Game 12 of games.pdn");
}
