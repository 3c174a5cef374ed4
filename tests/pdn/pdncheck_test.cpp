// pdncheck run as the real program on files in a temporary folder.
#include "pdn/training_positions.h"
#include "test_util.h"

#include <sys/stat.h>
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
// No Result tag: the marker ending the moves says it was drawn.
constexpr const char* Drawn = "[Event \"three\"]\n1. 9-13 22-18 1/2-1/2\n\n";
// White's 11-16: nothing stands on 11 for White.
constexpr const char* Illegal = "[Event \"four\"]\n[Result \"1-0\"]\n1. 11-15 11-16 2. 8-11 1-0\n\n";

}  // namespace

TEST(PdnCheck, CountsGamesRejectionsAndPositionsByResult) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string text = std::string(BlackWin) + WhiteWin + Illegal + Drawn;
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
    folder.write("clean.pdn", std::string(BlackWin) + WhiteWin + Drawn);
    r = runPdnCheck(folder, {"clean.pdn", folder.file("clean.pdn")});
    EXPECT_EQ(r.output,
              "6 games read, 0 skipped, 16 training positions\n"
              "positions labelled 1-0 : 4, 0-1 : 8, 1/2-1/2 : 4\n");
    EXPECT_EQ(r.exitCode, 0);

    // A mistyped name among them is named, the others are still checked,
    // and the run is not called clean.
    r = runPdnCheck(folder, {"clean.pdn", "missing.pdn", folder.file("clean.pdn")});
    EXPECT_EQ(r.output,
              "Can't read missing.pdn : it does not exist\n"
              "6 games read, 0 skipped, 16 training positions\n"
              "positions labelled 1-0 : 4, 0-1 : 8, 1/2-1/2 : 4\n");
    EXPECT_EQ(r.exitCode, 1);

    // A game may be read and give no position (four pieces only).
    folder.write("small.pdn", "[FEN \"B:W28,32:B1,5.\"] 1. 5-9 28-24 0-1\n");
    r = runPdnCheck(folder, {"small.pdn"});
    EXPECT_EQ(r.output,
              "1 games read, 0 skipped, 0 training positions\n"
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
        "0 games read, 0 skipped, 0 training positions\n"
        "positions labelled 1-0 : 0, 0-1 : 0, 1/2-1/2 : 0\n";
    const std::pair<std::string, std::string> refused[] = {
        {"missing.pdn", "it does not exist"},
        {"a-folder.pdn", "it is a folder"},
    };
    for (const auto& [name, why] : refused) {
        r = runPdnCheck(folder, {name});
        EXPECT_EQ(r.output, "Can't read " + name + " : " + why + "\n" + nothing) << name;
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
    const std::pair<std::string, std::string> unreadable[] = {
        {"", "\"\" : it does not exist"}, {"/proc/self/mem", "/proc/self/mem : it cannot be read (Input/output error)"}};
    for (const auto& [name, shown] : unreadable) {
        r = runPdnCheck(folder, {"clean.pdn", name});
        EXPECT_EQ(r.output, "Can't read " + shown +
                                "\n1 games read, 0 skipped, 2 training positions\n"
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
              "1 games read, 2 skipped (not 8x8 checkers), 2 training positions\n"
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
    return text + "1/2-1/2\n\n";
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
        // never closed before the next game's first line
        {"[Event \"a\"]\n[Result \"1-0\"]\n1. 11-15 {unclosed 23-19 1-0\n\n",
         "a line starting with [Event inside a comment or variation"},
        {"[Event \"a\"]\n[Result \"1-0\"]\n1. 11-15 (22-18 1-0\n\n",
         "a line starting with [Event inside a comment or variation"},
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
    EXPECT_EQ(r.output, "2 games read, 0 skipped, 2 training positions\n" + later);
    EXPECT_EQ(r.exitCode, 0);
    // Every reason at once: each counted.
    folder.write("x.pdn", std::string(Illegal) + cases[0].broken + cases[2].broken + cases[4].broken + BlackWin);
    r = runPdnCheck(folder, {"x.pdn"});
    EXPECT_EQ(r.output,
              "1 games read, 4 skipped (1 illegal move, 1 FEN tag that does not parse, 1 longer than 2047 plies, "
              "1 a line starting with [Event inside a comment or variation), 2 training positions\n" + later);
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
    EXPECT_EQ(r.output, "22621 games read, 0 skipped, " + std::to_string(positions.size()) +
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
    // The comment runs on to the next game's first line, and the reason says so.
    EXPECT_EQ(r.output.rfind("722 games read, 2 skipped (1 illegal move, 1 a line starting with [Event inside a "
                             "comment or variation), ",
                             0),
              0u)
        << r.output;
    EXPECT_EQ(r.exitCode, 1);

    std::vector<std::string> variants;
    for (const auto& entry : std::filesystem::directory_iterator(sharedPdn("other-variants")))
        variants.push_back(entry.path().string());
    r = runPdnCheck(folder, variants);
    EXPECT_EQ(r.output,
              "0 games read, 210 skipped (not 8x8 checkers), 0 training positions\n"
              "positions labelled 1-0 : 0, 0-1 : 0, 1/2-1/2 : 0\n"
              "210 of the skipped games are not 8x8 checkers (another GameType, or moves in board "
              "coordinates)\n");
    EXPECT_EQ(r.exitCode, 1);
}

// The marker ending the moves is the result when there is no Result tag;
// an unfinished game ("*") is no draw: it is skipped, as it gives no label.
TEST(PdnCheck, ResultsComeFromTheMarkerAndUnfinishedGamesAreNoDraws) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    folder.write("marker.pdn", "1. 11-15 24-20 2. 8-11 28-24 1-0\n");
    RunResult r = runPdnCheck(folder, {"marker.pdn"});
    EXPECT_EQ(r.output,
              "1 games read, 0 skipped, 4 training positions\n"
              "positions labelled 1-0 : 4, 0-1 : 0, 1/2-1/2 : 0\n");
    EXPECT_EQ(r.exitCode, 0);
    folder.write("unfinished.pdn", std::string(BlackWin) + "[Event \"open\"]\n1. 11-15 24-20 2. 8-11 28-24 *\n");
    r = runPdnCheck(folder, {"unfinished.pdn"});
    EXPECT_EQ(r.output,
              "1 games read, 1 skipped (no result), 2 training positions\n"
              "positions labelled 1-0 : 2, 0-1 : 0, 1/2-1/2 : 0\n");
    EXPECT_EQ(r.exitCode, 1);
}

// Annotation marks on moves are read with their moves; a move with other
// text after it is never dropped without a word.
TEST(PdnCheck, AnnotatedMovesAreReadAndUnreadableOnesRefused) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    folder.write("marks.pdn", "[Result \"1-0\"]\n1. 11-15! 24-20? 2. 8-11!? 28-24!! 1-0\n");
    RunResult r = runPdnCheck(folder, {"marks.pdn"});
    EXPECT_EQ(r.output,
              "1 games read, 0 skipped, 4 training positions\n"
              "positions labelled 1-0 : 4, 0-1 : 0, 1/2-1/2 : 0\n");
    EXPECT_EQ(r.exitCode, 0);
    folder.write("odd.pdn", "[Result \"1-0\"]\n1. 11-15 24-20 2. 8-11 28-24+ 1-0\n");
    r = runPdnCheck(folder, {"odd.pdn"});
    EXPECT_EQ(r.output.rfind("0 games read, 1 skipped (move with text after it that is not an annotation), ", 0), 0u)
        << r.output;
    EXPECT_EQ(r.exitCode, 1);
}

// A valid game whose comment quotes another game's header line ends at that
// line (the next game starts there); the reason names it.
TEST(PdnCheck, ACommentQuotingAHeaderLineIsNamedAsTheReason) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    folder.write("quote.pdn",
                 "[Event \"a\"]\n[Result \"1-0\"]\n1. 11-15 24-20 {the other game began\n[Event \"b\"]\nthus} "
                 "2. 8-11 28-24 1-0\n");
    const RunResult r = runPdnCheck(folder, {"quote.pdn"});
    EXPECT_NE(r.output.find("skipped (1 illegal move, 1 a line starting with [Event inside a comment or variation)"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.exitCode, 1);
}

// What is no PDN at all, or cannot be read within the limit, is named with
// the reason; nothing waits for a pipe's writer or reads a device for ever.
TEST(PdnCheck, FilesThatAreNoPdnOrTooLargeAreRefusedWithTheReason) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    std::string noise;
    std::uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        x = x * 1664525u + 1013904223u;
        noise += static_cast<char>(x >> 24);
    }
    folder.write("noise.pdn", noise);
    std::string utf16 = "\xff\xfe";
    for (const char c : std::string("[Event \"x\"]\r\n1. 11-15 24-20 1-0\r\n")) utf16 += std::string{c, '\0'};
    folder.write("utf16.pdn", utf16);
    folder.write("utf16-no-mark.pdn", utf16.substr(2));
    folder.write("words.pdn", "Dear club members, the results of 2024 follow.\n");
    ASSERT_EQ(::mkfifo(folder.file("fifo.pdn").c_str(), 0600), 0);
    const std::string big = folder.write("big.pdn", "");
    std::filesystem::resize_file(big, (64u << 20) + 1);  // sparse: no disk used
    const std::pair<std::string, std::string> refused[] = {
        {"noise.pdn", "it is not a PDN file"},
        {"words.pdn", "it is not a PDN file"},
        {"utf16.pdn", "UTF-16 is not supported (save it as UTF-8 or ASCII)"},
        {"utf16-no-mark.pdn", "UTF-16 is not supported (save it as UTF-8 or ASCII)"},
        {"fifo.pdn", "a pipe or device that sent nothing"},
        {"/dev/zero", "a pipe or device that sends more than 64 MB"},
        {"big.pdn", "larger than 64 MB"},
    };
    const std::string nothing =
        "0 games read, 0 skipped, 0 training positions\n"
        "positions labelled 1-0 : 0, 0-1 : 0, 1/2-1/2 : 0\n";
    for (const auto& [name, why] : refused) {
        const RunResult r = runPdnCheck(folder, {name});
        EXPECT_EQ(r.output, "Can't read " + name + " : " + why + "\n" + nothing) << name;
        EXPECT_EQ(r.exitCode, 1) << name;
    }
}

// A UTF-8 byte-order mark before the first tag changes nothing.
TEST(PdnCheck, ByteOrderMarkIsIgnored) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    folder.write("plain.pdn", BlackWin);
    folder.write("marked.pdn", std::string("\xef\xbb\xbf") + BlackWin);
    const RunResult plain = runPdnCheck(folder, {"plain.pdn"});
    const RunResult marked = runPdnCheck(folder, {"marked.pdn"});
    EXPECT_EQ(marked.output, plain.output);
    EXPECT_EQ(marked.output.rfind("1 games read, 0 skipped, 2 training positions\n", 0), 0u);
    EXPECT_EQ(marked.exitCode, 0);
}

// "2x11" is the capture that ends on 11: the game goes on with 22-18, which
// only that capture leaves legal. "2x25" fits two captures of different
// pieces: the game is refused with that reason, not played one way.
TEST(PdnCheck, TwoSquareCapturesEndOnTheirLastSquareOrAreAmbiguous) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string setUp = "[Result \"0-1\"]\n[FEN \"W:WK2,13,29,31:B3,7,15,K16,K17,K22,23,K24\"]\n";
    folder.write("ends.pdn", setUp + "1... 2x11 2. 22-18 0-1\n");
    RunResult r = runPdnCheck(folder, {"ends.pdn"});
    EXPECT_EQ(r.output.rfind("1 games read, 0 skipped, ", 0), 0u) << r.output;
    EXPECT_EQ(r.exitCode, 0);
    folder.write("ambiguous.pdn", setUp + "1... 2x25 0-1\n");
    r = runPdnCheck(folder, {"ambiguous.pdn"});
    EXPECT_EQ(r.output.rfind("0 games read, 1 skipped (move that fits more than one legal move), ", 0), 0u)
        << r.output;
    EXPECT_EQ(r.exitCode, 1);
}
