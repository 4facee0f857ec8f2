#include "EngineAccess.h"
#include "TestNoise.h"
#include "common/Decibels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Access = belro::BlockEngineTestAccess;

using belro::test::noise;

/** An engine prepared for a layout, with its own display records. */
struct PreparedEngine
{
    PreparedEngine (int channels, int maximumBlockSize, const belro::BlockParameters& parameters = {}, double sampleRate = 48000.0)
    {
        engine.prepare ({ sampleRate, channels, maximumBlockSize });
        engine.setParameters (parameters);
    }

    void process (juce::AudioBuffer<float>& block)
    {
        engine.process (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples(), display);
    }

    void processBypassed (juce::AudioBuffer<float>& block)
    {
        engine.processBypassed (block.getArrayOfWritePointers(), block.getNumChannels(), block.getNumSamples());
    }

    belro::BlockEngine engine;
    belro::WaveHistory history;
    belro::SpectrumFeed analyzer;
    const belro::DisplayTargets display { history, analyzer };
};

// The input is measured, handed to the host's bypass delay, scaled and delayed as the dry signal
// in one pass where it can be; in any block size, mono or stereo, at a steady gain of 1 or not,
// the peak is the block's, the dry signal alone (mix 0) is the input at the latency, scaled unless
// a host bypass let it through, and the host's bypass plays the unscaled input at the latency.
TEST (BlockEngineInput, everyBlockFeedsThePeakTheDryDelayAndTheHostBypassDelayExactly)
{
    struct InputCase
    {
        int channels;
        int blockSize;
        float inputGainDb;
    };
    const InputCase cases[] { { 2, 1, 0.0f }, { 2, 16, 0.0f }, { 2, 32, -6.0f }, { 1, 32, 0.0f }, { 1, 17, 4.5f }, { 2, 240, -6.0f }, { 2, 512, 0.0f }, { 2, 700, -3.0f } };
    constexpr int latency = 240;

    for (const auto& c : cases)
    {
        belro::BlockParameters parameters;
        parameters.mix = 0.0f;
        parameters.inputGainDb = c.inputGainDb;
        PreparedEngine prepared (c.channels, 512, parameters);
        auto& engine = prepared.engine;
        ASSERT_EQ (engine.getLookaheadLatency(), latency);
        // The gains start where they are set instead of ramping there over the first 10 ms.
        Access::inputGainSmoothed (engine).setCurrentAndTargetValue (belro::dbToGain (c.inputGainDb));
        Access::outputGainSmoothed (engine).setCurrentAndTargetValue (1.0f);
        Access::mixSmoothed (engine).setCurrentAndTargetValue (0.0f);

        const int numBlocks = 3000 / c.blockSize + 4;
        const auto input = noise (c.channels, numBlocks * c.blockSize, 0.8f, c.blockSize);
        const float gain = belro::dbToGain (c.inputGainDb);
        std::vector<bool> scaled ((size_t) input.getNumSamples());
        for (int block = 0; block < numBlocks; ++block)
        {
            const int start = block * c.blockSize;
            juce::AudioBuffer<float> buffer (c.channels, c.blockSize);
            for (int ch = 0; ch < c.channels; ++ch)
                buffer.copyFrom (ch, 0, input, ch, start, c.blockSize);
            // Every fourth block goes through the host's bypass, which plays the raw input.
            const bool hostBypassed = block % 4 == 3;
            std::fill (scaled.begin() + start, scaled.begin() + start + c.blockSize, ! hostBypassed && c.inputGainDb != 0.0f);
            if (hostBypassed)
                prepared.processBypassed (buffer);
            else
                prepared.process (buffer);

            ASSERT_EQ (engine.getPeaks().input, input.getMagnitude (start, c.blockSize)) << c.blockSize << " frames, block " << block;
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                {
                    const int from = start + i - latency;
                    const float x = from >= 0 ? input.getSample (ch, from) : 0.0f;
                    const float expected = ! hostBypassed && from >= 0 && scaled[(size_t) from] ? x * gain : x;
                    ASSERT_EQ (buffer.getSample (ch, i), expected) << c.channels << " channels, " << c.blockSize << " frames, block " << block << ", sample " << i;
                }
        }
    }
}

// A host may send a block larger than it announced: the scratch grows, and the block sounds as
// it would have with that size announced, in both band modes with every stage on.
TEST (BlockEngine, aBlockLargerThanPreparedSoundsAsIfItHadBeenPrepared)
{
    for (const bool multiBand : { true, false })
    {
        belro::BlockParameters parameters;
        parameters.multiBand = multiBand;
        parameters.transBand[0] = 0.7f;
        parameters.lenBand[1] = 0.5f;
        parameters.transBand[2] = -0.6f;
        parameters.transSingle = 0.8f;
        parameters.nyc = 0.3f;
        parameters.air = 50.0f;
        parameters.softClip = 0;
        parameters.thresholdDb = -10.0f;
        PreparedEngine small (2, 256, parameters), large (2, 2048, parameters);

        auto grown = noise (2, 2048, 0.8f, 3);
        auto expected = grown;
        small.process (grown);
        large.process (expected);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2048; ++i)
                ASSERT_EQ (grown.getSample (ch, i), expected.getSample (ch, i)) << multiBand << " " << ch << " " << i;
    }
}

TEST (BlockEngine, lowCrossoverIsMinusSixDecibelsAtItsCutoff)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        PreparedEngine prepared (2, 512, {}, rate);
        auto& filter = Access::lowSplit (prepared.engine);
        filter.reset();
        const double w = juce::MathConstants<double>::twoPi * 800.0 / rate;
        double lowEnergy = 0.0, inputEnergy = 0.0;
        const int n = (int) rate;
        for (int i = 0; i < n; ++i)
        {
            const float x = (float) std::sin (w * i);
            float low, high;
            filter.processSample (0, x, low, high);
            if (i > n / 2)
            {
                lowEnergy += (double) low * low;
                inputEnergy += (double) x * x;
            }
        }
        EXPECT_NEAR (10.0 * std::log10 (lowEnergy / inputEnergy), -6.02, 0.05) << rate;
    }
}

// The engine's boundary: channels beyond the prepared ones come out silent and leave the others
// as a block of just the prepared channels would, on each path.
TEST (BlockEngine, channelsBeyondThePreparedOnesAreSilencedAtTheBoundary)
{
    for (const bool multiBand : { false, true })
        for (const int softClip : { 0, 1 })
        {
            belro::BlockParameters parameters;
            parameters.multiBand = multiBand;
            parameters.softClip = softClip;
            parameters.transSingle = parameters.transBand[1] = 0.8f;
            parameters.thresholdDb = -6.0f;
            PreparedEngine mono (1, 64, parameters), reference (1, 64, parameters);
            for (int block = 0; block < 40; ++block)
            {
                // A moving input gain keeps the input pass off its in-place path.
                parameters.inputGainDb = block % 2 == 0 ? -6.0f : 3.0f;
                for (auto* prepared : { &mono, &reference })
                    prepared->engine.setParameters (parameters);

                auto wide = noise (2, 64, 0.8f, block + 1);
                juce::AudioBuffer<float> narrow (1, 64);
                narrow.copyFrom (0, 0, wide, 0, 0, 64);
                mono.process (wide);
                reference.process (narrow);

                ASSERT_EQ (wide.getMagnitude (1, 0, 64), 0.0f) << multiBand << softClip << ", block " << block;
                for (int i = 0; i < 64; ++i)
                    ASSERT_EQ (wide.getSample (0, i), narrow.getSample (0, i)) << multiBand << softClip << ", block " << block << ", sample " << i;
            }
        }
}
} // namespace
