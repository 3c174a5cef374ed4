// The analyse tool: its arguments, whole runs over a small game file at a
// small depth (every move annotated, tags and comments kept, the games in
// order), parts that put together equal one run, and a refused output.
#include "board/movegen.h"
#include "pdn/game_document.h"
#include "pdn/pdn_read.h"
#include "search/analysis.h"
#include "tests/tools/tool_run.h"
#include "tools/analyse.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace corvane;
using tooltest::RunResult;
using tooltest::TempFolder;
using tooltest::words;

namespace {

// Three short games: one from the start with a comment and a result, one
// from a set-up position with White to move, and one with an illegal move.
constexpr const char* Games =
    "[Event \"First\"]\n[Black \"Ann\"]\n[White \"Bob\"]\n[Result \"1-0\"]\n"
    "1. 11-15 {a classic} 23-19 2. 8-11 22-17 3. 9-13 17-14 4. 10x17 21x14 1-0\n\n"
    "[Event \"Second\"]\n[SetUp \"1\"]\n[FEN \"W:W18,22,K30:B6,10,K3\"]\n"
    "1... 22-17 2. 10-15 18x11 3. 6-10 *\n\n"
    "[Event \"Broken\"]\n1. 11-15 24-12 *\n\n"
    "[Event \"Fourth\"]\n1. 9-14 22-18 2. 5-9 *\n";

// Binary mode keeps the bytes as they are on disk, so two results can be compared exactly. A file
// that cannot be opened gives "" without failing the test, so a caller learns of it from its own
// comparison.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held. The stream is a temporary, destroyed at the end of the statement,
// so the text is flushed and closed before a program run that follows reads it.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(AnalyseArguments, LimitsPartsAndClusterChoices) {
    // The count covers the tool word itself, as argv does here: "analyse" is word 0, the output
    // word 1 and the first input word 2.
    const AnalyseArguments plain = parseAnalyseArguments(3, words({"analyse", "out.pdn", "in.pdn"}).data());
    ASSERT_EQ(plain.status, ToolArguments::Ok);
    EXPECT_EQ(plain.options.depth, 12);
    EXPECT_EQ(plain.options.seconds, 0);
    // The nine words end right at --part, so the parser has to notice that both of its values are
    // absent instead of reading past the count.
    const AnalyseArguments timed = parseAnalyseArguments(
        9, words({"analyse", "o.pdn", "a.pdn", "b.pdn", "--time", "0.5", "--threads", "2", "--part"}).data());
    EXPECT_EQ(timed.status, ToolArguments::BadValue);  // --part without its numbers
    EXPECT_EQ(timed.problem, "--part needs two values");
    // BadValue marks a single value out of range, such as depth 65 or 0 threads. Usage marks words
    // that do not go together: a depth with a time, a scheduler with a cluster, a cluster with a
    // part, or no input at all. Parts count from 0, so "2 2" is past the end while "1 2" is the
    // second half.
    struct Row {
        std::vector<const char*> argv;
        ToolArguments status;
    } rows[] = {
        {{"analyse", "o.pdn", "a.pdn", "--depth", "6", "--time", "1"}, ToolArguments::Usage},
        {{"analyse", "o.pdn"}, ToolArguments::Usage},
        {{"analyse", "o.pdn", "a.pdn", "--part", "2", "2"}, ToolArguments::Usage},
        {{"analyse", "o.pdn", "a.pdn", "--part", "1", "2"}, ToolArguments::Ok},
        {{"analyse", "o.pdn", "a.pdn", "--threads", "0"}, ToolArguments::BadValue},
        {{"analyse", "o.pdn", "a.pdn", "--depth", "65"}, ToolArguments::BadValue},
        {{"analyse", "o.pdn", "a.pdn", "--time", "0"}, ToolArguments::BadValue},
        {{"analyse", "o.pdn", "a.pdn", "--hash", "0"}, ToolArguments::BadValue},
        {{"analyse", "o.pdn", "a.pdn", "--cluster", "0"}, ToolArguments::BadValue},
        {{"analyse", "o.pdn", "a.pdn", "--scheduler", "tcp://127.0.0.1:8786"}, ToolArguments::Ok},
        {{"analyse", "o.pdn", "a.pdn", "--scheduler", "tcp://127.0.0.1:8786", "--cluster", "2"}, ToolArguments::Usage},
        {{"analyse", "o.pdn", "a.pdn", "--cluster", "2", "--part", "0", "2"}, ToolArguments::Usage},
        {{"analyse", "o.pdn", "a.pdn", "--colour"}, ToolArguments::UnknownOption},
    };
    for (const Row& row : rows)
        EXPECT_EQ(parseAnalyseArguments(int(row.argv.size()), row.argv.data()).status, row.status) << row.argv.size();
}

TEST(AnalyseArguments, TheClusterCommandCarriesTheLimitsAndTheExecutable) {
    AnalyseOptions o;
    o.output = "out.pdn";
    o.inputs = {"a.pdn", "b.pdn"};
    o.depth = 8;
    o.scheduler = "tcp://127.0.0.1:8786";
    // The order of the words is part of the check. Threads 1 and hash 64 were not set above: they
    // are the defaults of AnalyseOptions, passed on explicitly.
    EXPECT_EQ(clusterCommand(o, "py", "drv.py", "/bin/corvane"),
              (std::vector<std::string>{"py", "drv.py", "out.pdn", "a.pdn", "b.pdn", "--depth", "8", "--threads", "1",
                                        "--hash", "64", "--scheduler", "tcp://127.0.0.1:8786", "--corvane",
                                        "/bin/corvane"}));
    o.scheduler.clear();
    o.clusterWorkers = 3;
    // The depth is still 8 here, so this also checks that a time set in the options takes the
    // place of the depth in the command.
    o.seconds = 0.5;
    const std::vector<std::string> local = clusterCommand(o, "py", "drv.py", "/bin/corvane");
    // Five words come before the limit (py, drv.py, the output and two inputs), so the limit and
    // its value are words 5 and 6.
    EXPECT_EQ(std::vector<std::string>(local.begin() + 5, local.begin() + 7), (std::vector<std::string>{"--time", "0.5"}));
    // The last two words are --corvane and its path, which puts the worker count in the two before
    // them.
    EXPECT_EQ(std::vector<std::string>(local.end() - 4, local.end() - 2), (std::vector<std::string>{"--workers", "3"}));
}

TEST(AnalyseSlices, ConsecutivePartsCoverTheGamesOnce) {
    // The counts include no games at all and fewer games than parts: 1 game in 8 parts must leave
    // seven slices empty.
    for (const long long count : {0ll, 1ll, 5ll, 17ll})
        for (const int parts : {1, 2, 3, 8}) {
            long long next = 0;
            for (int i = 0; i < parts; ++i) {
                const GameSlice s = gameSlice(count, i, parts);
                // A slice runs from first up to, but not including, end. Starting exactly where
                // the previous one ended rules out both a gap and a game taken twice.
                EXPECT_EQ(s.first, next);
                EXPECT_GE(s.end, s.first);
                next = s.end;
            }
            // Without this, slices that join up but stop short, say at 15 of 17 games, would pass.
            EXPECT_EQ(next, count);
        }
}

TEST(AnalyseTool, EveryMoveIsAnnotatedAndTheGamesKeepTheirTagsAndComments) {
    TempFolder folder("analyse");
    writeFile(folder.path() / "in.pdn", Games);
    const RunResult r = tooltest::runProgram("analyse out.pdn in.pdn --depth 4", folder.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Games are numbered from 1 in input order, so the broken one is game 3. It is left out and
    // the run still succeeds.
    EXPECT_NE(r.output.find("game 3 has an illegal move : skipped"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("done : 3 games  1 skipped"), std::string::npos) << r.output;
    // The views in games point into this string, so it has to outlive them.
    const std::string out = readFile(folder.path() / "out.pdn");
    const std::vector<std::string_view> games = splitPdnGames(out);
    ASSERT_EQ(games.size(), 3u) << out;
    const char* events[] = {"First", "Second", "Fourth"};
    // Single moves of either side, not numbered pairs: the first game's four pairs make 8, and the
    // last game's "2. 5-9" without a reply makes 3.
    const int lengths[] = {8, 4, 3};
    for (std::size_t g = 0; g < games.size(); ++g) {
        auto record = std::make_unique<GameRecord>();
        ASSERT_TRUE(parsePdnGame(*record, games[g])) << games[g];
        ASSERT_EQ(recordLength(*record), lengths[g]) << games[g];
        const GameDocument document = readGameDocument(games[g], *record);
        EXPECT_EQ(tagValue(document, "Event"), events[g]);
        // Starts from the record's own position, since the second game begins from its FEN and not
        // from the usual setup.
        Position board = record->start;
        for (int i = 0; i < lengths[g]; ++i) {
            const std::optional<std::string> comment = commentAfter(document, *record, i);
            ASSERT_TRUE(comment) << games[g];
            // The annotation is parsed against the position before move i, so the move is made on
            // the board afterwards. Swapping the two steps would check each annotation against the
            // wrong position.
            EXPECT_TRUE(parseAnnotation(*comment, board)) << *comment;
            makeMove(board, record->moves[i]);
        }
    }
    EXPECT_NE(out.find("[Black \"Ann\"]"), std::string::npos);
    EXPECT_NE(out.find("[Result \"1-0\"]"), std::string::npos);
    // The space in place of a closing brace shows that the annotation was added behind the
    // player's comment, inside the same braces.
    EXPECT_NE(out.find("{a classic "), std::string::npos) << out;
    EXPECT_NE(out.find("[FEN \"W:W"), std::string::npos) << out;

    // The same run again writes the same bytes.
    ASSERT_EQ(tooltest::runProgram("analyse again.pdn in.pdn --depth 4", folder.path()).exitCode, 0);
    // Holds as long as nothing that varies from run to run, such as elapsed time, gets into the
    // annotations.
    EXPECT_EQ(readFile(folder.path() / "again.pdn"), out);
}

TEST(AnalyseTool, PartsPutTogetherInOrderEqualOneRun) {
    TempFolder folder("analyse-parts");
    writeFile(folder.path() / "in.pdn", Games);
    ASSERT_EQ(tooltest::runProgram("analyse whole.pdn in.pdn --depth 6", folder.path()).exitCode, 0);
    std::string joined;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "part" + std::to_string(i) + ".pdn";
        // Part numbers start at 0, so the three runs are "0 3", "1 3" and "2 3".
        const RunResult r =
            tooltest::runProgram("analyse " + name + " in.pdn --depth 6 --part " + std::to_string(i) + " 3", folder.path());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        joined += readFile(folder.path() / name);
    }
    // Equal bytes mean that a part adds no header or trailer of its own, and that a game's
    // annotations do not depend on which games were searched before it in the same run.
    EXPECT_EQ(joined, readFile(folder.path() / "whole.pdn"));
}

TEST(AnalyseTool, AnInputIsNeverTheOutputAndAFailedRunLeavesTheOldFile) {
    TempFolder folder("analyse-refused");
    writeFile(folder.path() / "in.pdn", Games);
    // A known old content, so that a run which empties or replaces the output before failing is
    // noticed below.
    writeFile(folder.path() / "out.pdn", "old");
    const RunResult same = tooltest::runProgram("analyse in.pdn in.pdn", folder.path());
    EXPECT_EQ(same.exitCode, 1);
    EXPECT_NE(same.output.find("it is one of the input files"), std::string::npos);
    const RunResult missing = tooltest::runProgram("analyse out.pdn nothere.pdn", folder.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(readFile(folder.path() / "out.pdn"), "old");
    EXPECT_EQ(readFile(folder.path() / "in.pdn"), Games);
}

TEST(AnalyseTool, AClusterRunChecksItsOutputAndGamesBeforeItStarts) {
    TempFolder folder("analyse-cluster-checks");
    writeFile(folder.path() / "in.pdn", Games);
    writeFile(folder.path() / "empty.pdn", "");
    // The second move names square 33, past the board's 32 squares, so the file holds one game and
    // none that can be used.
    writeFile(folder.path() / "bad.pdn", "[Event \"x\"]\n1. 11-15 33-28 *\n");
    writeFile(folder.path() / "out.pdn", "old");
    // A driver that is not there: a run that got past the checks would say
    // it cannot find it.
    const std::string environment = "CORVANE_ANALYSE_DRIVER=/no/such/driver.py";
    // The first four cases must stop at a check of the output or the games. The last one passes
    // them all and ends at the driver lookup, which shows that the path in the environment is
    // really used and that the other cases stopped earlier.
    const struct {
        const char* arguments;
        const char* output;
    } cases[] = {
        {"analyse nodir/out.pdn in.pdn --cluster 1", "Can't write nodir/out.pdn (No such file or directory)\n"},
        {"analyse out.pdn empty.pdn --cluster 1", "No games in the input files : out.pdn left as it was\n"},
        {"analyse out.pdn bad.pdn --scheduler tcp://127.0.0.1:1",
         "No game in the input files can be used : the one game was skipped (illegal move) : out.pdn left as it "
         "was\n"},
        {"analyse in.pdn in.pdn --cluster 2", "Can't write in.pdn : it is one of the input files\n"},
        {"analyse out.pdn in.pdn --cluster 2", "Can't find the cluster driver /no/such/driver.py (set "
                                               "CORVANE_ANALYSE_DRIVER)\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = tooltest::runProgram(c.arguments, folder.path(), environment);
        EXPECT_EQ(r.exitCode, 1) << c.arguments;
        // The whole output is compared, so an extra line, such as one about the driver, fails the
        // case too.
        EXPECT_EQ(r.output, c.output) << c.arguments;
        EXPECT_EQ(readFile(folder.path() / "out.pdn"), "old") << c.arguments;
        // The four files are the ones written above. A temporary output left behind by a refused
        // run would make it five.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 4) << c.arguments;
    }
}

}  // namespace
