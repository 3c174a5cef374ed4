// Program entry: a first word that begins with a tool's name runs that tool
// and its result is the exit code; help and version words answer at once; a
// word that names no tool is refused. No word, or an option of the window's,
// starts the window (or, built without one or with no display to show it
// on, prints the list of tools).
#include "tools/console.h"
#include "tools/tools.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#if CORVANE_WINDOW
#include "ui/qt/window_main.h"

namespace {

// Without a file to open, the run is a look at what the program is: the
// one line and the tools, a success. A game file that was asked for and
// could not be opened is a failure.
int noDisplay(const char* file) {
    corvane::attachConsole();
    if (file) {
        corvane::printMessage("No display to open the board window on (DISPLAY and WAYLAND_DISPLAY are unset or "
                              "unusable), so %s was not opened.\n",
                              file);
        return 1;
    }
    corvane::printMessage("No display to open the board window on (DISPLAY and WAYLAND_DISPLAY are unset or unusable); "
                          "the console tools still run.\n");
    return corvane::printToolList();
}

}  // namespace
#else
#include "ui/window_args.h"
#endif

namespace {

// A tool's report that could not be written (standard output on a full disk
// or past a file size limit) is a failure like any other write error: a
// script must not take the run for a success. The message goes to standard
// error, the only place left to say it.
int finishOutput(int exitCode) {
    const int error = corvane::messageError();
    if (error == 0) return exitCode;
    std::fprintf(stderr, "corvane: can't write the output%s%s%s\n", error > 0 ? " (" : "",
                 error > 0 ? std::strerror(error) : "", error > 0 ? ")" : "");
    return exitCode == 0 ? 1 : exitCode;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // A write past the file size limit then fails like one on a full disk,
    // and the writer removes its temporary file and says so, instead of the
    // process being killed in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    if (const std::optional<int> exitCode = corvane::runCommandLine(argc, argv)) return finishOutput(*exitCode);
#if CORVANE_WINDOW
    return corvane::runWindow(argc, argv, noDisplay);
#else
    const corvane::WindowArguments arguments = corvane::readWindowArguments(argc, argv);
    if (!arguments.file.empty()) {
        corvane::attachConsole();
        corvane::printMessage("This build of the program has no board window, so %s was not opened.\n",
                              arguments.file.c_str());
        return finishOutput(1);
    }
    return finishOutput(corvane::printToolList());
#endif
}
