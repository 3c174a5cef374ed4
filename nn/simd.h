// The integer kernels of net inference, in versions that give identical
// results: plain C++ (the reference), SSE2 (every x86-64), AVX2, and AVX2
// with the AVX-VNNI byte dot product for the 8-bit layer; the best one the
// processor has is chosen at run time.
//
// All 16-bit accumulator arithmetic wraps modulo 2^16 and all 32-bit sums
// wrap modulo 2^32, in every version.
#pragma once

#include "board/position.h"

namespace corvane {

enum class SimdLevel : int { Scalar = 0, Sse2 = 1, Avx2 = 2, AvxVnni = 3 };

// The best level this processor runs.
SimdLevel detectedSimdLevel();
// The level the kernels use now; starts at the detected level.
extern SimdLevel currentSimdLevel;
inline SimdLevel activeSimdLevel() { return currentSimdLevel; }
// Chooses a level no higher than the detected one (for tests and the
// benchmark; not while other threads evaluate). Returns the level set.
SimdLevel setSimdLevel(SimdLevel level);
const char* simdLevelName(SimdLevel level);

// The most outputs kernels::pairsLayerThenOutput takes.
inline constexpr int MaxPairsLayerOutputs = 64;

namespace kernels {

// out[j] = base[j] + sum of add[k][j] - sum of sub[k][j], j < n.
// out may be base.
void combineRows(i16* out, const i16* base, const i16* const* add, int addCount,
                 const i16* const* sub, int subCount, int n);

// The two halves of a perspective accumulator after a quiet move: out[j] =
// base[j] + add1[j] - sub1[j] and out[half + j] = base[half + j] + add2[j]
// - sub2[j], j < half, wrapping like combineRows. out may be base.
void quietMoveRows(i16* out, const i16* base, const i16* add1, const i16* sub1, const i16* add2,
                   const i16* sub2, int half);

// sums[o] = sum over i < inputs of w[o * inputs + i] * x[i], for o < outputs.
// Every x[i] must be in 0..32767.
void denseSums(const i16* w, const i16* x, int inputs, int outputs, i32* sums);

// A hidden layer: out[o] = clamp((bias32[o] + sum of w[o * inputs + i] *
// x[i]) >> 8, 0, 32767), with every x[i] in 0..32767.
void hiddenLayer(const i16* w, const i16* x, int inputs, int outputs, const i32* bias32, i16* out);

// The same from the pair-grouped weights of NetLayer::pairWeights; outputs
// a multiple of 8, inputs even.
void hiddenLayerPairs(const i16* pairs, const i16* x, int inputs, int outputs, const i32* bias32,
                      i16* out);

// hiddenLayerPairs followed by a one-output layer of weights
// outputWeights[0..outputs-1]: returns that output's sum (without its
// bias), wrapped to 32 bits, while the hidden values stay in registers.
// outputs a multiple of 8 up to MaxPairsLayerOutputs, inputs even.
i32 pairsLayerThenOutput(const i16* pairs, const i16* x, int inputs, int outputs, const i32* bias32,
                         const i16* outputWeights);

// The 8-bit hidden layer from the accumulator: a = the 8-bit inputs of
// acc (as int8Inputs, also left in bytes, which has room for inputs
// values), out[o] = clamp((bias32[o] >> 8) + (sum of w[o * inputs + i] *
// a[i]) >> sumShift, 0, 32767), w in -128..127, sumShift 0..7.
void hiddenLayerInt8(const i8* w, const i16* acc, u8* bytes, int inputs, int outputs, const i32* bias32,
                     int sumShift, i16* out);

// out[i] = max(in[i], 0).
void clampNonNegative(const i16* in, i16* out, int n);

// The 8-bit path's inputs: clamp((in[i] + 8, saturated) >> 4, 0, 127),
// written as 16-bit values to out16 and as bytes to out8 (either may be
// null).
void int8Inputs(const i16* in, i16* out16, u8* out8, int n);

}  // namespace kernels

}  // namespace corvane
