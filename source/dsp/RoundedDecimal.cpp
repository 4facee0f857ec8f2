#include "RoundedDecimal.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace belro::rounded
{
namespace
{
    std::uint64_t bitsOf (double value) noexcept
    {
        std::uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    double fromBits (std::uint64_t bits) noexcept
    {
        double value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /*  Whether a double lies clearly away from the middle between two floats, so that it and any
    value within some hundred units in its last place round to the same float. A float keeps 24
    of the 53 significant bits; the middle is where the 29 dropped bits read 1 followed by zeros.
    A result in the float's subnormal or overflow range is left to the library too.
*/
    bool roundsClearly (double value) noexcept
    {
        constexpr std::int64_t half = std::int64_t { 1 } << 28;
        constexpr std::int64_t margin = 1024;
        const std::uint64_t bits = bitsOf (value);
        const auto exponent = (int) ((bits >> 52) & 0x7ff);
        if (value != 0.0 && (exponent < 1023 - 126 || exponent > 1023 + 127))
            return false;

        const auto dropped = (std::int64_t) (bits & ((std::uint64_t { 1 } << 29) - 1));
        return std::abs (dropped - half) > margin;
    }

    // ln (m) for m in [sqrt (1/2), sqrt (2)] as 2 atanh (s), s = (m - 1) / (m + 1), |s| <= 0.1716:
    // the series to s^23 leaves less than 1e-18.
    double logOfMantissa (double m) noexcept
    {
        const double s = (m - 1.0) / (m + 1.0);
        const double s2 = s * s;
        double p = 1.0 / 23.0;
        for (int k = 21; k >= 1; k -= 2)
            p = p * s2 + 1.0 / (double) k;
        return 2.0 * s * p;
    }

    // e^z for |z| <= ln (2) / 2 + a little: the Taylor series to z^14 leaves less than 1e-19.
    double expNearZero (double z) noexcept
    {
        constexpr double inverseFactorials[] { 1.0,
                                               1.0,
                                               1.0 / 2.0,
                                               1.0 / 6.0,
                                               1.0 / 24.0,
                                               1.0 / 120.0,
                                               1.0 / 720.0,
                                               1.0 / 5040.0,
                                               1.0 / 40320.0,
                                               1.0 / 362880.0,
                                               1.0 / 3628800.0,
                                               1.0 / 39916800.0,
                                               1.0 / 479001600.0,
                                               1.0 / 6227020800.0,
                                               1.0 / 87178291200.0 };
        double p = inverseFactorials[14];
        for (int k = 13; k >= 0; --k)
            p = p * z + inverseFactorials[k];
        return p;
    }
} // namespace

float log10 (float x) noexcept
{
    if (! (x >= 1.17549435e-38f && x <= 3.40282347e38f))
        return (float) std::log10 ((double) x);

    // x = m · 2^e with m in [sqrt (1/2), sqrt (2)), both exact.
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    int e = (int) (bits >> 23) - 127;
    std::uint32_t mantissaBits = (bits & 0x7fffffu) | 0x3f800000u;
    if (mantissaBits > 0x3fb504f3u)
    {
        mantissaBits -= 0x00800000u;
        ++e;
    }
    float m;
    std::memcpy (&m, &mantissaBits, sizeof (m));

    constexpr double log10Of2 = 0.30102999566398119521;
    constexpr double inverseLn10 = 0.43429448190325182765;
    const double value = (double) e * log10Of2 + logOfMantissa ((double) m) * inverseLn10;
    if (! roundsClearly (value))
        return (float) std::log10 ((double) x);

    return (float) value;
}

float exp10 (float y) noexcept
{
    if (! (std::abs (y) <= 1.0f))
        return (float) std::pow (10.0, (double) y);

    // 10^y = 2^k · e^(f ln 2) with t = y log2 (10) = k + f. The high part of log2 (10) has 28
    // significant bits, so its product with y's 24 is exact, and so is subtracting k from it.
    constexpr double log2Of10High = 3.3219280838966369628906250;
    constexpr double log2Of10Low = 1.0990725384979694429489390e-8;
    constexpr double ln2 = 0.69314718055994530942;
    const double high = (double) y * log2Of10High;
    const int k = (int) (high + (high >= 0.0 ? 0.5 : -0.5));
    const double f = (high - (double) k) + (double) y * log2Of10Low;
    const double scale = fromBits ((std::uint64_t) (1023 + k) << 52);
    const double value = expNearZero (f * ln2) * scale;
    if (! roundsClearly (value))
        return (float) std::pow (10.0, (double) y);

    return (float) value;
}
} // namespace belro::rounded
