// What the window's command line asks for, read before the window system
// starts: the platform named by "-platform NAME" (or "--platform NAME", as
// Qt takes it; Qt ignores "-platform=NAME", and so does this), and the game
// file to open, the first word that is neither an option nor the value of
// one of the window system's options ("-style fusion games.pdn").
#pragma once

#include <string>

namespace corvane {

struct WindowArguments {
    std::string platform;  // "" : none named
    std::string file;      // "" : none named
};

WindowArguments readWindowArguments(int argc, const char* const* argv);

// Whether the window needs a display named by the environment (DISPLAY or
// WAYLAND_DISPLAY): the platform named on the command line, else the one
// in QT_QPA_PLATFORM (environmentPlatform, null when unset), is none, or
// X11 (xcb) or Wayland. Another platform (offscreen, vnc, eglfs...) draws
// without one.
bool needsDisplay(const WindowArguments& arguments, const char* environmentPlatform);

}  // namespace corvane
