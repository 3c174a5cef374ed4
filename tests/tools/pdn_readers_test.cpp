// Every tool that reads PDN games skips a broken game with its reason and
// reads the games after it: they share the splitter and the reader.
#include "tests/tools/tool_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <cstdint>
#include <iterator>
#include <string>

#include <sys/stat.h>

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

// The comment of the first game is still open where the next game's first
// line begins.
const std::string Reasons =
    "1 FEN tag that does not parse, 1 longer than 2047 plies, 1 a line starting with [Event inside a comment or "
    "variation";
// makebook lists its reasons in words of its own.
const std::string MakeBookReasons =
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
         "games : 4 read, 3 skipped (0 illegal move, " + MakeBookReasons +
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

// analyse writes each game back with its tags and comments as they were: a
// "]" inside a tag value, braces inside a comment, a NUL byte, a tag of
// 20 MB, annotation marks on the moves.
TEST(PdnReadingTools, AnalyseKeepsTagsCommentsAndMarksAsWritten) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string site("x\0y", 3), note("nul\0here", 8);
    const std::string longEvent(20 << 20, 'E');
    folder.write("in.pdn", "[Event \"Open [A] 2024\"]\n[Site \"" + site + "\"]\n[Result \"1-0\"]\n"
                           "1. 11-15 {as {sic} said} 24-20 {" + note + "} 2. 8-11! 28-24?? 1-0\n\n"
                           "[Event \"" + longEvent + "\"]\n[Result \"0-1\"]\n1. 9-13 22-18 0-1\n");
    const RunResult r = runProgram("analyse out.pdn in.pdn --depth 1", folder.path().string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string out = folder.read("out.pdn");
    for (const std::string& kept : {std::string("[Event \"Open [A] 2024\"]\r\n"), "[Site \"" + site + "\"]\r\n",
                                    std::string("1. 11-15 {as {sic} said "), "24-20 {" + note + " ",
                                    std::string("8-11! {"), std::string("28-24?? {"),
                                    "[Event \"" + longEvent + "\"]\r\n"})
        EXPECT_NE(out.find(kept), std::string::npos) << kept.substr(0, 60);
}

// Without a Result tag the marker ending the moves is the game's result:
// rescore writes it, exporttraining labels by it; a game that is not
// finished is not labelled a draw.
TEST(PdnReadingTools, TheResultMarkerIsTheResultWithoutATag) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    folder.write("won.pdn", "1. 11-15 24-20 2. 8-11 28-24 1-0\n");
    RunResult r = runProgram("rescore out.pdn won.pdn --depth 1", folder.path().string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(tagValue(folder.read("out.pdn"), "Result"), "1-0");
    // An unfinished game stays unfinished: never written as a draw.
    folder.write("unfinished.pdn", "1. 11-15 24-20 2. 8-11 28-24 *\n");
    r = runProgram("rescore out.pdn unfinished.pdn --depth 1", folder.path().string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(tagValue(folder.read("out.pdn"), "Result"), "*");
    r = runProgram("exporttraining won.pdn", folder.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("1 games read, 0 skipped, 4 positions\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Average label 1.000"), std::string::npos) << r.output;
    folder.write("open.pdn", "1. 11-15 24-20 2. 8-11 28-24 1-0\n\n1. 9-13 22-18 *\n");
    r = runProgram("exporttraining open.pdn", folder.path().string());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("1 games read, 1 skipped (no result), 4 positions\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Average label 1.000"), std::string::npos) << r.output;
}

// Every tool reads its PDN inputs through the same reader: a FIFO without
// a writer, a device that never ends, UTF-16 text and bytes that are no PDN
// are refused at once, never waited for, read without end or taken for
// empty games.
TEST(PdnReadingTools, NoToolWaitsForAPipeOrReadsADeviceWithoutEnd) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    ASSERT_EQ(::mkfifo((folder.path() / "fifo.pdn").c_str(), 0600), 0);
    std::string utf16 = "\xff\xfe";
    for (const char c : std::string("[Event \"x\"]\r\n1. 11-15 24-20 1-0\r\n")) utf16 += std::string{c, '\0'};
    folder.write("utf16.pdn", utf16);
    std::string noise;
    std::uint32_t x = 777;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1664525u + 1013904223u;
        noise += static_cast<char>(x >> 24);
    }
    folder.write("noise.pdn", noise);
    for (const char* input : {"fifo.pdn", "/dev/zero", "utf16.pdn", "noise.pdn"})
        for (const std::string tool : {"pdncheck", "exporttraining", "analyse out.pdn", "rescore out.pdn",
                                       "netcheck out.txt", "makebook out.cvb"}) {
            const std::string command = tool + " " + input + (tool.starts_with("analyse") || tool.starts_with("rescore")
                                                                  ? " --depth 1"
                                                                  : "");
            const RunResult r = runProgram(command, folder.path().string());
            EXPECT_EQ(r.exitCode, 1) << command << "\n" << r.output;
            EXPECT_NE(r.output.find(std::string("Can't read ") + input), std::string::npos) << command << "\n"
                                                                                           << r.output;
        }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "out.pdn"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "out.cvb"));
}

// FEN lists (match --openings): kings marked k and square ranges are read,
// a UTF-8 byte-order mark is passed over, and a line the reader does not
// understand is refused with the reason.
TEST(PdnReadingTools, MatchOpeningsReadFenTextStrictly) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    folder.write("good.txt", "\xef\xbb\xbf" "B:W21-32:B1-12\nW:Wk14,22-24:B1-3,k9\n");
    RunResult r = runProgram("match builtin builtin --games 2 --depth 1 --openings good.txt", folder.path().string());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("No openings"), std::string::npos) << r.output;
    folder.write("bad.txt", "B:W21-32:B1-12\nB:W21.:B1.\n");
    r = runProgram("match builtin builtin --games 2 --depth 1 --openings bad.txt", folder.path().string());
    EXPECT_EQ(r.output,
              "No openings from bad.txt : line 2 is not a FEN position (it goes on after the final full stop "
              "(character 7))\n");
    EXPECT_EQ(r.exitCode, 1);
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
