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
        // A tag, comment or variation never closed makes the rest one last
        // game, which its reader reports as broken.
        {"1. 11-15 [Event \"b", {"1. 11-15 ", "[Event \"b"}},
        {"1. 11-15 { comment 1-0", {"1. 11-15 { comment 1-0"}},
        {"[Event \"a\"", {"[Event \"a\""}},
        // One still open when a line begins with "[Event " ends there, with
        // its game; the games after it are read as ever.
        {"[Event \"a\"]\n1. 11-15 {unclosed 23-19 1-0\n\n[Event \"b\"]\n1. 11-15 23-19 1-0\n",
         {"[Event \"a\"]\n1. 11-15 {unclosed 23-19 1-0\n\n", "[Event \"b\"]\n1. 11-15 23-19 1-0"}},
        {"[Event \"a\"]\n1. 11-15 (22-18 1-0\n  [Event \"b\"]\n1. 9-13 {x} *",
         {"[Event \"a\"]\n1. 11-15 (22-18 1-0\n", "  [Event \"b\"]\n1. 9-13 {x} *"}},
        {"[Event \"a\"]\n1. 11-15 (22-18 {c\n[Event \"b\"]\n1. 9-13 *",
         {"[Event \"a\"]\n1. 11-15 (22-18 {c\n", "[Event \"b\"]\n1. 9-13 *"}},
        // ... even before any move text, and for a tag left open.
        {"[Event \"a\"]\n{unclosed\n[Event \"b\"]\n1. 9-13 *",
         {"[Event \"a\"]\n{unclosed\n", "[Event \"b\"]\n1. 9-13 *"}},
        {"[Event \"a\"]\n[Result \"1-0\n[Event \"b\"]\n1. 9-13 *",
         {"[Event \"a\"]\n[Result \"1-0\n", "[Event \"b\"]\n1. 9-13 *"}},
        // Other tags, and "[Event" not at the start of a line, do not end
        // a comment.
        {"1. 11-15 {a\n[Black \"b\"] x [Event \"c\"]} 23-19 *", {"1. 11-15 {a\n[Black \"b\"] x [Event \"c\"]} 23-19 *"}},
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
