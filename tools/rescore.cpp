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
        {"--depth", &o.depth, nullptr, 1, MaxToolDepth},
        {"--time", &o.seconds, nullptr, 1, 0, 0, MaxToolSeconds},
        {"--pieces", &o.piecesMin, &o.piecesMax, 0, 24, 0, 0, true},
        {"--part", &o.part, &o.partCount},
        {"--db", &o.dbFolder},
        {"--hash", &o.hashMB, nullptr, 1, MaxToolHashMB},
        {"--eval-stats", &o.evalStats},
    };
    const ToolOptionsRead read =
        readToolOptions(argc, argv, options, outputThenInputs(o.output, o.inputs, haveOutput));
    if (takeUnknownOption(read, result)) return result;
    // A folder name longer than the database settings hold would be cut to
    // a different folder, so it is refused as well.
    if (read.status != ToolArguments::Ok) refuseWith(result, read.problem);
    if (depthAndTimeGiven(read)) refuseWith(result, "--depth and --time can't be given together");
    if (const std::string problem = partProblem(o.part, o.partCount); !problem.empty()) refuseWith(result, problem);
    if (o.dbFolder.size() > MaxToolDbFolderLength)
        refuseWith(result, "--db takes a folder name of at most " + std::to_string(MaxToolDbFolderLength) +
                               " characters");
    const bool acceptable = result.status == ToolArguments::Ok && haveOutput && !o.inputs.empty();
    if (!acceptable) result.status = ToolArguments::Usage;
    return result;
}

int runRescore(int argc, char** argv) {
    attachConsole();
    const RescoreArguments arguments = parseRescoreArguments(argc, argv);
    if (refuseArguments(arguments.status, arguments.unknownWord, RescoreUsage, arguments.problem)) return 1;
    const RescoreOptions& o = arguments.options;

    // The output is checked against the inputs, and every input opened,
    // before anything is read or written.
    if (isAnInput(o.output, o.inputs)) {
        printMessage("Can't write %s : it is one of the input files\n", o.output.c_str());
        return 1;
    }
    if (const std::optional<std::string> unreadable = unreadableMessage(o.inputs)) {
        printMessage("%s\n", unreadable->c_str());
        return 1;
    }
    const auto owned = std::make_unique<Engine>();
    Engine& engine = *owned;
    if (!setUpToolEngine(engine, o.dbFolder, o.hashMB)) return 1;
    // Every game starts from an empty table; with its written buckets
    // tracked, emptying it costs what the game wrote, not the whole table.
    if (!engine.tt.trackWrites()) engine.tt.clear();
    // The games replace the output only once every input has been rescored;
    // a run that stops early leaves the old file as it was.
    AtomicFile out(o.output);
    if (!out) {
        printMessage("%s\n", cannotWriteMessage(o.output, out.error()).c_str());
        return 1;
    }

    char eventText[64];
    if (o.seconds > 0)
        std::snprintf(eventText, sizeof eventText, "rescored %d-%d pieces at %gs", o.piecesMin, o.piecesMax,
                      o.seconds);
    else
        std::snprintf(eventText, sizeof eventText, "rescored %d-%d pieces at depth %d", o.piecesMin, o.piecesMax,
                      o.depth);
    const std::string databaseText = o.dbFolder.empty() ? std::string("corvane's own database") : o.dbFolder;
    printMessage("%s rescore : %s, part %d of %d, %s\n", ProgramTitle, eventText, o.part, o.partCount,
                 databaseText.c_str());
    flushMessages();
    if (o.evalStats) engine.startEvalStatistics();
    const i64 startNs = nowNs();
    const auto elapsedSeconds = [&] {
        return std::max(static_cast<double>(nowNs() - startNs) / 1e9, 0.001);
    };
    const auto cannotWrite = [&] {
        printMessage("%s\n", cannotWriteMessage(o.output, writeFailureReason(out.error())).c_str());
        flushMessages();
        return 1;
    };

    long long gameIndex = 0;  // over all games of all files, processed or not
    long long processed = 0, rescored = 0;
    PdnSkips skips;
    const auto record = std::make_unique<GameRecord>();
    std::vector<PdnMoveEntry> entries;
    std::string text;
    for (const std::string& input : o.inputs) {
        if (std::string why; !readPdnFile(input, text, &why, MaxToolInputBytes)) {
            printMessage("Can't read %s : %s\n", input.c_str(), why.c_str());
            flushMessages();
            return 1;
        }
        for (const std::string_view gameText : splitPdnGames(text)) {
            const long long x = gameIndex++;
            if (x % o.partCount != o.part) continue;
            float result = -1.0f;  // stays below 0 for a game without a result ("*")
            if (const PdnFault fault = readGameOfFile(*record, gameText, &result, text); fault != PdnFault::None) {
                skips.add(fault);
                continue;
            }

            engine.tt.clearWritten();
            engine.setPosition(record->start, true);
            entries.clear();
            Position board = record->start;
            for (int i = 0; i < record->ply; ++i) {
                const Move move = record->moves[i];
                PdnMoveEntry entry{move, 0, 0, 0, 0};
                if (record->evals[i] != NoEval) entry = {move, 1, record->evals[i], 0, 0};
                const int pieces = board.blackCount + board.whiteCount;
                if (pieces >= o.piecesMin && pieces <= o.piecesMax && capturers(board, board.sideToMove) == 0) {
                    const ToolSearchResult searched = searchForTool(engine, board, o.depth, o.seconds);
                    entry = {move, 1, searched.score, searched.depth, searched.selDepth};
                    ++rescored;
                }
                makeMove(board, move);
                engine.game.append(move, entry.hasEval ? entry.evaluation : NoEval);
                entries.push_back(entry);
            }

            const char* resultText = result == 1.0f   ? "1-0"
                                     : result == 0.0f ? "0-1"
                                     : result == 0.5f ? "1/2-1/2"
                                                      : "*";
            if (!writeSelfplayGame(out.get(), static_cast<int>(x + 1), eventText, entries, record->start, 0, resultText,
                                   "rescored", ProgramTitle))
                return cannotWrite();
            ++processed;
            if (processed % 500 == 0) {
                if (std::fflush(out.get()) != 0) return cannotWrite();
                printMessage("%lld games  %lld positions rescored  %.0f positions/s\n", processed, rescored,
                             static_cast<double>(rescored) / elapsedSeconds());
                flushMessages();
            }
        }
    }
    // Inputs without a game to rescore (an empty file, say, or games that
    // were all skipped) would replace the output with nothing. A part with
    // no game of its own is still written: the parts are put together
    // afterwards, and another part has the games.
    if (processed == 0) {
        const InputGames all = o.partCount == 1 ? InputGames{gameIndex, skips} : countInputGames(o.inputs);
        if (all.usable() == 0) {
            printMessage("%s\n", noUsableGamesMessage(all.games, all.skips, o.output).c_str());
            flushMessages();
            return 1;
        }
    }
    if (!out.commit()) {
        printMessage("%s\n", cannotWriteMessage(o.output, out.error()).c_str());
        return 1;
    }
    printMessage("done : %lld games  %s  %lld positions rescored  %.0f positions/s\n", processed,
                 skippedText(skips).c_str(), rescored, static_cast<double>(rescored) / elapsedSeconds());
    if (o.evalStats) printEvalStatistics(engine);
    flushMessages();
    return 0;
}

}  // namespace corvane
