// exporttraining [--result-weight W] [--eval-scale S] <file.pdn> [more]:
// turns the games of PDN files into training data for the nets, written to
// the folder NN of the current folder. The labelled positions (one per
// move, as readPdnPositions gives them) are grouped by the game phase a net
// serves; per group, NN/<name>Data.dat holds 121-byte records (the
// late-endgame net's inputs, each byte 0 or 1) and NN/<name>Labels.dat one
// little-endian float32 target per record (1 = Black wins). Every position
// is followed by its colour-flipped twin with the target 1 - t. The
// late-endgame net's structure file (input count, layer count, the outputs
// of each layer, one number a line) is written beside them.
#include "base/file.h"
#include "nn/load_nets.h"
#include "pdn/training_positions.h"
#include "tools/console.h"
#include "tools/exporttraining.h"
#include "tools/tool_args.h"
#include "tools/tool_files.h"
#include "tools/selfplay.h"
#include "tools/tools.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace corvane {

namespace {

constexpr const char* ExportUsage =
    "usage : exporttraining [--result-weight 0..1] [--eval-scale S] <file.pdn> [more files]  (writes to NN\\ in "
    "the current folder)";
constexpr const char* ExportFolder = "NN";

static_assert(std::endian::native == std::endian::little, "label files hold little-endian floats");
static_assert(sizeof(float) == 4);

// The files of one group.
struct GroupFiles {
    std::string dataPath;
    std::string labelPath;
    AtomicFile data;
    AtomicFile labels;
};

// Appends the late-endgame net's 121 inputs of board as bytes.
bool writeRecord(const Net& lateEnd, const Position& board, float target, NetScratch& scratch, GroupFiles& files) {
    lateEnd.computeFirstLayer(board, scratch);
    unsigned char record[LateEndInputs];
    for (int i = 0; i < LateEndInputs; ++i) record[i] = scratch.cells[i] != 0 ? 1 : 0;
    return files.data.write(record, sizeof record) && files.labels.write(&target, sizeof target);
}

// The structure file of the late-endgame net, written but not yet in place.
AtomicFile structFile(const Net& lateEnd) {
    AtomicFile file(lateEnd.structPath);
    std::string text = std::to_string(lateEnd.inputCount) + "\n" + std::to_string(lateEnd.layerCount) + "\n";
    for (int k = 0; k < lateEnd.layerCount; ++k) text += std::to_string(lateEnd.layers[k].outputs) + "\n";
    file.write(text);
    return file;
}

// Writes the data and label files of group g, not yet in place; false
// when one could not be written.
bool writeGroup(int g, const Net& lateEnd, const std::vector<TrainingPosition>& positions, NetScratch& scratch,
                GroupFiles& files) {
    const std::string base = std::string(ExportFolder) + "/" + TrainingGroupNames[g];
    files.dataPath = base + "Data.dat";
    files.labelPath = base + "Labels.dat";
    files.data = AtomicFile(files.dataPath);
    files.labels = AtomicFile(files.labelPath);
    for (const TrainingPosition& position : positions) {
        if (!files.data || !files.labels) break;
        if (TrainingGroup(position.board) != g) continue;
        if (!writeRecord(lateEnd, position.board, position.target, scratch, files) ||
            !writeRecord(lateEnd, flipColours(position.board), 1.0f - position.target, scratch, files))
            break;
    }
    return files.data.finish() && files.labels.finish();
}

// The files the export writes, for the check that none is an input.
std::vector<std::string> exportOutputs(const Net& lateEnd) {
    std::vector<std::string> outputs{lateEnd.structPath};
    for (int g = 0; g < TrainingGroupCount; ++g) {
        const std::string base = std::string(ExportFolder) + "/" + TrainingGroupNames[g];
        outputs.push_back(base + "Data.dat");
        outputs.push_back(base + "Labels.dat");
    }
    return outputs;
}

// Reads the options and the files. Everything is checked before any
// output is touched: an option without its value, a value that is not a
// number, an unknown option, a weight or scale out of range; false
// (the usage said) when one is wrong.
bool readExportArguments(int argc, char** argv, LabelBlend& blend, std::vector<std::string>& files) {
    bool optionsRead = true;
    for (int a = 1; a < argc; ++a) {
        const std::string_view word = argv[a];
        const bool isOption = word == "--result-weight" || word == "--eval-scale";
        double value = 0;
        if (isOption && a + 1 < argc && readToolDecimal(argv[a + 1], value)) {
            (word == "--result-weight" ? blend.weight : blend.scale) = static_cast<float>(value);
            ++a;
        } else if (isOption || word.starts_with("--")) {
            optionsRead = false;
        } else {
            files.emplace_back(word);
        }
    }
    const bool weightOk = blend.weight >= 0.0f && blend.weight <= 1.0f;
    const bool scaleOk = blend.scale > 0.0f && std::isfinite(blend.scale);
    if (optionsRead && !files.empty() && weightOk && scaleOk) return true;
    printMessage("%s\n", ExportUsage);
    return false;
}

void printExportSummary(int games, const PdnSkips& reasons, const std::vector<TrainingPosition>& positions,
                        const LabelBlend& blend) {
    const long long otherGameTypes = reasons.of(PdnFault::OtherGameType);
    const int count = static_cast<int>(positions.size());
    printMessage("%d games read, %s, %d positions\n", games, skippedText(reasons).c_str(), count);
    if (otherGameTypes > 0)
        printMessage("%lld of the skipped games are not 8x8 checkers (another GameType, or moves in board "
                     "coordinates)\n",
                     otherGameTypes);
    double sum = 0;
    for (const TrainingPosition& position : positions) sum += position.target;
    const double average = count > 0 ? sum / count : 0.0;
    printMessage("labels : %.2f x result + %.2f x sigmoid(eval / %.1f) for the %d positions with an eval, the "
                 "result for the rest. Average label %.3f (1 = Black wins)\n",
                 static_cast<double>(blend.weight), 1.0 - static_cast<double>(blend.weight),
                 static_cast<double>(blend.scale), blend.blendedCount, average);
    flushMessages();
}

// Writes every file of the set and puts them in place. Every file is
// written and on the disk before any replaces its old version, so a
// failure (a full disk, say) leaves the old set whole. False (said) when a
// file could not be written.
bool writeExport(const Net& lateEnd, const std::vector<TrainingPosition>& positions) {
    std::error_code ignored;
    std::filesystem::create_directory(ExportFolder, ignored);
    AtomicFile structure = structFile(lateEnd);
    bool allWritten = structure.finish();
    if (!allWritten) printMessage("Can't write %s\n", lateEnd.structPath.c_str());
    const auto scratch = std::make_unique<NetScratch>();
    GroupFiles groups[TrainingGroupCount];
    for (int g = 0; g < TrainingGroupCount && allWritten; ++g) {
        if (!writeGroup(g, lateEnd, positions, *scratch, groups[g])) {
            const bool dataFailed = !groups[g].data.error().empty();
            printMessage("Can't write %s\n", (dataFailed ? groups[g].dataPath : groups[g].labelPath).c_str());
            allWritten = false;
        }
    }
    if (!allWritten) {
        printMessage("%s/ left as it was\n", ExportFolder);
        return false;
    }
    bool allReplaced = structure.commit();
    for (GroupFiles& group : groups) {
        if (allReplaced && !group.data.commit()) {
            printMessage("Can't write %s\n", group.dataPath.c_str());
            allReplaced = false;
        }
        if (allReplaced && !group.labels.commit()) {
            printMessage("Can't write %s\n", group.labelPath.c_str());
            allReplaced = false;
        }
    }
    return allReplaced;
}

}  // namespace

int TrainingGroup(const Position& board) {
    if (((board.black | board.white) & ~board.kings) == 0) return -1;
    const int n = board.blackCount + board.whiteCount;
    if (n < 7) return 3;
    if (n <= 8) return 2;
    if (board.kings != 0) return 1;
    if (n <= 16) return 4;
    return 0;
}

int runExportTraining(int argc, char** argv) {
    attachConsole();
    LabelBlend blend;
    std::vector<std::string> files;
    if (!readExportArguments(argc, argv, blend, files)) return 1;
    for (const std::string& file : files)
        if (const std::string why = textFileProblem(file); !why.empty()) {
            printMessage("Can't read %s : %s\n", shownFileName(file).c_str(), why.c_str());
            return 1;
        }
    // Only the late-endgame net's input encoding and structure are used, so
    // the nets need not all load.
    NetList nets;
    loadNets(nets);
    const Net& lateEnd = nets[0];
    for (const std::string& output : exportOutputs(lateEnd))
        if (!outputIsNoInput(output, files)) return 1;

    std::vector<TrainingPosition> positions;
    int skipped = 0;
    PdnSkips reasons;
    std::vector<UnreadFile> unread;
    const int games = readPdnPositions(files, positions, &skipped, &blend, &reasons, nullptr, &unread);
    // A file that opened but could not be read (a read error, no memory for
    // it, no PDN in it) would otherwise leave its games out of a set called
    // complete.
    if (!unread.empty()) {
        printMessage("Can't read %s : %s\n", shownFileName(unread.front().file).c_str(), unread.front().why.c_str());
        return 1;
    }
    printExportSummary(games, reasons, positions, blend);
    if (positions.empty()) {
        // Nothing to replace the existing training data with.
        printMessage("No positions to export : %s/ left as it was\n", ExportFolder);
        return 1;
    }
    if (!writeExport(lateEnd, positions)) return 1;
    int groupCounts[TrainingGroupCount] = {};
    for (const TrainingPosition& position : positions)
        if (const int g = TrainingGroup(position.board); g >= 0) ++groupCounts[g];
    for (int g = 0; g < TrainingGroupCount; ++g)
        printMessage("  %-16s %7d positions (%d records with the flipped copies) -> NN/%sData.dat\n",
                     TrainingGroupNames[g], groupCounts[g], 2 * groupCounts[g], TrainingGroupNames[g]);
    flushMessages();
    return skipped > 0 || games == 0 ? 1 : 0;
}

}  // namespace corvane
