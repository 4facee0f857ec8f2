/*
 * Applies the power, tanh and shaper gain laws to whole float arrays, in place for the first two.
 * With SSE2 the same kernel source is included once per lane width, inside a namespace that has
 * already defined Vec, Int, lanes and the primitives, so the arithmetic is written once and only
 * the register width differs. The public functions at the end pick a width by a flag set during
 * static initialisation and pass the call on. Without SSE2 they are plain loops over the C
 * library. No state changes after loading, so calls on separate arrays are independent.
 */
#include "VectorMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// _M_X64 is tested as well because MSVC does not define __SSE2__, although every x64 target has
// it.
#define BELRO_VECTOR_MATH_SSE2 1
#if defined(__GNUC__) && ! defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define BELRO_VECTOR_MATH_AVX2 1
#endif
#endif

namespace belro::vectormath
{
#if BELRO_VECTOR_MATH_SSE2
namespace
{
    // Four lanes with SSE2, the baseline of every x86-64 machine.
    namespace narrow
    {
        using Vec = __m128;
        using Int = __m128i;
        // Must equal the number of floats that load and store move.
        constexpr int lanes = 4;

        inline Vec splat (float v) noexcept { return _mm_set1_ps (v); }
        inline Int splatInt (int v) noexcept { return _mm_set1_epi32 (v); }
        inline Vec add (Vec a, Vec b) noexcept { return _mm_add_ps (a, b); }
        inline Vec sub (Vec a, Vec b) noexcept { return _mm_sub_ps (a, b); }
        inline Vec mul (Vec a, Vec b) noexcept { return _mm_mul_ps (a, b); }
        inline Vec div (Vec a, Vec b) noexcept { return _mm_div_ps (a, b); }
        // Operand order matters here and in maximum: when either lane is NaN, the instruction
        // returns b.
        inline Vec minimum (Vec a, Vec b) noexcept { return _mm_min_ps (a, b); }
        inline Vec maximum (Vec a, Vec b) noexcept { return _mm_max_ps (a, b); }
        inline Vec bitAnd (Vec a, Vec b) noexcept { return _mm_and_ps (a, b); }
        inline Vec bitOr (Vec a, Vec b) noexcept { return _mm_or_ps (a, b); }
        // Comparisons yield a mask per lane, all ones for true and all zeros for false, to be
        // combined through bitAnd, bitAndNot and bitOr. A NaN operand makes each of these
        // comparisons false.
        inline Vec less (Vec a, Vec b) noexcept { return _mm_cmplt_ps (a, b); }
        inline Vec greater (Vec a, Vec b) noexcept { return _mm_cmpgt_ps (a, b); }
        inline Vec greaterEqual (Vec a, Vec b) noexcept { return _mm_cmpge_ps (a, b); }
        inline Vec lessEqual (Vec a, Vec b) noexcept { return _mm_cmple_ps (a, b); }
        inline Vec equal (Vec a, Vec b) noexcept { return _mm_cmpeq_ps (a, b); }
        // Complements the first operand, giving ~a & b, so with a mask as a it keeps b where the
        // mask is false.
        inline Vec bitAndNot (Vec a, Vec b) noexcept { return _mm_andnot_ps (a, b); }
        // Looks at the sign bits only, so it expects a comparison mask rather than arbitrary
        // floats.
        inline bool anyLane (Vec mask) noexcept { return _mm_movemask_ps (mask) != 0; }
        inline Vec laneIndices() noexcept { return _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f); }
        // Reinterprets the bits without converting: 1.0f becomes 0x3f800000. roundToInt is the one
        // that converts by value.
        inline Int asInt (Vec a) noexcept { return _mm_castps_si128 (a); }
        inline Vec asFloat (Int a) noexcept { return _mm_castsi128_ps (a); }
        inline Vec toFloat (Int a) noexcept { return _mm_cvtepi32_ps (a); }
        // Rounds by the current SSE mode, to nearest with ties to even by default, so 2.5 gives 2
        // and 3.5 gives 4.
        inline Int roundToInt (Vec a) noexcept { return _mm_cvtps_epi32 (a); }
        inline Int addInt (Int a, Int b) noexcept { return _mm_add_epi32 (a, b); }
        inline Int subInt (Int a, Int b) noexcept { return _mm_sub_epi32 (a, b); }
        // Moves an integer into the exponent field of a float. A biased exponent of 3 + 127 = 130,
        // shifted and read through asFloat, is 8.0f.
        inline Int shiftLeft23 (Int a) noexcept { return _mm_slli_epi32 (a, 23); }
        // The reverse, with zeros shifted in: the bits of 8.0f give 130. The sign bit lands just
        // above the exponent, so a negative float would read 256 too high.
        inline Int shiftRight23 (Int a) noexcept { return _mm_srli_epi32 (a, 23); }
        // Unaligned access, here and in store, so callers' arrays need no special alignment.
        inline Vec load (const float* p) noexcept { return _mm_loadu_ps (p); }
        inline void store (float* p, Vec v) noexcept { _mm_storeu_ps (p, v); }

#include "VectorMathKernels.inl"
    } // namespace narrow

#if BELRO_VECTOR_MATH_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
#pragma GCC diagnostic push
// The eight-lane values never cross a call boundary to code built without AVX.
#pragma GCC diagnostic ignored "-Wpsabi"
    // Eight-lane primitives where the processor has AVX2; no fused multiply-add, so each lane
    // rounds exactly as the four-lane code does. The kernels run on pairs of them (below).
    namespace wide
    {
        using Vec = __m256;
        using Int = __m256i;
        constexpr int lanes = 8;

        inline Vec splat (float v) noexcept { return _mm256_set1_ps (v); }
        inline Int splatInt (int v) noexcept { return _mm256_set1_epi32 (v); }
        inline Vec add (Vec a, Vec b) noexcept { return _mm256_add_ps (a, b); }
        inline Vec sub (Vec a, Vec b) noexcept { return _mm256_sub_ps (a, b); }
        inline Vec mul (Vec a, Vec b) noexcept { return _mm256_mul_ps (a, b); }
        inline Vec div (Vec a, Vec b) noexcept { return _mm256_div_ps (a, b); }
        inline Vec minimum (Vec a, Vec b) noexcept { return _mm256_min_ps (a, b); }
        inline Vec maximum (Vec a, Vec b) noexcept { return _mm256_max_ps (a, b); }
        inline Vec bitAnd (Vec a, Vec b) noexcept { return _mm256_and_ps (a, b); }
        inline Vec bitOr (Vec a, Vec b) noexcept { return _mm256_or_ps (a, b); }
        // The predicates are those of the SSE comparisons above, ordered so that NaN gives false;
        // another choice could make the two widths disagree.
        inline Vec less (Vec a, Vec b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OS); }
        inline Vec greater (Vec a, Vec b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GT_OS); }
        inline Vec greaterEqual (Vec a, Vec b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GE_OS); }
        inline Vec lessEqual (Vec a, Vec b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LE_OS); }
        inline Vec equal (Vec a, Vec b) noexcept { return _mm256_cmp_ps (a, b, _CMP_EQ_OQ); }
        inline Vec bitAndNot (Vec a, Vec b) noexcept { return _mm256_andnot_ps (a, b); }
        inline bool anyLane (Vec mask) noexcept { return _mm256_movemask_ps (mask) != 0; }
        inline Vec laneIndices() noexcept { return _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f); }
        inline Int asInt (Vec a) noexcept { return _mm256_castps_si256 (a); }
        inline Vec asFloat (Int a) noexcept { return _mm256_castsi256_ps (a); }
        inline Vec toFloat (Int a) noexcept { return _mm256_cvtepi32_ps (a); }
        inline Int roundToInt (Vec a) noexcept { return _mm256_cvtps_epi32 (a); }
        inline Int addInt (Int a, Int b) noexcept { return _mm256_add_epi32 (a, b); }
        inline Int subInt (Int a, Int b) noexcept { return _mm256_sub_epi32 (a, b); }
        inline Int shiftLeft23 (Int a) noexcept { return _mm256_slli_epi32 (a, 23); }
        inline Int shiftRight23 (Int a) noexcept { return _mm256_srli_epi32 (a, 23); }
        inline Vec load (const float* p) noexcept { return _mm256_loadu_ps (p); }
        inline void store (float* p, Vec v) noexcept { _mm256_storeu_ps (p, v); }

    } // namespace wide

    // Two eight-lane vectors side by side: every operation on both halves, so a kernel's long
    // dependency chains come in pairs that the processor can run at once.
    namespace paired
    {
        // a holds lanes 0 to 7 and b lanes 8 to 15; load, store and laneIndices all rely on that
        // order.
        struct Vec
        {
            __m256 a, b;
        };
        struct Int
        {
            __m256i a, b;
        };
        // This width is why shaperGainTargets wants its arrays padded to a multiple of 16: 20
        // samples need room for 32.
        constexpr int lanes = 16;

// Result and Argument are separate so that one macro also covers conversions between Vec and Int.
// The name must exist in wide under the same spelling.
#define BELRO_PAIRED_BINARY(Result, name, Argument)              \
    inline Result name (Argument x, Argument y) noexcept         \
    {                                                            \
        return { wide::name (x.a, y.a), wide::name (x.b, y.b) }; \
    }
#define BELRO_PAIRED_UNARY(Result, name, Argument)     \
    inline Result name (Argument x) noexcept           \
    {                                                  \
        return { wide::name (x.a), wide::name (x.b) }; \
    }

        BELRO_PAIRED_BINARY (Vec, add, Vec)
        BELRO_PAIRED_BINARY (Vec, sub, Vec)
        BELRO_PAIRED_BINARY (Vec, mul, Vec)
        BELRO_PAIRED_BINARY (Vec, div, Vec)
        BELRO_PAIRED_BINARY (Vec, minimum, Vec)
        BELRO_PAIRED_BINARY (Vec, maximum, Vec)
        BELRO_PAIRED_BINARY (Vec, bitAnd, Vec)
        BELRO_PAIRED_BINARY (Vec, bitOr, Vec)
        BELRO_PAIRED_BINARY (Vec, bitAndNot, Vec)
        BELRO_PAIRED_BINARY (Vec, less, Vec)
        BELRO_PAIRED_BINARY (Vec, greater, Vec)
        BELRO_PAIRED_BINARY (Vec, greaterEqual, Vec)
        BELRO_PAIRED_BINARY (Vec, lessEqual, Vec)
        BELRO_PAIRED_BINARY (Vec, equal, Vec)
        BELRO_PAIRED_BINARY (Int, addInt, Int)
        BELRO_PAIRED_BINARY (Int, subInt, Int)
        BELRO_PAIRED_UNARY (Int, asInt, Vec)
        BELRO_PAIRED_UNARY (Vec, asFloat, Int)
        BELRO_PAIRED_UNARY (Vec, toFloat, Int)
        BELRO_PAIRED_UNARY (Int, roundToInt, Vec)
        BELRO_PAIRED_UNARY (Int, shiftLeft23, Int)
        BELRO_PAIRED_UNARY (Int, shiftRight23, Int)
#undef BELRO_PAIRED_BINARY
#undef BELRO_PAIRED_UNARY

        inline Vec splat (float v) noexcept
        {
            return { wide::splat (v), wide::splat (v) };
        }
        inline Int splatInt (int v) noexcept { return { wide::splatInt (v), wide::splatInt (v) }; }
        // Merging the halves first lets a single test answer for all sixteen lanes.
        inline bool anyLane (Vec mask) noexcept { return wide::anyLane (wide::bitOr (mask.a, mask.b)); }
        inline Vec laneIndices() noexcept { return { wide::laneIndices(), wide::add (wide::laneIndices(), wide::splat (8.0f)) }; }
        inline Vec load (const float* p) noexcept { return { wide::load (p), wide::load (p + 8) }; }
        inline void store (float* p, Vec v) noexcept
        {
            wide::store (p, v.a);
            wide::store (p + 8, v.b);
        }

#include "VectorMathKernels.inl"
    } // namespace paired
#pragma GCC diagnostic pop
#pragma GCC pop_options

    // Decided once at load time, so the audio thread only reads a constant.
    const bool hasAvx2 = []
    {
        // Fills in the processor data that the next call reads, since this runs during static
        // initialisation. Until then hasAvx2 is zero, so an earlier call would simply take the
        // four-lane path.
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
// The namespace is pasted in front of the call, so the argument must begin with an unqualified
// kernel name that exists in both namespaces.
#define BELRO_DISPATCH(call) (hasAvx2 ? paired::call : narrow::call)
#else
#define BELRO_DISPATCH(call) (narrow::call)
#endif
} // namespace

void power (float* data, int numSamples, float exponent) noexcept
{
    BELRO_DISPATCH (powerArray (data, numSamples, exponent));
}

bool shaperGainTargets (const float* transientRatios, const float* sustainRatios, float* targets, float* exact, int numSamples, const ShaperGainLaw& law) noexcept
{
    return BELRO_DISPATCH (shaperGainTargetsArray (transientRatios, sustainRatios, targets, exact, numSamples, law));
}

void tanhPositive (float* data, int numSamples) noexcept
{
    BELRO_DISPATCH (tanhPositiveArray (data, numSamples));
}
#else
void power (float* data, int numSamples, float exponent) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        data[i] = std::pow (data[i], exponent);
}

// Goes sample by sample and stops at numSamples, so the padding is not touched here, though
// callers still owe it to the vector versions. The first pass reads index -1 of targets and exact.
bool shaperGainTargets (const float* transientRatios, const float* sustainRatios, float* targets, float* exact, int numSamples, const ShaperGainLaw& law) noexcept
{
    // Only a ratio above 1 contributes, in dB scaled by the amount: a ratio of 2 with amount 0.5
    // gives 6.02 * 0.5 = 3.01 dB. A negative amount turns the same rise into a cut.
    auto term = [] (float ratio, float amount)
    { return ratio > 1.0f ? std::max (20.0f * std::log10 (ratio), 0.0f) * amount : 0.0f; };

    bool needsExact = false;
    for (int i = 0; i < numSamples; ++i)
    {
        const float transientTerm = term (transientRatios[i], law.transientAmount);
        const float lengthTerm = term (sustainRatios[i], law.lengthAmount);
        const float raw = lengthTerm * law.lengthWeight + transientTerm * law.transientWeight;
        // Tests the terms, not their sum: two opposite terms may cancel to 0 dB, but that result
        // depends on rounding and is not marked exact.
        const bool bothZero = lengthTerm == 0.0f && transientTerm == 0.0f;
        float gain = std::pow (10.0f, std::min (std::max (raw, -law.limitDb), law.limitDb) * 0.05f);
        // Far beyond the limit the stored gain replaces the computed one, so successive limited
        // samples get identical targets. GainRamp restarts on any unequal target, which makes even
        // a last-bit difference matter.
        gain = raw >= law.clearlyLimitedDb ? law.limitGainHigh : (raw <= -law.clearlyLimitedDb ? law.limitGainLow : gain);
        targets[i] = bothZero ? 1.0f : gain;
        exact[i] = bothZero || std::abs (raw) >= law.clearlyLimitedDb ? 1.0f : 0.0f;
        // The tolerance scales with the present target: with closeTargets at 0.01, 2.00 followed
        // by 2.01 is close, as 0.01 <= 0.0201. Equal targets count as close too.
        const bool close = std::abs (targets[i] - targets[i - 1]) <= law.closeTargets * std::abs (targets[i]);
        // Once set, stays set for the block. A close pair is harmless only if both targets are
        // exact; otherwise the approximation cannot settle whether they are really equal.
        needsExact = needsExact || (close && ! (exact[i] > 0.0f && exact[i - 1] > 0.0f));
    }
    return needsExact;
}

void tanhPositive (float* data, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        data[i] = std::tanh (data[i]);
}
#endif
} // namespace belro::vectormath
