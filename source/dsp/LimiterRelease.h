#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace belro
{
/** The limiter's release coefficient as a function of ratio = envelope / threshold:
    exp (-1 / (releaseMs · 0.001 · fs)) with releaseMs = min (6.7 / max (0.12, dB over) + 2, 60).

    The coefficient lies on the limiter's per-sample recursion, where a logarithm, two divisions
    and an exponential would cost most of the stage. prepare() therefore fits one cubic (double
    precision) to each of 128 equal parts of every octave of ratios from 1 to 2^16, indexed by the
    float bits of the ratio; the fits stay far below a float's last bit near 1 (about 2e-11 at
    48 kHz, 1.3e-10 at 8 kHz), so the rounded result nearly always equals the plain formula's and a
    long release accumulates no bias. Ratios beyond the table take the plain formula.
*/
struct LimiterRelease
{
    static constexpr int segmentsPerOctaveBits = 7;
    static constexpr int octaves = 16;
    static constexpr int numSegments = octaves << segmentsPerOctaveBits;
    static constexpr int degree = 3;

    /** The plain formula, in the precision of each of its steps. */
    static float plainCoefficient (float ratio, double sampleRate) noexcept;

    /** Fits the table for the rate (about half a millisecond) unless it already has it; not for
        the audio thread. */
    void prepare (double newSampleRate) noexcept
    {
        if (newSampleRate == sampleRate)
            return;
        sampleRate = newSampleRate;
        fit();
    }

    LimiterRelease() noexcept { fit(); }

    /** The coefficient for ratio = envelope / threshold, given 1 / threshold in double precision
        (a ratio of at most 1 counts as 1: no dB over). */
    float coefficientFor (float envelope, double inverseThreshold) const noexcept
    {
        // The product lies within 2^-52 (relative) of the exact quotient, and a quotient of two
        // floats lies at least 2^-49 from any midpoint between floats: rounding the product's bits
        // to float precision gives the float quotient's bits, without a division on the path.
        const double quotient = (double) envelope * inverseThreshold;
        std::int64_t bits;
        std::memcpy (&bits, &quotient, sizeof (bits));
        const std::int64_t ratioBits = ((bits + (std::int64_t { 1 } << 28)) >> 29) - (std::int64_t { 1023 - 127 } << 23);
        const auto offset = (std::uint64_t) (std::max (ratioBits, std::int64_t { oneBits }) - std::int64_t { oneBits });
        const auto index = offset >> localBits;
        if (index >= (std::uint64_t) numSegments)
            return plainCoefficient ((float) quotient, sampleRate);

        // Estrin's scheme keeps the dependency chain short; the powers of t are ready before the
        // coefficients are loaded.
        const auto& c = segments[index];
        const double t = (double) (std::int32_t) (offset & localMask);
        const double t2 = t * t;
        const double value = (c[0] + c[1] * t) + t2 * (c[2] + c[3] * t);

        // The polynomials follow the formula without the 0.12 dB floor. The coefficient falls as
        // the dB over rise, so the floor is the smaller of the two.
        return std::min ((float) value, restingCoefficient);
    }

    /** The coefficient at or below 0.12 dB over, where the release time is constant. */
    float restingCoefficient = 1.0f;

private:
    void fit() noexcept;

    // The rate the table is fitted for.
    double sampleRate = 44100.0;

    static constexpr std::uint32_t oneBits = 0x3f800000;
    static constexpr int localBits = 23 - segmentsPerOctaveBits;
    static constexpr std::uint32_t localMask = (1u << localBits) - 1;

    // Coefficients in powers of the ratio's mantissa bits below the segment index.
    std::array<std::array<double, degree + 1>, numSegments> segments {};
};
} // namespace belro
