#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace belro
{
/** The highest corner at which the crossovers (JUCE's Linkwitz-Riley arithmetic) and the shelves
    (JUCE's high shelf) stay sound in single precision at a sample rate; a corner below it is taken
    as it is.

    Both are bilinear designs built on g = tan (pi · corner / rate), which grows without bound
    towards Nyquist and turns negative beyond it. Their rounding grows as about g² · 2^-24 of the
    signal, most for content at Nyquist, and from g of a few thousand on (two to four hertz below
    Nyquist at 44.1 kHz) their recursions no longer decay. At g = 256, 0.124 % of the rate below
    Nyquist, the rounding is about -45 dB of a full-scale tone at Nyquist and -70 dB of white noise. */
inline float highestSoundCorner (double sampleRate) noexcept
{
    constexpr double largestWarpedCorner = 256.0;
    return (float) (sampleRate * std::atan (largestWarpedCorner) / juce::MathConstants<double>::pi);
}
} // namespace belro
