// The console tools. Each takes the argument vector from the tool word on
// (argv[0] is the word that selected it) and returns the exit code: 0 on
// success, 1 on any failure.
#pragma once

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

// The tool whose name begins the word, in dispatch order, or nullptr.
using ToolEntry = int (*)(int argc, char** argv);
ToolEntry findTool(const char* word);

// Prints the program's name and its tools (the run without a tool word when
// the program is built without its window).
int printToolList();

}  // namespace corvane
