// makedtw <folder> [--pieces N] [--threads T]: makes the distance-to-win
// files of every material of up to N pieces (default 6) in folder.
// checkdtw <folder> [--pieces N] [--threads T]: checks such a folder entry
// by entry (the files of up to N pieces; by default every file there).
//
// A stop (Ctrl-C, a terminate signal) ends either run within a second or
// two: it first asks the run to stop at its next safe point, and ends the
// process at once when a second stop comes or the run has not ended 1.5 s
// later (blocked on a slow disk or on its output, say). Either way the
// files finished so far stay: each is renamed into place whole, the one in
// progress is never left under its own name, and the same command goes on
// from there.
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
#include <system_error>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace corvane {
namespace {

std::atomic<bool> stopRequested{false};

#ifdef _WIN32
extern "C" void onStopSignal(int) { stopRequested.store(true); }
#else
// How long a run has to end by itself after a stop.
constexpr long StopGraceNanoseconds = 1'500'000'000;

// Takes the stop signals, which every other thread has blocked: the first
// one asks the run to stop; a second one, or the grace time running out,
// ends the process by that signal, as if it had never been caught.
void watchStopSignals(sigset_t signals) {
    int number = 0;
    if (sigwait(&signals, &number) != 0) return;
    stopRequested.store(true);
    const timespec grace{StopGraceNanoseconds / 1'000'000'000, StopGraceNanoseconds % 1'000'000'000};
    siginfo_t info;
    const int again = sigtimedwait(&signals, &info, &grace);
    if (again > 0) number = again;
    std::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);  // not reached: the default action ends the process
}
#endif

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

// Before any thread is started, so that every thread inherits the mask.
void catchStopSignals() {
#ifdef _WIN32
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
#else
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) == 0) {
        try {
            std::thread(watchStopSignals, signals).detach();
        } catch (const std::system_error&) {
            // No watcher: the signals keep their default action (the run
            // ends at once, the finished files stay).
            pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        }
    }
    // A file size limit then shows as a failed write, like a full disk.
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
