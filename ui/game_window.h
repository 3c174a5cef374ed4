// The board window's logic apart from the window system: the menu model and
// the command table, the key table, the board's layout and flip, the
// minimal move entry by clicks, and the scene the board painter draws. The
// window glue derives from it, implements the hooks (turning calls from the
// engine thread into queued calls) and forwards the window's events here.
#pragma once

#include "ui/board_painter.h"
#include "ui/game_control.h"
#include "ui/game_list.h"
#include "ui/menus.h"
#include "ui/move_entry.h"

#include <string>

#include <memory>
#include <mutex>

namespace corvane {

// Keys by their virtual-key codes (letters and digits as upper-case ASCII).
namespace key {
enum : int { PageUp = 0x21, PageDown = 0x22, End = 0x23, Home = 0x24, Left = 0x25, Right = 0x27, Z = 'Z' };
}
// Page Up and Page Down step this many plies.
inline constexpr int PliesPerPage = 10;

// What a key does when its condition holds; None otherwise.
enum class KeyCommand {
    None, PreviousPly, NextPly, FirstPly, LastPly, ToggleAnalyze, ShowEval, Go, ClearHash, MoveNow,
    CopyPosition, CopyTranscript, PastePosition, PasteAny, ShowTableEntry,
    BookMinus, BookEven, BookPlus, BookRemove, BookSave, TakeBack, PageBack, PageForward
};
// The arrows always step, and Page Up / Page Down ten plies at a time;
// Home and End too, except during the computer's move search (as the
// panel's "<|" and "|>"); Ctrl+Z takes a move back.
KeyCommand keyCommand(int keyCode, bool ctrl, ComputerSide computerSide, bool searching, bool analyzing);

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
    // Runs a key; returns whether the key is bound.
    bool onKey(int keyCode, bool ctrl);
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
    // adding ".pdn" to a name without an extension.
    void saveGame(const std::string& path);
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
    // The window's own engine; the glue starts it (initEngine).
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

private:
    void putClipboardText(const std::string& text);
    bool getClipboardText(std::string& text, std::size_t limit);
    void resetDrag();
    void bookKey(KeyCommand command);

    void setHint(const std::string& text);

    DragState drag_;
    std::string hint_;
    MenuBar menus_;
    mutable std::mutex geometryLock_;  // the engine thread reads the geometry for animations
    BoardGeometry geometry_;
    std::unique_ptr<Engine> engine_;
    GameControl control_;
};

}  // namespace corvane
