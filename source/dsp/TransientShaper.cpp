#include "TransientShaper.h"

#include <cmath>

namespace belro
{
namespace
{
float onePoleCoefficient (double sampleRate, float timeMs) noexcept
{
    if (timeMs <= 0.0f)
        return 0.0f;

    const auto samples = (float) ((double) timeMs * 0.001 * sampleRate);
    return std::exp (-1.0f / samples);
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
    const float x = std::abs (input);
    const float a = transientFast.process (x);
    const float b = transientSlow.process (x);
    const float c = sustainShort.process (x);
    const float d = sustainLong.process (x);

    constexpr float offset = 1e-7f;
    const float transientDb = 20.0f * std::log10 ((a + offset) / (b + offset));
    const float sustainDb = 20.0f * std::log10 ((d + offset) / (c + offset));

    float gainDb = std::max (sustainDb, 0.0f) * lengthAmount * 0.85f
                   + std::max (transientDb, 0.0f) * transientAmount * 0.745f;
    gainDb = juce::jlimit (-20.0f, 20.0f, gainDb);

    shaperGain.setTargetValue (std::pow (10.0f, gainDb * 0.05f));
    return shaperGain.getNextValue();
}
} // namespace belro
