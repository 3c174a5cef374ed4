// Move entry by the final square and the board editor's OK, through the
// window's mouse handlers and commands without a display: a capture played
// from its final square, the question where several end and its answer, a
// ring, analysis, the computer's reply, the animation; the editor's checks,
// its new game that leaves the computer's side and the engine alone, and
// the question before a game is replaced.
#include "board/movegen.h"
#include "pdn/pdn_write.h"
#include "tests/ui/fake_window.h"
#include "ui/board_editor.h"
#include "ui/panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;

namespace {

int cellOf(int square) { return bitToCell(squareToBit(square)); }

// A fake window that can refuse to drop its game and shows an editor that
// answers OK with a set position.
class EditorWindow : public FakeWindow {
public:
    bool confirmDiscardGame() override {
        ++discardQuestions;
        return discardAnswer;
    }
    void showBoardEditor(const Position& start) override {
        editorStart = start;
        ++editorsShown;
        if (editorResult) answer = acceptSetUp(*editorResult, why);
    }
    int discardQuestions = 0;
    bool discardAnswer = true;
    int editorsShown = 0;
    Position editorStart{};
    std::optional<Position> editorResult;  // none: the editor is cancelled
    SetUpAnswer answer = SetUpAnswer::Kept;
    std::string why;
};

class ClickEntry : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<EditorWindow>();
        ASSERT_EQ(startEngine(window->engine()), EngineStart::Ready);
        window->engine().setBook(0);
        window->start();
        control().setAnimationSeconds(0);
        window->onCommand(cmd::ComputerOff);
    }
    void TearDown() override { window.reset(); }

    GameControl& control() { return window->control(); }
    Engine& engine() { return window->engine(); }
    void setPosition(const char* fen) {
        control().newGame(test::positionFromFen(fen), true);
        window->onCommand(cmd::ComputerOff);
    }
    void click(int square) {
        const Point p = cellCenter(window->boardGeometry(), cellOf(square));
        window->onLeftDown(p.x, p.y, false, false);
        window->onLeftUp(p.x, p.y);
    }
    bool waitIdle() {
        for (int i = 0; i < 3000 && control().thinking(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return !control().thinking();
    }
    std::string recorded(int ply) { return formatPdnMove(engine().game.moves[ply]); }
    bool holds(int square) const {
        const Position& b = window->engine().board;
        return ((b.black | b.white) & squareBit[squareToBit(square)]) != 0;
    }

    std::unique_ptr<EditorWindow> window;
};

}  // namespace

TEST_F(ClickEntry, TheOnlyCaptureIsPlayedFromItsFinalSquare) {
    // The reported position: 9 then 27 used to answer that a capture is
    // compulsory.
    setPosition("B:W14,23,30,31,32:B9,1,2,3");
    click(9);
    click(27);
    ASSERT_EQ(engine().game.ply, 1);
    EXPECT_EQ(recorded(0), "9x18x27");
    EXPECT_EQ(window->hint(), "");
    EXPECT_EQ(engine().board.sideToMove, White);
    EXPECT_FALSE(holds(14) || holds(23) || holds(9));
    EXPECT_EQ(control().selectedSquare, NoSquare);
    EXPECT_EQ(control().moveCounter(), "Move 1 of 1");
    // Landing by landing still works.
    control().gotoPly(0);
    click(9);
    click(18);
    EXPECT_EQ(engine().game.ply, 1);
    EXPECT_EQ(engine().board.sideToMove, Black) << "half the jump is entered";
    click(27);
    EXPECT_EQ(recorded(0), "9x18x27");
    EXPECT_EQ(engine().board.sideToMove, White);
    // A jumped square is no landing: refused, and said why.
    control().gotoPly(0);
    click(9);
    click(22);
    EXPECT_EQ(engine().game.ply, 0);
    EXPECT_EQ(window->hint(), "A capture is compulsory: 9x18x27.");
}

TEST_F(ClickEntry, WhereTwoCapturesEndTheWindowAsksAndTheAnswerPlays) {
    setPosition("B:W14,15,22,23:B10.");
    const Position before = engine().board;
    for (const int middle : {17, 19}) {
        control().gotoPly(0);
        click(10);
        click(26);
        EXPECT_EQ(engine().board, before) << "nothing is played before the answer";
        EXPECT_EQ(window->hint(), "Two captures end on 26: click 17 or 19.");
        EXPECT_TRUE(window->pendingChoice().active());
        click(middle);
        ASSERT_EQ(engine().game.ply, 1) << middle;
        EXPECT_EQ(recorded(0), "10x" + std::to_string(middle) + "x26");
        EXPECT_FALSE(window->pendingChoice().active());
        EXPECT_EQ(engine().board.sideToMove, White);
    }
    // The question holds for one click: another click is read afresh.
    control().gotoPly(0);
    click(10);
    click(26);
    click(5);
    EXPECT_FALSE(window->pendingChoice().active());
    click(17);  // now an ordinary first landing: half the jump
    EXPECT_EQ(engine().board.sideToMove, Black);
    EXPECT_EQ(control().selectedSquare, cellOf(17));
    click(26);
    EXPECT_EQ(recorded(0), "10x17x26");
}

TEST_F(ClickEntry, ARingIsAskedForOnTheKingAndOnTheSquareItComesBackTo) {
    // Both ways round end on 10, where the king stands.
    setPosition("B:W14,15,22,23:BK10.");
    click(10);
    click(10);
    EXPECT_EQ(window->hint(), "Two captures end on 10: click 17 or 19.");
    click(19);
    ASSERT_EQ(engine().game.ply, 1);
    EXPECT_EQ(recorded(0), "10x19x26x17x10");
    EXPECT_EQ(engine().board.white, 0u);

    // Two rings leave 15 and come back to it: the click on 15 is a step
    // (a first landing), and there the window asks which way round.
    const Position rings = test::positionFromFen("B:W12,10,9,20,19,18,17:BK24.");
    setPosition("B:W12,10,9,20,19,18,17:BK24.");
    click(24);
    click(15);
    EXPECT_EQ(control().selectedSquare, cellOf(15));
    EXPECT_EQ(window->hint(), "Two captures end on 15: click 6 or 22.");
    click(6);
    ASSERT_EQ(engine().game.ply, 1);
    EXPECT_EQ(recorded(0), "24x15x6x13x22x15");
    Position expected = rings;
    makeMove(expected, engine().game.moves[0]);
    EXPECT_EQ(engine().board, expected);
    EXPECT_NE(engine().board.kings & squareBit[squareToBit(15)], 0u);
}

TEST_F(ClickEntry, ASingleJumpWhereLongerCapturesEndTooIsAskedForButDraggedAsBefore) {
    // 15x8 takes one piece, 15x22x13x6x15x8 and 15x6x13x22x15x8 five; all
    // end on 8, the single jump's first landing.
    const char* fen = "B:W11,10,9,18,17,24:BK15.";
    setPosition(fen);
    click(15);
    click(8);
    EXPECT_EQ(engine().game.ply, 0);
    EXPECT_EQ(window->hint(), "Three captures end on 8: click 6, 8 or 22.");
    click(8);
    ASSERT_EQ(engine().game.ply, 1);
    EXPECT_EQ(recorded(0), "15x8");
    control().gotoPly(0);
    click(15);
    click(8);
    click(22);
    EXPECT_EQ(recorded(0), "15x22x13x6x15x8");
    // A drag straight onto 8 drops the single jump, as it always did.
    control().gotoPly(0);
    click(15);
    const BoardGeometry g = window->boardGeometry();
    const Point a = cellCenter(g, cellOf(15)), b = cellCenter(g, cellOf(8));
    window->onLeftDown(a.x, a.y, false, false);
    for (int k = 1; k <= 4; ++k) window->onPointerMove(a.x + (b.x - a.x) * k / 4, a.y + (b.y - a.y) * k / 4, true);
    window->onLeftUp(b.x, b.y);
    ASSERT_EQ(engine().game.ply, 1);
    EXPECT_EQ(recorded(0), "15x8");
}

TEST_F(ClickEntry, AWholeMoveStopsTheAnalysisAndTheComputerAnswersIt) {
    setPosition("B:W14,23,30,31,32:B9,1,2,3");
    window->onCommand(cmd::Analyze);
    ASSERT_TRUE(control().thinking());
    click(9);
    click(22);  // no square of the piece's moves: the analysis goes on
    EXPECT_TRUE(control().thinking());
    EXPECT_EQ(engine().game.ply, 0);
    click(27);
    EXPECT_EQ(engine().game.ply, 1);
    EXPECT_EQ(recorded(0), "9x18x27");
    ASSERT_TRUE(control().analyzeMode());
    window->onCommand(cmd::ComputerOff);  // the analysis ends
    ASSERT_TRUE(waitIdle());

    // The computer plays White: it answers the whole move.
    setPosition("B:W14,23,30,31,32:B9,1,2,3");
    window->onCommand(cmd::PlaysWhite);
    click(9);
    click(27);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(engine().game.ply, 2);
    EXPECT_EQ(recorded(0), "9x18x27");
    EXPECT_EQ(engine().board.sideToMove, Black);
}

TEST_F(ClickEntry, AWholeMoveGlidesAlongItsPathWhenAnimationIsOn) {
    setPosition("B:W14,23,30,31,32:B9,1,2,3");
    control().setAnimationSeconds(0.1f);
    const int framesBefore = window->frames.load();
    click(9);
    click(27);
    EXPECT_EQ(engine().game.ply, 1);
    // Two jumps of 0.05 s each, a frame every 10 ms or so.
    EXPECT_GE(window->frames.load() - framesBefore, 4);
    // A step is not animated, as before.
    control().gotoPly(0);
    const int framesThen = window->frames.load();
    click(9);
    click(18);
    EXPECT_EQ(window->frames.load(), framesThen);
}

// The boards an animation draws: the piece in flight on its start, then
// on each landing with the pieces it jumped so far gone, not yet crowned.
TEST_F(ClickEntry, EachJumpOfAnAnimatedCaptureTakesThePieceJumped) {
    struct Case {
        const char* name;
        const char* fen;
        std::vector<int> clicks;   // none: the computer moves
        const char* recorded;
        std::vector<const char*> shown;  // the boards drawn, in order
        std::vector<int> lifted;         // the square of the piece in flight on each
    };
    const Case cases[] = {
        {"the player's double jump", "B:W14,23,30,31,32:B9,1,2,3", {9, 27}, "9x18x27",
         {"B:W14,23,30,31,32:B9,1,2,3", "B:W23,30,31,32:B18,1,2,3"}, {9, 18}},
        {"the computer's double jump", "W:W23:B18,10,1", {}, "23x14x7", {"W:W23:B18,10,1", "W:W14:B10,1"},
         {23, 14}},
        {"a king taking a man and a king", "B:W25,K18:BK29", {29, 15}, "29x22x15",
         {"B:W25,K18:BK29", "B:WK18:BK22"}, {29, 22}},
        {"a man's double jump to the crowning row", "B:W18,27:B14,1", {14, 32}, "14x23x32",
         {"B:W18,27:B14,1", "B:W27:B23,1"}, {14, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPosition(c.fen);
        control().setAnimationSeconds(0.1f);
        const std::size_t before = window->shownBoards().size();
        if (c.clicks.empty()) {
            control().goCommand();
            ASSERT_TRUE(waitIdle());
        } else {
            for (const int square : c.clicks) click(square);
        }
        ASSERT_EQ(engine().game.ply, 1);
        EXPECT_EQ(recorded(0), c.recorded);
        const std::vector<FakeWindow::ShownBoard> shown = window->shownBoards();
        ASSERT_EQ(shown.size() - before, c.shown.size());
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(writeFen(shown[before + i].board), writeFen(test::positionFromFen(c.shown[i]))) << i;
            EXPECT_EQ(shown[before + i].liftedCell, cellOf(c.lifted[i])) << i;
        }
        control().setAnimationSeconds(0);
    }
}

TEST_F(ClickEntry, ADragIsNotTakenForTheAnswerToAQuestion) {
    // A question about the ring is open; the piece is then dragged to 19
    // and let go there: half the jump, not the whole ring through 19.
    setPosition("B:W14,15,22,23:BK10.");
    click(10);
    click(10);
    ASSERT_TRUE(window->pendingChoice().active());
    const BoardGeometry g = window->boardGeometry();
    const Point a = cellCenter(g, cellOf(10)), b = cellCenter(g, cellOf(19));
    window->onLeftDown(a.x, a.y, false, false);
    for (int k = 1; k <= 4; ++k) window->onPointerMove(a.x + (b.x - a.x) * k / 4, a.y + (b.y - a.y) * k / 4, true);
    window->onLeftUp(b.x, b.y);
    EXPECT_EQ(control().selectedSquare, cellOf(19));
    EXPECT_EQ(engine().board.sideToMove, Black);
}

// ---- The board editor ----

TEST_F(ClickEntry, TheEditorsOkStartsAGameAndLeavesTheComputerAndTheEngineAlone) {
    window->onCommand(cmd::PlaysBlack);  // the computer plays Red; Red is to move below
    const Position set = test::positionFromFen("B:W18,K3:B14,K30.");
    window->editorResult = set;
    window->onCommand(cmd::SetUpPosition);
    EXPECT_EQ(window->editorsShown, 1);
    EXPECT_EQ(window->editorStart, test::positionFromFen("B:W24,23,22,21,28,27,26,25,32,31,30,29:B4,3,2,1,8,7,6,5,12,11,10,9."));
    EXPECT_EQ(window->answer, GameWindow::SetUpAnswer::Started);
    EXPECT_EQ(window->discardQuestions, 1);
    EXPECT_EQ(engine().game.start, set);
    EXPECT_EQ(engine().board, set);
    EXPECT_EQ(engine().game.ply, 0);
    EXPECT_EQ(control().moveCounter(), "Move 0 of 0");
    EXPECT_EQ(control().computerSide(), ComputerSide::Black) << "the computer's side is kept";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(control().thinking()) << "the computer does not move until GO";
    EXPECT_EQ(engine().game.ply, 0);
    // GO makes it move, as ever.
    window->onPanelCommand(panel::Go);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(engine().game.ply, 1);
}

TEST_F(ClickEntry, TheEditorsOkRefusesWithTheReasonOrKeepsTheGameWhenAsked) {
    click(11);
    click(15);
    ASSERT_EQ(engine().game.ply, 1);
    const Position board = engine().board;
    // A position that cannot be played: refused, the game stays.
    Position blocked{};
    setPiece(blocked, squareToBit(29), WhiteMan);
    setPiece(blocked, squareToBit(25), BlackMan);
    setPiece(blocked, squareToBit(22), BlackMan);
    blocked.sideToMove = White;
    refreshPosition(blocked);
    window->editorResult = blocked;
    window->onCommand(cmd::SetUpPosition);
    EXPECT_EQ(window->answer, GameWindow::SetUpAnswer::Refused);
    EXPECT_EQ(window->why, editorPositionFault(blocked));
    EXPECT_EQ(window->discardQuestions, 0) << "nothing to ask about before the position is good";
    EXPECT_EQ(engine().board, board);
    EXPECT_EQ(engine().game.ply, 1);
    // The user keeps the game when asked: nothing changes.
    window->editorResult = test::positionFromFen("B:W18:B14.");
    window->discardAnswer = false;
    window->onCommand(cmd::SetUpPosition);
    EXPECT_EQ(window->answer, GameWindow::SetUpAnswer::Kept);
    EXPECT_EQ(engine().board, board);
    EXPECT_EQ(engine().game.ply, 1);
    // Cancel: the editor returns nothing.
    window->editorResult.reset();
    window->onCommand(cmd::SetUpPosition);
    EXPECT_EQ(engine().board, board);
    // Position Edit edits the board in place: it asks first too.
    window->onCommand(cmd::PositionEdit);
    EXPECT_FALSE(control().setupMode);
    window->discardAnswer = true;
    window->onCommand(cmd::PositionEdit);
    EXPECT_TRUE(control().setupMode);
    // The editor opened from Position Edit starts from the board edited
    // there, and its OK ends Position Edit.
    window->editorResult = test::positionFromFen("W:W18:B14.");
    window->onCommand(cmd::SetUpPosition);
    EXPECT_EQ(window->editorStart, board);
    EXPECT_EQ(window->answer, GameWindow::SetUpAnswer::Started);
    EXPECT_FALSE(control().setupMode);
    EXPECT_EQ(engine().board, test::positionFromFen("W:W18:B14."));
}

TEST(BoardEditor, PaletteClearStartSideAndPaste) {
    BoardEditor e(test::positionFromFen("B:W18:B14."));
    const struct Step {
        EditorTool tool;
        const char* action;  // click, paint, erase
        int square;
        int code;            // the square's piece after it
        bool changed;
    } steps[] = {
        {EditorTool::RedMan, "click", 10, BlackMan, true},
        {EditorTool::RedMan, "click", 10, NoPiece, true},     // the same piece again: taken away
        {EditorTool::RedMan, "paint", 10, BlackMan, true},
        {EditorTool::RedMan, "paint", 10, BlackMan, false},   // a stroke never takes away
        {EditorTool::WhiteKing, "click", 10, WhiteKing, true},  // over another piece
        {EditorTool::RedMan, "click", 30, BlackKing, true},   // Red's crowning row: a king
        {EditorTool::RedMan, "click", 30, NoPiece, true},     // and clicking it again takes it away
        {EditorTool::WhiteMan, "click", 2, WhiteKing, true},  // White's crowning row
        {EditorTool::WhiteMan, "click", 6, WhiteMan, true},
        {EditorTool::RedKing, "click", 7, BlackKing, true},
        {EditorTool::Eraser, "click", 7, NoPiece, true},
        {EditorTool::Eraser, "click", 7, NoPiece, false},
        {EditorTool::RedKing, "erase", 6, NoPiece, true},
    };
    for (const Step& s : steps) {
        e.tool = s.tool;
        const std::string a = s.action;
        const bool changed = a == "click" ? e.click(cellOf(s.square)) : a == "paint" ? e.paint(cellOf(s.square))
                                                                                    : e.erase(cellOf(s.square));
        EXPECT_EQ(changed, s.changed) << a << " " << s.square;
        EXPECT_EQ(pieceCode(e.position(), squareToBit(s.square)), s.code) << a << " " << s.square;
        EXPECT_EQ(e.position().hash, computeHash(e.position())) << "derived fields follow every edit";
    }
    EXPECT_FALSE(e.click(0)) << "a light cell";
    EXPECT_EQ(e.position(), test::positionFromFen("B:WK2,K10,18:B14."));
    EXPECT_EQ(e.summary(), "Red: 1 (0 kings)   White: 3 (2 kings)   Red to move");
    // Alt+click: the side of the piece moves; an empty square does nothing.
    EXPECT_TRUE(e.takeSideOf(cellOf(18)));
    EXPECT_EQ(e.position().sideToMove, White);
    EXPECT_FALSE(e.takeSideOf(cellOf(5)));
    EXPECT_EQ(e.position().sideToMove, White);
    e.clear();
    Position empty{};  // FEN text cannot name an empty board
    empty.sideToMove = White;
    refreshPosition(empty);
    EXPECT_EQ(e.position(), empty);
    e.setStart();
    EXPECT_EQ(writeFen(e.position()), "B:W24,23,22,21,28,27,26,25,32,31,30,29:B4,3,2,1,8,7,6,5,12,11,10,9.");
    e.setSideToMove(White);
    EXPECT_EQ(e.position().sideToMove, White);
    EXPECT_EQ(e.position().hash, computeHash(e.position()));
    std::string why;
    EXPECT_TRUE(e.pasteFen(" W:WK7,13:B1,5.", why));
    EXPECT_EQ(e.position(), test::positionFromFen("W:WK7,13:B1,5."));
    EXPECT_FALSE(e.pasteFen("X:W7:B1.", why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(e.position(), test::positionFromFen("W:WK7,13:B1,5.")) << "a text that cannot be read changes nothing";
}

TEST(BoardEditor, APositionIsRefusedWithItsReason) {
    auto made = [](std::initializer_list<std::pair<int, int>> pieces, Colour side) {
        Position p{};
        for (const auto& [square, code] : pieces) setPiece(p, squareToBit(square), code);
        p.sideToMove = side;
        refreshPosition(p);
        return p;
    };
    Position thirteen = made({{32, WhiteKing}}, Black);
    for (int s = 1; s <= 13; ++s) setPiece(thirteen, squareToBit(s), BlackMan);
    refreshPosition(thirteen);
    const struct {
        Position position;
        const char* reason;
    } cases[] = {
        {made({}, Black), "The board is empty: place the pieces of both sides."},
        {thirteen, "Red has 13 pieces: a side has at most 12."},
        {made({{30, BlackMan}, {18, WhiteMan}}, Black),
         "The Red man on 30 stands on the row where Red's men are crowned: make it a king or move it."},
        {made({{3, WhiteMan}, {14, BlackMan}}, Black),
         "The White man on 3 stands on the row where White's men are crowned: make it a king or move it."},
        {made({{14, BlackMan}}, Black), "White has no pieces, so the game would be over before it began."},
        {made({{14, WhiteKing}}, White), "Red has no pieces, so the game would be over before it began."},
        // White's man on 29 is blocked by 25 (and 22 behind it): no move.
        {made({{29, WhiteMan}, {25, BlackMan}, {22, BlackMan}}, White),
         "White is to move but has no legal move: give Red the move or free a White piece."},
        {made({{29, WhiteMan}, {25, BlackMan}, {22, BlackMan}}, Black), ""},
        {test::positionFromFen("B:W24,23,22,21,28,27,26,25,32,31,30,29:B4,3,2,1,8,7,6,5,12,11,10,9."), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(editorPositionFault(c.position), c.reason) << writeFen(c.position);
}
