#include "tests/tools/tool_run.h"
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


TEST(Dispatch, ProgramWithoutToolWordListsToolsAndSucceeds) {
    for (const char* args : {"", "hello", "play now"}) {
        const tooltest::RunResult r = tooltest::runProgram(args, ".");
        EXPECT_EQ(r.exitCode, 0) << args;
        EXPECT_NE(r.output.find("Corvane Checkers 2.4"), std::string::npos) << args;
        EXPECT_NE(r.output.find("selfplay"), std::string::npos) << args;
    }
}
