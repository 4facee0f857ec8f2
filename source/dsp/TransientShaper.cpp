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
    // The shapers run over chunks so the followers of several bands share one loop and the
    // logarithms and powers run over whole arrays.
    constexpr int chunkSize = 64;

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
    float gain;
    process (&input, &gain, 1);
    return gain;
}

void TransientShaper::process (const float* detector, float* gains, int numSamples) noexcept
{
    TransientShaper* self = this;
    processTogether (&self, &detector, &gains, 1, numSamples);
}

namespace
{
    // The gain law for one sample with the C library's functions, as the plain formula reads.
    float exactTarget (float transientRatio, float sustainRatio, float transientAmount, float lengthAmount) noexcept
    {
        const float transientDb = 20.0f * std::log10 (transientRatio);
        const float sustainDb = 20.0f * std::log10 (sustainRatio);
        const float gainDb = juce::jlimit (-gainLimitDb,
                                           gainLimitDb,
                                           std::max (sustainDb, 0.0f) * lengthAmount * lengthWeight + std::max (transientDb, 0.0f) * transientAmount * transientWeight);
        return std::pow (10.0f, gainDb * 0.05f);
    }

    // max (20 · log10 (ratio), 0) · amount; a ratio at or below 1 or an amount of 0 gives exactly 0.
    void weightedPositiveDecibels (const float* ratios, float* out, int n, float amount) noexcept
    {
        bool anyAboveOne = false;
        for (int i = 0; i < n; ++i)
            anyAboveOne |= ratios[i] > 1.0f;

        if (amount == 0.0f || ! anyAboveOne)
        {
            std::fill (out, out + n, 0.0f);
            return;
        }

        vectormath::log10 (ratios, out, n);
        for (int i = 0; i < n; ++i)
            out[i] = ratios[i] > 1.0f ? std::max (20.0f * out[i], 0.0f) * amount : 0.0f;
    }

    /*  Gain targets of a chunk, written to out.

    The gain ramp restarts only on a target that differs from the previous one, so the exact
    equality of neighbouring targets matters, not just their values. The vectorised functions
    round like the C library nearly always and differ by at most a few units in the last place
    otherwise; wherever two neighbouring targets come that close, both are recomputed with the
    C library so the ramp decides exactly as the plain formula would. Targets of exactly 0 dB and
    at the ±20 dB limits are exact anyway, and the last target of a chunk is always made exact,
    as it is the one the next chunk is compared with.
*/
    void gainTargets (const TransientShaper& shaper, const float* transientRatios, const float* sustainRatios, float* out, int n) noexcept
    {
        static const float limitGains[2] { std::pow (10.0f, -gainLimitDb * 0.05f), std::pow (10.0f, gainLimitDb * 0.05f) };
        const float closeTargets = getenv("TOL") ? atof(getenv("TOL")) : 4.0e-6f;

        float transientTerms[chunkSize];
        float lengthTerms[chunkSize];
        bool exact[chunkSize];
        weightedPositiveDecibels (transientRatios, transientTerms, n, shaper.transientAmount);
        weightedPositiveDecibels (sustainRatios, lengthTerms, n, shaper.lengthAmount);

        // A limit counts as exact only with a margin, as the C library's sum could sit just inside it.
        constexpr float clearlyLimited = gainLimitDb * 1.00001f;
        bool anyInexact = false;
        for (int i = 0; i < n; ++i)
        {
            const float rawDb = lengthTerms[i] * lengthWeight + transientTerms[i] * transientWeight;
            const float gainDb = juce::jlimit (-gainLimitDb, gainLimitDb, rawDb);
            out[i] = gainDb * 0.05f;
            exact[i] = (lengthTerms[i] == 0.0f && transientTerms[i] == 0.0f) || std::abs (rawDb) >= clearlyLimited;
            anyInexact |= ! exact[i];
        }

        if (anyInexact)
            vectormath::exp10 (out, n);

        // 0 dB is a gain of exactly 1.
        for (int i = 0; i < n; ++i)
            if (exact[i])
                out[i] = lengthTerms[i] == 0.0f && transientTerms[i] == 0.0f ? 1.0f : limitGains[lengthTerms[i] * lengthWeight + transientTerms[i] * transientWeight > 0.0f];

        auto makeExact = [&] (int i)
        {
            out[i] = exactTarget (transientRatios[i], sustainRatios[i], shaper.transientAmount, shaper.lengthAmount);
            exact[i] = true;
        };

        float previous = shaper.shaperGain.getTargetValue();
        for (int i = 0; i < n; ++i)
        {
            if (std::abs (out[i] - previous) <= closeTargets * std::abs (out[i]))
            {
                if (! exact[i])
                    makeExact (i);
                if (i > 0 && ! exact[i - 1])
                    makeExact (i - 1);
            }
            previous = out[i];
        }

        if (! exact[n - 1])
            makeExact (n - 1);
    }

    // The recursive parts of several shapers run in one loop so their dependency chains overlap;
    // local copies of the state keep it in registers.
    template <int count>
    void processGroup (TransientShaper* const* shapers, const float* const* detectors, float* const* gains, int numSamples) noexcept
    {
        float transientRatios[count][chunkSize];
        float sustainRatios[count][chunkSize];

        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int n = std::min (chunkSize, numSamples - start);

            {
                EnvelopeFollower followers[count][4];
                for (int s = 0; s < count; ++s)
                {
                    followers[s][0] = shapers[s]->transientFast;
                    followers[s][1] = shapers[s]->transientSlow;
                    followers[s][2] = shapers[s]->sustainShort;
                    followers[s][3] = shapers[s]->sustainLong;
                }

                for (int i = 0; i < n; ++i)
                    for (int s = 0; s < count; ++s)
                    {
                        const float x = std::abs (detectors[s][start + i]);
                        const float a = followers[s][0].process (x);
                        const float b = followers[s][1].process (x);
                        const float c = followers[s][2].process (x);
                        const float d = followers[s][3].process (x);
                        transientRatios[s][i] = (a + ratioOffset) / (b + ratioOffset);
                        sustainRatios[s][i] = (d + ratioOffset) / (c + ratioOffset);
                    }

                for (int s = 0; s < count; ++s)
                {
                    shapers[s]->transientFast = followers[s][0];
                    shapers[s]->transientSlow = followers[s][1];
                    shapers[s]->sustainShort = followers[s][2];
                    shapers[s]->sustainLong = followers[s][3];
                }
            }

            for (int s = 0; s < count; ++s)
                gainTargets (*shapers[s], transientRatios[s], sustainRatios[s], gains[s] + start, n);

            // A new target at almost every sample makes the linear ramp act as a one-pole smoother.
            juce::SmoothedValue<float> ramps[count];
            for (int s = 0; s < count; ++s)
                ramps[s] = shapers[s]->shaperGain;

            for (int i = 0; i < n; ++i)
                for (int s = 0; s < count; ++s)
                {
                    float& g = gains[s][start + i];
                    ramps[s].setTargetValue (g);
                    g = ramps[s].getNextValue();
                }

            for (int s = 0; s < count; ++s)
                shapers[s]->shaperGain = ramps[s];
        }
    }
} // namespace

void TransientShaper::processTogether (TransientShaper* const* shapers,
                                       const float* const* detectors,
                                       float* const* gains,
                                       int numShapers,
                                       int numSamples) noexcept
{
    switch (numShapers)
    {
        case 1:
            processGroup<1> (shapers, detectors, gains, numSamples);
            break;
        case 2:
            processGroup<2> (shapers, detectors, gains, numSamples);
            break;
        case 3:
            processGroup<3> (shapers, detectors, gains, numSamples);
            break;
        default:
            jassertfalse;
            break;
    }
}
} // namespace belro
