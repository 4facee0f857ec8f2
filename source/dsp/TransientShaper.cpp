#include "TransientShaper.h"

#include "VectorMath.h"

#include <cmath>

namespace belro
{
namespace
{
    constexpr float ratioOffset = 1e-7f;
    constexpr float lengthWeight = 0.85f;
    constexpr float transientWeight = 0.745f;
    constexpr float gainLimitDb = 20.0f;
    // Detector work is done in chunks so the elementary functions run over whole arrays.
    constexpr int chunkSize = 64;

    float onePoleCoefficient (double sampleRate, float timeMs) noexcept
    {
        if (timeMs <= 0.0f)
            return 0.0f;

        const auto samples = (float) ((double) timeMs * 0.001 * sampleRate);
        return std::exp (-1.0f / samples);
    }

    bool anyAboveOne (const float* ratios, int numSamples) noexcept
    {
        bool above = false;
        for (int i = 0; i < numSamples; ++i)
            above |= ratios[i] > 1.0f;
        return above;
    }

    // max (20 · log10 (ratio), 0) · weight; a ratio at or below 1 contributes exactly 0 dB.
    void weightedPositiveDecibels (float* ratios, int numSamples, float weight) noexcept
    {
        if (! anyAboveOne (ratios, numSamples))
        {
            std::fill (ratios, ratios + numSamples, 0.0f);
            return;
        }

        vectormath::decibelsFromRatio (ratios, numSamples);
        for (int i = 0; i < numSamples; ++i)
            ratios[i] = std::max (ratios[i], 0.0f) * weight;
    }
} // namespace

void EnvelopeFollower::prepare (double sampleRate, float attackMs, float releaseMs) noexcept
{
    attackCoeff = onePoleCoefficient (sampleRate, attackMs);
    releaseCoeff = onePoleCoefficient (sampleRate, releaseMs);
    envelope = 0.0f;
}

void TransientShaper::prepare (double sampleRate) noexcept
{
    transientFast.prepare (sampleRate, 0.1f, 110.0f);
    transientSlow.prepare (sampleRate, 75.0f, 13.0f);
    sustainShort.prepare (sampleRate, 0.1f, 60.0f);
    sustainLong.prepare (sampleRate, 0.1f, 450.0f);
    shaperGain.reset ((int) std::floor (sampleRate * 0.0001));
    shaperGain.setCurrentAndTargetValue (1.0f);
}

void TransientShaper::reset() noexcept
{
    transientFast.envelope = 0.0f;
    transientSlow.envelope = 0.0f;
    sustainShort.envelope = 0.0f;
    sustainLong.envelope = 0.0f;
    shaperGain.setCurrentAndTargetValue (1.0f);
}

float TransientShaper::processSample (float input) noexcept
{
    float gain;
    process (&input, &gain, 1);
    return gain;
}

void TransientShaper::process (const float* detector, float* gains, int numSamples) noexcept
{
    float transientDb[chunkSize];
    float sustainDb[chunkSize];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int n = std::min (chunkSize, numSamples - start);
        const float* in = detector + start;
        float* out = gains + start;

        // The followers are recursive; everything after them is per sample and runs over the chunk.
        for (int i = 0; i < n; ++i)
        {
            const float x = std::abs (in[i]);
            const float a = transientFast.process (x);
            const float b = transientSlow.process (x);
            const float c = sustainShort.process (x);
            const float d = sustainLong.process (x);
            transientDb[i] = (a + ratioOffset) / (b + ratioOffset);
            sustainDb[i] = (d + ratioOffset) / (c + ratioOffset);
        }

        // An amount of 0 makes its term exactly 0, so its logarithms are not needed.
        const bool lengthActive = lengthAmount != 0.0f;
        const bool transientActive = transientAmount != 0.0f;

        if (lengthActive)
            weightedPositiveDecibels (sustainDb, n, lengthAmount);
        if (transientActive)
            weightedPositiveDecibels (transientDb, n, transientAmount);

        bool anyGain = false;
        for (int i = 0; i < n; ++i)
        {
            const float lengthTerm = lengthActive ? sustainDb[i] * lengthWeight : 0.0f;
            const float transientTerm = transientActive ? transientDb[i] * transientWeight : 0.0f;
            const float gainDb = juce::jlimit (-gainLimitDb, gainLimitDb, lengthTerm + transientTerm);
            out[i] = gainDb * 0.05f;
            anyGain |= gainDb != 0.0f;
        }

        // 0 dB is a gain of exactly 1.
        if (anyGain)
            vectormath::exp10 (out, n);
        else
            std::fill (out, out + n, 1.0f);

        for (int i = 0; i < n; ++i)
        {
            shaperGain.setTargetValue (out[i]);
            out[i] = shaperGain.getNextValue();
        }
    }
}
} // namespace belro
