// pdncheck run as the real program on files in a temporary folder.
#include "pdn/training_positions.h"
#include "test_util.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

struct RunResult {
    int exitCode;
    std::string output;
};

std::string quoted(const std::string& word) {
    std::string text = "'";
    text += word;
    text += '\'';
    return text;
}

// Runs "corvane pdncheck <files>" in folder and collects everything it prints.
RunResult runPdnCheck(const TempFolder& folder, const std::vector<std::string>& files) {
    std::string command = "cd ";
    command += quoted(folder.path().string());
    command += " && ";
    command += quoted(CORVANE_EXE);
    command += " pdncheck";
    for (const std::string& file : files) {
        command += ' ';
        command += quoted(file);
    }
    command += " 2>&1";
    RunResult result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// After 11-15 22-18 15x22 25x18 two positions are kept: the ones after
// 22-18 and after 15x22 have a capture pending.
constexpr const char* BlackWin = "[Event \"one\"]\n[Result \"1-0\"]\n1. 11-15 22-18 2. 15x22 25x18 1-0\n\n";
// Four quiet positions.
constexpr const char* WhiteWin = "[Event \"two\"]\n[Result \"0-1\"]\n1. 11-15 23-19 2. 8-11 22-17 0-1\n\n";
// No Result tag: its two positions count as drawn.
constexpr const char* NoResult = "[Event \"three\"]\n1. 9-13 22-18 *\n\n";
// White's 11-16: nothing stands on 11 for White.
constexpr const char* Illegal = "[Event \"four\"]\n[Result \"1-0\"]\n1. 11-15 11-16 2. 8-11 1-0\n\n";

}  // namespace

TEST(PdnCheck, CountsGamesRejectionsAndPositionsByResult) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string text = std::string(BlackWin) + WhiteWin + Illegal + NoResult;
    const std::string file = folder.write("games.pdn", text);
    const auto stamp = std::filesystem::last_write_time(file);

    RunResult r = runPdnCheck(folder, {"games.pdn"});
    EXPECT_EQ(r.output,
              "3 games read, 1 skipped (illegal move), 8 training positions\n"
              "positions labelled 1-0 : 2, 0-1 : 4, 1/2-1/2 : 2\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(readBytes(file), text);  // the input is only read
    EXPECT_EQ(std::filesystem::last_write_time(file), stamp);

    // Clean files, one of them given twice: a clean run.
    folder.write("clean.pdn", std::string(BlackWin) + WhiteWin + NoResult);
    r = runPdnCheck(folder, {"clean.pdn", folder.file("clean.pdn")});
    EXPECT_EQ(r.output,
              "6 games read, 0 skipped (illegal move), 16 training positions\n"
              "positions labelled 1-0 : 4, 0-1 : 8, 1/2-1/2 : 4\n");
    EXPECT_EQ(r.exitCode, 0);

    // A mistyped name among them is named, the others are still checked,
    // and the run is not called clean.
    r = runPdnCheck(folder, {"clean.pdn", "missing.pdn", folder.file("clean.pdn")});
    EXPECT_EQ(r.output,
              "Can't read missing.pdn\n"
              "6 games read, 0 skipped (illegal move), 16 training positions\n"
              "positions labelled 1-0 : 4, 0-1 : 8, 1/2-1/2 : 4\n");
    EXPECT_EQ(r.exitCode, 1);

    // A game may be read and give no position (four pieces only).
    folder.write("small.pdn", "[FEN \"B:W28,32:B1,5.\"] 1. 5-9 28-24 *\n");
    r = runPdnCheck(folder, {"small.pdn"});
    EXPECT_EQ(r.output,
              "1 games read, 0 skipped (illegal move), 0 training positions\n"
              "positions labelled 1-0 : 0, 0-1 : 0, 1/2-1/2 : 0\n");
    EXPECT_EQ(r.exitCode, 0);
    // Nothing but the files written here is in the folder (no stray output).
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().extension(), ".pdn") << entry.path();
}

TEST(PdnCheck, UsageAndUnreadableFiles) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    RunResult r = runPdnCheck(folder, {});
    EXPECT_EQ(r.output, "usage : pdncheck <file.pdn> [more files]\n");
    EXPECT_EQ(r.exitCode, 1);

    std::filesystem::create_directory(folder.file("a-folder.pdn"));
    folder.write("empty.pdn", "");
    const std::string nothing =
        "0 games read, 0 skipped (illegal move), 0 training positions\n"
        "positions labelled 1-0 : 0, 0-1 : 0, 1/2-1/2 : 0\n";
    for (const std::string name : {"missing.pdn", "a-folder.pdn"}) {
        r = runPdnCheck(folder, {name});
        EXPECT_EQ(r.output, "Can't read " + name + "\n" + nothing) << name;
        EXPECT_EQ(r.exitCode, 1) << name;
    }
    // An empty file opens: it holds no game, which is not clean either.
    r = runPdnCheck(folder, {"empty.pdn"});
    EXPECT_EQ(r.output, nothing);
    EXPECT_EQ(r.exitCode, 1);

    // Beside a clean file, a name that cannot be read still fails the run:
    // an empty name, and a file that opens but cannot be read (reading
    // /proc/self/mem from its start fails).
    folder.write("clean.pdn", BlackWin);
    const std::pair<std::string, std::string> unreadable[] = {{"", "\"\""}, {"/proc/self/mem", "/proc/self/mem"}};
    for (const auto& [name, shown] : unreadable) {
        r = runPdnCheck(folder, {"clean.pdn", name});
        EXPECT_EQ(r.output, "Can't read " + shown +
                                "\n1 games read, 0 skipped (illegal move), 2 training positions\n"
                                "positions labelled 1-0 : 2, 0-1 : 0, 1/2-1/2 : 0\n")
            << name;
        EXPECT_EQ(r.exitCode, 1) << name;
    }
}

TEST(PdnCheck, GamesOfOtherDraughtsAreRejectedWithTheirReason) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    folder.write("mixed.pdn", std::string(BlackWin) +
                                  "[GameType \"20\"]\n1. 32-28 19-23 2. 28x19 14x23 1-0\n\n"
                                  "[Event \"r\"]\n1. c3-d4 f6-g5 2. g3-h4 1-0\n");
    const RunResult r = runPdnCheck(folder, {"mixed.pdn"});
    EXPECT_EQ(r.output,
              "1 games read, 2 skipped (illegal move), 2 training positions\n"
              "positions labelled 1-0 : 2, 0-1 : 0, 1/2-1/2 : 0\n"
              "2 of the skipped games are not 8x8 checkers (another GameType, or moves in board "
              "coordinates)\n");
    EXPECT_EQ(r.exitCode, 1);
}

// Two kings shuffling from a FEN position: plies moves, every one legal.
std::string kingShuffle(int plies) {
    constexpr const char* cycle[] = {"1-6", "32-27", "6-1", "27-32"};
    std::string text = "[Event \"long\"]\n[FEN \"B:WK32:BK1.\"]\n";
    for (int i = 0; i < plies; ++i) text += std::string(cycle[i % 4]) + (i % 12 == 11 ? "\n" : " ");
    return text + "*\n\n";
}

// A broken game is skipped with its reason, and the games after it are read.
TEST(PdnCheck, BrokenGamesAreSkippedWithTheirReasonAndLaterGamesRead) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string later = "positions labelled 1-0 : 2, 0-1 : 0, 1/2-1/2 : 0\n";
    const struct {
        std::string broken;
        std::string reason;
    } cases[] = {
        {"[Event \"a\"]\n[Result \"1-0\"]\n1. 11-15 {unclosed 23-19 1-0\n\n", "comment or variation never closed"},
        {"[Event \"a\"]\n[Result \"1-0\"]\n1. 11-15 (22-18 1-0\n\n", "comment or variation never closed"},
        {"[Event \"a\"]\n[FEN \"B:W1,22:B9\"]\n1. 9-14 *\n\n", "FEN tag that does not parse"},
        {"[Event \"a\"]\n[FEN \"B:W5:B5\"]\n1. 5-9 *\n\n", "FEN tag that does not parse"},
        {kingShuffle(2048), "longer than 2047 plies"},
    };
    for (const auto& c : cases) {
        folder.write("x.pdn", c.broken + BlackWin);
        const RunResult r = runPdnCheck(folder, {"x.pdn"});
        EXPECT_EQ(r.output, "1 games read, 1 skipped (" + c.reason + "), 2 training positions\n" + later)
            << c.broken;
        EXPECT_EQ(r.exitCode, 1) << c.broken;
    }
    // A game of exactly 2047 plies fits (two kings: no training position).
    folder.write("x.pdn", kingShuffle(2047) + BlackWin);
    RunResult r = runPdnCheck(folder, {"x.pdn"});
    EXPECT_EQ(r.output, "2 games read, 0 skipped (illegal move), 2 training positions\n" + later);
    EXPECT_EQ(r.exitCode, 0);
    // Every reason at once: each counted.
    folder.write("x.pdn", std::string(Illegal) + cases[0].broken + cases[2].broken + cases[4].broken + BlackWin);
    r = runPdnCheck(folder, {"x.pdn"});
    EXPECT_EQ(r.output,
              "1 games read, 4 skipped (1 illegal move, 1 comment or variation never closed, 1 FEN tag that does "
              "not parse, 1 longer than 2047 plies), 2 training positions\n" + later);
    EXPECT_EQ(r.exitCode, 1);
}

TEST(PdnCheck, SharedGameFiles) {
    if (!haveSharedData()) GTEST_SKIP() << "no shared game files";
    TempFolder folder;
    ASSERT_TRUE(folder.ok());

    const std::string archive = sharedPdn("OCA_2.0.pdn");
    std::vector<TrainingPosition> positions;
    readPdnPositions(std::vector<std::string>{archive}, positions);
    int counts[3] = {0, 0, 0};  // 1-0, 0-1, draws
    for (const TrainingPosition& p : positions) ++counts[p.target == 1.0f ? 0 : p.target == 0.0f ? 1 : 2];
    RunResult r = runPdnCheck(folder, {archive});
    EXPECT_EQ(r.output, "22621 games read, 0 skipped (illegal move), " + std::to_string(positions.size()) +
                            " training positions\npositions labelled 1-0 : " + std::to_string(counts[0]) +
                            ", 0-1 : " + std::to_string(counts[1]) + ", 1/2-1/2 : " +
                            std::to_string(counts[2]) + "\n");
    EXPECT_EQ(r.exitCode, 0);

    r = runPdnCheck(folder, {sharedPdn("checkerboard_tinsley.pdn")});
    EXPECT_EQ(r.output.rfind("723 games read, 1 skipped (illegal move), ", 0), 0u) << r.output;
    EXPECT_EQ(r.exitCode, 1);
    // One "{" typed into the first game's moves: that game is skipped, every
    // later one is still read.
    std::string edited = readBytes(sharedPdn("checkerboard_tinsley.pdn"));
    const std::size_t firstMoves = edited.find("1. 11-15 ");
    ASSERT_NE(firstMoves, std::string::npos);
    edited.insert(firstMoves + 9, 1, '{');
    folder.write("edited.pdn", edited);
    r = runPdnCheck(folder, {"edited.pdn"});
    EXPECT_EQ(r.output.rfind("722 games read, 2 skipped (1 illegal move, 1 comment or variation never closed), ", 0),
              0u)
        << r.output;
    EXPECT_EQ(r.exitCode, 1);

    std::vector<std::string> variants;
    for (const auto& entry : std::filesystem::directory_iterator(sharedPdn("other-variants")))
        variants.push_back(entry.path().string());
    r = runPdnCheck(folder, variants);
    EXPECT_EQ(r.output,
              "0 games read, 210 skipped (illegal move), 0 training positions\n"
              "positions labelled 1-0 : 0, 0-1 : 0, 1/2-1/2 : 0\n"
              "210 of the skipped games are not 8x8 checkers (another GameType, or moves in board "
              "coordinates)\n");
    EXPECT_EQ(r.exitCode, 1);
}
