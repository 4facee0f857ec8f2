#pragma once

namespace belro::vectormath
{
/** Elementary functions over arrays, four lanes at a time where SSE2 is available.

    The polynomials are the classic single-precision minimax ones; results differ from the
    C library's by at most a few units in the last place. They keep the exact points the
    signal path relies on: log10 (1) is 0 and exp10 (0) is 1, so silence and zero amounts
    still give a gain of exactly 1.
*/

/** data[i] = 20 · log10 (data[i]) for positive, finite data. */
void decibelsFromRatio (float* data, int numSamples) noexcept;

/** data[i] = 10^(data[i]) for |data[i]| up to 30. */
void exp10 (float* data, int numSamples) noexcept;

/** data[i] = data[i]^exponent for positive, finite data. */
void power (float* data, int numSamples, float exponent) noexcept;

/** data[i] = tanh (data[i]) for non-negative data. */
void tanhPositive (float* data, int numSamples) noexcept;
} // namespace belro::vectormath
