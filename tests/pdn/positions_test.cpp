// Game files into labelled positions.
#include "pdn/training_positions.h"
#include "test_util.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

// The single corner: after 22-18 Black must take, after 15x22 White must
// take, so only the positions after 11-15 and after 25x18 are kept.
constexpr const char* SingleCorner = "1. 11-15 22-18 2. 15x22 25x18";

// The board is taken by value, so the caller's copy stays as it was. Each text is resolved against
// the board left by the moves before it, so the list must be a whole line of play in order.
Position after(const std::vector<std::string>& moves, Position board = startPosition()) {
    for (const std::string& text : moves) makeMove(board, legalMove(board, text));
    return board;
}

// Shared by every test that passes collect, and it only grows, so a test clears it before a read
// whose messages it compares.
std::vector<std::string> messages;
void collect(const std::string& text) { messages.push_back(text); }

}  // namespace

TEST(PdnPositions, KeepsQuietPositionsWithTheGameResult) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string file = folder.write(
        "games.pdn", std::string("[Event \"a\"]\n[Result \"1-0\"]\n") + SingleCorner + " 1-0\n\n" +
                         "[Event \"b\"]\n[Result \"0-1\"]\n" + SingleCorner + " 0-1\n\n" +
                         "[Event \"c\"]\n" + SingleCorner + " 1/2-1/2\n\n" +
                         // unfinished, and with no result at all: no label fits them
                         "[Event \"d\"]\n[Result \"*\"]\n" + SingleCorner + " *\n\n" +
                         "[Event \"e\"]\n" + SingleCorner + "\n");
    std::vector<TrainingPosition> positions;
    // Starts at a value no count can have, so a read that never wrote it would fail the check for
    // 2.
    int skipped = -1;
    PdnSkips reasons;
    EXPECT_EQ(readPdnPositions(std::vector<std::string>{file}, positions, &skipped, nullptr, &reasons), 3);
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(reasons.of(PdnFault::NoResult), 2);
    EXPECT_EQ(skipReasons(reasons), "no result");
    // Each of the three games has four moves and keeps two positions, 3 x 2 = 6. The start
    // position is not among them. The assertion stops the test here on a wrong size, before the
    // loop indexes past the end.
    ASSERT_EQ(positions.size(), 6u);
    const Position first = after({"11-15"});
    const Position last = after({"11-15", "22-18", "15x22", "25x18"});
    const float targets[] = {1.0f, 0.0f, 0.5f};  // 1-0, 0-1, the 1/2-1/2 marker without a tag
    for (int game = 0; game < 3; ++game) {
        // Games follow file order, so game 1 owns entries 2 and 3. White is to move in the first
        // of a pair and Black in the second, yet both carry the same target: it is not turned
        // round for the side to move.
        EXPECT_EQ(positions[2 * game].board, first);
        EXPECT_EQ(positions[2 * game + 1].board, last);
        EXPECT_EQ(positions[2 * game].target, targets[game]);
        EXPECT_EQ(positions[2 * game + 1].target, targets[game]);
    }
}

TEST(PdnPositions, FewerThanFivePiecesAreNotKept) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string four = folder.write("four.pdn", "[FEN \"B:W28,32:B1,5.\"] 1. 5-9 28-24 1-0");
    const std::string five = folder.write("five.pdn", "[FEN \"B:W28,31,32:B1,5.\"] 1. 5-9 28-24 0-1");
    std::vector<TrainingPosition> positions;
    // The game still counts as read although none of its positions is kept; the piece limit drops
    // positions, not games.
    EXPECT_EQ(readPdnPositions(std::vector<std::string>{four}, positions), 1);
    EXPECT_TRUE(positions.empty());
    EXPECT_EQ(readPdnPositions(std::vector<std::string>{five}, positions), 1);
    ASSERT_EQ(positions.size(), 2u);
    // The position after the last move is kept too, with all five pieces still on the board.
    EXPECT_EQ(positions[1].board, after({"5-9", "28-24"}, positionFromFen("B:W28,31,32:B1,5.")));
}

TEST(PdnPositions, BlendUsesTheEvaluationNotedWithTheNextMove) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string file = folder.write(
        "evals.pdn",
        "[Result \"1-0\"] 1. 11-15 {eval 0} 22-18 {eval 100} 2. 15x22 {eval 50} 25x18 {eval -100} 1-0\n"
        "[Result \"1-0\"] 1. 11-15 {eval 0} 22-18 2. 15x22 {eval 50} 25x18 {eval -100} 1-0\n");
    const std::vector<std::string> files{file};
    // The evaluation 100 divided by the scale 100 gives 1, and the sigmoid of 1 is about 0.731.
    // White plays 22-18, but its evaluation is used without a change of sign; negated, it would
    // give about 0.269.
    const double sigmoid = 1.0 / (1.0 + std::exp(-100.0 / 100.0));
    // The weight is the share of the game result, here 1. At 0.5 the target is 0.5 + 0.5 x 0.731,
    // about 0.866; at 0 it is the sigmoid alone; at 1 the evaluation has no share and the position
    // is not counted as blended.
    const struct {
        float weight;
        float firstTarget;
        int blended;
    } cases[] = {
        {0.5f, static_cast<float>(0.5 + 0.5 * sigmoid), 1},
        {0.0f, static_cast<float>(sigmoid), 1},
        {1.0f, 1.0f, 0},
    };
    for (const auto& c : cases) {
        // The last member is the counter checked below, so each case builds its own blend to start
        // again from zero.
        LabelBlend blend{c.weight, 100.0f, 0};
        std::vector<TrainingPosition> positions;
        EXPECT_EQ(readPdnPositions(files, positions, nullptr, &blend), 2);
        ASSERT_EQ(positions.size(), 4u);
        EXPECT_NEAR(positions[0].target, c.firstTarget, 1e-6) << c.weight;
        EXPECT_EQ(positions[1].target, 1.0f);  // no move after 25x18: the result
        EXPECT_EQ(positions[2].target, 1.0f);  // 22-18 carries no evaluation
        EXPECT_EQ(positions[3].target, 1.0f);
        EXPECT_EQ(blend.blendedCount, c.blended) << c.weight;
    }
    // Without a blend every target is the result.
    std::vector<TrainingPosition> positions;
    readPdnPositions(files, positions);
    for (const auto& p : positions) EXPECT_EQ(p.target, 1.0f);
}

TEST(PdnPositions, SkipsIllegalGamesAndUnreadableFilesAndLeavesInputAlone) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string text = std::string("[Event \"bad\"] 1. 11-15 23-19 2. 11-16 *\n[Event \"good\"] ") +
                             SingleCorner + " 1-0\n[Event \"bad too\"] 1. 33-29 *\n";
    // The first game fails at 11-16 because 11-15 has already emptied square 11, and the third
    // names square 33 on a board of 32. Both also lack a result, but the illegal move is the
    // reason reported.
    const std::string file = folder.write("mixed.pdn", text);
    const auto stamp = std::filesystem::last_write_time(file);
    std::vector<TrainingPosition> positions;
    int skipped = 0;
    messages.clear();
    // The readable file stands between two that cannot be read, which shows that a failure does
    // not end the run.
    const std::vector<std::string> files{folder.file("missing.pdn"), file, folder.path().string()};
    std::vector<UnreadFile> unread;
    EXPECT_EQ(readPdnPositions(files, positions, &skipped, nullptr, nullptr, collect, &unread), 1);
    // the missing file and the folder, each with its reason
    EXPECT_EQ(unread, (std::vector<UnreadFile>{{files[0], "it does not exist"}, {files[2], "it is a folder"}}));
    EXPECT_EQ(skipped, 2);
    // Both come from the good game; the legal opening moves of the first bad game leave nothing
    // behind.
    EXPECT_EQ(positions.size(), 2u);
    EXPECT_EQ(messages, std::vector<std::string>{"Skipped 2 games with an illegal move"});
    EXPECT_EQ(readBytes(file), text);
    EXPECT_EQ(std::filesystem::last_write_time(file), stamp);

    // Nothing skipped: no message.
    messages.clear();
    const std::string good = folder.write("good.pdn", std::string(SingleCorner) + " 1-0");
    EXPECT_EQ(readPdnPositions(std::vector<std::string>{good}, positions, &skipped, nullptr, nullptr, collect), 1);
    // The variable still held 2 from the read above, so the count is set afresh by each call and
    // not added to.
    EXPECT_EQ(skipped, 0);
    EXPECT_TRUE(messages.empty());
    // No readable file at all.
    EXPECT_EQ(readPdnPositions(std::vector<std::string>{folder.file("none")}, positions, &skipped), 0);
    EXPECT_EQ(skipped, 0);
}

TEST(PdnPositions, GamesOfOtherDraughtsAreSetAside) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    // Written here in the forms such files take: a 10x10 game, a Russian
    // game in board coordinates (whose moves the reader would otherwise
    // skip, "reading" an empty game), and 8x8 games that name their type.
    const std::string file = folder.write(
        "variants.pdn",
        "[GameType \"20\"]\n1. 32-28 19-23 2. 28x19 14x23 1-0\n\n"
        "[Event \"r\"]\n[FEN \"W:W21,22,23,24:B9,10,11,12.\"]\n1. c3-d4 f6-g5 2. d4xf6 g7xe5 1-0\n\n"
        "[Event \"c\"]\n1. a3-b4 b6-c5 2. b4:d6 e7:c5 0-1\n\n"
        "[GameType \"21\"]\n" + std::string(SingleCorner) + " 1-0\n\n"
        "[GameType \"21,B,8,8,N1,0\"]\n{ notes about c3-d4 } " + SingleCorner + " 0-1\n");
    std::vector<TrainingPosition> positions;
    int skipped = 0;
    PdnSkips reasons;
    // The third game has no GameType tag, so only its lettered squares give it away. The same kind
    // of text inside a comment does not count against the last game, which is read.
    EXPECT_EQ(readPdnPositions(std::vector<std::string>{file}, positions, &skipped, nullptr, &reasons), 2);
    EXPECT_EQ(skipped, 3);
    EXPECT_EQ(reasons.of(PdnFault::OtherGameType), 3);
    EXPECT_EQ(reasons.total(), 3);
    EXPECT_EQ(positions.size(), 4u);
}
