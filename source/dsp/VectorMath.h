#pragma once

namespace belro::vectormath
{
/** Elementary functions over arrays, four lanes at a time where SSE2 is available and sixteen
    (two eight-lane vectors) on processors with AVX2, chosen at load time; both widths give
    identical results.

    The classic single-precision polynomials: results differ from the C library's by a few
    units in the last place; power keeps 1^p exactly 1.
*/

/** data[i] = data[i]^exponent for positive, finite data. */
void power (float* data, int numSamples, float exponent) noexcept;

/** The transient shaper's gain law: its amounts, weights and limits. */
struct ShaperGainLaw
{
    float transientAmount, lengthAmount;
    float transientWeight, lengthWeight;
    float limitDb, clearlyLimitedDb;
    float limitGainLow, limitGainHigh;
    float closeTargets;
};

/** targets[i] = 10^(clamped gain in dB / 20) from the detector ratios, with 0 dB exactly 1 and
    beyond clearlyLimitedDb the exact limit gains; exact[i] = 1 where that makes the target exact
    anyway, else 0. The ratio arrays are read, and both outputs written, in whole groups of sixteen:
    they must hold numSamples rounded up to a multiple of 16, the ratios padded with 1.
    targets[-1] and exact[-1] must hold the previous target and whether it is exact (1 or 0).
    Returns whether some target in range lies within closeTargets (relative) of its predecessor
    while one of the two is not exact anyway. */
bool shaperGainTargets (const float* transientRatios, const float* sustainRatios, float* targets, float* exact, int numSamples, const ShaperGainLaw& law) noexcept;

/** data[i] = tanh (data[i]) for non-negative data. */
void tanhPositive (float* data, int numSamples) noexcept;
} // namespace belro::vectormath
