// makedtw <folder> [--pieces N] [--threads T]: makes the distance-to-win
// files of every material of up to N pieces (default 6) in folder.
// checkdtw <folder> [--pieces N] [--threads T]: checks such a folder entry
// by entry (the files of up to N pieces; by default every file there).
//
// Interrupting makedtw (Ctrl-C, a terminate signal) stops it at the next
// safe point: the files finished so far stay, the one in progress is never
// left under its own name, and the same command goes on from there.
#include "egdb/dtw.h"
#include "tools/console.h"
#include "tools/tool_args.h"
#include "tools/tools.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace corvane {
namespace {

std::atomic<bool> stopRequested{false};

extern "C" void onStopSignal(int) { stopRequested.store(true); }

struct DtwArguments {
    std::string folder;
    int pieces = 6;
    int threads = 1;
};

// Reads "<folder> [--pieces N] [--threads T]"; prints what is wrong.
bool readDtwArguments(int argc, char** argv, const char* usage, DtwArguments& out) {
    const ToolOption options[] = {
        {"--pieces", &out.pieces, nullptr, 2, 6},
        {"--threads", &out.threads, nullptr, 1, 64},
    };
    const ToolOptionsRead read = readToolOptions(argc, argv, options, [&](std::string_view word) {
        if (!out.folder.empty() || word.empty()) return ToolArguments::Usage;
        out.folder = word;
        return ToolArguments::Ok;
    });
    if (read.status == ToolArguments::BadValue) {
        printMessage("%s takes a number from %d to %d%s%s\n", read.word.c_str(), read.bad->low, read.bad->high,
                     read.valueGiven ? ", not " : "", read.value.c_str());
        return false;
    }
    if (read.status == ToolArguments::UnknownOption) {
        printMessage("unknown option %s\n%s\n", read.word.c_str(), usage);
        return false;
    }
    if (read.status != ToolArguments::Ok || out.folder.empty()) {
        printMessage("%s\n", usage);
        return false;
    }
    return true;
}

DtwRunOptions runOptions(const DtwArguments& arguments) {
    DtwRunOptions options;
    options.folder = arguments.folder;
    options.pieces = arguments.pieces;
    options.threads = arguments.threads;
    options.print = [](const std::string& line) {
        printMessage("%s", line.c_str());
        flushMessages();
    };
    options.stop = &stopRequested;
    return options;
}

void catchStopSignals() {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    // A file size limit then shows as a failed write, like a full disk.
#ifdef SIGXFSZ  // not on Windows
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace

int runMakeDtw(int argc, char** argv) {
    attachConsole();
    DtwArguments arguments;
    if (!readDtwArguments(argc, argv, "usage : makedtw <folder> [--pieces N] [--threads T]", arguments))
        return 1;
    catchStopSignals();
    DtwRunReport report;
    if (!makeDtwFiles(runOptions(arguments), report)) return 1;
    DtwTotals all;
    for (int n = 2; n <= arguments.pieces; ++n) {
        const DtwTotals& t = report.byPieces[n];
        printMessage("%d pieces: %llu positions, %llu wins, %llu losses, %llu draws, %llu no answer, longest win "
                     "%d plies\n",
                     n, static_cast<unsigned long long>(t.positions), static_cast<unsigned long long>(t.wins),
                     static_cast<unsigned long long>(t.losses), static_cast<unsigned long long>(t.draws),
                     static_cast<unsigned long long>(t.unknown), t.longestWin);
        all.positions += t.positions;
    }
    printMessage("Total: %d files made, %d kept, %llu positions, %llu solved in %.1f s (%.0f positions/s)\n",
                 report.filesMade, report.filesKept, static_cast<unsigned long long>(all.positions),
                 static_cast<unsigned long long>(report.solvedPositions), report.seconds,
                 report.seconds > 0 ? double(report.solvedPositions) / report.seconds : 0.0);
    return 0;
}

int runCheckDtw(int argc, char** argv) {
    attachConsole();
    DtwArguments arguments;
    if (!readDtwArguments(argc, argv, "usage : checkdtw <folder> [--pieces N] [--threads T]", arguments)) return 1;
    catchStopSignals();
    DtwCheckReport report;
    return checkDtwFiles(runOptions(arguments), report) ? 0 : 1;
}

}  // namespace corvane
