// makedtw and checkdtw as a user runs them: their arguments, folders that
// cannot be used, a disk that fills up, and checking a set made here.
#include "tests/tools/tool_run.h"

#include "egdb/dtw.h"
#include "egdb/trice.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// What a table file that is not a regular file does to either tool: it is
// named and refused without being opened (opening a FIFO waits for a writer
// for ever). timeout only guards the test against a run that would hang.
TEST(DtwTools, FilesThatAreNotRegularFilesAreRefusedUnopened) {
    TempFolder folder("dtwfifo");
    tooltest::RunResult r = runProgram("makedtw d --pieces 2", folder.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string table = folder.file("d/db_02_(0K1C_0K1C)");
    const std::string sums = folder.file("d/makedtw.sums");
    const std::string sumsText = folder.read("d/makedtw.sums");
    struct Case {
        const char* what;
        const char* arguments;
        bool tableIsFifo;  // else the checksum list is replaced
        bool folderInstead;
        const char* message;
    };
    const Case cases[] = {
        {"table FIFO, checkdtw", "checkdtw d", true, false,
         "d/db_02_(0K1C_0K1C) is not a regular file (a pipe or a device)"},
        {"table FIFO, makedtw", "makedtw d --pieces 2", true, false,
         "d/db_02_(0K1C_0K1C) is in the way: it is not a regular file (a pipe or a device)"},
        {"table folder, checkdtw", "checkdtw d", true, true, "d/db_02_(0K1C_0K1C) is a folder, not a file"},
        {"table folder, makedtw", "makedtw d --pieces 2", true, true,
         "d/db_02_(0K1C_0K1C) is in the way: it is a folder"},
        {"list FIFO, checkdtw", "checkdtw d", false, false, "d/makedtw.sums is not a regular file"},
        {"list FIFO, makedtw", "makedtw d --pieces 2", false, false,
         "Cannot use d/makedtw.sums: d/makedtw.sums is not a regular file"},
        {"list folder, checkdtw", "checkdtw d", false, true,
         "d/makedtw.sums is a folder, not makedtw's checksum list"},
        {"list folder, makedtw", "makedtw d --pieces 2", false, true,
         "Cannot use d/makedtw.sums: d/makedtw.sums is a folder, not makedtw's checksum list"},
    };
    const std::string made = folder.read("d/db_02_(0K1C_0K1C)");
    for (const Case& c : cases) {
        const std::string& target = c.tableIsFifo ? table : sums;
        std::filesystem::remove_all(target);
        if (c.folderInstead)
            ASSERT_TRUE(std::filesystem::create_directory(target)) << c.what;
        else
            ASSERT_EQ(mkfifo(target.c_str(), 0600), 0) << c.what;
        r = runProgram(c.arguments, folder.path(), "timeout 60");
        EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
        std::filesystem::remove_all(target);
        folder.write(c.tableIsFifo ? "d/db_02_(0K1C_0K1C)" : "d/makedtw.sums", c.tableIsFifo ? made : sumsText);
    }
    r = runProgram("checkdtw d", folder.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

// checkdtw holds the checksum list to the engine's rules: a list that is
// edited, emptied or cut short fails the check (the values alone would
// pass), and one that is missing is said to be.
TEST(DtwTools, CheckReadsTheChecksumList) {
    TempFolder folder("dtwlist");
    tooltest::RunResult r = runProgram("makedtw d --pieces 2", folder.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string sums = folder.read("d/makedtw.sums");
    ASSERT_EQ(sums.rfind("db_02_(0K1C_0K1C) 760 ", 0), 0u) << sums;
    std::string edited = sums;
    const std::size_t digit = sums.find('\n') - 1;
    edited[digit] = sums[digit] == '0' ? '1' : '0';
    const struct {
        const char* what;
        std::string list;  // the list's bytes; "-" for no list
        int exitCode;
        std::string message;
        const char* problems;  // the end of the last line, when the check fails
    } cases[] = {
        {"edited", edited, 1, "d/db_02_(0K1C_0K1C) does not match its checksum in d/makedtw.sums", "1 problem"},
        {"emptied", "", 1, "d/db_02_(0K1C_0K1C) is not in d/makedtw.sums (no makedtw run finished it)",
         "4 problems"},
        {"cut short", sums.substr(0, sums.size() / 2), 1, "is not in d/makedtw.sums (no makedtw run finished it)",
         "2 problems"},
        {"deleted", "-", 0, "No d/makedtw.sums beside the files: they are checked by their values only", ""},
        {"whole", sums, 0, "Checked 3488 entries of 4 files (up to 2 pieces)", ""},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(folder.file("d/makedtw.sums"));
        if (c.list != "-") folder.write("d/makedtw.sums", c.list);
        r = runProgram("checkdtw d", folder.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << ": " << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ": " << r.output;
        if (c.exitCode != 0) {
            EXPECT_NE(r.output.find(std::string("0 disagreements; ") + c.problems +
                                    " with d/makedtw.sums (the engine does not use such a set)\n"),
                      std::string::npos)
                << c.what << ": " << r.output;
        }
    }
}

// A stand-in for the 81 files of the 6-piece set: every file of its size,
// sparse, with a draw in its first entry unless zeros (files made to their
// size and never written); one left out when skip names it.
void writeStandInSet(const std::string& folder, int skip = -1, bool zeros = false) {
    std::filesystem::create_directories(folder);
    for (int k = 0; k < corvane::TriceFileCount; ++k) {
        if (k == skip) continue;
        const corvane::TriceLayout& layout = corvane::triceLayout(k);
        const std::string path = folder + "/" + layout.fileName;
        std::ofstream file(path, std::ios::binary);
        if (!zeros) file << static_cast<char>(corvane::DtwDraw);
        file.close();
        std::filesystem::resize_file(path, layout.size);
    }
}

// --db takes the program's own distance-to-win folder as well as a driver's
// database, and says in words why a folder will not do.
TEST(DtwTools, DbOptionTakesTheDistanceToWinSet) {
    TempFolder folder("dtwdb");
    writeStandInSet(folder.file("db"));
    writeStandInSet(folder.file("short"), corvane::TriceFileCount - 1);
    writeStandInSet(folder.file("zeros"), -1, true);
    std::filesystem::create_directory(folder.file("empty"));
    folder.write("in.pdn", "[Event \"t\"]\n[Result \"*\"]\n1. 11-15 23-19 *\n");
    const struct {
        const char* folderName;
        int exitCode;
        const char* message;  // for a refused folder
    } cases[] = {
        {"db", 0, ""},
        {"short", 1,
         "Could not open the endgame database in short (distance-to-win files not used : short/db_06_(3K0C_3K0C) "
         "is missing)\n"},
        {"empty", 1,
         "Could not open the endgame database in empty (no endgame database there: neither the 81 distance-to-win "
         "files"},
        {"zeros", 1,
         "Could not open the endgame database in zeros (distance-to-win files not used : zeros/db_02_(0K1C_0K1C) "
         "holds only zeros at its start (a file made to its size but never written; makedtw writes the set and its "
         "checksum list makedtw.sums))\n"},
        {"in.pdn", 1, "Could not open the endgame database in in.pdn (it is not a folder)\n"},
        {"nowhere", 1, "Could not open the endgame database in nowhere (no such folder)\n"},
    };
    for (const auto& c : cases) {
        const tooltest::RunResult r =
            runProgram(std::string("rescore out.pdn in.pdn --depth 1 --hash 1 --db ") + c.folderName, folder.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << c.folderName << ": " << r.output;
        if (c.exitCode != 0) {
            EXPECT_EQ(r.output.rfind(c.message, 0), 0u) << c.folderName << ": " << r.output;
            EXPECT_EQ(r.output.find("Initializing"), std::string::npos) << r.output;
        }
    }
}

// The program run with its standard output and error on a pipe: either the
// test reads it, or the pipe is full before the run starts, so that the
// run's first line blocks it.
class RunningTool {
public:
    RunningTool(const std::string& folder, const std::vector<std::string>& arguments, bool blockedOutput) {
        int fds[2];
        if (pipe(fds) != 0) return;
        read_ = fds[0];
        if (blockedOutput) {
            fcntl(fds[1], F_SETFL, O_NONBLOCK);
            const std::string chunk(4096, 'x');
            while (write(fds[1], chunk.data(), chunk.size()) > 0) {
            }
            fcntl(fds[1], F_SETFL, 0);
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            if (chdir(folder.c_str()) != 0) _exit(127);
            std::vector<char*> argv{const_cast<char*>(CORVANE_EXE)};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(CORVANE_EXE, argv.data());
            _exit(127);
        }
        close(fds[1]);
    }
    ~RunningTool() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (read_ >= 0) close(read_);
    }

    // Reads the output until it holds text; false when the run ends first.
    bool waitFor(const std::string& text) {
        while (output_.find(text) == std::string::npos)
            if (!readSome(-1)) return false;
        return true;
    }

    // Waits for the end (a guard of a minute against a run that never
    // ends), reading the output unless it is to stay blocked; the wait
    // status, or -1 when it was still running.
    int waitForEnd(bool readOutput) {
        for (int k = 0; k < 600; ++k) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return status;
            }
            if (!readOutput || !readSome(100)) usleep(100'000);
        }
        return -1;
    }

    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }

private:
    bool readSome(int milliseconds) {
        pollfd p{read_, POLLIN, 0};
        if (poll(&p, 1, milliseconds) <= 0) return milliseconds >= 0;
        char buffer[4096];
        const ssize_t n = read(read_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int read_ = -1;
    bool ended_ = false;
    std::string output_;
};

// Every stop signal ends makedtw and checkdtw, a run blocked on its output
// too, and the files finished before the stop stay: the next run keeps
// them all and checks them.
TEST(DtwTools, StopSignalsEndTheRunAndKeepFinishedFiles) {
    TempFolder folder("dtwstop");
    tooltest::RunResult r = runProgram("makedtw d --pieces 4 --threads 2", folder.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        const char* running;  // the output line that shows the run at work
        int signal;
        bool twice;    // a second signal right after the first
        bool blocked;  // the output is a full pipe: the run cannot go on
    } cases[] = {
        {"makedtw, SIGINT", {"makedtw", "d", "--pieces", "5", "--threads", "2"}, "db_05_", SIGINT, false, false},
        {"makedtw, SIGTERM", {"makedtw", "d", "--pieces", "5"}, "db_05_", SIGTERM, false, false},
        {"makedtw, SIGINT twice", {"makedtw", "d", "--pieces", "5"}, "db_05_", SIGINT, true, false},
        {"makedtw blocked, SIGTERM", {"makedtw", "d", "--pieces", "5"}, nullptr, SIGTERM, false, true},
        {"makedtw blocked, SIGINT", {"makedtw", "d", "--pieces", "5"}, nullptr, SIGINT, false, true},
        {"checkdtw, SIGINT", {"checkdtw", "d", "--pieces", "4", "--threads", "2"}, "db_03_", SIGINT, false, false},
        {"checkdtw, SIGTERM", {"checkdtw", "d", "--pieces", "4"}, "db_03_", SIGTERM, false, false},
        {"checkdtw blocked, SIGTERM", {"checkdtw", "d", "--pieces", "4"}, nullptr, SIGTERM, false, true},
    };
    for (const auto& c : cases) {
        RunningTool run(folder.path().string(), c.arguments, c.blocked);
        ASSERT_GT(run.pid(), 0) << c.what;
        if (c.running) {
            ASSERT_TRUE(run.waitFor(c.running)) << c.what << ": " << run.output();
        } else {
            usleep(300'000);  // time to reach the blocked write; the stop must work either way
        }
        kill(run.pid(), c.signal);
        if (c.twice) kill(run.pid(), c.signal);
        const int status = run.waitForEnd(!c.blocked);
        ASSERT_NE(status, -1) << c.what << ": still running a minute after the stop";
        if (c.blocked) {
            // Nothing it printed could get out: it was ended by the signal.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what;
        } else if (WIFEXITED(status)) {
            // It stopped at a safe point and said so.
            EXPECT_EQ(WEXITSTATUS(status), 1) << c.what;
            EXPECT_NE(run.output().find("Interrupted."), std::string::npos) << c.what << ": " << run.output();
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what;
        }
        // The 41 files of up to 4 pieces are all there and whole.
        r = runProgram("makedtw d --pieces 4", folder.path());
        EXPECT_EQ(r.exitCode, 0) << c.what << ": " << r.output;
        EXPECT_NE(r.output.find("Total: 0 files made, 41 kept"), std::string::npos) << c.what << ": " << r.output;
    }
    r = runProgram("checkdtw d --pieces 4 --threads 2", folder.path());
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const auto& entry : std::filesystem::directory_iterator(folder.file("d")))
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
}

}  // namespace
