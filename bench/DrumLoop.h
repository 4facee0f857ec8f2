/*
 * Synthesises a repeatable stereo signal in memory, so benchmarks need no audio file: a hit starts
 * every quarter second and sums a body shared by both channels with noise drawn for each.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace belro::bench
{
// A drum-like loop: decaying low sine hits, noise bursts and clicks, different in each channel.
inline juce::AudioBuffer<float> makeDrumLoop (double sampleRate, int loopSeconds = 4)
{
    const int length = (int) sampleRate * loopSeconds;
    juce::AudioBuffer<float> loop (2, length);
    loop.clear();
    // The fixed seed makes calls with equal arguments return identical samples.
    juce::Random random (7);

    // At 48 kHz a beat is 12000 samples, so four seconds hold 16 hits.
    const int beat = (int) (sampleRate * 0.25);
    for (int hit = 0; hit * beat < length; ++hit)
    {
        const bool kick = hit % 2 == 0;
        for (int i = 0; hit * beat + i < length && i < beat; ++i)
        {
            const float t = (float) i / (float) sampleRate;
            const float body = kick ? 0.8f * std::exp (-t * 18.0f) * std::sin (juce::MathConstants<float>::twoPi * 55.0f * t)
                                    : 0.0f;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float noise = (kick ? 0.15f : 0.6f) * std::exp (-t * (kick ? 60.0f : 25.0f)) * (2.0f * random.nextFloat() - 1.0f);
                loop.addSample (ch, hit * beat + i, body + noise);
            }
        }
    }
    return loop;
}
} // namespace belro::bench
