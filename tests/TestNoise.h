#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace belro::test
{
/** White noise of a peak level, the same for the same seed. */
inline juce::AudioBuffer<float> noise (int channels, int samples, float level, int seed = 1)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}
} // namespace belro::test
