#include "dsp/OutputStage.h"
#include "processor/ParameterSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>

using belro::OutputStage;

namespace
{
juce::dsp::ProcessSpec specFor (double sampleRate, int channels = 2, int block = 512)
{
    return { sampleRate, (juce::uint32) block, (juce::uint32) channels };
}

/** An impulse of the given height after silence, run through the stage in 512-sample blocks. */
std::vector<float> runImpulse (OutputStage& stage, float height, int length, int channels = 2)
{
    std::vector<float> out;
    for (int start = 0; start < length; start += 512)
    {
        juce::AudioBuffer<float> block (channels, 512);
        block.clear();
        if (start == 0)
            for (int ch = 0; ch < channels; ++ch)
                block.setSample (ch, 0, height);
        stage.process (block);
        for (int i = 0; i < 512; ++i)
            out.push_back (block.getSample (0, i));
    }
    return out;
}

TEST (SoftClipper, shapesAboveSixtyPercentOfTheThresholdAfterTheLookahead)
{
    const std::pair<float, float> cases[] { { 1.0f, 0.904638f }, { -2.0f, -0.999271f }, { 0.5f, 0.5f }, { 0.6f, 0.6f } };
    for (auto [input, expected] : cases)
    {
        OutputStage stage;
        stage.prepare (specFor (44100.0));
        stage.mode = 1;
        stage.thresholdGain = belro::dbToGain (0.0f);
        const auto out = runImpulse (stage, input, 1024);
        EXPECT_NEAR (out[220], expected, 1.0e-6f) << input;
        for (size_t i = 0; i < out.size(); ++i)
            if (i != 220)
                ASSERT_EQ (out[i], 0.0f) << i;
    }
}

TEST (SoftClipper, approachesTheThresholdWithoutReachingIt)
{
    OutputStage stage;
    stage.prepare (specFor (48000.0));
    stage.mode = 1;
    stage.thresholdGain = belro::dbToGain (-12.0f);
    const auto out = runImpulse (stage, 50.0f, 1024);
    EXPECT_LE (out[240], stage.thresholdGain);
    EXPECT_GT (out[240], 0.999f * stage.thresholdGain);
}

TEST (Limiter, anIsolatedPeakLeavesTheDelaySomewhatAboveTheThreshold)
{
    OutputStage stage;
    stage.prepare (specFor (48000.0));
    stage.mode = 0;
    stage.thresholdGain = 0.5f;
    stage.threshold = 0.5f;
    const auto out = runImpulse (stage, 1.0f, 1024);

    EXPECT_NEAR (out[240], 0.6248f, 1.0e-3f);
    for (size_t i = 0; i < out.size(); ++i)
        if (i != 240)
            ASSERT_EQ (out[i], 0.0f) << i;
}

TEST (Limiter, belowTheThresholdTheOutputIsTheDelayedInput)
{
    OutputStage stage;
    stage.prepare (specFor (44100.0));
    stage.mode = 0;
    juce::Random random (5);
    std::vector<float> in, out;
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> block (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            const float x = 0.9f * (2.0f * random.nextFloat() - 1.0f);
            in.push_back (x);
            block.setSample (0, i, x);
            block.setSample (1, i, -x);
        }
        stage.process (block);
        for (int i = 0; i < 512; ++i)
            out.push_back (block.getSample (0, i));
    }

    EXPECT_EQ (stage.gain, 1.0f);
    for (size_t i = 220; i < out.size(); ++i)
        ASSERT_EQ (out[i], in[i - 220]) << i;
}

TEST (Limiter, bothModesShareTheDelaySoSwitchingKeepsTheLatency)
{
    OutputStage stage;
    stage.prepare (specFor (48000.0));
    stage.thresholdGain = 1.0f;
    stage.threshold = 1.0f;
    for (int mode : { 0, 1, 0, 1 })
    {
        stage.mode = mode;
        const auto out = runImpulse (stage, 0.25f, 512);
        EXPECT_EQ (out[240], 0.25f) << mode;
    }
}

TEST (ParallelCompressor, aQuietSteadyInputGetsTheFullMakeUpAddedAtTheAmount)
{
    belro::ParallelCompressor compressor;
    compressor.prepare (48000.0, 2, 512);
    constexpr float level = 0.001f; // -60 dB RMS, below the -40 dB threshold
    constexpr float amount = 0.5f;

    juce::AudioBuffer<float> block (2, 512);
    for (int b = 0; b < 200; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, (i % 2 == 0 ? level : -level));
        compressor.process (block, amount);
    }

    const float makeupDb = 34.5f;
    const float expected = level * (1.0f + amount * std::pow (10.0f, makeupDb / 20.0f));
    EXPECT_NEAR (block.getSample (0, 0), expected, 1.0e-6f);
    EXPECT_NEAR (block.getSample (1, 1), -expected, 1.0e-6f);
}

TEST (ParallelCompressor, aLoudInputIsCompressedSixToOne)
{
    belro::ParallelCompressor compressor;
    compressor.prepare (48000.0, 1, 512);
    juce::AudioBuffer<float> block (1, 512);
    for (int b = 0; b < 200; ++b)
    {
        block.clear();
        for (int i = 0; i < 512; ++i)
            block.setSample (0, i, 0.1f); // -20 dB RMS: 20 dB above the threshold
        compressor.process (block, 1.0f);
    }

    // The copy keeps a sixth of the 20 dB excess, then gets the make-up.
    const float copyDb = -40.0f + 20.0f / 6.0f + 34.5f;
    EXPECT_NEAR (juce::Decibels::gainToDecibels (block.getSample (0, 511) - 0.1f), copyDb, 0.01f);
}

TEST (StagesSwitchedOff, leaveTheBlockBitIdentical)
{
    belro::ToneShelves tone;
    tone.prepare (specFor (48000.0));
    tone.update (0.0f, 0.0f);
    belro::ParallelCompressor compressor;
    compressor.prepare (48000.0, 2, 512);

    juce::Random random (9);
    juce::AudioBuffer<float> block (2, 512), original (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            block.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
    original.makeCopyOf (block);

    tone.process (block);
    compressor.process (block, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (block.getSample (ch, i), original.getSample (ch, i));
}

TEST (ToneShelves, liftTheTopByTheirAmount)
{
    const std::pair<float, float> cases[] { { 100.0f, 0.0f }, { 0.0f, 100.0f }, { 50.0f, 50.0f } };
    for (auto [air, presence] : cases)
    {
        belro::ToneShelves tone;
        tone.prepare (specFor (48000.0, 1));
        tone.update (air, presence);
        ASSERT_FALSE (tone.bypassed);

        const double expectedDb = 0.1204 * (air + presence);
        const double topDb = juce::Decibels::gainToDecibels (tone.airShelf.coefficients->getMagnitudeForFrequency (20000.0, 48000.0)
                                                             * tone.presenceShelf.coefficients->getMagnitudeForFrequency (20000.0, 48000.0));
        const double bottomDb = juce::Decibels::gainToDecibels (tone.airShelf.coefficients->getMagnitudeForFrequency (50.0, 48000.0)
                                                                * tone.presenceShelf.coefficients->getMagnitudeForFrequency (50.0, 48000.0));
        EXPECT_NEAR (topDb, expectedDb, 0.5) << air << " " << presence;
        EXPECT_NEAR (bottomDb, 0.0, 0.05) << air << " " << presence;
    }
}
} // namespace
