// The window's settings kept between runs: the level, the board's flip,
// square numbers, the computer's side, the animation, the window's size
// and place, the pane's width, the last folder of the game dialogs, the
// recent game files, Developer mode and whether the current game is kept
// between runs.
// They are read from and written to a store of named text values (the
// glue's is the desktop's settings file); a value that is missing or
// cannot be read falls back to its default, one by one.
#pragma once

#include "board/position.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual std::optional<std::string> value(const std::string& name) const = 0;
    virtual void setValue(const std::string& name, const std::string& value) = 0;
};

struct WindowSettings {
    int depth = 64;             // plies, 2..64
    float seconds = 1.0f;       // per move, 0.01..1e6
    bool flipped = false;
    bool squareNumbers = true;
    bool sidePane = true;
    ComputerSide computerSide = ComputerSide::White;  // stored as its number
    float animation = 0.25f;    // 0, 0.25 or 0.5
    int windowX = -1, windowY = -1;  // -1: where the desktop puts it
    int windowWidth = 0, windowHeight = 0;  // 0: the starting size
    std::string paneSizes;      // the pane's parts' heights, "a,b,c"; "" : their own
    std::string lastFolder;     // "" : the current folder
    std::vector<std::string> recentFiles;  // newest first, at most MaxRecentFiles
    bool developerMode = false; // the book, hash and file keys of the developers
    bool keepCurrentGame = true;  // the game is kept in the user's data folder and resumed
};

inline constexpr std::size_t MaxRecentFiles = 8;
// The recent files with path put first (an earlier place of it dropped),
// cut to MaxRecentFiles.
std::vector<std::string> withRecentFile(std::vector<std::string> files, const std::string& path);

// Reads every setting; each unreadable or out-of-range value keeps its default.
WindowSettings loadSettings(const SettingsStore& store);
void saveSettings(const WindowSettings& settings, SettingsStore& store);

}  // namespace corvane
