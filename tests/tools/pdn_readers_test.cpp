// Every tool that reads PDN games skips a broken game with its reason and
// reads the games after it: they share the splitter and the reader.
#include "tests/tools/tool_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>

using namespace tooltest;

namespace {

// Two kings shuffling from a FEN position: plies legal moves.
std::string kingShuffle(int plies) {
    constexpr const char* cycle[] = {"1-6", "32-27", "6-1", "27-32"};
    std::string text = "[Event \"long\"]\n[Result \"1-0\"]\n[FEN \"B:WK32:BK1.\"]\n";
    for (int i = 0; i < plies; ++i) text += std::string(cycle[i % 4]) + (i % 12 == 11 ? "\n" : " ");
    return text + "1-0\n\n";
}

// A comment never closed, a FEN tag that is not a position, a game too long
// for the record, then one good game (whose every later position counts).
std::string brokenThenGood() {
    return "[Event \"a\"]\n[Result \"1-0\"]\n1. 11-15 {unclosed 23-19 1-0\n\n"
           "[Event \"b\"]\n[Result \"1-0\"]\n[FEN \"B:W1,22:B9\"]\n1. 9-14 1-0\n\n" +
           kingShuffle(2048) +
           "[Event \"good\"]\n[Result \"0-1\"]\n1. 11-15 23-19 2. 8-11 22-17 0-1\n";
}

const std::string Reasons =
    "1 comment or variation never closed, 1 FEN tag that does not parse, 1 longer than 2047 plies";

}  // namespace

TEST(PdnReadingTools, EachSkipsTheBrokenGamesWithTheirReasonsAndReadsTheRest) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    folder.write("x.pdn", brokenThenGood());
    const struct {
        const char* command;
        std::string line;  // the line that counts the games
        int exitCode;
    } cases[] = {
        {"pdncheck x.pdn", "1 games read, 3 skipped (" + Reasons + "), 4 training positions", 1},
        {"exporttraining x.pdn", "1 games read, 3 skipped (" + Reasons + "), 4 positions", 1},
        {"rescore out.pdn x.pdn --depth 1", "done : 1 games  3 skipped (" + Reasons + ")", 0},
        {"netcheck out.txt x.pdn", "4 games read, 3 skipped (" + Reasons + ")", 0},
        {"makebook out.cvb x.pdn --min-games 1 --check-depth 0",
         "games : 4 read, 3 skipped (0 illegal move, " + Reasons +
             ", 0 non-standard start, 0 not 8x8 checkers, 0 without a result)",
         0},
    };
    for (const auto& c : cases) {
        const RunResult r = runProgram(c.command, folder.path().string());
        EXPECT_NE(r.output.find(c.line), std::string::npos) << c.command << "\n" << r.output;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.command << "\n" << r.output;
    }
    // The rescored file holds the good game only.
    EXPECT_EQ(countOf(folder.read("out.pdn"), "[Event "), 1);

    // match refuses an openings file with a broken game, naming it.
    folder.write("openings.pdn", kingShuffle(2048) + "[Event \"good\"]\n1. 11-15 *\n");
    const RunResult r =
        runProgram("match builtin builtin --games 2 --depth 1 --openings openings.pdn", folder.path().string());
    EXPECT_EQ(r.output, "No openings from openings.pdn : game 1 (line 1) is longer than 2047 plies\n");
    EXPECT_EQ(r.exitCode, 1);
}

// Inputs without a single game (an empty file, or only whitespace) would
// replace the output with nothing: each tool that writes games or a report
// from them says so, fails, and leaves the earlier output byte for byte
// with no temporary beside it.
TEST(PdnReadingTools, InputsWithoutAGameLeaveTheEarlierOutput) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    folder.write("empty.pdn", "");
    folder.write("blank.pdn", "\r\n\n  \n");
    for (const char* command : {"analyse out.pdn empty.pdn --depth 1", "analyse out.pdn empty.pdn blank.pdn --depth 1",
                                "rescore out.pdn empty.pdn --depth 1", "rescore out.pdn blank.pdn --part 1 2 --depth 1",
                                "netcheck out.pdn empty.pdn", "netcheck out.pdn blank.pdn"}) {
        folder.write("out.pdn", "OLD\n");
        const RunResult r = runProgram(command, folder.path().string());
        EXPECT_NE(r.output.find("No games in the input files : out.pdn left as it was\n"), std::string::npos)
            << command << "\n" << r.output;
        EXPECT_EQ(r.exitCode, 1) << command;
        EXPECT_EQ(folder.read("out.pdn"), "OLD\n") << command;
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
        EXPECT_EQ(entries, 3) << command;  // the two inputs and the output
    }
}

// Inputs whose games are all skipped would replace the output with nothing
// just as well: the same refusal, with the reasons, for each tool and for
// each way a game is skipped. A part of a run is still written when other
// parts have games.
TEST(PdnReadingTools, InputsWhoseGamesAreAllSkippedLeaveTheEarlierOutput) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const struct {
        const char* name;
        const char* text;
        const char* reasons;
    } inputs[] = {
        {"illegal.pdn", "[Event \"x\"]\n1. 11-15 33-28 *\n", "the one game was skipped (illegal move)"},
        {"unclosed.pdn", "[Event \"x\"]\n1. 11-15 {never closed 23-19 *\n",
         "the one game was skipped (comment or variation never closed)"},
        {"other.pdn", "[GameType \"20\"]\n1. 32-28 19-23 *\n", "the one game was skipped (not 8x8 checkers)"},
    };
    for (const auto& input : inputs) folder.write(input.name, input.text);
    for (const auto& input : inputs)
        for (const std::string tool : {"analyse out.pdn %s --depth 1", "rescore out.pdn %s --depth 1",
                                       "rescore out.pdn %s --depth 1 --part 1 3", "netcheck out.pdn %s",
                                       "analyse out.pdn %s --depth 1 --part 2 3"}) {
            std::string command = tool;
            command.replace(command.find("%s"), 2, input.name);
            folder.write("out.pdn", "precious\n");
            const RunResult r = runProgram(command, folder.path().string());
            EXPECT_NE(r.output.find(std::string("No game in the input files can be used : ") + input.reasons +
                                    " : out.pdn left as it was\n"),
                      std::string::npos)
                << command << "\n" << r.output;
            EXPECT_EQ(r.exitCode, 1) << command;
            EXPECT_EQ(folder.read("out.pdn"), "precious\n") << command;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 4) << command;
        }
    // With a game that reads in another part, a part of skipped games is
    // written (empty), and the parts put together are the whole run.
    folder.write("mixed.pdn", std::string(inputs[0].text) + "\n[Event \"y\"]\n1. 11-15 23-19 *\n");
    for (const char* command : {"rescore out.pdn mixed.pdn --depth 1 --part 0 2", "analyse out.pdn mixed.pdn --depth 1 --part 0 2"}) {
        folder.write("out.pdn", "precious\n");
        const RunResult r = runProgram(command, folder.path().string());
        EXPECT_EQ(r.exitCode, 0) << command << "\n" << r.output;
        EXPECT_EQ(folder.read("out.pdn"), "") << command;
    }
}

// An input that is a folder, a FIFO or a device is refused with what it is,
// before anything is opened or written: opening a FIFO would wait for a
// writer for ever, and /dev/zero never ends. A missing one says why.
TEST(PdnReadingTools, InputsThatAreNotFilesAreRefusedAtOnceWithTheReason) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.path() / "games");
    const struct {
        const char* input;
        const char* reason;
    } inputs[] = {
        {"fifo", " : it is not a regular file (a FIFO, a device or a socket)"},
        {"/dev/zero", " : it is not a regular file (a FIFO, a device or a socket)"},
        {"games", " : it is a folder"},
        {"missing.pdn", " (No such file or directory)"},
    };
    for (const auto& input : inputs)
        for (const std::string tool : {"analyse out.pdn %s --depth 1", "analyse out.pdn %s --depth 1 --cluster 2",
                                       "rescore out.pdn %s --depth 1", "netcheck out.pdn %s",
                                       "makebook out.pdn %s --check-depth 0",
                                       "match builtin builtin --games 2 --depth 1 --out out.pdn --openings %s"}) {
            std::string command = tool;
            command.replace(command.find("%s"), 2, input.input);
            folder.write("out.pdn", "precious\n");
            const RunResult r = runProgram(command, folder.path().string(), "timeout 20");
            EXPECT_EQ(r.output, std::string("Can't read ") + input.input + input.reason + "\n") << command;
            EXPECT_EQ(r.exitCode, 1) << command;
            EXPECT_EQ(folder.read("out.pdn"), "precious\n") << command;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3) << command;
        }
}
