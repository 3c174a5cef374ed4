// The window's menus as data: the command ids, the menu bar with its
// captions, separators and the popups built at creation, the values behind
// the generated ids, and the rules that set the captions, check marks and
// enabled states. The window glue mirrors this model onto its menu widgets.
#pragma once

#include "board/position.h"

#include <string>
#include <vector>

namespace corvane {

// Command ids of the menu items (the text after a tab in a caption is the
// key that does the same).
namespace cmd {
enum : int {
    Exit = 40001,
    NewGame = 40002,
    FlipBoard = 40003,
    ComputerOff = 40009,
    ClearHash = 40010,
    SaveGame = 40011,
    LoadGame = 40012,
    PositionEdit = 40019,
    PastePosition = 40022,
    CopyPosition = 40023,
    UserLevel = 40024,
    CopyTranscript = 40028,
    PasteTranscript = 40029,
    PlaysBlack = 40030,
    PlaysWhite = 40031,
    MoveNow = 40032,
    AnimationOff = 40038,
    AnimationQuarter = 40039,
    AnimationHalf = 40040,
    Analyze = 40042,
    SaveGameAs = 40050,
    DeveloperMode = 40051,    // Options: the developers' keys and menu on or off
    KeepCurrentGame = 40052,  // Options: the current game kept between runs
    SetUpPosition = 40053,    // Edit: the board editor
    RecentFirst = 40060,      // Game > Recent Files: up to 8 files (40060-40067, kept free)
    RecentClear = 40070,
    DepthFirst = 41000,   // 13 depth items
    TimeFirst = 41100,    // 10 time items
    HashFirst = 41200,    // 9 hash sizes
    ThreadsFirst = 41300, // up to 12 thread counts
    ShowEval = 50000,
};
}  // namespace cmd

// The value of each generated item, indexed by id minus its popup's first id.
inline constexpr int depthItemValues[13] = {2, 4, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 64};
inline constexpr float timeItemValues[10] = {0.05f, 0.1f, 0.2f, 0.5f, 1.0f, 2.0f, 3.0f, 5.0f, 10.0f, 30.0f};
inline constexpr int hashItemValues[9] = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
inline constexpr int threadItemValues[12] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64};
inline constexpr float animationItemValues[3] = {0.0f, 0.25f, 0.5f};

// What a generated id sets; kind None for every other id.
struct CommandValue {
    enum Kind { None, Depth, Time, Hash, Threads } kind;
    double value;
};
CommandValue commandValue(int id);

// One entry of a menu: a command (id > 0), a separator, or a popup
// (id 0 and items in popup).
struct MenuItem {
    std::string caption;
    int id = 0;
    bool separator = false;
    bool checked = false;
    bool enabled = true;
    std::vector<MenuItem> popup;
    // The standard key that runs the item, in the desktop's notation
    // ("Ctrl+N"); "" for none. The caption's "\t(x)" keys are the window's
    // own key table.
    std::string shortcut = {};
    bool visible = true;
};

struct Menu {
    std::string caption;
    std::vector<MenuItem> items;
    bool visible = true;
};

using MenuBar = std::vector<Menu>;

// The whole menu bar as the window shows it after creation: the fixed menus,
// the Depth, Time, Threads and Hash popups inserted into the Computer menu
// (Threads lists the counts up to hardwareThreads; below 2 only "1"), and
// "Show &Eval\t(e)" first in the Developer menu.
MenuBar buildMenuBar(unsigned hardwareThreads);

// The settings the menus show.
struct MenuSettings {
    int depthSetting;
    float timeSetting;
    bool analyzeMode;
    ComputerSide computerSide;
    int hashMB;
    int threadCount;
    float animSeconds;
    bool developerMode = false;
    bool keepCurrentGame = false;
};

// Sets the popups' captions with the current values and every check mark.
void updateMenus(MenuBar& bar, const MenuSettings& settings);
// Grays (or enables) the items that change the game or the position, and
// does the opposite to "&Move Now \t(m)": the state during a move search.
void setMenuEnables(MenuBar& bar, bool grayed);

// Game > Recent Files: one item per file, newest first, numbered and
// named by the file's name; the list's Clear item is enabled when it holds
// any.
void setRecentFiles(MenuBar& bar, const std::vector<std::string>& files);
// Whether an id is one of the Recent Files items, and which (from 0).
int recentFileIndex(int id);

// The item with the id anywhere in the bar, or nullptr.
MenuItem* findMenuItem(MenuBar& bar, int id);
const MenuItem* findMenuItem(const MenuBar& bar, int id);
// The Computer-menu entry whose popup holds the id, or nullptr.
MenuItem* popupHolding(MenuBar& bar, int id);
const MenuItem* popupHolding(const MenuBar& bar, int id);

}  // namespace corvane
