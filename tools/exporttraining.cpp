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
#include "board/file.h"
#include "nn/load_nets.h"
#include "pdn/training_positions.h"
#include "tools/console.h"
#include "tools/exporttraining.h"
#include "tools/nettools.h"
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

// Outputs are written beside their final names and renamed over them only
// when complete, so the user's existing files survive any failure.
std::string temporaryName(const std::string& path) { return path + ".writing"; }

// Renames the complete temporaries of paths over them; false (with every
// temporary not yet renamed removed) when one rename fails.
bool replaceWithTemporaries(const std::vector<std::string>& paths) {
    bool ok = true;
    for (const std::string& path : paths) {
        const std::string temporary = temporaryName(path);
        if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) continue;
        ok = false;
        removePartialOutput(temporary);
    }
    return ok;
}

// The files of one group; either may be missing when it could not be
// created.
struct GroupFiles {
    std::string dataPath;
    std::string labelPath;
    File data;
    File labels;
};

// Appends the late-endgame net's 121 inputs of board as bytes.
bool writeRecord(const Net& lateEnd, const Position& board, float target, NetScratch& scratch, GroupFiles& files) {
    lateEnd.computeFirstLayer(board, scratch);
    unsigned char record[LateEndInputs];
    for (int i = 0; i < LateEndInputs; ++i) record[i] = scratch.cells[i] != 0 ? 1 : 0;
    return std::fwrite(record, 1, sizeof record, files.data.get()) == sizeof record &&
           std::fwrite(&target, sizeof target, 1, files.labels.get()) == 1;
}

// Writes the structure file of the late-endgame net; false when it could
// not be written whole.
bool writeStructFile(const Net& lateEnd) {
    const std::string temporary = temporaryName(lateEnd.structPath);
    File file(temporary, "w");
    if (!file) return false;
    std::fprintf(file.get(), "%d\n%d\n", lateEnd.inputCount, lateEnd.layerCount);
    for (int k = 0; k < lateEnd.layerCount; ++k) std::fprintf(file.get(), "%u\n", lateEnd.layers[k].outputs);
    if (file.close()) return replaceWithTemporaries({lateEnd.structPath});
    removePartialOutput(temporary);
    return false;
}

// Writes the data and label files of group g. Prints "Can't write" for a
// file that could not be created or written whole, and then removes both
// (records without their labels, or the reverse, are of no use); returns
// whether both were written.
bool writeGroup(int g, const Net& lateEnd, const std::vector<TrainingPosition>& positions, NetScratch& scratch) {
    GroupFiles files;
    const std::string base = std::string(ExportFolder) + "/" + TrainingGroupNames[g];
    files.dataPath = base + "Data.dat";
    files.labelPath = base + "Labels.dat";
    files.data = File(temporaryName(files.dataPath), "wb");
    files.labels = File(temporaryName(files.labelPath), "wb");
    if (files.data && files.labels) {
        for (const TrainingPosition& position : positions) {
            if (TrainingGroup(position.board) != g) continue;
            // A failed write leaves its stream's error flag set, which
            // File::close reports.
            if (!writeRecord(lateEnd, position.board, position.target, scratch, files) ||
                !writeRecord(lateEnd, flipColours(position.board), 1.0f - position.target, scratch, files))
                break;
        }
    }
    const bool dataFailed = !files.data.close();
    const bool labelsFailed = !files.labels.close();
    if (!dataFailed && !labelsFailed) {
        if (replaceWithTemporaries({files.dataPath, files.labelPath})) return true;
        printMessage("Can't write %s\n", files.dataPath.c_str());
        return false;
    }
    if (dataFailed) printMessage("Can't write %s\n", files.dataPath.c_str());
    if (labelsFailed) printMessage("Can't write %s\n", files.labelPath.c_str());
    removePartialOutput(temporaryName(files.dataPath));
    removePartialOutput(temporaryName(files.labelPath));
    return false;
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
    std::error_code ignored;
    // Everything is checked before any output is touched: an option without
    // its value, a value that is not a number, an unknown option, a file
    // that cannot be read.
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
    if (!optionsRead || files.empty() || !weightOk || !scaleOk) {
        printMessage("%s\n", ExportUsage);
        return 1;
    }
    for (const std::string& file : files) {
        if (!File(file, "rb") || std::filesystem::is_directory(file, ignored)) {
            printMessage("Can't read %s\n", file.c_str());
            return 1;
        }
    }

    // Only the late-endgame net's input encoding and structure are used, so
    // the nets need not all load.
    NetList nets;
    loadNets(nets);
    const Net& lateEnd = nets[0];

    std::vector<TrainingPosition> positions;
    int skipped = 0;
    PdnSkips reasons;
    const int games = readPdnPositions(files, positions, &skipped, &blend, &reasons);
    const long long otherGameTypes = reasons.of(PdnFault::OtherGameType);
    const int count = static_cast<int>(positions.size());
    printMessage("%d games read, %d skipped (%s), %d positions\n", games, skipped, skipReasons(reasons).c_str(),
                 count);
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
    std::fflush(stdout);

    if (games == 0) {
        // Nothing to replace the existing training data with.
        printMessage("No game read : %s/ left as it was\n", ExportFolder);
        return 1;
    }
    std::filesystem::create_directory(ExportFolder, ignored);
    bool allWritten = true;
    if (!writeStructFile(lateEnd)) {
        printMessage("Can't write %s\n", lateEnd.structPath.c_str());
        allWritten = false;
    }
    const auto scratch = std::make_unique<NetScratch>();
    int groupCounts[TrainingGroupCount] = {};
    for (const TrainingPosition& position : positions) {
        const int g = TrainingGroup(position.board);
        if (g >= 0) ++groupCounts[g];
    }
    for (int g = 0; g < TrainingGroupCount; ++g)
        if (!writeGroup(g, lateEnd, positions, *scratch)) allWritten = false;
    for (int g = 0; g < TrainingGroupCount; ++g)
        printMessage("  %-16s %7d positions (%d records with the flipped copies) -> NN/%sData.dat\n",
                     TrainingGroupNames[g], groupCounts[g], 2 * groupCounts[g], TrainingGroupNames[g]);
    std::fflush(stdout);
    return skipped > 0 || games == 0 || !allWritten ? 1 : 0;
}

}  // namespace corvane
