// The board window's commands without a display: clicks and drags through
// the mouse handlers, setup mode, the panel's buttons and texts, the level
// dialog's OK, the clipboard, game files and the developer keys.
#include "book/book.h"
#include "search/evaluate.h"
#include "tests/ui/fake_window.h"
#include "ui/panel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

int cellOf(int square) { return bitToCell(squareToBit(square)); }

// The first generated move from one square whose first landing is another.
Move moveWithSquares(const Position& p, int from, int to) {
    MoveList moves;
    generateMoves(moves, p);
    for (const Move m : moves)
        if (moveFrom(m) == squareToBit(from) && moveTo(m) == squareToBit(to)) return m;
    return NoMove;
}

class WindowCommands : public GameControlTest {
protected:
    void SetUp() override {
        GameControlTest::SetUp();
        window->onCommand(cmd::ComputerOff);  // two players unless a test says otherwise
    }

    Point centre(int square) const { return cellCenter(window->boardGeometry(), cellOf(square)); }
    void click(int square, int button = 0, bool shift = false, bool alt = false) {
        const Point p = centre(square);
        if (button == 0) {
            window->onLeftDown(p.x, p.y, shift, alt);
            window->onLeftUp(p.x, p.y);
        } else {
            window->onRightDown(p.x, p.y, shift, alt);
        }
    }
    // Presses on one square, moves over the others, releases on the last.
    void dragOver(std::initializer_list<int> squares) {
        const int* s = squares.begin();
        const Point start = centre(*s);
        window->onLeftDown(start.x, start.y, false, false);
        Point last = start;
        for (++s; s != squares.end(); ++s) {
            last = centre(*s);
            window->onPointerMove(last.x, last.y, true);
        }
        window->onLeftUp(last.x, last.y);
    }
    // A new game at a position, two players.
    void setPosition(const char* text) {
        control().newGame(test::positionFromFen(text), true);
        window->onCommand(cmd::ComputerOff);
    }
    std::string info() const { return window->control().infoText(); }
};

}  // namespace

TEST_F(WindowCommands, ClicksSelectMarkAndEnterAMultiJump) {
    // Black must capture with 9 (over 14, then over 23): the man on 1 is
    // framed red, and the jump goes landing by landing.
    setPosition("B:W14,23,32:B9,1.");
    click(1);
    EXPECT_EQ(control().markerSquare.load(), cellOf(1));
    EXPECT_EQ(control().selectedSquare, NoSquare);
    click(9);
    EXPECT_EQ(control().markerSquare.load(), NoSquare);
    EXPECT_EQ(control().selectedSquare, cellOf(9));
    click(5);  // not a landing: nothing happens
    EXPECT_EQ(control().selectedSquare, cellOf(9));
    click(18);
    EXPECT_EQ(control().selectedSquare, cellOf(18));
    EXPECT_EQ(engine().board.sideToMove, Black);
    EXPECT_EQ(engine().board.white & squareBit[squareToBit(14)], 0u);
    click(1);  // another piece during a half-entered jump: framed red, refused
    EXPECT_EQ(control().markerSquare.load(), cellOf(1));
    EXPECT_EQ(control().selectedSquare, cellOf(18));
    click(27);
    EXPECT_EQ(control().selectedSquare, NoSquare);
    EXPECT_EQ(engine().board.sideToMove, White);
    EXPECT_EQ(engine().game.ply, 1);
    EXPECT_EQ(jumpCount(engine().game.moves[0]), 2);
    EXPECT_EQ(window->control().moveCounter(), "Move 1 of 1");
    // Light cells, points off the board and the other side's pieces do nothing.
    window->onLeftDown(-5, -5, false, false);
    window->onLeftUp(-5, -5);
    window->onLeftDown(window->boardGeometry().left + 2, window->boardGeometry().top + 2, false, false);
    click(9);
    EXPECT_EQ(control().selectedSquare, NoSquare);
    EXPECT_EQ(engine().game.ply, 1);
}

TEST_F(WindowCommands, DragsResolveJumpPathsAndRefuseTheAmbiguousSquare) {
    setPosition("B:W14,15,22,23:B10.");
    const Position before = engine().board;
    dragOver({10, 26});
    EXPECT_EQ(engine().board, before);
    EXPECT_EQ(info(), "More than one jump path ends on that square :\ndrag the piece over each square it lands on.");
    EXPECT_EQ(window->drag().source, NoSquare);
    dragOver({10, 17, 26});
    EXPECT_EQ(engine().game.ply, 1);
    EXPECT_EQ(engine().board.white & (squareBit[squareToBit(14)] | squareBit[squareToBit(22)]), 0u)
        << "the path through 17 takes 14 and 22";
    EXPECT_NE(engine().board.white & squareBit[squareToBit(15)], 0u);

    // A drag released over nothing puts the piece back; one that never
    // passed the threshold is a click.
    setPosition("B:W24,23,22,21,28,27,26,25,32,31,30,29:B4,3,2,1,8,7,6,5,12,11,10,9.");
    const Point p = centre(11);
    window->onLeftDown(p.x, p.y, false, false);
    window->onPointerMove(p.x + 1, p.y + 1, true);
    EXPECT_FALSE(window->drag().dragging);
    window->onPointerMove(p.x + 400, p.y - 400, true);
    EXPECT_TRUE(window->drag().dragging);
    window->onLeftUp(p.x + 4000, p.y + 4000);  // released outside the window
    EXPECT_EQ(engine().game.ply, 0);
    EXPECT_EQ(control().selectedSquare, cellOf(11));
    dragOver({11, 15});
    EXPECT_EQ(engine().game.ply, 1);
    // The capture is lost in the middle of a drag: nothing is played.
    const Point q = centre(22);
    window->onLeftDown(q.x, q.y, false, false);
    window->onPointerMove(q.x - 64, q.y + 64, true);
    window->onCaptureLost();
    EXPECT_EQ(window->drag().source, NoSquare);
    EXPECT_EQ(engine().game.ply, 1);
}

TEST_F(WindowCommands, SetupModeFromTheMenuToGo) {
    window->onCommand(cmd::PositionEdit);
    EXPECT_TRUE(control().setupMode);
    EXPECT_EQ(info(), "BOARD SETUP MODE.       (Click GO to end) \n(shift+click to erase pieces) \n(alt+click on a "
                      "piece to set that color to move)");
    // Clear the board with Shift, then place a small position.
    for (int s = 1; s <= 32; ++s) click(s, 0, true);
    click(18);            // Black man
    click(14, 1);         // White man
    click(30);            // Black king on its crowning row
    click(5, 0, false, true);  // Alt on an empty square: White to move
    click(14, 1, true);   // Shift with the right button erases
    click(14, 1);
    EXPECT_EQ(control().selectedSquare, NoSquare);  // no selection in setup mode
    window->onPanelCommand(panel::Go);  // GO: the setup ends, the computer takes White
    EXPECT_FALSE(control().setupMode);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(engine().game.start, test::positionFromFen("W:W14:B18,K30."));
    EXPECT_EQ(engine().game.ply, 1) << "the computer moved for White";
    window->onPanelCommand(panel::First);
    EXPECT_EQ(engine().board, test::positionFromFen("W:W14:B18,K30."));
    EXPECT_EQ(window->control().moveCounter(), "Move 0 of 1");

    // An unplayable position keeps the setup on and says why.
    window->onCommand(cmd::PositionEdit);
    for (int s = 1; s <= 13; ++s) click(s);
    window->onPanelCommand(panel::Go);
    EXPECT_TRUE(control().setupMode);
    EXPECT_NE(info().find("more than 12 pieces"), std::string::npos);
    EXPECT_FALSE(control().thinking());
    for (int s = 1; s <= 13; ++s) click(s, 0, true);
    window->onCommand(cmd::PositionEdit);  // the menu item again ends the setup
    EXPECT_FALSE(control().setupMode);
    EXPECT_EQ(window->control().moveCounter(), "Move 0 of 0");
    EXPECT_EQ(engine().board.blackCount, 2);
}

TEST_F(WindowCommands, PanelButtonsLevelAndInfoText) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(control().userMove(firstMove(engine().board)));
    EXPECT_EQ(window->control().moveCounter(), "Move 2 of 2");
    const struct {
        int id;
        int ply;
    } steps[] = {{panel::Previous, 2}, {panel::Retract, 0}, {panel::Next, 1}, {panel::Last, 3}, {panel::First, 0}};
    for (const auto& s : steps) {
        window->onPanelCommand(s.id);
        EXPECT_EQ(engine().game.ply, s.ply) << s.id;
    }
    EXPECT_EQ(window->control().moveCounter(), "Move 0 of 2");
    // The level: clamped depth, time only when positive; the status line
    // shows the limits, a message stays until a refresh without one.
    window->onCommand(cmd::UserLevel);
    EXPECT_EQ(window->levelDialogs, 1);
    window->applyLevel("100", "2.5");
    EXPECT_EQ(engine().depthLimit, 64);
    EXPECT_FLOAT_EQ(engine().timeLimit, 2.5f);
    window->applyLevel("18", "-1");
    EXPECT_EQ(engine().depthLimit, 18);
    EXPECT_FLOAT_EQ(engine().timeLimit, 2.5f);
    EXPECT_EQ(window->menus()[2].items[5].caption, "&Depth : 18 ply");
    EXPECT_EQ(info(), "Red: 12   White: 12                           Limits: 18-ply   2.5s  \n");
    window->setDeveloperMode(true);  // H clears the hash table in Developer mode
    window->onKey('H', false);
    EXPECT_EQ(info(), "Hash Cleared");
    window->onPanelCommand(panel::Next);
    EXPECT_EQ(info().find("Red: 12   White: 12"), 0u);
    // A side without a move: the result line.
    setPosition("B:W18:B.");
    EXPECT_NE(info().find("\nWhite Wins\n"), std::string::npos);
}

TEST_F(WindowCommands, CopyAndPastePositionsAndGames) {
    window->onCommand(cmd::CopyPosition);
    EXPECT_EQ(window->clipboard.value_or(""), StartFen);
    EXPECT_EQ(info(), StartFen);
    window->clipboardWritable = false;
    window->onKey('C', false);
    EXPECT_EQ(info(), "Cannot Open Clipboard");
    window->clipboardWritable = true;

    // V with a FEN: that position, shown under the status line.
    window->clipboard = "B:W18:B14.";
    window->onKey('V', false);
    EXPECT_EQ(engine().board, test::positionFromFen("B:W18:B14."));
    EXPECT_NE(info().find("\nB:W18:B14."), std::string::npos);
    // Ctrl+V with a game: its last position.
    window->clipboard = "[Event \"t\"]\n1. 11-15 23-19 2. 8-11 *";
    window->onKey('V', true);
    EXPECT_EQ(engine().game.ply, 3);
    EXPECT_EQ(engine().game.start.sideToMove, Black);
    // Copy Transcript, New Game, paste it back: the same record.
    window->onKey('C', true);
    const std::string transcript = window->clipboard.value_or("");
    EXPECT_NE(transcript.find("1. 11-15 23-19 2. 8-11"), std::string::npos);
    const Position played = engine().board;
    window->onCommand(cmd::NewGame);
    window->onKey('V', true);
    EXPECT_EQ(engine().board, played);
    EXPECT_EQ(engine().game.ply, 3);

    // Refused texts leave the game as it was, with the reason.
    const struct {
        std::optional<std::string> clipboard;
        const char* message;
    } refused[] = {
        {std::nullopt, "No Clipboard Data"},
        {std::string(), "No Clipboard Data"},
        {std::string("[GameType \"20\"]\n1. 32-28 19-23 *"),
         "That game is [GameType \"20\"] (international draughts, 10x10) : Corvane plays 8x8 checkers (GameType "
         "21), so it can't be pasted."},
        {std::string("1. 11-15 23-19 2. 1-2 *"), "Move 2 (Red's) of that game isn't legal, so it can't be pasted."},
        {std::string("\x01\x02\xff\xfe binary \x7f", 14), "The clipboard doesn't have a position or a game to paste."},
        {std::string("W:W1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20:B21,22,23,24,25,26,27,28,29,30,31,32,1,2,"
                     "3,4,5,6,7,8."),
         "Can't paste that position: square 1 is named twice.\n"
         "W:W1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20:B21,22,23,24,25,26,27,28,29,30,31,32,1,2,3,4,5,6,7,8."},
        // A position whose text cannot be read, pasted with Ctrl+V: why.
        {std::string("W:W18,K27:B5,K99"),
         "Can't paste that position: square 99 is not between 1 and 32.\nW:W18,K27:B5,K99"},
        {std::string("hello world"), "The clipboard doesn't have a position or a game to paste."},
        // A game whose FEN tag is no position is not a game from the start.
        {std::string("[FEN \"B:W1,22:B9\"]\n1. 9-14 *"),
         "Can't paste that game: its FEN tag isn't a position: the white man on square 1 stands on its own "
         "crowning row."},
    };
    for (const auto& r : refused) {
        window->clipboard = r.clipboard;
        window->onKey('V', true);
        EXPECT_EQ(info(), r.message);
        EXPECT_EQ(engine().board, played);
        EXPECT_EQ(engine().game.ply, 3);
    }
    // The menu's Paste Transcript takes the moves before the illegal one.
    window->clipboard = "1. 11-15 23-19 2. 1-2 *";
    window->onCommand(cmd::PasteTranscript);
    EXPECT_EQ(engine().game.ply, 2);
    // V with an unreadable position says why and shows the text, and
    // changes nothing.
    const Position kept = engine().board;
    const struct {
        const char* text;
        const char* message;
    } unreadable[] = {
        {"not a position", "Can't paste that position: it does not start with the side to move (B: or W:).\nnot a position"},
        {"W:W18,K27:B5,K99", "Can't paste that position: square 99 is not between 1 and 32.\nW:W18,K27:B5,K99"},
        {"hello world", "Can't paste that position: it does not start with the side to move (B: or W:).\nhello world"},
    };
    for (const auto& u : unreadable) {
        window->clipboard = u.text;
        window->onKey('V', false);
        EXPECT_EQ(info(), u.message);
        EXPECT_EQ(engine().board, kept);
    }
    // Paste Transcript of a game with an unreadable FEN tag: refused, kept.
    window->clipboard = "[FEN \"W:W18,K27:B5,K99\"]\n1. 9-14 *";
    window->onCommand(cmd::PasteTranscript);
    EXPECT_EQ(info(), "Can't take that game: its FEN tag isn't a position: square 99 is not between 1 and 32.");
    EXPECT_EQ(engine().board, kept);
    // Only 512 characters of a position are read; a game text is cut at 16,380.
    window->clipboard = "B:W18:B14." + std::string(600, ' ') + "junk";
    window->onKey('V', false);
    EXPECT_EQ(engine().board, test::positionFromFen("B:W18:B14."));
    std::string longGame = "1. 11-15 23-19 2. 8-11 ";
    longGame += std::string(ClipboardGameLimit - longGame.size(), ' ') + "22-17 *";
    window->clipboard = longGame;
    window->onKey('V', true);
    EXPECT_EQ(engine().game.ply, 3) << "the move past 16,380 characters is not read";
}

TEST_F(WindowCommands, CopyAndSaveKeepTheGamesTagsAndResult) {
    const test::TempFolder temp("window");
    const char* const game =
        "[Event \"Club\"]\n[Black \"Ann\"]\n[White \"Bob\"]\n[Date \"2024.05.01\"]\n[Result \"1-0\"]\n"
        "1. 11-15 23-19 2. 8-11 22-17 1-0\n";
    const char* const expected =
        "[Event \"Club\"]\r\n[Black \"Ann\"]\r\n[White \"Bob\"]\r\n[Date \"2024.05.01\"]\r\n[Result \"1-0\"]\r\n"
        "1. 11-15 23-19 2. 8-11 22-17 1-0";
    window->clipboard = game;
    window->onKey('V', true);
    ASSERT_EQ(engine().game.ply, 4);
    // Stepping back keeps the whole game, tags and result.
    window->onKey(key::Left, false);
    window->onKey('C', true);
    EXPECT_EQ(window->clipboard.value_or(""), expected);
    // Saved under a name without an extension: "saved.pdn", the same text.
    window->saveGame(temp.file("saved"));
    EXPECT_EQ(temp.read("saved.pdn"), expected);
    EXPECT_FALSE(std::filesystem::exists(temp.file("saved")));
    // Loaded from the file: the same again.
    window->onCommand(cmd::NewGame);
    window->loadGame(temp.file("saved.pdn"));
    window->onKey('C', true);
    EXPECT_EQ(window->clipboard.value_or(""), expected);
    // Another move in place of the last: the tags stay, the result is open.
    ASSERT_TRUE(control().userMove(firstMove(engine().board)));
    window->onKey('C', true);
    const std::string changed = window->clipboard.value_or("");
    EXPECT_NE(changed.find("[Black \"Ann\"]"), std::string::npos) << changed;
    EXPECT_NE(changed.find("[Result \"*\"]"), std::string::npos) << changed;
    EXPECT_TRUE(changed.ends_with(" *")) << changed;
    // A new game has none of them.
    window->onCommand(cmd::NewGame);
    window->onKey('C', true);
    EXPECT_EQ(window->clipboard.value_or(""), "[Event \"Corvane Checkers 2.4 game\"]\r\n*");
}

TEST_F(WindowCommands, SaveAndLoadThroughRealFiles) {
    const test::TempFolder temp("window");
    const std::filesystem::path& folder = temp.path();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(control().userMove(firstMove(engine().board)));
    const Position played = engine().board;
    window->chosenFile = (folder / "game.pdn").string();
    window->onCommand(cmd::SaveGame);
    EXPECT_TRUE(window->lastDialogWasSave);
    const std::string saved = temp.read("game.pdn");
    EXPECT_NE(saved.find("[Event"), std::string::npos);
    window->onCommand(cmd::NewGame);
    window->onCommand(cmd::LoadGame);
    EXPECT_FALSE(window->lastDialogWasSave);
    EXPECT_EQ(window->chooserShown, 0) << "a file of one game needs no choice";
    // The game opens at its start, its five moves ready to step through.
    EXPECT_EQ(engine().board, test::positionFromFen(StartFen));
    EXPECT_EQ(engine().game.ply, 0);
    EXPECT_EQ(recordLength(engine().game), 5);
    window->onKey(key::End, false);
    EXPECT_EQ(engine().board, played);
    EXPECT_EQ(engine().game.ply, 5);

    // A cancelled dialog changes nothing.
    window->chosenFile.clear();
    window->onCommand(cmd::LoadGame);
    EXPECT_EQ(engine().game.ply, 5);

    // Saving where no file can be written: a message, the old file whole.
    setPosition(StartFen);
    ASSERT_TRUE(control().userMove(firstMove(engine().board)));
    window->saveGame((folder / "missing-folder" / "game.pdn").string());
    EXPECT_NE(info().find("Couldn't save the game"), std::string::npos);
    std::filesystem::create_directory(folder / "taken.pdn");  // a folder in the way
    window->saveGame((folder / "taken.pdn").string());
    EXPECT_NE(info().find("Couldn't save the game"), std::string::npos);
    EXPECT_EQ(temp.read("game.pdn"), saved);

    // Loading: a file that is missing, a file with many games (the
    // chooser's first), files that are not PDN.
    window->loadGame((folder / "none.pdn").string());
    EXPECT_NE(info().find("Couldn't read the game file"), std::string::npos);
    EXPECT_EQ(engine().game.ply, 1);
    std::ofstream(folder / "many.pdn") << "[Event \"1\"]\n1. 11-15 *\n\n[Event \"2\"]\n1. 9-13 22-18 *\n";
    window->loadGame((folder / "many.pdn").string());
    EXPECT_EQ(window->chooserGames, 2);
    EXPECT_EQ(engine().game.ply, 0);
    EXPECT_EQ(recordLength(engine().game), 1);
    EXPECT_EQ(engine().game.moves[0], moveWithSquares(test::positionFromFen(StartFen), 11, 15));
    // Files without a game or a tag: refused in words, the game kept.
    const std::pair<const char*, std::string> noGame[] = {
        {"empty.pdn", ""}, {"blank.pdn", "\r\n  \n"}, {"binary.pdn", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11)}};
    for (const auto& [name, bytes] : noGame) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        window->loadGame((folder / name).string());
        EXPECT_EQ(info(), "Can't open " + (folder / name).string() + ": it holds no game.");
        EXPECT_EQ(recordLength(engine().game), 1) << name;
    }
    // A FEN tag alone is a position to play from.
    std::ofstream(folder / "position.pdn") << "[FEN \"W:W21:B9.\"]\n";
    window->loadGame((folder / "position.pdn").string());
    EXPECT_EQ(engine().board, test::positionFromFen("W:W21:B9."));
    // A huge file (sparse, so it costs no disk) is refused unread.
    window->onCommand(cmd::ComputerOff);
    ASSERT_TRUE(control().userMove(firstMove(engine().board)));
    std::ofstream(folder / "huge.pdn") << "1. 11-15";
    std::filesystem::resize_file(folder / "huge.pdn", GameFileLimit + 1);
    window->loadGame((folder / "huge.pdn").string());
    EXPECT_NE(info().find("too large"), std::string::npos);
    EXPECT_EQ(engine().game.ply, 1);
    std::filesystem::remove_all(folder);
}

TEST_F(WindowCommands, OnlyARegularFileIsReadAndNothingElseHoldsTheWindow) {
    // A FIFO with no writer would hold open() for ever, a pipe whose writer
    // never stops and /dev/zero would hold read(): each is refused in words,
    // unread, and the game on the board stays.
    ASSERT_TRUE(control().userMove(firstMove(engine().board)));
    const test::TempFolder temp("window");
    const std::string fifo = temp.file("f.pdn");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const auto oldHandler = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([out = ends[1]] {
        const std::string spaces(1 << 16, ' ');
        for (long long sent = 0; sent <= GameFileLimit + (1 << 20); sent += spaces.size())
            if (::write(out, spaces.data(), spaces.size()) < 0) break;  // the reader has gone
        ::close(out);
    });
    const std::string pipe = "/dev/fd/" + std::to_string(ends[0]);
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {{fifo, "a named pipe (FIFO)"}, {pipe, "a named pipe (FIFO)"}, {"/dev/zero", "a device"},
                 {temp.path().string(), "a folder"}};
    for (const auto& c : cases) {
        window->loadGame(c.path);
        EXPECT_EQ(info(), "Can't open " + c.path + ": it is " + c.kind +
                              ", not a file on disk; only a game file can be opened.");
        EXPECT_EQ(recordLength(engine().game), 1) << c.path;
        EXPECT_EQ(engine().game.ply, 1) << c.path;
    }
    ::close(ends[0]);
    writer.join();
    std::signal(SIGPIPE, oldHandler);
    // A missing file names the system's reason.
    window->loadGame(temp.file("none.pdn"));
    EXPECT_EQ(info(), "Couldn't read the game file " + temp.file("none.pdn") + " (No such file or directory).");
}

TEST_F(WindowCommands, AFileOfManyGamesOpensTheChosenGameAtItsStart) {
    const test::TempFolder temp("window");
    const std::string path = temp.file("club.pdn");
    std::ofstream(path) << "[Event \"Club\"]\n[Black \"Ann\"]\n[White \"Bob\"]\n1. 11-15 23-19 2. 8-11 1-0\n\n"
                           "[Event \"Club\"]\n[Black \"Cy\"]\n[White \"Di\"]\n"
                           "[FEN \"W:W21,22:B9,10.\"]\n1... 22-18 9-14 2. 18x9 *\n\n"
                           "[Event \"Club\"]\n[Black \"Eve\"]\n1. 9-13 {a comment never closed 22-18\n\n"
                           "[Event \"Club\"]\n[Black \"Flo\"]\n1. 11-15 23-19 2. 8-11 22-17 3. 9-13 13-9 *\n\n"
                           "[GameType \"20\"]\n[Event \"Ten\"]\n1. 32-28 19-23 *\n";
    ASSERT_TRUE(control().userMove(firstMove(engine().board)));
    const Position before = engine().board;

    // Cancelled: nothing changes.
    window->gameChoice = -1;
    window->loadGame(path);
    EXPECT_EQ(window->chooserShown, 1);
    EXPECT_EQ(window->chooserPath, path);
    EXPECT_EQ(window->chooserGames, 5);
    EXPECT_EQ(engine().board, before);
    EXPECT_EQ(engine().game.ply, 1);

    // The second game: from its FEN, at its start, with its three moves
    // and its tags.
    window->gameChoice = 1;
    window->loadGame(path);
    EXPECT_EQ(engine().board, test::positionFromFen("W:W21,22:B9,10."));
    EXPECT_EQ(engine().game.ply, 0);
    EXPECT_EQ(recordLength(engine().game), 3);
    EXPECT_EQ(tagValue(control().document, "Black"), "Cy");
    window->onKey(key::Right, false);
    EXPECT_EQ(engine().game.ply, 1);

    // The broken third: the move before the fault, and the reason.
    window->gameChoice = 2;
    window->loadGame(path);
    EXPECT_EQ(recordLength(engine().game), 1);
    EXPECT_EQ(engine().game.ply, 0);
    EXPECT_NE(info().find("Game 3 of club.pdn has a comment or variation never closed: the moves before the fault are "
                          "kept."),
              std::string::npos)
        << info();

    // The fourth, whose illegal sixth move ("13-9" for White) only reading
    // it finds: its five moves, and the reason.
    window->gameChoice = 3;
    window->loadGame(path);
    EXPECT_EQ(recordLength(engine().game), 5);
    EXPECT_EQ(tagValue(control().document, "Black"), "Flo");
    EXPECT_NE(info().find("Game 4 of club.pdn has an illegal move"), std::string::npos) << info();

    // The fifth is not a checkers game: refused, the fourth stays.
    window->gameChoice = 4;
    window->loadGame(path);
    EXPECT_NE(info().find("Can't open Game 5 of club.pdn: it is not an 8x8 checkers game."), std::string::npos)
        << info();
    EXPECT_EQ(tagValue(control().document, "Black"), "Flo");
}

TEST_F(WindowCommands, DeveloperKeys) {
    // In Developer mode the keys do what they always did.
    window->onCommand(cmd::DeveloperMode);
    ASSERT_TRUE(window->developerMode());
    // T right after H: no entry; after a search: the entry's fields.
    window->onKey('H', false);
    EXPECT_EQ(info(), "Hash Cleared");
    window->onKey('T', false);
    EXPECT_EQ(info(), "No TT Entry for board");
    window->onCommand(cmd::DepthFirst + 1);  // 4 ply
    window->onCommand(cmd::PlaysWhite);
    ASSERT_TRUE(control().userMove(firstMove(engine().board)));
    ASSERT_TRUE(waitIdle());
    window->onKey('T', false);  // the position after the computer's move: searched as a child
    EXPECT_EQ(info().find("Depth  "), 0u) << info();
    EXPECT_NE(info().find("\nEval "), std::string::npos);
    EXPECT_NE(info().find("\nMove  "), std::string::npos);
    EXPECT_NE(info().find("\nBoardEval  "), std::string::npos);
    window->onKey('E', false);
    EXPECT_EQ(info(), showEvalText(engine(), engine().board));

    // The book keys: add, adjust, remove, and save (in a temporary folder).
    const test::TempFolder temp("window");
    const std::filesystem::path& folder = temp.path();
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    ASSERT_TRUE(engine().book);
    const Position board = engine().board;
    for (const int keyCode : {'4', '4', '2', '3'}) window->onKey(keyCode, false);
    const BookEntry* entry = findBookEntry(*engine().book, board.hash);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(info().empty());
    window->onKey('S', false);
    const auto bytes = std::filesystem::file_size(folder / "opening.cvb");
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(info(), std::to_string(bytes / 10) + " Positions Saved");
    // A book file that cannot be written (a file size limit below the
    // book's size, its signal ignored): 0 saved, the old file untouched.
    const std::string old = temp.read("opening.cvb");
    window->onKey('3', false);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{4, limit.rlim_max};
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    window->onKey('S', false);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(info(), "0 Positions Saved");
    EXPECT_EQ(temp.read("opening.cvb"), old);
    window->onKey('6', false);
    EXPECT_EQ(findBookEntry(*engine().book, board.hash), nullptr);
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);
}
