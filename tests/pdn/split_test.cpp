// Splitting text that holds many games.
#include "pdn/pdn_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;

namespace {

std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> games;
    for (std::string_view game : splitPdnGames(text)) games.emplace_back(game);
    return games;
}

using Games = std::vector<std::string>;

}  // namespace

TEST(PdnSplit, Cases) {
    const struct {
        const char* text;
        Games games;
    } cases[] = {
        {"[Event \"a\"] 1. 11-15 * [Event \"b\"] 1. 9-13",
         {"[Event \"a\"] 1. 11-15 *", " [Event \"b\"] 1. 9-13"}},
        // A tag after move text starts the next game even without a marker.
        {"[Event \"a\"] 1. 11-15 [Event \"b\"] 1. 9-13 1-0\n",
         {"[Event \"a\"] 1. 11-15 ", "[Event \"b\"] 1. 9-13 1-0"}},
        // Markers inside tags and comments never end a game.
        {"[Result \"1-0\"] [Event \"x\"] 1. 11-15 { 0-1 } 23-19 1/2-1/2",
         {"[Result \"1-0\"] [Event \"x\"] 1. 11-15 { 0-1 } 23-19 1/2-1/2"}},
        // Every marker, each a word of its own.
        {"1. 11-15 1-0 1. 9-13 0-1 1. 9-14 1/2-1/2\r\n1. 10-14 2-0 1. 10-15 0-2 1. 12-16 1-1\t1. 11-16 *",
         {"1. 11-15 1-0", " 1. 9-13 0-1", " 1. 9-14 1/2-1/2", "\r\n1. 10-14 2-0", " 1. 10-15 0-2",
          " 1. 12-16 1-1", "\t1. 11-16 *"}},
        // Not markers: glued to something before or after.
        {"1. 11-15* 21-0 1-0x 1-01 x1-0 *", {"1. 11-15* 21-0 1-0x 1-01 x1-0 *"}},
        // A marker at the very start, and one without any move text.
        {"1-0 [Event \"b\"] *", {"1-0", " [Event \"b\"] *"}},
        // Tags alone, or nothing, give no game.
        {"[Event \"a\"]\n[Black \"b\"]\n", {}},
        {"", {}},
        {"   \r\n", {}},
        // Text after the last marker with move text is a last game; text
        // without a digit is not.
        {"1. 11-15 * 1. 9-13", {"1. 11-15 *", " 1. 9-13"}},
        {"1. 11-15 * trailing words", {"1. 11-15 *"}},
        // An unterminated tag or comment ends the walk; a game with move
        // text before it is kept only when a tag ended it.
        {"1. 11-15 [Event \"b", {"1. 11-15 "}},
        {"1. 11-15 { comment 1-0", {"1. 11-15 { comment 1-0"}},
        {"[Event \"a\"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.text), c.games) << c.text;
}

TEST(PdnSplit, GamesAreViewsIntoTheText) {
    const std::string text = "[Event \"a\"] 1. 11-15 *\n\n[Event \"b\"] 1. 9-13 *\n";
    const auto games = splitPdnGames(text);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].data(), text.data());
    EXPECT_EQ(games[1].data() + games[1].size(), text.data() + text.size() - 1);
}
