// Program entry: a first word that begins with a tool's name runs that tool
// and its result is the exit code; help and version words answer at once; a
// word that names no tool is refused. No word, or an option of the window's,
// starts the window (or, built without one or with no display to show it
// on, prints the list of tools).
#include "tools/console.h"
#include "tools/tools.h"

#include <csignal>

#if CORVANE_WINDOW
#include "ui/qt/window_main.h"

namespace {

int noDisplay() {
    corvane::attachConsole();
    corvane::printMessage("No display to open the board window on (DISPLAY and WAYLAND_DISPLAY are unset or unusable); "
                          "the console tools still run.\n");
    return corvane::printToolList();
}

}  // namespace
#endif

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A write past the file size limit then fails like one on a full disk,
    // and the writer removes its temporary file and says so, instead of the
    // process being killed in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (const std::optional<int> exitCode = corvane::runCommandLine(argc, argv)) return *exitCode;
#if CORVANE_WINDOW
    return corvane::runWindow(argc, argv, noDisplay);
#else
    return corvane::printToolList();
#endif
}
