#pragma once

#include <juce_dsp/juce_dsp.h>

namespace belro
{
/** Fourth-order Linkwitz-Riley crossover with the arithmetic of juce::dsp::LinkwitzRileyFilter,
    sample for sample, but defined inline with its state for at most two channels held in the
    object, so the three-band split runs without a call or a heap access per sample. */
class CrossoverFilter
{
public:
    static constexpr int maxChannels = 2;

    CrossoverFilter() noexcept { update(); }

    void prepare (const juce::dsp::ProcessSpec& spec) noexcept
    {
        jassert (spec.sampleRate > 0 && spec.numChannels > 0 && spec.numChannels <= (juce::uint32) maxChannels);
        sampleRate = spec.sampleRate;
        update();
        reset();
    }

    void reset() noexcept
    {
        for (int ch = 0; ch < maxChannels; ++ch)
            s1[ch] = s2[ch] = s3[ch] = s4[ch] = 0.0f;
    }

    /** All-pass makes the one-output processSample return the phase-only response. */
    void setAllpass (bool shouldBeAllpass) noexcept { allpass = shouldBeAllpass; }

    void setCutoffFrequency (float newCutoffFrequencyHz) noexcept
    {
        jassert (juce::isPositiveAndBelow (newCutoffFrequencyHz, (float) (sampleRate * 0.5)));
        cutoffFrequency = newCutoffFrequencyHz;
        update();
    }

    float getCutoffFrequency() const noexcept { return cutoffFrequency; }

    /** The second-order section's all-pass output (one output) or the fourth-order low-pass. */
    float processSample (int channel, float x) noexcept
    {
        const auto first = processSection (x, s1[channel], s2[channel]);
        if (allpass)
            return first.allpassed (R2);

        return processSection (first.yL, s3[channel], s4[channel]).yL;
    }

    /** The fourth-order low-pass and its complementary high-pass. */
    void processSample (int channel, float x, float& outputLow, float& outputHigh) noexcept
    {
        const auto first = processSection (x, s1[channel], s2[channel]);
        outputLow = processSection (first.yL, s3[channel], s4[channel]).yL;
        outputHigh = first.allpassed (R2) - outputLow;
    }

    /** The three-band split of a block: low = all-pass (lowAllpass) of the low part of lowSplit,
        mid and high = the two outputs of highSplit on the upper part of lowSplit, for each
        channel. The same arithmetic as calling processSample per channel and sample. */
    static void splitThreeBands (CrossoverFilter& lowSplit,
                                 CrossoverFilter& highSplit,
                                 CrossoverFilter& lowAllpass,
                                 const float* const* input,
                                 int numChannels,
                                 int numSamples,
                                 float* const* low,
                                 float* const* mid,
                                 float* const* high) noexcept;

private:
    struct SectionOutputs
    {
        float yH, yB, yL;

        float allpassed (float r2) const noexcept { return yL - r2 * yB + yH; }
    };

    // One second-order section on its two state values.
    SectionOutputs processSection (float x, float& stateA, float& stateB) const noexcept
    {
        const float yH = (x - (R2 + g) * stateA - stateB) * h;
        const float yB = g * yH + stateA;
        stateA = g * yH + yB;
        const float yL = g * yB + stateB;
        stateB = g * yB + yL;
        return { yH, yB, yL };
    }

    void update() noexcept
    {
        g = (float) std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate);
        R2 = (float) std::sqrt (2.0);
        h = (float) (1.0 / (1.0 + R2 * g + g * g));
    }

    float g = 0.0f, R2 = 0.0f, h = 0.0f;
    float s1[maxChannels] {}, s2[maxChannels] {}, s3[maxChannels] {}, s4[maxChannels] {};
    double sampleRate = 44100.0;
    float cutoffFrequency = 2000.0f;
    bool allpass = false;
};
} // namespace belro
