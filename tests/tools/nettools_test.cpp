// The net tools run as a program in a folder of their own: savenets writes
// nets files that load back to the same bytes, netcheck checks incremental
// accumulator updates and writes one line per position, exporttraining
// writes the phase groups' record and label files. Expected results are
// computed here from the game moves with an encoding written out on its
// own, not with the tools' code.
#include <gtest/gtest.h>

#include <iterator>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "nn/inference.h"
#include "nn/load_nets.h"
#include "nn/save_nets.h"
#include "pdn/pdn_write.h"
#include "resources/resources.h"
#include "tests/nn/nn_test_util.h"
#include "tests/tools/tool_run.h"

namespace {

using namespace corvane;
using tooltest::runProgram;
using tooltest::RunResult;
using tooltest::TempFolder;

// ---------------------------------------------------------------------------
// Games and their PDN text

struct TestGame {
    // The position before moves[0]. pdnText writes it as SetUp and FEN tags when it differs from
    // the standard start position, so a reader can replay the moves.
    Position start;
    std::vector<Move> moves;
    const char* result;      // "1-0", "0-1" or "1/2-1/2"
    // Either empty or as long as moves, since pdnText and trainingPositions index it by move
    // number. evals[i] is written as a comment after move i but describes the position that move
    // was played from; trainingPositions relies on that pairing.
    std::vector<int> evals;  // per move; NoEval for none (empty: no comments)
};

// Writes one game as PDN: the tags, the numbered moves with their eval comments, then the result
// again as the terminator. The blank line at the end separates it from the next game when several
// are joined.
std::string pdnText(const TestGame& game) {
    std::string text = std::string("[Event \"net tools test\"]\n[Result \"") + game.result + "\"]\n";
    Position standard{};
    setStartPosition(standard);
    // The tags are left out for the standard start, so the random games exercise both kinds of
    // PDN: with a set-up position and without.
    if (!(game.start == standard)) text += "[SetUp \"1\"]\n[FEN \"" + writeFen(game.start) + "\"]\n";
    for (std::size_t i = 0; i < game.moves.size(); ++i) {
        // Two half-moves share a number: i = 0 gives "1. ", i = 1 nothing, i = 2 gives "2. ".
        if (i % 2 == 0) text += std::to_string(i / 2 + 1) + ". ";
        text += formatPdnMove(game.moves[i]) + " ";
        // The emptiness test has to come first, because a game without evaluations has no evals[i]
        // to look at.
        if (!game.evals.empty() && game.evals[i] != NoEval) text += "{eval " + std::to_string(game.evals[i]) + "} ";
        if (i % 10 == 9) text += "\n";
    }
    return text + game.result + "\n\n";
}

// Keeps the games in list order. The expected lines and records are built by walking the same
// list, and they are compared in order, so a different order here would fail the tests.
std::string pdnText(const std::vector<TestGame>& games) {
    std::string text;
    for (const TestGame& game : games) text += pdnText(game);
    return text;
}

Position startPosition() {
    Position p{};
    setStartPosition(p);
    return p;
}

// Random games from the start position and from random positions with
// kings, so that every piece count and the king cases occur.
std::vector<TestGame> randomGames(unsigned seed, int count, bool withEvals) {
    // One generator supplies the start positions, the moves and the evaluations in turn. An extra
    // draw anywhere shifts everything after it, so the same seed with and without evaluations
    // gives different games from the second one on.
    std::mt19937 rng(seed);
    std::vector<TestGame> games;
    const char* results[3] = {"1-0", "0-1", "1/2-1/2"};
    for (int g = 0; g < count; ++g) {
        TestGame game;
        // Games 2, 5, 8 and so on begin from a random position, the others from the standard one.
        // As the result is picked by the same remainder, the games from random positions are the
        // draws, and those from the standard start alternate between "1-0" and "0-1".
        game.start = g % 3 == 2 ? test::randomPosition(rng, 45, 25) : startPosition();
        const test::Game played = test::randomGame(game.start, rng, 160);
        game.moves = played.moves;
        game.result = results[g % 3];
        if (withEvals) {
            std::uniform_int_distribution<int> eval(-700, 700);
            // Moves 1, 4, 7 and so on get no evaluation, so a game has positions with a blended
            // label as well as positions that fall back to the plain result.
            for (std::size_t i = 0; i < game.moves.size(); ++i) game.evals.push_back(i % 3 == 1 ? NoEval : eval(rng));
        }
        games.push_back(game);
    }
    return games;
}

// The result from Black's side: 1 for "1-0", 0 for "0-1". Any other text counts as a draw, 0.5.
// The three values are exact in a float, which lets result labels be compared without a tolerance.
float resultValue(const char* result) {
    return std::strcmp(result, "1-0") == 0 ? 1.0f : std::strcmp(result, "0-1") == 0 ? 0.0f : 0.5f;
}

// ---------------------------------------------------------------------------
// The late-endgame net's inputs, written out from the feature table:
// White man s - 4, White king 28 + s, Black man 60 + s, Black king 88 + s,
// input 120 when Black is to move.

std::string inputBits(const Position& p) {
    // One character per input. White men fill 0 to 27, White kings 28 to 59, Black men 60 to 87
    // and Black kings 88 to 119. This relies on no uncrowned White man on s = 0 to 3 and no
    // uncrowned Black man on s = 28 to 31: the first would index below 0, the second would land
    // among the Black kings. A Black man on s = 27 gives input 87, the last before the kings.
    std::string bits(121, '0');
    for (int s = 0; s < 32; ++s) {
        const u32 b = 1u << s;
        const bool king = (p.kings & b) != 0;
        if (p.white & b) bits[static_cast<std::size_t>(king ? 28 + s : s - 4)] = '1';
        if (p.black & b) bits[static_cast<std::size_t>(king ? 88 + s : 60 + s)] = '1';
    }
    // sideToMove 0 is Black; netCheckLines writes "b" for the same value.
    if (p.sideToMove == 0) bits[120] = '1';
    return bits;
}

// The same inputs as raw bytes of value 0 and 1, not the digits '0' and '1', which is how the
// record files hold them. netcheck's text lines use the digits.
std::string inputBytes(const Position& p) {
    std::string bytes = inputBits(p);
    for (char& c : bytes) c = c == '1' ? 1 : 0;
    return bytes;
}

// Colours exchanged, board turned half a turn.
Position flipped(const Position& p) {
    // Square s goes to 31 - s and changes colour. A Black man on s = 27 (input 87) becomes a White
    // man on s = 4 (input 0). Flipping twice gives back the same masks and side to move.
    Position f{};
    for (int s = 0; s < 32; ++s) {
        const u32 from = 1u << s;
        const u32 to = 1u << (31 - s);
        if (p.black & from) f.white |= to;
        if (p.white & from) f.black |= to;
        if (p.kings & from) f.kings |= to;
    }
    // The side to move changes with the colours, so the player who is to move stays the same one,
    // seen from the other side of the board.
    f.sideToMove = opponentOf(p.sideToMove);
    // The masks were filled in by hand, so this comes last, when they and the side to move are
    // final.
    refreshPosition(f);
    return f;
}

// True when at least one uncrowned piece of either colour is left. Positions with kings only are
// outside both netcheck's lines and the training groups.
bool hasMen(const Position& p) { return ((p.black | p.white) & ~p.kings) != 0; }
int pieces(const Position& p) { return p.blackCount + p.whiteCount; }

// The index is the group number that groupOf returns, so the order here must change together with
// the numbers there. The names are also the stems of the Data.dat and Labels.dat files.
const char* const GroupNames[5] = {"CheckersEarly", "CheckersMid", "CheckersEnd", "CheckersLateEnd",
                                   "CheckersEarlyMid"};

// Picks the training group, or -1 for kings only, which no file receives. The piece count is
// tested before the kings, so kings matter from 9 pieces up: 8 pieces give group 2 with or without
// a king, 9 with a king give 1, 9 without give 4, and 17 without give 0.
int groupOf(const Position& p) {
    if (!hasMen(p)) return -1;
    const int n = pieces(p);
    if (n <= 6) return 3;
    if (n <= 8) return 2;
    if (p.kings) return 1;
    return n <= 16 ? 4 : 0;
}

// ---------------------------------------------------------------------------
// Expected training positions

struct Labelled {
    // The position as played. Its flipped twin is not stored here; expectGroupFiles derives it.
    Position board;
    // 1 means Black wins and 0 means White wins, whoever is to move. The flipped twin therefore
    // gets one minus this value.
    double target;
};

// How an evaluation is mixed into a label: weight is the share of the game result, the rest goes
// to sigmoid(eval / scale).
struct Blend {
    double weight;
    double scale;
};

// Replays the games and collects the positions exporttraining should count, in game and move
// order. A start position is not collected itself, as the first look comes after the first move.
// On return blended holds how many labels used an evaluation; it is set to 0 first, so nothing
// carries over from an earlier call. A null blend gives plain result labels.
std::vector<Labelled> trainingPositions(const std::vector<TestGame>& games, const Blend* blend, int& blended) {
    std::vector<Labelled> out;
    blended = 0;
    for (const TestGame& game : games) {
        const double result = resultValue(game.result);
        Position board = game.start;
        for (std::size_t i = 0; i < game.moves.size(); ++i) {
            makeMove(board, game.moves[i]);
            // Positions where the side to move can capture are left out, as are those with fewer
            // than 5 pieces. Kings-only positions stay in: the tool includes them in its total
            // even though groupOf gives them no file.
            if (capturers(board, board.sideToMove) != 0 || pieces(board) < 5) continue;
            double target = result;
            // The evaluation for the board after move i is the one written with move i + 1, the
            // move played from that board. The last position of a game has no next move and keeps
            // the result. With weight 1 nothing is blended, so blended stays 0 just as the tool
            // then reports.
            if (blend && blend->weight < 1 && i + 1 < game.moves.size() && !game.evals.empty() &&
                game.evals[i + 1] != NoEval) {
                // A positive evaluation pulls the label towards a Black win. With weight 0.25,
                // scale 100, an evaluation of 100 and a White win, the sigmoid is about 0.731 and
                // the label 0.25 x 0 + 0.75 x 0.731, about 0.548.
                const double sigmoid = 1.0 / (1.0 + std::exp(-game.evals[i + 1] / blend->scale));
                target = blend->weight * result + (1 - blend->weight) * sigmoid;
                ++blended;
            }
            out.push_back({board, target});
        }
    }
    return out;
}

// Reads the bytes as floats in the machine's own byte order. Up to three leftover bytes at the end
// are dropped silently, so a file cut inside a float shows up as one value too few.
std::vector<float> floatsOf(const std::string& bytes) {
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// The line the tool prints for a group. The name is padded to 16 characters, the length of the
// longest, "CheckersEarlyMid", so the counts line up. RealGameFileGivesPlausibleCounts reads the
// count back by that fixed column.
std::string summaryLine(int g, int count) {
    char line[200];
    std::snprintf(line, sizeof line, "  %-16s %7d positions (%d records with the flipped copies) -> NN/%sData.dat",
                  GroupNames[g], count, 2 * count, GroupNames[g]);
    return line;
}

// Checks every group's record and label files against the expected
// positions; labelTolerance 0 asks for exact labels.
void expectGroupFiles(const TempFolder& folder, const std::string& output, const std::vector<Labelled>& expected,
                      double labelTolerance) {
    // The ASSERT checks below leave this function at the first mismatch, so later groups go
    // unchecked then, and the calling test still carries on after the call.
    for (int g = 0; g < 5; ++g) {
        std::string data;
        std::vector<double> labels;
        for (const Labelled& l : expected) {
            if (groupOf(l.board) != g) continue;
            // Each position makes two records in a row, itself and its flipped twin, 242 bytes
            // together. The order within the file is that of the expected list, which keeps
            // records and labels in step.
            data += inputBytes(l.board) + inputBytes(flipped(l.board));
            labels.push_back(l.target);
            // The twin's label is one minus the label after rounding to float, not one minus the
            // double. The two can differ in the last bit for a blended label; for 0, 0.5 and 1
            // they agree.
            labels.push_back(1.0 - static_cast<double>(static_cast<float>(l.target)));
        }
        const int count = static_cast<int>(labels.size() / 2);
        SCOPED_TRACE(GroupNames[g]);
        // The line break is part of the search, so extra text at the end of the line fails the
        // check.
        EXPECT_NE(output.find(summaryLine(g, count) + "\n"), std::string::npos) << output;
        const std::string written = folder.read(std::string("NN/") + GroupNames[g] + "Data.dat");
        // The size is compared first, so a wrong number of records is reported as a number. The
        // contents are then compared as a plain bool, which keeps a failure from printing the raw
        // bytes.
        ASSERT_EQ(written.size(), 121u * 2u * static_cast<std::size_t>(count));
        EXPECT_TRUE(written == data) << "records differ";
        const std::vector<float> writtenLabels = floatsOf(folder.read(std::string("NN/") + GroupNames[g] + "Labels.dat"));
        ASSERT_EQ(writtenLabels.size(), 2u * static_cast<std::size_t>(count));
        for (std::size_t j = 0; j < labels.size(); ++j) {
            // Result labels are exact in a float and must match bit for value. Blended ones go
            // through exp and rounding, so they get a small tolerance.
            if (labelTolerance == 0)
                ASSERT_EQ(writtenLabels[j], static_cast<float>(labels[j])) << "label " << j;
            else
                ASSERT_NEAR(writtenLabels[j], labels[j], labelTolerance) << "label " << j;
        }
    }
}

// ---------------------------------------------------------------------------
// Nets

// A nets image of random nets in the file's form.
std::vector<unsigned char> randomNetsImage(const PerspectiveSizes& sizes, unsigned seed, bool int8, int limit) {
    // The true passed to makeRandomNets asks for nets in the form the nets file can hold.
    // NetsOutsideTheFileFormAreNotWritten passes false to get nets that it can't.
    NetList list;
    test::makeRandomNets(list, sizes, seed, true, limit);
    // Set after the nets are made and before the image is written, so that the image carries it.
    list.int8HiddenFlag = int8;
    // An empty vector stands for nets that writeNetsImage refused.
    return writeNetsImage(list).value_or(std::vector<unsigned char>{});
}

// The nets as the program loads them from an image.
void loadImage(NetList& list, const std::vector<unsigned char>& image) {
    // The steps are in a fixed order: the late-endgame net is created, the image is read into the
    // list, and the nets are prepared once all 9 are there. The list comes in by reference because
    // ASSERT_EQ needs a function that returns void.
    createLateEndNet(list);
    NetReader reader(image.data(), image.size());
    ASSERT_EQ(readNetsImage(list, reader), 9);
    prepareLoadedNets(list);
}

// Replaces any earlier file of that name. The stream is a temporary that is closed at the end of
// the statement, so the bytes are in the file before a program is started to read it.
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// TempFolder reads files as strings while images are unsigned bytes; this makes the two
// comparable.
std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// A net as a text weights file: every layer input-major, weights then
// biases, each value v/256 written exactly.
std::string textWeights(const Net& net) {
    // Writes the net layer by layer, one line for each input holding its weights to all outputs,
    // then a line with the biases.
    std::string text;
    char value[32];
    for (int k = 0; k < net.layerCount; ++k) {
        const NetLayer& layer = net.layers[k];
        text += "Layer " + std::to_string(k) + "\n";
        for (u32 i = 0; i < layer.inputs; ++i) {
            for (u32 o = 0; o < layer.outputs; ++o) {
                // Eight decimals are enough to be exact, since 1/256 is 0.00390625. With fewer,
                // the value read back could round to a different integer and the packed image
                // would no longer match byte for byte.
                std::snprintf(value, sizeof value, "%.8f ", net.weight(k, i, o) / 256.0);
                text += value;
            }
            text += "\n";
        }
        for (u32 o = 0; o < layer.outputs; ++o) {
            std::snprintf(value, sizeof value, "%.8f ", net.layerBiases(k)[o] / 256.0);
            text += value;
        }
        text += "\n";
    }
    return text;
}

// Puts a whole net list into the folder as text. The config has to state the same sizes as the
// list, because it is written by the caller and not derived from the nets. NN is created first, as
// the files go into it.
void writeTextNets(const TempFolder& folder, const NetList& list, const std::string& config) {
    std::filesystem::create_directories(folder.file("NN"));
    folder.write("NN/CheckersPerspective.txt", config);
    for (const auto& net : list.nets) folder.write(net->weightsPath, textWeights(*net));
}

// False when the path does not exist, so the /dev/full checks are skipped on a system without that
// device. Used after a run as well, to see that the device was not replaced by an ordinary file.
bool isCharDevice(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISCHR(info.st_mode);
}

// The refusal of a nets file of size bytes cut inside its last phase.
std::string onlySevenNets(std::size_t size) {
    // savenets and netcheck must give the same text here, so both tests take it from this one
    // place. The size is that of the cut file, not of the whole image.
    return "Only 7 of 9 neural nets loaded : Nets24.cvn is cut short or damaged (" + std::to_string(size) +
           " bytes; 7 of 9 nets read from it).\n";
}

// ---------------------------------------------------------------------------
// savenets

TEST(SaveNets, BuiltInNetsAreWrittenAsTheBuiltInImage) {
    // The folder is empty, so there is no nets file to find and the program falls back to its
    // built-in nets.
    TempFolder folder("savenets");
    const RunResult r = runProgram("savenets out.cvn", folder.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "saved 9 nets to out.cvn\n");
    const std::span<const unsigned char> builtin = findResource("BUILTIN_NETS");
    const std::string written = folder.read("out.cvn");
    // Pins the size of the built-in image. The messages expected in
    // ANetsFileThatCannotBeUsedStopsTheTools contain the same number, so nets of another size need
    // both places changed.
    EXPECT_EQ(written.size(), 278454u);
    // Must hold before memcmp runs, which reads builtin.size() bytes from both buffers.
    ASSERT_EQ(written.size(), builtin.size());
    EXPECT_EQ(std::memcmp(written.data(), builtin.data(), builtin.size()), 0);
}

TEST(SaveNets, ANetsFileLoadsBackAndIsWrittenByteForByte) {
    // Odd sizes and no 8-bit flag, so nothing here is the built-in layout.
    const std::vector<unsigned char> image = randomNetsImage({{20, 36, 8}, {24, 5, 17}}, 31, false, 32767);
    // Without this, nets refused by writeNetsImage would leave an empty nets file and the failure
    // would appear later, in the program's output.
    ASSERT_FALSE(image.empty());
    TempFolder first("savenets");
    writeBytes(first.file("Nets24.cvn"), image);
    const RunResult r = runProgram("savenets copy.cvn", first.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "saved 9 nets to copy.cvn\n");
    EXPECT_TRUE(bytesOf(first.read("copy.cvn")) == image);

    // The copy, found under engines/, writes itself again.
    TempFolder second("savenets");
    // There is no Nets24.cvn beside it in this folder, so the run can match the image only by
    // finding the one under engines/.
    std::filesystem::create_directories(second.file("engines"));
    writeBytes(second.file("engines/Nets24.cvn"), bytesOf(first.read("copy.cvn")));
    const RunResult again = runProgram("savenets again.cvn", second.path());
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(bytesOf(second.read("again.cvn")) == image);
}

TEST(SaveNets, TextNetsInTheFileFormArePacked) {
    // These figures are repeated by hand in the config text below: the first three as noking, mid
    // and end, the others as the hidden sizes. The middle sizes differ from their neighbours, so a
    // mix-up of the phases would show.
    const PerspectiveSizes sizes = {{16, 32, 16}, {16, 8, 16}};
    NetList list;
    test::makeRandomNets(list, sizes, 41, true, 30000);
    list.int8HiddenFlag = true;
    // The expected bytes come from the same nets packed in this process, so the program matches
    // only if it reads every text weight back to the same integer.
    const auto image = writeNetsImage(list);
    ASSERT_TRUE(image.has_value());
    TempFolder folder("savenets");
    writeTextNets(folder, list,
                  "noking 16\nmid 32\nend 16\nhidden_noking 16\nhidden_mid 8\nhidden_end 16\nint8 1\n");
    // Writing to Nets24.cvn is allowed here because the nets came from the text files. The name is
    // refused when the nets were loaded from that very file.
    const RunResult r = runProgram("savenets Nets24.cvn", folder.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "saved 9 nets to Nets24.cvn\n");
    EXPECT_TRUE(bytesOf(folder.read("Nets24.cvn")) == *image);
}

TEST(SaveNets, NetsOutsideTheFileFormAreNotWritten) {
    const PerspectiveSizes sizes = {{16, 16, 16}, {16, 16, 16}};
    NetList list;
    test::makeRandomNets(list, sizes, 43, false, 30000);  // every first layer its own
    TempFolder folder("savenets");
    // A single hidden size is given this time, for a list whose three hidden sizes are all 16.
    writeTextNets(folder, list, "noking 16 mid 16 end 16 hidden 16\n");
    const RunResult r = runProgram("savenets out.cvn", folder.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output,
              "Can't save the nets to out.cvn : they need to be loaded, and in the form the nets file holds (see "
              "checkersNN)\n");
    // The refusal comes without leaving even an empty output behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.cvn")));
}

TEST(SaveNets, FailuresSayWhyAndLeaveNoFile) {
    // The blocks below share this folder and each depends on what the ones before left in it, so
    // their order matters.
    TempFolder folder("savenets");
    // Options and a second name are refused with the usage line; no file
    // is written.
    for (const char* arguments : {"savenets", "savenets --out", "savenets -o", "savenets a.cvn b.cvn", "savenets ''"}) {
        const RunResult r = runProgram(arguments, folder.path());
        EXPECT_EQ(r.exitCode, 1) << arguments;
        EXPECT_EQ(r.output, "usage : savenets <out.cvn>\n") << arguments;
    }
    // --help is the help word, not a file name.
    EXPECT_EQ(runProgram("savenets --help", folder.path()).exitCode, 0);
    // Checks all the runs above at once: neither an option nor one of two names was taken as an
    // output file, and --help wrote nothing.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    {
        // Past a file size limit an existing nets file stays whole and no
        // temporary is left.
        folder.write("old.cvn", "earlier nets");
        // The limit is not in bytes: 1 stands for a few hundred of them in the exporttraining
        // test, so 100 is some tens of thousands, well below the 278,454 the nets need.
        const RunResult r = tooltest::runProgramWithFileLimit("savenets old.cvn", folder.path(), 100);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output, "Can't write old.cvn (File too large)\n");
        EXPECT_EQ(folder.read("old.cvn"), "earlier nets");
        // One entry means old.cvn alone, with no temporary file beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
        // Removed so that the blocks after this one start from an empty folder again.
        std::filesystem::remove(folder.file("old.cvn"));
    }
    {
        const RunResult r = runProgram("savenets no/such/folder/out.cvn", folder.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output, "Can't write no/such/folder/out.cvn (No such file or directory)\n");
    }
    if (isCharDevice("/dev/full")) {
        // The file opens but the bytes do not fit: the failure is still seen,
        // and the device is left alone.
        const RunResult r = runProgram("savenets /dev/full", folder.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output, "Can't write /dev/full (No space left on device)\n");
        EXPECT_TRUE(isCharDevice("/dev/full"));
    }
    {
        // The nets file the nets came from is not written over.
        const std::vector<unsigned char> image = randomNetsImage(BuiltinNetSizes, 5, true, 1000);
        // From here on the folder holds a nets file that the program loads in place of the
        // built-in nets.
        writeBytes(folder.file("Nets24.cvn"), image);
        // The leading ./ spells the name differently from the one the nets are found under, so the
        // tool has to recognise the same file and not just the same text.
        const RunResult r = runProgram("savenets ./Nets24.cvn", folder.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output, "Can't write ./Nets24.cvn : the nets were loaded from it\n");
        EXPECT_TRUE(bytesOf(folder.read("Nets24.cvn")) == image);
    }
    {
        // A nets file cut inside the last phase: seven nets load.
        std::vector<unsigned char> image = randomNetsImage(BuiltinNetSizes, 6, true, 1000);
        // The cut lies inside the last phase, which holds the last two of the nine nets, so seven
        // remain readable.
        image.resize(image.size() - 100);
        writeBytes(folder.file("Nets24.cvn"), image);
        const RunResult r = runProgram("savenets out.cvn", folder.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output, onlySevenNets(image.size()));
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.cvn")));
    }
}

// An output that is a link is written through it: the file it leads to
// gets the nets (created when it is not there yet) and the link is kept.
TEST(SaveNets, ALinkIsWrittenThrough) {
    const std::span<const unsigned char> builtin = findResource("BUILTIN_NETS");
    const std::vector<unsigned char> image(builtin.begin(), builtin.end());
    for (const char* existing : {"", "old nets"}) {
        TempFolder folder("savenets");
        std::filesystem::create_directories(folder.file("nets"));
        if (*existing) folder.write("nets/real.cvn", existing);
        // The target is relative and is resolved from the folder of the link, not from the current
        // folder of the test.
        std::filesystem::create_symlink("nets/real.cvn", folder.file("d.cvn"));
        const RunResult r = runProgram("savenets d.cvn", folder.path());
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.output, "saved 9 nets to d.cvn\n");
        // symlink_status looks at the link itself; status would follow it and report the regular
        // file behind it.
        EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder.file("d.cvn")))) << existing;
        EXPECT_EQ(std::filesystem::read_symlink(folder.file("d.cvn")), "nets/real.cvn");
        EXPECT_TRUE(bytesOf(folder.read("nets/real.cvn")) == image) << existing;
        // A temporary made beside the real file would show up here as a second entry.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("nets")), {}), 1) << existing;
    }
}

// A nets file that is there but cannot be used stops the tools, wherever
// it fails: it is never passed over for the built-in nets (nor for a sound
// ./Nets24.cvn behind a damaged engines/Nets24.cvn). Each case runs
// savenets and bench as the program; neither writes or searches anything.
TEST(SaveNets, ANetsFileThatCannotBeUsedStopsTheTools) {
    const std::span<const unsigned char> builtin = findResource("BUILTIN_NETS");
    const std::vector<unsigned char> good(builtin.begin(), builtin.end());
    const std::size_t header = 61402;  // the "PRSP" mark after net 0
    // Checks the offset against the built-in image, since the cases below change bytes there. If
    // net 0 changes size this fails first, before the cases give misleading messages.
    ASSERT_EQ(std::string(good.begin() + header, good.begin() + header + 4), "PRSP");
    // Returns a copy of the good image with four bytes replaced. The length is fixed at four, not
    // taken from a terminator, so a value with zero bytes such as "\x07\0\0\0", version 7, is
    // copied whole.
    const auto with = [&](std::size_t at, const char* bytes) {
        std::vector<unsigned char> image = good;
        std::copy(bytes, bytes + 4, image.begin() + static_cast<std::ptrdiff_t>(at));
        return image;
    };
    // One unusable file: what names it in a failure, path is where it is placed, and why is the
    // tail of the message that both tools should print.
    struct Case {
        const char* what;
        const char* path;
        std::vector<unsigned char> bytes;
        const char* why;
    };
    const Case cases[] = {
        {"an empty file", "Nets24.cvn", {}, "Nets24.cvn isn't a nets file 2.4 reads (it is empty)"},
        {"cut at 1,000 bytes", "Nets24.cvn", std::vector<unsigned char>(good.begin(), good.begin() + 1000),
         "Nets24.cvn isn't a nets file 2.4 reads (1000 bytes; it ends inside net 0)"},
        {"a bad magic", "Nets24.cvn", with(header, "PRSQ"),
         "Nets24.cvn isn't a nets file 2.4 reads (278454 bytes; no \"PRSP\" mark after net 0)"},
        {"a damaged header", "Nets24.cvn", with(header + 4, "\x07\0\0\0"),
         "Nets24.cvn isn't a nets file 2.4 reads (278454 bytes; version 7; versions 4 and 5 are read)"},
        {"cut at 278,000 bytes", "Nets24.cvn", std::vector<unsigned char>(good.begin(), good.begin() + 278000),
         "Nets24.cvn is cut short or damaged (278000 bytes; 7 of 9 nets read from it)"},
        {"a damaged engines/Nets24.cvn before a sound one", "engines/Nets24.cvn", with(header, "PRSQ"),
         "engines/Nets24.cvn isn't a nets file 2.4 reads (278454 bytes; no \"PRSP\" mark after net 0)"},
    };
    for (const Case& c : cases) {
        TempFolder folder("savenets");
        std::filesystem::create_directories(folder.file("engines"));
        // For the case under engines/ a sound file is placed in the current folder too. The run
        // must still stop at the damaged one and not go on to the sound one.
        if (std::string(c.path) != "Nets24.cvn") writeBytes(folder.file("Nets24.cvn"), good);
        writeBytes(folder.file(c.path), c.bytes);
        // Just the file cut at 278,000 bytes still gives nets; the others fail at or before the
        // mark after net 0 and its version, and count as none loaded.
        const int loaded = std::string(c.why).find("7 of 9") != std::string::npos ? 7 : 0;
        const std::string message =
            "Only " + std::to_string(loaded) + " of 9 neural nets loaded : " + c.why + ".\n";
        const RunResult save = runProgram("savenets out.cvn", folder.path());
        EXPECT_EQ(save.exitCode, 1) << c.what;
        EXPECT_EQ(save.output, message) << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder.file("out.cvn"))) << c.what;
        // bench has to stop with the same message as savenets, which shows that the refusal does
        // not depend on the tool.
        const RunResult bench = runProgram("bench 1 1", folder.path());
        EXPECT_EQ(bench.exitCode, 1) << c.what;
        EXPECT_EQ(bench.output, message) << c.what;
    }
}

// ---------------------------------------------------------------------------
// netcheck

struct NetCheckExpected {
    // What a correct netcheck run should produce: the lines of its output file, one per position
    // that qualifies, and the number of incremental updates it should report.
    std::vector<std::string> lines;
    long long updates = 0;
};

// A position is checked when it has a man, pieces on both sides and at least 5 in all.
bool qualifies(const Position& p) {
    return hasMen(p) && p.blackCount > 0 && p.whiteCount > 0 && pieces(p) > 4;
}

// The lines netcheck writes for the games, from the start position of each
// and the position after every move, up to limit lines.
NetCheckExpected netCheckLines(const NetList& nets, const std::vector<TestGame>& games, std::size_t limit) {
    // Replays the games and tracks when an accumulator can be carried on. That is the case when
    // the position just before also qualified and used the same source of first-layer weights. For
    // sources 1, 1, 4, 4 in a row there are two updates, as the change from 1 to 4 starts afresh.
    NetCheckExpected e;
    const auto scratch = std::make_unique<NetScratch>();
    for (const TestGame& game : games) {
        Position board = game.start;
        // No chain yet; -1 is a value that no source has. It is set anew for each game, so the
        // first position of a game never counts as an update from the last one of the game before.
        int chainSource = -1;
        for (std::size_t ply = 0;; ++ply) {
            // Tested before the position is looked at, so the limit holds across all games and no
            // update is counted for a position that is not written.
            if (e.lines.size() >= limit) return e;
            if (qualifies(board)) {
                const int i = selectNet(board);
                // The net index can change while the weights stay the same, as some nets share
                // their first layer. The chain follows the source, not the index.
                const int source = nets[i].shareSource;
                if (chainSource == source) ++e.updates;
                chainSource = source;
                const int t = evaluatePosition(nets, board, *scratch);
                // The fields are the side to move, the net index, the evaluation, and the inputs
                // of the position and of its flipped twin.
                e.lines.push_back(std::string(board.sideToMove ? "w " : "b ") + std::to_string(i) + " " +
                                  std::to_string(t) + " " + inputBits(board) + " " + inputBits(flipped(board)));
            } else {
                // A position that is not checked breaks the chain, so the next one that qualifies
                // starts afresh even with the same source.
                chainSource = -1;
            }
            // A game with n moves has n + 1 positions. Leaving here, after the position is handled
            // and before the next move is fetched, covers the last one without reading past the
            // moves.
            if (ply == game.moves.size()) break;
            makeMove(board, game.moves[ply]);
        }
    }
    return e;
}

// Splits at line breaks. A break at the end of the text gives no extra empty line, so the number
// of lines is the number of positions.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The zero is fixed in the text, so even one update that differs from the full recompute fails the
// comparison.
std::string netCheckSummary(std::size_t positions, long long updates) {
    return std::to_string(positions) + " positions, " + std::to_string(updates) +
           " incremental updates checked, 0 different from a full recompute\n";
}

TEST(NetCheck, IncrementalUpdatesMatchAndEveryPositionIsWritten) {
    // The same image is loaded here and given to the program as Nets24.cvn, so the evaluations on
    // both sides come from the same weights.
    const std::vector<unsigned char> image = randomNetsImage(BuiltinNetSizes, 17, true, 3000);
    NetList nets;
    loadImage(nets, image);
    std::vector<TestGame> games = randomGames(23, 12, false);
    // Four pieces, and kings only: neither is looked at, and each breaks
    // the chain of updates.
    std::mt19937 rng(3);
    // The game starts with six pieces, three a side. Its positions can qualify at first and stop
    // doing so once captures leave four or fewer.
    TestGame small{test::positionFromFen("B:W21,22,K30:B5,K10,12."), {}, "1/2-1/2", {}};
    small.moves = test::randomGame(small.start, rng, 30).moves;
    games.push_back(small);
    // There are no men at any point in this game, so it adds no lines and no updates.
    TestGame kings{test::positionFromFen("B:WK1,K2,K3:BK30,K31,K32."), {}, "1/2-1/2", {}};
    kings.moves = test::randomGame(kings.start, rng, 10).moves;
    games.push_back(kings);

    TempFolder folder("netcheck");
    writeBytes(folder.file("Nets24.cvn"), image);
    // The 14 games are split into two files of 7. The expected lines are built from the undivided
    // list, so they match only if the files are read in the order given.
    folder.write("a.pdn", pdnText(std::vector<TestGame>(games.begin(), games.begin() + 7)));
    folder.write("b.pdn", pdnText(std::vector<TestGame>(games.begin() + 7, games.end())));
    const std::string aBefore = folder.read("a.pdn");

    const NetCheckExpected expected = netCheckLines(nets, games, 20000);
    // Guards against a test that passes by checking next to nothing, for instance after a change
    // to the random games.
    ASSERT_GT(expected.lines.size(), 500u);
    ASSERT_GT(expected.updates, 400);
    const RunResult r = runProgram("netcheck out.txt a.pdn b.pdn", folder.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, netCheckSummary(expected.lines.size(), expected.updates) +
                            "perspective nets : 8 of 12 weight sets shared, first hidden layers in int8 : 8 of 8\n");
    const std::vector<std::string> lines = linesOf(folder.read("out.txt"));
    ASSERT_EQ(lines.size(), expected.lines.size());
    for (std::size_t j = 0; j < lines.size(); ++j) ASSERT_EQ(lines[j], expected.lines[j]) << "line " << j;
    EXPECT_EQ(folder.read("a.pdn"), aBefore);

    // The limit counts positions over all files.
    const RunResult limited = runProgram("netcheck --max 300 out.txt a.pdn b.pdn", folder.path());
    ASSERT_EQ(limited.exitCode, 0) << limited.output;
    // Computed again with the limit, because the number of updates among the first 300 positions
    // can't be worked out from the full total.
    const NetCheckExpected first300 = netCheckLines(nets, games, 300);
    EXPECT_EQ(linesOf(limited.output).at(0) + "\n", netCheckSummary(300, first300.updates));
    // Equal as a whole, so the file of the earlier, longer run was replaced and not added to or
    // partly overwritten.
    EXPECT_TRUE(linesOf(folder.read("out.txt")) == first300.lines);
}

TEST(NetCheck, OnePositionChecksNoUpdate) {
    TempFolder folder("netcheck");
    writeBytes(folder.file("Nets24.cvn"), randomNetsImage(BuiltinNetSizes, 19, false, 3000));
    folder.write("g.pdn", pdnText(randomGames(7, 2, false)));
    // The option stands after the files here and before them in the test above; both orders are
    // accepted.
    const RunResult r = runProgram("netcheck out.txt g.pdn --max 1", folder.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // Without the 8-bit flag the second line ends after the shared count.
    EXPECT_EQ(r.output, netCheckSummary(1, 0) + "perspective nets : 8 of 12 weight sets shared\n");
    EXPECT_EQ(linesOf(folder.read("out.txt")).size(), 1u);
}

TEST(NetCheck, ArgumentAndOutputFailures) {
    TempFolder folder("netcheck");
    folder.write("g.pdn", pdnText(randomGames(9, 1, false)));
    const std::string pdn = folder.read("g.pdn");
    const std::string usage = "usage : netcheck <out.txt> <in.pdn> [more] [--max N]\n";
    // The output is compared whole. Among the numbers, 4294967297 is 2^32 + 1 and would pass as 1
    // if it were cut to 32 bits. Naming the output ./g.pdn tests that an input is recognised under
    // another spelling.
    const struct {
        const char* arguments;
        std::string output;
    } cases[] = {
        {"netcheck", usage},
        {"netcheck out.txt", usage},
        {"netcheck --max 5 out.txt", usage},
        {"netcheck out.txt g.pdn --bogus", "unknown option --bogus\n"},
        {"netcheck out.txt g.pdn --max", "--max needs a value (it takes a number from 1 to 1000000000)\n"},
        {"netcheck out.txt g.pdn --max abc", "--max takes a number from 1 to 1000000000, not abc\n"},
        {"netcheck out.txt g.pdn --max -5", "--max takes a number from 1 to 1000000000, not -5\n"},
        {"netcheck out.txt g.pdn --max 0", "--max takes a number from 1 to 1000000000, not 0\n"},
        {"netcheck out.txt g.pdn --max 4294967297", "--max takes a number from 1 to 1000000000, not 4294967297\n"},
        {"netcheck -o out.txt g.pdn", "unknown option -o\n"},
        {"netcheck no/such/folder/out.txt g.pdn", "Can't write no/such/folder/out.txt (No such file or directory)\n"},
        {"netcheck ./g.pdn g.pdn", "Can't write ./g.pdn : it is one of the input files\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = runProgram(c.arguments, folder.path());
        EXPECT_EQ(r.exitCode, 1) << c.arguments;
        EXPECT_EQ(r.output, c.output) << c.arguments;
    }
    // Checked once for all the cases: none of them got as far as creating the output.
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.txt")));
    EXPECT_EQ(folder.read("g.pdn"), pdn);
    if (isCharDevice("/dev/full")) {
        const RunResult r = runProgram("netcheck /dev/full g.pdn", folder.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output, "Can't write /dev/full (No space left on device)\n");
        EXPECT_TRUE(isCharDevice("/dev/full"));
    }
    // Every input is opened before the output is touched: a missing one
    // (first or later) is an error and the earlier output stays byte for
    // byte.
    folder.write("out.txt", "OLD\n");
    // The missing file is given once alone and once after a good one, to show that nothing is
    // written after just the first input has been opened.
    for (const char* arguments : {"netcheck out.txt missing.pdn", "netcheck out.txt g.pdn missing.pdn"}) {
        const RunResult missing = runProgram(arguments, folder.path());
        EXPECT_EQ(missing.exitCode, 1) << arguments;
        EXPECT_EQ(missing.output, "Can't read missing.pdn (No such file or directory)\n") << arguments;
        EXPECT_EQ(folder.read("out.txt"), "OLD\n") << arguments;
    }

    // The damaged nets file comes last because it would stop the runs above that need working
    // nets.
    std::vector<unsigned char> cut = randomNetsImage(BuiltinNetSizes, 8, true, 1000);
    cut.resize(cut.size() - 100);
    writeBytes(folder.file("Nets24.cvn"), cut);
    // The old output is removed so that its absence afterwards shows the run did not create one.
    std::filesystem::remove(folder.file("out.txt"));
    const RunResult r = runProgram("netcheck out.txt g.pdn", folder.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, onlySevenNets(cut.size()));
    EXPECT_FALSE(std::filesystem::exists(folder.file("out.txt")));
}

// ---------------------------------------------------------------------------
// exporttraining

TEST(ExportTraining, GroupsRecordsAndFlippedTwinsWithResultLabels) {
    // With the kings-only game added below, these 18 make the "19 games" expected in the output.
    std::vector<TestGame> games = randomGames(101, 18, false);
    // Kings only after the move: counted, written nowhere.
    std::mt19937 rng(4);
    // Six pieces are enough for the positions to be counted, but groupOf gives them -1, so the
    // total may exceed the sum of the group counts.
    TestGame kings{test::positionFromFen("B:WK1,K2,K3:BK30,K31,K32."), {}, "1-0", {}};
    kings.moves = test::randomGame(kings.start, rng, 6).moves;
    games.push_back(kings);
    int blended = 0;
    const std::vector<Labelled> expected = trainingPositions(games, nullptr, blended);

    // The games cover every boundary of the groups.
    const auto covered = [&](auto test) {
        // True if some expected position meets the condition. The games are random, so a new seed
        // or a change in how they are made can leave a boundary untested; these checks then fail
        // and say so.
        for (const Labelled& l : expected)
            if (test(l.board)) return true;
        return false;
    };
    // The piece counts stand on both sides of the limits in groupOf: 6 and 7, 8 and 9, 16 and 17,
    // with and without kings where kings decide.
    EXPECT_TRUE(covered([](const Position& p) { return hasMen(p) && pieces(p) == 6; }));
    EXPECT_TRUE(covered([](const Position& p) { return hasMen(p) && pieces(p) == 7 && p.kings; }));
    EXPECT_TRUE(covered([](const Position& p) { return hasMen(p) && pieces(p) == 8 && p.kings; }));
    EXPECT_TRUE(covered([](const Position& p) { return hasMen(p) && pieces(p) == 9 && p.kings; }));
    EXPECT_TRUE(covered([](const Position& p) { return hasMen(p) && pieces(p) == 9 && !p.kings; }));
    EXPECT_TRUE(covered([](const Position& p) { return hasMen(p) && pieces(p) == 16 && !p.kings; }));
    EXPECT_TRUE(covered([](const Position& p) { return hasMen(p) && pieces(p) == 17 && !p.kings; }));
    EXPECT_TRUE(covered([](const Position& p) { return pieces(p) >= 17 && p.kings; }));
    EXPECT_TRUE(covered([](const Position& p) { return !hasMen(p); }));

    TempFolder folder("export");
    folder.write("games.pdn", pdnText(games));
    const std::string before = folder.read("games.pdn");
    const RunResult r = runProgram("exporttraining games.pdn", folder.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(tooltest::lineStartingWith(r.output, "19 games"),
              "19 games read, 0 skipped, " + std::to_string(expected.size()) + " positions");
    // The average is over the positions themselves. With the flipped twins included it would be
    // 0.5 for any set of games, as each pair adds up to 1.
    double sum = 0;
    for (const Labelled& l : expected) sum += l.target;
    char labelLine[300];
    std::snprintf(labelLine, sizeof labelLine,
                  "labels : 0.50 x result + 0.50 x sigmoid(eval / 85.3) for the 0 positions with an eval, the "
                  "result for the rest. Average label %.3f (1 = Black wins)\n",
                  sum / static_cast<double>(expected.size()));
    EXPECT_NE(r.output.find(labelLine), std::string::npos) << r.output;
    expectGroupFiles(folder, r.output, expected, 0);
    EXPECT_EQ(folder.read("NN/CheckersLateEndStruct.txt"), "121\n4\n192\n32\n32\n1\n");
    EXPECT_EQ(folder.read("games.pdn"), before);
    // The line with the totals, the line about the labels and one line for each of the five
    // groups.
    EXPECT_EQ(linesOf(r.output).size(), 7u);
}

TEST(ExportTraining, EvaluationsAreBlendedIntoTheLabels) {
    const std::vector<TestGame> games = randomGames(55, 6, true);
    TempFolder folder("export");
    folder.write("games.pdn", pdnText(games));

    // Must agree with the options on the command line below, --result-weight 0.25 and --eval-scale
    // 100.
    const Blend blend{0.25, 100.0};
    int blended = 0;
    const std::vector<Labelled> expected = trainingPositions(games, &blend, blended);
    // Makes sure that enough labels really are blended for the comparison to mean something.
    ASSERT_GT(blended, 50);
    const RunResult r = runProgram("exporttraining --result-weight 0.25 --eval-scale 100 games.pdn", folder.path());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("labels : 0.25 x result + 0.75 x sigmoid(eval / 100.0) for the " +
                            std::to_string(blended) + " positions with an eval, the result for the rest."),
              std::string::npos)
        << r.output;
    // The tolerance leaves room for rounding in the exponential and in the conversion to float,
    // while a wrong evaluation or weight would be off by far more.
    expectGroupFiles(folder, r.output, expected, 1e-6);

    // With the whole weight on the result no evaluation is used.
    const RunResult plain = runProgram("exporttraining --result-weight 1 games.pdn", folder.path());
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_NE(plain.output.find("labels : 1.00 x result + 0.00 x sigmoid(eval / 85.3) for the 0 positions"),
              std::string::npos)
        << plain.output;
    // Runs in the same folder, so the blended files of the first run must have been replaced. The
    // labels are plain results again and are compared exactly.
    expectGroupFiles(folder, plain.output, trainingPositions(games, nullptr, blended), 0);
}

TEST(ExportTraining, BadOptionsPrintTheUsage) {
    TempFolder folder("export");
    folder.write("g.pdn", pdnText(randomGames(3, 1, false)));
    const std::string usage =
        "usage : exporttraining [--result-weight 0..1] [--eval-scale S] <file.pdn> [more files]  (writes to NN\\ "
        "in the current folder)\n";
    // nan and inf can be read as numbers, so a check that the text is numeric is not enough; the
    // range has to be checked as well. The second case has a valid option but no file.
    for (const char* arguments : {"exporttraining", "exporttraining --result-weight 0.3",
                                  "exporttraining --result-weight 1.5 g.pdn", "exporttraining --result-weight -0.1 g.pdn",
                                  "exporttraining --result-weight nan g.pdn", "exporttraining --eval-scale 0 g.pdn",
                                  "exporttraining --eval-scale -3 g.pdn", "exporttraining --eval-scale inf g.pdn"}) {
        const RunResult r = runProgram(arguments, folder.path());
        EXPECT_EQ(r.exitCode, 1) << arguments;
        EXPECT_EQ(r.output, usage) << arguments;
    }
    // A refused command does not even create the output folder.
    EXPECT_FALSE(std::filesystem::exists(folder.file("NN")));

}

// A mistyped command changes nothing: every argument is checked and every
// input opened before an output is touched, and without a game read the
// existing training data stays, as it does without a position read or when
// an input is one of the outputs.
TEST(ExportTraining, MistypedCommandsLeaveTheTrainingDataAlone) {
    TempFolder folder("export");
    folder.write("g.pdn", pdnText(randomGames(3, 1, false)));
    folder.write("empty.pdn", "");
    folder.write("result.pdn", "[Event \"no moves\"]\n1-0\n");
    folder.write("bare.pdn", "1-0\n");  // neither a move nor a tag: no PDN at all
    std::filesystem::create_directories(folder.file("NN"));
    // The full set of outputs: the structure file and two files for each of the five groups, 11 in
    // all.
    std::vector<std::string> outputs = {"NN/CheckersLateEndStruct.txt"};
    for (const char* name : GroupNames) {
        outputs.push_back(std::string("NN/") + name + "Data.dat");
        outputs.push_back(std::string("NN/") + name + "Labels.dat");
    }
    // Each file gets a text with its own name in it, so files swapped with one another would be
    // noticed as well as changed ones.
    for (const std::string& file : outputs) folder.write(file, "earlier data of " + file);
    const std::string usage =
        "usage : exporttraining [--result-weight 0..1] [--eval-scale S] <file.pdn> [more files]  (writes to NN\\ "
        "in the current folder)\n";
    // output is the beginning of what the program should print, not the whole of it. Some of these
    // runs get far enough to read games and print more lines.
    const struct {
        const char* arguments;
        std::string output;
    } cases[] = {
        {"exporttraining missing.pdn", "Can't read missing.pdn : it does not exist\n"},
        {"exporttraining g.pdn missing.pdn", "Can't read missing.pdn : it does not exist\n"},
        {"exporttraining NN", "Can't read NN : it is a folder\n"},
        // Beside a good file: an empty name, and a file that opens but
        // cannot be read (reading /proc/self/mem from its start fails).
        {"exporttraining g.pdn ''", "Can't read \"\" : it does not exist\n"},
        {"exporttraining g.pdn /proc/self/mem", "Can't read /proc/self/mem : it cannot be read (Input/output error)\n"},
        {"exporttraining --eval-scale g.pdn", usage},  // the value forgotten
        {"exporttraining g.pdn --eval-scale", usage},
        {"exporttraining --eval-scale", usage},
        {"exporttraining --result-weight 0.5x g.pdn", usage},
        {"exporttraining --result-weight g.pdn", usage},
        {"exporttraining --results 1 g.pdn", usage},
        {"exporttraining empty.pdn", "0 games read"},
        {"exporttraining bare.pdn", "Can't read bare.pdn : it is not a PDN file\n"},
        // A game with no moves gives no positions: nothing to replace the
        // earlier data with.
        {"exporttraining result.pdn", "1 games read, 0 skipped, 0 positions\n"},
        {"exporttraining NN/CheckersEarlyData.dat", "Can't write NN/CheckersEarlyData.dat : it is one of the input"},
    };
    for (const auto& c : cases) {
        const RunResult r = runProgram(c.arguments, folder.path());
        EXPECT_EQ(r.exitCode, 1) << c.arguments;
        // Compares as many characters as the case gives, so any text after them is ignored.
        EXPECT_EQ(r.output.substr(0, c.output.size()), c.output) << c.arguments;
        for (const std::string& file : outputs) EXPECT_EQ(folder.read(file), "earlier data of " + file) << c.arguments;
    }
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.file("NN"))) ++entries;
    EXPECT_EQ(entries, static_cast<int>(outputs.size()));  // no temporary left
    // Run once more because the case above looked just at the first line; this checks the later
    // message that nothing was exported.
    const RunResult none = runProgram("exporttraining result.pdn", folder.path());
    EXPECT_NE(none.output.find("No positions to export : NN/ left as it was\n"), std::string::npos) << none.output;
}

TEST(ExportTraining, SkippedGamesFailTheRunButTheGoodOnesAreWritten) {
    const std::vector<TestGame> games = randomGames(77, 3, false);
    TempFolder folder("export");
    // The last move is illegal: 15-24 would have to jump a piece on 19, and after 24-20 that
    // square is empty.
    folder.write("games.pdn", pdnText(games) + "[Event \"bad\"]\n1. 11-15 24-20 2. 15-24 *\n");
    int blended = 0;
    const std::vector<Labelled> expected = trainingPositions(games, nullptr, blended);
    const RunResult r = runProgram("exporttraining games.pdn", folder.path());
    // The exit code reports the skipped game even though the files were written, so a script can
    // notice it.
    EXPECT_EQ(r.exitCode, 1);
    // The skipped game is not among the 3 read, and the positions from its legal first moves are
    // not in the total either.
    EXPECT_EQ(tooltest::lineStartingWith(r.output, "3 games"),
              "3 games read, 1 skipped (illegal move), " + std::to_string(expected.size()) + " positions");
    expectGroupFiles(folder, r.output, expected, 0);
}

// Every file is written before any replaces its old version: a failure
// names the file and leaves NN/ as it was.
TEST(ExportTraining, OutputsThatCannotBeWrittenAreNamedAndNothingIsReplaced) {
    const std::vector<TestGame> games = randomGames(12, 2, false);
    {
        // NN is a file, so nothing can be created in it.
        TempFolder folder("export");
        folder.write("games.pdn", pdnText(games));
        folder.write("NN", "not a folder");
        const RunResult r = runProgram("exporttraining games.pdn", folder.path());
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find("Can't write NN/CheckersLateEndStruct.txt\nNN/ left as it was\n"), std::string::npos)
            << r.output;
        EXPECT_EQ(folder.read("NN"), "not a folder");
    }
    {
        // A file size limit of a few hundred bytes (the disk is full for
        // the records): the earlier files stay byte for byte, and no
        // temporary is left.
        TempFolder folder("export");
        folder.write("games.pdn", pdnText(games));
        std::filesystem::create_directories(folder.file("NN"));
        std::vector<std::string> outputs{"NN/CheckersLateEndStruct.txt"};
        for (const char* name : GroupNames) {
            outputs.push_back(std::string("NN/") + name + "Data.dat");
            outputs.push_back(std::string("NN/") + name + "Labels.dat");
        }
        for (const std::string& file : outputs) folder.write(file, "earlier data of " + file);
        // The structure file is 18 bytes and fits under the limit. The records take 242 bytes a
        // position, so a few positions exceed it, and the first records file is the one named.
        const RunResult r = tooltest::runProgramWithFileLimit("exporttraining games.pdn", folder.path(), 1);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find("Can't write NN/CheckersEarlyData.dat\nNN/ left as it was\n"), std::string::npos)
            << r.output;
        for (const std::string& file : outputs) EXPECT_EQ(folder.read(file), "earlier data of " + file);
        int entries = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.file("NN"))) ++entries;
        // The 11 earlier files and nothing else, so the structure file that could be written left
        // no temporary behind.
        EXPECT_EQ(entries, static_cast<int>(outputs.size()));
    }
}

TEST(ExportTraining, RealGameFileGivesPlausibleCounts) {
    const std::string file = std::string(CORVANE_SHARED_DATA_DIR) + "/pdn/checkerboard_tinsley.pdn";
    // The game file is not part of the test's own data, so a machine without it skips the test and
    // does not fail it.
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no shared game files";
    TempFolder folder("export");
    // pdncheck reads the same file, and its counts of games, skipped games and positions must
    // agree with those of exporttraining. The quotes keep a path with spaces in one argument.
    const RunResult check = runProgram("pdncheck '" + file + "'", folder.path());
    const RunResult r = runProgram("exporttraining '" + file + "'", folder.path());
    int games = 0, skipped = 0, positions = 0;
    ASSERT_EQ(std::sscanf(r.output.c_str(), "%d games read, %d skipped (illegal move), %d positions", &games, &skipped,
                          &positions),
              3)
        << r.output;
    // 724 games, a few of them damaged; about 36 positions a game.
    EXPECT_GE(games, 700);
    EXPECT_LE(skipped, 24);
    EXPECT_EQ(games + skipped, 724);
    // A wide band around the usual 36 or so positions a game: it catches a filter that drops or
    // keeps far too much without fixing the exact count.
    EXPECT_GT(positions, 20 * games);
    EXPECT_LT(positions, 60 * games);
    EXPECT_EQ(r.exitCode, skipped > 0 ? 1 : 0);
    EXPECT_EQ(tooltest::lineStartingWith(check.output, std::to_string(games) + " games"),
              std::to_string(games) + " games read, " + std::to_string(skipped) + " skipped (illegal move), " +
                  std::to_string(positions) + " training positions");

    long long grouped = 0;
    for (int g = 0; g < 5; ++g) {
        int count = 0;
        // The space after the name matters: without it "CheckersEarly" would also match the line
        // of "CheckersEarlyMid".
        const std::string line = tooltest::lineStartingWith(r.output, std::string("  ") + GroupNames[g] + " ");
        // The count follows the two leading spaces and the name padded to 16, so reading starts at
        // column 18.
        ASSERT_EQ(std::sscanf(line.c_str() + 18, "%d", &count), 1) << line;
        EXPECT_GT(count, 0) << GroupNames[g];
        grouped += count;
        const std::string data = folder.read(std::string("NN/") + GroupNames[g] + "Data.dat");
        const std::vector<float> labels = floatsOf(folder.read(std::string("NN/") + GroupNames[g] + "Labels.dat"));
        ASSERT_EQ(data.size(), 242u * static_cast<std::size_t>(count));
        ASSERT_EQ(labels.size(), 2u * static_cast<std::size_t>(count));
        // Labels come in pairs, the position and then its flipped twin. No evaluation is used, so
        // the first is exactly 0, 0.5 or 1 and the pair adds up to exactly 1.
        for (std::size_t j = 0; j < labels.size(); j += 2) {
            ASSERT_TRUE(labels[j] == 0.0f || labels[j] == 0.5f || labels[j] == 1.0f) << labels[j];
            ASSERT_EQ(labels[j] + labels[j + 1], 1.0f);
        }
        // Every record holds at least 5 pieces and at most 24.
        for (std::size_t at = 0; at < data.size(); at += 121) {
            int n = 0;
            // The bytes are 0 or 1, so their sum is the number of pieces. The last input of a
            // record, 120, is left out because it tells the side to move.
            for (std::size_t i = 0; i < 120; ++i) n += data[at + i];
            ASSERT_GE(n, 5);
            ASSERT_LE(n, 24);
        }
    }
    // The total also includes kings-only positions, which no group takes. They may make up less
    // than about 1% of it, so a group losing its positions would show here.
    EXPECT_LE(grouped, positions);
    EXPECT_GT(grouped, positions * 99 / 100);
}

}  // namespace
