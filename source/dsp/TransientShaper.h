#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace belro
{
/** One-pole peak follower with separate attack and release coefficients. */
struct EnvelopeFollower
{
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float envelope = 0.0f;

    void prepare (double sampleRate, float attackMs, float releaseMs) noexcept;

    /** x must be non-negative. */
    float process (float x) noexcept
    {
        const float coefficient = x > envelope ? attackCoeff : releaseCoeff;
        envelope = (envelope - x) * coefficient + x;
        return envelope;
    }
};

/** Turns a mono detector signal into a gain that lifts or softens attack and decay. */
struct TransientShaper
{
    float transientAmount = 0.0f;
    float lengthAmount = 0.0f;
    EnvelopeFollower transientFast;
    EnvelopeFollower transientSlow;
    EnvelopeFollower sustainShort;
    EnvelopeFollower sustainLong;
    juce::SmoothedValue<float> shaperGain { 0.0f };

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    /** One detector sample in, one gain out. */
    float processSample (float input) noexcept;

    /** The same as processSample for every sample of the detector signal, in order. */
    void process (const float* detector, float* gains, int numSamples) noexcept;

    /** process for up to three independent shapers at once, each with its own detector and gains. */
    static void processTogether (TransientShaper* const* shapers,
                                 const float* const* detectors,
                                 float* const* gains,
                                 int numShapers,
                                 int numSamples) noexcept;
};
} // namespace belro
