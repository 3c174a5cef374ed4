// The player's files without a display: the unsaved-changes rule and its
// prompt before a game is replaced, Save and Save As, Recent Files, the
// title, Developer mode's keys, and the current game kept between runs
// (its text, its writer, its resume and a damaged file moved aside).
#include "book/book.h"
#include "pdn/pdn_read.h"
#include "tests/ui/fake_window.h"
#include "ui/kept_game.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

using Choice = GameWindow::SaveChoice;

// Drives the window's handling of game files on two levels. The first tests call plain functions
// with records, documents and texts made on the spot; the later ones send commands and keys to a
// FakeWindow, whose saveAnswer and chosenFile stand for the player's replies to the prompt and the
// file dialog. The kept game follows a fixed order: setKeptGameFile, then resumeKeptGame, then
// noteGameChanged after a change, and finishKeptGame before the test looks at the disk. A second
// FakeWindow on the same path plays the part of the next run. This five-ply game is the sample
// that both levels share.
constexpr const char* Tinsley =
    "[Event \"World Championship\"]\n[Black \"Tinsley\"]\n[White \"Chinook\"]\n[Date \"1992.08.17\"]\n"
    "1. 11-15 23-19 2. 8-11 22-17 {a quiet line} 3. 9-13 *";

// A game record of moves from text (the first legal move each time).
std::unique_ptr<GameRecord> recordOf(const char* text) {
    auto game = std::make_unique<GameRecord>();
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a pointer can't do. A refused text fails the test, but the record is still handed back.
    EXPECT_TRUE(parsePdnGame(*game, text)) << text;
    return game;
}

// Adds a temporary folder and a move helper to GameControlTest, which supplies the window, its
// control and the engine.
class GameFiles : public GameControlTest {
protected:
    void SetUp() override {
        GameControlTest::SetUp();
        // With the computer off nothing answers the moves of play(), so play(4) leaves a record of
        // exactly four plies. The tests count on that.
        window->onCommand(cmd::ComputerOff);
    }
    // Plays the first legal move of the current position, again and again, so the moves are the
    // same on each run. A failed ASSERT leaves this helper but not the test that called it.
    void play(int moves) {
        for (int i = 0; i < moves; ++i) ASSERT_TRUE(control().userMove(firstMove(engine().board)));
    }
    std::string info() const { return window->control().infoText(); }
    const test::TempFolder temp{"files"};
};

}  // namespace

// The rule compares the text the game would be written as with the clean text, the one its file is
// known to hold. A game without moves, tags or comments is never unsaved, even when the clean text
// differs from it, as the "anything" row shows.
TEST(UnsavedWork, TheRuleCountsMovesTagsAndCommentsThatNoFileHolds) {
    const auto empty = std::make_unique<GameRecord>();
    empty->start = test::positionFromFen(StartFen);
    const auto game = recordOf(Tinsley);
    const GameDocument loaded = readGameDocument(Tinsley, *game);
    // The clean text is what the writer makes of the loaded game, not the file's own bytes: the
    // sample has bare line feeds and the writer ends its lines in CRLF, so comparing with the file
    // would call a freshly loaded game changed.
    const std::string loadedText = writeGameText(loaded, *game, ProgramTitle);
    GameDocument tagsOnly, commented;
    setTagValue(tagsOnly, "Event", "Club night");
    commented.comments.push_back({0, "+0.05"});  // an analysis is comments
    const struct {
        const char* what;
        // The GameDocument{} rows bind a temporary to this reference. Brace initialization of an
        // aggregate extends its life to that of the array; building the rows through a constructor
        // would leave the reference dangling.
        const GameDocument& document;
        const GameRecord& record;
        std::string clean;
        bool unsaved;
    } cases[] = {
        {"a new game", GameDocument{}, *empty, "", false},
        {"a new game that was saved", GameDocument{}, *empty, "anything", false},
        {"moves in no file", GameDocument{}, *game, "", true},
        {"the game as its file holds it", loaded, *game, loadedText, false},
        {"its tags over other moves", loaded, *empty, loadedText, true},
        {"tags alone", tagsOnly, *empty, "", true},
        {"a comment alone", commented, *empty, "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(hasUnsavedWork(c.document, c.record, c.clean, ProgramTitle), c.unsaved) << c.what;
}

TEST(WindowTitle, NamesTheGameItsFileAndMarksUnsavedChanges) {
    const auto game = recordOf(Tinsley);
    const GameDocument tinsley = readGameDocument(Tinsley, *game);
    GameDocument event, oneName;
    setTagValue(event, "Event", "Club night");
    setTagValue(oneName, "White", "Ann");
    setTagValue(oneName, "Date", "??");
    // An em dash spelled as its UTF-8 bytes, with a space on each side. The space after the last
    // byte also ends the hex escape, which would swallow a following hex digit.
    const std::string dash = " \xE2\x80\x94 ";
    const struct {
        const GameDocument& document;
        const char* file;
        bool unsaved;
        std::string title;
    } cases[] = {
        {tinsley, "games.pdn", false, "Tinsley - Chinook, 1992" + dash + "games.pdn" + dash + ProgramTitle},
        {tinsley, "games.pdn", true, "*Tinsley - Chinook, 1992" + dash + "games.pdn" + dash + ProgramTitle},
        {GameDocument{}, "", false, ProgramTitle},
        {GameDocument{}, "", true, "*Unsaved game" + dash + ProgramTitle},
        {GameDocument{}, "mine.pdn", false, "mine.pdn" + dash + ProgramTitle},
        {event, "", false, "Club night" + dash + ProgramTitle},
        {oneName, "", true, "*? - Ann" + dash + ProgramTitle},
    };
    for (const auto& c : cases) EXPECT_EQ(windowTitleText(c.document, c.file, c.unsaved, ProgramTitle), c.title);
}

TEST(RecentFiles, NewestFirstWithoutRepeatsAndAtMostEight) {
    std::vector<std::string> files;
    // Each file goes to the front and the list is cut at eight, so after ten of them it runs from
    // 10 down to 3, and 1 and 2 have dropped off.
    for (int i = 1; i <= 10; ++i) files = withRecentFile(files, "/g/" + std::to_string(i) + ".pdn");
    ASSERT_EQ(files.size(), MaxRecentFiles);
    EXPECT_EQ(files.front(), "/g/10.pdn");
    EXPECT_EQ(files.back(), "/g/3.pdn");
    // 5 is already in the list: it moves to the front instead of being added a second time.
    files = withRecentFile(files, "/g/5.pdn");
    EXPECT_EQ(files.front(), "/g/5.pdn");
    EXPECT_EQ(std::count(files.begin(), files.end(), "/g/5.pdn"), 1);

    MenuBar bar = buildMenuBar(4);
    setRecentFiles(bar, {"/home/ann/games & more.pdn", "/tmp/b.pdn"});
    // The caption drops the folder and starts with a numbered access key. The ampersand of the
    // file name is doubled, or the menu would take it as the mark of another access key.
    EXPECT_EQ(findMenuItem(bar, cmd::RecentFirst)->caption, "&1 games && more.pdn");
    EXPECT_TRUE(findMenuItem(bar, cmd::RecentFirst + 1)->visible);
    // The recent files have consecutive command ids from RecentFirst on. Two files fill the first
    // two items, and the items past the end of the list are hidden.
    EXPECT_FALSE(findMenuItem(bar, cmd::RecentFirst + 2)->visible);
    EXPECT_TRUE(findMenuItem(bar, cmd::RecentClear)->enabled);
    setRecentFiles(bar, {});
    EXPECT_FALSE(findMenuItem(bar, cmd::RecentFirst)->visible);
    EXPECT_FALSE(findMenuItem(bar, cmd::RecentClear)->enabled);
}

TEST(Settings, TheNewSettingsAreKeptAndBadValuesFallBack) {
    // A settings store in memory. A name that was never set gives nullopt, which is how
    // loadSettings can tell a missing setting from a stored one, and the map is open so that the
    // test can plant bad values.
    class Store : public SettingsStore {
    public:
        std::optional<std::string> value(const std::string& name) const override {
            const auto found = values.find(name);
            return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
        }
        void setValue(const std::string& name, const std::string& value) override { values[name] = value; }
        std::map<std::string, std::string> values;
    } store;
    // Loaded from an empty store, so these are the defaults: developer mode off, keeping the
    // current game on, no recent files.
    WindowSettings defaults = loadSettings(store);
    EXPECT_FALSE(defaults.developerMode);
    EXPECT_TRUE(defaults.keepCurrentGame);
    EXPECT_TRUE(defaults.recentFiles.empty());
    WindowSettings s;
    // Both switches are set against their defaults, so a value lost on the way through the store
    // would show. The second path has a space in it, which must not split it in two.
    s.developerMode = true;
    s.keepCurrentGame = false;
    s.recentFiles = {"/a.pdn", "/b c.pdn"};
    saveSettings(s, store);
    const WindowSettings read = loadSettings(store);
    EXPECT_TRUE(read.developerMode);
    EXPECT_FALSE(read.keepCurrentGame);
    EXPECT_EQ(read.recentFiles, s.recentFiles);
    // Neither value is one the loader takes. The two defaults are opposite, so the pair shows that
    // a bad value falls back to the default of its own setting and not simply to false.
    store.values["developer/mode"] = "yes";
    store.values["game/keepCurrent"] = "";
    EXPECT_FALSE(loadSettings(store).developerMode);
    EXPECT_TRUE(loadSettings(store).keepCurrentGame);
}

TEST(KeptGame, TheTextCarriesTheStateAndReadsBackWithoutIt) {
    const auto game = recordOf(Tinsley);
    const GameDocument document = readGameDocument(Tinsley, *game);
    KeptGameState state;
    // The game has five plies but was left at the third, so the text must carry the moves beyond
    // the shown position as well as the place itself.
    state.ply = 3;
    state.leftAt = "2027-01-04 14:02";
    // Quotes in the path must be escaped inside the tag that holds it, or the value would end
    // early when it is read back.
    state.sourceFile = "/home/ann/games \"best\".pdn";
    state.unsaved = true;
    const std::string text = keptGameText(document, *game, state, ProgramTitle);
    const KeptGame kept = readKeptGameText(text, ProgramTitle);
    ASSERT_EQ(kept.status, KeptGame::Read) << kept.why;
    EXPECT_EQ(kept.state.ply, 3);
    EXPECT_EQ(kept.record->ply, 3);
    EXPECT_EQ(kept.state.leftAt, "2027-01-04 14:02");
    EXPECT_EQ(kept.state.sourceFile, state.sourceFile);
    EXPECT_TRUE(kept.state.unsaved);
    EXPECT_FALSE(kept.state.setup);
    // The game itself comes back whole: its moves, tags and comment, and
    // none of the window's own tags.
    EXPECT_EQ(recordLength(*kept.record), 5);
    // Comparing the written texts checks tags, moves, comments and result in one go.
    EXPECT_EQ(writeGameText(kept.document, *kept.record, ProgramTitle), writeGameText(document, *game, ProgramTitle));
    for (const GameTag& tag : kept.document.tags) EXPECT_EQ(tag.name.find("Corvane"), std::string::npos) << tag.name;

    // A game without tags comes back without tags (not even the Event the
    // writer gives it).
    const KeptGame plain = readKeptGameText(keptGameText(GameDocument{}, *game, state, ProgramTitle), ProgramTitle);
    ASSERT_EQ(plain.status, KeptGame::Read);
    EXPECT_TRUE(plain.document.tags.empty());

    // A position being set up (even one that cannot be played yet).
    state.setup = test::positionFromFen("W:W18,19:B.");
    const KeptGame setup = readKeptGameText(keptGameText(document, *game, state, ProgramTitle), ProgramTitle);
    ASSERT_EQ(setup.status, KeptGame::Read) << setup.why;
    ASSERT_TRUE(setup.state.setup);
    // Compared as FEN text, which covers the men and the side to move. The ASSERT before it makes
    // sure that there is a position to dereference.
    EXPECT_EQ(writeFen(*setup.state.setup), writeFen(*state.setup));
}

TEST(KeptGame, ADamagedTextIsRefusedWithItsReason) {
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        {"1. 11-15 23-19 *", "it is not a game the window kept"},
        {"[CorvanePly \"1\"]\n1. 11-15 11-16 *", "it has an illegal move"},
        {"[CorvanePly \"many\"]\n1. 11-15 *", "its ply \"many\" is not a number of moves"},
        {"[CorvanePly \"0\"]\n[CorvaneSetUp \"Q:nonsense\"]\n*", "its position being set up (Q:nonsense) can't be read"},
        // A square of both colours.
        {"[CorvanePly \"0\"]\n[CorvaneSetUp \"B 00000001 00000001 00000000\"]\n*",
         "its position being set up (B 00000001 00000001 00000000) can't be read"},
        {"[CorvanePly \"0\"]\n{never closed", "it has a comment or variation never closed"},
    };
    for (const auto& c : cases) {
        // The reason matters as much as the status, because the window puts it in the line it
        // shows the player. The first row is a perfectly good game, refused because it lacks the
        // ply tag. In the second, 11-16 is played with White to move and from a square that 11-15
        // has just left.
        const KeptGame kept = readKeptGameText(c.text, ProgramTitle);
        EXPECT_EQ(kept.status, KeptGame::Damaged) << c.text;
        EXPECT_EQ(kept.why, c.why) << c.text;
    }
}

TEST(KeptGame, AFileAsideNeverReplacesAnother) {
    const test::TempFolder temp("kept");
    const std::string kept = temp.write("current.pdn", "garbage one");
    temp.write("current-damaged-2027-01-04-1402.pdn", "an older one");
    std::string why;
    // The time becomes part of the name with its blank turned into a dash and its colon dropped:
    // "2027-01-04 14:02" gives 2027-01-04-1402. That name is taken here, so "-2" is added.
    const std::string aside = moveKeptGameAside(kept, "2027-01-04 14:02", &why);
    EXPECT_EQ(aside, temp.file("current-damaged-2027-01-04-1402-2.pdn")) << why;
    EXPECT_EQ(temp.read("current-damaged-2027-01-04-1402.pdn"), "an older one");
    EXPECT_EQ(temp.read("current-damaged-2027-01-04-1402-2.pdn"), "garbage one");
    EXPECT_FALSE(std::filesystem::exists(kept));
    // Nothing to move: the reason, no new file.
    EXPECT_EQ(moveKeptGameAside(kept, "2027-01-04 14:02", &why), "");
    EXPECT_FALSE(why.empty());
}

TEST(KeptGame, TheWriterKeepsTheLatestTextAndSaysWhenItCannot) {
    const test::TempFolder temp("writer");
    const std::string path = temp.file("data/corvane/current.pdn");  // its folders are made
    KeptGameWriter writer;
    // Fifty texts for one path in a row. Whatever the writer does with those in between, the last
    // one handed over has to be what the file holds after flush, so the disk is read after flush
    // and not before.
    for (int i = 0; i < 50; ++i) writer.write(path, "text " + std::to_string(i));
    writer.flush();
    EXPECT_EQ(temp.read("data/corvane/current.pdn"), "text 49");
    EXPECT_EQ(writer.takeFailure(), "");
    // A folder where the file should be: the write fails, the folder stays.
    std::filesystem::create_directories(temp.file("blocked/current.pdn"));
    writer.write(temp.file("blocked/current.pdn"), "x");
    writer.flush();
    const std::string failure = writer.takeFailure();
    // A find that gives 0 means that the message starts with this text; what follows, the cause,
    // is left open.
    EXPECT_EQ(failure.find("Couldn't keep the current game in " + temp.file("blocked/current.pdn")), 0u) << failure;
    // takeFailure hands the message over and clears it, so the caller can ask again and again
    // without repeating it to the player.
    EXPECT_EQ(writer.takeFailure(), "") << "said once";
    EXPECT_TRUE(std::filesystem::is_directory(temp.file("blocked/current.pdn")));
    // A removal goes through the writer like a write and is on the disk after flush.
    writer.remove(path);
    writer.flush();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(GameFiles, NewGameAsksBeforeThrowingWorkAwayAndCancelKeepsEverything) {
    // Nothing to lose: no question.
    window->onCommand(cmd::NewGame);
    EXPECT_EQ(window->savePrompts, 0);
    play(4);
    const Position played = engine().board;
    EXPECT_TRUE(window->hasUnsavedWork());
    // Cancel is given to the menu command and to Ctrl+N alike: two prompts, and the board and all
    // four plies stay.
    window->saveAnswer = Choice::Cancel;
    window->onCommand(cmd::NewGame);
    window->onKey(key::N, true);  // Ctrl+N
    EXPECT_EQ(window->savePrompts, 2);
    EXPECT_EQ(engine().board, played);
    EXPECT_EQ(recordLength(engine().game), 4);

    // Save: the dialog names the file, the game is saved, then replaced.
    window->saveAnswer = Choice::Save;
    // The name has no extension, so the file on the disk is kept.pdn, which is the one read back
    // below.
    window->chosenFile = temp.file("kept");
    window->onCommand(cmd::NewGame);
    EXPECT_TRUE(window->lastDialogWasSave);
    // The length is 0 because the new game has replaced the old one. That the old one was written
    // first shows in the file, which holds its four plies.
    EXPECT_EQ(recordLength(engine().game), 0);
    auto saved = std::make_unique<GameRecord>();
    ASSERT_TRUE(parsePdnGame(*saved, temp.read("kept.pdn")));
    EXPECT_EQ(recordLength(*saved), 4);

    // Save Game (Ctrl+S) goes to the file of the last save without a dialog.
    play(2);
    // New Game left the window without a file, so these two plies get one by Save Game As, through
    // the name still in chosenFile.
    window->onCommand(cmd::SaveGameAs);
    EXPECT_FALSE(window->hasUnsavedWork());
    play(1);
    // An empty chosenFile is a cancelled dialog. If Ctrl+S opened one here, the save would fail
    // and lastDialogWasSave would turn true, so the checks below prove that it went straight to
    // kept.pdn with 2 + 1 = 3 plies.
    window->chosenFile.clear();
    window->lastDialogWasSave = false;
    window->onKey(key::S, true);
    EXPECT_FALSE(window->lastDialogWasSave);
    EXPECT_FALSE(window->hasUnsavedWork());
    ASSERT_TRUE(parsePdnGame(*saved, temp.read("kept.pdn")));
    EXPECT_EQ(recordLength(*saved), 3);
    // Ctrl+Shift+S always asks; cancelled, nothing changes.
    window->onKey(key::S, true, true);
    EXPECT_TRUE(window->lastDialogWasSave);

    // A save that does not happen (its dialog cancelled) keeps the game.
    window->saveAnswer = Choice::Discard;
    window->onCommand(cmd::NewGame);  // nothing unsaved: no question, and no file any more
    play(1);
    window->saveAnswer = Choice::Save;
    window->onCommand(cmd::NewGame);
    // Save was chosen at the prompt, but its dialog was cancelled. New Game has to stop there, or
    // the move would be lost although the player asked to save it.
    EXPECT_EQ(recordLength(engine().game), 1);
    // Ctrl+Q asks too; Cancel keeps the window.
    window->saveAnswer = Choice::Cancel;
    window->onKey(key::Q, true);
    EXPECT_TRUE(window->quitRequested) << "the glue's close asks (CheckersWindow::closeEvent)";
}

TEST_F(GameFiles, PasteLoadSetupAndRecentFilesAskOnlyWhenTheGameWouldGo) {
    const std::string file = temp.write("tinsley.pdn", Tinsley);
    play(2);
    window->saveAnswer = Choice::Cancel;
    // Text that is refused changes nothing and asks nothing.
    window->clipboard = "hello";
    // The text is checked before the question is asked, so the player isn't made to decide about a
    // game that nothing could replace.
    window->onKey('V', true);
    EXPECT_EQ(window->savePrompts, 0);
    // A position, a game, a file, the recent list and setup all ask.
    window->clipboard = "B:W18:B14.";
    window->onKey('V', false);
    window->onKey('V', true);
    window->clipboard = Tinsley;
    window->onCommand(cmd::PasteTranscript);
    window->loadGame(file);
    window->chosenFile = file;
    window->onCommand(cmd::LoadGame);
    window->onCommand(cmd::PositionEdit);
    // The six are the position pasted with V and with Ctrl+V, the transcript, the file given
    // directly, the file from the dialog, and the setup command. The refused "hello" added none.
    EXPECT_EQ(window->savePrompts, 6);
    EXPECT_EQ(recordLength(engine().game), 2) << "Cancel left the game";
    EXPECT_FALSE(control().setupMode);

    window->saveAnswer = Choice::Discard;
    window->loadGame(file);
    EXPECT_EQ(recordLength(engine().game), 5);
    EXPECT_FALSE(window->hasUnsavedWork()) << "the file holds it";
    EXPECT_EQ(window->recentFiles(), std::vector<std::string>{file});
    const std::string dash = " \xE2\x80\x94 ";
    // The title is brought up to date by noteGameChanged, so the test calls it before each look at
    // the title.
    window->noteGameChanged();
    EXPECT_EQ(window->title, "Tinsley - Chinook, 1992" + dash + "tinsley.pdn" + dash + ProgramTitle);
    // End goes to ply 5 and Left back to ply 4. The fifth ply stays in the record, which is why
    // the written text, and with it the saved state, is the same.
    window->onKey(key::End, false);
    window->onKey(key::Left, false);
    EXPECT_FALSE(window->hasUnsavedWork()) << "stepping through is no change";
    play(1);  // a new move at ply 4 replaces the fifth
    EXPECT_TRUE(window->hasUnsavedWork());
    window->noteGameChanged();
    EXPECT_EQ(window->title, "*Tinsley - Chinook, 1992" + dash + "tinsley.pdn" + dash + ProgramTitle);
    // Save Game of a loaded file asks for a name (the file may hold more
    // than the window writes back).
    window->chosenFile.clear();
    window->lastDialogWasSave = false;
    window->onCommand(cmd::SaveGame);
    EXPECT_TRUE(window->lastDialogWasSave);

    // The recent file opens again; a file that went away leaves the list.
    window->onCommand(cmd::NewGame);
    window->onCommand(cmd::RecentFirst);
    EXPECT_EQ(recordLength(engine().game), 5);
    std::filesystem::remove(file);
    // The missing file is noticed when it is opened: the entry is dropped and the player is told,
    // instead of the item failing again each time.
    window->onCommand(cmd::RecentFirst);
    EXPECT_TRUE(window->recentFiles().empty());
    EXPECT_NE(info().find("is not there any more"), std::string::npos) << info();
}

TEST_F(GameFiles, PlayerModeRefusesTheDevelopersKeysOnceAndTouchesNothing) {
    const std::filesystem::path before = std::filesystem::current_path();
    // The book is saved as opening.cvb in the current folder. Working in the temporary folder
    // keeps the test from leaving one where the tests are run. The folder belongs to the whole
    // process, so the old one is set again at the end.
    std::filesystem::current_path(temp.path());
    ASSERT_FALSE(window->developerMode());
    EXPECT_FALSE(window->menus()[4].visible) << "the Developer menu";
    const Position board = engine().board;
    const BookEntry* entry = findBookEntry(*engine().book, board.hash);
    // 99 stands for "no entry", so that an entry added or removed by a key shows up in the
    // comparison as well as a changed value.
    const int value = entry ? entry->value : 99;
    const std::string infoBefore = info();
    // The keys report themselves as handled although they do nothing, and with Shift+S below there
    // are seven refused presses for a single hint.
    for (const int keyCode : {'S', '2', '3', '4', '6', 'H'}) EXPECT_TRUE(window->onKey(keyCode, false)) << keyCode;
    EXPECT_TRUE(window->onKey('S', false, true));  // Shift+S
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "opening.cvb"));
    // Looked up afresh, since the question is what the book holds now, not what the earlier
    // pointer saw.
    entry = findBookEntry(*engine().book, board.hash);
    EXPECT_EQ(entry ? entry->value : 99, value);
    EXPECT_EQ(info(), infoBefore);
    ASSERT_EQ(window->hints.size(), 1u) << "said once";
    EXPECT_EQ(window->hints[0], DeveloperKeyText);
    // The Developer menu's Clear Hash does nothing either.
    window->onCommand(cmd::ClearHash);

    // Developer mode: the menu is there and S saves the book as before.
    window->onCommand(cmd::DeveloperMode);
    EXPECT_TRUE(window->menus()[4].visible);
    EXPECT_TRUE(findMenuItem(window->menus(), cmd::DeveloperMode)->checked);
    window->onKey('S', false, true);
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "opening.cvb"));
    EXPECT_NE(info().find(" Positions Saved"), std::string::npos) << info();
    std::filesystem::current_path(before);
}

TEST_F(GameFiles, TheCurrentGameIsKeptAfterEveryChangeAndResumedWhereItWasLeft) {
    const std::string kept = temp.file("data/corvane/current.pdn");
    window->setKeptGameFile(kept);
    // Keeping starts with resumeKeptGame. If the window wrote earlier, the new game it opens with
    // would overwrite the game left by the last run before anyone had read it.
    EXPECT_FALSE(window->noteGameChanged()) << "nothing is written before the kept game was read";
    EXPECT_FALSE(window->resumeKeptGame());  // none yet
    // A new game left as it was is kept, but nothing is resumed from it.
    EXPECT_TRUE(window->noteGameChanged());
    // The file is looked at after finishKeptGame, once the text handed over by noteGameChanged has
    // been dealt with.
    window->finishKeptGame(false);
    {
        // Another window on the same path, set up as a program start would do it: engine, start,
        // kept file, resume.
        FakeWindow blank;
        ASSERT_EQ(startEngine(blank.engine()), EngineStart::Ready);
        blank.start();
        blank.setKeptGameFile(kept);
        EXPECT_FALSE(blank.resumeKeptGame());
        EXPECT_EQ(blank.control().infoText().find("Resumed"), std::string::npos);
    }
    window->clipboard = Tinsley;
    window->onKey('V', true);
    // The tag is set in the document directly, without a command, so noteGameChanged has to find
    // the change by looking at the game's state.
    setTagValue(control().document, "Round", "3");
    window->onKey(key::End, false);
    window->onKey(key::Left, false);
    EXPECT_TRUE(window->noteGameChanged());
    // The result tells whether there was something new to keep; with the same game at the same ply
    // there isn't.
    EXPECT_FALSE(window->noteGameChanged()) << "no change, no write";
    window->finishKeptGame(false);
    const std::string text = temp.read("data/corvane/current.pdn");
    EXPECT_NE(text.find("[Round \"3\"]"), std::string::npos) << text;

    // The next start: the same game, at the same ply, still unsaved.
    auto next = std::make_unique<FakeWindow>();
    ASSERT_EQ(startEngine(next->engine()), EngineStart::Ready);
    next->start();
    next->setKeptGameFile(kept);
    ASSERT_TRUE(next->resumeKeptGame());
    auto game = std::make_unique<GameRecord>();
    next->control().gameSnapshot(*game);
    EXPECT_EQ(recordLength(*game), 5);
    // Left at 4 of 5: the shown ply comes back apart from the length. Comment index 3 below is the
    // fourth ply, 22-17.
    EXPECT_EQ(next->control().shownPly.load(), 4);
    EXPECT_EQ(tagValue(next->control().document, "Round"), "3");
    EXPECT_EQ(commentAfter(next->control().document, *game, 3), "a quiet line");
    // The date comes from the clock, so the check stops at "20", the start of the year. The line
    // break before the words shows that the line is added below what the info text already held.
    EXPECT_NE(next->control().infoText().find("\nResumed the game you left on 20"), std::string::npos)
        << next->control().infoText();
    EXPECT_TRUE(next->hasUnsavedWork());
    // A pasted game was no file's: New Game asks.
    next->saveAnswer = Choice::Cancel;
    next->onCommand(cmd::NewGame);
    EXPECT_EQ(next->savePrompts, 1);

    // Setting the option off stops the keeping and drops the kept game.
    next->onCommand(cmd::KeepCurrentGame);
    EXPECT_FALSE(next->keepCurrentGame());
    next->finishKeptGame(false);
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_FALSE(next->noteGameChanged());
    next.reset();
}

TEST_F(GameFiles, TheKeptPositionBeingSetUpComesBackInSetupMode) {
    const std::string kept = temp.file("current.pdn");
    window->setKeptGameFile(kept);
    // There is nothing to resume yet; the call is needed because nothing is kept until it has been
    // made.
    window->resumeKeptGame();
    window->onCommand(cmd::PositionEdit);
    ASSERT_TRUE(control().setupMode);
    // The square number is turned into a bit and then into the cell that a mouse click would name.
    window->squareClicked(bitToCell(squareToBit(18)), 0);  // a red man on 18
    const Position edited = control().boardSnapshot();
    EXPECT_TRUE(window->noteGameChanged());
    window->finishKeptGame(false);

    auto next = std::make_unique<FakeWindow>();
    ASSERT_EQ(startEngine(next->engine()), EngineStart::Ready);
    next->start();
    next->setKeptGameFile(kept);
    ASSERT_TRUE(next->resumeKeptGame()) << next->control().infoText() << "\n" << temp.read("current.pdn");
    EXPECT_TRUE(next->control().setupMode);
    // The man on 18 was placed after setup began, so finding it here shows that the edited board
    // was kept and not the game's own position.
    EXPECT_EQ(writeFen(next->control().boardSnapshot()), writeFen(edited));
    ASSERT_FALSE(next->hints.empty());
    EXPECT_EQ(next->hints.back().find("Resumed the position you were setting up on 20"), 0u) << next->hints.back();
}

TEST_F(GameFiles, ADamagedKeptGameIsMovedAsideWithOneLineAndANewGameStarts) {
    const std::string kept = temp.write("current.pdn", "[CorvanePly \"2\"]\n1. 11-15 11-16 *");
    window->setKeptGameFile(kept);
    EXPECT_FALSE(window->resumeKeptGame());
    EXPECT_EQ(recordLength(engine().game), 0);
    EXPECT_EQ(info().find("The game kept from the last run could not be read (it has an illegal move); it was moved to " +
                          temp.file("current-damaged-")),
              0u)
        << info();
    // The message stands alone in the info text, where a resumed game's line is added below the
    // text already there.
    EXPECT_EQ(info().find('\n'), std::string::npos) << "one line";
    EXPECT_FALSE(std::filesystem::exists(kept));
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
        aside += entry.path().filename().string().starts_with("current-damaged-");
    EXPECT_EQ(aside, 1);
    // The next change is kept again in the usual place.
    play(1);
    EXPECT_TRUE(window->noteGameChanged());
    window->finishKeptGame(false);
    EXPECT_TRUE(std::filesystem::exists(kept));

    // A pipe in its place is never opened (nothing waits for a writer).
    {
        const test::TempFolder piped("piped");
        // Opening a pipe for reading blocks until something opens it for writing, so the window
        // has to look at the kind of file before it opens it, or the start would hang.
        ASSERT_EQ(::mkfifo(piped.file("current.pdn").c_str(), 0600), 0);
        auto other = std::make_unique<FakeWindow>();
        ASSERT_EQ(startEngine(other->engine()), EngineStart::Ready);
        other->start();
        other->setKeptGameFile(piped.file("current.pdn"));
        EXPECT_FALSE(other->resumeKeptGame());
        EXPECT_NE(other->control().infoText().find("could not be read (it is not a regular file); it was moved to"),
                  std::string::npos)
            << other->control().infoText();
        EXPECT_FALSE(std::filesystem::exists(piped.file("current.pdn")));
    }

    // A kept game that is a folder cannot be read or moved into a folder
    // that refuses writing: this run keeps nothing and overwrites nothing.
    const test::TempFolder locked("locked");
    std::filesystem::create_directories(locked.file("current.pdn"));
    // Read and search rights without write: the window can see the entry but can't rename it,
    // because a rename changes the folder.
    std::filesystem::permissions(locked.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    auto next = std::make_unique<FakeWindow>();
    ASSERT_EQ(startEngine(next->engine()), EngineStart::Ready);
    next->start();
    next->setKeptGameFile(locked.file("current.pdn"));
    EXPECT_FALSE(next->resumeKeptGame());
    const std::string said = next->control().infoText();
    if (::geteuid() != 0) {  // root may write anywhere
        EXPECT_NE(said.find("so this run does not keep its game"), std::string::npos) << said;
        // An empty path turns keeping off for this run, so a later change can't be written over
        // what couldn't be moved.
        EXPECT_EQ(next->keptGameFile(), "");
    }
    EXPECT_NE(said.find("could not be read (it is not a regular file)"), std::string::npos) << said;
    // With write permission back, the folder's contents can be deleted again when the test is
    // over.
    std::filesystem::permissions(locked.path(), std::filesystem::perms::owner_all);
}

TEST_F(GameFiles, SavingOverTheKeptGameIsRefused) {
    const std::string kept = temp.file("current.pdn");
    window->setKeptGameFile(kept);
    window->resumeKeptGame();
    play(1);
    // The window goes on writing its current game to this path, so a game saved there would soon
    // be overwritten. The save is refused and the game still counts as unsaved.
    EXPECT_FALSE(window->saveGame(kept));
    EXPECT_NE(info().find("the window keeps its current game in that file"), std::string::npos) << info();
    EXPECT_TRUE(window->hasUnsavedWork());
}

TEST_F(GameFiles, AKeptGameThatCannotBeWrittenIsSaidOnceAndTheGameGoesOn) {
    // The kept game's folder is a file: every write fails.
    const std::string blocker = temp.write("not-a-folder", "x");
    window->setKeptGameFile(blocker + "/current.pdn");
    window->resumeKeptGame();
    // A new ply in each round gives a text that differs from the last one, so there is a fresh
    // write to fail each time.
    for (int i = 0; i < 3; ++i) {
        play(1);
        window->noteGameChanged();
        window->finishKeptGame(false);
    }
    // One more call after the last finish, so that a failure still waiting from the third write
    // would be reported and counted too.
    window->noteGameChanged();
    const auto said = std::count_if(window->hints.begin(), window->hints.end(), [](const std::string& h) {
        return h.starts_with("Couldn't keep the current game in ");
    });
    EXPECT_EQ(said, 1);
    EXPECT_EQ(recordLength(engine().game), 3);
    EXPECT_EQ(temp.read("not-a-folder"), "x");
}

TEST_F(GameFiles, TheFileKeysWaitWhileTheirMenuItemsAreGrayed) {
    play(2);
    window->refreshMenuEnables(true);  // as during the computer's move search
    window->onKey(key::N, true);
    window->onKey(key::O, true);
    // The two plies are unsaved, so a key that got through would have asked. No prompt means that
    // both stopped before the question.
    EXPECT_EQ(window->savePrompts, 0);
    EXPECT_EQ(recordLength(engine().game), 2);
    window->refreshMenuEnables(false);
    window->onKey(key::N, true);
    EXPECT_EQ(window->savePrompts, 1);
    // saveAnswer was never set here; the fake window's own answer lets the game go, so the same
    // key that was held back now replaces it.
    EXPECT_EQ(recordLength(engine().game), 0);
}

TEST_F(GameFiles, AFileNamedFromTheCurrentFolderIsRememberedByItsWholePath) {
    temp.write("club.pdn", Tinsley);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(temp.path());
    window->loadGame("club.pdn");
    // Back in the old folder before anything is checked: a path remembered as plain "club.pdn"
    // would no longer lead to the file.
    std::filesystem::current_path(before);
    ASSERT_EQ(window->recentFiles().size(), 1u);
    EXPECT_EQ(window->recentFiles()[0], temp.file("club.pdn"));
    // From another folder the recent entry still opens it.
    window->onCommand(cmd::NewGame);
    window->onCommand(cmd::RecentFirst);
    EXPECT_EQ(recordLength(engine().game), 5);
}
