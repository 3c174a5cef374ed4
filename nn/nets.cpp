// The net objects: construction, feature tables, layer layout and weight
// block, the net list, the choice of net per position, and the sharing and
// derivation rules that turn the nets file's compact form into nine nets.
#include "nn/nets.h"

#include "base/aligned_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace corvane {

namespace {

// In bytes. The weight block starts on such a boundary and its size is rounded up to a multiple of
// it.
constexpr std::size_t WeightAlignment = 64;

// The step need not be a power of two: roundUp(121, 32) is 152 / 32 * 32 = 128, and a value that
// is already a multiple stays as it is.
constexpr u32 roundUp(u32 value, u32 step) { return (value + step - 1) / step * step; }

}  // namespace

void AlignedWeightsFree::operator()(i16* p) const {
    // The block comes from allocateAligned, so that function must keep returning memory that
    // std::free can release.
    std::free(p);
}

// ---------------------------------------------------------------------------
// Features

int featureOfPiece(int code, int bit) {
    // The four kinds fill 0..119 without gaps: white men 0..27, white kings 28..59, black men
    // 60..87, black kings 88..119. Men have 28 squares each, as one row at an end of the board has
    // no feature for them; -1 means no feature.
    switch (code) {
    case WhiteMan: return bit >= 4 ? bit - 4 : -1;
    case WhiteKing: return 28 + bit;
    case BlackMan: return bit <= 27 ? 60 + bit : -1;
    case BlackKing: return 88 + bit;
    default: return -1;
    }
}

// The piece with its colour exchanged on the square turned half a turn,
// numbered after table 1.
int mirroredFeatureOfPiece(int code, int bit) {
    if (code != BlackMan && code != WhiteMan && code != BlackKing && code != WhiteKing) return -1;
    const int swapped = code ^ 3;  // 1 <-> 2, 5 <-> 6
    // A black man on bit 0 is looked up as a white man on bit 31, feature 27, and becomes 120 + 27
    // = 147. The offset keeps the two tables' numbers apart, so both can index one first layer.
    const int f = featureOfPiece(swapped, 31 - bit);
    return f < 0 ? -1 : TableFeatures + f;
}

// ---------------------------------------------------------------------------
// NetBase

NetBase::NetBase(const std::string& netName, int netIndex, bool isPerspective,
                 int firstHiddenSize, int secondHiddenSize, int shareSourceIndex)
    : index(netIndex),
      perspective(isPerspective),
      firstHidden(firstHiddenSize),
      secondHidden(secondHiddenSize),
      shareSource(shareSourceIndex) {
    setName(netName);
}

// The two paths are built from the name, so a net is renamed through here and not by setting name
// alone.
void NetBase::setName(const std::string& netName) {
    name = netName;
    weightsPath = "NN/" + name + "Weights.txt";
    structPath = "NN/" + name + "Struct.txt";
}

void NetBase::addLayer(u32 outputs, bool isFirst, bool isOutput) {
    NetLayer& layer = layers[layerCount];
    layer = NetLayer{};
    // A layer takes its inputs from the one added before it, so layers are added in order and
    // inputCount must be set before the first.
    layer.inputs = layerCount == 0 ? static_cast<u32>(inputCount) : layers[layerCount - 1].outputs;
    layer.outputs = outputs;
    layer.isFirst = isFirst;
    layer.isOutput = isOutput;
    ++layerCount;
}

void NetBase::allocateWeights() {
    std::size_t capacity = 0;
    u32 offset = 0;
    for (int k = 0; k < layerCount; ++k) {
        NetLayer& layer = layers[k];
        // The 31 spare values per layer more than cover the rounding of offsets below, which skips
        // at most 15, so the last layer ends inside the block.
        capacity += std::size_t(layer.inputs + 1) * layer.outputs + 31;
        // Offsets count 16-bit values, so each layer starts on a 32-byte boundary. In net 0, layer
        // 0 has 121 * 192 = 23232 weights, then 192 biases, and layer 1 starts at 23424, already a
        // multiple of 16.
        offset = roundUp(offset, 16);
        layer.weightOffset = offset;
        layer.biasOffset = offset + layer.inputs * layer.outputs;
        offset = layer.biasOffset + layer.outputs;
    }
    const std::size_t bytes = (capacity * sizeof(i16) + WeightAlignment - 1) / WeightAlignment * WeightAlignment;
    weights.reset(static_cast<i16*>(allocateAligned(WeightAlignment, bytes)));
    if (!weights) throw std::bad_alloc();
    // A new net has all weights and biases zero, and so are the gaps between layers.
    std::memset(weights.get(), 0, bytes);
    weightCapacity = capacity;
}

i16& NetBase::weight(int k, u32 input, u32 output) {
    const NetLayer& layer = layers[k];
    // The first layer keeps all weights of one input together, so a feature that appears or goes
    // is one contiguous row to add or subtract. The other layers keep all weights of one output
    // together, ready for a dot product.
    const u32 at = layer.isFirst ? input * layer.outputs + output : output * layer.inputs + input;
    return weights[layer.weightOffset + at];
}

i16 NetBase::weight(int k, u32 input, u32 output) const {
    // The cast only borrows the index calculation; the value is returned as a copy, so nothing can
    // be written through it.
    return const_cast<NetBase*>(this)->weight(k, input, output);
}

void NetBase::refreshBias32(int k) {
    NetLayer& layer = layers[k];
    const i16* bias = layerBiases(k);
    // Widened before the multiplication, since a bias times 256 doesn't fit 16 bits. These are
    // copies: whoever changes a layer's biases must call this again, or bias32 keeps the old
    // values.
    for (u32 o = 0; o < layer.outputs; ++o) layer.bias32[o] = i32{bias[o]} * 256;
}

void NetBase::refreshAllBias32() {
    for (int k = 0; k < layerCount; ++k) refreshBias32(k);
}

int NetBase::activationOffset(int k) const {
    // The inputs come first at 0, then each layer's outputs on the next multiple of 32. For net 0,
    // with 121 inputs and layers of 192, 32, 32 and 1, the offsets are 128, 320, 352 and 384.
    u32 start = 0;
    u32 size = static_cast<u32>(inputCount);
    for (int j = 0; j <= k; ++j) {
        start = roundUp(start + size, 32);
        size = layers[j].outputs;
    }
    return static_cast<int>(start);
}

// ---------------------------------------------------------------------------
// Net

void Net::build() {
    featureCounts[0] = 60;
    featureCounts[1] = 60;
    for (int code = 0; code < 8; ++code)
        for (int bit = 0; bit < 32; ++bit) {
            // Codes that stand for no piece get -1 on every square, so the tables can be indexed
            // with any code from 0 to 7.
            featureTable1[code][bit] = static_cast<i16>(featureOfPiece(code, bit));
            featureTable2[code][bit] = static_cast<i16>(mirroredFeatureOfPiece(code, bit));
        }
    // Net 0 has 60 features for each colour and one more input for the side to move, 121 in all.
    inputCount = perspective ? PerspectiveInputs : featureCounts[0] + featureCounts[1] + 1;
    layerCount = 0;
    addLayer(static_cast<u32>(firstHidden), true, false);
    addLayer(static_cast<u32>(secondHidden), false, false);
    addLayer(32, false, false);
    addLayer(1, false, true);
    allocateWeights();
}

bool Net::matchesPosition(const Position& board) const {
    // A position of kings alone matches no net here, although selectNet would name one.
    if ((board.black | board.white) & ~board.kings) return selectNet(board) == index;
    return false;
}

// ---------------------------------------------------------------------------
// NetList

int NetList::loadedCount() const {
    int count = 0;
    for (const auto& net : nets) count += net->loaded ? 1 : 0;
    return count;
}

int NetList::maxFirstHidden() const {
    int largest = 0;
    for (const auto& net : nets) largest = std::max(largest, net->firstHidden);
    return largest;
}

int selectNet(const Position& board) {
    const int n = board.blackCount + board.whiteCount;
    // The tests run in this order: the piece count decides first, and kings matter only from 9
    // pieces up. Ten pieces with a king and White to move give net 6; eight pieces give 7 or 8
    // with or without kings.
    if (n < 7) return 0;
    int base;
    if (n <= 8)
        base = 7;
    else if (board.kings)
        base = 5;
    else if (n <= 16)
        base = 3;
    else
        base = 1;
    return base + (board.sideToMove == White ? 1 : 0);
}

void createLateEndNet(NetList& list) {
    list.nets.clear();
    auto net = std::make_unique<Net>("CheckersLateEnd", 0, false, LateEndHidden, 32, 0);
    net->build();
    list.nets.push_back(std::move(net));
}

void createPerspectiveNets(NetList& list, const PerspectiveSizes& sizes) {
    // Expects a list that holds net 0 alone: nets are appended, and their index 2p + 1 + c must
    // equal their place in the list, as selectNet's result is used for both.
    for (int p = 0; p < 4; ++p) {
        const int g = phaseSizeGroup(p);
        for (int c = 0; c < 2; ++c) {
            const std::string name = std::string("CheckersP") + PhaseNames[p] + (c ? "W" : "B");
            // sizes holds the width of one half, while the net wants the whole first layer, hence
            // the factor 2.
            auto net = std::make_unique<Net>(name, 2 * p + 1 + c, true, 2 * sizes.firstHalf[g],
                                             sizes.secondHidden[g], phaseShareSource(p));
            net->build();
            list.nets.push_back(std::move(net));
        }
    }
}

// ---------------------------------------------------------------------------
// The nets file's compact form

void expandSharedFirstLayer(Net& net, const i16* table) {
    const NetLayer& layer = net.layers[0];
    const u32 half = layer.outputs / 2;
    const u32 rows = layer.inputs / 2;
    i16* w = net.layerWeights(0);
    // Table-1 inputs feed only the first half of the outputs and table-2 inputs only the second;
    // the rest is zero. Input 125 is row 5 of the table again, written to the second half.
    for (u32 i = 0; i < layer.inputs; ++i)
        for (u32 o = 0; o < layer.outputs; ++o)
            w[i * layer.outputs + o] =
                (i < rows) == (o < half) ? table[(i % rows) * half + o % half] : i16{0};
    i16* bias = net.layerBiases(0);
    // The biases are the table's last row, behind the feature rows, and are repeated for both
    // halves.
    for (u32 o = 0; o < layer.outputs; ++o) bias[o] = table[rows * half + o % half];
    net.refreshBias32(0);
}

void deriveWhiteToMoveNet(const Net& black, Net& white) {
    // Layer 1: the two halves of the first layer's output exchanged.
    const NetLayer& l1 = black.layers[1];
    // Exchanging colours and turning the board swaps what the two halves see. With the halves
    // crossed here and the output negated below, the White-to-move net scores a position as minus
    // what the Black-to-move net gives for flipColours of it.
    const u32 half = l1.inputs / 2;
    for (u32 o = 0; o < l1.outputs; ++o)
        for (u32 i = 0; i < l1.inputs; ++i)
            white.weight(1, i, o) = black.weight(1, (i + half) % l1.inputs, o);
    std::memcpy(white.layerBiases(1), black.layerBiases(1), l1.outputs * sizeof(i16));
    // Layer 2 unchanged.
    const NetLayer& l2 = black.layers[2];
    // The + 1 takes the biases along, since they lie directly behind the weights.
    std::memcpy(white.layerWeights(2), black.layerWeights(2),
                std::size_t(l2.inputs + 1) * l2.outputs * sizeof(i16));
    // Output layer negated, in 16-bit two's complement.
    const NetLayer& l3 = black.layers[3];
    const std::size_t count = std::size_t(l3.inputs + 1) * l3.outputs;
    const i16* from = black.layerWeights(3);
    i16* to = white.layerWeights(3);
    // Negated by way of u16, so no 16-bit overflow arises: 5 becomes -5, and -32768 stays -32768.
    // The bias is negated with the weights.
    for (std::size_t j = 0; j < count; ++j) to[j] = static_cast<i16>(-static_cast<u16>(from[j]));
    for (int k = 1; k <= 3; ++k) white.refreshBias32(k);
}

bool hasSymmetricFirstLayer(const Net& net) {
    const NetLayer& layer = net.layers[0];
    if (layer.inputs != static_cast<u32>(PerspectiveInputs)) return false;
    const u32 half = layer.outputs / 2;
    const i16* w = net.layerWeights(0);
    for (u32 r = 0; r < static_cast<u32>(TableFeatures); ++r)
        for (u32 c = 0; c < half; ++c)
            if (w[r * layer.outputs + c] != w[(TableFeatures + r) * layer.outputs + half + c])
                return false;
    return true;
}

bool makeInt8Weights(Net& net, int k, bool fineGrid) {
    NetLayer& layer = net.layers[k];
    if (layer.isFirst || layer.isOutput) return false;
    // A layer of another shape gets no 8-bit copies and the result is false. For layer 1 the
    // inputs are twice the half size, so halves must be at least 64 and a multiple of 16.
    if (layer.outputs != 16 && layer.outputs != 32) return false;
    if (layer.inputs < 128 || layer.inputs % 32 != 0) return false;
    const std::size_t count = std::size_t(layer.inputs) * layer.outputs;
    const i16* w = net.layerWeights(k);
    layer.int8Weights.resize(count);
    layer.int8Packed.resize(count);
    const int step = fineGrid ? 4 : 16;  // 16-bit units per 8-bit unit
    // On the fine grid the weights, and so the sums, are 4 times as large as on the coarse one; 2
    // bits of shift make up for it.
    layer.int8SumShift = fineGrid ? 2 : 0;
    for (std::size_t j = 0; j < count; ++j) {
        const int v = w[j];
        // Rounds to the nearest, halves away from zero and alike for both signs: with step 16, 40
        // gives 3 and -40 gives -3.
        const int rounded = v >= 0 ? (v + step / 2) / step : -((-v + step / 2) / step);
        // The coarse grid reaches 127 * 16 = 2032 and the fine one only 127 * 4 = 508 in 16-bit
        // units; larger weights are cut to the limit, so the copy can differ from the 16-bit net.
        const int clamped = std::clamp(rounded, -128, 127);
        layer.int8Weights[j] = static_cast<i16>(clamped);
        layer.int8Packed[j] = static_cast<i8>(clamped);
    }
    return true;
}

void makePairWeights(Net& net) {
    for (int k = 1; k < net.layerCount; ++k) {
        NetLayer& layer = net.layers[k];
        layer.pairWeights.clear();
        // Only layers whose inputs pair up and whose outputs come in eights get this copy; for the
        // others pairWeights stays empty.
        if (layer.isOutput || layer.inputs % 2 != 0 || layer.outputs % 8 != 0) continue;
        layer.pairWeights.resize(std::size_t(layer.inputs) * layer.outputs);
        // For each pair of neighbouring inputs, the two weights of every output lie side by side.
        // With 32 outputs, pair 1 and output 3 start at (32 + 3) * 2 = 70 and hold that output's
        // weights for inputs 2 and 3.
        const i16* w = net.layerWeights(k);
        for (u32 j = 0; j < layer.inputs / 2; ++j)
            for (u32 o = 0; o < layer.outputs; ++o)
                for (u32 h = 0; h < 2; ++h)
                    layer.pairWeights[(std::size_t(j) * layer.outputs + o) * 2 + h] =
                        w[std::size_t(o) * layer.inputs + 2 * j + h];
    }
}

void prepareLoadedNets(NetList& list) {
    list.symmetricFirstLayerCount = 0;
    list.int8LayerCount = 0;
    for (auto& net : list.nets) {
        // Everything derived is cleared first, also in nets that are not loaded, so a second load
        // into the same list leaves no copies of old weights behind.
        net->layers[0].symmetricHalf = 0;
        for (NetLayer& layer : net->layers) {
            layer.int8Weights.clear();
            layer.int8Packed.clear();
            layer.int8SumShift = 0;
            layer.pairWeights.clear();
        }
        if (net->loaded) makePairWeights(*net);
    }
    // The pairs are 1-2, 3-4, 5-6 and 7-8. The bound on the size lets the loop end at once for a
    // list with net 0 only, and a pair is prepared only when both its nets are loaded.
    for (int pair = 1; pair + 1 < list.size() && pair <= 7; pair += 2) {
        Net& black = list[pair];
        Net& white = list[pair + 1];
        if (!black.loaded || !white.loaded) continue;
        for (Net* net : {&black, &white}) {
            if (hasSymmetricFirstLayer(*net)) {
                net->layers[0].symmetricHalf = TableFeatures;
                ++list.symmetricFirstLayerCount;
            }
        }
        if (list.int8HiddenFlag)
            for (Net* net : {&black, &white})
                if (net->layerCount > 1 && makeInt8Weights(*net, 1, list.int8FineGrid)) ++list.int8LayerCount;
    }
}

// ---------------------------------------------------------------------------

Position flipColours(const Position& board) {
    // Copied whole to keep the fields that don't depend on colour or square; the boards are then
    // rebuilt square by square, bit s going to bit 31 - s.
    Position flipped = board;
    flipped.black = 0;
    flipped.white = 0;
    flipped.kings = 0;
    for (int s = 0; s < 32; ++s) {
        const u32 to = squareBit[31 - s];
        if (board.black & squareBit[s]) flipped.white |= to;
        if (board.white & squareBit[s]) flipped.black |= to;
        if (board.kings & squareBit[s]) flipped.kings |= to;
    }
    flipped.sideToMove = opponentOf(board.sideToMove);
    // Needed after the boards and the side to move are set, as the fields derived from them were
    // copied from the unflipped position.
    refreshPosition(flipped);
    return flipped;
}

}  // namespace corvane
