// The nets file writer and the checks that the nets fit its compact form.
#include "nn/save_nets.h"


#include "base/file.h"
#include "nn/load_nets.h"

namespace corvane {

namespace {

// The loader builds every perspective net the same way from its group's
// sizes; a list that differs cannot round-trip through the file.
bool hasLoaderShape(const Net& net, const Net& groupNet) {
    if (net.inputCount != PerspectiveInputs || net.layerCount != NetLayerCount) return false;
    // All three groups get this group's sizes, so validPerspectiveSizes serves as a range check on
    // a single net.
    const PerspectiveSizes sizes = {{groupNet.firstHidden / 2, groupNet.firstHidden / 2,
                                     groupNet.firstHidden / 2},
                                    {groupNet.secondHidden, groupNet.secondHidden,
                                     groupNet.secondHidden}};
    // The evenness test is needed because the division by two above drops a remainder: 257 would
    // pass as a half of 128.
    if (net.firstHidden != groupNet.firstHidden || net.secondHidden != groupNet.secondHidden ||
        net.firstHidden % 2 != 0 || !validPerspectiveSizes(sizes))
        return false;
    const u32 outputs[NetLayerCount] = {u32(net.firstHidden), u32(net.secondHidden), 32, 1};
    u32 inputs = PerspectiveInputs;
    // Each layer must take exactly what the one before it gives, for example 240 -> 512 -> 16 ->
    // 32 -> 1.
    for (int k = 0; k < NetLayerCount; ++k) {
        if (net.layers[k].inputs != inputs || net.layers[k].outputs != outputs[k]) return false;
        inputs = outputs[k];
    }
    return true;
}

// Whether a first layer is the expansion of the table taken from source's
// first layer (rows below inputs/2, their first outputs/2 values, then the
// first outputs/2 biases).
bool isExpansionOf(const Net& net, const Net& source) {
    const NetLayer& layer = net.layers[0];
    const NetLayer& from = source.layers[0];
    if (layer.inputs != from.inputs || layer.outputs != from.outputs) return false;
    const u32 rows = layer.inputs / 2;
    const u32 half = layer.outputs / 2;
    for (u32 i = 0; i < layer.inputs; ++i)
        for (u32 o = 0; o < layer.outputs; ++o) {
            // The condition holds in the two diagonal blocks, which both repeat the source's top
            // left block; elsewhere the weight must be zero. With 240 inputs and 512 outputs,
            // input 125 to output 300 must equal source weight (5, 44), while input 125 to output
            // 10 must be 0.
            const i16 expected = (i < rows) == (o < half) ? source.weight(0, i % rows, o % half) : i16{0};
            if (net.weight(0, i, o) != expected) return false;
        }
    const i16* bias = net.layerBiases(0);
    const i16* sourceBias = source.layerBiases(0);
    for (u32 o = 0; o < layer.outputs; ++o)
        if (bias[o] != sourceBias[o % half]) return false;
    return true;
}

// Compares layer k of a phase's two nets under the relation that fits its place: negated for the
// last layer, input halves exchanged for layer 1, identical otherwise.
bool layersMatch(const Net& black, const Net& white, int k, bool last) {
    const NetLayer& b = black.layers[k];
    const NetLayer& w = white.layers[k];
    if (b.inputs != w.inputs || b.outputs != w.outputs) return false;
    // Biases directly follow the weights, so inputs + 1 rows cover both in one run.
    const std::size_t count = std::size_t(b.inputs + 1) * b.outputs;
    const i16* bv = black.layerWeights(k);
    const i16* wv = white.layerWeights(k);
    if (last) {
        // The sum is taken modulo 2^16, so 5 pairs with -5, and -32768 pairs with itself.
        for (std::size_t j = 0; j < count; ++j)
            if (static_cast<u16>(bv[j] + wv[j]) != 0) return false;
        return true;
    }
    if (k == 1) {
        const u32 half = b.inputs / 2;
        // With 512 inputs, White's input 0 is checked against Black's 256 and White's 300 against
        // Black's 44. Biases belong to outputs, so they are compared in place.
        for (u32 o = 0; o < b.outputs; ++o)
            for (u32 i = 0; i < b.inputs; ++i)
                if (white.weight(1, i, o) != black.weight(1, (i + half) % b.inputs, o)) return false;
        for (u32 o = 0; o < b.outputs; ++o)
            if (white.layerBiases(1)[o] != black.layerBiases(1)[o]) return false;
        return true;
    }
    for (std::size_t j = 0; j < count; ++j)
        if (bv[j] != wv[j]) return false;
    return true;
}

void putU32(std::vector<unsigned char>& out, u32 v) {
    // Lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<unsigned char>(v >> (8 * b)));
}

void putI16(std::vector<unsigned char>& out, const i16* values, std::size_t count) {
    for (std::size_t j = 0; j < count; ++j) {
        // Going through u16 keeps the two's complement bits: -2 is written as FE FF.
        const u16 v = static_cast<u16>(values[j]);
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
    }
}

void putLayer(std::vector<unsigned char>& out, const Net& net, int k) {
    const NetLayer& layer = net.layers[k];
    // The count covers weights and biases, 513 * 16 = 8208 for a 512 -> 16 layer. The alignment
    // gaps between layers stay out of the file.
    const u32 count = (layer.inputs + 1) * layer.outputs;
    putU32(out, count);
    putI16(out, net.layerWeights(k), count);
}

}  // namespace

bool netsHaveFileForm(const NetList& list) {
    // Must come first, since the indexing below reaches list[8] without a bounds check.
    if (list.size() != NetListSize) return false;
    for (const auto& net : list.nets)
        if (!net->loaded) return false;
    const Net& late = list[0];
    if (late.inputCount != LateEndInputs || late.layerCount != NetLayerCount) return false;

    const int groupNets[3] = {1, 5, 7};
    for (int p = 0; p < 4; ++p) {
        const Net& black = list[2 * p + 1];
        const Net& white = list[2 * p + 2];
        const NetLayer& first = black.layers[0];
        if (first.inputs % 2 != 0 || first.outputs % 2 != 0 || black.layerCount < 3 ||
            white.layerCount != black.layerCount)
            return false;
        const Net& groupNet = list[groupNets[phaseSizeGroup(p)]];
        // The shape test goes before the expansion test, which takes remainders by half the
        // outputs and so needs that half to be nonzero.
        if (!hasLoaderShape(black, groupNet) || !hasLoaderShape(white, groupNet)) return false;
        // EarlyMid is held to net 1's table because the file stores one table per size group. A
        // Black net compared with itself still has its second block, zero blocks and repeated
        // biases tested.
        const Net& tableSource = p == 1 ? list[1] : black;
        if (!isExpansionOf(black, tableSource) || !isExpansionOf(white, tableSource)) return false;
        for (int k = 1; k < black.layerCount; ++k)
            if (!layersMatch(black, white, k, k == black.layerCount - 1)) return false;
    }
    return true;
}

std::optional<std::vector<unsigned char>> writeNetsImage(const NetList& list) {
    if (!netsHaveFileForm(list)) return std::nullopt;
    std::vector<unsigned char> out;
    const Net& late = list[0];
    putU32(out, static_cast<u32>(late.layerCount));
    putU32(out, static_cast<u32>(late.inputCount));
    for (int k = 0; k < late.layerCount; ++k) putLayer(out, late, k);

    putU32(out, NetsMagic);
    putU32(out, list.int8FineGrid ? NetsFineGridVersion : NetsVersion);
    const int groupNets[3] = {1, 5, 7};
    // The three halves come before the three second-layer sizes: 256, 256, 128, 16, 16, 16 for
    // BuiltinNetSizes.
    for (int g : groupNets) putU32(out, static_cast<u32>(list[g].layers[0].outputs / 2));
    for (int g : groupNets) putU32(out, static_cast<u32>(list[g].secondHidden));
    putU32(out, (list.int8HiddenFlag ? NetsFlagInt8 : 0u) | (list.int8FineGrid ? NetsFlagFineGrid : 0u));
    for (int g : groupNets) {
        const Net& net = list[g];
        const NetLayer& layer = net.layers[0];
        const u32 half = layer.outputs / 2;
        // Only the top left block is written, since the rest follows from it. Rows are a full
        // layer.outputs apart, though just half of each is taken. No count precedes the table,
        // unlike in putLayer.
        for (u32 r = 0; r < layer.inputs / 2; ++r)
            putI16(out, net.layerWeights(0) + std::size_t(r) * layer.outputs, half);
        putI16(out, net.layerBiases(0), half);
    }
    // Nets 1 and 3 share a first-layer table but have later layers of their own, so both appear
    // here. The White nets are left out because the form check has tied them to these.
    for (int n : {1, 3, 5, 7})
        for (int k = 1; k < list[n].layerCount; ++k) putLayer(out, list[n], k);
    return out;
}

bool saveNets(const NetList& list, const char* path) {
    const auto image = writeNetsImage(list);
    // Whole or not at all: a failed write leaves the file that was there.
    return image && writeWholeFile(path, *image);
}

}  // namespace corvane
