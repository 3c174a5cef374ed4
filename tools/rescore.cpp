// rescore <out.pdn> <in.pdn> [more] [options]: replays the games of PDN
// files, searches again every position whose piece count lies in a chosen
// range and whose side to move has no capture, and writes the games in the
// self-play format with the new evaluations (the evaluations of the other
// moves are carried over from the input). The work splits over processes
// with --part I N: each takes the games whose running index modulo N is I.
#include "board/movegen.h"
#include "base/file.h"
#include "pdn/pdn_read.h"
#include "pdn/pdn_write.h"
#include "search/driver.h"
#include "search/engine.h"
#include "search/evaluate.h"
#include "tools/console.h"
#include "tools/program_version.h"
#include "tools/selfplay.h"
#include "tools/tool_engine.h"
#include "tools/tool_files.h"
#include "tools/tools.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

namespace corvane {

RescoreArguments parseRescoreArguments(int argc, const char* const* argv) {
    RescoreArguments result;
    RescoreOptions& o = result.options;
    bool haveOutput = false;
    // Every number is read strictly; one that is not refuses the arguments.
    const ToolOption options[] = {
        depthOption(o.depth),
        timeOption(o.seconds),
        {"--pieces", &o.piecesMin, &o.piecesMax, 0, 24, 0, 0, true},
        partOption(o.part, o.partCount),
        dbOption(o.dbFolder),
        hashOption(o.hashMB),
        {"--eval-stats", &o.evalStats},
    };
    const std::optional<ToolOptionsRead> read = readOutputThenInputs(argc, argv, options, result, haveOutput);
    if (!read) return result;
    refuseDepthWithTime(result, *read);
    refuseBadPart(result, o.part, o.partCount);
    refuseLongDbFolder(result, o.dbFolder);
    const bool acceptable = result.status == ToolArguments::Ok && haveOutput && !o.inputs.empty();
    if (!acceptable) result.status = ToolArguments::Usage;
    return result;
}

namespace {

// The games' Event suffix: "rescored 6-24 pieces at depth 12" or "... at 0.5s".
std::string rescoreEvent(const RescoreOptions& o) {
    char text[64];
    if (o.seconds > 0)
        std::snprintf(text, sizeof text, "rescored %d-%d pieces at %gs", o.piecesMin, o.piecesMax, o.seconds);
    else
        std::snprintf(text, sizeof text, "rescored %d-%d pieces at depth %d", o.piecesMin, o.piecesMax, o.depth);
    return text;
}

// Replays a game into entries: the positions in the piece range whose side
// to move has no capture are searched again, the other moves keep the
// game's evaluations. Returns how many were searched.
long long rescoreGame(Engine& engine, const RescoreOptions& o, const GameRecord& record,
                      std::vector<PdnMoveEntry>& entries) {
    long long searched = 0;
    engine.tt.clearWritten();
    engine.setPosition(record.start, true);
    entries.clear();
    Position board = record.start;
    for (int i = 0; i < record.ply; ++i) {
        const Move move = record.moves[i];
        PdnMoveEntry entry{move, 0, 0, 0, 0};
        if (record.evals[i] != NoEval) entry = {move, 1, record.evals[i], 0, 0};
        const int pieces = board.blackCount + board.whiteCount;
        if (pieces >= o.piecesMin && pieces <= o.piecesMax && capturers(board, board.sideToMove) == 0) {
            const ToolSearchResult result = searchForTool(engine, board, o.depth, o.seconds);
            entry = {move, 1, result.score, result.depth, result.selDepth};
            ++searched;
        }
        makeMove(board, move);
        engine.game.append(move, entry.hasEval ? entry.evaluation : NoEval);
        entries.push_back(entry);
    }
    return searched;
}

// Inputs without a game to rescore would replace the output with nothing;
// false (said) when they have none. A part with no game of its own is
// still written: the parts are put together afterwards, and another part
// has the games. seen holds the games this run read.
bool inputsHaveGames(const RescoreOptions& o, const InputGames& seen) {
    const InputGames all = o.partCount == 1 ? seen : countInputGames(o.inputs);
    if (all.usable() > 0) return true;
    printMessage("%s\n", noUsableGamesMessage(all.games, all.skips, o.output).c_str());
    flushMessages();
    return false;
}

}  // namespace

int runRescore(int argc, char** argv) {
    const auto arguments = acceptedArguments(argc, argv, parseRescoreArguments, RescoreUsage);
    if (!arguments) return 1;
    const RescoreOptions& o = arguments->options;
    if (!outputAndInputsUsable(o.output, o.inputs)) return 1;
    const std::unique_ptr<Engine> owned = makeToolEngine(o.dbFolder, o.hashMB);
    if (!owned) return 1;
    Engine& engine = *owned;
    trackTableWrites(engine);
    // The games replace the output only once every input has been rescored.
    AtomicFile out;
    if (!openToolOutput(out, o.output)) return 1;

    const std::string eventText = rescoreEvent(o);
    printMessage("%s rescore : %s, part %d of %d, %s\n", ProgramTitle, eventText.c_str(), o.part, o.partCount,
                 o.dbFolder.empty() ? "corvane's own database" : o.dbFolder.c_str());
    flushMessages();
    if (o.evalStats) engine.startEvalStatistics();
    const i64 startNs = nowNs();
    const auto perSecond = [&](long long n) {
        return static_cast<double>(n) / std::max(static_cast<double>(nowNs() - startNs) / 1e9, 0.001);
    };

    long long gameIndex = 0;  // over all games of all files, processed or not
    long long processed = 0, rescored = 0;
    PdnSkips skips;
    const auto record = std::make_unique<GameRecord>();
    std::vector<PdnMoveEntry> entries;
    std::string text;
    for (const std::string& input : o.inputs) {
        if (!readToolInput(input, text)) return 1;
        for (const std::string_view gameText : splitPdnGames(text)) {
            const long long x = gameIndex++;
            if (x % o.partCount != o.part) continue;
            float result = -1.0f;  // stays below 0 for a game without a result ("*")
            if (const PdnFault fault = readGameOfFile(*record, gameText, &result, text); fault != PdnFault::None) {
                skips.add(fault);
                continue;
            }
            rescored += rescoreGame(engine, o, *record, entries);
            if (!writeSelfplayGame(out.get(), static_cast<int>(x + 1), eventText, entries, record->start, 0,
                                   resultText(resultOfLabel(result)), "rescored", ProgramTitle))
                return refuseFailedWrite(out, o.output);
            if (++processed % 500 != 0) continue;
            if (std::fflush(out.get()) != 0) return refuseFailedWrite(out, o.output);
            printMessage("%lld games  %lld positions rescored  %.0f positions/s\n", processed, rescored,
                         perSecond(rescored));
            flushMessages();
        }
    }
    if (processed == 0 && !inputsHaveGames(o, InputGames{gameIndex, skips})) return 1;
    if (!commitToolOutput(out, o.output)) return 1;
    printMessage("done : %lld games  %s  %lld positions rescored  %.0f positions/s\n", processed,
                 skippedText(skips).c_str(), rescored, perSecond(rescored));
    if (o.evalStats) printEvalStatistics(engine);
    flushMessages();
    return 0;
}

}  // namespace corvane
