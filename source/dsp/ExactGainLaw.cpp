#include "ExactGainLaw.h"

#include <algorithm>

// The steps below rely on every product and sum being rounded on its own: this file is compiled
// without contraction into fused multiply-adds.

namespace belro::exactgainlaw
{
namespace
{
    struct DoubleDouble
    {
        double hi, lo;
    };

    DoubleDouble twoSum (double a, double b) noexcept
    {
        const double s = a + b;
        const double bPart = s - a;
        return { s, (a - (s - bPart)) + (b - bPart) };
    }

    // For |a| >= |b| or a = 0.
    DoubleDouble fastTwoSum (double a, double b) noexcept
    {
        const double s = a + b;
        return { s, b - (s - a) };
    }

    DoubleDouble split (double a) noexcept
    {
        const double c = 134217729.0 * a; // 2^27 + 1
        const double hi = c - (c - a);
        return { hi, a - hi };
    }

    // The exact product, by Dekker's method (no fused multiply-add assumed).
    DoubleDouble twoProduct (double a, double b) noexcept
    {
        const double p = a * b;
        const auto sa = split (a);
        const auto sb = split (b);
        return { p, ((sa.hi * sb.hi - p) + sa.hi * sb.lo + sa.lo * sb.hi) + sa.lo * sb.lo };
    }

    // The constants of the C library's log10, which returns
    // (k log10Of2Low + log (m) / ln 10) + k log10Of2High for x = 2^k m, 1 <= m < 2.
    constexpr double invLn10 = 0x1.bcb7b1526e50ep-2;
    constexpr double log10Of2High = 0x1.34413509f6000p-2;
    constexpr double log10Of2Low = 0x1.9fef311f12b36p-42;
} // namespace

double log10Careful (float x) noexcept
{
    const auto [k, r, i] = reduceForLog (x);

    // log (m) = log (c) + r - r^2 / 2 + r^3 (1/3 - r/4 + ... - r^7/10), |r| < 2^-8.9.
    const auto square = twoProduct (r, r);
    const double series = 1.0 / 3.0 + r * (-1.0 / 4.0 + r * (1.0 / 5.0 + r * (-1.0 / 6.0 + r * (1.0 / 7.0 + r * (-1.0 / 8.0 + r * (1.0 / 9.0 + r * (-1.0 / 10.0)))))));
    const auto first = twoSum (logTable.logHi[i], r);
    const auto second = twoSum (first.hi, -0.5 * square.hi);
    const double logM = second.hi + (first.lo + second.lo + (logTable.logLo[i] - 0.5 * square.lo + r * square.hi * series));

    // glibc's log (m) is the correctly rounded one in all but very rare cases, as is logM; from
    // here on the same operations give the same double.
    const double z = k * log10Of2Low + invLn10 * logM;
    return z + k * log10Of2High;
}

#if BELRO_EXACT_GAIN_LAW_SSE2
const PairConstants pairConstants {
    { 1.0, 1.0 },
    { log1pA1, log1pA1 },
    { log1pA2, log1pA2 },
    { log1pA3, log1pA3 },
    { log1pA4, log1pA4 },
    { log10Of2, log10Of2 },
    { 0x7fffff, 0x7fffff, 0x7fffff, 0x7fffff },
    { 0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000 },
    { 1 << (22 - logTableBits), 1 << (22 - logTableBits), 1 << (22 - logTableBits), 1 << (22 - logTableBits) },
    { 127, 127, 127, 127 },
    { 0x1fffffff, 0, 0x1fffffff, 0 },
    { (int) halfwayBand - (1 << 28), (int) halfwayBand - (1 << 28), (int) halfwayBand - (1 << 28), (int) halfwayBand - (1 << 28) },
    { ~(int) (2 * halfwayBand - 1), ~(int) (2 * halfwayBand - 1), ~(int) (2 * halfwayBand - 1), ~(int) (2 * halfwayBand - 1) },
    { INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN },
    { (std::int32_t) (0x7f800000u ^ 0x80000000u) - 1, (std::int32_t) (0x7f800000u ^ 0x80000000u) - 1, (std::int32_t) (0x7f800000u ^ 0x80000000u) - 1, (std::int32_t) (0x7f800000u ^ 0x80000000u) - 1 },
};
#endif

LogPair positiveLog10OneByOne (float a, float b) noexcept
{
    return { std::max (exactLog10 (a), 0.0f), std::max (exactLog10 (b), 0.0f) };
}

double pow10Careful (float y) noexcept
{
    constexpr double shifter = 0x1.8p52 / (1 << powTableBits);
    // t = y log2 (10) = t1 + t2 with y times the 29-bit high part exact.
    const double t1 = (double) y * log2Of10Hi;
    const double t2 = (double) y * log2Of10Lo;
    const double shifted = t1 + shifter;
    const auto k = (std::int32_t) (std::uint32_t) bitsOf (shifted);
    // Exact: t1 and k / N are both multiples of t1's last place, and the difference is smaller.
    const double r1 = t1 - (shifted - shifter);
    const auto rSum = twoSum (r1, t2);

    // u = r ln 2 and e^u - 1 = u + u^2 / 2 + u^3 (1/6 + u/24 + ... + u^5/8!), |u| < 2^-8.5.
    const auto product = twoProduct (rSum.hi, ln2Hi);
    const auto u = fastTwoSum (product.hi, product.lo + (rSum.hi * ln2Lo + rSum.lo * ln2Hi));
    const auto square = twoProduct (u.hi, u.hi);
    const double series = 1.0 / 6.0 + u.hi * (1.0 / 24.0 + u.hi * (1.0 / 120.0 + u.hi * (1.0 / 720.0 + u.hi * (1.0 / 5040.0 + u.hi * (1.0 / 40320.0)))));
    const auto expm1 = twoSum (u.hi, 0.5 * square.hi);
    const double expm1Lo = expm1.lo + (u.lo + 0.5 * square.lo + u.hi * u.lo + u.hi * square.hi * series);

    // 2^(j / N) (1 + e^u - 1), then times 2^(k div N), which is exact.
    const auto j = (std::uint64_t) (k & ((1 << powTableBits) - 1));
    const double tableHi = doubleFromBits (powTable.shiftedBits[j] + (j << (52 - powTableBits)));
    const auto scaled = twoProduct (tableHi, expm1.hi);
    const auto sum = fastTwoSum (tableHi, scaled.hi);
    const double value = sum.hi + (sum.lo + (scaled.lo + tableHi * expm1Lo + powTable.lo[j] * (1.0 + expm1.hi)));
    const auto exponent = (std::uint64_t) (1023 + (k >> powTableBits));
    return value * doubleFromBits (exponent << 52);
}
} // namespace belro::exactgainlaw
