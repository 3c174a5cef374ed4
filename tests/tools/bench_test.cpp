// The bench tool run as a program: its rows, determinism, threads and
// argument handling.
#include "tests/tools/tool_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tooltest::RunResult;
using tooltest::TempFolder;

RunResult run(const std::string& arguments, const std::string& folder = ".") {
    return tooltest::runProgram(arguments, folder);
}

// The table rows: the 19 lines that start with a position number.
std::vector<std::string> rows(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        int k = 0;
        if (std::sscanf(line.c_str(), "%3d", &k) == 1 && line.size() > 40) lines.push_back(line);
    }
    return lines;
}

// The node count and everything after the time columns of a row.
std::string withoutTimes(const std::string& row) {
    std::istringstream in(row);
    std::string k, nodes, ms, speed;
    in >> k >> nodes >> ms >> speed;
    std::string rest;
    std::getline(in, rest);
    return k + " " + nodes + rest;
}

}  // namespace

TEST(Bench, OneThreadRunsAreReproducible) {
    const RunResult first = run("bench 6 16");
    const RunResult second = run("bench 6 16");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_NE(first.output.find("Corvane Checkers 2.4 bench : depth 6, hash 16 MB, 19 positions\n"), std::string::npos)
        << first.output;
    EXPECT_NE(first.output.find("  #       nodes    time(ms)    kN/s   depth   eval  best move\n"), std::string::npos);
    EXPECT_NE(first.output.find("\nNodes searched : "), std::string::npos);
    EXPECT_EQ(first.output.find("Helper threads"), std::string::npos);
    const auto a = rows(first.output);
    const auto b = rows(second.output);
    ASSERT_EQ(a.size(), 19u) << first.output;
    ASSERT_EQ(b.size(), 19u);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(withoutTimes(a[i]), withoutTimes(b[i]));
}

TEST(Bench, DepthIsClampedAndOtherNumbersAreRefused) {
    // depth 0 becomes 1.
    const RunResult r = run("benchmark 0 +16");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("bench : depth 1, hash 16 MB, 19 positions\n"), std::string::npos) << r.output;
    for (const std::string& row : rows(r.output)) EXPECT_NE(row.find("    1/"), std::string::npos) << row;
    // Numbers that are not whole numbers of the int range, a hash below
    // 1 MB and a fourth number are refused before anything runs.
    for (const char* arguments : {"bench abc", "bench 4294967297 4294967298", "bench 5x", "bench 1 0",
                                  "bench 1 16 2 4", "bench 1 x 3", "bench ''"}) {
        const RunResult refused = run(arguments);
        EXPECT_EQ(refused.exitCode, 1) << arguments;
        EXPECT_EQ(refused.output, "usage : bench [depth [hashMB [threads]]]\n") << arguments;
    }
}

TEST(Bench, HelperThreadsAddTheirLine) {
    const RunResult r = run("bench 8 16 2");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find(", 2 threads (nodes : the main thread's)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Search threads : 2\n"), std::string::npos);
    EXPECT_NE(r.output.find("Helper threads : "), std::string::npos);
    EXPECT_EQ(rows(r.output).size(), 19u);
}

TEST(Bench, ReportShowsTheParameterFileOnlyWhenThereIsOne) {
    TempFolder folder("bench");
    const RunResult plain = run("bench 1 1", folder.path());
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_NE(plain.output.find("Database : 4-piece Win/Loss/Draw (built in)\n"), std::string::npos) << plain.output;
    // Without a book in the folder, the one the build put beside the program.
    std::error_code noBook;
    const auto bookBytes =
        std::filesystem::file_size(std::filesystem::path(CORVANE_EXE).parent_path() / "opening.cvb", noBook);
    const std::string bookLine = "Opening Book : " + std::to_string(noBook ? 0 : bookBytes / 10) + " positions\n";
    EXPECT_NE(plain.output.find(bookLine), std::string::npos) << plain.output;
    EXPECT_NE(plain.output.find("Neural Nets : 9 (built in)\n"), std::string::npos);
    EXPECT_EQ(plain.output.find("Search params"), std::string::npos);

    folder.write("search_params.txt", "lmrDivisor 100 # fewer reductions\nthreads 2.9\n");
    const RunResult tuned = run("bench 1 1", folder.path());
    ASSERT_EQ(tuned.exitCode, 0) << tuned.output;
    // The values as stored: 2.9 threads are 2.
    EXPECT_NE(tuned.output.find("Search params : lmrDivisor 100, threads 2\n"), std::string::npos) << tuned.output;

    folder.write("search_params.txt", "# nothing here\nunknownKey 5\n");
    const RunResult empty = run("bench 1 1", folder.path());
    EXPECT_NE(empty.output.find("Search params : defaults\n"), std::string::npos) << empty.output;
}

TEST(Bench, SearchBuffersThatCannotBeAllocatedStopTheRun) {
    // Aligned blocks of half a megabyte or more fail after the given number:
    // a search thread's buffers (its evaluation cache alone is half a
    // megabyte) cannot be had, first the main thread's, then a helper's. The sanitizer
    // runtime need not come first in the library list for this.
    const struct {
        const char* arguments;
        int servedBeforeFailing;
    } cases[] = {{"bench 1 1", 0}, {"bench 1 1 2", 1}, {"selfplay out.pdn --games 1 --depth 1", 0}};
    for (const auto& c : cases) {
        TempFolder folder("buffers");
        const std::string environment = std::string("LD_PRELOAD=") + FAILING_ALLOC +
                                        " ASAN_OPTIONS=verify_asan_link_order=0:allocator_may_return_null=1"
                                        " CORVANE_FAIL_ALIGNED_FROM=524288 CORVANE_FAIL_ALIGNED_AFTER=" +
                                        std::to_string(c.servedBeforeFailing);
        const RunResult r = tooltest::runProgram(c.arguments, folder.path(), environment);
        EXPECT_EQ(r.exitCode, 1) << c.arguments << "\n" << r.output;
        EXPECT_EQ(r.output, "Could not allocate the search thread buffers\n") << c.arguments;
    }
}

TEST(Bench, TableThatCannotBeAllocatedStopsTheRun) {
    const RunResult r = run("bench 1 999999999");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "Could not allocate a 999999999 MB hash table\n");
}
