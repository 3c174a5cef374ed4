// makedtw and checkdtw as a user runs them: their arguments, folders that
// cannot be used, a disk that fills up, and checking a set made here.
#include "tests/tools/tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using tooltest::runProgram;
using tooltest::TempFolder;

TEST(DtwTools, BadArgumentsAreRefused) {
    TempFolder folder("dtwargs");
    folder.write("a_file", "not a folder");
    const struct {
        const char* arguments;
        const char* message;
    } cases[] = {
        {"makedtw", "usage : makedtw <folder> [--pieces N] [--threads T]"},
        {"makedtw out --pieces 1", "--pieces takes a number from 2 to 6, not 1"},
        {"makedtw out --pieces 7", "--pieces takes a number from 2 to 6, not 7"},
        {"makedtw out --pieces 4x", "--pieces takes a number from 2 to 6, not 4x"},
        {"makedtw out --pieces", "--pieces takes a number from 2 to 6"},
        {"makedtw out --threads 0", "--threads takes a number from 1 to 64, not 0"},
        {"makedtw out --fast", "unknown option --fast"},
        {"makedtw out other", "usage : makedtw"},
        {"makedtw a_file --pieces 2", "Cannot create the folder a_file"},
        {"makedtw /proc/corvane_dtw/out --pieces 2", "Cannot create the folder /proc/corvane_dtw/out"},
        {"checkdtw", "usage : checkdtw <folder> [--pieces N] [--threads T]"},
        {"checkdtw out --threads x", "--threads takes a number from 1 to 64, not x"},
        {"checkdtw no_such_folder", "no_such_folder is not a folder"},
        {"checkdtw .", "No distance-to-win files in ."},
    };
    for (const auto& c : cases) {
        const tooltest::RunResult r = runProgram(c.arguments, folder.path());
        EXPECT_EQ(r.exitCode, 1) << c.arguments;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << ": " << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("out")));
    EXPECT_EQ(folder.read("a_file"), "not a folder");
}

// A write that fails (a file size limit stands in for a full disk) stops the
// run with a message; every file left under its own name is complete and
// recorded, and the next run with room finishes the set.
TEST(DtwTools, FullDiskLeavesOnlyCompleteFiles) {
    TempFolder folder("dtwfull");
    // 64 blocks of at least 512 bytes: the 3-piece files fit, the 4-piece ones do not.
    tooltest::RunResult r = runProgram("makedtw out --pieces 4", folder.path(), "ulimit -f 64;");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("(File too large)"), std::string::npos) << r.output;
    const std::string manifest = folder.read("out/makedtw.sums");
    int complete = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("out"))) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
        if (name.rfind("db_", 0) != 0) continue;
        ++complete;
        EXPECT_NE(manifest.find(name + " " + std::to_string(entry.file_size()) + " "), std::string::npos) << name;
    }
    EXPECT_GE(complete, 16);
    EXPECT_LT(complete, 41);

    r = runProgram("makedtw out --pieces 3", folder.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Total: 0 files made, 16 kept"), std::string::npos) << r.output;

    r = runProgram("checkdtw out --threads 2", folder.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // 3,488 two-piece and 196,032 three-piece entries.
    EXPECT_NE(r.output.find("Checked 199520 entries of 16 files (up to 3 pieces)"), std::string::npos) << r.output;
}

// A run that fails to write its checksum list after making a file (the
// file size limit lets the table through but not the longer list) leaves
// a state the next run goes on from.
TEST(DtwTools, ResumesAfterTheChecksumListFailedToWrite) {
    TempFolder folder("dtwsums");
    tooltest::RunResult r = runProgram("makedtw mf --pieces 4", folder.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string made = folder.read("mf/db_02_(0K1C_0K1C)");
    ASSERT_GT(made.size(), 0u);
    std::filesystem::remove(folder.file("mf/db_02_(0K1C_0K1C)"));
    std::string sums = folder.read("mf/makedtw.sums");
    const std::size_t line = sums.find("db_02_(0K1C_0K1C)");
    ASSERT_NE(line, std::string::npos);
    sums.erase(line, sums.find('\n', line) + 1 - line);
    folder.write("mf/makedtw.sums", sums);
    // ulimit counts blocks of 512 bytes in the shell that runs the program.
    ASSERT_GT(sums.size(), 1024u);
    ASSERT_LT(made.size(), 1024u);

    r = runProgram("makedtw mf --pieces 4", folder.path(), "ulimit -f 2;");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("Cannot write mf/makedtw.sums (File too large)"), std::string::npos) << r.output;
    r = runProgram("makedtw mf --pieces 4", folder.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(folder.read("mf/db_02_(0K1C_0K1C)"), made);
    r = runProgram("checkdtw mf", folder.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("mf")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
}

TEST(DtwTools, CheckFindsAChangedByte) {
    TempFolder folder("dtwcheck");
    tooltest::RunResult r = runProgram("makedtw out --pieces 2 --threads 2", folder.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("2 pieces: 3488 positions"), std::string::npos) << r.output;
    r = runProgram("checkdtw out", folder.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Checked 3488 entries of 4 files (up to 2 pieces)"), std::string::npos) << r.output;

    // Entry 0 of a king against a king: a draw made a win in one.
    const std::string path = folder.file("out/db_02_(1K0C_1K0C)");
    std::string bytes = folder.read("out/db_02_(1K0C_1K0C)");
    ASSERT_EQ(bytes.size(), 992u);
    bytes[0] = static_cast<char>(bytes[0] == 1 ? 3 : 1);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    r = runProgram("checkdtw out", folder.path());
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("db_02_(1K0C_1K0C) entry 0 "), std::string::npos) << r.output;
}

}  // namespace
