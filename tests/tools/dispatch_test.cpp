#include "tools/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace corvane;

TEST(Dispatch, FirstWordSelectsToolByPrefixInOrder) {
    const struct {
        const char* word;
        ToolEntry tool;
    } cases[] = {
        {"bench", runBench},
        {"benchmark", runBench},
        {"pdncheck", runPdnCheck},
        {"exporttraining", runExportTraining},
        {"selfplay", runSelfplay},
        {"selfplayer", runSelfplay},
        {"rescore", runRescore},
        {"netcheck", runNetCheck},
        {"savenets", runSaveNets},
        {"", nullptr},
        {"benc", nullptr},       // shorter than the name
        {"Bench", nullptr},      // compared exactly, case included
        {"pdn", nullptr},
        {"--help", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(findTool(c.word), c.tool) << c.word;
}

namespace {

struct RunResult {
    int exitCode;
    std::string output;
};

RunResult runProgram(const std::string& arguments) {
    const std::string command = std::string(CORVANE_EXE) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    RunResult result{-1, {}};
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

TEST(Dispatch, ProgramWithoutToolWordListsToolsAndSucceeds) {
    for (const char* args : {"", "hello", "play now"}) {
        const RunResult r = runProgram(args);
        EXPECT_EQ(r.exitCode, 0) << args;
        EXPECT_NE(r.output.find("Corvane Checkers 2.4"), std::string::npos) << args;
        EXPECT_NE(r.output.find("selfplay"), std::string::npos) << args;
    }
}
