// Move entry and setup as logic: landing paths, steps of a multi-jump, the
// drag path and its drop target, setup edits; the panel's texts, the level
// dialog's reading of its fields and the transposition entry's text.
#include "board/movegen.h"
#include "search/progress.h"
#include "search/tt.h"
#include "ui/game_window.h"
#include "ui/move_entry.h"
#include "ui/panel.h"
#include "pdn/pdn_write.h"
#include "tests/support/german_locale.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace corvane;

namespace {

int cellOf(int square) { return bitToCell(squareToBit(square)); }

std::vector<std::vector<int>> pathsAsSquares(const Position& p, int square) {
    MovePaths paths;
    movePathsFrom(p, cellOf(square), paths);
    std::vector<std::vector<int>> out;
    for (int i = 0; i < paths.count; ++i) {
        std::vector<int> squares;
        for (int k = 0; k < paths.paths[i].length; ++k) squares.push_back(bitToSquare(cellToBit(paths.paths[i].cells[k])));
        out.push_back(squares);
    }
    return out;
}

// The generated move whose landings are the squares.
Move moveWithLandings(const Position& p, int from, const std::vector<int>& landings) {
    MoveList moves;
    generateMoves(moves, p);
    for (const Move m : moves) {
        if (moveFrom(m) != squareToBit(from)) continue;
        std::vector<int> squares;
        const std::vector<int> cells = movePathCells(m);
        for (std::size_t i = 1; i < cells.size(); ++i) squares.push_back(bitToSquare(cellToBit(cells[i])));
        if (squares == landings) return m;
    }
    return NoMove;
}

// A record at the start of a position.
std::unique_ptr<GameRecord> recordFrom(const Position& p) {
    auto game = std::make_unique<GameRecord>();
    game->start = p;
    game->ply = 0;
    game->moves[0] = NoMove;
    return game;
}

// Two double jumps of one man ending on 26, through 19 or through 17.
constexpr const char* TwoPathsToOneSquare = "B:W14,15,22,23:B10.";
// A king that jumps the four men round it either way and comes home.
constexpr const char* KingRing = "B:W14,15,22,23:BK10.";

}  // namespace

TEST(MovePaths, OnlyCapturesWhenOneExistsAndPathsInGenerationOrder) {
    const Position ring = test::positionFromFen(KingRing);
    EXPECT_EQ(pathsAsSquares(ring, 10), (std::vector<std::vector<int>>{{19, 26, 17, 10}, {17, 26, 19, 10}}));
    // Black must capture with 9: the man on 1 has a step but no path.
    const Position forced = test::positionFromFen("B:W14:B9,1.");
    EXPECT_TRUE(pathsAsSquares(forced, 1).empty());
    EXPECT_EQ(pathsAsSquares(forced, 9), (std::vector<std::vector<int>>{{18}}));
    EXPECT_TRUE(pathsAsSquares(forced, 14).empty());  // the other side's piece
    MovePaths none;
    movePathsFrom(forced, 0, none);  // a light cell
    EXPECT_EQ(none.count, 0);
}

TEST(TryStep, AMultiJumpEnteredLandingByLandingIsRecordedAsTaken) {
    // The double jump of the edge case: 9 over 14 to 18, over 23 to 27.
    const Position start = test::positionFromFen("B:W14,23:B9.");
    Position board = start;
    auto game = recordFrom(start);
    StepState state;
    EXPECT_EQ(tryStep(board, *game, state, cellOf(9), cellOf(27)), StepRefused);  // not a first landing
    EXPECT_EQ(tryStep(board, *game, state, cellOf(9), cellOf(18)), StepPartial);
    EXPECT_EQ(board.white & squareBit[squareToBit(14)], 0u) << "the man jumped is gone at once";
    EXPECT_EQ(board.sideToMove, Black);
    EXPECT_EQ(board.hash, computeHash(board));
    EXPECT_EQ(state.jumpSteps, 1);
    EXPECT_EQ(tryStep(board, *game, state, cellOf(18), cellOf(27)), StepCompleted);
    EXPECT_EQ(state.jumpSteps, 0);
    ASSERT_EQ(game->ply, 1);
    EXPECT_EQ(game->moves[0], moveWithLandings(start, 9, {18, 27}));
    EXPECT_EQ(jumpCount(game->moves[0]), 2);
    EXPECT_EQ(game->moves[1], NoMove);
    Position expected = start;
    makeMove(expected, game->moves[0]);
    EXPECT_EQ(board, expected);

    // A king round the ring: each way recorded as the way the user went,
    // though both share the start and the end.
    const Position ring = test::positionFromFen(KingRing);
    for (const std::vector<int>& way : {std::vector<int>{19, 26, 17, 10}, std::vector<int>{17, 26, 19, 10}}) {
        Position b = ring;
        auto g = recordFrom(ring);
        StepState s;
        int from = 10;
        for (std::size_t i = 0; i < way.size(); ++i) {
            const int r = tryStep(b, *g, s, cellOf(from), cellOf(way[i]));
            EXPECT_EQ(r, i + 1 < way.size() ? StepPartial : StepCompleted) << i;
            from = way[i];
        }
        EXPECT_EQ(g->moves[0], moveWithLandings(ring, 10, way));
        EXPECT_EQ(b.white, 0u);
        EXPECT_EQ(b.sideToMove, White);
    }
}

TEST(TryStep, AFullRecordPlaysTheMoveButRecordsNoPartOfIt) {
    const Position start = test::positionFromFen("B:W14,23:B9.");
    Position board = start;
    auto game = recordFrom(start);
    game->ply = MaxGameMoves;
    game->moves[MaxGameMoves] = NoMove;
    game->moves[MaxGameMoves - 1] = 12345;
    StepState state;
    EXPECT_EQ(tryStep(board, *game, state, cellOf(9), cellOf(18)), StepPartial);
    EXPECT_EQ(tryStep(board, *game, state, cellOf(18), cellOf(27)), StepCompleted);
    EXPECT_EQ(game->ply, MaxGameMoves);
    EXPECT_EQ(game->moves[MaxGameMoves - 1], 12345u) << "an earlier move must not be rewritten";
    EXPECT_EQ(board.sideToMove, White);
}

namespace {

// Drags over client points (piece centres, since the grab is at the centre).
struct Dragger {
    BoardGeometry g;
    DragState drag;
    MovePaths paths;
    Dragger(const Position& p, int square) {
        g.squareSize = 64;
        movePathsFrom(p, cellOf(square), paths);
        const Point c = cellCenter(g, cellOf(square));
        beginDrag(drag, g, cellOf(square), c.x, c.y);
        drag.dragging = true;
    }
    void to(int square) {
        drag.pointer = cellCenter(g, cellOf(square));
        dragMoved(drag, g, paths);
    }
    std::vector<int> dropSquares() const {
        std::vector<int> out;
        for (int i = 0; i < drag.dropLength; ++i) out.push_back(bitToSquare(cellToBit(drag.drop[i])));
        return out;
    }
};

}  // namespace

TEST(Drag, TwoPathsToOneSquareAreAmbiguousUntilTheMiddleIsPassed) {
    const Position p = test::positionFromFen(TwoPathsToOneSquare);
    {
        // Straight from 10 to 26: the path between passes 14/15 and 22/23,
        // no landing, so 26 stays ambiguous.
        Dragger d(p, 10);
        d.to(26);
        EXPECT_EQ(d.drag.hoverTarget, NoSquare);
        EXPECT_EQ(d.drag.ambiguousSquare, cellOf(26));
        EXPECT_EQ(d.drag.dropLength, 0);
    }
    for (const int middle : {19, 17}) {
        Dragger d(p, 10);
        d.to(middle);
        EXPECT_EQ(d.drag.hoverTarget, cellOf(middle));
        EXPECT_EQ(d.dropSquares(), std::vector<int>{middle});
        d.to(26);
        EXPECT_EQ(d.drag.hoverTarget, cellOf(26)) << middle;
        EXPECT_EQ(d.dropSquares(), (std::vector<int>{middle, 26}));
        EXPECT_EQ(d.drag.ambiguousSquare, NoSquare);
        // Back over the start: the path is cut to it.
        d.to(10);
        EXPECT_EQ(d.drag.pathLength, 1);
    }
}

TEST(Drag, FastPointerSkipsNoLandingAndFarDropsHaveNoTarget) {
    const Position p = test::positionFromFen(KingRing);
    Dragger d(p, 10);
    // One pointer event from 10 to 26 by way of 19's centre is sampled in
    // quarter squares; to reach 26 the way must pass 19 first.
    d.to(19);
    d.to(26);
    EXPECT_EQ(d.dropSquares(), (std::vector<int>{19, 26}));
    // Then on over 17: the third landing of the first way.
    d.to(17);
    EXPECT_EQ(d.dropSquares(), (std::vector<int>{19, 26, 17}));
    // A point far from every candidate: no target.
    d.drag.pointer = {-400, -400};
    dragMoved(d.drag, d.g, d.paths);
    EXPECT_EQ(d.drag.hoverTarget, NoSquare);
    // A simple move's landing is the target when the piece is over it.
    const Position start = test::positionFromFen("B:W24,23,22,21,28,27,26,25,32,31,30,29:B4,3,2,1,8,7,6,5,12,11,10,9.");
    Dragger s(start, 11);
    s.to(15);
    EXPECT_EQ(s.dropSquares(), std::vector<int>{15});
    s.to(11);  // back home: nothing to drop
    EXPECT_EQ(s.drag.hoverTarget, NoSquare);
}

TEST(Setup, ClicksPlacePromoteEraseAndChooseTheSide) {
    Position p = test::positionFromFen("B:W32:B1.");
    const int c20 = cellOf(20), c1 = cellOf(1), c30 = cellOf(30), c3 = cellOf(3);
    struct Case {
        int cell, button;
        bool shift, alt;
        int square, code;
        bool redraw;
    } cases[] = {
        {c20, 0, false, false, 20, BlackMan, true},   // empty -> man
        {c20, 0, false, false, 20, BlackKing, true},  // man -> king
        {c20, 0, false, false, 20, NoPiece, true},    // king -> empty
        {c20, 1, false, false, 20, WhiteMan, true},   // right: White
        {c20, 0, false, false, 20, BlackMan, true},   // over the other colour: own man
        {c30, 0, false, false, 30, BlackKing, true},  // Black's crowning row
        {c3, 1, false, false, 3, WhiteKing, true},    // White's crowning row
        {c1, 1, true, false, 1, NoPiece, true},       // Shift with the right button erases
        {c20, 0, false, true, 20, BlackMan, false},   // Alt: no edit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setupClick(p, c.cell, c.button, c.shift, c.alt), c.redraw) << c.square;
        EXPECT_EQ(pieceCode(p, squareToBit(c.square)), c.code) << c.square;
    }
    EXPECT_EQ(p.sideToMove, Black);  // Alt on a Black piece
    EXPECT_FALSE(setupClick(p, cellOf(5), 0, false, true));  // Alt on an empty square
    EXPECT_EQ(p.sideToMove, White);
    EXPECT_FALSE(setupClick(p, 0, 0, false, false));  // a light cell
    refreshPosition(p);
    EXPECT_EQ(setupPositionFault(p), nullptr);
    // Thirteen Black pieces: only setup can make them (FEN text refuses them).
    Position crowded = test::positionFromFen("B:W18:B1,2,3,4,5,6,7,8,9,10,11,12.");
    setPiece(crowded, squareToBit(13), BlackMan);
    refreshPosition(crowded);
    EXPECT_NE(setupPositionFault(crowded), nullptr);
    Position manOnItsLastRow = test::positionFromFen("B:W18:B10.");
    setPiece(manOnItsLastRow, squareToBit(30), BlackMan);
    refreshPosition(manOnItsLastRow);
    EXPECT_NE(setupPositionFault(manOnItsLastRow), nullptr);
}

TEST(Panel, StatusResultAndMoveCounter) {
    Position start = test::positionFromFen("B:W24,23,22,21,28,27,26,25,32,31,30,29:B4,3,2,1,8,7,6,5,12,11,10,9.");
    EXPECT_EQ(panelStatusLine(start, false, 8, 0.5f),
              "Red: 12   White: 12                           Limits: 8-ply   0.5s  \n");
    EXPECT_EQ(panelStatusLine(start, true, 64, 1e9f),
              "Red: 12   White: 12                           Analyzing (to 64-ply)  \n");
    EXPECT_EQ(resultLine(start), "");
    EXPECT_EQ(resultLine(test::positionFromFen("B:W18:B.")), "White Wins\n");  // Black has no move
    EXPECT_EQ(resultLine(test::positionFromFen("W:W:B18.")), "Red Wins\n");

    auto game = recordFrom(start);
    Position b = start;
    for (int i = 0; i < 3; ++i) {
        MoveList l;
        generateMoves(l, b);
        game->moves[i] = l.moves[0];
        makeMove(b, l.moves[0]);
    }
    game->moves[3] = NoMove;
    const struct {
        int ply;
        const char* text;
    } counters[] = {{2, "Move 1 of 2"}, {3, "Move 2 of 2"}, {0, "Move 0 of 2"}};
    for (const auto& c : counters) {
        game->ply = c.ply;
        EXPECT_EQ(moveCounterText(*game), c.text) << c.ply;
    }
    auto whiteFirst = recordFrom(test::positionFromFen("W:W18:B10."));
    whiteFirst->moves[0] = 1;
    whiteFirst->moves[1] = NoMove;
    whiteFirst->ply = 1;
    EXPECT_EQ(moveCounterText(*whiteFirst), "Move 1 of 1");
    EXPECT_EQ(moveCounterText(*recordFrom(start)), "Move 0 of 0");
}

TEST(Panel, DialogUnitsRoundTheLettersAverageLikeWindows) {
    // 52 letters 312 px wide average 6 px; 338 px average 6.5, which rounds
    // up; 337 px rounds down.
    const struct {
        int lettersWidth, charWidth;
    } cases[] = {{312, 6}, {337, 6}, {338, 7}, {353, 7}, {385, 7}, {390, 8}};
    for (const auto& c : cases) EXPECT_EQ(dialogCharWidth(c.lettersWidth), c.charWidth) << c.lettersWidth;
    // The info text of the panel, 246 x 51 units, at 7 x 13 pixels a unit.
    EXPECT_EQ(dialogUnitsToPixelsX(246, 7), 431);
    EXPECT_EQ(dialogUnitsToPixelsY(51, 13), 83);
}

TEST(LevelDialog, FieldsAreReadAndClamped) {
    const struct {
        const char* text;
        int depth;
    } depths[] = {{"abc", 2}, {"100", 64}, {"18", 18}, {"3", 3}, {"-5", 2}, {"", 2}, {"12abc", 2}, {" 10", 10}};
    for (const auto& d : depths) EXPECT_EQ(levelDepth(d.text), d.depth) << d.text;
    const struct {
        const char* text;
        float seconds;  // 0: left unchanged
    } times[] = {{"2.5", 2.5f}, {"0", 0}, {"-1", 0}, {"0.001", 0.01f}, {"x", 0}, {"nan", 0}, {"1e99", 0}};
    for (const auto& t : times) {
        const std::optional<float> read = levelSeconds(t.text);
        EXPECT_EQ(read.has_value(), t.seconds > 0) << t.text;
        if (read) {
            EXPECT_FLOAT_EQ(*read, t.seconds) << t.text;
        }
    }
    EXPECT_EQ(levelSecondsText(0.5f), "0.5");
    EXPECT_EQ(levelSecondsText(30.0f), "30");
}

// The level dialog's seconds are read and shown with '.' under the user's
// locale too (the window runs under it).
TEST(LevelDialog, SecondsAreTheSameInEveryLocale) {
    const test::GermanLocale german;
    if (!german.ok()) GTEST_SKIP() << test::GermanLocale::Missing;
    const std::optional<float> read = levelSeconds(" 0.5");
    ASSERT_TRUE(read.has_value());
    EXPECT_FLOAT_EQ(*read, 0.5f);
    EXPECT_FALSE(levelSeconds("1e39").has_value());  // beyond a float
    EXPECT_EQ(levelSecondsText(0.5f), "0.5");
    EXPECT_EQ(levelSecondsText(1e-3f), "0.001");
    EXPECT_EQ(levelInputProblem("8", "0.5"), "");
    EXPECT_EQ(levelInputProblem("8", "1e39"), LevelSecondsRule);
}

TEST(TableEntryText, BoundsAndScoresFromWhitesView) {
    TranspositionTable table;
    ASSERT_TRUE(table.allocate(1));
    Position white = test::positionFromFen("W:W18,22:B5,6.");
    Position black = test::positionFromFen("B:W18,22:B5,6.");
    MoveList moves;
    generateMoves(moves, white);
    const Move move = moves.moves[0];
    const struct {
        const Position* board;
        u8 bound;
        const char* text;
    } cases[] = {
        {&white, BoundExact, "Eval = 35"},  {&white, BoundLower, "Eval >= 35"}, {&white, BoundUpper, "Eval <= 35"},
        {&black, BoundExact, "Eval = -35"}, {&black, BoundLower, "Eval <= -35"}, {&black, BoundUpper, "Eval >= -35"},
    };
    for (const auto& c : cases) {
        table.clear();
        EXPECT_EQ(tableEntryText(table, *c.board), "No TT Entry for board");
        TTEntry e{};
        e.key = u32(c.board->hash >> 32);
        e.move = move;
        e.score = 35;
        e.eval = -12;
        e.depth = 9;
        e.flags = c.bound;
        table.findSlot(c.board->hash, 0)->store(e);
        const bool whiteToMove = c.board == &white;
        EXPECT_EQ(tableEntryText(table, *c.board), std::string("Depth  9\n") + c.text + "\nMove  " + moveText(move) +
                                                       "\nBoardEval  " + (whiteToMove ? "-12" : "12"))
            << c.text;
    }
}

namespace {

// A click read for the piece on one square, as the window reads it: the
// plan's kind, and for a whole move its landings as squares.
struct Read {
    ClickPlan plan;
    std::vector<int> squares() const {
        std::vector<int> out;
        for (int i = 0; i < plan.path.length; ++i) out.push_back(bitToSquare(cellToBit(plan.path.cells[i])));
        return out;
    }
};
Read readClick(const Position& p, int piece, int square, const PendingChoice& pending = {}) {
    return {planClick(p, cellOf(piece), cellOf(square), pending)};
}

// A man with one double jump (the reported fault: 9 then 27).
constexpr const char* OneDoubleJump = "B:W14,23,30,31,32:B9,1,2,3";
// A king whose two rings start on their common first landing 15 and come
// back to it: 24x15x22x13x6x15 and 24x15x6x13x22x15.
constexpr const char* RingAfterTheFirstLanding = "B:W12,10,9,20,19,18,17:BK24.";
// A king with 15x8, and two rings through 15 that end on 8 as well.
constexpr const char* ShortAndLongToOneSquare = "B:W11,10,9,18,17,24:BK15.";
// Two captures that share 30 and 23 and part there, both ending on 23 (an
// intermediate square of both): 21x30x23x14x7x16x23, 21x30x23x16x7x14x23.
constexpr const char* PartingAfterTwoLandings = "B:W11,10,15,19,18,26,25:BK21.";
// Three captures end on 31 after the common first landing 22.
constexpr const char* ThreeToOneSquare = "B:WK4,10,9,19,18,17,21,26,25:BK29.";
// Four captures of a king come back to its square 12: two by 19, two by 3.
constexpr const char* FourRingsHome = "B:W8,7,11,16,15,14,23,22:BK12.";

}  // namespace

TEST(ClickOnTheFinalSquare, EachCaptureShapeIsReadAsDecided) {
    const struct Case {
        const char* fen;
        int piece, square;
        ClickPlan::Kind kind;
        std::vector<int> landings;  // a whole move's
        const char* question;       // an Ask's
    } cases[] = {
        // The only capture, by its final square or its first landing.
        {OneDoubleJump, 9, 27, ClickPlan::WholeMove, {18, 27}, ""},
        {OneDoubleJump, 9, 18, ClickPlan::Step, {}, ""},
        {OneDoubleJump, 9, 23, ClickPlan::Refused, {}, ""},  // a piece jumped, no landing
        {OneDoubleJump, 1, 6, ClickPlan::Refused, {}, ""},   // the man on 1 must not move
        // Two captures end on 26 through different squares.
        {TwoPathsToOneSquare, 10, 26, ClickPlan::Ask, {}, "Two captures end on 26: click 17 or 19."},
        {TwoPathsToOneSquare, 10, 19, ClickPlan::Step, {}, ""},
        // A ring ends on the king's own square: a click on the king asks.
        {KingRing, 10, 10, ClickPlan::Ask, {}, "Two captures end on 10: click 17 or 19."},
        {KingRing, 10, 26, ClickPlan::Refused, {}, ""},  // in the middle of both, the end of none
        // A first landing where longer captures come back: a step.
        {RingAfterTheFirstLanding, 24, 15, ClickPlan::Step, {}, ""},
        // A first landing that ends a single jump and longer captures too: asked.
        {ShortAndLongToOneSquare, 15, 8, ClickPlan::Ask, {}, "Three captures end on 8: click 6, 8 or 22."},
        // The end of two captures that is their intermediate square too.
        {PartingAfterTwoLandings, 21, 23, ClickPlan::Ask, {},
         "Two captures end on 23: click 14 or 16 (21x30x23x14x7x16x23 or 21x30x23x16x7x14x23)."},
        {ThreeToOneSquare, 29, 31, ClickPlan::Ask, {},
         "Three captures end on 31: click 13, 15 or 31 (29x22x31, 29x22x13x6x15x22x31 or 29x22x15x6x13x22x31)."},
        {ThreeToOneSquare, 29, 24, ClickPlan::Ask, {},
         "Two captures end on 24: click 13 or 15 (29x22x13x6x15x24 or 29x22x15x24)."},
        {FourRingsHome, 12, 12, ClickPlan::Ask, {}, "Four captures end on 12: click 3 or 19."},
    };
    for (const Case& c : cases) {
        const Position p = test::positionFromFen(c.fen);
        const Read r = readClick(p, c.piece, c.square);
        EXPECT_EQ(r.plan.kind, c.kind) << c.fen << " " << c.piece << "-" << c.square;
        if (c.kind == ClickPlan::WholeMove) {
            EXPECT_EQ(r.squares(), c.landings) << c.fen;
        }
        if (c.kind == ClickPlan::Ask) {
            EXPECT_EQ(choiceQuestion(p, r.plan.choice), c.question) << c.fen;
            EXPECT_EQ(r.plan.choice.target, cellOf(c.square));
        }
    }
}

TEST(ClickOnTheFinalSquare, TheAnswerToAQuestionPlaysOrNarrowsAndOtherClicksAreReadAfresh) {
    const struct Case {
        const char* fen;
        int piece, target;
        std::vector<int> answers;   // the clicks after the question
        std::vector<int> landings;  // the whole move the last answer plays
    } cases[] = {
        {TwoPathsToOneSquare, 10, 26, {17}, {17, 26}},
        {TwoPathsToOneSquare, 10, 26, {19}, {19, 26}},
        {KingRing, 10, 10, {19}, {19, 26, 17, 10}},
        {KingRing, 10, 10, {17}, {17, 26, 19, 10}},
        {PartingAfterTwoLandings, 21, 23, {16}, {30, 23, 16, 7, 14, 23}},
        {ThreeToOneSquare, 29, 31, {31}, {22, 31}},  // the target again: the capture that goes straight there
        {ThreeToOneSquare, 29, 31, {15}, {22, 15, 6, 13, 22, 31}},
        {ShortAndLongToOneSquare, 15, 8, {8}, {8}},  // the square again: the single jump
        {ShortAndLongToOneSquare, 15, 8, {22}, {22, 13, 6, 15, 8}},
        // Four rings: 19 leaves two, which part on 10 or 26.
        {FourRingsHome, 12, 12, {19, 10}, {19, 10, 3, 12}},
        {FourRingsHome, 12, 12, {3, 19}, {3, 10, 19, 12}},
    };
    for (const Case& c : cases) {
        const Position p = test::positionFromFen(c.fen);
        ClickPlan plan = readClick(p, c.piece, c.target).plan;
        ASSERT_EQ(plan.kind, ClickPlan::Ask) << c.fen;
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            plan = readClick(p, c.piece, c.answers[i], plan.choice).plan;
            if (i + 1 < c.answers.size()) {
                ASSERT_EQ(plan.kind, ClickPlan::Ask) << c.fen << " after " << c.answers[i];
            }
        }
        ASSERT_EQ(plan.kind, ClickPlan::WholeMove) << c.fen;
        EXPECT_EQ(Read{plan}.squares(), c.landings) << c.fen;
    }
    const Position four = test::positionFromFen(FourRingsHome);
    const ClickPlan narrowed =
        readClick(four, 12, 19, readClick(four, 12, 12).plan.choice).plan;
    EXPECT_EQ(choiceQuestion(four, narrowed.choice),
              "Two captures end on 12: click 10 or 26 (12x19x26x17x10x3x12 or 12x19x10x3x12).");

    // A drop's landings are steps, whatever ends there.
    const Position shortAndLong = test::positionFromFen(ShortAndLongToOneSquare);
    EXPECT_EQ(planClick(shortAndLong, cellOf(15), cellOf(8), {}, true).kind, ClickPlan::Step);
    EXPECT_EQ(planClick(shortAndLong, cellOf(15), cellOf(22), {}, true).kind, ClickPlan::Step);
    EXPECT_EQ(planClick(test::positionFromFen(TwoPathsToOneSquare), cellOf(10), cellOf(26), {}, true).kind,
              ClickPlan::Refused);

    // Not an answer: read afresh. 22 is a first landing (a step); 5 is no
    // square of the piece's moves.
    const Position two = test::positionFromFen(TwoPathsToOneSquare);
    const PendingChoice asked = readClick(two, 10, 26).plan.choice;
    EXPECT_EQ(readClick(two, 10, 5, asked).plan.kind, ClickPlan::Refused);
    EXPECT_EQ(readClick(two, 10, 17, asked).plan.kind, ClickPlan::WholeMove);
    // A question belongs to its position and piece.
    PendingChoice stale = asked;
    stale.hash ^= 1;
    EXPECT_EQ(readClick(two, 10, 17, stale).plan.kind, ClickPlan::Step);
}

namespace {

// Whether the answers to a question, taken from the move's own landings,
// lead to the move: the last one found is left in plan.
bool answersReach(const Position& p, int from, const std::vector<int>& landings, ClickPlan& plan) {
    for (const int cell : landings) {
        ClickPlan next = planClick(p, from, cell, plan.choice);
        if (next.kind == ClickPlan::WholeMove &&
            std::vector<int>(next.path.cells, next.path.cells + next.path.length) == landings) {
            plan = next;
            return true;
        }
        if (next.kind == ClickPlan::Ask && next.choice.count > plan.choice.count && answersReach(p, from, landings, next)) {
            plan = next;
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(ClickOnTheFinalSquare, EveryCaptureIsReachedFromItsFinalSquareAndRecordedAsGenerated) {
    // Each capture whose final square is no first landing is played by a
    // click on that square, or by the answers to the question it asks; the
    // window enters it with tryStep along its landings, and the record gets
    // the generated move word and the board its result.
    for (const char* fen : {OneDoubleJump, KingRing, TwoPathsToOneSquare, PartingAfterTwoLandings, FourRingsHome,
                            ThreeToOneSquare, ShortAndLongToOneSquare}) {
        const Position start = test::positionFromFen(fen);
        MoveList moves;
        generateMoves(moves, start);
        int played = 0;
        for (const Move m : moves) {
            const int from = bitToCell(moveFrom(m));
            const std::vector<int> cells = movePathCells(m);
            const std::vector<int> landings(cells.begin() + 1, cells.end());
            ClickPlan plan = planClick(start, from, landings.back(), {});
            if (plan.kind == ClickPlan::Step) {
                // Only where the final square is a first landing too.
                EXPECT_TRUE(std::find_if(moves.begin(), moves.end(), [&](Move o) {
                                return moveFrom(o) == moveFrom(m) && bitToCell(moveTo(o)) == landings.back();
                            }) != moves.end())
                    << formatPdnMove(m);
                continue;
            }
            if (plan.kind == ClickPlan::Ask) {
                ASSERT_TRUE(answersReach(start, from, landings, plan)) << formatPdnMove(m);
            }
            ASSERT_EQ(plan.kind, ClickPlan::WholeMove) << fen << " " << formatPdnMove(m);
            Position board = start;
            auto game = recordFrom(start);
            StepState state;
            int at = from, result = StepRefused;
            for (int i = 0; i < plan.path.length; ++i) {
                result = tryStep(board, *game, state, at, plan.path.cells[i]);
                at = plan.path.cells[i];
            }
            EXPECT_EQ(result, StepCompleted) << fen;
            EXPECT_EQ(game->moves[0], m) << fen << " " << formatPdnMove(m);
            Position expected = start;
            makeMove(expected, m);
            EXPECT_EQ(board, expected) << fen;
            ++played;
        }
        EXPECT_GT(played, 0) << fen;
    }
}

TEST(ClickOnTheFinalSquare, TargetsAreTheFirstLandingsAndTheEnds) {
    const Position p = test::positionFromFen(OneDoubleJump);
    EXPECT_EQ(clickTargets(p, cellOf(9)), (std::vector<int>{cellOf(18), cellOf(27)}));
    const Position ring = test::positionFromFen(KingRing);
    EXPECT_EQ(clickTargets(ring, cellOf(10)), (std::vector<int>{cellOf(19), cellOf(17), cellOf(10)}));
    EXPECT_TRUE(clickTargets(p, cellOf(1)).empty());
}
