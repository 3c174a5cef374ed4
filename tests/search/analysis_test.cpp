// Game analysis: the comment form (written, read back, refused), the mark
// rule as a table, and whole analyses of fixed short games at a fixed
// depth, whose results must repeat exactly.
#include "board/movegen.h"
#include "pdn/pdn_write.h"
#include "search/analysis.h"
#include "search/engine.h"
#include "search/progress.h"
#include "search/score.h"
#include "search/startup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// A FEN that fails to parse is reported but does not stop the test, because the fatal ASSERT
// macros of GoogleTest cannot be used in a function that returns a value. The test then runs on
// with whatever p holds.
Position fromFen(const char* fen) {
    Position p;
    EXPECT_TRUE(parseFen(fen, p)) << fen;
    return p;
}

// Finds a move by comparing its text with that of the generated legal moves, so the text must be
// legal in p. The text gives start and final square alone, so of two captures that differ just in
// their path the first generated is returned.
Move moveNamed(const Position& p, const std::string& text) {
    MoveList list;
    generateMoves(list, p);
    for (const Move m : list)
        if (moveText(m) == text) return m;
    ADD_FAILURE() << "no move " << text;
    return NoMove;
}

Position startPosition() {
    Position p;
    setStartPosition(p);
    return p;
}

TEST(AnalysisComment, ScoresAndAnnotationsAreWrittenInTheDocumentedForm) {
    const Position start = startPosition();
    const Move m9_14 = moveNamed(start, "9-14");
    // Scores are in hundredths, so 5 is written +0.05. A score near the win limit becomes a
    // distance instead: -1990 is -#11, while 1800 is still the plain +18.00.
    struct Row {
        MoveAnnotation annotation;
        const char* text;
    } rows[] = {
        {{MoveMark::None, 5, NoMove, 0}, "+0.05"},
        {{MoveMark::None, 0, NoMove, 0}, "0.00"},
        {{MoveMark::None, -120, NoMove, 0}, "-1.20"},
        {{MoveMark::Dubious, -35, m9_14, 22}, "? -0.35 best 9-14 +0.22"},
        {{MoveMark::Blunder, -1990, m9_14, 1800}, "?? -#11 best 9-14 +18.00"},
        {{MoveMark::Blunder, winIn(7), m9_14, -3}, "?? +#7 best 9-14 -0.03"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(annotationText(row.annotation), row.text);
        // The position is needed to turn the text of the best move back into a Move, so the round
        // trip works just with the position the annotation was written for.
        const std::optional<MoveAnnotation> back = parseAnnotation(row.text, start);
        ASSERT_TRUE(back) << row.text;
        EXPECT_EQ(*back, row.annotation) << row.text;
    }
}

TEST(AnalysisComment, OtherWordsBeforeTheAnnotationAreAllowedAndOtherCommentsAreNotAnnotations) {
    const Position start = startPosition();
    const std::string comment = "a fine move ?? -1.20 best 11-15 +0.10";
    const std::optional<MoveAnnotation> a = parseAnnotation(comment, start);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->mark, MoveMark::Blunder);
    EXPECT_EQ(a->score, -120);
    EXPECT_EQ(moveText(a->best), "11-15");
    // The offset marks where the annotation begins, here 12, just after "a fine move ".
    EXPECT_EQ(annotationOffset(comment, start), comment.find("??"));
    // The longest tail that reads as one counts: a move the position does
    // not have leaves only the last score.
    const std::optional<MoveAnnotation> tail = parseAnnotation("+0.50 best 1-5 +0.10", start);
    ASSERT_TRUE(tail);
    EXPECT_EQ(*tail, (MoveAnnotation{MoveMark::None, 10, NoMove, 0}));
    // Refused are, among others, a best move without a score on both sides, a score with one
    // decimal or without its sign, words after the annotation, a distance that is no number, and a
    // plain score above 18.00.
    for (const char* other : {"eval 35, depth 12/20", "", "best 11-15", "+0.5", "+0.50 best 11-15", "+0.50 best 1-5",
                              "+0.50 best 11-15 +0.10 extra", "?!", "-#x", "1.20", "+18.01"})
        EXPECT_FALSE(parseAnnotation(other, start)) << other;
}

// The rule's rows: before and after as the analysis leaves them, from Red's
// view; Red moves unless said.
TEST(AnalysisMarks, TheMarkRuleCaseByCase) {
    // Arbitrary values that need only differ from each other and from NoMove, since the rows
    // involve no board.
    const Move played = 1, other = 2;
    using O = Outcome;
    // Scores stay in Red's view, while an outcome belongs to the side to move and so changes sides
    // after the move. A draw turned into a loss is therefore Draw before and Win, the opponent's,
    // after.
    struct Row {
        const char* why;
        int beforeScore;
        O beforeOutcome;  // for the mover
        int afterScore;
        O afterOutcome;   // for the opponent, to move after
        Move best;
        int mover;
        MoveMark mark;
    } rows[] = {
        {"the engine's own move is never marked", 300, O::Unknown, -500, O::Unknown, played, Black, MoveMark::None},
        {"a small loss", 20, O::Unknown, -29, O::Unknown, other, Black, MoveMark::None},
        {"just the dubious margin", 20, O::Unknown, -30, O::Unknown, other, Black, MoveMark::Dubious},
        {"just below the blunder margin", 100, O::Unknown, -49, O::Unknown, other, Black, MoveMark::Dubious},
        {"the blunder margin", 100, O::Unknown, -50, O::Unknown, other, Black, MoveMark::Blunder},
        {"White's loss counts from White's view", -20, O::Unknown, 40, O::Unknown, other, White, MoveMark::Dubious},
        {"a gain for White is no mistake", 40, O::Unknown, -200, O::Unknown, other, White, MoveMark::None},
        {"a database win turned into a draw", 450, O::Win, 0, O::Draw, other, Black, MoveMark::Blunder},
        {"a draw turned into a loss", 0, O::Draw, -450, O::Win, other, Black, MoveMark::Blunder},
        {"a win kept, however much slower", winIn(5), O::Win, 430, O::Loss, other, Black, MoveMark::None},
        {"a lost game stays lost", -600, O::Loss, lossIn(3), O::Win, other, Black, MoveMark::None},
        {"a draw kept", 0, O::Draw, 0, O::Draw, other, Black, MoveMark::None},
        {"a proven win thrown away without a database", winIn(9), O::Win, 30, O::Unknown, other, Black,
         MoveMark::Blunder},
        {"no move to compare with", 0, O::Unknown, -400, O::Unknown, NoMove, Black, MoveMark::None},
    };
    for (const Row& row : rows) {
        const PlyAnalysis before{row.beforeScore, row.best, row.beforeOutcome, 10};
        const PlyAnalysis after{row.afterScore, other, row.afterOutcome, 10};
        // For Red the loss is before minus after: 20 to -30 is 50 and dubious, 100 to -49 is 149
        // and still dubious, 100 to -50 is 150 and a blunder. White's is the reverse, -20 to 40
        // being a loss of 60. Known outcomes come before margins: a win that stays a win is
        // unmarked, though winIn(5) to 430 is far more than 150.
        EXPECT_EQ(markMove(before, after, played, row.mover), row.mark) << row.why;
    }
}

class GameAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(startEngine(engine), EngineStart::Ready);
        // One search thread, so that timing between threads cannot change results that are
        // compared exactly.
        ASSERT_TRUE(engine.setThreads(1));
    }

    // A game record from a start and moves in move text.
    static std::unique_ptr<GameRecord> game(const Position& start, std::initializer_list<const char*> moves) {
        auto g = std::make_unique<GameRecord>();
        g->start = start;
        Position board = start;
        int n = 0;
        for (const char* text : moves) {
            // The text is looked up on the board as it stands after the earlier moves, so this
            // must come before makeMove.
            const Move m = moveNamed(board, text);
            g->moves[n++] = m;
            makeMove(board, m);
        }
        // The move list ends with NoMove at index ply.
        g->moves[n] = NoMove;
        g->ply = n;
        return g;
    }

    std::vector<PlyAnalysis> analyse(const GameRecord& g, int depth) {
        // Entries left by an earlier search could change the scores, so a repeatable analysis
        // starts with an empty table.
        engine.tt.clear();
        engine.setPosition(g.start, true);
        std::vector<PlyAnalysis> results;
        // The 0 means no time limit: depth alone ends a search, and the speed of the machine does
        // not matter.
        EXPECT_TRUE(analyseGame(engine, g, g.ply, {depth, 0}, results, nullptr));
        return results;
    }

    // Must be declared before the reference below, as members are initialised in order of
    // declaration.
    std::unique_ptr<Engine> owned_ = std::make_unique<Engine>();
    Engine& engine = *owned_;
};

TEST_F(GameAnalysisTest, AFixedGameAtAFixedDepthGivesTheSameResultsEveryTime) {
    const auto g = game(startPosition(), {"11-15", "23-19", "8-11", "22-17", "9-13", "17-14", "10x17", "21x14",
                                         "6-10", "14-9"});
    const std::vector<PlyAnalysis> first = analyse(*g, 6);
    // Ten moves give eleven positions, the one after the last move included.
    ASSERT_EQ(first.size(), 11u);
    Position board = g->start;
    for (int i = 0; i <= 10; ++i) {
        const PlyAnalysis& r = first[std::size_t(i)];
        EXPECT_EQ(r.depth, 6) << i;
        // The engine's choice is a legal move of that position.
        MoveList list;
        generateMoves(list, board);
        EXPECT_NE(std::find(list.begin(), list.end(), r.best), list.end()) << i;
        EXPECT_FALSE(isDecisive(r.score)) << i;
        if (i < 10) makeMove(board, g->moves[i]);
    }
    // Again on the same engine, after other work, and on a second engine.
    std::vector<PlyAnalysis> ignored;
    // Leaves deeper results of another game in the engine. Its own outcome does not matter here.
    analyseGame(engine, *game(startPosition(), {"9-14", "22-18"}), 2, {8, 0}, ignored, nullptr);
    EXPECT_EQ(analyse(*g, 6), first);
    auto other = std::make_unique<Engine>();
    ASSERT_EQ(startEngine(*other), EngineStart::Ready);
    other->setPosition(g->start, true);
    std::vector<PlyAnalysis> second;
    ASSERT_TRUE(analyseGame(*other, *g, 10, {6, 0}, second, nullptr));
    EXPECT_EQ(second, first);
    // The engine's settings are back as they were.
    EXPECT_EQ(engine.bookUse(), 3);
    EXPECT_FALSE(engine.analyzing());
    EXPECT_EQ(engine.hooks().report, nullptr);
}

TEST_F(GameAnalysisTest, ADatabaseWinThrownIntoADrawIsABlunderWithTheEnginesMove) {
    // Red (a king on 1 and a man on 5) wins against White's king on 10, but
    // 1-6 lets the king take the man: one king each, a draw.
    const auto g = game(fromFen("B:WK10:BK1,5"), {"1-6"});
    const std::vector<PlyAnalysis> results = analyse(*g, 8);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, Outcome::Win);
    EXPECT_EQ(results[1].outcome, Outcome::Draw);
    EXPECT_GT(results[0].score, 0);
    const std::vector<MoveAnnotation> notes = annotateGame(*g, 1, results);
    // One move needs two results, the position before it and the one after it.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].mark, MoveMark::Blunder);
    EXPECT_NE(notes[0].best, g->moves[0]);
    // The score of the better move is that of the position before the played move.
    EXPECT_EQ(notes[0].bestScore, results[0].score);
    // rfind from position 0 can match just at the start, so this tests the prefix.
    EXPECT_EQ(annotationText(notes[0]).rfind("?? ", 0), 0u) << annotationText(notes[0]);
}

TEST_F(GameAnalysisTest, TheLastPositionWithoutAMoveIsALossAndTheWinningMoveIsNotMarked) {
    // White's last man is taken: White has no move left.
    const auto g = game(fromFen("B:W14:B10"), {"10x17"});
    const std::vector<PlyAnalysis> results = analyse(*g, 4);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].best, NoMove);
    // The outcome is for White, who is to move, while the score below is positive for Red.
    EXPECT_EQ(results[1].outcome, Outcome::Loss);
    EXPECT_EQ(results[1].score, WinScore);  // Red's view: Red has won
    // The capture is forced, so the played move is also the engine's choice and gets no mark.
    EXPECT_EQ(annotateGame(*g, 1, results)[0].mark, MoveMark::None);
}

TEST_F(GameAnalysisTest, ProgressIsReportedAndFalseStopsTheRun) {
    const auto g = game(startPosition(), {"11-15", "23-19", "8-11", "22-17"});
    std::vector<int> done;
    std::vector<PlyAnalysis> results;
    EXPECT_TRUE(analyseGame(engine, *g, 4, {4, 0}, results, [&](const AnalysisProgress& p) {
        EXPECT_EQ(p.total, 5);
        done.push_back(p.done);
        return true;
    }));
    // back() on an empty vector is undefined, so the test has to stop here if nothing was
    // reported.
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back(), 5);
    int calls = 0;
    // The callback returns true on its first call and false on its second. A count of exactly 2
    // shows that nothing is reported after the refusal.
    EXPECT_FALSE(analyseGame(engine, *g, 4, {4, 0}, results, [&](const AnalysisProgress&) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST(AnalysisProgressBar, FractionAndText) {
    // Half of the one-second limit is used on the first of ten positions: 0.5 / 10 = 0.05.
    EXPECT_DOUBLE_EQ(analysisFraction({0, 10, 0, 0.5}, {64, 1.0}), 0.05);
    // Without a time limit the depth gives the share: (4 + 6/12) / 10 = 0.45.
    EXPECT_DOUBLE_EQ(analysisFraction({4, 10, 6, 0}, {12, 0}), 0.45);
    // With all positions done, the depth and time of the last one add nothing beyond 1.
    EXPECT_DOUBLE_EQ(analysisFraction({10, 10, 12, 3}, {12, 0}), 1.0);
    // The text counts from one, so four positions done shows the fifth. A depth of 0 is left out.
    EXPECT_EQ(analysisProgressText({4, 10, 6, 0}), "Position 5 of 10, depth 6");
    EXPECT_EQ(analysisProgressText({0, 3, 0, 0}), "Position 1 of 3");
}

}  // namespace
