#pragma once

#include "ExactGainLawTables.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace belro
{
/*  The logarithm and the power of the shaper's exact gain law: exactLog10 (x) is
    (float) std::log10 ((double) x) and exactPow10 (y) is (float) std::pow (10.0, (double) y) as
    glibc gives them, for every float, at a fraction of their cost and with our own arithmetic
    wherever the gain law uses them (1 < x < infinity, |y| <= 1), so the Windows build gives the
    same floats. Other inputs go to the C library.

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

    /** log10 (x) within 2^-38 relative, for a float 1 < x < infinity: log10 (2) times the exponent
        plus log10 (c) from the table, c next to the mantissa m, plus log10 (m / c). */
    inline double log10Approx (float x) noexcept
    {
        const auto bits = bitsOf (x);
        const auto mantissa = bits & 0x7fffffu;
        const auto i = logIndex (mantissa);
        const double r = (double) floatFromBits (mantissa | 0x3f800000u) * logTable.invc[i] - 1.0;
        const double p = r * (log1pA1 + r * (log1pA2 + r * (log1pA3 + r * log1pA4)));
        return (logTable.exponentLog10[(bits >> 23) - 127] + logTable.log10c[i]) + p;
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
} // namespace exactgainlaw

/** exactLog10 for 1 < x < infinity only. */
inline float exactLog10AboveOne (float x) noexcept
{
    using namespace exactgainlaw;
    const double v = log10Approx (x);
    return (float) (nearHalfway (v) ? log10Careful (x) : v);
}

/** exactPow10 for |y| <= 1 only. */
inline float exactPow10WithinOne (float y) noexcept
{
    using namespace exactgainlaw;
    const double v = pow10Approx (y);
    return (float) (nearHalfway (v) ? pow10Careful (y) : v);
}

inline float exactLog10 (float x) noexcept
{
    if (exactgainlaw::isAboveOneAndFinite (x))
        return exactLog10AboveOne (x);
    return (float) std::log10 ((double) x);
}

inline float exactPow10 (float y) noexcept
{
    if (std::abs (y) <= 1.0f)
        return exactPow10WithinOne (y);
    return (float) std::pow (10.0, (double) y);
}
} // namespace belro
