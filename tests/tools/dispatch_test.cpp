#include "tests/tools/tool_run.h"
#include "nn/simd.h"
#include "tools/program_version.h"
#include "tools/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

using namespace corvane;

// A tool is chosen when its name is a prefix of the word, so "selfplayer" still selects selfplay,
// but a word shorter than the name does not match.
TEST(Dispatch, FirstWordSelectsToolByPrefixInOrder) {
    const struct {
        const char* word;
        // Null when the word selects no tool.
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
        {"analyse", runAnalyse},
        {"analysed", runAnalyse},
        {"analyze", nullptr},
        {"make", nullptr},
        {"", nullptr},
        {"benc", nullptr},       // shorter than the name
        {"Bench", nullptr},      // compared exactly, case included
        {"pdn", nullptr},
        {"--help", nullptr},
    };
    // Only the function pointers are compared; no tool is run here.
    for (const auto& c : cases) EXPECT_EQ(findTool(c.word), c.tool) << c.word;
}


// Changes the test process's own environment, which the started programs inherit because no
// environment is passed to these runs. The three variables stay unset for the tests that follow.
TEST(Dispatch, ProgramWithoutToolWordListsToolsAndSucceeds) {
    // No display: a program with its window says so in one line and lists
    // the tools like a program built without one.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
    // "-style fusion" stands for options meant for the window: words that start with a dash this
    // way must not be refused as unknown tools.
    for (const char* args : {"", "-style fusion"}) {
        const tooltest::RunResult r = tooltest::runProgram(args, ".");
        EXPECT_EQ(r.exitCode, 0) << args;
        EXPECT_NE(r.output.find("Corvane Checkers 2.4"), std::string::npos) << args;
        EXPECT_NE(r.output.find("selfplay"), std::string::npos) << args;
#if CORVANE_WINDOW
        // Comparing find with 0 asks for the output to begin with the text, so nothing may be
        // printed ahead of the message.
        EXPECT_EQ(r.output.find("No display to open the board window on"), 0u) << args;
#endif
    }
    // A display that cannot be opened ends the same way, not in Qt's abort.
#if CORVANE_WINDOW
    setenv("DISPLAY", ":97", 1);
    const tooltest::RunResult r = tooltest::runProgram("", ".");
    // Unset right after the run, before the checks, so that the bad display does not leak into
    // later tests.
    unsetenv("DISPLAY");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output.find("No display to open the board window on"), 0u) << r.output;
    EXPECT_NE(r.output.find("savenets"), std::string::npos);
#endif
}

namespace {

// Every tool, with arguments that make it print its usage line and fail.
struct ToolCase {
    // The full tool name, used both to run it and to find it in the help list.
    const char* word;
    // An empty string runs the tool with its name alone, which is already wrong for a tool that
    // needs arguments.
    const char* wrongArguments;
};
// bench is the one entry with a real wrong word: its numbers are all optional, so "bench" alone
// would start a benchmark. A new tool needs an entry here, or the tests that loop over this table
// won't cover it.
constexpr ToolCase toolCases[] = {
    {"bench", "x"},           {"pdncheck", ""},         {"exporttraining", ""}, {"selfplay", ""},
    {"rescore", ""},          {"netcheck", ""},         {"savenets", ""},       {"match", ""},
    {"makebook", ""},         {"makedtw", ""},          {"checkdtw", ""},       {"analyse", ""},
};

// An unusable display: a run that tried to open the window would say that
// it has none.
const std::string BadDisplay = "DISPLAY=:97 WAYLAND_DISPLAY= QT_QPA_PLATFORM=";

}  // namespace

// Help must be answered before the window or a tool is tried, hence the unusable display and the
// empty folder.
TEST(CommandLine, HelpWordsPrintUsageAndEveryToolWithoutTheDisplay) {
    tooltest::TempFolder folder("help");
    for (const char* word : {"--help", "-h", "help"}) {
        const tooltest::RunResult r = tooltest::runProgram(word, folder.path(), BadDisplay);
        EXPECT_EQ(r.exitCode, 0) << word;
        EXPECT_EQ(r.output.find("Corvane Checkers 2.4\n\nusage : corvane "), 0u) << word << "\n" << r.output;
        EXPECT_EQ(r.output.find("No display"), std::string::npos) << word;
        // The two leading spaces and the trailing space make the search match a whole name in the
        // list, not part of a longer word.
        for (const ToolCase& c : toolCases)
            EXPECT_NE(r.output.find(std::string("  corvane ") + c.word + " "), std::string::npos) << word << " " << c.word;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "bench.txt or another file was written";
}

// The expected level comes from the macros this test is compiled with, so it holds only when test
// and program are built with the same vector flags. AVX-512 is tested first because such a build
// defines __AVX2__ too. The running level is detected on the machine and may differ from the built
// one.
TEST(CommandLine, VersionNamesTheNetsAndTheVectorLevel) {
    const tooltest::RunResult r = tooltest::runProgram("--version", ".", BadDisplay);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, std::string("Corvane Checkers 2.4\nNets : ") + BuiltinNetsName +
                            " (built in)\nVector level : built for " +
#if defined(__AVX512F__)
                            "avx512"
#elif defined(__AVX2__)
                            "avx2"
#else
                            "sse2"
#endif
                            + ", running " + simdLevelName(detectedSimdLevel()) + " kernels\n");
    // An empty name would satisfy the comparison above, since both sides would hold it.
    EXPECT_STRNE(BuiltinNetsName, "");
}

// The usage line isn't spelled out here. It is taken from the refused run and then required of the
// help forms, so the two texts can't drift apart.
TEST(CommandLine, EveryToolPrintsTheUsageLineItRefusesWrongArgumentsWith) {
    tooltest::TempFolder folder("toolhelp");
    for (const ToolCase& c : toolCases) {
        const tooltest::RunResult wrong =
            tooltest::runProgram(std::string(c.word) + " " + c.wrongArguments, folder.path(), BadDisplay);
        EXPECT_EQ(wrong.exitCode, 1) << c.word << "\n" << wrong.output;
        const std::string usage = tooltest::lineStartingWith(wrong.output, "usage : ");
        // Stops on an empty line, as otherwise a tool that prints no usage in either case would
        // pass the comparison below.
        ASSERT_NE(usage, "") << c.word << "\n" << wrong.output;
        const std::string forms[] = {std::string(c.word) + " --help", std::string(c.word) + " -h",
                                     std::string("help ") + c.word};
        // With "--help" or "-h" the tool's name comes first; with "help" it comes second. The
        // three forms must succeed, where the wrong arguments gave exit code 1.
        for (const std::string& form : forms) {
            const tooltest::RunResult help = tooltest::runProgram(form, folder.path(), BadDisplay);
            EXPECT_EQ(help.exitCode, 0) << form;
            EXPECT_EQ(tooltest::lineStartingWith(help.output, "usage : "), usage) << form << "\n" << help.output;
            EXPECT_EQ(help.output.find(std::string("corvane ") + c.word + " "), 0u) << form << "\n" << help.output;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "a tool ran instead of printing its usage";
}

TEST(CommandLine, AWordThatNamesNoToolIsRefusedWithTheList) {
    const struct {
        const char* arguments;
        const char* word;
    } cases[] = {{"hello", "hello"}, {"play now", "play"}, {"benc 3", "benc"}, {"Bench", "Bench"}, {"'' --help", ""},
                 // help about a tool that does not exist is refused the same way
                 {"help nosuch", "nosuch"}, {"help hello world", "hello"}};
    for (const auto& c : cases) {
        const tooltest::RunResult r = tooltest::runProgram(c.arguments, ".", BadDisplay);
        EXPECT_EQ(r.exitCode, UnknownToolExit) << c.arguments;
        EXPECT_EQ(r.output.find(std::string("unknown tool \"") + c.word + "\"\n"), 0u) << r.output;
        EXPECT_NE(r.output.find("  corvane selfplay "), std::string::npos) << c.arguments;
        EXPECT_EQ(r.output.find("No display"), std::string::npos) << c.arguments;
    }
}

TEST(CommandLine, AGameFileNamedFirstGoesToTheWindow) {
    // Without a display the window's path ends in its one-line message that
    // names the file it could not open, and fails; the point is also that
    // no tool runs and no "unknown tool" is printed.
    tooltest::TempFolder folder("gamefile");
    std::FILE* notes = std::fopen((folder.path() / "notes.txt").c_str(), "w");
    ASSERT_NE(notes, nullptr);
    std::fclose(notes);
    const struct {
        const char* arguments;
        bool window;
    } cases[] = {
        {"match_games.pdn", true},   // begins with a tool's name, still a game file
        {"selfplay.PDN", true},
        {"missing.pdn", true},       // the window says it can't read it
        {"notes.txt", true},         // an existing file no tool claims
        {"absent.txt", false},
    };
    for (const auto& c : cases) {
        const tooltest::RunResult r = tooltest::runProgram(c.arguments, folder.path(), BadDisplay);
        if (c.window) {
            EXPECT_EQ(r.exitCode, 1) << c.arguments << "\n" << r.output;
#if CORVANE_WINDOW
            EXPECT_EQ(r.output.find("No display to open the board window on"), 0u) << c.arguments << "\n" << r.output;
#endif
            EXPECT_NE(r.output.find(std::string(", so ") + c.arguments + " was not opened.\n"), std::string::npos)
                << r.output;
            EXPECT_EQ(r.output.find("  corvane selfplay"), std::string::npos) << "no tool list: " << r.output;
        } else {
            EXPECT_EQ(r.exitCode, UnknownToolExit) << c.arguments << "\n" << r.output;
        }
    }
    // Only the file the test made is there: no tool wrote anything.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(CommandLine, AReportThatCannotBeWrittenIsAFailure) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Standard output on a full disk: each run says so on standard error and
    // fails; a run that failed already keeps its own exit code.
    const struct {
        const char* arguments;
        int exitCode;
    } cases[] = {{"--version", 1}, {"--help", 1}, {"bench 1 1", 1}, {"pdncheck missing.pdn", 1},
                 {"nosuchtool", UnknownToolExit}};
    for (const auto& c : cases) {
        const std::string command = std::string(CORVANE_EXE) + " " + c.arguments + " 2>&1 >/dev/full </dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string errors;
        char buffer[512];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) errors.append(buffer, n);
        const int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status)) << c.arguments;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.arguments;
        EXPECT_EQ(errors, "corvane: can't write the output (No space left on device)\n") << c.arguments;
    }
    // The same runs to a working output succeed as before.
    EXPECT_EQ(tooltest::runProgram("--version", ".").exitCode, 0);
}

namespace {

// Runs the program in folder with standard output closed, in a session of
// its own (no controlling terminal: no console at all, as from a desktop
// launcher); returns its exit code and what it wrote on standard error.
tooltest::RunResult runWithoutConsole(const std::string& arguments, const std::string& folder) {
    const std::string command = "cd '" + folder + "' && setsid -w " + std::string(CORVANE_EXE) + " " + arguments +
                                " 2>&1 >&- </dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    tooltest::RunResult result{-1, {}};
    if (!pipe) return result;
    char buffer[512];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

// With no console the report goes to bench.txt through the program's file
// writer: after what the file held, never over an input or an output of the
// command, and never opened before the tool's own files are read.
TEST(CommandLine, WithoutAConsoleTheReportIsAddedToBenchTxtAndNoFileOfTheCommandIsTouched) {
    if (std::system("command -v setsid >/dev/null 2>&1") != 0) GTEST_SKIP() << "no setsid";
    const std::string game = "[Event \"x\"]\n1. 11-15 23-19 1-0\n";
    const struct {
        const char* arguments;
        const char* benchBefore;  // null: no bench.txt
        int exitCode;
        bool reportAdded;  // bench.txt = what it held + the report
    } cases[] = {
        {"pdncheck g.pdn", nullptr, 0, true},
        {"pdncheck g.pdn", "the user's notes\n", 0, true},
        {"--version", "the user's notes\n", 0, true},
        // bench.txt is the tool's input or output: left alone, the run fails.
        {"pdncheck bench.txt", "GAME", 1, false},
        {"pdncheck ./bench.txt", "GAME", 1, false},
        // bench.txt is the output: the tool writes it, the report does not.
        {"savenets bench.txt", "old nets", 1, false},
    };
    for (const auto& c : cases) {
        tooltest::TempFolder folder("nobench");
        folder.write("g.pdn", game);
        const std::string before = c.benchBefore == nullptr               ? ""
                                   : std::string(c.benchBefore) == "GAME" ? game
                                                                          : c.benchBefore;
        if (c.benchBefore) folder.write("bench.txt", before);
        const tooltest::RunResult r = runWithoutConsole(c.arguments, folder.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << "\n" << r.output;
        const std::string after = folder.read("bench.txt");
        if (c.reportAdded) {
            EXPECT_EQ(after.rfind(before, 0), 0u) << c.arguments << "\n" << after;
            EXPECT_GT(after.size(), before.size()) << c.arguments;
            EXPECT_NE(after.find(std::string(c.arguments) == "--version" ? "Corvane Checkers 2.4" : "1 games read"),
                      std::string::npos)
                << after;
            EXPECT_EQ(r.output, "") << c.arguments;
        } else {
            if (std::string(c.arguments).rfind("savenets", 0) == 0) {
                EXPECT_EQ(after.size(), 278454u) << c.arguments;  // the nets, and nothing after them
            } else {
                EXPECT_EQ(after, before) << c.arguments;
            }
            EXPECT_NE(r.output.find("bench.txt is one of the command's files"), std::string::npos) << r.output;
        }
        EXPECT_EQ(folder.read("g.pdn"), game);
        // Nothing else is left: the files the test wrote and bench.txt.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2) << c.arguments;
    }
}
