// Kernel versions and their run-time choice. The vector versions are
// compiled with target attributes, so the rest of the program stays
// baseline x86-64 and a processor without AVX2 never runs AVX2 code.
#include "nn/simd.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
// Defined as 1 or 0 on either branch, so the code below tests it with #if and not #ifdef.
#define CORVANE_X86 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define CORVANE_X86 0
#endif

namespace corvane {

namespace {

#if CORVANE_X86
// AVX-VNNI is CPUID leaf 7, sub-leaf 1, EAX bit 4. Asked directly because
// not every compiler's __builtin_cpu_supports knows the name (clang 14 does
// not); AVX2 is checked first, which also covers the operating system's
// saving of the 256-bit registers.
bool hasAvxVnni() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // The highest basic leaf is asked for first, because a processor queried beyond it can answer
    // with unrelated data.
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 1, eax, ebx, ecx, edx);
    return (eax >> 4) & 1;
}
#endif

// Picks the highest level the processor offers, testing from the top down. AVX-VNNI is asked about
// only once AVX2 is known to be present.
SimdLevel detect() {
#if CORVANE_X86
    // This runs during static initialization, so the compiler's processor data is set up
    // explicitly before it is queried.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return hasAvxVnni() ? SimdLevel::AvxVnni : SimdLevel::Avx2;
    return SimdLevel::Sse2;
#else
    return SimdLevel::Scalar;
#endif
}

// Must stay defined above currentSimdLevel, which copies it: variables of one source file are
// initialized in the order of their definitions.
const SimdLevel detectedLevel = detect();

// ---------------------------------------------------------------------------
// Plain C++: the reference every vector version must equal.

namespace scalar {

// Adds and subtracts whole rows modulo 65536, like the vector instructions, so a passing overflow
// cancels out: 32767 + 1 - 1 ends at 32767 again. The from argument lets a vector version hand
// over just the tail it could not fill.
void combineRows(i16* out, const i16* base, const i16* const* add, int addCount,
                 const i16* const* sub, int subCount, int from, int n) {
    for (int j = from; j < n; ++j) {
        u16 v = static_cast<u16>(base[j]);
        for (int k = 0; k < addCount; ++k) v = static_cast<u16>(v + static_cast<u16>(add[k][j]));
        for (int k = 0; k < subCount; ++k) v = static_cast<u16>(v - static_cast<u16>(sub[k][j]));
        out[j] = static_cast<i16>(v);
    }
}

// Each half of the accumulator gets its own added and removed row, and from counts within each
// half. With half 256, out[256 + j] is base[256 + j] + add2[j] - sub2[j].
void quietMoveRows(i16* out, const i16* base, const i16* add1, const i16* sub1, const i16* add2,
                   const i16* sub2, int from, int half) {
    combineRows(out, base, &add1, 1, &sub1, 1, from, half);
    combineRows(out + half, base + half, &add2, 1, &sub2, 1, from, half);
}

// One product always fits 32 bits, being at most 2^30, but the sum may not. Summing as unsigned
// makes it wrap in a defined way, to the same bits as the vector additions.
inline u32 dot(const i16* w, const i16* x, int from, int n) {
    u32 sum = 0;
    for (int i = from; i < n; ++i) sum += static_cast<u32>(i32{w[i]} * i32{x[i]});
    return sum;
}

inline u32 dotBytes(const i8* w, const u8* a, int from, int n) {
    u32 sum = 0;
    for (int i = from; i < n; ++i) sum += static_cast<u32>(i32{w[i]} * i32{a[i]});
    return sum;
}

// Weights are stored row by row, one row of inputs values for each output, so output o starts at w
// + o * inputs.
void denseSums(const i16* w, const i16* x, int inputs, int outputs, i32* sums) {
    for (int o = 0; o < outputs; ++o)
        sums[o] = static_cast<i32>(dot(w + std::size_t(o) * inputs, x, 0, inputs));
}

// Negative values become 0, and the upper bound keeps the result within 16 bits, so the cast loses
// nothing.
inline i16 clampHidden(i32 v) { return static_cast<i16>(std::clamp(v, 0, 32767)); }
inline i32 wrapAdd(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }

// The bias is added before the shift, and the order matters: a sum of 1000 with a bias of 24 gives
// 1024 >> 8 = 4, whereas shifting each first would give 3. The addition wraps, as it does in the
// vector versions.
void hiddenLayer(const i16* w, const i16* x, int inputs, int from, int outputs, const i32* bias32,
                 i16* out) {
    for (int o = from; o < outputs; ++o)
        out[o] = clampHidden(
            wrapAdd(bias32[o], static_cast<i32>(dot(w + std::size_t(o) * inputs, x, 0, inputs))) >> 8);
}

// Here the weights are grouped by input pair and then by output. With 8 outputs, the weight of
// input 5 for output 3 is in pair 2, at (2 * 8 + 3) * 2 + 1 = 39. The result equals hiddenLayer's
// for the same weights in row order.
void hiddenLayerPairs(const i16* pairs, const i16* x, int inputs, int outputs, const i32* bias32,
                      i16* out) {
    for (int o = 0; o < outputs; ++o) {
        u32 sum = 0;
        for (int j = 0; j < inputs / 2; ++j) {
            const i16* p = pairs + (std::size_t(j) * outputs + o) * 2;
            sum += static_cast<u32>(i32{p[0]} * x[2 * j]) + static_cast<u32>(i32{p[1]} * x[2 * j + 1]);
        }
        out[o] = clampHidden(wrapAdd(bias32[o], static_cast<i32>(sum)) >> 8);
    }
}

i32 pairsLayerThenOutput(const i16* pairs, const i16* x, int inputs, int outputs, const i32* bias32,
                         const i16* outputWeights) {
    // The buffer has a fixed size, so outputs must not exceed MaxPairsLayerOutputs; the public
    // kernel asserts this.
    i16 hidden[MaxPairsLayerOutputs];
    hiddenLayerPairs(pairs, x, inputs, outputs, bias32, hidden);
    return static_cast<i32>(dot(outputWeights, hidden, 0, outputs));
}

// Unlike hiddenLayer, the bias and the sum are shifted separately, because the sum has its own
// shift. A bias of 1000 gives 3, a sum of 500 with sumShift 2 gives 125, and the output is 128.
// Merging the shifts would change the rounding.
void hiddenLayerBytes(const i8* w, const u8* a, int inputs, int from, int outputs, const i32* bias32,
                      int sumShift, i16* out) {
    for (int o = from; o < outputs; ++o)
        out[o] = clampHidden(wrapAdd(
            bias32[o] >> 8, static_cast<i32>(dotBytes(w + std::size_t(o) * inputs, a, 0, inputs)) >> sumShift));
}

// Divides by 16, rounding to nearest, and limits the result to 0..127: 23 gives 31 >> 4 = 1, 24
// gives 32 >> 4 = 2, and everything from 2024 up gives 127. The min mirrors the saturating add of
// the vector versions.
inline i16 int8Input(i16 v) {
    const int saturated = std::min(int{v} + 8, 32767);
    return static_cast<i16>(std::clamp(saturated >> 4, 0, 127));
}

void clampNonNegative(const i16* in, i16* out, int from, int n) {
    for (int i = from; i < n; ++i) out[i] = std::max<i16>(in[i], 0);
}

// Either output pointer may be null, and that form is then skipped. The values lie in 0..127, so
// both forms hold the same numbers.
void int8Inputs(const i16* in, i16* out16, u8* out8, int from, int n) {
    for (int i = from; i < n; ++i) {
        const i16 v = int8Input(in[i]);
        if (out16) out16[i] = v;
        if (out8) out8[i] = static_cast<u8>(v);
    }
}

}  // namespace scalar

#if CORVANE_X86

// ---------------------------------------------------------------------------
// SSE2: 8 values at a time.

namespace sse2 {

// Loads and stores through these helpers are the unaligned kind, so callers need not align their
// rows.
inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

void combineRows(i16* out, const i16* base, const i16* const* add, int addCount,
                 const i16* const* sub, int subCount, int n) {
    int j = 0;
    // Four registers carry 32 running values through all the rows before anything is stored, which
    // avoids a store and reload for every row.
    for (; j + 32 <= n; j += 32) {
        __m128i v0 = load(base + j), v1 = load(base + j + 8);
        __m128i v2 = load(base + j + 16), v3 = load(base + j + 24);
        for (int k = 0; k < addCount; ++k) {
            const i16* r = add[k] + j;
            v0 = _mm_add_epi16(v0, load(r));
            v1 = _mm_add_epi16(v1, load(r + 8));
            v2 = _mm_add_epi16(v2, load(r + 16));
            v3 = _mm_add_epi16(v3, load(r + 24));
        }
        for (int k = 0; k < subCount; ++k) {
            const i16* r = sub[k] + j;
            v0 = _mm_sub_epi16(v0, load(r));
            v1 = _mm_sub_epi16(v1, load(r + 8));
            v2 = _mm_sub_epi16(v2, load(r + 16));
            v3 = _mm_sub_epi16(v3, load(r + 24));
        }
        store(out + j, v0);
        store(out + j + 8, v1);
        store(out + j + 16, v2);
        store(out + j + 24, v3);
    }
    // What the large blocks leave goes 8 at a time and then singly. For n = 45, the block takes 32
    // values, this loop 8, and the scalar version the last 5, starting at j = 40.
    for (; j + 8 <= n; j += 8) {
        __m128i v = load(base + j);
        for (int k = 0; k < addCount; ++k) v = _mm_add_epi16(v, load(add[k] + j));
        for (int k = 0; k < subCount; ++k) v = _mm_sub_epi16(v, load(sub[k] + j));
        store(out + j, v);
    }
    scalar::combineRows(out, base, add, addCount, sub, subCount, j, n);
}

// The four 32-bit sums of four vectors of partial sums, in order.
inline __m128i sum4(__m128i s0, __m128i s1, __m128i s2, __m128i s3) {
    // Interleaving s0 with s1 and adding leaves half sums of both side by side, in the order s0,
    // s1, s0, s1. The 64-bit unpacks then join the halves of all four inputs, so lane k of the
    // result is the full sum of vector k.
    const __m128i u01 = _mm_add_epi32(_mm_unpacklo_epi32(s0, s1), _mm_unpackhi_epi32(s0, s1));
    const __m128i u23 = _mm_add_epi32(_mm_unpacklo_epi32(s2, s3), _mm_unpackhi_epi32(s2, s3));
    return _mm_add_epi32(_mm_unpacklo_epi64(u01, u23), _mm_unpackhi_epi64(u01, u23));
}

// The first shuffle swaps the 64-bit halves and the second swaps neighbours: 1, 2, 3, 4 becomes 4,
// 6, 4, 6 and then 10 in every lane.
inline u32 sum1(__m128i s) {
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4e));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xb1));
    return static_cast<u32>(_mm_cvtsi128_si32(s));
}

void denseSums(const i16* w, const i16* x, int inputs, int outputs, i32* sums) {
    // Rounds down to a multiple of 8: 45 inputs give 40, and scalar::dot adds the last 5 products
    // to each sum.
    const int vectorEnd = inputs & ~7;
    int o = 0;
    // Four rows are taken together so that each load of the inputs serves four outputs, and one
    // sum4 replaces four separate horizontal sums.
    for (; o + 4 <= outputs; o += 4) {
        const i16* w0 = w + std::size_t(o) * inputs;
        const i16* w1 = w0 + inputs;
        const i16* w2 = w1 + inputs;
        const i16* w3 = w2 + inputs;
        __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0;
        for (int i = 0; i < vectorEnd; i += 8) {
            const __m128i xv = load(x + i);
            // madd multiplies eight 16-bit pairs and adds neighbouring products, leaving four
            // 32-bit partial sums to accumulate.
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(load(w0 + i), xv));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(load(w1 + i), xv));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(load(w2 + i), xv));
            s3 = _mm_add_epi32(s3, _mm_madd_epi16(load(w3 + i), xv));
        }
        alignas(16) u32 r[4];
        // This store requires a 16-byte aligned target, hence the alignas on r.
        _mm_store_si128(reinterpret_cast<__m128i*>(r), sum4(s0, s1, s2, s3));
        sums[o] = static_cast<i32>(r[0] + scalar::dot(w0, x, vectorEnd, inputs));
        sums[o + 1] = static_cast<i32>(r[1] + scalar::dot(w1, x, vectorEnd, inputs));
        sums[o + 2] = static_cast<i32>(r[2] + scalar::dot(w2, x, vectorEnd, inputs));
        sums[o + 3] = static_cast<i32>(r[3] + scalar::dot(w3, x, vectorEnd, inputs));
    }
    // The last one to three rows, when outputs is not a multiple of 4, are summed one at a time.
    for (; o < outputs; ++o) {
        const i16* wo = w + std::size_t(o) * inputs;
        __m128i s = _mm_setzero_si128();
        for (int i = 0; i < vectorEnd; i += 8) s = _mm_add_epi32(s, _mm_madd_epi16(load(wo + i), load(x + i)));
        sums[o] = static_cast<i32>(sum1(s) + scalar::dot(wo, x, vectorEnd, inputs));
    }
}

void clampNonNegative(const i16* in, i16* out, int n) {
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) store(out + i, _mm_max_epi16(load(in + i), zero));
    // The scalar version finishes the values past the last full vector, and does all of them when
    // n is below 8.
    scalar::clampNonNegative(in, out, i, n);
}

void int8Inputs(const i16* in, i16* out16, u8* out8, int n) {
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i eight = _mm_set1_epi16(8);
    const __m128i top = _mm_set1_epi16(127);
    for (; i + 16 <= n; i += 16) {
        // The add must saturate: 32767 + 8 would otherwise wrap to a negative number and end as 0
        // instead of 127.
        __m128i a = _mm_adds_epi16(load(in + i), eight);
        __m128i b = _mm_adds_epi16(load(in + i + 8), eight);
        a = _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(a, 4), zero), top);
        b = _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(b, 4), zero), top);
        if (out16) {
            store(out16 + i, a);
            store(out16 + i + 8, b);
        }
        // The values are already within 0..127, so packing to unsigned bytes changes none of them.
        // Two vectors of 8 fill one of 16 bytes, which is why the loop steps by 16.
        if (out8) store(out8 + i, _mm_packus_epi16(a, b));
    }
    scalar::int8Inputs(in, out16, out8, i, n);
}

}  // namespace sse2

// ---------------------------------------------------------------------------
// AVX2: 16 values at a time.

namespace avx2 {

// Each function that uses AVX2 intrinsics needs this attribute, the small helpers included, since
// the compiler will not inline them into code built without it.
#define CORVANE_AVX2 __attribute__((target("avx2")))

CORVANE_AVX2 inline __m256i load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
CORVANE_AVX2 inline void store(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// The same scheme as the SSE2 version with registers twice as wide, so the blocks are 64 values
// and the single vectors 16.
CORVANE_AVX2 void combineRows(i16* out, const i16* base, const i16* const* add, int addCount,
                              const i16* const* sub, int subCount, int n) {
    int j = 0;
    for (; j + 64 <= n; j += 64) {
        __m256i v0 = load(base + j), v1 = load(base + j + 16);
        __m256i v2 = load(base + j + 32), v3 = load(base + j + 48);
        for (int k = 0; k < addCount; ++k) {
            const i16* r = add[k] + j;
            v0 = _mm256_add_epi16(v0, load(r));
            v1 = _mm256_add_epi16(v1, load(r + 16));
            v2 = _mm256_add_epi16(v2, load(r + 32));
            v3 = _mm256_add_epi16(v3, load(r + 48));
        }
        for (int k = 0; k < subCount; ++k) {
            const i16* r = sub[k] + j;
            v0 = _mm256_sub_epi16(v0, load(r));
            v1 = _mm256_sub_epi16(v1, load(r + 16));
            v2 = _mm256_sub_epi16(v2, load(r + 32));
            v3 = _mm256_sub_epi16(v3, load(r + 48));
        }
        store(out + j, v0);
        store(out + j + 16, v1);
        store(out + j + 32, v2);
        store(out + j + 48, v3);
    }
    // For n = 1000 the blocks cover 960 values, this loop the next 32, and the scalar version the
    // last 8.
    for (; j + 16 <= n; j += 16) {
        __m256i v = load(base + j);
        for (int k = 0; k < addCount; ++k) v = _mm256_add_epi16(v, load(add[k] + j));
        for (int k = 0; k < subCount; ++k) v = _mm256_sub_epi16(v, load(sub[k] + j));
        store(out + j, v);
    }
    scalar::combineRows(out, base, add, addCount, sub, subCount, j, n);
}

CORVANE_AVX2 void quietMoveRows(i16* out, const i16* base, const i16* add1, const i16* sub1, const i16* add2,
                                const i16* sub2, int half) {
    int j = 0;
    // Both halves advance in one pass. Each vector is loaded, combined and stored before the next,
    // with the second half's rows indexed from their own start.
    for (; j + 16 <= half; j += 16) {
        store(out + j, _mm256_sub_epi16(_mm256_add_epi16(load(base + j), load(add1 + j)), load(sub1 + j)));
        store(out + half + j,
              _mm256_sub_epi16(_mm256_add_epi16(load(base + half + j), load(add2 + j)), load(sub2 + j)));
    }
    // The scalar version applies j to both halves, so it finishes the tail of each.
    scalar::quietMoveRows(out, base, add1, sub1, add2, sub2, j, half);
}

// The four 32-bit sums of four vectors of partial sums, in order.
CORVANE_AVX2 inline __m128i sum4(__m256i s0, __m256i s1, __m256i s2, __m256i s3) {
    // hadd works within each 128-bit lane, so after two rounds each lane holds partial sums of s0
    // to s3 in order. Adding the two lanes completes them.
    const __m256i s = _mm256_hadd_epi32(_mm256_hadd_epi32(s0, s1), _mm256_hadd_epi32(s2, s3));
    return _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
}

CORVANE_AVX2 inline u32 sum1(__m256i s) {
    // Folds the upper lane onto the lower, then reduces four values to one as the SSE2 version
    // does.
    __m128i v = _mm_add_epi32(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4e));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xb1));
    return static_cast<u32>(_mm_cvtsi128_si32(v));
}

CORVANE_AVX2 void denseSums(const i16* w, const i16* x, int inputs, int outputs, i32* sums) {
    // Rounds down to a multiple of 16. With fewer than 16 inputs the vector loops do not run and
    // scalar::dot does all the work.
    const int vectorEnd = inputs & ~15;
    int o = 0;
    // Groups of four rows share each input load, as in the SSE2 version; the loop after this one
    // takes the rows left over.
    for (; o + 4 <= outputs; o += 4) {
        const i16* w0 = w + std::size_t(o) * inputs;
        const i16* w1 = w0 + inputs;
        const i16* w2 = w1 + inputs;
        const i16* w3 = w2 + inputs;
        __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
        for (int i = 0; i < vectorEnd; i += 16) {
            const __m256i xv = load(x + i);
            s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(load(w0 + i), xv));
            s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(load(w1 + i), xv));
            s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(load(w2 + i), xv));
            s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(load(w3 + i), xv));
        }
        alignas(16) u32 r[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(r), sum4(s0, s1, s2, s3));
        sums[o] = static_cast<i32>(r[0] + scalar::dot(w0, x, vectorEnd, inputs));
        sums[o + 1] = static_cast<i32>(r[1] + scalar::dot(w1, x, vectorEnd, inputs));
        sums[o + 2] = static_cast<i32>(r[2] + scalar::dot(w2, x, vectorEnd, inputs));
        sums[o + 3] = static_cast<i32>(r[3] + scalar::dot(w3, x, vectorEnd, inputs));
    }
    for (; o < outputs; ++o) {
        const i16* wo = w + std::size_t(o) * inputs;
        __m256i s = _mm256_setzero_si256();
        for (int i = 0; i < vectorEnd; i += 16)
            s = _mm256_add_epi32(s, _mm256_madd_epi16(load(wo + i), load(x + i)));
        sums[o] = static_cast<i32>(sum1(s) + scalar::dot(wo, x, vectorEnd, inputs));
    }
}

// Bytes: maddubs multiplies unsigned inputs (0..127) by signed weights
// (-128..127) and adds pairs; a pair stays within +-32512, so nothing
// saturates, and madd with ones widens the pairs to exact 32-bit sums.
CORVANE_AVX2 inline __m256i dotBytes(__m256i a, __m256i w) {
    return _mm256_madd_epi16(_mm256_maddubs_epi16(a, w), _mm256_set1_epi16(1));
}

// The eight 32-bit sums of eight vectors of partial sums, in order.
CORVANE_AVX2 inline __m256i sum8(__m256i s0, __m256i s1, __m256i s2, __m256i s3, __m256i s4,
                                 __m256i s5, __m256i s6, __m256i s7) {
    // Each hadd pair leaves four sums split across two lanes. The permutes below gather the low
    // lanes of u0 and u1 (0x20) and their high lanes (0x31), so that one addition yields all eight
    // sums in order.
    const __m256i u0 = _mm256_hadd_epi32(_mm256_hadd_epi32(s0, s1), _mm256_hadd_epi32(s2, s3));
    const __m256i u1 = _mm256_hadd_epi32(_mm256_hadd_epi32(s4, s5), _mm256_hadd_epi32(s6, s7));
    return _mm256_add_epi32(_mm256_permute2x128_si256(u0, u1, 0x20),
                            _mm256_permute2x128_si256(u0, u1, 0x31));
}

// Clamps eight 32-bit values to 0..32767 and stores them as 16-bit values.
CORVANE_AVX2 inline void storeHidden(i16* out, __m256i v) {
    // After this clamp the pack has nothing left to saturate. Packing the two 128-bit halves
    // explicitly keeps the eight values in order.
    v = _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(32767));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// Eight outputs at a time; inputs a multiple of 16.
CORVANE_AVX2 void hiddenLayer(const i16* w, const i16* x, int inputs, int outputs, const i32* bias32,
                              i16* out) {
    const int blockEnd = outputs & ~7;
    for (int o = 0; o < blockEnd; o += 8) {
        const i16* row = w + std::size_t(o) * inputs;
        __m256i s[8];
        for (int r = 0; r < 8; ++r) s[r] = _mm256_setzero_si256();
        // There is no loop for leftover inputs, so a count that is not a multiple of 16 would read
        // past the row. The public hiddenLayer checks this before calling.
        for (int i = 0; i < inputs; i += 16) {
            const __m256i xv = load(x + i);
            for (int r = 0; r < 8; ++r)
                s[r] = _mm256_add_epi32(s[r], _mm256_madd_epi16(load(row + std::size_t(r) * inputs + i), xv));
        }
        const __m256i sums = sum8(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
        // The bias goes in before the shift, as in the scalar version; the other order would round
        // differently.
        storeHidden(out + o, _mm256_srai_epi32(_mm256_add_epi32(sums, load(bias32 + o)), 8));
    }
    // Computes the last outputs, up to seven, when outputs is not a multiple of 8.
    scalar::hiddenLayer(w, x, inputs, blockEnd, outputs, bias32, out);
}

// The sums of outputs first .. first + 8 * Blocks - 1: input pairs
// broadcast against the pair-grouped weights, so that each 32-bit lane
// gathers one output's sum and no horizontal sums are needed. The Blocks
// vectors of eight sums stay in registers for the whole pass.
template <int Blocks>
CORVANE_AVX2 inline void pairSums(const i16* pairs, const i16* x, int inputs, int outputs, int first, __m256i* s) {
    const i32* xPairs = reinterpret_cast<const i32*>(x);
    for (int b = 0; b < Blocks; ++b) s[b] = _mm256_setzero_si256();
    for (int j = 0; j < inputs / 2; ++j) {
        i32 pair;
        // Two neighbouring inputs are read as one 32-bit value. Copying with memcpy avoids reading
        // 16-bit data through a pointer of another type.
        std::memcpy(&pair, xPairs + j, sizeof pair);
        const __m256i xv = _mm256_set1_epi32(pair);
        // Moves to the weights of pair j, beginning at output first. Each output takes two values,
        // so a vector of 16 covers eight outputs and block b begins 16 * b further on.
        const i16* w = pairs + (std::size_t(j) * outputs + first) * 2;
        for (int b = 0; b < Blocks; ++b) s[b] = _mm256_add_epi32(s[b], _mm256_madd_epi16(load(w + 16 * b), xv));
    }
}

// bias, shift and clamp of a block of eight pair sums.
CORVANE_AVX2 inline __m256i hiddenBlock(__m256i sums, const i32* bias32) {
    // The result stays in 32-bit lanes, so one caller can pack and store it while the other
    // multiplies it straight away.
    const __m256i v = _mm256_srai_epi32(_mm256_add_epi32(sums, load(bias32)), 8);
    return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), _mm256_set1_epi32(32767));
}

template <int Blocks>
CORVANE_AVX2 void hiddenLayerPairsBlocks(const i16* pairs, const i16* x, int inputs, int outputs, int first,
                                         const i32* bias32, i16* out) {
    __m256i s[Blocks];
    // Computes 8 * Blocks outputs beginning at first. The bias and output pointers are moved by
    // first here, and pairSums moves the weights.
    pairSums<Blocks>(pairs, x, inputs, outputs, first, s);
    for (int b = 0; b < Blocks; ++b) {
        const __m256i v = hiddenBlock(s[b], bias32 + first + 8 * b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + first + 8 * b),
                         _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
    }
}

// The hidden outputs never leave the registers: each is multiplied by its
// output weight in its own lane (both fit 16 bits, the product 32).
template <int Blocks>
CORVANE_AVX2 i32 pairsLayerThenOutputBlocks(const i16* pairs, const i16* x, int inputs, int outputs,
                                            const i32* bias32, const i16* outputWeights) {
    __m256i s[Blocks];
    pairSums<Blocks>(pairs, x, inputs, outputs, 0, s);
    __m256i total = _mm256_setzero_si256();
    for (int b = 0; b < Blocks; ++b) {
        const __m256i w = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(outputWeights + 8 * b)));
        // A hidden value is at most 32767 and a weight at least -32768, so each product fits its
        // lane. The total wraps modulo 2^32, as scalar::dot does.
        total = _mm256_add_epi32(total, _mm256_mullo_epi32(hiddenBlock(s[b], bias32 + 8 * b), w));
    }
    return static_cast<i32>(sum1(total));
}

// The kernels above for 1..8 blocks, indexed by the block count less one.
template <int... Less>
constexpr auto pairsPassTable(std::integer_sequence<int, Less...>) {
    // Less runs from 0 to 7, so entry 2 is the version for three blocks, or 24 outputs.
    return std::array{&hiddenLayerPairsBlocks<Less + 1>...};
}
template <int... Less>
constexpr auto pairsThenOutputTable(std::integer_sequence<int, Less...>) {
    return std::array{&pairsLayerThenOutputBlocks<Less + 1>...};
}
// Eight entries allow 64 outputs in one pass. A caller's index must lie in 0..7, so a pass needs
// at least 8 outputs.
constexpr auto pairsPasses = pairsPassTable(std::make_integer_sequence<int, 8>{});
constexpr auto pairsThenOutputPasses = pairsThenOutputTable(std::make_integer_sequence<int, 8>{});

// Outputs a multiple of 8, in passes of up to 64.
CORVANE_AVX2 void hiddenLayerPairs(const i16* pairs, const i16* x, int inputs, int outputs,
                                   const i32* bias32, i16* out) {
    for (int o = 0; o < outputs; o += 64)
        pairsPasses[std::size_t(std::min(outputs - o, 64) / 8 - 1)](pairs, x, inputs, outputs, o, bias32, out);
}

// Up to 64 outputs, a multiple of 8.
CORVANE_AVX2 i32 pairsLayerThenOutput(const i16* pairs, const i16* x, int inputs, int outputs,
                                      const i32* bias32, const i16* outputWeights) {
    // 32 outputs select entry 3, the version for four blocks. Unlike hiddenLayerPairs there is no
    // second pass, since the final sum is built within one call.
    return pairsThenOutputPasses[std::size_t(outputs / 8 - 1)](pairs, x, inputs, outputs, bias32, outputWeights);
}

// 32 of the 8-bit layer's inputs from the accumulator, as bytes in order:
// packus clamps below at 0, min_epu8 at 127, and the permute undoes
// packus's per-lane order.
CORVANE_AVX2 inline __m256i int8Chunk(const i16* in) {
    const __m256i eight = _mm256_set1_epi16(8);
    const __m256i a = _mm256_srai_epi16(_mm256_adds_epi16(load(in), eight), 4);
    const __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(load(in + 16), eight), 4);
    // Packing leaves the 64-bit quarters as a-low, b-low, a-high, b-high, and 0xd8 swaps the
    // middle two. Packed bytes can reach 255, so the limit of 127 is still needed, and the
    // unsigned min compares them correctly.
    return _mm256_min_epu8(_mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xd8),
                           _mm256_set1_epi8(127));
}

// The eight-bit layer's inputs as bytes, inputs a multiple of 32.
CORVANE_AVX2 void int8Bytes(const i16* acc, u8* bytes, int inputs) {
    // Each step writes a full 32 bytes, so the buffer needs room for all inputs.
    for (int i = 0; i < inputs; i += 32) store(bytes + i, int8Chunk(acc + i));
}

// Clamps four 32-bit sums to 0..32767 and stores them as 16-bit values.
CORVANE_AVX2 inline void storeHidden4(i16* out, __m128i v) {
    v = _mm_min_epi32(_mm_max_epi32(v, _mm_setzero_si128()), _mm_set1_epi32(32767));
    // Packing v with itself fills both halves alike, and only the low 64 bits are stored, so
    // exactly four outputs are written.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(v, v));
}

// Four outputs at a time; inputs a multiple of 32. The inputs become
// bytes first, in a pass of their own. Four rows per pass keep the sums,
// their products and the bytes in registers: the multiplies, two per 32
// weights, are what this loop costs.
CORVANE_AVX2 void hiddenLayerInt8(const i8* w, const i16* acc, u8* bytes, int inputs, int outputs,
                                  const i32* bias32, int sumShift, i16* out) {
    // Must come before the rows: both the vector loop and the scalar tail below read their inputs
    // from bytes, not from the accumulator.
    int8Bytes(acc, bytes, inputs);
    // The shift is a run-time value, so it goes into a register for the form of the instruction
    // that takes its count from there.
    const __m128i shift = _mm_cvtsi32_si128(sumShift);
    const int blockEnd = outputs & ~3;
    for (int o = 0; o < blockEnd; o += 4) {
        const i8* row0 = w + std::size_t(o) * inputs;
        const i8* row1 = row0 + inputs;
        const i8* row2 = row1 + inputs;
        const i8* row3 = row2 + inputs;
        __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
        for (int i = 0; i < inputs; i += 32) {
            const __m256i av = load(bytes + i);
            s0 = _mm256_add_epi32(s0, dotBytes(av, load(row0 + i)));
            s1 = _mm256_add_epi32(s1, dotBytes(av, load(row1 + i)));
            s2 = _mm256_add_epi32(s2, dotBytes(av, load(row2 + i)));
            s3 = _mm256_add_epi32(s3, dotBytes(av, load(row3 + i)));
        }
        // The bias is shifted by 8 on its own and added after the sum has had its own shift,
        // exactly as scalar::hiddenLayerBytes does.
        const __m128i bias = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bias32 + o)), 8);
        storeHidden4(out + o, _mm_add_epi32(_mm_sra_epi32(sum4(s0, s1, s2, s3), shift), bias));
    }
    // Finishes up to three outputs when outputs is not a multiple of 4, using the bytes already
    // prepared.
    scalar::hiddenLayerBytes(w, bytes, inputs, blockEnd, outputs, bias32, sumShift, out);
}

CORVANE_AVX2 void clampNonNegative(const i16* in, i16* out, int n) {
    int i = 0;
    const __m256i zero = _mm256_setzero_si256();
    for (; i + 16 <= n; i += 16) store(out + i, _mm256_max_epi16(load(in + i), zero));
    // Up to 15 values remain for the scalar version.
    scalar::clampNonNegative(in, out, i, n);
}

CORVANE_AVX2 void int8Inputs(const i16* in, i16* out16, u8* out8, int n) {
    int i = 0;
    const __m256i eight = _mm256_set1_epi16(8);
    // When the 16-bit form is wanted, one pass of 16 values serves both outputs. When only bytes
    // are wanted, two vectors are packed together and the step is 32.
    if (out16) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i top = _mm256_set1_epi16(127);
        for (; i + 16 <= n; i += 16) {
            const __m256i a = _mm256_srai_epi16(_mm256_adds_epi16(load(in + i), eight), 4);
            const __m256i v = _mm256_min_epi16(_mm256_max_epi16(a, zero), top);
            store(out16 + i, v);
            if (out8) _mm_storeu_si128(reinterpret_cast<__m128i*>(out8 + i),
                                       _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
        }
    } else if (out8) {
        // packus clamps below at 0 (and at 255), min_epu8 at 127; packus
        // works per 128-bit lane, and the permute restores the order.
        const __m256i top = _mm256_set1_epi8(127);
        for (; i + 32 <= n; i += 32) {
            const __m256i a = _mm256_srai_epi16(_mm256_adds_epi16(load(in + i), eight), 4);
            const __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(load(in + i + 16), eight), 4);
            const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xd8);
            store(out8 + i, _mm256_min_epu8(packed, top));
        }
    }
    // Continues from wherever the chosen loop stopped: with n = 50 the first loop leaves 2 values
    // and the byte loop 18. When both outputs are null, i is still 0 and nothing is written.
    scalar::int8Inputs(in, out16, out8, i, n);
}

#undef CORVANE_AVX2

}  // namespace avx2

// ---------------------------------------------------------------------------
// AVX-VNNI: vpdpbusd multiplies unsigned by signed bytes and adds each four
// products into a 32-bit lane without saturation, replacing the maddubs,
// madd and add of the AVX2 version.

namespace avxvnni {

// Aligned to a cache line: where the 8-bit layer's inner loop falls in the
// code changed its time by a tenth.
#define CORVANE_AVX_VNNI __attribute__((target("avx2,avxvnni"), aligned(64)))

// As the AVX2 version, with one instruction per 32 weights.
CORVANE_AVX_VNNI void hiddenLayerInt8(const i8* w, const i16* acc, u8* bytes, int inputs,
                                      int outputs, const i32* bias32, int sumShift, i16* out) {
    // The byte pass is shared with the AVX2 version. Its values lie in 0..127, so they suit the
    // unsigned operand below.
    avx2::int8Bytes(acc, bytes, inputs);
    const __m128i shift = _mm_cvtsi32_si128(sumShift);
    const int blockEnd = outputs & ~3;
    for (int o = 0; o < blockEnd; o += 4) {
        const i8* row0 = w + std::size_t(o) * inputs;
        const i8* row1 = row0 + inputs;
        const i8* row2 = row1 + inputs;
        const i8* row3 = row2 + inputs;
        __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0;
        for (int i = 0; i < inputs; i += 32) {
            const __m256i av = avx2::load(bytes + i);
            // The operand order matters: the second argument is read as unsigned bytes and the
            // third as signed, so the inputs must come before the weights.
            s0 = _mm256_dpbusd_avx_epi32(s0, av, avx2::load(row0 + i));
            s1 = _mm256_dpbusd_avx_epi32(s1, av, avx2::load(row1 + i));
            s2 = _mm256_dpbusd_avx_epi32(s2, av, avx2::load(row2 + i));
            s3 = _mm256_dpbusd_avx_epi32(s3, av, avx2::load(row3 + i));
        }
        const __m128i bias = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bias32 + o)), 8);
        // From here on the steps match the AVX2 version: shift the sum, add the shifted bias,
        // clamp and store four outputs.
        avx2::storeHidden4(out + o, _mm_add_epi32(_mm_sra_epi32(avx2::sum4(s0, s1, s2, s3), shift), bias));
    }
    scalar::hiddenLayerBytes(w, bytes, inputs, blockEnd, outputs, bias32, sumShift, out);
}

#undef CORVANE_AVX_VNNI

}  // namespace avxvnni

#endif  // CORVANE_X86

}  // namespace

// Starts at the best level found, and each kernel below reads it on every call. It is a plain
// variable, so change it only while no other thread is running kernels.
SimdLevel currentSimdLevel = detectedLevel;

SimdLevel detectedSimdLevel() { return detectedLevel; }

// A request above what the processor offers is lowered to the detected level: asking for AvxVnni
// where only Avx2 was found sets Avx2. The return value is the level actually in force. This
// relies on the enum values rising with capability.
SimdLevel setSimdLevel(SimdLevel level) {
    currentSimdLevel = static_cast<int>(level) <= static_cast<int>(detectedLevel) ? level : detectedLevel;
    return currentSimdLevel;
}

const char* simdLevelName(SimdLevel level) {
    switch (level) {
    case SimdLevel::AvxVnni: return "avx-vnni";
    case SimdLevel::Avx2: return "avx2";
    case SimdLevel::Sse2: return "sse2";
    default: return "scalar";
    }
}

namespace kernels {

#if CORVANE_X86
// A matching case returns from the enclosing kernel, so the scalar call written after the macro is
// reached only at the Scalar level. AvxVnni shares the AVX2 case because these kernels have no
// version of its own.
#define CORVANE_DISPATCH(call)                                 \
    switch (currentSimdLevel) {                                    \
    case SimdLevel::AvxVnni:                                   \
    case SimdLevel::Avx2: return avx2::call;                   \
    case SimdLevel::Sse2: return sse2::call;                   \
    default: break;                                            \
    }
#else
// Without x86 the macro expands to nothing, and the scalar call after it always runs.
#define CORVANE_DISPATCH(call)
#endif

void combineRows(i16* out, const i16* base, const i16* const* add, int addCount,
                 const i16* const* sub, int subCount, int n) {
    CORVANE_DISPATCH(combineRows(out, base, add, addCount, sub, subCount, n))
    scalar::combineRows(out, base, add, addCount, sub, subCount, 0, n);
}

void quietMoveRows(i16* out, const i16* base, const i16* add1, const i16* sub1, const i16* add2,
                   const i16* sub2, int half) {
#if CORVANE_X86
    // There is no SSE2 version, so that level falls through to the scalar one. The comparison
    // covers AvxVnni as well.
    if (currentSimdLevel >= SimdLevel::Avx2) return avx2::quietMoveRows(out, base, add1, sub1, add2, sub2, half);
#endif
    scalar::quietMoveRows(out, base, add1, sub1, add2, sub2, 0, half);
}

void denseSums(const i16* w, const i16* x, int inputs, int outputs, i32* sums) {
    CORVANE_DISPATCH(denseSums(w, x, inputs, outputs, sums))
    scalar::denseSums(w, x, inputs, outputs, sums);
}

void hiddenLayer(const i16* w, const i16* x, int inputs, int outputs, const i32* bias32, i16* out) {
#if CORVANE_X86
    // The AVX2 version has no loop for leftover inputs, so other counts take the path below.
    if (currentSimdLevel >= SimdLevel::Avx2 && inputs % 16 == 0)
        return avx2::hiddenLayer(w, x, inputs, outputs, bias32, out);
#endif
    alignas(64) i32 sums[512];
    // Splitting the work lets denseSums use whatever vector level is set, with bias, shift and
    // clamp applied afterwards to the same effect. Layers with more outputs than the buffer holds
    // go to the scalar version.
    if (outputs <= 512) {
        denseSums(w, x, inputs, outputs, sums);
        for (int o = 0; o < outputs; ++o) out[o] = scalar::clampHidden(scalar::wrapAdd(bias32[o], sums[o]) >> 8);
        return;
    }
    scalar::hiddenLayer(w, x, inputs, 0, outputs, bias32, out);
}

void hiddenLayerPairs(const i16* pairs, const i16* x, int inputs, int outputs, const i32* bias32,
                      i16* out) {
#if CORVANE_X86
    // The vector version requires outputs to be a multiple of 8. SSE2 has no version of its own
    // and uses the scalar one.
    if (currentSimdLevel >= SimdLevel::Avx2) return avx2::hiddenLayerPairs(pairs, x, inputs, outputs, bias32, out);
#endif
    scalar::hiddenLayerPairs(pairs, x, inputs, outputs, bias32, out);
}

i32 pairsLayerThenOutput(const i16* pairs, const i16* x, int inputs, int outputs, const i32* bias32,
                         const i16* outputWeights) {
    // These are the limits the vector version's table and the scalar version's buffer depend on.
    // An assert disappears when NDEBUG is defined, so callers must keep to them regardless.
    assert(outputs % 8 == 0 && outputs <= MaxPairsLayerOutputs && inputs % 2 == 0);
#if CORVANE_X86
    if (currentSimdLevel >= SimdLevel::Avx2)
        return avx2::pairsLayerThenOutput(pairs, x, inputs, outputs, bias32, outputWeights);
#endif
    return scalar::pairsLayerThenOutput(pairs, x, inputs, outputs, bias32, outputWeights);
}

void hiddenLayerInt8(const i8* w, const i16* acc, u8* bytes, int inputs, int outputs, const i32* bias32,
                     int sumShift, i16* out) {
#if CORVANE_X86
    // Both vector versions read 32 inputs at a time with no tail, so any other count goes to the
    // scalar path.
    if (currentSimdLevel == SimdLevel::AvxVnni && inputs % 32 == 0)
        return avxvnni::hiddenLayerInt8(w, acc, bytes, inputs, outputs, bias32, sumShift, out);
    // At the AvxVnni level a suitable input count has already returned above, so this branch
    // serves Avx2.
    if (currentSimdLevel >= SimdLevel::Avx2 && inputs % 32 == 0)
        return avx2::hiddenLayerInt8(w, acc, bytes, inputs, outputs, bias32, sumShift, out);
#endif
    // The bytes are filled here too, so the caller's buffer must hold inputs bytes at every level.
    // The null pointer skips the 16-bit form.
    scalar::int8Inputs(acc, nullptr, bytes, 0, inputs);
    scalar::hiddenLayerBytes(w, bytes, inputs, 0, outputs, bias32, sumShift, out);
}

void clampNonNegative(const i16* in, i16* out, int n) {
    CORVANE_DISPATCH(clampNonNegative(in, out, n))
    scalar::clampNonNegative(in, out, 0, n);
}

void int8Inputs(const i16* in, i16* out16, u8* out8, int n) {
    // All versions accept a null out16 or out8, so the choice of level does not affect which
    // outputs are written.
    CORVANE_DISPATCH(int8Inputs(in, out16, out8, n))
    scalar::int8Inputs(in, out16, out8, 0, n);
}

#undef CORVANE_DISPATCH

}  // namespace kernels

}  // namespace corvane
