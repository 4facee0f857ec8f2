#pragma once

namespace belro::vectormath
{
/** Elementary functions over arrays, four lanes at a time where SSE2 is available and eight
    on processors with AVX2 (chosen at load time; both widths give identical results).

    The classic single-precision polynomials: results differ from the C library's by a few
    units in the last place; power keeps 1^p exactly 1.
*/

/** out[i] = log10 (in[i]) for positive, finite input; log10 (1) is exactly 0. */
void log10 (const float* in, float* out, int numSamples) noexcept;

/** data[i] = 10^(data[i]) for |data[i]| up to 30; 10^0 is exactly 1. */
void exp10 (float* data, int numSamples) noexcept;

/** data[i] = data[i]^exponent for positive, finite data. */
void power (float* data, int numSamples, float exponent) noexcept;

/** data[i] = tanh (data[i]) for non-negative data. */
void tanhPositive (float* data, int numSamples) noexcept;
} // namespace belro::vectormath
