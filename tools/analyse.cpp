// analyse <out.pdn> <in.pdn> [more] [options]: searches every position of
// every game (at a depth, 12 unless told, or a time per position), marks
// the moves that lost ground against the engine's choice and writes each
// game with its tags, its own comments and one analysis comment per move
// (search/analysis.h has the comment's form). With --part I N it takes the
// I-th of N consecutive slices of the games, so that parts run apart (on a
// cluster: training/analyse.py) and put together in order equal one
// run over all.
#include "tools/analyse.h"

#include "base/file.h"
#include "pdn/game_document.h"
#include "pdn/pdn_read.h"
#include "search/analysis.h"
#include "search/clock.h"
#include "search/engine.h"
#include "search/helpers.h"
#include "search/startup.h"
#include "tools/console.h"
#include "tools/program_version.h"
#include "tools/tool_engine.h"
#include "tools/tool_files.h"
#include "tools/tools.h"

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#ifndef _WIN32
// Turns the command line into checked options, then either hands the whole job to a Python driver
// in a child process or does it here. In this process the inputs are loaded and cut into games
// first, the requested slice is chosen, and one engine and one game record serve the games in
// turn. A game's text is read, analysed, annotated and written before the next begins. The output
// is committed after the last one, so an earlier failure returns 1 without reaching the commit.
extern char** environ;
#endif

namespace corvane {

namespace {

// The most processes of a local cluster.
constexpr int MaxClusterWorkers = 256;

}  // namespace

AnalyseArguments parseAnalyseArguments(int argc, const char* const* argv) {
    AnalyseArguments result;
    AnalyseOptions& o = result.options;
    bool haveOutput = false;
    const ToolOption options[] = {
        depthOption(o.depth),
        timeOption(o.seconds),
        {"--threads", &o.threads, nullptr, 1, MaxThreads},
        partOption(o.part, o.partCount),
        hashOption(o.hashMB),
        {"--scheduler", &o.scheduler},
        {"--cluster", &o.clusterWorkers, nullptr, 1, MaxClusterWorkers},
    };
    const std::optional<ToolOptionsRead> read = readOutputThenInputs(argc, argv, options, result, haveOutput);
    if (!read) return result;
    refuseDepthWithTime(result, *read);
    refuseBadPart(result, o.part, o.partCount);
    if (o.clusterWorkers > 0 && !o.scheduler.empty())
        refuseWith(result, "--cluster and --scheduler can't be given together");
    if ((o.clusterWorkers > 0 || !o.scheduler.empty()) && o.partCount > 1)
        refuseWith(result, "--part can't be given with --cluster or --scheduler (the cluster makes its own parts)");
    const bool acceptable = result.status == ToolArguments::Ok && haveOutput && !o.inputs.empty();
    if (!acceptable) result.status = ToolArguments::Usage;
    return result;
}

std::vector<std::string> clusterCommand(const AnalyseOptions& o, const std::string& python, const std::string& driver,
                                        const std::string& executable) {
    std::vector<std::string> words = {python, driver, o.output};
    words.insert(words.end(), o.inputs.begin(), o.inputs.end());
    // The longest text %.17g makes is 24 characters and the ending zero, so 32 is enough.
    char number[32];
    if (o.seconds > 0) {
        // Seventeen significant digits bring back exactly the same double when read: 0.1 goes out
        // as 0.10000000000000001.
        std::snprintf(number, sizeof number, "%.17g", o.seconds);
        words.insert(words.end(), {"--time", number});
    } else {
        words.insert(words.end(), {"--depth", std::to_string(o.depth)});
    }
    words.insert(words.end(), {"--threads", std::to_string(o.threads), "--hash", std::to_string(o.hashMB)});
    // runOnCluster is entered only with a scheduler or a worker count above 0, so without a
    // scheduler the count is a real one.
    if (!o.scheduler.empty())
        words.insert(words.end(), {"--scheduler", o.scheduler});
    else
        words.insert(words.end(), {"--workers", std::to_string(o.clusterWorkers)});
    words.insert(words.end(), {"--corvane", executable});
    return words;
}

namespace {

// Runs the Dask driver and returns its exit code. The Python is
// $CORVANE_PYTHON, else the system's (whose Dask is Debian's); the driver
// $CORVANE_ANALYSE_DRIVER, else the one in the source tree the program was
// built from.
int runOnCluster(const AnalyseOptions& o) {
#ifdef _WIN32
    (void)o;
    printMessage("analyse runs on a Dask cluster only on Linux\n");
    return 1;
#else
    const char* pythonVariable = std::getenv("CORVANE_PYTHON");
    const char* driverVariable = std::getenv("CORVANE_ANALYSE_DRIVER");
    const std::string python = pythonVariable && *pythonVariable ? pythonVariable : "/usr/bin/python3";
    const std::string driver =
        driverVariable && *driverVariable ? driverVariable : std::string(CORVANE_SOURCE_DIR) + "/training/analyse.py";
    std::error_code error;
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || !std::filesystem::exists(driver)) {
        printMessage("Can't find the cluster driver %s (set CORVANE_ANALYSE_DRIVER)\n", driver.c_str());
        return 1;
    }
    // The driver is a module of the training package: the folder that holds
    // the package goes first on PYTHONPATH, so that its imports resolve.
    const std::string packageRoot = std::filesystem::absolute(driver, error).parent_path().parent_path().string();
    const char* pythonPath = std::getenv("PYTHONPATH");
    const std::string searchPath = pythonPath && *pythonPath ? packageRoot + ":" + pythonPath : packageRoot;
    setenv("PYTHONPATH", searchPath.c_str(), 1);
    const std::vector<std::string> words = clusterCommand(o, python, driver, executable);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    flushMessages();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        printMessage("Can't run %s\n", python.c_str());
        return 1;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
#endif
}

// The games of every input (the parts are slices of all their games), each
// with what the reader found wrong with it.
struct AnalyseInputs {
    std::vector<std::string> texts;
    std::vector<std::string_view> games;
    std::vector<PdnFault> faults;
    PdnSkips skips;
};

// Reads every input; false when one cannot be read (said).
bool readAnalyseInputs(const std::vector<std::string>& files, AnalyseInputs& inputs) {
    inputs.texts.resize(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!readToolInput(files[i], inputs.texts[i])) return false;
        for (const std::string_view game : splitPdnGames(inputs.texts[i])) inputs.games.push_back(game);
    }
    inputs.faults.resize(inputs.games.size());
    const auto scratch = std::make_unique<GameRecord>();
    for (std::size_t g = 0; g < inputs.games.size(); ++g)
        if ((inputs.faults[g] = readGameOfFile(*scratch, inputs.games[g])) != PdnFault::None)
            inputs.skips.add(inputs.faults[g]);
    return true;
}

// The output's folder must take a file before the cluster starts.
int startCluster(const AnalyseOptions& o) {
    AtomicFile probe;
    if (!openToolOutput(probe, o.output)) return 1;
    probe.discard();
    return runOnCluster(o);
}

// The counts of the summary line.
struct AnalyseTally {
    long long analysed = 0, positions = 0, dubious = 0, blunders = 0;
    PdnSkips skips;
};

// Analyses one game and writes it, annotated, to out; false when the
// analysis stopped or the output could not be written (said).
bool analyseOne(Engine& engine, const AnalyseOptions& o, std::string_view gameText, long long g, AtomicFile& out,
                AnalyseTally& tally) {
    const auto record = std::make_unique<GameRecord>();
    std::vector<PlyAnalysis> results;
    static_cast<void>(readGameOfFile(*record, gameText));
    GameDocument document = readGameDocument(gameText, *record);
    const int length = recordLength(*record);
    // Each game starts from an empty table, so that a game's analysis
    // does not depend on the games before it (nor on the part it is in).
    engine.tt.clearWritten();
    engine.setPosition(record->start, true);
    if (!analyseGame(engine, *record, length, AnalysisLimits{o.depth, o.seconds}, results, nullptr)) {
        printMessage("game %lld : the analysis stopped\n", g + 1);
        return false;
    }
    const std::vector<MoveAnnotation> annotations = annotateGame(*record, length, results);
    for (const MoveAnnotation& a : annotations) {
        tally.dubious += a.mark == MoveMark::Dubious;
        tally.blunders += a.mark == MoveMark::Blunder;
    }
    annotateDocument(document, *record, annotations);
    if (!out.write(writeGameText(document, *record, ProgramTitle) + "\r\n\r\n")) {
        refuseFailedWrite(out, o.output);
        return false;
    }
    ++tally.analysed;
    tally.positions += length + 1;
    return true;
}

}  // namespace

int runAnalyse(int argc, char** argv) {
    const auto arguments = acceptedArguments(argc, argv, parseAnalyseArguments, AnalyseUsage);
    if (!arguments) return 1;
    const AnalyseOptions& o = arguments->options;
    // The output, the inputs and their games are checked before anything
    // runs, on a cluster too: a missing folder or inputs without a game to
    // analyse are said at once, in the user's names, not after every part
    // has run.
    AnalyseInputs inputs;
    if (!outputAndInputsUsable(o.output, o.inputs) || !readAnalyseInputs(o.inputs, inputs)) return 1;
    // Inputs without a game that can be analysed would replace the output
    // with nothing. A part whose own games are all skipped is still written:
    // another part has the games.
    const long long gameCount = static_cast<long long>(inputs.games.size());
    if (gameCount == inputs.skips.total()) {
        printMessage("%s\n", noUsableGamesMessage(gameCount, inputs.skips, o.output).c_str());
        return 1;
    }
    if (!o.scheduler.empty() || o.clusterWorkers > 0) return startCluster(o);

    const std::unique_ptr<Engine> owned = makeToolEngine("", o.hashMB);
    if (!owned) return 1;
    Engine& engine = *owned;
    // A thread count in the search parameters file comes before --threads.
    if (engine.params.threads <= 0 && !engine.setThreads(o.threads)) {
        printMessage("%s", SearchBuffersMessage);
        return 1;
    }
    trackTableWrites(engine);
    AtomicFile out;
    if (!openToolOutput(out, o.output)) return 1;
    const GameSlice slice = gameSlice(gameCount, o.part, o.partCount);
    const char* const threads = o.threads == 1 ? "" : "s";
    if (o.seconds > 0)
        printMessage("%s analyse : %g s per position, games %lld-%lld of %lld, %d thread%s\n", ProgramTitle,
                     o.seconds, slice.first + 1, slice.end, gameCount, o.threads, threads);
    else
        printMessage("%s analyse : depth %d, games %lld-%lld of %lld, %d thread%s\n", ProgramTitle, o.depth,
                     slice.first + 1, slice.end, gameCount, o.threads, threads);
    flushMessages();

    const i64 startNs = nowNs();
    AnalyseTally tally;
    for (long long g = slice.first; g < slice.end; ++g) {
        const PdnFault fault = inputs.faults[static_cast<std::size_t>(g)];
        if (fault != PdnFault::None) {
            tally.skips.add(fault);
            printMessage("game %lld %s : skipped\n", g + 1, pdnFaultClause(fault));
            continue;
        }
        if (!analyseOne(engine, o, inputs.games[static_cast<std::size_t>(g)], g, out, tally)) return 1;
    }
    if (!commitToolOutput(out, o.output)) return 1;
    const double seconds = std::max(static_cast<double>(nowNs() - startNs) / 1e9, 0.001);
    printMessage("done : %lld games  %s  %lld positions  %lld ?  %lld ??  %.1f s\n", tally.analysed,
                 skippedText(tally.skips).c_str(), tally.positions, tally.dubious, tally.blunders, seconds);
    flushMessages();
    return 0;
}

}  // namespace corvane
