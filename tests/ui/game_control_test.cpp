/*
 * Exercises game control through a FakeWindow with a real engine behind it. Input arrives as menu
 * commands, keys, mouse clicks or direct calls on control(), and the results are read back from
 * engine().game, engine().board and the counters the window's hooks keep. Searches run on the
 * engine's own thread, so a test waits with waitIdle(), or uses a call that stops the search,
 * before it reads the board. The key table at the end needs neither window nor engine, since
 * keyCommand decides from its arguments alone.
 */
#include "board/movegen.h"
#include "search/engine.h"
#include "search/startup.h"
#include "tests/ui/fake_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace corvane;

TEST_F(GameControlTest, NewGameStartsAnEmptyRecordWithTheComputerWhite) {
    // With no computer side the user's move gets no reply. One move is played first so that New
    // Game has a record, a board and a computer side to reset.
    control().setComputerSide(ComputerSide::None);
    ASSERT_TRUE(control().userMove(firstMove(engine().board)));
    window->onCommand(cmd::NewGame);
    Position start;
    setStartPosition(start);
    EXPECT_EQ(engine().board, start);
    EXPECT_EQ(engine().game.ply, 0);
    EXPECT_EQ(engine().game.moves[0], NoMove);
    EXPECT_EQ(control().computerSide(), ComputerSide::White);
    EXPECT_FALSE(control().thinking());  // the computer waits for Black's move
}

TEST_F(GameControlTest, SteppingKeepsRedoMovesUntilANewMove) {
    control().setComputerSide(ComputerSide::None);
    // Playing the first generated move for both sides gives a six-ply record that the test can
    // replay on its own.
    Move played[6];
    for (Move& m : played) {
        m = firstMove(engine().board);
        ASSERT_TRUE(control().userMove(m));
    }
    ASSERT_EQ(engine().game.ply, 6);
    // Targets outside the record are clamped: 2048 and 7 end at ply 6, and -5 at ply 0. The order
    // matters, because the last row leaves the game at ply 3, where the part below plays its new
    // move.
    const struct {
        int target;
        int ply;
    } steps[] = {{3, 3}, {4, 4}, {2048, 6}, {-5, 0}, {0, 0}, {1, 1}, {7, 6}, {3, 3}};
    for (const auto& s : steps) {
        control().gotoPly(s.target);
        EXPECT_EQ(engine().game.ply, s.ply) << s.target;
        // The expected board is rebuilt from the start position and the first s.ply moves, so an
        // error in stepping cannot hide in the engine's own board.
        Position replayed = engine().game.start;
        for (int i = 0; i < s.ply; ++i) makeMove(replayed, played[i]);
        EXPECT_EQ(engine().board, replayed) << s.target;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(engine().game.moves[i], played[i]) << "redo kept at " << s.target;
    }
    // A different move at ply 3 discards the redo part.
    MoveList moves;
    generateMoves(moves, engine().board);
    ASSERT_GT(moves.count, 1);
    // The move must differ from the recorded one at ply 3, which is why the position needs at
    // least two legal moves.
    const Move other = moves.moves[0] == played[3] ? moves.moves[1] : moves.moves[0];
    ASSERT_TRUE(control().userMove(other));
    EXPECT_EQ(engine().game.ply, 4);
    EXPECT_EQ(engine().game.moves[3], other);
    EXPECT_EQ(engine().game.moves[4], NoMove);
    // Asking for the far end now stops at 4, so the old moves at plies 4 and 5 can no longer be
    // reached.
    control().gotoPly(2048);
    EXPECT_EQ(engine().game.ply, 4);
}

TEST_F(GameControlTest, RecordHoldsAtMost2047Moves) {
    // Two kings shuffling in their own corners: 4-8-4 and 29-25-29.
    control().newGame(test::positionFromFen("B:WK29:BK4."), true);
    control().setComputerSide(ComputerSide::None);
    // Indexed by side, then by leg. For i = 0 to 3 the moves are 4-8, 29-25, 8-4 and 25-29, after
    // which the position repeats. The kings never meet, and userMove has to go on accepting moves
    // despite the repetition.
    const int cells[2][2] = {{bitToCell(squareToBit(4)), bitToCell(squareToBit(8))},
                             {bitToCell(squareToBit(29)), bitToCell(squareToBit(25))}};
    Position expectedAtLimit{};
    for (int i = 0; i < 2048; ++i) {
        const int side = i % 2, leg = (i / 2) % 2;
        const Move m = control().moveBetween(cells[side][leg], cells[side][1 - leg]);
        ASSERT_NE(m, NoMove) << i;
        ASSERT_TRUE(control().userMove(m)) << i;
        // i = 2046 is the 2047th move, the last one the record can hold.
        if (i == 2046) expectedAtLimit = engine().board;
    }
    EXPECT_EQ(engine().game.ply, 2047);
    // Slot 2047 stays NoMove even after the 2048th move, so the list of moves still has an end
    // mark.
    EXPECT_EQ(engine().game.moves[2047], NoMove);
    EXPECT_NE(engine().board, expectedAtLimit);  // the 2048th move was played, not recorded
    // Stepping rebuilds the board from the record, so the unrecorded move 25-29 disappears and the
    // king is back on 25.
    control().gotoPly(2048);
    EXPECT_EQ(engine().game.ply, 2047);
    EXPECT_EQ(engine().board, expectedAtLimit);
}

TEST_F(GameControlTest, AnalyzeModeSetsUnlimitedLimitsAndRestoresTheSettings) {
    window->onCommand(cmd::DepthFirst + 3);  // 8 ply
    window->onCommand(cmd::TimeFirst + 3);   // 0.5 s
    EXPECT_EQ(engine().depthLimit, 8);
    EXPECT_FLOAT_EQ(engine().timeLimit, 0.5f);
    const Position before = engine().board;

    window->onCommand(cmd::Analyze);
    EXPECT_TRUE(control().analyzeMode());
    EXPECT_TRUE(control().thinking());
    EXPECT_EQ(control().computerSide(), ComputerSide::None);
    EXPECT_EQ(engine().depthLimit, 64);
    // A limit of 1e9 seconds never runs out in practice, so analysis goes on until something stops
    // it.
    EXPECT_FLOAT_EQ(engine().timeLimit, 1e9f);
    window->onCommand(cmd::DepthFirst + 5);  // 12 ply: a setting only while analysing
    EXPECT_EQ(control().depthSetting, 12);
    EXPECT_EQ(engine().depthLimit, 64);
    // The engine thread stores the arrow's move, then tells the window: wait
    // for both, or the check below can run between the two.
    for (int i = 0; i < 3000 && (control().arrowMove.load() == NoMove || window->arrows.load() == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(control().arrowMove.load(), NoMove);
    EXPECT_GT(window->arrows.load(), 0);

    // "Plays White" ends the analysis, restores the limits, starts nothing.
    window->onCommand(cmd::PlaysWhite);
    EXPECT_FALSE(control().analyzeMode());
    // Checked without waiting: the search must have ended by the time the command returns. No new
    // one starts because Black is to move and the computer has White.
    EXPECT_FALSE(control().thinking());
    EXPECT_EQ(control().arrowMove.load(), NoMove);
    // The limit is 12 and not the 8 set before the analysis: the depth chosen meanwhile was kept
    // as a setting and is applied now.
    EXPECT_EQ(engine().depthLimit, 12);
    EXPECT_FLOAT_EQ(engine().timeLimit, 0.5f);
    EXPECT_EQ(control().computerSide(), ComputerSide::White);
    EXPECT_EQ(engine().board, before);
    EXPECT_EQ(engine().game.ply, 0);
}

TEST_F(GameControlTest, MoveNowPlaysTheBestMoveAndAStopDropsIt) {
    // The fixture turns animation off. It is on here so that the frame count can show that the
    // computer's move was animated.
    control().setAnimationSeconds(0.25f);
    window->onCommand(cmd::TimeFirst + 9);  // 30 s: only a stop ends these searches
    const Position start = engine().board;

    control().goCommand();  // the computer takes Black
    EXPECT_TRUE(window->lastGrayed.load());
    // Gives the search time to find a best move for moveNow to play.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    control().moveNow();
    // moveNow only cuts the search short. The move is still to be played and animated, so the
    // record is read after the engine goes idle.
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(control().computerSide(), ComputerSide::Black);
    ASSERT_EQ(engine().game.ply, 1);
    MoveList moves;
    // Which move the engine picks is not fixed, so the test only asks that it be legal in the
    // position before it.
    generateMoves(moves, start);
    bool legal = false;
    for (const Move m : moves) legal = legal || m == engine().game.moves[0];
    EXPECT_TRUE(legal);
    EXPECT_GT(window->frames.load(), 0);  // animated
    EXPECT_FALSE(window->lastGrayed.load());

    const Position afterOne = engine().board;
    control().goCommand();  // now White's move
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Unlike moveNow, this discards what the search found, and it returns only when the engine is
    // idle, so no waitIdle is needed.
    control().stopEngineAndWait();
    EXPECT_FALSE(control().thinking());
    EXPECT_EQ(engine().game.ply, 1);
    EXPECT_EQ(engine().board, afterOne);
    EXPECT_EQ(engine().game.moves[1], NoMove);
}

TEST_F(GameControlTest, ClickingOriginThenDestinationPlaysAndTheComputerReplies) {
    window->onCommand(cmd::DepthFirst + 0);  // 2 ply: a quick reply
    const BoardGeometry g = window->boardGeometry();
    // Press and release at the same point make a click, not a drag. The geometry can be taken once
    // because the board is neither resized nor flipped here.
    auto click = [&](int square) {
        const Point p = cellCenter(g, bitToCell(squareToBit(square)));
        window->onLeftDown(p.x, p.y, false, false);
        window->onLeftUp(p.x, p.y);
    };
    click(11);
    EXPECT_EQ(control().selectedSquare, bitToCell(squareToBit(11)));
    click(18);  // not reachable from 11: nothing happens, the piece stays chosen
    EXPECT_EQ(control().selectedSquare, bitToCell(squareToBit(11)));
    EXPECT_EQ(engine().game.ply, 0);
    // A second click on the chosen piece must not lose the choice, or the click on 15 would have
    // no piece to move.
    click(11);
    click(15);
    ASSERT_TRUE(waitIdle());
    // Two plies: the user's 11-15 and the computer's reply, which brings the turn back to Black.
    EXPECT_EQ(engine().game.ply, 2);
    EXPECT_EQ(engine().board.sideToMove, Black);
    EXPECT_EQ(control().computerSide(), ComputerSide::White);
}

TEST_F(GameControlTest, GameOverAnnouncesTheWinnerAndSteppingEndsTheBanner) {
    const struct {
        const char* fen;
        bool computerMoves;
        int from, to;  // the user's capture
        int winner;
    } cases[] = {
        {"B:W18:B14.", false, 14, 23, 0},  // the user's capture leaves White nothing
        {"W:W18:B14.", true, 0, 0, 1},     // the computer's capture leaves Black nothing
    };
    for (const auto& c : cases) {
        // -1 means that no winner was announced, so the result of the previous case cannot pass
        // for this one.
        window->winner = -1;
        control().newGame(test::positionFromFen(c.fen), true);
        // bannerState holds the winner, 0 for Black and 1 for White, or 2 while no banner is
        // shown.
        EXPECT_EQ(control().bannerState.load(), 2);
        if (c.computerMoves) {
            control().goCommand();
            ASSERT_TRUE(waitIdle());
        } else {
            control().setComputerSide(ComputerSide::None);
            const Move m = control().moveBetween(bitToCell(squareToBit(c.from)), bitToCell(squareToBit(c.to)));
            ASSERT_NE(m, NoMove);
            ASSERT_TRUE(control().userMove(m));
        }
        EXPECT_EQ(window->winner.load(), c.winner) << c.fen;
        EXPECT_EQ(control().bannerState.load(), c.winner) << c.fen;
        EXPECT_FALSE(control().bannerTick());  // within 2.5 seconds it stays
        control().gotoPly(0);
        EXPECT_EQ(control().bannerState.load(), 2) << c.fen;
    }
}

TEST_F(GameControlTest, SettingsCommandsAndTheirMenus) {
    const struct {
        int id;
        int depth;
        float time;
        int threads;
    } cases[] = {
        {cmd::DepthFirst + 8, 20, 1.0f, 1},
        {cmd::TimeFirst + 0, 20, 0.05f, 1},
        {cmd::ThreadsFirst + 1, 20, 0.05f, 2},
        {cmd::ThreadsFirst + 0, 20, 0.05f, 1},
        {12345, 20, 0.05f, 1},  // not a command
    };
    // The cases build on each other: a row changes one setting and expects the rest as earlier
    // rows left them. Depth 20 from the first row therefore holds to the end, and its menu item
    // must stay checked throughout.
    for (const auto& c : cases) {
        window->onCommand(c.id);
        window->refreshMenus();
        EXPECT_EQ(control().depthSetting, c.depth) << c.id;
        EXPECT_EQ(engine().depthLimit, c.depth) << c.id;
        EXPECT_FLOAT_EQ(engine().timeLimit, c.time) << c.id;
        EXPECT_EQ(engine().threads(), c.threads) << c.id;
        const MenuBar& bar = window->menus();
        EXPECT_EQ(bar[2].items[5].caption, "&Depth : " + std::to_string(c.depth) + " ply");
        EXPECT_TRUE(findMenuItem(bar, cmd::DepthFirst + 8)->checked);
        // The unknown id has no menu item to look up, and the check mark is not tested for thread
        // commands.
        if (c.id != 12345 && commandValue(c.id).kind != CommandValue::Threads) {
            EXPECT_TRUE(findMenuItem(bar, c.id)->checked) << c.id;
        }
    }
    // Thread counts are clamped to 1 through 64: 0 becomes 1 and 100 becomes 64.
    control().setThreadCount(0);
    EXPECT_EQ(engine().threads(), 1);
    control().setThreadCount(100);
    EXPECT_EQ(engine().threads(), 64);
    control().setThreadCount(1);

    EXPECT_FALSE(window->boardGeometry().flipped);
    window->onCommand(cmd::FlipBoard);
    EXPECT_TRUE(window->boardGeometry().flipped);
    window->onCommand(cmd::Exit);
    EXPECT_TRUE(window->quitRequested);
}

TEST_F(GameControlTest, CommandsDuringAMoveSearchLeaveTheGameIntact) {
    // The long limit keeps the search from ending by itself while the commands below are tried on
    // it.
    window->onCommand(cmd::TimeFirst + 9);  // 30 s
    control().goCommand();
    ASSERT_TRUE(control().thinking());
    const int sizeBefore = engine().tt.sizeMB;
    window->onCommand(cmd::HashFirst);  // refused while the computer thinks
    EXPECT_EQ(engine().tt.sizeMB, sizeBefore);
    EXPECT_NE(control().infoText().find("The hash size can't be changed while the computer is thinking."),
              std::string::npos);
    window->onCommand(cmd::DepthFirst + 2);  // takes effect when the search ends
    window->onCommand(cmd::FlipBoard);
    EXPECT_TRUE(control().thinking());
    // At ply 0 there is nothing to step back over, yet the key counts as handled and still ends
    // the search.
    EXPECT_TRUE(window->onKey(key::Left, false));  // stepping stops the search and drops its move
    EXPECT_FALSE(control().thinking());
    EXPECT_EQ(engine().game.ply, 0);
    // The 6 ply chosen during the search are in force once it has stopped.
    EXPECT_EQ(engine().depthLimit, 6);
}

TEST(Keys, TableAndConditions) {
    // searching is true for a move search and for analysis alike, and analyzing tells them apart.
    // Home with both set steps to the first ply, while with searching alone it does nothing. The
    // arrows work in either case.
    const struct {
        int key;
        ComputerSide computerSide;
        bool searching, analyzing;
        KeyCommand command;
    } cases[] = {
        {key::Left, ComputerSide::White, true, false, KeyCommand::PreviousPly},
        {key::Right, ComputerSide::Black, true, false, KeyCommand::NextPly},
        {key::Home, ComputerSide::None, false, false, KeyCommand::FirstPly},
        {key::End, ComputerSide::None, false, false, KeyCommand::LastPly},
        {key::Home, ComputerSide::None, true, true, KeyCommand::FirstPly},
        {key::Home, ComputerSide::None, true, false, KeyCommand::None},  // a move search runs
        // Home and End step like the panel's "<|" and "|>" also when the
        // computer plays a side (only its move search stops them).
        {key::End, ComputerSide::White, false, false, KeyCommand::LastPly},
        {key::Home, ComputerSide::Black, false, false, KeyCommand::FirstPly},
        {key::End, ComputerSide::White, true, false, KeyCommand::None},
        {'A', ComputerSide::White, true, false, KeyCommand::ToggleAnalyze},
        {'E', ComputerSide::White, false, false, KeyCommand::ShowEval},
        {'G', ComputerSide::None, false, false, KeyCommand::Go},
        {'H', ComputerSide::None, false, false, KeyCommand::ClearHash},
        {'M', ComputerSide::White, true, false, KeyCommand::MoveNow},
        {'Q', ComputerSide::White, false, false, KeyCommand::None},
        // Page Up and Page Down step ten plies, whenever the arrows step.
        {key::PageUp, ComputerSide::None, false, false, KeyCommand::PageBack},
        {key::PageDown, ComputerSide::White, true, false, KeyCommand::PageForward},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyCommand(c.key, false, c.computerSide, c.searching, c.analyzing), c.command) << c.key;
    // Ctrl+Z takes a move back; Z alone is nothing.
    EXPECT_EQ(keyCommand('Z', true, ComputerSide::White, false, false), KeyCommand::TakeBack);
    EXPECT_EQ(keyCommand('Z', false, ComputerSide::White, false, false), KeyCommand::None);
}
