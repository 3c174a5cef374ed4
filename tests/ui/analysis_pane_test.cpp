// Analyse Game's logic without a display: the annotations written into a
// game document survive a PDN write and read with the game's own comments,
// the move list shows the marks, the graph's scores come from the comments,
// and the graph's geometry (levels, columns, the current ply, clicks).
#include "board/movegen.h"
#include "nn/load_nets.h"
#include "nn/save_nets.h"
#include "pdn/game_document.h"
#include "pdn/pdn_read.h"
#include "pdn/pdn_write.h"
#include "search/progress.h"
#include "search/score.h"
#include "ui/eval_graph.h"
#include "ui/game_analysis.h"
#include "ui/move_list.h"
#include "ui/score_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace corvane;

namespace {

// Six plies, of which the first and the fifth carry a comment. Annotating them must therefore both
// add to a user's words and make new comments where there were none.
constexpr const char* GameText =
    "[Event \"Club match\"]\n[Black \"Ann\"]\n[White \"Bob\"]\n[Result \"1/2-1/2\"]\n"
    "1. 11-15 {a sound start} 23-19 2. 8-11 22-17 3. 9-13 {risky} 17-14 1/2-1/2\n";

// A text that fails to parse marks the test as failed but still returns the record, so the caller
// goes on with whatever was read.
std::unique_ptr<GameRecord> read(std::string_view text) {
    auto record = std::make_unique<GameRecord>();
    EXPECT_TRUE(parsePdnGame(*record, text)) << text;
    return record;
}

// Finds a legal move by its text in the position before the given ply, counted from 0. Ply 2 with
// "9-14" plays 11-15 and 23-19, then searches Red's moves. The record must hold at least ply
// moves.
Move moveIn(const GameRecord& record, int ply, const char* text) {
    Position board = record.start;
    for (int i = 0; i < ply; ++i) makeMove(board, record.moves[i]);
    MoveList list;
    generateMoves(list, board);
    for (const Move m : list)
        if (moveText(m) == text) return m;
    // An ASSERT macro cannot be used in a function that returns a value, so the failure is
    // recorded and NoMove returned.
    ADD_FAILURE() << text;
    return NoMove;
}

// Six annotations for the six moves, two of them marked.
std::vector<MoveAnnotation> notesFor(const GameRecord& record) {
    // Each entry holds the mark, the score after the move, the better move and that move's score.
    // Scores are hundredths from Red's side, so -60 is written -0.60 and a win for White is a
    // negated winIn. A better move is looked up at the entry's own ply, because it replaces the
    // move played there.
    return {
        {MoveMark::None, 10, NoMove, 0},
        {MoveMark::None, 5, moveIn(record, 1, "22-18"), 12},
        {MoveMark::Dubious, -60, moveIn(record, 2, "9-14"), 0},
        {MoveMark::None, -55, NoMove, 0},
        {MoveMark::Blunder, -400, moveIn(record, 4, "4-8"), -40},
        {MoveMark::None, winIn(30) * -1, NoMove, 0},
    };
}

TEST(AnalysisDocument, AnnotationsSurviveWritingAndReadingTheGameWithItsOwnComments) {
    const auto record = read(GameText);
    GameDocument document = readGameDocument(GameText, *record);
    const std::vector<MoveAnnotation> notes = notesFor(*record);
    annotateDocument(document, *record, notes);
    const std::string written = writeGameText(document, *record, "Corvane Checkers 2.4");
    // The user's words come first and the annotation after them; a move without words of its own
    // gets the annotation alone.
    EXPECT_NE(written.find("{a sound start +0.10}"), std::string::npos) << written;
    EXPECT_NE(written.find("{? -0.60 best 9-14 0.00}"), std::string::npos) << written;
    EXPECT_NE(written.find("{risky ?? -4.00 best 4-8 -0.40}"), std::string::npos) << written;
    EXPECT_NE(written.find("[Result \"1/2-1/2\"]"), std::string::npos) << written;

    // Read back: the same moves, the same annotations, the user's words.
    const auto again = read(written);
    ASSERT_EQ(recordLength(*again), 6);
    const GameDocument back = readGameDocument(written, *again);
    // parseAnnotation gets the position before the move, where the better move is legal. That is
    // why makeMove comes last in the loop: a step earlier, "9-14" would be looked for with White
    // to move.
    Position board = again->start;
    for (int i = 0; i < 6; ++i) {
        const std::optional<std::string> comment = commentAfter(back, *again, i);
        ASSERT_TRUE(comment) << i;
        const std::optional<MoveAnnotation> note = parseAnnotation(*comment, board);
        ASSERT_TRUE(note) << *comment;
        EXPECT_EQ(*note, notes[std::size_t(i)]) << *comment;
        makeMove(board, again->moves[i]);
    }
    EXPECT_EQ(*commentAfter(back, *again, 0), "a sound start +0.10");

    // A second analysis replaces the first and keeps the user's words once.
    GameDocument twice = back;
    std::vector<MoveAnnotation> other = notes;
    // Only the first score changes, from 10 to 20. No other annotation is written as +0.10, so
    // finding that text afterwards would mean the old one had been kept beside the new.
    other[0].score = 20;
    annotateDocument(twice, *again, other);
    const std::string rewritten = writeGameText(twice, *again, "Corvane Checkers 2.4");
    EXPECT_NE(rewritten.find("11-15 {a sound start +0.20} 23-19"), std::string::npos) << rewritten;
    EXPECT_EQ(rewritten.find("+0.10"), std::string::npos) << rewritten;
}

TEST(AnalysisDocument, TheMoveListShowsMarksAndTheEnginesChoice) {
    const auto record = read(GameText);
    GameDocument document = readGameDocument(GameText, *record);
    annotateDocument(document, *record, notesFor(*record));
    const std::vector<MoveListRow> rows = moveListRows(*record, document);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(markedNotation(rows[0].red), "11-15");
    EXPECT_EQ(markedNotation(rows[1].red), "8-11?");
    EXPECT_EQ(markedNotation(rows[2].red), "9-13??");
    ASSERT_TRUE(rows[2].red.analysis);
    EXPECT_EQ(analysisLine(*rows[2].red.analysis), "-4.00  best 4-8");
    EXPECT_EQ(rows[2].red.note, "risky");
    EXPECT_EQ(rows[1].red.note, "");
    EXPECT_EQ(analysisLine(*rows[0].white.analysis), "+0.05  best 22-18");
    // A plain comment is no analysis.
    const GameDocument plain = readGameDocument(GameText, *record);
    EXPECT_FALSE(moveListRows(*record, plain)[0].red.analysis);
}

TEST(AnalysisGraph, ScoresAndMarksComeFromTheComments) {
    const auto record = read(GameText);
    GameDocument document = readGameDocument(GameText, *record);
    // Seven scores for six moves: index 0 is the start position and index n the position after n
    // moves.
    EXPECT_EQ(graphScores(document, *record), std::vector<int>(7, NoEval));
    annotateDocument(document, *record, notesFor(*record));
    // The start has no comment of its own and takes the first move's score, hence 10 twice. Marks
    // belong to moves, so there are six, and mark i goes with score i + 1.
    EXPECT_EQ(graphScores(document, *record), (std::vector<int>{10, 10, 5, -60, -55, -400, -winIn(30)}));
    EXPECT_EQ(graphMarks(document, *record),
              (std::vector<MoveMark>{MoveMark::None, MoveMark::None, MoveMark::Dubious, MoveMark::None,
                                     MoveMark::Blunder, MoveMark::None}));
}

// A game saved by an earlier analysis, as its file reads: the comments keep
// their stored form, and the window reads them into marks, the graph and
// the player's score words.
TEST(AnalysisGraph, ASavedAnalysisLoadsWithItsMarksGraphAndWords) {
    constexpr const char* Saved =
        "[Black \"Ann\"]\n[White \"Bob\"]\n[Result \"*\"]\n"
        "1. 11-15 {+0.05} 23-19 {-0.10} 2. 8-11 {?? -2.87 best 9-14 +0.02} 22-17 {+#12} *\n";
    const auto record = read(Saved);
    const GameDocument document = readGameDocument(Saved, *record);
    const std::vector<int> scores = graphScores(document, *record);
    EXPECT_EQ(scores, (std::vector<int>{5, 5, -10, -287, winIn(12)}));
    EXPECT_EQ(graphMarks(document, *record),
              (std::vector<MoveMark>{MoveMark::None, MoveMark::None, MoveMark::Blunder, MoveMark::None}));
    const std::vector<MoveListRow> rows = moveListRows(*record, document);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(rows[1].red.analysis && rows[1].white.analysis);
    EXPECT_EQ(markedNotation(rows[1].red), "8-11??");
    EXPECT_EQ(annotationLine(*rows[1].red.analysis), "-2.87  best 9-14");
    // Red's side gives the sign, the words name who is ahead. A small score counts as level: +0.05
    // still does in the tips below, while -0.10 already favours White.
    EXPECT_EQ(annotationTip(*rows[1].red.analysis),
              "-2.87  White is better by 2.87\nBetter was 9-14: +0.02  level");
    // "+#12": Red wins in 12 plies, which are Red's 6 moves.
    EXPECT_EQ(annotationLine(*rows[1].white.analysis), "Red wins in 6 moves");
    EXPECT_EQ(graphTips(*record, scores),
              (std::vector<std::string>{"Start: +0.05  level", "After 1. 11-15: +0.05  level",
                                        "After 1... 23-19: -0.10  White is better by 0.10",
                                        "After 2. 8-11: -2.87  White is better by 2.87",
                                        "After 2... 22-17: Red wins in 6 moves"}));
    // A ply without a comment is not analysed.
    const GameDocument plain = readGameDocument("1. 11-15 23-19 *\n", *read("1. 11-15 23-19 *\n"));
    EXPECT_EQ(graphTips(*read("1. 11-15 23-19 *\n"), graphScores(plain, *read("1. 11-15 23-19 *\n"))),
              (std::vector<std::string>{"Start: not analysed", "After 1. 11-15: not analysed",
                                        "After 1... 23-19: not analysed"}));
}

TEST(AnalysisGraph, LevelsColumnsAndClicks) {
    // The finite scores fit score / (|score| + 200): 200 / 400 is 0.5, 600 / 800 is 0.75 and 1800
    // / 2000 is 0.9. A win or loss lies on the edge, however many plies away.
    struct Level {
        int score;
        double level;
    } levels[] = {{0, 0.0}, {200, 0.5}, {-200, -0.5}, {600, 0.75}, {1800, 0.9}, {winIn(40), 1.0}, {lossIn(3), -1.0}};
    for (const Level& l : levels) EXPECT_DOUBLE_EQ(graphLevel(l.score), l.level) << l.score;

    // Five positions over 100 pixels stand 25 apart: 10, 35, 60, 85, 110. Height is 40 - 20 *
    // level, so a score of 200 is at 30 and a win at 20.
    const GraphRect area{10, 20, 101, 41};  // x 10..110, y 20..60, middle 40
    const std::vector<int> scores = {0, 200, NoEval, -200, winIn(5)};
    const std::vector<MoveMark> marks = {MoveMark::None, MoveMark::Dubious, MoveMark::None, MoveMark::Blunder};
    const EvalGraphLayout layout = layoutEvalGraph(scores, marks, 2, area);
    EXPECT_DOUBLE_EQ(layout.zeroY, 40);
    ASSERT_EQ(layout.points.size(), 4u);  // the unknown ply is left out
    const double xs[] = {10, 35, 85, 110}, ys[] = {40, 30, 50, 20};
    const int plies[] = {0, 1, 3, 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(layout.points[std::size_t(i)].ply, plies[i]);
        EXPECT_DOUBLE_EQ(layout.points[std::size_t(i)].x, xs[i]);
        EXPECT_DOUBLE_EQ(layout.points[std::size_t(i)].y, ys[i]);
    }
    // The blunder's dot sits at the position it led to; the dubious move led
    // to an unknown score, so it has none.
    ASSERT_EQ(layout.dots.size(), 1u);
    EXPECT_EQ(layout.dots[0].ply, 4);
    EXPECT_DOUBLE_EQ(layout.dots[0].y, 20);
    // The current ply is 2, which has no score and no point, yet its column is still given: 10 + 2
    // * 25. Ply 9 is past the last position and gives -1.
    EXPECT_DOUBLE_EQ(layout.currentX, 60);
    EXPECT_DOUBLE_EQ(layoutEvalGraph(scores, marks, 9, area).currentX, -1);

    // A click goes to the nearest column. 22 is 12 pixels from ply 0 and 13 from ply 1, so it
    // stays at 0, and 23 tips over to 1. Clicks outside the area go to the first or last ply.
    struct Click {
        int x, ply;
    } clicks[] = {{10, 0}, {22, 0}, {23, 1}, {60, 2}, {110, 4}, {-50, 0}, {500, 4}};
    for (const Click& c : clicks) EXPECT_EQ(graphPlyAt(c.x, 4, area), c.ply) << c.x;
    // With no moves there is a single column and no distance between columns, so each click means
    // ply 0.
    EXPECT_EQ(graphPlyAt(70, 0, area), 0);
}

}  // namespace

TEST(AnalysisRun, RefusesToStartWhenNotEveryNetLoaded) {
    // Seven of the nine nets in the current folder's nets file: the run's
    // engine refuses, as the tools and the engine library do.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    namespace fs = std::filesystem;
    // The process number keeps test programs running at the same time out of each other's folder.
    const fs::path folder = fs::path(::testing::TempDir()) / ("corvane_analysis_nets_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    NetList builtin;
    ASSERT_EQ(loadNetsImageOnly(builtin, ""), NetListSize);
    std::optional<std::vector<unsigned char>> image = writeNetsImage(builtin);
    ASSERT_TRUE(image.has_value());
    // The shortened image makes a file that is present but incomplete, which must be refused and
    // not replaced by the built-in nets.
    image->resize(image->size() - 100);
    {
        // The block ends the stream's life, which writes out and closes the file before a run
        // reads it.
        std::ofstream out(folder / "Nets24.cvn", std::ios::binary);
        out.write(reinterpret_cast<const char*>(image->data()), static_cast<std::streamsize>(image->size()));
        ASSERT_TRUE(out.good());
    }
    // The body runs in a child process, so its change of folder and its exit leave the test
    // program alone. The threadsafe style starts the binary anew and repeats this test from its
    // top, so the child does the set-up above as well.
    EXPECT_EXIT(
        {
            fs::current_path(folder);
            GameRecord record{};
            setStartPosition(record.start);
            AnalysisLimits limits;
            limits.depth = 2;
            bool ok = true;
            for (const bool cut : {true, false}) {
                // The second pass has no nets file and must finish, which shows that the cut file
                // caused the first failure. The name is relative and relies on the change of
                // folder above.
                if (!cut) fs::remove("Nets24.cvn");
                GameAnalysisRun run;
                // start is expected to return true in both passes. The refusal shows only in the
                // state, which is read after wait.
                ok = ok && run.start(record, limits, 1, 1);
                run.wait();
                ok = ok && run.state() == (cut ? GameAnalysisRun::State::Failed : GameAnalysisRun::State::Finished);
            }
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    fs::remove_all(folder);
}
