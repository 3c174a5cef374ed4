// The board window's logic apart from the window system: the menu model and
// the command table, the key table, the board's layout and flip, the
// minimal move entry by clicks, and the scene the board painter draws. The
// window glue derives from it, implements the hooks (turning calls from the
// engine thread into queued calls) and forwards the window's events here.
#pragma once

#include "ui/board_painter.h"
#include "ui/game_control.h"
#include "ui/game_list.h"
#include "ui/kept_game.h"
#include "ui/menus.h"
#include "ui/move_entry.h"

#include <string>

#include <memory>
#include <mutex>

namespace corvane {

// Keys by their virtual-key codes (letters and digits as upper-case ASCII).
namespace key {
enum : int {
    PageUp = 0x21, PageDown = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Right = 0x27,
    Z = 'Z', N = 'N', O = 'O', Q = 'Q', S = 'S'
};
}
// Page Up and Page Down step this many plies.
inline constexpr int PliesPerPage = 10;

// What a key does when its condition holds; None otherwise.
enum class KeyCommand {
    None, PreviousPly, NextPly, FirstPly, LastPly, ToggleAnalyze, ShowEval, Go, ClearHash, MoveNow,
    CopyPosition, CopyTranscript, PastePosition, PasteAny, ShowTableEntry,
    BookMinus, BookEven, BookPlus, BookRemove, BookSave, TakeBack,
    NewGame, LoadGame, SaveGame, SaveGameAs, Quit, PageBack, PageForward
};
// The arrows always step, and Page Up / Page Down ten plies at a time;
// Home and End too, except during the computer's move search (as the
// panel's "<|" and "|>"); Ctrl+Z takes a move back.
// The desktop's file keys: Ctrl+N, Ctrl+O, Ctrl+S, Ctrl+Shift+S, Ctrl+Q;
// S and Shift+S save the opening book.
KeyCommand keyCommand(int keyCode, bool ctrl, ComputerSide computerSide, bool searching, bool analyzing,
                      bool shift = false);
// The keys that change the opening book or the hash table or write a file
// of the engine's: they work only in Developer mode.
bool isDeveloperKey(KeyCommand command);
// What a developer key says in player mode (once a run).
inline constexpr const char* DeveloperKeyText =
    "That key changes or saves the opening book, or clears the hash table: it works only in Developer mode "
    "(Options > Developer Mode).";

// The program's name in the title bar and in the transcripts it writes.
inline constexpr const char* ProgramTitle = "Corvane Checkers 2.4";
// The most text read from the clipboard for a game, and for a position.
inline constexpr std::size_t ClipboardGameLimit = 16380;
inline constexpr std::size_t ClipboardPositionLimit = 512;
// Game files larger than this are refused rather than read into memory.
inline constexpr long long GameFileLimit = 64ll << 20;

// The transposition table's entry for a position as the T key shows it,
// "No TT Entry for board" when it holds none.
std::string tableEntryText(const TranspositionTable& table, const Position& board);

// A save's file name: ".pdn" added when the name has no extension.
std::string withGameExtension(const std::string& path);

class GameWindow : public WindowHooks {
public:
    explicit GameWindow(unsigned hardwareThreads);
    ~GameWindow() override = default;

    // The window exists: menus in their start state, the settings, a new
    // game, and the engine's report as the panel message.
    void start();

    // Runs a menu command; unknown ids do nothing.
    void onCommand(int id);
    // Runs a key; returns whether the key is bound (a developer key in
    // player mode is bound and does nothing).
    bool onKey(int keyCode, bool ctrl, bool shift = false);
    // The pointer on the board, in client coordinates, with the states of
    // Shift and Alt at the time.
    void onLeftDown(int x, int y, bool shift, bool alt);
    void onRightDown(int x, int y, bool shift, bool alt);
    void onPointerMove(int x, int y, bool leftDown);
    void onLeftUp(int x, int y);
    void onCaptureLost();
    // A click on a cell (button 0 left, 1 right): setup edit, selection,
    // or one landing of the selected piece.
    void squareClicked(int cell, int button, bool shift = false, bool alt = false);
    // The dragged piece let go over target (NoSquare: between candidates).
    void drop(int source, int target);
    // The question of the last click on a square where several moves of the
    // selected piece end (inactive when none is open).
    const PendingChoice& pendingChoice() const { return pending_; }

    // Edit > Set Up Position...: the board editor on the position shown.
    void setUpPosition();
    // The editor's OK with its position.
    enum class SetUpAnswer {
        Started,  // a new game from the position has begun
        Refused,  // the position cannot be played; why says why
        Kept,     // the user kept the game on the board
    };
    SetUpAnswer acceptSetUp(const Position& position, std::string& why);
    const DragState& drag() const { return drag_; }
    // The last one-line reason given for a click that did nothing ("" after
    // a click that did something).
    const std::string& hint() const { return hint_; }
    // Ctrl+Z: back to the last position where the user was to move (two
    // plies when the computer answered, else one).
    void takeBack();
    // Shows the position after the move at movePly (a click in the move list).
    void showMove(int movePly);
    // Square numbers on the board (View > Square Numbers).
    bool squareNumbers = true;

    // The panel's buttons by control id.
    void onPanelCommand(int id);
    // The level dialog's OK with its two fields' texts.
    void applyLevel(const std::string& depthText, const std::string& secondsText);

    // Clipboard and game text.
    void copyPosition();
    void copyTranscript();
    void pastePosition();
    void pasteTranscript();
    void pasteAny();
    void loadGameText(const std::string& text);
    // The game as PDN text with its tags, comments and result (copy, save).
    std::string gameText() const;
    // Files: the save writes a temporary file renamed over the old one,
    // adding ".pdn" to a name without an extension; true when it is there.
    // The game is then saved (no unsaved changes) and Save Game writes
    // that file again without asking.
    bool saveGame(const std::string& path);
    // Save Game (to the file of the last save, else as Save As) and Save
    // Game As (always asks for a name); true when the game was saved.
    bool saveCurrentGame(bool askName);

    // The game has moves, tags, comments or an analysis that no file holds
    // as they are now (a pasted game, one with moves since its load or
    // save, a resumed game that was left so).
    bool hasUnsavedWork() const;
    // Before anything replaces or closes the game: with unsaved work asks
    // "Save changes to this game?" (Save / Discard / Cancel); true when the
    // game may go (saved, discarded, or nothing to lose), false on Cancel or
    // a save that did not happen, and then nothing has changed.
    bool confirmDiscard();
    // The answers to "Save changes to this game?".
    enum class SaveChoice { Save, Discard, Cancel };
    // Whether the last confirmDiscard threw the work away on purpose.
    bool discardedWork() const { return discardedWork_; }

    // Developer mode: the book, hash and book-file keys and the Developer
    // menu. Off: those keys do nothing and say so once.
    void setDeveloperMode(bool on);
    bool developerMode() const { return developerMode_; }

    // The current game kept between runs in file (the glue names
    // current.pdn in the user's data folder; "" keeps nothing), when keep
    // is on (the Options menu's setting).
    void setKeptGameFile(const std::string& file) { keptGameFile_ = file; }
    const std::string& keptGameFile() const { return keptGameFile_; }
    void setKeepCurrentGame(bool keep);
    bool keepCurrentGame() const { return keepCurrentGame_; }
    // At the start: opens the kept game where the player left it, says so,
    // and returns true. A damaged one is moved aside with a message.
    bool resumeKeptGame();
    // Window thread, after anything that may have changed the game: the
    // title, and the kept game written (on the writer's thread) when it
    // changed. Returns whether a new text was handed to the writer.
    bool noteGameChanged();
    // Waits for the kept game's writer; with removal the kept game is
    // removed (the player threw the game away on leaving).
    void finishKeptGame(bool removal);
    // The title bar's text as last composed.
    const std::string& titleText() const { return title_; }

    // Game > Recent Files, newest first.
    const std::vector<std::string>& recentFiles() const { return recentFiles_; }
    void setRecentFiles(std::vector<std::string> files);
    // Loads a game file. A file of several games is indexed and the
    // chooser (chooseGame) picks one; the game opens at its start, its
    // moves ready to step through.
    void loadGame(const std::string& path);
    // Opens one game's text from a file; number is its place in the file
    // (from 1) for the messages, 0 for a file of one game.
    void loadGameFromFile(const std::string& path, std::string_view gameText, int number = 0);
    // New client size; returns whether the geometry changed.
    bool onResize(int width, int height);

    // Window thread: the menu model brought up to date with the settings,
    // and its enabled states.
    void refreshMenus();
    void refreshMenuEnables(bool grayed);
    const MenuBar& menus() const { return menus_; }

    BoardGeometry boardGeometry() const override;
    // The scene of the current state; with a lifted piece for animations.
    BoardScene scene() const;

    GameControl& control() { return control_; }
    // The window's own engine; the glue starts it (startEngine).
    Engine& engine() { return *engine_; }
    int panelHeight = 0;       // set by the glue before the first layout
    int panelBlockWidth = 0;

protected:
    // The glue ends the program (the Exit command).
    virtual void quit() = 0;
    // Window-system services; the defaults serve a window without them.
    virtual void capturePointer() {}
    virtual void releasePointer() {}
    virtual bool holdsPointer() const { return false; }
    // The pointer travel that starts a drag, across and down.
    virtual Point dragDistance() const { return {4, 4}; }
    virtual void focusBoard() {}
    // Puts text on the clipboard; false when it cannot be opened.
    virtual bool writeClipboard(const std::string& text) { (void)text; return false; }
    // Reads the clipboard's text; false when it holds none.
    virtual bool readClipboard(std::string& text) { (void)text; return false; }
    // A file name chosen in a save or open dialog; empty when cancelled.
    virtual std::string chooseGameFile(bool save) { (void)save; return ""; }
    // The game to open from a file of several (an index into games), -1
    // when the choice is cancelled. Without a chooser: the first.
    virtual int chooseGame(const std::string& path, const GameList& games) { (void)path, (void)games; return 0; }
    // Shows the modal level dialog (its OK calls applyLevel).
    virtual void showLevelDialog() {}
    // Shows a one-line hint about the board (the status bar).
    virtual void showHint(const std::string& text) { (void)text; }
    // Shows the board editor on a position (its OK calls acceptSetUp).
    virtual void showBoardEditor(const Position& start) { (void)start; }
    // Asked before board setup replaces the game: the save question when
    // it holds unsaved work (confirmDiscard); false keeps the game.
    virtual bool confirmDiscardGame() { return confirmDiscard(); }
    // One frame of the user's move gliding along its path has been drawn
    // (drawAnimationFrame): the glue shows it and keeps the window alive
    // until the next one. The default only waits.
    virtual void animationPause();
    // "Save changes to this game?"; without a dialog the work is kept and
    // nothing happens (Cancel).
    virtual SaveChoice askSaveChanges() { return SaveChoice::Cancel; }
    // The title bar's text changed.
    virtual void titleChanged(const std::string& title) { (void)title; }

private:
    void putClipboardText(const std::string& text);
    bool getClipboardText(std::string& text, std::size_t limit);
    void resetDrag();
    void bookKey(KeyCommand command);

    void setHint(const std::string& text);
    // A click read by planClick on the selected piece's move.
    void playPlan(const ClickPlan& plan, int cell);
    void ask(const PendingChoice& choice, const Position& board);
    // The whole rest of a move along its landings, animated first.
    void playWholeMove(const LandingCells& path);
    void animateUserMove(const Position& board, int fromCell, const LandingCells& path);
    // After a move entered by the user: panel, game over, the computer's turn.
    void userMoveEntered();

    PendingChoice pending_;
    bool dropping_ = false;  // drop() enters the drag's landings
    // A new game replaces the current one: no file holds it.
    void forgetFile();
    void refuseDeveloperKey();
    void runMenuItem(int id);
    void pasteGame(const std::string& text);
    void openRecentFile(int index);

    DragState drag_;
    std::string hint_;
    MenuBar menus_;
    mutable std::mutex geometryLock_;  // the engine thread reads the geometry for animations
    BoardGeometry geometry_;
    std::unique_ptr<Engine> engine_;
    GameControl control_;

    bool developerMode_ = false;
    bool developerKeyRefused_ = false;  // said once a run
    std::string cleanText_;     // the game's text when a file last held it; "" none
    std::string sourceFile_;    // the file the game came from or went to (the title's)
    std::string saveTarget_;    // the file Save Game writes without asking
    bool discardedWork_ = false;
    std::string title_;
    std::vector<std::string> recentFiles_;
    std::string keptGameFile_;
    bool keepCurrentGame_ = true;
    std::string keptKey_;       // what the kept game last written held
    bool keptGameRead_ = false; // nothing is written over the kept game before it was read
    std::string keptFailure_;   // the last failure of the kept game's writer that was said
    KeptGameWriter keptWriter_;
};

}  // namespace corvane
