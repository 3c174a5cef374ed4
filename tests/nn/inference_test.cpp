// Inference: the vector kernels against the plain ones, the forward pass
// against a direct transcription of its formulas, and incremental
// accumulators against full recomputation along random games.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "board/game.h"
#include "nn/inference.h"
#include "nn/nets.h"
#include "nn/simd.h"
#include "nn_test_util.h"

namespace corvane {
namespace {

using test::positionFromFen;

// Restores the detected kernel level when a test ends.
struct SimdLevelGuard {
    // Running this from a destructor matters because a failed ASSERT returns from the test body
    // early, and the chosen level is shared by later tests in the same process.
    ~SimdLevelGuard() { setSimdLevel(detectedSimdLevel()); }
};

// Levels come out weakest first. The filter relies on the enumerators growing in numeric value
// with capability, and a level above the detected one is left out because its instructions could
// not run here. Several tests index the result modulo its size, so it must not be empty.
std::vector<SimdLevel> availableLevels() {
    std::vector<SimdLevel> levels;
    for (SimdLevel l : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::AvxVnni})
        if (static_cast<int>(l) <= static_cast<int>(detectedSimdLevel())) levels.push_back(l);
    return levels;
}

// The run-time choice agrees with the processor's flags as the kernel lists
// them (x86 Linux only: elsewhere there is no such file to compare with).
TEST(SimdDetection, MatchesTheProcessorFlags) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    // The loop stops at the first line that begins with "flags" or at the end of input. If the
    // file cannot be opened, the first read fails, the line stays empty and the test is skipped
    // rather than failed.
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.rfind("flags", 0) != 0) GTEST_SKIP() << "no processor flags to compare with";
    // The added blank lets a flag at the very end of the line match too. Searching with a blank on
    // both sides keeps a flag from matching as part of a longer name that merely starts with it.
    line += ' ';
    const bool avx2 = line.find(" avx2 ") != std::string::npos;
    const bool vnni = line.find(" avx_vnni ") != std::string::npos;
    // The 8-bit dot-product flag counts only together with avx2; without avx2 the expected level
    // is Sse2 whatever else is listed.
    const SimdLevel expected = !avx2 ? SimdLevel::Sse2 : vnni ? SimdLevel::AvxVnni : SimdLevel::Avx2;
    EXPECT_EQ(detectedSimdLevel(), expected) << line;
}

// The forward pass written straight from its definition, in 64-bit
// arithmetic reduced modulo 2^32 where the sums are 32-bit.
int referenceEvaluate(const Net& net, const i16* acc) {
    // Going through unsigned types keeps the low 32 bits, so a sum of 2^31 becomes -2^31, as in a
    // wrapping 32-bit register, without signed overflow in the reference itself.
    auto wrap32 = [](i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); };
    const NetLayer& l1 = net.layers[1];
    std::vector<int> x(l1.outputs);
    for (u32 o = 0; o < l1.outputs; ++o) {
        i64 sum = 0;
        if (!l1.int8Weights.empty()) {
            for (u32 i = 0; i < l1.inputs; ++i) {
                // The addition is done in int, so 32767 + 8 = 32775 is cut to 32767 instead of
                // wrapping to a negative number. The shift then gives 2047, which the next step
                // limits to 127.
                const int saturated = std::min(acc[i] + 8, 32767);
                const int a = std::clamp(saturated >> 4, 0, 127);
                sum += i64{l1.int8Weights[o * l1.inputs + i]} * a;
            }
            // The weight copy and the input are each reduced by 16, so their product already has
            // the scale that the 16-bit path reaches with its shift by 8. The sum is therefore
            // shifted only by the grid's own amount, and before the bias is added, since the bias
            // is not on the finer grid.
            const i64 scaled = wrap32(sum) >> l1.int8SumShift;
            x[o] = std::clamp<i64>(wrap32(scaled + net.layerBiases(1)[o]), 0, 32767);
        } else {
            for (u32 i = 0; i < l1.inputs; ++i) sum += i64{net.weight(1, i, o)} * std::max<int>(acc[i], 0);
            // The bias is multiplied by 256 to match the scale of the weight products, and the
            // shared shift by 8 then brings both back. Wrapping comes before the shift, so an
            // overflowing sum gives the same wrong-signed value as 32-bit lanes would.
            x[o] = std::clamp(wrap32(sum + i64{net.layerBiases(1)[o]} * 256) >> 8, 0, 32767);
        }
    }
    // Layer 0 is not evaluated here because its outputs are the accumulator passed in, and layer 1
    // was handled above because its inputs still need the clamp at zero. From here on x holds the
    // previous layer's clamped outputs.
    for (int k = 2; k < net.layerCount; ++k) {
        const NetLayer& layer = net.layers[k];
        std::vector<int> y(layer.outputs);
        for (u32 o = 0; o < layer.outputs; ++o) {
            i64 sum = i64{net.layerBiases(k)[o]} * 256;
            for (u32 i = 0; i < layer.inputs; ++i) sum += i64{net.weight(k, i, o)} * x[i];
            const int shifted = wrap32(sum) >> 8;
            // A hidden value is cut at zero, while the output keeps its sign. The output's lower
            // limit is -32767 rather than -32768, so its negation also fits in 16 bits.
            y[o] = layer.isOutput ? std::clamp(shifted, -32767, 32767) : std::clamp(shifted, 0, 32767);
        }
        x = y;
    }
    return x[0];
}

// ---------------------------------------------------------------------------
// Kernels

TEST(NetKernels, VectorVersionsEqualThePlainOnes) {
    SimdLevelGuard guard;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::uniform_int_distribution<int> positive(0, 32767);
    // The lengths sit on and around multiples of 8, 16, 32 and 64, so full vector blocks, leftover
    // tails and inputs shorter than one vector are all run. The larger ones add realistic layer
    // widths.
    for (int n : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 120, 192, 256, 448, 512}) {
        // The rows buffer holds eight rows of n, five to add and three to subtract. The dense
        // weights have 33 output rows, an odd count, so kernels that handle several outputs at
        // once also meet a leftover one.
        std::vector<i16> base(n), rows(8 * n), w(33 * n), x(n), acc(n);
        std::vector<i8> wBytes(33 * n);
        for (auto& v : base) v = static_cast<i16>(any(rng));
        for (auto& v : rows) v = static_cast<i16>(any(rng));
        for (auto& v : w) v = static_cast<i16>(any(rng));
        for (auto& v : x) v = static_cast<i16>(positive(rng));
        for (auto& v : acc) v = static_cast<i16>(any(rng));
        for (auto& v : wBytes) v = static_cast<i8>(std::uniform_int_distribution<int>(-128, 127)(rng));
        // The extremes are planted by hand because random draws might miss them: 32767 overflows
        // when 8 is added without saturation, and -32768 is the lowest possible input.
        acc[0] = 32767;
        if (n > 1) acc[1] = -32768;
        x[0] = 32767;
        const i16* add[5] = {&rows[0], &rows[n], &rows[2 * n], &rows[3 * n], &rows[4 * n]};
        const i16* sub[3] = {&rows[5 * n], &rows[6 * n], &rows[7 * n]};

        struct Results {
            std::vector<i16> combined, clamped, inputs16;
            std::vector<u8> inputs8, inputsBytesOnly;
            std::vector<i32> sums;
            std::vector<i16> hidden, hiddenBytes, hiddenBytesFine, hiddenPairs;
            std::vector<i32> pairsThenOutput;
        };
        std::vector<i32> bias32(72);
        // Biases are multiples of 256, at most 8388608 in size, so they fit in 32 bits and lose
        // nothing when shifted right by 8. The 8-bit checks below depend on that exact division.
        for (auto& v : bias32) v = any(rng) * 256;
        const int pairOutputs = 72;
        // The pair layout takes inputs two at a time, so an odd n is rounded down. For n = 1 this
        // leaves no inputs and the outputs are the bias alone; the extra element in the weight
        // buffers keeps them from being empty in that case.
        const int pairInputs = n & ~1;
        std::vector<i16> pairs(std::size_t(pairInputs) * pairOutputs + 1);
        for (auto& v : pairs) v = static_cast<i16>(any(rng));
        // The last hidden layer with the output layer, at 8 to 64 outputs.
        const int fusedOutputs[] = {8, 40, 64};
        std::vector<std::vector<i16>> fusedPairs;
        std::vector<i16> outputWeights(MaxPairsLayerOutputs);
        for (auto& v : outputWeights) v = static_cast<i16>(any(rng));
        for (int outputs : fusedOutputs) {
            fusedPairs.emplace_back(std::size_t(pairInputs) * outputs + 1);
            for (auto& v : fusedPairs.back()) v = static_cast<i16>(any(rng));
        }
        auto run = [&](SimdLevel level) {
            setSimdLevel(level);
            // The initialisers are positional and must follow the field order of Results. The last
            // vector starts empty because its values are appended one per fused size.
            Results r{std::vector<i16>(n), std::vector<i16>(n), std::vector<i16>(n),
                      std::vector<u8>(n), std::vector<u8>(n), std::vector<i32>(33),
                      std::vector<i16>(33), std::vector<i16>(33), std::vector<i16>(33),
                      std::vector<i16>(pairOutputs), {}};
            kernels::combineRows(r.combined.data(), base.data(), add, 5, sub, 3, n);
            kernels::clampNonNegative(acc.data(), r.clamped.data(), n);
            kernels::int8Inputs(acc.data(), r.inputs16.data(), r.inputs8.data(), n);
            kernels::denseSums(w.data(), x.data(), n, 33, r.sums.data());
            // The 16-bit destination is optional. This call passes null for it, and the bytes must
            // come out the same as when both forms are written.
            kernels::int8Inputs(acc.data(), nullptr, r.inputsBytesOnly.data(), n);
            kernels::hiddenLayer(w.data(), x.data(), n, 33, bias32.data(), r.hidden.data());
            std::vector<u8> converted(n);
            // The same byte weights are run with a sum shift of 0 and then, below, of 2, which
            // covers the coarse and the fine grid. The kernel also writes its converted inputs to
            // the scratch buffer, which is compared with the stand-alone conversion.
            kernels::hiddenLayerInt8(wBytes.data(), acc.data(), converted.data(), n, 33, bias32.data(), 0,
                                     r.hiddenBytes.data());
            kernels::hiddenLayerInt8(wBytes.data(), acc.data(), converted.data(), n, 33, bias32.data(), 2,
                                     r.hiddenBytesFine.data());
            EXPECT_EQ(converted, r.inputsBytesOnly) << simdLevelName(level) << " n=" << n;
            kernels::hiddenLayerPairs(pairs.data(), x.data(), pairInputs, pairOutputs, bias32.data(),
                                      r.hiddenPairs.data());
            for (std::size_t f = 0; f < fusedPairs.size(); ++f)
                r.pairsThenOutput.push_back(kernels::pairsLayerThenOutput(
                    fusedPairs[f].data(), x.data(), pairInputs, fusedOutputs[f], bias32.data(), outputWeights.data()));
            return r;
        };
        // The scalar results are first checked against plain arithmetic and then serve as the
        // yardstick for every level, so a mistake shared by all kernels would still be noticed
        // here.
        const Results reference = run(SimdLevel::Scalar);
        // The plain version itself, element by element.
        for (int j = 0; j < n; ++j) {
            int v = base[j];
            for (auto* r : add) v += r[j];
            for (auto* r : sub) v -= r[j];
            // The combined rows wrap modulo 2^16 rather than saturate: a total of 32768 must come
            // out as -32768. This is what lets rows be added and removed in any order and still
            // cancel exactly.
            ASSERT_EQ(reference.combined[j], static_cast<i16>(static_cast<u16>(v)));
            ASSERT_EQ(reference.inputs8[j], reference.inputs16[j]);
        }
        // The fused layers are the sums with the bias, shift and clamp.
        for (int o = 0; o < 33; ++o) {
            // The bias is added as unsigned because the dense sums may already have wrapped: with
            // 512 inputs of full range the true sum can be near 2^39.
            const i32 s16 = static_cast<i32>(static_cast<u32>(bias32[o]) + static_cast<u32>(reference.sums[o]));
            ASSERT_EQ(reference.hidden[o], std::clamp(s16 >> 8, 0, 32767));
            i32 byteSum = 0;
            // No wrapping is needed here. At 512 inputs the sum is at most 512 * 128 * 127 =
            // 8323072 in size, well inside 32 bits.
            for (int i = 0; i < n; ++i) byteSum += wBytes[std::size_t(o) * n + i] * reference.inputs8[i];
            ASSERT_EQ(reference.hiddenBytes[o], std::clamp((bias32[o] >> 8) + byteSum, 0, 32767));
            // The fine grid's sums are rounded down (toward minus infinity).
            ASSERT_EQ(reference.hiddenBytesFine[o], std::clamp((bias32[o] >> 8) + (byteSum >> 2), 0, 32767));
        }
        for (int o = 0; o < pairOutputs; ++o) {
            i64 sum = bias32[o];
            // Weights are grouped by input pair, then by output, with the two weights of a pair
            // side by side. Input 3 of output 2 among 72 is found at (1 * 72 + 2) * 2 + 1 = 149.
            for (int i = 0; i < pairInputs; ++i) sum += i64{pairs[(std::size_t(i / 2) * pairOutputs + o) * 2 + i % 2]} * x[i];
            ASSERT_EQ(reference.hiddenPairs[o],
                      std::clamp(static_cast<i32>(static_cast<u32>(static_cast<u64>(sum))) >> 8, 0, 32767));
        }
        for (std::size_t f = 0; f < fusedPairs.size(); ++f) {
            u32 output = 0;
            for (int o = 0; o < fusedOutputs[f]; ++o) {
                i64 sum = bias32[o];
                for (int i = 0; i < pairInputs; ++i)
                    sum += i64{fusedPairs[f][(std::size_t(i / 2) * fusedOutputs[f] + o) * 2 + i % 2]} * x[i];
                const int hidden = std::clamp(static_cast<i32>(static_cast<u32>(static_cast<u64>(sum))) >> 8, 0, 32767);
                // One product fits in 32 bits, since 32768 * 32767 is below 2^31, but the total
                // may not, so it is accumulated unsigned. The fused kernel returns this raw sum,
                // with no output bias, shift or clamp applied.
                output += static_cast<u32>(outputWeights[o] * hidden);
            }
            ASSERT_EQ(reference.pairsThenOutput[f], static_cast<i32>(output)) << "outputs " << fusedOutputs[f];
        }
        // Scalar is in this list as well, so it is run a second time and must repeat its own
        // results.
        for (SimdLevel level : availableLevels()) {
            const Results r = run(level);
            EXPECT_EQ(r.combined, reference.combined) << simdLevelName(level) << " n=" << n;
            EXPECT_EQ(r.clamped, reference.clamped) << simdLevelName(level) << " n=" << n;
            EXPECT_EQ(r.inputs16, reference.inputs16) << simdLevelName(level) << " n=" << n;
            EXPECT_EQ(r.inputs8, reference.inputs8) << simdLevelName(level) << " n=" << n;
            EXPECT_EQ(r.sums, reference.sums) << simdLevelName(level) << " n=" << n;
            EXPECT_EQ(r.inputsBytesOnly, reference.inputs8) << simdLevelName(level) << " n=" << n;
            EXPECT_EQ(r.hidden, reference.hidden) << simdLevelName(level) << " n=" << n;
            EXPECT_EQ(r.hiddenBytes, reference.hiddenBytes) << simdLevelName(level) << " n=" << n;
            EXPECT_EQ(r.hiddenBytesFine, reference.hiddenBytesFine) << simdLevelName(level) << " n=" << n;
            EXPECT_EQ(r.hiddenPairs, reference.hiddenPairs) << simdLevelName(level) << " n=" << n;
            EXPECT_EQ(r.pairsThenOutput, reference.pairsThenOutput) << simdLevelName(level) << " n=" << n;
        }
    }
}

TEST(NetKernels, EightBitInputsSaturateRoundAndClamp) {
    SimdLevelGuard guard;
    // (acc + 8, saturated) >> 4, clamped to 0..127.
    const i16 in[16] = {32767, -40, 7, 8, 23, 24, -8, -9, 2031, 2032, 2040, -32768, 0, 32759, 100, 32760};
    // The values bracket each step: 7 gives 15 >> 4 = 0 while 8 gives 16 >> 4 = 1, and -9 gives -1
    // >> 4 = -1, which is cut to 0. 32759 is the largest input that reaches 32767 without
    // saturating; 32760 would wrap to a negative sum and yield 0 if the addition did not saturate.
    const i16 expected[16] = {127, 0, 0, 1, 1, 2, 0, 0, 127, 127, 127, 0, 0, 127, 6, 127};
    for (SimdLevel level : availableLevels()) {
        setSimdLevel(level);
        i16 out16[16];
        u8 out8[16];
        kernels::int8Inputs(in, out16, out8, 16);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(out16[i], expected[i]) << simdLevelName(level) << " acc " << in[i];
            EXPECT_EQ(out8[i], expected[i]) << simdLevelName(level) << " acc " << in[i];
        }
    }
}

TEST(Int8Weights, RoundHalvesAwayFromZeroAndClamp) {
    NetList list;
    // The late-end net must be created first, as it takes index 0 and the eight perspective nets
    // follow at 1 to 8. In the first size list each entry is one half of the first layer, so layer
    // 1 has twice that many inputs.
    createLateEndNet(list);
    createPerspectiveNets(list, {{64, 64, 64}, {16, 32, 16}});
    Net& net = list[1];
    const i16 w[] = {8, -8, 7, -7, 24, -24, 2040, -2048, -2056, 32767, -32768, 0, 15, 16, -23, 2032};
    // The coarse step is 16. 8 is half a step and goes to 1, 24 is one and a half and goes to 2,
    // and 7 goes to 0. 2040 is 127.5 steps, rounds to 128 and is cut to 127, while -2056 rounds to
    // -129 and is cut to -128.
    const i16 expected[] = {1, -1, 0, 0, 2, -2, 127, -128, -128, 127, -128, 0, 1, 1, -1, 127};
    for (int j = 0; j < 16; ++j) net.layerWeights(1)[j] = w[j];
    ASSERT_TRUE(makeInt8Weights(net, 1));
    // With 128 inputs per output, the 16 weights set above are all inputs of output 0. The plain
    // and the packed copy both start with them in the same order, so both can be compared index by
    // index.
    ASSERT_EQ(net.layers[1].int8Weights.size(), 128u * 16u);
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(net.layers[1].int8Weights[j], expected[j]) << w[j];
        EXPECT_EQ(net.layers[1].int8Packed[j], expected[j]) << w[j];
    }
    // Qualifying layers: hidden, 16 or 32 outputs, at least 128 inputs in
    // multiples of 32.
    EXPECT_TRUE(makeInt8Weights(list[5], 1));   // 128 inputs, 32 outputs
    EXPECT_FALSE(makeInt8Weights(list[1], 0));  // first layer
    EXPECT_FALSE(makeInt8Weights(list[1], 3));  // output layer
    EXPECT_FALSE(makeInt8Weights(list[1], 2));  // 16 inputs
    // Net 0 qualifies by the same size rule although it has no perspective halves.
    EXPECT_TRUE(makeInt8Weights(list[0], 1));   // 192 inputs, 32 outputs
    NetList odd;
    createLateEndNet(odd);
    createPerspectiveNets(odd, {{48, 80, 40}, {16, 24, 16}});
    EXPECT_FALSE(makeInt8Weights(odd[1], 1));  // 96 inputs
    EXPECT_FALSE(makeInt8Weights(odd[5], 1));  // 24 outputs
    EXPECT_FALSE(makeInt8Weights(odd[7], 1));  // 80 inputs
}

TEST(Int8Weights, FineGridIsAQuarterOfTheCoarseStep) {
    NetList list;
    createLateEndNet(list);
    createPerspectiveNets(list, {{64, 64, 64}, {16, 32, 16}});
    Net& net = list[1];
    const i16 w[] = {2, -2, 1, -1, 6, -6, 508, -512, -514, 32767, -32768, 0, 3, 4, -5, 16};
    // The fine step is 4, so 2 goes to 1, 6 goes to 2 and 508 is exactly 127. The price of the
    // finer step is range: -514 already rounds to -129 and is cut, where the coarse grid would
    // still hold it as -32.
    const i16 expected[] = {1, -1, 0, 0, 2, -2, 127, -128, -128, 127, -128, 0, 1, 1, -1, 4};
    for (int j = 0; j < 16; ++j) net.layerWeights(1)[j] = w[j];
    ASSERT_TRUE(makeInt8Weights(net, 1, true));
    EXPECT_EQ(net.layers[1].int8SumShift, 2);
    for (int j = 0; j < 16; ++j) {
        EXPECT_EQ(net.layers[1].int8Weights[j], expected[j]) << w[j];
        EXPECT_EQ(net.layers[1].int8Packed[j], expected[j]) << w[j];
    }
    // A second call replaces the earlier copy and its shift. It starts again from the 16-bit
    // weights, which are left intact, so the weight 16 that was 4 on the fine grid is 1 again.
    ASSERT_TRUE(makeInt8Weights(net, 1));  // back to the coarse grid
    EXPECT_EQ(net.layers[1].int8SumShift, 0);
    EXPECT_EQ(net.layers[1].int8Weights[15], 1);
}

// ---------------------------------------------------------------------------
// Forward pass

TEST(NetForward, MatchesTheDefinitionOnEveryKernelLevel) {
    SimdLevelGuard guard;
    // The second set gives wide layers that can take the 8-bit path. In the third, layer 1 has at
    // most 72 inputs, so its perspective nets stay on the 16-bit path, with output counts such as
    // 5 and 17 that are not multiples of a vector width.
    const PerspectiveSizes sizeSets[] = {BuiltinNetSizes, {{224, 224, 192}, {32, 32, 32}},
                                         {{20, 36, 8}, {24, 5, 17}}};
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> any(-32768, 32767);
    for (const PerspectiveSizes& sizes : sizeSets)
        for (int limit : {32767, 300})
            for (bool fine : {false, true}) {
                NetList list;
                test::makeRandomNets(list, sizes, 17u + static_cast<unsigned>(limit), true, limit);
                // Both flags have to be set before prepareLoadedNets, which acts on them; setting
                // them later would leave this test on the wrong path.
                list.int8HiddenFlag = true;
                list.int8FineGrid = fine;
                prepareLoadedNets(list);
                for (int i = 0; i < 9; ++i) {
                    // Net 0 and, with the flag, each perspective net whose
                    // layer 1 qualifies take the 8-bit path.
                    const Net& net = list[i];
                    std::vector<i16> acc(net.firstHidden);
                    for (int trial = 0; trial < 20; ++trial) {
                        // Odd trials use the full range, where wrapping and clamping dominate.
                        // Even trials use -512 to 511, where values more often stay between the
                        // limits and rounding decides the result.
                        for (auto& v : acc) v = static_cast<i16>(trial % 2 ? any(rng) : any(rng) / 64);
                        // The expected value is computed once per accumulator, apart from any
                        // kernel, and each level must then reproduce it exactly.
                        const int expected = referenceEvaluate(net, acc.data());
                        for (SimdLevel level : availableLevels()) {
                            setSimdLevel(level);
                            ASSERT_EQ(net.evaluateAccumulator(acc.data()), expected)
                                << simdLevelName(level) << " net " << i << (fine ? " fine grid" : "");
                        }
                    }
                }
            }
}

// A perspective net (A = 128, B = 16) that passes layer 1's output 0
// through to the result: t = layer 1's h[0] when the output bias is 0.
void makePassThroughNet(Net& net) {
    for (std::size_t j = 0; j < net.weightCapacity; ++j) net.weights[j] = 0;
    net.weight(1, 0, 0) = 16;   // 8-bit copy: 1
    // A weight of 256 cancels the shift by 8: a value of 127 becomes 127 * 256 >> 8 = 127. With
    // all other weights zero, nothing else reaches the result.
    net.weight(2, 0, 0) = 256;  // times 1.0
    net.weight(3, 0, 0) = 256;
    // The forward pass uses a widened copy of the biases, so it must be rebuilt after the weight
    // storage is written directly.
    net.refreshAllBias32();
}

TEST(NetForward, EightBitPathEdgeCases) {
    SimdLevelGuard guard;
    NetList list;
    createLateEndNet(list);
    createPerspectiveNets(list, {{128, 128, 128}, {16, 16, 16}});
    Net& net = list[1];
    makePassThroughNet(net);
    ASSERT_TRUE(makeInt8Weights(net, 1));
    std::vector<i16> acc(256, 0);
    struct Case {
        i16 acc0;
        i16 bias1;
        int expected;
    };
    const Case cases[] = {
        {32767, 0, 127},  // +8 saturates at 32767, >> 4 gives 2047, clamped to 127
        {-40, 0, 0},      // negative inputs enter as 0
        {-40, 5, 5},      // the plain 16-bit bias is added
        {24, 0, 2},       // 32 >> 4
        {23, 0, 1},
        {100, -10, 0},    // 6 - 10 clamped at 0
    };
    for (SimdLevel level : availableLevels()) {
        setSimdLevel(level);
        for (const Case& c : cases) {
            net.layerBiases(1)[0] = c.bias1;
            // Without this refresh the evaluation would still use the bias of the previous case.
            // The 8-bit weights need no rebuild, because only the bias and the input change
            // between cases.
            net.refreshBias32(1);
            acc[0] = c.acc0;
            EXPECT_EQ(net.evaluateAccumulator(acc.data()), c.expected)
                << simdLevelName(level) << " acc " << c.acc0 << " bias " << c.bias1;
        }
    }
    // Without the 8-bit copy the same net runs at full precision:
    // (16 * 32767) >> 8 = 2047.
    net.layers[1].int8Weights.clear();
    // Dropping the copy is what switches the net back to the 16-bit path, which is chosen by
    // whether the 8-bit weights are present. Both layouts are emptied so that they stay in step.
    net.layers[1].int8Packed.clear();
    net.layerBiases(1)[0] = 0;
    net.refreshBias32(1);
    acc[0] = 32767;
    EXPECT_EQ(net.evaluateAccumulator(acc.data()), 2047);
}

TEST(NetForward, OutputShiftRoundsDownAndClampsAtMinus32767) {
    SimdLevelGuard guard;
    NetList list;
    createLateEndNet(list);
    createPerspectiveNets(list, BuiltinNetSizes);
    Net& net = list[7];
    // A zero accumulator with zero weights makes every layer 1 output zero, so the cases control
    // the last two layers through their biases and one weight.
    std::vector<i16> acc(net.firstHidden, 0);
    // Layer 2's output 0 is its bias (1024); the output layer's sum is
    // bias32 + w * 1024.
    struct Case {
        i16 bias2;
        i16 bias3;
        i16 w3;
        int expected;
    };
    const Case cases[] = {
        {1024, -32768, -1808, -32767},  // (-8388608 - 1851392) >> 8 = -40000
        {1024, -32768, 0, -32767},      // exactly -32768 is clamped as well
        {1, 0, -1, -1},                 // -1 >> 8 rounds down to -1
        {1, 0, 1, 0},                   // 1 >> 8 = 0
        {1024, 32767, 32767, 32767},    // large positive sums clamp at 32767
        {1024, 100, 0, 100},
    };
    for (SimdLevel level : availableLevels()) {
        setSimdLevel(level);
        for (const Case& c : cases) {
            // Everything is zeroed again for each case, because the previous one left its own
            // weight and biases behind.
            for (std::size_t j = 0; j < net.weightCapacity; ++j) net.weights[j] = 0;
            net.layerBiases(2)[0] = c.bias2;
            net.layerBiases(3)[0] = c.bias3;
            net.weight(3, 0, 0) = c.w3;
            net.refreshAllBias32();
            EXPECT_EQ(net.evaluateAccumulator(acc.data()), c.expected)
                << simdLevelName(level) << " w3 " << c.w3;
        }
    }
}

// The two output sums are negatives of each other, yet shifting rounds both down. A sum of 300
// gives 1 and -300 gives -2, so the results add up to -1; they cancel exactly when the sum is a
// multiple of 256 or both results are clamped.
TEST(NetForward, WhiteToMoveNetNegatesTheBlackNetWithHalvesExchanged) {
    SimdLevelGuard guard;
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> any(-6000, 6000);
    for (bool int8 : {false, true}) {
        NetList list;
        test::makeRandomNets(list, BuiltinNetSizes, 41, true, 2000);
        list.int8HiddenFlag = int8;
        prepareLoadedNets(list);
        int exact = 0;
        int offByOne = 0;
        for (int p = 0; p < 4; ++p) {
            const Net& black = list[2 * p + 1];
            const Net& white = list[2 * p + 2];
            const int half = black.firstHidden / 2;
            std::vector<i16> acc(2 * half), swapped(2 * half);
            for (int trial = 0; trial < 200; ++trial) {
                for (auto& v : acc) v = static_cast<i16>(any(rng));
                // This exchanges the two halves: with half = 4, swapped[0] comes from acc[4] and
                // swapped[4] from acc[0].
                for (int j = 0; j < 2 * half; ++j) swapped[j] = acc[(j + half) % (2 * half)];
                const int w = white.evaluateAccumulator(acc.data());
                const int b = black.evaluateAccumulator(swapped.data());
                ASSERT_LE(std::abs(w + b), 1) << "phase " << p;
                (w == -b ? exact : offByOne) += 1;
            }
        }
        // Both cases occur with these weights, so the test sees the rounding.
        EXPECT_GT(exact, 0);
        EXPECT_GT(offByOne, 0);
    }
}

// ---------------------------------------------------------------------------
// First layer

// The first layer's outputs written from the feature definitions: every
// piece's table-1 feature feeds half 1 (or all of net 0's outputs), its
// table-2 feature half 2, through that input's own weights.
std::vector<i16> referenceFirstLayer(const Net& net, const Position& p) {
    // Inputs 0 to 119 are split into White men, White kings, Black men and Black kings. Men have
    // only 28 squares, since a man never stands on its crowning row: a White man on square 4 is
    // input 0 and a Black man on square 27 is input 87.
    auto feature1 = [](int code, int s) {
        switch (code) {
        case WhiteMan: return s - 4;
        case WhiteKing: return 28 + s;
        case BlackMan: return 60 + s;
        default: return 88 + s;
        }
    };
    // This is the first table seen from the other side: colours exchanged, square s replaced by 31
    // - s, and 120 added. A Black man on square 0 acts as a White man on square 31, which is 27 +
    // 120 = 147.
    auto feature2 = [](int code, int s) {
        switch (code) {
        case BlackMan: return 147 - s;
        case BlackKing: return 179 - s;
        case WhiteMan: return 211 - s;
        default: return 239 - s;
        }
    };
    const u32 outputs = net.layers[0].outputs;
    const u32 half = net.perspective ? outputs / 2 : outputs;
    std::vector<int> sums(outputs);
    for (u32 o = 0; o < outputs; ++o) sums[o] = net.layerBiases(0)[o];
    for (int s = 0; s < 32; ++s) {
        const int code = pieceCode(p, s);
        if (code == NoPiece) continue;
        for (u32 o = 0; o < half; ++o) sums[o] += net.weight(0, feature1(code, s), o);
        if (net.perspective)
            for (u32 o = half; o < outputs; ++o) sums[o] += net.weight(0, feature2(code, s), o);
    }
    // Only the net without halves has a side-to-move input, at index 120. In perspective nets that
    // index is an ordinary piece input, a Black man on square 27, so the test on the net's kind is
    // essential.
    if (!net.perspective && p.sideToMove == Black)
        for (u32 o = 0; o < outputs; ++o) sums[o] += net.weight(0, 120, o);
    std::vector<i16> result(outputs);
    for (u32 o = 0; o < outputs; ++o) result[o] = static_cast<i16>(static_cast<u16>(sums[o]));
    return result;
}

TEST(NetFirstLayer, MatchesTheDefinition) {
    SimdLevelGuard guard;
    std::mt19937 rng(8);
    for (bool fileForm : {false, true}) {
        NetList list;
        test::makeRandomNets(list, {{224, 24, 8}, {32, 16, 16}}, 90, fileForm);
        prepareLoadedNets(list);
        // Nets made in file form have first layers whose halves are recognised as mirrored in all
        // eight perspective nets; freely random ones have none. Running both forms covers both
        // ways of reading the rows of half 2.
        EXPECT_EQ(list.symmetricFirstLayerCount, fileForm ? 8 : 0);
        NetScratch scratch;
        alignas(64) i16 acc[512];
        for (int n = 0; n < 300; ++n) {
            const Position p = n == 0 ? test::positionFromFen(StartFen) : test::randomPosition(rng, 50, 25);
            setSimdLevel(availableLevels()[n % availableLevels().size()]);
            // Nets 4 and 8 borrow another net's first layer when accumulators are shared, but they
            // are checked here through their own weights as well.
            for (int i : {0, 1, 4, 5, 8}) {
                const Net& net = list[i];
                ASSERT_EQ(net.refreshAccumulator(p, scratch, acc), net.firstHidden);
                const std::vector<i16> expected = referenceFirstLayer(net, p);
                // The refresh has to leave the same outputs in two places: the caller's buffer and
                // the layer 0 slot of the scratch cells, which is compared next.
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), acc)) << i << " " << writeFen(p);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(),
                                       scratch.cells + net.activationOffset(0)));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Accumulators

// For every source net, the accumulator after the move equals a full
// recomputation of the child.
void expectIncrementalEqualsRefresh(const NetList& list, const Position& parent, Move move,
                                    NetScratch& scratch) {
    // makeMove changes the board in place and returns the effect that the incremental update
    // needs, so the parent is kept as an untouched copy.
    Position child = parent;
    const MoveEffect effect = makeMove(child, move);
    alignas(64) i16 parentAcc[512];
    alignas(64) i16 updated[512];
    alignas(64) i16 full[512];
    // These are the nets that own a shared first layer. Each is tried on every move, whatever net
    // the position itself would select, so the update is tested on piece counts a net would not
    // normally see.
    for (int source : {0, 1, 5, 7}) {
        const Net& net = list[source];
        const int n = net.refreshAccumulator(parent, scratch, parentAcc);
        applyMoveToAccumulator(net, effect, parentAcc, updated);
        ASSERT_EQ(net.refreshAccumulator(child, scratch, full), n);
        ASSERT_TRUE(std::equal(updated, updated + n, full))
            << "net " << source << " " << writeFen(parent) << " move " << move;
    }
}

TEST(Accumulator, UpdateEqualsRefreshAlongRandomGames) {
    SimdLevelGuard guard;
    const PerspectiveSizes sizeSets[] = {BuiltinNetSizes, {{224, 224, 192}, {32, 32, 32}},
                                         {{20, 36, 8}, {24, 5, 17}}};
    NetScratch scratch;
    int checked = 0;
    int captures = 0;
    int crowningCaptures = 0;
    int longJumps = 0;
    for (int s = 0; s < 3; ++s) {
        NetList list;
        // Random first layers: the two diagonal blocks differ, so half 2
        // really reads its own rows.
        test::makeRandomNets(list, sizeSets[s], 100u + s, false);
        prepareLoadedNets(list);
        std::mt19937 rng(7u + s);
        for (int g = 0; g < 60; ++g) {
            setSimdLevel(availableLevels()[g % availableLevels().size()]);
            const Position start = g % 3 == 0 ? positionFromFen(StartFen) : test::randomPosition(rng, 45, g % 2 ? 30 : 0);
            const test::Game game = test::randomGame(start, rng, 150);
            for (std::size_t i = 0; i < game.moves.size(); ++i) {
                const Move m = game.moves[i];
                expectIncrementalEqualsRefresh(list, game.positions[i], m, scratch);
                // An ASSERT inside the helper leaves only the helper. Without this check the loop
                // would go on and report the same failure for thousands of further moves.
                if (HasFatalFailure()) return;
                ++checked;
                if (isCapture(m)) {
                    ++captures;
                    if (jumpCount(m) >= 3) ++longJumps;
                    // The mover was not a king before, and a king stands on a square that held
                    // none. A capture can only remove other kings, so the new one must be the
                    // mover.
                    if (!(game.positions[i].kings & squareBit[moveFrom(m)]) &&
                        (game.positions[i + 1].kings & ~game.positions[i].kings))
                        ++crowningCaptures;
                }
            }
        }
    }
    // These minimums guard the test itself: if the random games stopped producing long jumps or
    // crowning captures, it would otherwise pass without having covered them.
    EXPECT_GT(checked, 3000);
    EXPECT_GT(captures, 300);
    EXPECT_GT(longJumps, 5);
    EXPECT_GT(crowningCaptures, 5);
}

TEST(Accumulator, SpecialMoves) {
    NetList list;
    test::makeRandomNets(list, BuiltinNetSizes, 5, false);
    prepareLoadedNets(list);
    NetScratch scratch;
    struct Case {
        const char* fen;
        const char* what;
    };
    const Case cases[] = {
        {"B:W27,5,6,7:B23,1,2,3.", "a man captures onto its crowning row"},
        {"W:W11,25,26,27:B8,1,2,3.", "a White man captures onto row 0"},
        {"B:W7,8,15,16,29,30,31:BK3,1,2.", "a king captures round a ring back to its start"},
        {"B:W7,8,15,16:BK3.", "the same with few pieces (net 0)"},
        {"W:W21:B1,K2.", "net 0, White to move"},
        {"B:W21:B1,K2.", "net 0, Black to move"},
    };
    bool sawRing = false;
    for (const Case& c : cases) {
        const Position p = positionFromFen(c.fen);
        MoveList moves;
        generateMoves(moves, p);
        ASSERT_GT(moves.count, 0) << c.what;
        for (const Move m : moves) {
            Position child = p;
            makeMove(child, m);
            // After a capture the start square is occupied only if the king came back to it. The
            // update must then treat the origin and the destination as one square, leaving only
            // the captured pieces as a change.
            if (isCapture(m) && ((child.black | child.white) & squareBit[moveFrom(m)]) &&
                jumpCount(m) == 4)
                sawRing = true;
            expectIncrementalEqualsRefresh(list, p, m, scratch);
        }
    }
    EXPECT_TRUE(sawRing);
}

// A search-like walk: deeper by a random move, or back to a shallower ply
// and on by another move; accumulators updated lazily at random plies.
TEST(Accumulator, LazyUpdatesAlongASearchWalk) {
    SimdLevelGuard guard;
    NetList list;
    test::makeRandomNets(list, BuiltinNetSizes, 77, true);
    list.int8HiddenFlag = true;
    prepareLoadedNets(list);
    NetScratch scratch;
    auto frames = std::make_unique<AccumulatorFrame[]>(MaxPly);
    // The frames hold raw pointers into these arrays, so this vector must live as long as they do.
    // It may grow freely, since moving a unique_ptr does not move the array it owns.
    std::vector<std::unique_ptr<i16[]>> storage;
    for (int k = 0; k < MaxPly; ++k) {
        storage.emplace_back(new i16[list.maxFirstHidden()]);
        frames[k].accumulator = storage.back().get();
        frames[k].accumulatorSize = list.maxFirstHidden();
    }
    std::mt19937 rng(123);
    alignas(64) i16 full[512];
    int incremental = 0;
    int evaluations = 0;
    for (int line = 0; line < 40; ++line) {
        setSimdLevel(availableLevels()[line % availableLevels().size()]);
        frames[0].board = line % 2 ? positionFromFen(StartFen) : test::randomPosition(rng, 50, line % 4 ? 0 : 20);
        // The root has no parent to update from, so its evaluation fields are cleared after the
        // board is replaced; otherwise it would keep a valid mark from the previous line of play.
        resetRootEvalFields(frames[0]);
        int ply = 0;
        for (int step = 0; step < 400; ++step) {
            // The new ply is strictly smaller than the old one. The frames above it keep stale
            // data until the walk descends through them again, as in a real search.
            if (ply > 0 && rng() % 4 == 0) ply = static_cast<int>(rng() % ply);
            MoveList moves;
            generateMoves(moves, frames[ply].board);
            if (moves.count == 0 || ply + 1 >= MaxPly) {
                ply = 0;
                continue;
            }
            const Move m = moves.moves[rng() % moves.count];
            AccumulatorFrame& child = frames[ply + 1];
            child.board = frames[ply].board;
            makeMove(child.board, m, child.moveIntoPly);
            // The child frame may still hold a sibling's net and accumulator state, so these
            // fields must be set after each move and before the frame is used.
            setMoveEvalFields(list, frames[ply], child);
            ++ply;
            // Positions where one side has no pieces are not evaluated. About half of the others
            // are skipped too, so a later update often has to reach back over several plies that
            // have no accumulator yet.
            if (!(child.board.black && child.board.white) || rng() % 2) continue;
            const bool fromParent = child.sameShareSource;
            updateAccumulator(list, frames.get(), ply, scratch);
            ASSERT_TRUE(child.accumulatorValid);
            ASSERT_EQ(child.netIndex, selectNet(child.board));
            // The accumulator belongs to the net that owns the shared first layer, so the
            // comparison uses that net, while the evaluation below uses the selected net's later
            // layers.
            const Net& source = list[list[child.netIndex].shareSource];
            const int n = source.refreshAccumulator(child.board, scratch, full);
            ASSERT_TRUE(std::equal(full, full + n, child.accumulator)) << writeFen(child.board);
            ASSERT_EQ(list[child.netIndex].evaluateAccumulator(child.accumulator),
                      evaluatePosition(list, child.board, scratch));
            ++evaluations;
            incremental += fromParent ? 1 : 0;
        }
    }
    EXPECT_GT(evaluations, 2000);
    // More than half of the evaluations must be able to build on the parent; otherwise the test
    // would mostly compare one full recomputation with another.
    EXPECT_GT(incremental, evaluations / 2);
}

TEST(Accumulator, RootAndShareSourceChangesRefresh) {
    NetList list;
    test::makeRandomNets(list, BuiltinNetSizes, 9, false);
    AccumulatorFrame frames[3];
    alignas(64) i16 storage[3][512];
    for (int k = 0; k < 3; ++k) {
        frames[k].accumulator = storage[k];
        frames[k].accumulatorSize = 512;
    }
    // Early (net 1), Black to move; after a quiet move EarlyMid is not
    // reached but the side changes: net 2, same share source.
    frames[0].board = positionFromFen(StartFen);
    resetRootEvalFields(frames[0]);
    MoveList moves;
    generateMoves(moves, frames[0].board);
    frames[1].board = frames[0].board;
    makeMove(frames[1].board, moves.moves[0], frames[1].moveIntoPly);
    setMoveEvalFields(list, frames[0], frames[1]);
    EXPECT_EQ(frames[1].netIndex, 2);
    EXPECT_FALSE(frames[1].sameShareSource);  // the root has no net chosen yet
    NetScratch scratch;
    // Updating ply 0 chooses the root's net as well as filling its accumulator. The child's share
    // flag was computed before that, so it stays false until its fields are set again below.
    updateAccumulator(list, frames, 0, scratch);
    EXPECT_EQ(frames[0].netIndex, 1);
    setMoveEvalFields(list, frames[0], frames[1]);
    EXPECT_TRUE(frames[1].sameShareSource);
    // Updated from the parent, which is brought up to date first.
    frames[0].accumulatorValid = false;
    updateAccumulator(list, frames, 1, scratch);
    EXPECT_TRUE(frames[0].accumulatorValid);
    EXPECT_TRUE(frames[1].accumulatorValid);
    alignas(64) i16 full[512];
    // Net 1 is used although the child selected net 2, because net 2 reads the accumulator built
    // by net 1's first layer.
    list[1].refreshAccumulator(frames[1].board, scratch, full);
    EXPECT_TRUE(std::equal(full, full + 512, frames[1].accumulator));

    // A move into the End phase changes the share source.
    AccumulatorFrame a[2];
    alignas(64) i16 sa[2][512];
    a[0].accumulator = sa[0];
    a[1].accumulator = sa[1];
    a[0].accumulatorSize = a[1].accumulatorSize = 512;
    a[0].board = positionFromFen("B:W18,26,27,28:B14,1,2,3,4.");  // 9 pieces, no king: EarlyMid
    a[0].netIndex = selectNet(a[0].board);
    ASSERT_EQ(a[0].netIndex, 3);
    generateMoves(moves, a[0].board);
    // This relies on captures being forced: with one available, the generator's first move must be
    // a capture, which takes the position from 9 pieces to 8.
    ASSERT_TRUE(isCapture(moves.moves[0]));
    a[1].board = a[0].board;
    makeMove(a[1].board, moves.moves[0], a[1].moveIntoPly);
    setMoveEvalFields(list, a[0], a[1]);
    EXPECT_EQ(a[1].netIndex, 8);
    EXPECT_FALSE(a[1].sameShareSource);
    // Rebuilt from scratch with net 7's first layer; the parent is left alone.
    a[0].accumulatorValid = false;
    updateAccumulator(list, a, 1, scratch);
    // The parent's accumulator comes from another first layer and is no use to the child, so it
    // must not be computed along the way; its mark stays false.
    EXPECT_FALSE(a[0].accumulatorValid);
    EXPECT_TRUE(a[1].accumulatorValid);
    list[7].refreshAccumulator(a[1].board, scratch, full);
    EXPECT_TRUE(std::equal(full, full + 256, a[1].accumulator));
}

}  // namespace
}  // namespace corvane
