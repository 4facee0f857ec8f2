#pragma once

#include <juce_core/juce_core.h>

namespace belro
{
/** Keeps a filter's corner clear of Nyquist, so that no parameter and no sample rate makes a
    filter unstable. */
inline float clampBelowNyquist (float frequency, double sampleRate) noexcept
{
    constexpr double maxCornerRatio = 0.45;
    return juce::jmin (frequency, (float) (maxCornerRatio * sampleRate));
}
} // namespace belro
