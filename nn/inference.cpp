// The first layer as an accumulator of feature rows, its incremental update
// after a move, and the integer forward pass through layers 1..3.
#include "nn/inference.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "nn/simd.h"

namespace corvane {

namespace {

// A move removes its piece from the origin and every captured piece, and
// adds the piece (crowned or not) on its final square.
constexpr int MaxRemoved = 1 + MaxJumps;

// Row of a table-2 feature (120..239) for half 2 of a perspective first
// layer: half 1's columns of row f - 120 when the diagonal blocks are
// equal, else half 2's columns of row f.
inline const i16* halfTwoRow(const NetBase& net, const i16* w, int feature) {
    const NetLayer& layer = net.layers[0];
    // The feature must be at least TableFeatures, or the unsigned offset wraps. With equal blocks,
    // feature 125 reads row 5 from its first column; otherwise it reads row 125 starting at column
    // outputs / 2.
    if (layer.symmetricHalf == TableFeatures)
        return w + std::size_t(feature - TableFeatures) * layer.outputs;
    return w + std::size_t(feature) * layer.outputs + layer.outputs / 2;
}

// Adds in unsigned arithmetic because signed overflow is undefined; a sum too large wraps modulo
// 2^32 instead.
inline i32 wrapAdd(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }

}  // namespace

// ---------------------------------------------------------------------------
// Full computation

void Net::computeFirstLayer(const Position& board, NetScratch& scratch) const {
    i16* cells = scratch.cells;
    // Clears the inputs alone; the layer's outputs further on in the same buffer are written whole
    // by combineRows below.
    std::fill(cells, cells + inputCount, i16{0});
    const NetLayer& layer = layers[0];
    const i16* w = layerWeights(0);
    const i16* bias = layerBiases(0);
    i16* out = cells + activationOffset(0);

    // At most one piece stands on each of the 32 squares, and a net without perspective may add
    // one more row for the side to move, hence 33.
    const i16* rows1[33];
    const i16* rows2[33];
    int count1 = 0;
    int count2 = 0;
    auto addPieces = [&](u32 pieces, int code) {
        while (pieces) {
            const int s = __builtin_ctz(pieces);
            // Drops the lowest set bit, the square just read; the loop test keeps zero away from
            // __builtin_ctz, whose result would be undefined.
            pieces &= pieces - 1;
            const int f1 = featureTable1[code][s];
            // A negative table entry means this piece on this square has no input, so it adds no
            // row.
            if (f1 >= 0) {
                cells[f1] = 1;
                rows1[count1++] = w + std::size_t(f1) * layer.outputs;
            }
            if (perspective) {
                const int f2 = featureTable2[code][s];
                if (f2 >= 0) {
                    cells[f2] = 1;
                    rows2[count2++] = halfTwoRow(*this, w, f2);
                }
            }
        }
    };
    addPieces(board.black & ~board.kings, BlackMan);
    addPieces(board.black & board.kings, BlackKing);
    addPieces(board.white & ~board.kings, WhiteMan);
    addPieces(board.white & board.kings, WhiteKing);

    // Each half sums its own list of rows over half the columns. This branch does not read the
    // side to move, and applyMoveToAccumulator adds no row for it either; the two must agree or
    // updated and rebuilt accumulators would differ.
    if (perspective) {
        const int half = static_cast<int>(layer.outputs / 2);
        kernels::combineRows(out, bias, rows1, count1, nullptr, 0, half);
        kernels::combineRows(out + half, bias + half, rows2, count2, nullptr, 0, half);
    } else {
        if (board.sideToMove == Black) {
            cells[TableFeatures] = 1;
            rows1[count1++] = w + std::size_t(TableFeatures) * layer.outputs;
        }
        kernels::combineRows(out, bias, rows1, count1, nullptr, 0, static_cast<int>(layer.outputs));
    }
}

int NetBase::refreshAccumulator(const Position& board, NetScratch& scratch,
                                i16* accumulator) const {
    computeFirstLayer(board, scratch);
    // The result is copied out of scratch, so scratch can be reused at once. The accumulator needs
    // room for firstHidden values.
    std::memcpy(accumulator, scratch.cells + activationOffset(0),
                std::size_t(firstHidden) * sizeof(i16));
    return firstHidden;
}

// ---------------------------------------------------------------------------
// Incremental update

void applyMoveToAccumulator(const Net& net, const MoveEffect& move, const i16* parentAccumulator,
                            i16* result) {
    // Computes result as the parent accumulator plus the added rows minus the removed ones. The
    // parent must have been built from this same net's first layer, since the rows subtracted have
    // to be the very ones summed into it.
    const NetLayer& layer = net.layers[0];
    const i16* w = net.layerWeights(0);
    // The first lists have one place more than the second: the side-to-move row, used without
    // perspective, goes there.
    const i16* added1[2];
    const i16* removed1[MaxRemoved + 1];
    int addedCount1 = 0;
    int removedCount1 = 0;
    const i16* added2[1];
    const i16* removed2[MaxRemoved];
    int addedCount2 = 0;
    int removedCount2 = 0;

    auto row1 = [&](int f) { return w + std::size_t(f) * layer.outputs; };
    auto remove = [&](int pieceCodeThere, int square) {
        const int f1 = net.featureTable1[pieceCodeThere][square];
        if (f1 >= 0) removed1[removedCount1++] = row1(f1);
        if (net.perspective) {
            const int f2 = net.featureTable2[pieceCodeThere][square];
            if (f2 >= 0) removed2[removedCount2++] = halfTwoRow(net, w, f2);
        }
    };
    // The origin uses the code before the move and the destination the code after it, so a
    // crowning takes out a man's row and puts in a king's. A double jump removes up to three rows
    // and adds one.
    remove(move.moved, move.from);
    for (int j = 0; j < move.captureCount; ++j) remove(move.capturedPieces[j], move.capturedSquares[j]);
    const int a1 = net.featureTable1[move.arrived][move.to];
    if (a1 >= 0) added1[addedCount1++] = row1(a1);

    if (net.perspective) {
        const int a2 = net.featureTable2[move.arrived][move.to];
        if (a2 >= 0) added2[addedCount2++] = halfTwoRow(net, w, a2);
        const int half = static_cast<int>(layer.outputs / 2);
        // Tests the row counts rather than captureCount, because a piece without an input leaves a
        // list empty and the fast kernel reads element 0 of all four.
        if (addedCount1 == 1 && removedCount1 == 1 && addedCount2 == 1 && removedCount2 == 1) {
            kernels::quietMoveRows(result, parentAccumulator, added1[0], removed1[0], added2[0], removed2[0], half);
            return;
        }
        kernels::combineRows(result, parentAccumulator, added1, addedCount1, removed1, removedCount1,
                             half);
        kernels::combineRows(result + half, parentAccumulator + half, added2, addedCount2, removed2,
                             removedCount2, half);
    } else {
        // The side to move changes: Black to move after White's move adds
        // input 120, White to move after Black's removes it.
        if (colourOf(move.moved) == White)
            added1[addedCount1++] = row1(TableFeatures);
        else
            removed1[removedCount1++] = row1(TableFeatures);
        // When every piece involved has an input, a quiet White move adds two rows and removes
        // one, and a quiet Black move adds one and removes two.
        kernels::combineRows(result, parentAccumulator, added1, addedCount1, removed1, removedCount1,
                             static_cast<int>(layer.outputs));
    }
}

const Net& accumulatorSource(const NetList& nets, AccumulatorFrame& frame) {
    // A frame whose net is not chosen yet gets it here. It has not been compared with the previous
    // ply, so sharing is denied and the accumulator cannot be taken as updatable from there.
    if (frame.netIndex < 0) {
        frame.netIndex = selectNet(frame.board);
        frame.sameShareSource = false;
    }
    // Returns the net whose first layer fills the accumulator, which may differ from the net that
    // scores the position.
    const Net& source = nets[nets[frame.netIndex].shareSource];
    assert(frame.accumulator != nullptr && frame.accumulatorSize >= source.firstHidden);
    return source;
}

void setMoveEvalFields(const NetList& nets, const AccumulatorFrame& parent, AccumulatorFrame& child) {
    // child.board must already hold the position after the move. Two different nets still count as
    // sharing when their shareSource matches; the test of parent.netIndex comes first to keep -1
    // from indexing the list.
    child.netIndex = selectNet(child.board);
    child.sameShareSource =
        parent.netIndex >= 0 && nets[parent.netIndex].shareSource == nets[child.netIndex].shareSource;
    child.accumulatorValid = false;
}

void resetRootEvalFields(AccumulatorFrame& root) {
    // The -1 makes accumulatorSource choose the net on first use; a root has no earlier ply to
    // update from, so its accumulator must be rebuilt.
    root.netIndex = -1;
    root.accumulatorValid = false;
    root.sameShareSource = false;
    root.moveIntoPly = MoveEffect{};
}

// ---------------------------------------------------------------------------
// Forward pass

int NetBase::evaluateAccumulator(const i16* accumulator) const {
    alignas(64) i16 buffers[2][MaxLayerOutputs];
    alignas(64) u8 bytes[MaxLayerOutputs];
    alignas(64) i32 sums[MaxLayerOutputs];

    // Layer 1 reads the accumulator; each later layer the previous outputs.
    const NetLayer& first = layers[1];
    const int inputs = static_cast<int>(first.inputs);
    const int outputs = static_cast<int>(first.outputs);
    i16* hidden = buffers[0];
    if (!first.int8Weights.empty()) {
        // 8-bit path: inputs and weights at a sixteenth of their scale, so
        // the sum is already at the output scale and takes the plain bias;
        // weights on the fine grid (a 64th) make it four times larger, and
        // it is shifted down by 2 first.
        const int shift = first.int8SumShift;
        // The packed weights serve the AVX2 kernel; below that level the same layer is computed in
        // separate steps from the unpacked ones.
        if (activeSimdLevel() >= SimdLevel::Avx2) {
            kernels::hiddenLayerInt8(first.int8Packed.data(), accumulator, bytes, inputs, outputs,
                                     first.bias32, shift, hidden);
        } else {
            kernels::int8Inputs(accumulator, buffers[1], nullptr, inputs);
            kernels::denseSums(first.int8Weights.data(), buffers[1], inputs, outputs, sums);
            // The bias is stored 256 times larger than the output. With bias 5120, sum 403 and
            // shift 2 this gives 20 + 100 = 120; a negative total becomes 0.
            for (int o = 0; o < outputs; ++o)
                hidden[o] = static_cast<i16>(std::clamp(wrapAdd(first.bias32[o] >> 8, sums[o] >> shift), 0, 32767));
        }
    } else {
        kernels::clampNonNegative(accumulator, buffers[1], inputs);
        kernels::hiddenLayer(layerWeights(1), buffers[1], inputs, outputs, first.bias32, hidden);
    }

    for (int k = 2; k < layerCount; ++k) {
        const NetLayer& layer = layers[k];
        // The buffers swap roles at each layer: layer 1 left its outputs in buffers[0], so k = 2
        // reads that and writes buffers[1], and k = 3 does the reverse.
        const i16* x = buffers[k % 2 == 0 ? 0 : 1];
        i16* y = buffers[k % 2 == 0 ? 1 : 0];
        if (!layer.isOutput) {
            const bool pairKernels = !layer.pairWeights.empty() && activeSimdLevel() >= SimdLevel::Avx2;
            // With four layers this can hold at k = 2. A layer wider than MaxPairsLayerOutputs
            // takes the separate steps instead.
            if (pairKernels && k + 2 == layerCount && layers[k + 1].inputs == layer.outputs &&
                layers[k + 1].outputs == 1 && static_cast<int>(layer.outputs) <= MaxPairsLayerOutputs) {
                // The last hidden layer and the output in one pass.
                const i32 sum = kernels::pairsLayerThenOutput(layer.pairWeights.data(), x, static_cast<int>(layer.inputs),
                                                              static_cast<int>(layer.outputs), layer.bias32,
                                                              layerWeights(k + 1));
                return std::clamp(wrapAdd(layers[k + 1].bias32[0], sum) >> 8, -32767, 32767);
            }
            if (pairKernels)
                kernels::hiddenLayerPairs(layer.pairWeights.data(), x, static_cast<int>(layer.inputs),
                                          static_cast<int>(layer.outputs), layer.bias32, y);
            else
                kernels::hiddenLayer(layerWeights(k), x, static_cast<int>(layer.inputs),
                                     static_cast<int>(layer.outputs), layer.bias32, y);
            continue;
        }
        kernels::denseSums(layerWeights(k), x, static_cast<int>(layer.inputs), 1, sums);
        // The output is not cut off at zero, so scores keep their sign: a total of 25600 gives
        // 100, and -25600 gives -100.
        return std::clamp(wrapAdd(layer.bias32[0], sums[0]) >> 8, -32767, 32767);
    }
    // Reached when no layer from 2 on is marked as output.
    return 0;
}

int evaluatePosition(const NetList& nets, const Position& board, NetScratch& scratch) {
    // Holds a full rebuild made without any frame: the sharing net fills the first layer, then the
    // selected net runs its own later layers on it.
    alignas(64) i16 accumulator[MaxLayerOutputs];
    const int index = selectNet(board);
    nets[nets[index].shareSource].refreshAccumulator(board, scratch, accumulator);
    return nets[index].evaluateAccumulator(accumulator);
}

}  // namespace corvane
