#include "pdn/game_result.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace corvane {
namespace {

// Every text a result is read from: the one-point markers, the two-point
// ones and "*", and what each reads as, writes as and labels as.
TEST(GameResult, ReadsWritesAndLabelsEveryMarker) {
    const struct {
        std::string_view text;
        GameResult result;
        std::string_view written;
        float label;
    } cases[] = {
        {"1-0", GameResult::RedWin, "1-0", 1.0f},       {"2-0", GameResult::RedWin, "1-0", 1.0f},
        {"0-1", GameResult::WhiteWin, "0-1", 0.0f},     {"0-2", GameResult::WhiteWin, "0-1", 0.0f},
        {"1/2-1/2", GameResult::Draw, "1/2-1/2", 0.5f}, {"1-1", GameResult::Draw, "1/2-1/2", 0.5f},
        {"*", GameResult::Unknown, "*", -1.0f},
    };
    for (const auto& c : cases) {
        const std::optional<GameResult> read = readResult(c.text);
        ASSERT_TRUE(read.has_value()) << c.text;
        EXPECT_EQ(*read, c.result) << c.text;
        EXPECT_EQ(resultText(*read), c.written) << c.text;
        EXPECT_EQ(resultLabel(*read), c.label) << c.text;
        EXPECT_EQ(resultOfLabel(c.label), c.result) << c.text;
        EXPECT_EQ(isResultMarker(c.text), c.result != GameResult::Unknown) << c.text;
    }
}

// Near misses are no result: another spacing, a prefix, a longer word, the
// empty word.
TEST(GameResult, RefusesNearMisses) {
    for (const std::string_view text : {"", "1 - 0", "1-", "1-00", "1/2", "½-½", "0-0", "**", "1-0 "}) {
        EXPECT_FALSE(readResult(text).has_value()) << text;
        EXPECT_FALSE(isResultMarker(text)) << text;
    }
    EXPECT_EQ(resultOfLabel(0.25f), GameResult::Unknown);
}

TEST(GameResult, WinForNamesTheWinner) {
    EXPECT_EQ(winFor(Black), GameResult::RedWin);
    EXPECT_EQ(winFor(White), GameResult::WhiteWin);
}

}  // namespace
}  // namespace corvane
