// Games nobody here wrote: an excerpt kept with the tests, and the shared
// game files when they are present.
#include "pdn/pdn_read.h"
#include "pdn/training_positions.h"
#include "test_util.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

// Each game read adds one to games and to exactly one of blackWins, whiteWins, draws and noResult,
// so those four sum to games. legal is counted apart from them.
struct FileSummary {
    int games = 0;
    int legal = 0;
    long plies = 0;
    int blackWins = 0, whiteWins = 0, draws = 0, noResult = 0;
};

// Splits the file and parses each game into one reused record. A failed read is reported but does
// not stop the function, so the caller's count checks fail as well.
FileSummary summarise(const std::string& path) {
    FileSummary s;
    std::string text;
    EXPECT_TRUE(readTextFile(path, text)) << path;
    auto game = newRecord();
    for (std::string_view g : splitPdnGames(text)) {
        ++s.games;
        // Starts at -1, which none of the three results equals, so a game for which the parser
        // sets no result is counted under noResult.
        float result = -1.0f;
        if (parsePdnGame(*game, g, &result)) ++s.legal;
        // Plies are added even when the game is rejected, because ply then counts the moves
        // accepted before the fault: 122 for the fourth game of the excerpt.
        s.plies += game->ply;
        // Exact comparison is sound here, since 0, 0.5 and 1 all have exact float values.
        if (result == 1.0f)
            ++s.blackWins;
        else if (result == 0.0f)
            ++s.whiteWins;
        else if (result == 0.5f)
            ++s.draws;
        else
            ++s.noResult;
    }
    return s;
}

}  // namespace

TEST(PdnRealGames, Excerpt) {
    // Three games of the Open Checkers Archive and two from a file of a
    // champion's games: one that plays from an empty square (Black's 62nd
    // move, 32-28, where 32 is empty) and one whose last move has a remark
    // glued onto it ("8-11Redoversteppedthetimecontrolonthismove.").
    const std::string path = std::string(CORVANE_SOURCE_DIR) + "/tests/pdn/data/excerpt.pdn";
    std::string text;
    ASSERT_TRUE(readTextFile(path, text));
    const auto games = splitPdnGames(text);
    // This has to be an ASSERT: the loop below runs to games.size() and indexes expected, which
    // has five rows.
    ASSERT_EQ(games.size(), 5u);
    auto game = newRecord();
    // One row per game, in file order. The rejected game still has a ply of 122, which is 61 full
    // moves of two plies, and its last entry is the move before the impossible one.
    const struct {
        bool ok;
        int ply;
        float result;
        const char* last;
    } expected[] = {
        {true, 44, 0.0f, "26x17x10x1"},
        {true, 52, 0.5f, "28-24"},
        {true, 22, 0.0f, "24-20"},
        {false, 122, 0.0f, "22-26"},
        {true, 30, 0.0f, "30x21x14"},  // the glued move is dropped
    };
    for (std::size_t i = 0; i < games.size(); ++i) {
        float result = -1.0f;
        EXPECT_EQ(parsePdnGame(*game, games[i], &result), expected[i].ok) << i;
        EXPECT_EQ(game->ply, expected[i].ply) << i;
        EXPECT_EQ(result, expected[i].result) << i;
        // Guards the index ply - 1 on the next line against a record without moves.
        ASSERT_GT(game->ply, 0);
        EXPECT_EQ(formatPdnMove(game->moves[game->ply - 1]), expected[i].last) << i;
    }
    std::vector<TrainingPosition> positions;
    int skipped = 0;
    // The return value counts the games read and skipped the rest, so 4 + 1 accounts for all five.
    EXPECT_EQ(readPdnPositions(std::vector<std::string>{path}, positions, &skipped), 4);
    EXPECT_EQ(skipped, 1);
}

TEST(PdnRealGames, OpenCheckersArchiveReadsWhole) {
    // This looks only for the shared folder. If the folder is there but the file is not, the test
    // fails instead of being skipped.
    if (!haveSharedData()) GTEST_SKIP() << "no shared game files";
    // The archive's own description: 22,621 games, 1,158,096 plies, all
    // legal; 3,626 won by Black, 4,803 by White, 14,192 drawn.
    const FileSummary s = summarise(sharedPdn("OCA_2.0.pdn"));
    EXPECT_EQ(s.games, 22621);
    EXPECT_EQ(s.legal, 22621);
    EXPECT_EQ(s.plies, 1158096);
    EXPECT_EQ(s.blackWins, 3626);
    EXPECT_EQ(s.whiteWins, 4803);
    EXPECT_EQ(s.draws, 14192);
    // Follows from the counts above: 3,626 + 4,803 + 14,192 = 22,621, which leaves no game without
    // a result.
    EXPECT_EQ(s.noResult, 0);

    std::vector<TrainingPosition> positions;
    // Starts at -1 so that the later check for 0 passes only if the reader has written the count.
    int skipped = -1;
    PdnSkips reasons;
    EXPECT_EQ(readPdnPositions(std::vector<std::string>{sharedPdn("OCA_2.0.pdn")}, positions, &skipped,
                               nullptr, &reasons),
              22621);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(reasons.total(), 0);
    // Every kept position: no capture pending, at least five pieces, and
    // a target that is one of the three results.
    ASSERT_FALSE(positions.empty());
    // The ASSERTs end the test at the first bad position, where EXPECTs could report a failure for
    // every position in the archive.
    for (const TrainingPosition& p : positions) {
        ASSERT_EQ(capturers(p.board, p.board.sideToMove), 0u);
        ASSERT_GE(p.board.blackCount + p.board.whiteCount, 5);
        ASSERT_TRUE(p.target == 0.0f || p.target == 0.5f || p.target == 1.0f);
    }
}

TEST(PdnRealGames, ChampionFileRejectsOnlyTheGameWithAnImpossibleMove) {
    if (!haveSharedData()) GTEST_SKIP() << "no shared game files";
    const std::string path = sharedPdn("checkerboard_tinsley.pdn");
    std::string text;
    ASSERT_TRUE(readTextFile(path, text));
    const auto games = splitPdnGames(text);
    ASSERT_EQ(games.size(), 724u);
    auto game = newRecord();
    // Keeps indices, so that the rejected game's text can be looked up again below.
    std::vector<std::size_t> rejected;
    for (std::size_t i = 0; i < games.size(); ++i) {
        if (!parsePdnGame(*game, games[i])) rejected.push_back(i);
        // The two games with a remark glued onto their last move keep the
        // moves before it.
        if (games[i].find("Redoverstepped") != std::string_view::npos) {
            EXPECT_EQ(game->ply, 30);
        }
        if (games[i].find("Whiteoverstepped") != std::string_view::npos) {
            EXPECT_EQ(game->ply, 33);
        }
    }
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_NE(games[rejected[0]].find("[Event \"Petal 1981, game 18\"]"), std::string_view::npos);
    // Cuts the game just before its 62nd move and expects the rest to parse, which shows that
    // nothing earlier caused the rejection. If the marker were not found, substr would return the
    // whole game, which has already been rejected, and the assertion would fail.
    ASSERT_TRUE(parsePdnGame(*game, games[rejected[0]].substr(0, games[rejected[0]].find("62. 32-28"))));
    Position board = game->start;
    // Replays the 61 full moves to get the board on which 32-28 was to be played.
    for (int i = 0; i < game->ply; ++i) makeMove(board, game->moves[i]);
    EXPECT_EQ(game->ply, 122);
    EXPECT_EQ(board.sideToMove, Black);
    // Square numbers are not bit numbers (square 9 is bit 11, for example), so 32 goes through
    // squareToBit before the mask is looked up.
    EXPECT_EQ((board.black | board.white) & squareBit[squareToBit(32)], 0u);  // nothing on 32

    std::vector<TrainingPosition> positions;
    int skipped = 0;
    EXPECT_EQ(readPdnPositions(std::vector<std::string>{path}, positions, &skipped), 723);
    EXPECT_EQ(skipped, 1);
}

TEST(PdnRealGames, BallotOpeningsArePositionsWithoutMoves) {
    if (!haveSharedData()) GTEST_SKIP() << "no shared game files";
    const std::string path = sharedPdn("checkerboard_11_man_english.pdn");
    std::string text;
    ASSERT_TRUE(readTextFile(path, text));
    const auto games = splitPdnGames(text);
    ASSERT_EQ(games.size(), 2400u);
    auto game = newRecord();
    for (std::string_view g : games) {
        // A record with a start position and no moves counts as a legal game.
        ASSERT_TRUE(parsePdnGame(*game, g));
        EXPECT_EQ(game->ply, 0);
        // Eleven men a side: one taken from each side's twelve.
        EXPECT_EQ(game->start.blackCount, 11);
        EXPECT_EQ(game->start.whiteCount, 11);
        EXPECT_EQ(game->start.sideToMove, Black);
    }
    std::vector<TrainingPosition> positions;
    int skipped = 0;
    EXPECT_EQ(readPdnPositions(std::vector<std::string>{path}, positions, &skipped), 2400);
    EXPECT_EQ(skipped, 0);
    // Being read and giving positions are separate matters: all 2,400 games are counted as read,
    // yet none adds a training position.
    EXPECT_TRUE(positions.empty());
}

TEST(PdnRealGames, OtherDraughtsAreNotTakenForCheckers) {
    if (!haveSharedData()) GTEST_SKIP() << "no shared game files";
    const std::filesystem::path folder = sharedPdn("other-variants");
    int files = 0, total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".pdn") continue;
        ++files;
        std::string text;
        ASSERT_TRUE(readTextFile(entry.path().string(), text));
        const int games = static_cast<int>(splitPdnGames(text).size());
        std::vector<TrainingPosition> positions;
        int skipped = 0;
        PdnSkips reasons;
        EXPECT_EQ(readPdnPositions(std::vector<std::string>{entry.path().string()}, positions, &skipped,
                                   nullptr, &reasons),
                  0)
            << entry.path();
        EXPECT_EQ(skipped, games) << entry.path();
        // The reason matters as well as the count: every game must be refused for its type, not
        // because one of its moves happened to be illegal in checkers.
        EXPECT_EQ(reasons.of(PdnFault::OtherGameType), games) << entry.path();
        EXPECT_TRUE(positions.empty());
        total += games;
    }
    // Without these totals an empty folder would pass, since the loop body would never run.
    EXPECT_EQ(files, 3);
    EXPECT_EQ(total, 210);
}
