// The nine evaluation nets: their objects, layer layout and weight block,
// the list that owns them, the choice of net per position and the feature
// numbering of the pieces.
//
// NetList holds exactly nine nets after loadNets (nn/load_nets.h), at fixed
// indices:
//
//   0  CheckersLateEnd      fewer than 7 pieces        121 -> 192 -> 32 -> 32 -> 1
//   1  CheckersPEarlyB      Early, Black to move       240 -> 2A0 -> B0 -> 32 -> 1
//   2  CheckersPEarlyW      Early, White to move       as 1
//   3  CheckersPEarlyMidB   EarlyMid, Black to move    as 1
//   4  CheckersPEarlyMidW   EarlyMid, White to move    as 1
//   5  CheckersPMidB        Mid, Black to move         240 -> 2A1 -> B1 -> 32 -> 1
//   6  CheckersPMidW        Mid, White to move         as 5
//   7  CheckersPEndB        End, Black to move         240 -> 2A2 -> B2 -> 32 -> 1
//   8  CheckersPEndW        End, White to move         as 7
//
// Nets 1-8 are the perspective nets; they fall into three size groups
// (noking: Early and EarlyMid, mid, end), each with its own first-hidden
// half size A and second-hidden size B. Nets that share a shareSource
// compute their accumulator with that net's first layer, so one accumulator
// serves both sides to move and both no-king phases.
//
// Weight block of a net: one zero-filled, 64-byte aligned array of signed
// 16-bit values (v stands for v/256). Each layer starts at an element
// offset rounded up to 16 and holds its weights, then its biases:
//
//   first layer   input-major   w(i, o) at weightOffset + i * outputs + o
//   other layers  output-major  w(o, i) at weightOffset + o * inputs + i
//   biases        bias(o) at biasOffset + o, biasOffset = weightOffset + inputs * outputs
//
// The input-major first layer keeps each feature's row of outputs
// contiguous for the accumulator updates.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/aligned_memory.h"
#include "board/position.h"

namespace corvane {

inline constexpr int NetListSize = 9;
inline constexpr int NetLayerCount = 4;
inline constexpr int MaxLayerOutputs = 512;    // the size of bias32
inline constexpr int TableFeatures = 120;      // table-1 features, 0..119
inline constexpr int PerspectiveInputs = 240;  // table 1 and table 2
inline constexpr int LateEndInputs = 121;      // table 1 and the side to move
inline constexpr int LateEndHidden = 192;
inline constexpr int MaxHalfSize = MaxLayerOutputs / 2;
inline constexpr const char* NetsFileName = "Nets24.cvn";

// A net's evaluation scratch: the input vector at cell 0, the first
// layer's outputs at activationOffset(0). One per search thread.
inline constexpr int NetScratchCells = 1280;
struct alignas(64) NetScratch {
    i16 cells[NetScratchCells];
};
static_assert(sizeof(NetScratch) == 2560);

// Sizes of the perspective nets per size group: A (first-layer outputs per
// half) and B (second-layer outputs).
struct PerspectiveSizes {
    int firstHalf[3];
    int secondHidden[3];
};
inline constexpr PerspectiveSizes BuiltinNetSizes = {{256, 256, 128}, {16, 16, 16}};

// Size group and shareSource of phase p (0 Early, 1 EarlyMid, 2 Mid, 3 End).
constexpr int phaseSizeGroup(int phase) { return phase < 2 ? 0 : phase - 1; }
constexpr int phaseShareSource(int phase) { return phase < 2 ? 1 : 2 * phase + 1; }
inline constexpr const char* PhaseNames[4] = {"Early", "EarlyMid", "Mid", "End"};

// Sizes a net can be built with: each half of the first layer and the
// second layer fit bias32.
constexpr bool validPerspectiveSizes(const PerspectiveSizes& s) {
    for (int g = 0; g < 3; ++g)
        if (s.firstHalf[g] < 1 || s.firstHalf[g] > MaxHalfSize || s.secondHidden[g] < 1 ||
            s.secondHidden[g] > MaxLayerOutputs)
            return false;
    return true;
}

struct NetLayer {
    u32 inputs = 0;
    u32 outputs = 0;       // at most MaxLayerOutputs
    bool isFirst = false;  // evaluated as an accumulator of feature rows
    bool isOutput = false; // the last layer, not rectified
    u32 weightOffset = 0;
    u32 biasOffset = 0;    // weightOffset + inputs * outputs
    alignas(64) i32 bias32[MaxLayerOutputs] = {};  // bias * 256
    // 120 when this perspective first layer has equal diagonal blocks, so
    // half 2 may read its rows from half 1's columns.
    int symmetricHalf = 0;
    // Absent (empty) or outputs x inputs weights w/16 (w/4 on the fine grid)
    // rounded, in -128..127, output-major; when present the forward pass
    // uses the 8-bit path.
    AlignedVector<i16> int8Weights;
    // The right shift that brings the 8-bit layer's sums to the output
    // scale: 0 for weights at a sixteenth, 2 on the fine grid (a 64th).
    int int8SumShift = 0;
    // The same values packed as bytes for the vector kernels.
    AlignedVector<i8> int8Packed;
    // A hidden layer's weights regrouped by input pairs for the vector
    // kernels: the two weights of inputs 2j and 2j+1 to output o at
    // (j * outputs + o) * 2. Empty when the layer has no such copy.
    AlignedVector<i16> pairWeights;
};

struct AlignedWeightsFree {
    void operator()(i16* p) const;
};
using WeightBlock = std::unique_ptr<i16[], AlignedWeightsFree>;

// The layer stack and the weight block; knows nothing of the board.
class NetBase {
public:
    NetBase(const std::string& netName, int netIndex, bool isPerspective, int firstHiddenSize,
            int secondHiddenSize, int shareSourceIndex);
    virtual ~NetBase() = default;
    NetBase(const NetBase&) = delete;
    NetBase& operator=(const NetBase&) = delete;

    // Sets the feature tables, the input count and the four layers, and
    // allocates the zeroed weight block. Called once after construction.
    virtual void build() = 0;
    // False without men; else whether selectNet of the board is this net.
    virtual bool matchesPosition(const Position& board) const = 0;
    // Input vector at scratch cells 0..inputCount-1, first-layer outputs at
    // activationOffset(0).
    virtual void computeFirstLayer(const Position& board, NetScratch& scratch) const = 0;
    // computeFirstLayer, then copies the firstHidden outputs into
    // accumulator; returns firstHidden.
    virtual int refreshAccumulator(const Position& board, NetScratch& scratch,
                                   i16* accumulator) const;
    // The net output in -32767..32767 (positive: better for Black) from an
    // accumulator, through layers 1..3.
    virtual int evaluateAccumulator(const i16* accumulator) const;
    // Stores the name and the text-net paths derived from it.
    virtual void setName(const std::string& netName);

    std::string name;
    int index;
    bool perspective;
    int firstHidden;
    int secondHidden;
    int shareSource;
    bool loaded = false;
    std::string weightsPath;
    std::string structPath;

    int inputCount = 0;
    int layerCount = 0;
    NetLayer layers[NetLayerCount];
    WeightBlock weights;
    std::size_t weightCapacity = 0;

    i16* layerWeights(int k) { return weights.get() + layers[k].weightOffset; }
    const i16* layerWeights(int k) const { return weights.get() + layers[k].weightOffset; }
    i16* layerBiases(int k) { return weights.get() + layers[k].biasOffset; }
    const i16* layerBiases(int k) const { return weights.get() + layers[k].biasOffset; }
    // Weight of input i to output o of layer k, whatever its order.
    i16& weight(int k, u32 input, u32 output);
    i16 weight(int k, u32 input, u32 output) const;
    // Recomputes bias32 of layer k (of every layer) from the weight block.
    void refreshBias32(int k);
    void refreshAllBias32();
    // Start cell of layer k's outputs in the scratch layout.
    int activationOffset(int k) const;

protected:
    void addLayer(u32 outputs, bool isFirst, bool isOutput);
    void allocateWeights();
};

// A net over the checkers feature encoding.
class Net final : public NetBase {
public:
    using NetBase::NetBase;

    void build() override;
    bool matchesPosition(const Position& board) const override;
    void computeFirstLayer(const Position& board, NetScratch& scratch) const override;

    int featureCounts[2] = {0, 0};
    // Feature of piece code c on bit index s, or -1 where no such piece
    // can stand (a man on its own crowning row).
    i16 featureTable1[8][32];
    i16 featureTable2[8][32];
};

// The process's nets with the flags and counters of their loading.
struct NetList {
    std::vector<std::unique_ptr<Net>> nets;
    bool int8HiddenFlag = false;
    // The 8-bit copies hold weights at a 64th (range -2 .. 127/64) instead
    // of a 16th: four times finer, for nets whose layer-1 weights are small.
    bool int8FineGrid = false;
    int symmetricFirstLayerCount = 0;
    int int8LayerCount = 0;
    std::string netsSource;
    // When fewer than all nets loaded: which file is wrong and why
    // ("Nets24.cvn is cut short or damaged (1000 bytes)").
    std::string problem;

    int size() const { return static_cast<int>(nets.size()); }
    Net& operator[](int i) { return *nets[static_cast<std::size_t>(i)]; }
    const Net& operator[](int i) const { return *nets[static_cast<std::size_t>(i)]; }
    int loadedCount() const;
    // The largest firstHidden, the accumulator size every ply needs.
    int maxFirstHidden() const;
};

// The net that scores a position (0..8), from its piece count, kings and
// side to move.
int selectNet(const Position& board);

// The table-1 and table-2 features of piece code c on bit index s (-1 when
// none); the values every Net's tables hold.
int featureOfPiece(int code, int bit);
int mirroredFeatureOfPiece(int code, int bit);

// Clears the list and puts a freshly built net 0 first.
void createLateEndNet(NetList& list);
// Appends nets 1-8, built and not loaded, with the given group sizes (which
// must satisfy validPerspectiveSizes).
void createPerspectiveNets(NetList& list, const PerspectiveSizes& sizes);

// Writes the expansion of a shared first-layer table (rows 0..119 of A
// values, then the A biases) into a perspective net's first layer and
// refreshes its bias32.
void expandSharedFirstLayer(Net& net, const i16* table);
// Sets layers 1..3 of the White-to-move net from the Black-to-move net of
// its phase: layer 1 with its input halves exchanged, layer 2 copied, the
// output layer negated.
void deriveWhiteToMoveNet(const Net& black, Net& white);
// The preparation after loading: the symmetric block test and the 8-bit
// copies of layer 1, for every phase pair whose two nets are loaded.
void prepareLoadedNets(NetList& list);
// Makes the pair-grouped copy of every hidden layer after the first whose
// shape the vector kernels take; done by prepareLoadedNets for every
// loaded net. A net's weights must not change afterwards.
void makePairWeights(Net& net);
// Whether a perspective first layer's diagonal blocks are equal.
bool hasSymmetricFirstLayer(const Net& net);
// Makes layer k's int8Weights when it qualifies, at a 16th or (fineGrid)
// a 64th; returns whether it did.
bool makeInt8Weights(Net& net, int k, bool fineGrid = false);

// The position with colours exchanged and the board turned half a turn.
Position flipColours(const Position& board);

}  // namespace corvane
