// The board window's logic apart from the window system: the menu model and
// the command table, the key table, the board's layout and flip, the
// minimal move entry by clicks, and the scene the board painter draws. The
// window glue derives from it, implements the hooks (turning calls from the
// engine thread into queued calls) and forwards the window's events here.
#pragma once

#include "ui/board_painter.h"
#include "ui/game_control.h"
#include "ui/menus.h"

#include <mutex>

namespace corvane {

// Keys by their virtual-key codes (letters and digits as upper-case ASCII).
namespace key {
enum : int { End = 0x23, Home = 0x24, Left = 0x25, Right = 0x27 };
}

// What a key does when its condition holds; None otherwise.
enum class KeyCommand { None, PreviousPly, NextPly, FirstPly, LastPly, ToggleAnalyze, ShowEval, Go, ClearHash, MoveNow };
// The arrows always step; Home and End only when nobody is played by the
// computer and either no search runs or it is an analysis.
KeyCommand keyCommand(int keyCode, bool ctrl, int computerSide, bool searching, bool analyzing);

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
    // A left click on the board at a client point: selects a piece of the
    // side to move, or plays the selected piece to the clicked square.
    void onBoardClick(double x, double y);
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
    int panelHeight = 0;       // set by the glue before the first layout
    int panelBlockWidth = 0;

protected:
    // The glue ends the program (the Exit command).
    virtual void quit() = 0;

private:
    MenuBar menus_;
    mutable std::mutex geometryLock_;  // the engine thread reads the geometry for animations
    BoardGeometry geometry_;
    GameControl control_;
};

}  // namespace corvane
