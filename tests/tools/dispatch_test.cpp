#include "tests/tools/tool_run.h"
#include "tools/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
        {"makedtw", runMakeDtw},
        {"checkdtw", runCheckDtw},
        {"make", nullptr},
        {"", nullptr},
        {"benc", nullptr},       // shorter than the name
        {"Bench", nullptr},      // compared exactly, case included
        {"pdn", nullptr},
        {"--help", nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(findTool(c.word), c.tool) << c.word;
}


TEST(Dispatch, ProgramWithoutToolWordListsToolsAndSucceeds) {
    // No display: a program with its window says so in one line and lists
    // the tools like a program built without one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    for (const char* args : {"", "hello", "play now"}) {
        const tooltest::RunResult r = tooltest::runProgram(args, ".");
        EXPECT_EQ(r.exitCode, 0) << args;
        EXPECT_NE(r.output.find("Corvane Checkers 2.4"), std::string::npos) << args;
        EXPECT_NE(r.output.find("selfplay"), std::string::npos) << args;
#if CORVANE_WINDOW
        EXPECT_EQ(r.output.find("No display to open the board window on"), 0u) << args;
#endif
    }
    // A display that cannot be opened ends the same way, not in Qt's abort.
#if CORVANE_WINDOW
    setenv("DISPLAY", ":97", 1);
    const tooltest::RunResult r = tooltest::runProgram("", ".");
    unsetenv("DISPLAY");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output.find("No display to open the board window on"), 0u) << r.output;
    EXPECT_NE(r.output.find("savenets"), std::string::npos);
#endif
}
