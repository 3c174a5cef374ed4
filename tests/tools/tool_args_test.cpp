/*
 * Checks that readToolOptions matches command-line words against a table, stores values through
 * the table's pointers, passes other words to a callback and reports what it refused. Most cases
 * go through readWords, which builds the table over a fresh Read and returns it with the result,
 * so no case sees another's values. The later range cases call the reader directly with a second
 * table, whose targets live across the cases.
 */
#include "tools/tool_args.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

struct Read {
    int count = 6;
    int pair[2] = {0, 0};
    double seconds = 0;
    std::uint64_t seed = 0;
    std::string name;
    bool flag = false;
    std::vector<std::string> positional;
    ToolOptionsRead result;
};

// Reads words with a table of every kind of option; positional words are
// taken up to two, a third is unknown, and "stop" asks for the usage text.
Read readWords(std::vector<const char*> words) {
    Read r;
    // The targets are members of r, so what the reader stores is in the object returned. --pair
    // has two targets and so takes two words; --count has one, with the bounds 2 and 6, both
    // allowed.
    const ToolOption options[] = {
        {"--count", &r.count, nullptr, 2, 6}, {"--pair", &r.pair[0], &r.pair[1]}, {"--time", &r.seconds},
        {"--seed", &r.seed},                  {"--name", &r.name},                {"--flag", &r.flag},
    };
    // As in argv, the first word is the program's name and is not read as an argument.
    words.insert(words.begin(), "tool");
    // An unknown option does not come here: --fast as the first free word would be accepted below,
    // yet the cases expect UnknownOption for it. "stop" is tested before the count, so it gives
    // Usage even after two words.
    r.result = readToolOptions(static_cast<int>(words.size()), words.data(), options, [&](std::string_view word) {
        if (word == "stop") return ToolArguments::Usage;
        if (r.positional.size() == 2) return ToolArguments::UnknownOption;
        r.positional.emplace_back(word);
        return ToolArguments::Ok;
    });
    return r;
}

TEST(ToolOptions, ReadsEveryKindFromTheTable) {
    // -3 follows --pair and is taken as its value, not as an option. The seed is 2^64 - 1, the
    // largest that fits. The empty last word belongs to no option and must arrive as a positional
    // word.
    const Read r = readWords({"a", "--pair", "-3", "+4", "--time", "0.5", "--seed", "18446744073709551615", "--name",
                              "x y", "--flag", "--count", "2", ""});
    EXPECT_EQ(r.result.status, ToolArguments::Ok);
    EXPECT_EQ(r.pair[0], -3);
    EXPECT_EQ(r.pair[1], 4);
    EXPECT_EQ(r.seconds, 0.5);
    EXPECT_EQ(r.seed, UINT64_MAX);
    EXPECT_EQ(r.name, "x y");
    EXPECT_TRUE(r.flag);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.positional, (std::vector<std::string>{"a", ""}));
}

// A trailing --fast shows whether reading went on: after the unreadable --time it is reported,
// while after "stop" or a refused --count the earlier word is.
TEST(ToolOptions, RefusesWhatIsWrong) {
    struct Case {
        std::vector<const char*> words;
        ToolArguments status;
        std::string word;   // the unknown word or the refused option
        std::string value;  // the refused value
        // Tells an empty value from a missing one: --count with an empty word and --count alone
        // both leave value empty, but only the first sets this.
        bool valueGiven;
    };
    const Case cases[] = {
        // Unreadable numbers make the arguments unacceptable, after all are read.
        {{"--time", "x"}, ToolArguments::Usage, "", "", false},
        {{"--seed", "-1"}, ToolArguments::Usage, "", "", false},
        {{"--pair", "1", "2x"}, ToolArguments::Usage, "", "", false},
        // An empty word would read as the option not given.
        {{"--name", ""}, ToolArguments::Usage, "", "", false},
        // ... but an unknown word later still names itself.
        {{"--time", "x", "--fast"}, ToolArguments::UnknownOption, "--fast", "", false},
        // An option without all its values says so.
        {{"--pair", "1"}, ToolArguments::BadValue, "--pair", "", false},
        {{"--name"}, ToolArguments::BadValue, "--name", "", false},
        {{"a", "b", "c"}, ToolArguments::UnknownOption, "c", "", false},
        {{"a", "stop", "--fast"}, ToolArguments::Usage, "stop", "", false},
        // A ranged option refuses at once, naming the value.
        {{"--count", "7", "--fast"}, ToolArguments::BadValue, "--count", "7", true},
        {{"--count", "1"}, ToolArguments::BadValue, "--count", "1", true},
        {{"--count", "4x"}, ToolArguments::BadValue, "--count", "4x", true},
        {{"--count", ""}, ToolArguments::BadValue, "--count", "", true},
        {{"--count"}, ToolArguments::BadValue, "--count", "", false},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* w : c.words) line += std::string(w) + " ";
        const Read r = readWords(c.words);
        EXPECT_EQ(r.result.status, c.status) << line;
        EXPECT_EQ(r.result.word, c.word) << line;
        EXPECT_EQ(r.result.value, c.value) << line;
        EXPECT_EQ(r.result.valueGiven, c.valueGiven) << line;
        if (c.status == ToolArguments::BadValue && c.word == "--count") {
            ASSERT_NE(r.result.bad, nullptr) << line;
            EXPECT_EQ(r.result.bad->low, 2);
            EXPECT_EQ(r.result.bad->high, 6);
            EXPECT_EQ(r.count, 6) << line;  // a refused value is not stored
        }
    }
}

TEST(ToolOptions, TheProblemLineNamesTheOptionItsRangeAndTheValue) {
    // The sentence does not depend on BadValue: --time x ends as Usage, with no word or value, and
    // still gets a full sentence here.
    const std::pair<std::vector<const char*>, std::string> cases[] = {
        {{"--count", "7"}, "--count takes a number from 2 to 6, not 7"},
        {{"--count"}, "--count needs a value (it takes a number from 2 to 6)"},
        {{"--pair", "1"}, "--pair needs two values"},
        {{"--time", "x"}, "--time takes a number, not x"},
        {{"--seed", "-1"}, "--seed takes a whole number of 0 or more, not -1"},
        {{"--name", ""}, "--name takes a name that is not empty, not an empty word"},
        {{"--count", "3"}, ""},
    };
    for (const auto& [words, problem] : cases) EXPECT_EQ(readWords(words).result.problem, problem) << words[0];

    // A decimal range and an ordered pair.
    double seconds = 1;
    int span[2] = {0, 0};
    // For --secs the 1 and 0 fill the whole-number bounds so that the decimal ones, 0 and 10, can
    // follow. The last field of --span orders the pair: 5 4 is refused, 4 4 is not.
    const ToolOption options[] = {
        {"--secs", &seconds, nullptr, 1, 0, 0, 10},
        {"--span", &span[0], &span[1], 0, 9, 0, 0, true},
    };
    const std::pair<std::vector<const char*>, std::string> ranged[] = {
        {{"tool", "--secs", "0"}, "--secs takes a number above 0 and at most 10, not 0"},
        {{"tool", "--secs", "10.5"}, "--secs takes a number above 0 and at most 10, not 10.5"},
        {{"tool", "--span", "5", "4"}, "--span takes two numbers from 0 to 9, the second at least the first, not 5 4"},
        {{"tool", "--span", "5", "10"}, "--span takes two numbers from 0 to 9, the second at least the first, not 5 10"},
        {{"tool", "--span"}, "--span needs two values (it takes two numbers from 0 to 9, the second at least the first)"},
        {{"tool", "--secs", "10", "--span", "4", "4"}, ""},
    };
    for (const auto& [words, problem] : ranged) {
        const ToolOptionsRead read = readToolOptions(static_cast<int>(words.size()), words.data(), options,
                                                     [](std::string_view) { return ToolArguments::Ok; });
        EXPECT_EQ(read.problem, problem) << words.size();
        EXPECT_EQ(read.status, problem.empty() ? ToolArguments::Ok : ToolArguments::BadValue) << problem;
    }
    // Only the last row is accepted, so these are its values.
    EXPECT_EQ(seconds, 10);
    EXPECT_EQ(span[0], 4);
    EXPECT_EQ(span[1], 4);
}

}  // namespace
}  // namespace corvane
