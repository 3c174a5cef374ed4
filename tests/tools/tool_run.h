// Running the program as a tool in a folder of its own, for the tool tests.
#pragma once

#include "tests/support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tooltest {

struct RunResult {
    int exitCode;
    std::string output;
};

// Runs the program with the arguments (shell words) in folder; standard
// output and standard error together. environment is put before the
// program's name (VAR=value words).
inline RunResult runProgram(const std::string& arguments, const std::string& folder,
                            const std::string& environment = "") {
    const std::string command = "cd '" + folder + "' && " + environment + " " + std::string(CORVANE_EXE) + " " +
                                arguments + " 2>&1 </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    RunResult result{-1, {}};
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Runs the program as runProgram does, under a file size limit of the
// given number of the shell's ulimit blocks (the program ignores the limit's
// signal, so its writes past the limit fail as on a full disk).
inline RunResult runProgramWithFileLimit(const std::string& arguments, const std::string& folder, int blocks) {
    return runProgram(arguments, folder, "ulimit -f " + std::to_string(blocks) + " &&");
}

using corvane::test::TempFolder;

// An argument vector for the tools' argument readers.
inline std::vector<const char*> words(std::initializer_list<const char*> list) {
    return std::vector<const char*>(list);
}

// The value of a tag in a game text ("" when absent).
inline std::string tagValue(std::string_view game, const std::string& tag) {
    const std::string open = "[" + tag + " \"";
    const std::size_t at = game.find(open);
    if (at == std::string_view::npos) return {};
    const std::size_t from = at + open.size();
    return std::string(game.substr(from, game.find('"', from) - from));
}

// The number of times needle occurs in text.
inline int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

// The first line of text that begins with prefix, without its line feed, or
// an empty text.
inline std::string lineStartingWith(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return line;
    return {};
}

}  // namespace tooltest
