#pragma once

#include "ExactGainLawTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define BELRO_EXACT_GAIN_LAW_SSE2 1
#endif

namespace belro
{
/*  The logarithms and the power of the shaper's exact gain law: exactLog10 (x) is
    (float) std::log10 ((double) x) and exactPow10 (y) is (float) std::pow (10.0, (double) y) as
    glibc gives them, for every float, at a fraction of their cost. Wherever the gain law uses
    them (0 <= x < infinity, |y| <= 1) the arithmetic is our own, so the Windows build gives the
    same floats; other inputs go to the C library. exactPositiveLog10 takes the two logarithms of
    a gain target at once.

    A table and a short polynomial give the double result within 2^-38 relative, 2^15 units in
    its last place. Its float rounding is final unless the double lies within 2^16 units of a
    point halfway between two floats; glibc's results, within a few units of the true value,
    round to the same float outside that band. Inside it (about one call in 4000) a
    double-double evaluation decides. tools/exact-gain-law checks every float input.
*/
namespace exactgainlaw
{
    inline std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    inline std::uint64_t bitsOf (double x) noexcept
    {
        std::uint64_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        return bits;
    }

    inline float floatFromBits (std::uint32_t bits) noexcept
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }

    inline double doubleFromBits (std::uint64_t bits) noexcept
    {
        double x;
        std::memcpy (&x, &bits, sizeof x);
        return x;
    }

    constexpr std::uint32_t halfwayBand = 1u << 16;

    /** Whether v lies within halfwayBand units in its last place of a point halfway between two
        floats. The low 29 bits of a double are what its float rounding drops; 2^28 is halfway. */
    inline bool nearHalfway (double v) noexcept
    {
        const auto dropped = (std::uint32_t) bitsOf (v) & 0x1fffffffu;
        return dropped - ((1u << 28) - halfwayBand) < 2 * halfwayBand;
    }

    /** 1 < x < infinity, in one unsigned comparison of the bits. */
    inline bool isAboveOneAndFinite (float x) noexcept
    {
        return bitsOf (x) - 0x3f800001u < 0x7f800000u - 0x3f800001u;
    }

    inline std::uint32_t logIndex (std::uint32_t mantissa) noexcept
    {
        return (mantissa + (1u << (22 - logTableBits))) >> (23 - logTableBits);
    }

    /** x = 2^exponent m for a float 1 < x < infinity, 1 <= m < 2, with c = 1 + index / 2^logTableBits
        next to m and r = m invc - 1: exact, as a 24-bit mantissa times a 29-bit invc fits a
        double, and so does the difference from 1. */
    struct LogReduction
    {
        double exponent, r;
        std::uint32_t index;
    };

    inline LogReduction reduceForLog (float x) noexcept
    {
        const auto bits = bitsOf (x);
        const auto mantissa = bits & 0x7fffffu;
        const auto i = logIndex (mantissa);
        return { (double) ((int) (bits >> 23) - 127), (double) floatFromBits (mantissa | 0x3f800000u) * logTable.invc[i] - 1.0, i };
    }

    /** log10 (x) within 2^-38 relative, for a float 1 < x < infinity: log10 (2) times the exponent
        plus log10 (c) from the table, c next to the mantissa m, plus log10 (m / c). */
    inline double log10Approx (float x) noexcept
    {
        const auto [exponent, r, i] = reduceForLog (x);
        const double p = r * (log1pA1 + r * (log1pA2 + r * (log1pA3 + r * log1pA4)));
        return (exponent * log10Of2 + logTable.log10c[i]) + p;
    }

    /** 10^y within 2^-38 relative, for a float |y| <= 1: 2^t with t = y log2 (10) = k / N + r,
        2^(k / N) from the table and 2^r from a polynomial, |r| <= 1 / 2N. */
    inline double pow10Approx (float y) noexcept
    {
        // Adding this rounds t to a multiple of 1 / N and leaves k in the low bits.
        constexpr double shifter = 0x1.8p52 / (1 << powTableBits);
        const double t = (double) y * log2Of10;
        const double shifted = t + shifter;
        const double r = t - (shifted - shifter);
        const auto k = (std::uint64_t) (std::int64_t) (std::int32_t) (std::uint32_t) bitsOf (shifted);
        const double scale = doubleFromBits (powTable.shiftedBits[k & ((1u << powTableBits) - 1)] + (k << (52 - powTableBits)));
        return scale + scale * (r * (exp2B1 + r * (exp2B2 + r * exp2B3)));
    }

    /** The same within 2^-70 relative, log10 in the C library's own last steps; for the results
        near halfway. */
    [[gnu::cold]] double log10Careful (float x) noexcept;
    [[gnu::cold]] double pow10Careful (float y) noexcept;

    struct LogPair
    {
        float a, b;
    };

#if BELRO_EXACT_GAIN_LAW_SSE2
    /** The constants of exactPositiveLog10 in both lanes. They live in ExactGainLaw.cpp, so the
        compiler loads each in one instruction instead of building it from a scalar. */
    struct alignas (16) PairConstants
    {
        double one[2], a1[2], a2[2], a3[2], a4[2], log10Of2[2];
        std::int32_t mantissaMask[4], oneBits[4], halfStep[4], exponentBias[4], droppedBits[4], bandOffset[4], bandMask[4], signBit[4], flippedInfinity[4];
    };

    extern const PairConstants pairConstants;
#endif

    /** exactPositiveLog10 lane by lane, for pairs with a result near halfway or an input outside
        0 <= x < infinity. */
    [[gnu::cold]] LogPair positiveLog10OneByOne (float a, float b) noexcept;
} // namespace exactgainlaw

/** exactLog10 for 1 < x < infinity only. */
inline float exactLog10AboveOne (float x) noexcept
{
    using namespace exactgainlaw;
    const double v = log10Approx (x);
    return (float) (nearHalfway (v) ? log10Careful (x) : v);
}

/** (float) std::log10 ((double) x). */
inline float exactLog10 (float x) noexcept
{
    if (exactgainlaw::isAboveOneAndFinite (x))
        return exactLog10AboveOne (x);
    return (float) std::log10 ((double) x);
}

/** std::max (exactLog10 (x), 0.0f) for two floats at once, in one vector where SSE2 is
    available: the same arithmetic as exactLog10AboveOne in both lanes for 1 < x < infinity, and
    +0 for 0 <= x <= 1, where the logarithm is at most 0 and never -0. */
inline exactgainlaw::LogPair exactPositiveLog10 (float a, float b) noexcept
{
    using namespace exactgainlaw;
#if BELRO_EXACT_GAIN_LAW_SSE2
    const auto& c = pairConstants;
    auto integers = [] (const std::int32_t* v)
    { return _mm_load_si128 (reinterpret_cast<const __m128i*> (v)); };

    // a and b in the lanes 0 and 1 (and again in 2 and 3, which the rest leaves alone).
    const __m128i bits = _mm_castps_si128 (_mm_unpacklo_ps (_mm_set1_ps (a), _mm_set1_ps (b)));
    // Outside 0 <= x < infinity: bits at or above those of infinity, unsigned.
    const __m128i outside = _mm_cmpgt_epi32 (_mm_xor_si128 (bits, integers (c.signBit)), integers (c.flippedInfinity));
    const __m128i aboveOne = _mm_cmpgt_epi32 (bits, integers (c.oneBits));
    const __m128i mantissa = _mm_and_si128 (bits, integers (c.mantissaMask));
    const __m128i index = _mm_srli_epi32 (_mm_add_epi32 (mantissa, integers (c.halfStep)), 23 - logTableBits);
    const auto i0 = (std::uint32_t) _mm_cvtsi128_si32 (index), i1 = (std::uint32_t) _mm_extract_epi16 (index, 2);
    const __m128d m = _mm_cvtps_pd (_mm_castsi128_ps (_mm_or_si128 (mantissa, integers (c.oneBits))));
    const __m128d exponent = _mm_cvtepi32_pd (_mm_sub_epi32 (_mm_srli_epi32 (bits, 23), integers (c.exponentBias)));

    const __m128d invc = _mm_loadh_pd (_mm_load_sd (&logTable.invc[i0]), &logTable.invc[i1]);
    const __m128d log10c = _mm_loadh_pd (_mm_load_sd (&logTable.log10c[i0]), &logTable.log10c[i1]);
    const __m128d r = _mm_sub_pd (_mm_mul_pd (m, invc), _mm_load_pd (c.one));
    __m128d p = _mm_add_pd (_mm_mul_pd (r, _mm_load_pd (c.a4)), _mm_load_pd (c.a3));
    p = _mm_add_pd (_mm_mul_pd (r, p), _mm_load_pd (c.a2));
    p = _mm_add_pd (_mm_mul_pd (r, p), _mm_load_pd (c.a1));
    p = _mm_mul_pd (r, p);
    const __m128d v = _mm_add_pd (_mm_add_pd (_mm_mul_pd (exponent, _mm_load_pd (c.log10Of2)), log10c), p);

    // nearHalfway in both lanes: the dropped bits, offset so that the band is [0, 2 halfwayBand),
    // have no bit above it set there. Low words: lane 0 in bit 0, lane 1 in bit 2.
    const __m128i offset = _mm_add_epi32 (_mm_and_si128 (_mm_castpd_si128 (v), integers (c.droppedBits)), integers (c.bandOffset));
    const __m128i inBand = _mm_cmpeq_epi32 (_mm_and_si128 (offset, integers (c.bandMask)), _mm_setzero_si128());
    const __m128i elsewhere = _mm_or_si128 (_mm_and_si128 (inBand, _mm_unpacklo_epi32 (aboveOne, aboveOne)), _mm_unpacklo_epi32 (outside, outside));
    if ((_mm_movemask_ps (_mm_castsi128_ps (elsewhere)) & 5) != 0)
        return positiveLog10OneByOne (a, b);

    const __m128 logs = _mm_and_ps (_mm_cvtpd_ps (v), _mm_castsi128_ps (aboveOne));
    return { _mm_cvtss_f32 (logs), _mm_cvtss_f32 (_mm_shuffle_ps (logs, logs, 1)) };
#else
    return { std::max (exactLog10 (a), 0.0f), std::max (exactLog10 (b), 0.0f) };
#endif
}

/** exactPow10 for |y| <= 1 only. */
inline float exactPow10WithinOne (float y) noexcept
{
    using namespace exactgainlaw;
    const double v = pow10Approx (y);
    return (float) (nearHalfway (v) ? pow10Careful (y) : v);
}

/** (float) std::pow (10.0, (double) y). */
inline float exactPow10 (float y) noexcept
{
    if (std::abs (y) <= 1.0f)
        return exactPow10WithinOne (y);
    return (float) std::pow (10.0, (double) y);
}
} // namespace belro
