// The console tools. Each takes the argument vector from the tool word on
// (argv[0] is the word that selected it) and returns the exit code: 0 on
// success, 1 on any failure.
#pragma once

#include <optional>

namespace corvane {

int runBench(int argc, char** argv);
int runPdnCheck(int argc, char** argv);
int runExportTraining(int argc, char** argv);
int runSelfplay(int argc, char** argv);
int runRescore(int argc, char** argv);
int runNetCheck(int argc, char** argv);
int runSaveNets(int argc, char** argv);
int runMatch(int argc, char** argv);
int runMakeBook(int argc, char** argv);
int runMakeDtw(int argc, char** argv);
int runCheckDtw(int argc, char** argv);
int runAnalyse(int argc, char** argv);

// The tool whose name begins the word, in dispatch order, or nullptr.
using ToolEntry = int (*)(int argc, char** argv);
ToolEntry findTool(const char* word);

// Prints the program's name and its tools (the run without a tool word when
// the program is built without its window).
int printToolList();

// The program's usage and its tools ("corvane --help"); returns 0.
int printHelp();
// The version, the built-in nets' name and the vector code ("corvane
// --version"); returns 0.
int printVersion();

// The exit code of a first word that names no tool.
inline constexpr int UnknownToolExit = 2;

// Runs what the command line's first word asks for, and returns its exit
// code: a tool (or its usage, with --help or -h after it), the program's
// usage (--help, -h, help), its version (--version), or "unknown tool" with
// the list for a word that names none. Returns nothing when the window
// should open: no words, a first word that is another option, or a game
// file for the window to open (a name ending in ".pdn", or any existing file
// no tool's name claims).
std::optional<int> runCommandLine(int argc, char** argv);

}  // namespace corvane
