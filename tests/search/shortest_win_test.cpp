// Won endings by the shortest road: with the distance-to-win files present,
// the engine, playing both sides, converts a covered win in exactly its
// distance (the winner lowers it by one each move, the loser takes the
// longest road), and a larger position whose only move captures down into
// covered positions is scored with its exact distance.
//
// The files of up to four pieces are made here (a few seconds); the files
// of five and six pieces, which these positions never reach, are present
// at their sizes but empty, so that the set loads (without a checksum list
// only the sizes are checked).
#include "board/movegen.h"
#include "egdb/dtw.h"
#include "egdb/select.h"
#include "egdb/trice.h"
#include "search/driver.h"
#include "search/engine.h"
#include "search/progress.h"
#include "search/startup.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

using namespace corvane;

namespace {

// The set the fixture's engine probes, for the helpers below.
const TriceSet* probedSet = nullptr;

constexpr int MadePieces = 4;

class ShortestWins : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new test::TempFolder("dtw");
        DtwRunOptions options;
        options.folder = folder_->path().string();
        options.pieces = MadePieces;
        options.threads = 2;
        options.print = [](const std::string&) {};
        DtwRunReport report;
        ASSERT_TRUE(makeDtwFiles(options, report));
        std::filesystem::remove(folder_->path() / "makedtw.sums");
        for (int f = 0; f < TriceFileCount; ++f) {
            const TriceLayout& layout = triceLayout(f);
            const std::filesystem::path file = folder_->path() / layout.fileName;
            if (std::filesystem::exists(file)) continue;
            // Sparse: no disk space, and never probed by these tests. The
            // first entry is written (a draw), as a set that is not all
            // zeros at its start is one that was written.
            std::ofstream(file, std::ios::binary) << static_cast<char>(DtwDraw);
            std::filesystem::resize_file(file, layout.size);
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override {
        ASSERT_EQ(startEngine(engine), EngineStart::Ready);
        engine.setBook(0);
        ASSERT_TRUE(engine.setThreads(1));
        closeEndgameDb(engine.db);
        loadTriceDb(engine.db, folder_->path().string());
        ASSERT_TRUE(engine.db.loaded) << triceDbProblem();
        probedSet = engine.db.trice.get();
    }

    // The score the search gives root at depth, for the side to move.
    int searchScore(const Position& root, int depth, Move* move = nullptr) {
        engine.tt.clear();
        engine.setPosition(root, true);
        const ToolSearchResult result = searchForTool(engine, root, depth, 0);
        if (move) *move = result.move;
        return root.sideToMove == Black ? result.score : -result.score;
    }

    static inline test::TempFolder* folder_ = nullptr;
    std::unique_ptr<Engine> owned_ = std::make_unique<Engine>();
    Engine& engine = *owned_;
};

// The distance of a position for its side to move, in plies (odd: a win,
// even: a loss); 0 when the side to move has no piece or no move.
int distanceOf(const Position& p) {
    MoveList moves;
    generateMoves(moves, p);
    if (moves.count == 0) return 0;
    const DbAnswer answer = probeTriceDb(probedSet, p);
    EXPECT_TRUE(answer.outcome == Outcome::Win || answer.outcome == Outcome::Loss) << writeFen(p);
    return answer.plies;
}

// The longest win (or loss) of a material for the side to move (counts of
// its kings and men, then the opponent's), White to move.
Position longestWin(int sk, int sm, int ok, int om, Outcome outcome = Outcome::Win) {
    const int file = triceFileOf(sk, sm, ok, om);
    Position best{};
    int longest = -1;
    forEachTricePlacement(file, [&](const TricePlacement& placement) {
        const Position p = tricePlacementPosition(placement);
        const DbAnswer answer = probeTriceDb(probedSet, p);
        if (answer.outcome == outcome && answer.plies > longest) {
            longest = answer.plies;
            best = p;
        }
    });
    return best;
}

// The engine plays both sides from the longest win of several materials
// (two kings against a king and a man is the first position's family) and
// from long classic starts: each move lowers the distance by exactly one,
// so the game ends in exactly its distance.
TEST_F(ShortestWins, PlayedOutInExactlyTheirDistance) {
    const Position starts[] = {
        longestWin(2, 0, 1, 1), longestWin(3, 0, 1, 0), longestWin(2, 0, 1, 0), longestWin(1, 1, 1, 1),
        longestWin(0, 2, 0, 2), test::positionFromFen("W:WK1,K2:BK27."),
    };
    for (const Position& start : starts) {
        const int distance = distanceOf(start);
        SCOPED_TRACE(writeFen(start) + " in " + std::to_string(distance));
        ASSERT_EQ(distance % 2, 1);
        EXPECT_GE(distance, 15);
        engine.tt.clear();
        engine.setPosition(start, true);
        Position board = start;
        int plies = 0;
        for (int left = distance; left > 0; --left, ++plies) {
            ASSERT_LT(plies, 300);
            const ToolSearchResult result = searchForTool(engine, board, 6, 0);
            ASSERT_NE(result.move, NoMove) << writeFen(board);
            makeMove(board, result.move);
            engine.game.append(result.move);
            ASSERT_EQ(distanceOf(board), left - 1) << "after ply " << plies + 1 << " at " << writeFen(board);
        }
        EXPECT_EQ(plies, distance);
    }
}

// Seven, eight and nine pieces whose only move captures down to four: the
// score is the covered distance plus the capture, exactly, and the game
// from there ends in that many plies.
TEST_F(ShortestWins, LargerPositionsCapturingIntoTheFilesAreScoredExactly) {
    const char* fens[] = {
        "W:W32,K9:B19,12,11,8,27.",          // 7 pieces
        "W:WK31,5:B19,4,27,K25,18,9.",       // 8 pieces
        "W:W26,K27:B6,15,16,24,14,10,3.",    // 9 pieces
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        const Position root = test::positionFromFen(fen);
        MoveList moves;
        generateMoves(moves, root);
        ASSERT_EQ(moves.count, 1);
        Position next = root;
        makeMove(next, moves.moves[0]);
        ASSERT_EQ(next.whiteCount + next.blackCount, MadePieces);
        const int after = distanceOf(next);
        ASSERT_EQ(after % 2, 0) << "the side that captures wins";
        for (const int depth : {4, 8}) EXPECT_EQ(searchScore(root, depth), winIn(after + 1)) << "depth " << depth;
    }
}

// The engine's report, the text the window's panel and the library's
// progress line both show, names the winner and the exact distance.
void keepReport(void* text, const ProgressReport& report) { *static_cast<std::string*>(text) = progressText(report); }

TEST_F(ShortestWins, TheReportNamesTheWinnerAndTheDistance) {
    const struct {
        Position start;
        const char* winner;
    } cases[] = {
        {longestWin(2, 0, 1, 1), "White"},                      // White to move wins
        {longestWin(1, 1, 2, 0, Outcome::Loss), "Red"},    // White to move loses
        {test::positionFromFen("B:WK1,K2:BK27."), "White"},     // Red to move loses
    };
    std::string lastReport;
    setProgressHooks(engine, {keepReport, nullptr, &lastReport});
    for (const auto& c : cases) {
        const int distance = distanceOf(c.start);
        SCOPED_TRACE(writeFen(c.start) + " in " + std::to_string(distance));
        lastReport.clear();
        searchScore(c.start, 8);
        const std::string expected = std::string("(") + c.winner + " wins in " + std::to_string(distance) + ")";
        EXPECT_NE(lastReport.find(expected), std::string::npos) << lastReport;
    }
}

}  // namespace
