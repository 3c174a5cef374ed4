// Starting the board window.
#pragma once

namespace corvane {

// Opens the board window and runs it until it is closed; returns the exit
// code. When no display can be opened (neither DISPLAY nor WAYLAND_DISPLAY
// is set for a platform that needs one, or the platform plugin fails) it
// calls noDisplay with the game file the command line names (null for
// none) and returns its result instead, without Qt's abort.
int runWindow(int argc, char** argv, int (*noDisplay)(const char* file));

}  // namespace corvane
