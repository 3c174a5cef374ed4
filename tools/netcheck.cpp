// netcheck <out.txt> <in.pdn> [more] [--max N]: replays the games of PDN
// files and checks, position by position, that updating the first-layer
// accumulator with the move played gives exactly the accumulator a full
// recomputation gives. Each position scored by a net is written to the
// output as a line: the side to move ('b' or 'w'), the net index, the net
// output, then the late-endgame net's 121 inputs of the position and of its
// colour-flipped twin as '0' and '1' characters. Exit code 1 when any
// update differed.
#include "base/file.h"
#include "board/movegen.h"
#include "nn/inference.h"
#include "pdn/pdn_read.h"
#include "search/engine.h"
#include "tools/console.h"
#include "tools/nettools.h"
#include "tools/selfplay.h"
#include "tools/tool_engine.h"
#include "tools/tool_files.h"
#include "tools/tools.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

namespace {

constexpr const char* NetCheckUsage = "usage : netcheck <out.txt> <in.pdn> [more] [--max N]";
constexpr int DefaultPositionLimit = 20000;
constexpr int MaxPositionLimit = 1000000000;

struct alignas(64) Accumulator {
    i16 values[MaxLayerOutputs];
};

// The accumulator computed from scratch, the one updated from the previous
// position's, and the previous position's.
struct Accumulators {
    Accumulator full;
    Accumulator incremental;
    Accumulator previous;
};

// Whether netcheck looks at a position: men on the board, pieces of both
// sides, more than 4 pieces in all (what the net path of the evaluation
// scores).
bool qualifies(const Position& board) {
    return ((board.black | board.white) & ~board.kings) != 0 && board.blackCount > 0 && board.whiteCount > 0 &&
           board.blackCount + board.whiteCount > 4;
}

// The late-endgame net's input vector of board as 121 '0'/'1' characters.
void writeInputs(const Net& lateEnd, const Position& board, NetScratch& scratch, char* text) {
    lateEnd.computeFirstLayer(board, scratch);
    for (int i = 0; i < LateEndInputs; ++i) text[i] = scratch.cells[i] != 0 ? '1' : '0';
    text[LateEndInputs] = '\0';
}

struct NetCheckCounts {
    long long positions = 0;
    long long updatesChecked = 0;
    long long different = 0;
};

// Checks one game from its start position; false when the output could not
// be written.
bool checkGame(const NetList& nets, const GameRecord& game, long long limit, NetScratch& scratch,
               Accumulators& acc, NetCheckCounts& counts, std::FILE* out) {
    Accumulator& full = acc.full;
    Accumulator& incremental = acc.incremental;
    Accumulator& previous = acc.previous;
    char inputs[LateEndInputs + 1];
    char flippedInputs[LateEndInputs + 1];
    Position board = game.start;
    MoveEffect previousMove{};
    int previousSource = -1;
    for (int ply = 0;; ++ply) {
        if (qualifies(board)) {
            const int i = selectNet(board);
            const int source = nets[i].shareSource;
            const Net& src = nets[source];
            const int n = src.refreshAccumulator(board, scratch, full.values);
            if (previousSource == source) {
                applyMoveToAccumulator(src, previousMove, previous.values, incremental.values);
                ++counts.updatesChecked;
                if (std::memcmp(incremental.values, full.values, sizeof(i16) * static_cast<std::size_t>(n)) != 0)
                    ++counts.different;
            }
            const int t = nets[i].evaluateAccumulator(full.values);
            writeInputs(nets[0], flipColours(board), scratch, flippedInputs);
            writeInputs(nets[0], board, scratch, inputs);
            if (std::fprintf(out, "%c %d %d %s %s\n", board.sideToMove == White ? 'w' : 'b', i, t, inputs,
                             flippedInputs) < 0)
                return false;
            previous = full;
            previousSource = source;
            ++counts.positions;
        } else {
            previousSource = -1;
        }
        if (ply >= game.ply || game.moves[ply] == NoMove || counts.positions >= limit) return true;
        makeMove(board, game.moves[ply], previousMove);
    }
}

// What a run over the inputs found.
struct NetCheckRun {
    NetCheckCounts counts;
    PdnSkips skips;
    long long games = 0;  // read, skipped or not
    bool written = true;  // false when the output could not be written
};

// Checks the games of the inputs until limit positions are checked or a
// line cannot be written; false when an input cannot be read (said).
bool checkInputs(const NetList& nets, const std::vector<std::string>& inputs, int limit, std::FILE* out,
                 NetCheckRun& run) {
    const auto scratch = std::make_unique<NetScratch>();
    const auto accumulators = std::make_unique<Accumulators>();
    const auto game = std::make_unique<GameRecord>();
    std::string text;
    for (const std::string& input : inputs) {
        if (run.counts.positions >= limit || !run.written) break;
        if (!readToolInput(input, text)) return false;
        for (const std::string_view gameText : splitPdnGames(text)) {
            if (run.counts.positions >= limit) break;
            ++run.games;
            // A game of another draughts variant would read as an empty game.
            if (const PdnFault fault = readGameOfFile(*game, gameText, nullptr, text); fault != PdnFault::None) {
                run.skips.add(fault);
                continue;
            }
            if (!checkGame(nets, *game, limit, *scratch, *accumulators, run.counts, out)) {
                run.written = false;
                break;
            }
        }
    }
    return true;
}

}  // namespace

int runNetCheck(int argc, char** argv) {
    attachConsole();
    int limit = DefaultPositionLimit;
    std::string output;
    bool haveOutput = false;
    std::vector<std::string> inputs;
    // A limit that is not a whole number of at least 1 would check nothing.
    const ToolOption options[] = {{"--max", &limit, nullptr, 1, MaxPositionLimit}};
    const ToolOptionsRead read = readToolOptions(argc, argv, options, outputThenInputs(output, inputs, haveOutput));
    if (refuseArguments(read.status, read.word, NetCheckUsage, read.problem)) return 1;
    if (!haveOutput || inputs.empty()) {
        printMessage("%s\n", NetCheckUsage);
        return 1;
    }
    if (!outputAndInputsUsable(output, inputs)) return 1;
    const std::unique_ptr<Engine> engine = makeToolEngine("", 32);
    if (!engine) return 1;
    const NetList& nets = engine->nets;
    // The report replaces the output only once it is complete.
    AtomicFile out;
    if (!outputIsNoInput(output, netsInputFiles(nets)) || !openToolOutput(out, output)) return 1;

    NetCheckRun run;
    if (!checkInputs(nets, inputs, limit, out.get(), run)) return 1;
    // Inputs without a game that reads (an empty file, say, or games that
    // were all skipped) would replace the output with an empty report.
    if (run.written && run.games == run.skips.total()) {
        printMessage("%s\n", noUsableGamesMessage(run.games, run.skips, output).c_str());
        return 1;
    }
    if (!run.written) return refuseFailedWrite(out, output);
    if (!commitToolOutput(out, output)) return 1;

    const NetCheckCounts& counts = run.counts;
    printMessage("%lld positions, %lld incremental updates checked, %lld different from a full recompute\n",
                 counts.positions, counts.updatesChecked, counts.different);
    if (run.skips.total() > 0) printMessage("%lld games read, %s\n", run.games, skippedText(run.skips).c_str());
    const std::string int8Text =
        nets.int8HiddenFlag ? ", first hidden layers in int8 : " + std::to_string(nets.int8LayerCount) + " of 8"
                            : std::string();
    printMessage("perspective nets : %d of 12 weight sets shared%s\n", nets.symmetricFirstLayerCount,
                 int8Text.c_str());
    flushMessages();
    return counts.different != 0 ? 1 : 0;
}

}  // namespace corvane
