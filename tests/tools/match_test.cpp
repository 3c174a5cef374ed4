// The match tool: its openings, pairing, argument reading and result
// arithmetic in the test process; and real matches of the program, whose
// games are checked for colours, openings and readability.
#include "board/movegen.h"
#include "book/book.h"
#include "pdn/pdn_write.h"
#include "tests/tools/tool_run.h"
#include "tools/match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace corvane;
using tooltest::countOf;
using tooltest::lineStartingWith;
using tooltest::TempFolder;
using tooltest::tagValue;
using tooltest::words;

namespace {

// The game texts of a PDN file written by the tool (each starts at "[Event").
std::vector<std::string> gamesOf(const std::string& pdn) {
    // The search for the next game starts at at + 1, since starting at at would find the same tag
    // for ever. The last game runs to the end of the text, and a text without "[Event" gives an
    // empty list.
    std::vector<std::string> games;
    for (std::size_t at = pdn.find("[Event"); at != std::string::npos;) {
        const std::size_t next = pdn.find("[Event", at + 1);
        games.push_back(pdn.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return games;
}

}  // namespace

// Compares estimateElo with fixed results for a strong win, an even match and a loss without
// draws, then covers the ends of the range, where the formula divides by zero or has no finite
// value.
TEST(MatchResult, ScoreEloAndLosOfFixedCounts) {
    struct Case {
        int w, d, l;
        double score, elo, margin, los;
    };
    // Worked by hand: score (W + D/2) / N; Elo -400 log10(1/score - 1);
    // interval from the score's standard error with the per-game variance
    // of the three outcomes; LOS from erf((W - L) / sqrt(2 (W + L))).
    const Case cases[] = {
        {60, 20, 20, 0.70, 147.19, 66.01, 0.99999613},
        {10, 80, 10, 0.50, 0.0, 30.53, 0.5},
        {5, 0, 15, 0.25, -190.85, 217.62, 0.01267366},
    };
    for (const Case& c : cases) {
        const EloEstimate e = estimateElo(c.w, c.d, c.l);
        EXPECT_NEAR(e.score, c.score, 1e-9) << c.w << " " << c.d << " " << c.l;
        EXPECT_NEAR(e.elo, c.elo, 0.01);
        EXPECT_NEAR(e.margin, c.margin, 0.01);
        EXPECT_NEAR(e.los, c.los, 1e-6);
    }
    // The summary rounds to one decimal, so a LOS of 0.99999613 is shown as 100.0%. The match run
    // test reads the three counts back from this line, so its wording is part of the contract.
    EXPECT_EQ(matchSummary(60, 20, 20), "A: +60 =20 -20  score 70.0%  Elo +147.2 +- 66.0  LOS 100.0%");
    // A clean sweep has no finite Elo; it is said, not hidden.
    const EloEstimate sweep = estimateElo(3, 0, 0);
    // Three wins give a score of 1, and the logarithm of 1/1 - 1 = 0 makes the Elo infinite. No
    // games at all count as an even score of 0.5 instead of 0 / 0.
    EXPECT_TRUE(std::isinf(sweep.elo) && sweep.elo > 0);
    EXPECT_TRUE(std::isinf(sweep.margin));
    EXPECT_EQ(estimateElo(0, 0, 0).score, 0.5);
}

// Both the set of openings and its order are checked, because the k-th pair of an unshuffled match
// takes the k-th opening and the run test below relies on that.
TEST(MatchOpenings, ThreePlyOpeningsAreTheDistinctPositionsInFirstSeenOrder) {
    // Walk all 302 three-move sequences independently and keep each FEN the
    // first time it appears.
    std::vector<std::string> expected;
    std::set<std::string> seen;
    Position start;
    setStartPosition(start);
    int sequences = 0;
    MoveList first;
    generateMoves(first, start);
    for (const Move m1 : first) {
        // Each level copies the position before moving, so sibling moves start from the same board
        // and nothing has to be taken back.
        Position p1 = start;
        makeMove(p1, m1);
        MoveList second;
        generateMoves(second, p1);
        for (const Move m2 : second) {
            Position p2 = p1;
            makeMove(p2, m2);
            MoveList third;
            generateMoves(third, p2);
            for (const Move m3 : third) {
                Position p3 = p2;
                makeMove(p3, m3);
                ++sequences;
                const std::string fen = writeFen(p3);
                // The insert reports whether the FEN is new. Move orders that lead to the same
                // position therefore count in sequences but add no second opening.
                if (seen.insert(fen).second) expected.push_back(fen);
            }
        }
    }
    // The fixed count guards the walk itself: a move generator that lost or added a move would
    // otherwise change both lists alike and go unnoticed.
    ASSERT_EQ(sequences, 302);
    const std::vector<Position> openings = distinctOpenings(3);
    ASSERT_EQ(openings.size(), expected.size());
    EXPECT_LT(openings.size(), 302u);
    for (std::size_t i = 0; i < openings.size(); ++i) EXPECT_EQ(writeFen(openings[i]), expected[i]) << i;
}

TEST(MatchOpenings, PairsCoverTheOpeningsInOrderOrShuffledAndWrapAround) {
    // The arguments are the number of openings, the number of games and the seed. Zero games means
    // one pair for each opening, and seed 0 keeps the order.
    EXPECT_EQ(pairOpenings(4, 0, 0), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(pairOpenings(4, 5, 0), (std::vector<int>{0, 1, 2}));  // an odd count plays the last pair whole
    // Ten games are five pairs, so after the third opening the list starts again at 0.
    EXPECT_EQ(pairOpenings(3, 10, 0), (std::vector<int>{0, 1, 2, 0, 1}));
    // A seed must give a different order, and the same one each time it is used. Sorting then
    // shows that the shuffle neither drops nor repeats an opening.
    std::vector<int> shuffled = pairOpenings(50, 0, 7);
    EXPECT_NE(shuffled, pairOpenings(50, 0, 0));
    EXPECT_EQ(shuffled, pairOpenings(50, 0, 7));
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, pairOpenings(50, 0, 0));
}

TEST(MatchOpenings, ReadsFenLinesAndPdnGamesAndSaysWhatIsWrong) {
    std::vector<Position> openings;
    std::string error;
    ASSERT_TRUE(readOpenings("B:W21,22,23:B1,2,3.\r\n\r\n  W:W30:B5,K6\r\n", openings, error)) << error;
    ASSERT_EQ(openings.size(), 2u);
    EXPECT_EQ(openings[1].sideToMove, White);

    ASSERT_TRUE(readOpenings("[Event \"a\"]\n1. 11-15 23-19 *\n[Event \"b\"]\n1. 9-13 *\n", openings, error));
    std::vector<Position> bare;
    ASSERT_TRUE(readOpenings("1. 11-15 23-19 *\n", bare, error)) << error;  // move text without tags
    EXPECT_EQ(writeFen(bare[0]), writeFen(openings[0]));
    ASSERT_EQ(openings.size(), 2u);
    Position expected;  // the start position after 9-13
    ASSERT_TRUE(parseFen("W:W21,22,23,24,25,26,27,28,29,30,31,32:B1,2,3,4,5,6,7,8,10,11,12,13.", expected));
    EXPECT_EQ(writeFen(openings[1]), writeFen(expected));
    EXPECT_EQ(openings[0].sideToMove, Black);  // two moves played

    EXPECT_FALSE(readOpenings("B:W21:B1.\nnot a position\n", openings, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    EXPECT_FALSE(readOpenings("B:W21:B1.\nW:W1,6:BK20,K24\n", openings, error));
    EXPECT_EQ(error.find("line 2 is not a FEN position (the white man on square 1 stands on its own crowning row)"), 0u)
        << error;
    EXPECT_FALSE(readOpenings("[Event \"x\"]\n1. 21-17 *\n", openings, error));
    EXPECT_NE(error.find("illegal"), std::string::npos) << error;
    EXPECT_FALSE(readOpenings("\n\n", openings, error));

    // A byte-order mark before either form is skipped.
    ASSERT_TRUE(readOpenings("\xEF\xBB\xBFW:W30:B5,K6\n", openings, error)) << error;
    EXPECT_EQ(openings[0].sideToMove, White);
    ASSERT_TRUE(readOpenings("\xEF\xBB\xBF[Event \"a\"]\n1. 11-15 *\n", openings, error)) << error;
    EXPECT_EQ(openings[0].sideToMove, White);
    // Positions a side cannot play from are refused with their line: the
    // game would be over before it starts and still count in the score.
    const std::pair<const char*, const char*> unplayable[] = {
        {"B:W21:B1.\nB:W:B.\n", "line 2 is not a FEN position (the board is empty)"},
        {"B:W21:B1.\n\nB:W21,22:B.\n", "line 3 can't open a game : Black has no piece"},
        {"W:W:B1,2.\n", "line 1 can't open a game : White has no piece"},
        {"B:W32:B28.\n", "line 1 can't open a game : Black, to move, has no move"},
        {"[Event \"a\"]\n1. 11-15 *\n\n[Event \"b\"]\n[FEN \"W:WK24,32:B28.\"]\n1... 24-20 *\n",
         "game 2 (line 4) ends where Black, to move, has no move"},
    };
    for (const auto& [text, reason] : unplayable) {
        EXPECT_FALSE(readOpenings(text, openings, error)) << text;
        EXPECT_EQ(error, reason) << text;
    }
    // White blocked while Black is to move is still a game.
    EXPECT_TRUE(readOpenings("W:W32:B28.\n", openings, error)) << error;
}

TEST(MatchArguments, AcceptsTheOptionsAndRefusesWhatIsMissingOrUnknown) {
    auto argv = words({"match", "a.cvn", "builtin", "--games", "10", "--time", "0.1", "--concurrency", "3",
                       "--seed", "9", "--part", "1", "4", "--out", "g.pdn", "--hash", "16", "--threads-a", "2"});
    MatchArguments parsed = parseMatchArguments(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(parsed.status, ToolArguments::Ok);
    EXPECT_EQ(parsed.options.netsA, "a.cvn");
    EXPECT_EQ(parsed.options.netsB, "builtin");
    EXPECT_EQ(parsed.options.games, 10);
    EXPECT_DOUBLE_EQ(parsed.options.seconds, 0.1);
    EXPECT_EQ(parsed.options.concurrency, 3);
    EXPECT_EQ(parsed.options.seed, 9u);
    EXPECT_EQ(parsed.options.part, 1);
    EXPECT_EQ(parsed.options.partCount, 4);
    EXPECT_EQ(parsed.options.output, "g.pdn");
    EXPECT_EQ(parsed.options.hashMB, 16);
    EXPECT_EQ(parsed.options.threadsA, 2);
    EXPECT_EQ(parsed.options.threadsB, 1);

    // Time odds: a player's own time replaces --time for that player only.
    const std::vector<std::pair<std::vector<const char*>, std::pair<double, double>>> odds = {
        {words({"match", "a", "b", "--time", "0.1", "--time-a", "0.2"}), {0.2, 0.1}},
        {words({"match", "a", "b", "--time-b", "0.3", "--time-a", "0.2"}), {0.2, 0.3}},
    };
    for (const auto& [v, times] : odds) {
        parsed = parseMatchArguments(static_cast<int>(v.size()), v.data());
        ASSERT_EQ(parsed.status, ToolArguments::Ok);
        EXPECT_DOUBLE_EQ(playerSeconds(parsed.options, true), times.first);
        EXPECT_DOUBLE_EQ(playerSeconds(parsed.options, false), times.second);
    }

    const std::vector<std::vector<const char*>> usage = {
        words({"match", "a.cvn"}),                                // one nets argument
        words({"match", "a", "b", "--depth", "0"}),               // no depth
        words({"match", "a", "b", "--part", "4", "4"}),           // part outside its count
        words({"match", "a", "b", "--hash", "0"}),
        words({"match", "a", "b", "--games", "10x"}),             // numbers are read whole
        words({"match", "a", "b", "--seed", "-3"}),
        words({"match", "a", "b", "--concurrency", "99999999999"}),
        words({"match", "a", "b", "--time", "0.1.2"}),
        words({"match", "a", "b", "--threads-a", "0"}),
        words({"match", "a", "b", "--threads-b", "65"}),
        // --games and --concurrency have ranges; --depth and --time are
        // one or the other.
        words({"match", "a", "b", "--games", "2147483647"}),
        words({"match", "a", "b", "--games", "1000001"}),
        words({"match", "a", "b", "--games", "-1"}),
        words({"match", "a", "b", "--concurrency", "257"}),
        words({"match", "a", "b", "--concurrency", "-1"}),
        words({"match", "a", "b", "--depth", "3", "--time", "0.1"}),
        words({"match", "a", "b", "--depth", "65"}),  // the tools' one depth range
        words({"match", "a", "b", "--time", "0"}),
        // A player's own time: above 0, not with --depth, and the other
        // player needs a time too.
        words({"match", "a", "b", "--time-a", "0.2"}),
        words({"match", "a", "b", "--time", "0.1", "--time-b", "0"}),
        words({"match", "a", "b", "--time", "0.1", "--time-a", "-1"}),
        words({"match", "a", "b", "--depth", "6", "--time-a", "0.2", "--time-b", "0.1"}),
        // An empty name would be taken for the option not given: no games
        // written, the default openings, no book.
        words({"match", "a", "b", "--out", ""}),
        words({"match", "a", "b", "--openings", ""}),
        words({"match", "a", "b", "--book-a", ""}),
    };
    // Refused: the usage for a missing nets argument, else a line that says
    // what was wrong (a value outside its range names the option and range).
    for (const auto& v : usage) {
        const MatchArguments refused = parseMatchArguments(static_cast<int>(v.size()), v.data());
        EXPECT_TRUE(refused.status == ToolArguments::Usage || refused.status == ToolArguments::BadValue)
            << v[v.size() - 1];
        if (v.size() > 2) {
            EXPECT_FALSE(refused.problem.empty()) << v[v.size() - 1];
        }
    }
    const auto unknown = words({"match", "a", "b", "c"});
    parsed = parseMatchArguments(static_cast<int>(unknown.size()), unknown.data());
    EXPECT_EQ(parsed.status, ToolArguments::UnknownOption);
    EXPECT_EQ(parsed.unknownWord, "c");
    const auto cut = words({"match", "a", "b", "--games"});  // an option without its value
    const MatchArguments cutRead = parseMatchArguments(static_cast<int>(cut.size()), cut.data());
    EXPECT_EQ(cutRead.status, ToolArguments::BadValue);
    EXPECT_EQ(cutRead.problem, "--games needs a value (it takes a number from 0 to 1000000)");
}

// Six games make three pairs: each opening is played twice with the colours exchanged, so an
// opening that favours one side favours both players once. The tags, the totals and the
// readability of the written games are all checked from one run.
TEST(MatchRun, PlaysEachOpeningWithBothColoursAndWritesReadableGames) {
    TempFolder folder("match");
    const std::string zero = CORVANE_ZERO_NETS;
    // The nets path is quoted because the command line goes through a shell, where a space in the
    // path would split it.
    const tooltest::RunResult run = tooltest::runProgram(
        "match '" + zero + "' builtin --games 6 --depth 3 --concurrency 2 --out g.pdn", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(countOf(run.output, "\npair "), 3) << run.output;
    // Takes the last summary in the output, so that only the final totals are read, and these must
    // add up to the six games played.
    const std::string last = run.output.substr(run.output.rfind("A: +"));
    int w = -1, d = -1, l = -1;
    ASSERT_EQ(std::sscanf(last.c_str(), "A: +%d =%d -%d", &w, &d, &l), 3) << last;
    EXPECT_EQ(w + d + l, 6);

    const std::string pdn = folder.read("g.pdn");
    const std::vector<std::string> games = gamesOf(pdn);
    ASSERT_EQ(games.size(), 6u);
    const std::vector<Position> openings = distinctOpenings(3);
    for (std::size_t k = 0; k < 3; ++k) {
        // Pair k fills games 2k and 2k + 1 of the file, and rounds count from 1: for k = 1 these
        // are games[2] and games[3], with Round 3 on the first.
        const std::string& first = games[2 * k];
        const std::string& second = games[2 * k + 1];
        EXPECT_EQ(tagValue(first, "Round"), std::to_string(2 * k + 1));
        EXPECT_EQ(tagValue(first, "Black"), "A: " + zero);
        EXPECT_EQ(tagValue(first, "White"), "B: builtin");
        EXPECT_EQ(tagValue(second, "Black"), "B: builtin");
        EXPECT_EQ(tagValue(second, "White"), "A: " + zero);
        EXPECT_EQ(tagValue(first, "FEN"), writeFen(openings[k]));
        EXPECT_EQ(tagValue(second, "FEN"), writeFen(openings[k]));
    }
    const tooltest::RunResult check = tooltest::runProgram("pdncheck g.pdn", folder.path());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("6 games read, 0 skipped"), std::string::npos) << check.output;

    // A fixed depth gives the same games however many play at once.
    const tooltest::RunResult again = tooltest::runProgram(
        "match '" + zero + "' builtin --games 6 --depth 3 --concurrency 1 --out h.pdn", folder.path());
    ASSERT_EQ(again.exitCode, 0) << again.output;
    // Comparing whole files also covers their order: with two games at once a later game may
    // finish first, yet it must still be written in its own place.
    EXPECT_EQ(folder.read("h.pdn"), pdn);
}

TEST(MatchRun, TimeOddsGiveEachPlayerItsOwnTime) {
    TempFolder folder("match_odds");
    // One game at a time keeps other games from taking processor time away from the searches being
    // compared.
    const tooltest::RunResult run = tooltest::runProgram(
        "match builtin builtin --games 2 --time-a 0.04 --time-b 0.002 --concurrency 1 --out g.pdn", folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> games = gamesOf(folder.read("g.pdn"));
    ASSERT_EQ(games.size(), 2u);
    // A has twenty times B's time, so its searches go deeper: compare the
    // mean depth of each player's searched moves over both games.
    double depthSum[2] = {0, 0};
    int searched[2] = {0, 0};
    for (std::size_t g = 0; g < games.size(); ++g) {
        EXPECT_NE(tagValue(games[g], "Event").find("A 0.04s/move, B 0.002s/move"), std::string::npos);
        // The FEN begins with the side to move. From there the side changes at each search
        // comment, which works only if every move in these games has one; neither player has a
        // book here.
        bool blackMoves = tagValue(games[g], "FEN").rfind("B:", 0) == 0;
        for (std::size_t at = games[g].find("{eval "); at != std::string::npos; at = games[g].find("{eval ", at + 1)) {
            const std::size_t depthAt = games[g].find("depth ", at);
            // The 6 skips the word "depth" and its space, and atoi stops at the first character
            // after the number.
            const int depth = std::atoi(games[g].c_str() + depthAt + 6);
            // A plays Black in the first game and White in the second.
            const int player = blackMoves == (g == 0) ? 0 : 1;
            depthSum[player] += depth;
            ++searched[player];
            blackMoves = !blackMoves;
        }
    }
    // Some searches are needed on each side, both for a steady mean and to keep the division below
    // from dividing by zero.
    ASSERT_GT(searched[0], 5);
    ASSERT_GT(searched[1], 5);
    // The margin of 2 plies leaves room for chance, as timed searches do not repeat exactly.
    EXPECT_GT(depthSum[0] / searched[0], depthSum[1] / searched[1] + 2) << run.output;
}

// The nets must be checked before the output is opened, because a refused match may not leave even
// an empty g.pdn. A folder, a file of another kind and a missing file each get their own message.
TEST(MatchRun, RefusesNetsThatAreNotANetsFileAndWritesNothing) {
    TempFolder folder("match_bad");
    folder.write("notes.txt", "these are not nets\n");
    std::filesystem::create_directories(folder.file("nets_folder"));
    struct Case {
        const char* argument;
        const char* message;
    };
    const Case cases[] = {
        {"nets_folder", "nets_folder is a folder, not a nets file"},
        {"notes.txt", "notes.txt isn't a nets file this program reads"},
        {"missing.cvn", "Can't read missing.cvn"},
    };
    for (const Case& c : cases) {
        const tooltest::RunResult run =
            tooltest::runProgram(std::string("match builtin ") + c.argument + " --games 2 --out g.pdn", folder.path());
        EXPECT_EQ(run.exitCode, 1) << c.argument;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(folder.file("g.pdn")));
    }
    const tooltest::RunResult usage = tooltest::runProgram("match builtin", folder.path());
    EXPECT_EQ(usage.exitCode, 1);
    EXPECT_NE(usage.output.find(MatchUsage), std::string::npos);
}

// The output is never one of the match's own inputs (the same file under
// another name counts): refused before anything is read, the file byte for
// byte as it was.
TEST(MatchRun, RefusesAnOutputThatIsOneOfItsInputs) {
    TempFolder folder("match_out");
    // Real nets and a real one-position book are used, so the inputs are valid in themselves and
    // the choice of output is the only reason to refuse.
    const std::string nets = readWholeFile(CORVANE_ZERO_NETS).bytes;
    folder.write("mynets.cvn", nets);
    folder.write("openings.txt", std::string(StartFen) + "\n");
    const auto book = createOpeningBook();
    ASSERT_TRUE(book);
    addBookPosition(*book, distinctOpenings(1)[0], 0, true);
    ASSERT_EQ(saveBook(*book, folder.file("a.cvb")), 1);
    const std::string bookBytes = folder.read("a.cvb");
    // A hard link has its own path but is the same file, so comparing names, even resolved ones,
    // would not reveal it. Writing same.txt would destroy openings.txt.
    std::filesystem::create_hard_link(folder.file("openings.txt"), folder.file("same.txt"));
    struct Case {
        const char* arguments;
        const char* output;
        const char* file;
    };
    const Case cases[] = {
        {"match mynets.cvn builtin --games 2 --depth 1 --out mynets.cvn", "mynets.cvn", "mynets.cvn"},
        {"match builtin ./mynets.cvn --games 2 --depth 1 --out mynets.cvn", "mynets.cvn", "mynets.cvn"},
        {"match builtin builtin --games 2 --depth 1 --openings openings.txt --out same.txt", "same.txt",
         "openings.txt"},
        {"match builtin builtin --games 2 --depth 1 --book-a a.cvb --out a.cvb", "a.cvb", "a.cvb"},
        {"match builtin builtin --games 2 --depth 1 --book-b a.cvb --out ./a.cvb", "./a.cvb", "a.cvb"},
    };
    for (const Case& c : cases) {
        const std::string before = folder.read(c.file);
        const tooltest::RunResult run = tooltest::runProgram(c.arguments, folder.path());
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        // The whole output is compared, so nothing may be printed before the refusal. The message
        // repeats the name as the user typed it, with ./ where it was given.
        EXPECT_EQ(run.output, std::string("Can't write ") + c.output + " : it is one of the input files\n")
            << c.arguments;
        EXPECT_EQ(folder.read(c.file), before) << c.arguments;
    }
    // The loop compares each file only with its state just before that run; these last checks
    // compare with the bytes first written.
    EXPECT_EQ(folder.read("mynets.cvn"), nets);
    EXPECT_EQ(folder.read("a.cvb"), bookBytes);
}

TEST(MatchRun, APlayerWithABookPlaysItsMovesWithoutASearch) {
    TempFolder folder("match_book");
    // A one-position book: Black's 9-13 from the start.
    Position start;
    setStartPosition(start);
    MoveList legal;
    generateMoves(legal, start);
    const auto book = createOpeningBook();
    // A book holds positions and not moves, so 9-13 is entered as the position it leads to. The
    // loop finds the move by its text, and the count of 1 below confirms that it was there.
    for (const Move move : legal) {
        Position next = start;
        makeMove(next, move);
        if (formatPdnMove(move) == "9-13") addBookPosition(*book, next, 0, true);
    }
    ASSERT_EQ(book->positionCount, 1);
    ASSERT_EQ(saveBook(*book, folder.file("one.cvb")), 1);
    folder.write("start.fen", writeFen(start) + "\n");

    // Two games from one opening let A play Black first and then White. A has a book move only as
    // Black, so the games show both a move from the book and a first move that was searched.
    const tooltest::RunResult run = tooltest::runProgram(
        "match builtin builtin --games 2 --depth 3 --openings start.fen --book-a one.cvb --threads-b 2 --out g.pdn",
        folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("A plays book moves from one.cvb (1 positions)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("B searches with 2 threads"), std::string::npos) << run.output;
    const std::vector<std::string> games = gamesOf(folder.read("g.pdn"));
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(tagValue(games[0], "Black"), "A: builtin + book");
    EXPECT_EQ(tagValue(games[1], "White"), "A: builtin + book");
    EXPECT_EQ(tagValue(games[0], "White"), "B: builtin (2 threads)");
    // A's book move carries no search comment; B's reply and B's first move
    // as Black are searched.
    const auto moveText = [](const std::string& game) { return game.substr(game.find("\n1. ") + 1); };
    EXPECT_EQ(moveText(games[0]).rfind("1. 9-13 ", 0), 0u) << games[0];
    EXPECT_EQ(moveText(games[0]).rfind("1. 9-13 {", 0), std::string::npos) << games[0];
    // Sixteen characters hold the first move and the start of its comment, as in "1. 11-15 {eval",
    // but are too few to reach a comment after the second move. A match therefore proves that B
    // searched its first move.
    EXPECT_NE(moveText(games[1]).substr(0, 16).find(" {eval"), std::string::npos) << games[1];

    // A missing book is refused like missing nets, before any output file appears.
    const tooltest::RunResult missing =
        tooltest::runProgram("match builtin builtin --book-b missing.cvb --out h.pdn", folder.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("Can't read missing.cvb"), std::string::npos) << missing.output;
    EXPECT_FALSE(std::filesystem::exists(folder.file("h.pdn")));
}

TEST(MatchRun, BookGamesAreTheSameForTheSameSeedWithAnyNumberOfWorkers) {
    TempFolder folder("match_seed");
    // Every position of the first four plies, all neutral, so A draws
    // among several moves at each of its first two turns.
    const auto book = createOpeningBook();
    Position start;
    setStartPosition(start);
    std::vector<Position> level{start};
    for (int ply = 0; ply < 4; ++ply) {
        std::vector<Position> next;
        for (const Position& position : level) {
            MoveList legal;
            generateMoves(legal, position);
            for (const Move move : legal) {
                Position child = position;
                makeMove(child, move);
                addBookPosition(*book, child, 0, true);
                next.push_back(child);
            }
        }
        level = std::move(next);
    }
    ASSERT_GT(book->positionCount, 1000);
    ASSERT_EQ(saveBook(*book, folder.file("wide.cvb")), book->positionCount);
    folder.write("start.fen", writeFen(start) + "\n");

    const auto play = [&](const std::string& seed, int workers, const std::string& out) {
        const tooltest::RunResult run = tooltest::runProgram(
            "match builtin builtin --games 8 --depth 1 --openings start.fen --book-a wide.cvb --seed " + seed +
                " --concurrency " + std::to_string(workers) + " --out " + out,
            folder.path());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return folder.read(out);
    };
    const std::string first = play("7", 1, "a.pdn");
    ASSERT_EQ(gamesOf(first).size(), 8u);
    // The four games from the one opening with A as Black differ among
    // themselves: the draws are not the same in every game.
    std::set<std::string> openingsPlayed;
    for (const std::string& game : gamesOf(first)) openingsPlayed.insert(game.substr(game.find("\n1. "), 24));
    EXPECT_GT(openingsPlayed.size(), 2u) << first;
    EXPECT_EQ(play("7", 1, "b.pdn"), first);
    EXPECT_EQ(play("7", 3, "c.pdn"), first);
    EXPECT_NE(play("8", 1, "d.pdn"), first);
}
