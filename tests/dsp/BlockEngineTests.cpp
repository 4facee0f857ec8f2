#include "EngineAccess.h"
#include "TestNoise.h"
#include "common/Decibels.h"
#include "dsp/FrequencyLimit.h"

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

// A corner is held only where its filter would break; below that it is the corner asked for, bit
// for bit, the high crossover at least half an octave above the low one.
TEST (BlockEngine, aCornerBelowNyquistIsTakenAsItIs)
{
    struct CornerCase
    {
        double rate;
        float xoverLow, xoverHigh;
        float expectedLow, expectedHigh;
    };
    const CornerCase cases[] {
        { 48000.0, 14800.0f, 50.0f, 14800.0f, 22200.0f },
        { 48000.0, 15000.0f, 23900.0f, 15000.0f, 23900.0f },
        { 44100.0, 13230.0f, 50.0f, 13230.0f, 19845.0f },
        { 44100.0, 14000.0f, 8000.0f, 14000.0f, 21000.0f },
        { 44100.0, 800.0f, 21990.0f, 800.0f, 21990.0f },
        { 22050.0, 10990.0f, 50.0f, 10990.0f, belro::highestSoundCorner (22050.0) },
    };

    for (const auto& c : cases)
    {
        belro::BlockParameters parameters;
        parameters.xoverLow = c.xoverLow;
        parameters.xoverHigh = c.xoverHigh;
        PreparedEngine prepared (2, 512, parameters, c.rate);
        auto& engine = prepared.engine;

        EXPECT_EQ (Access::lowSplit (engine).getCutoffFrequency(), c.expectedLow) << c.rate << " " << c.xoverLow;
        EXPECT_EQ (Access::highSplit (engine).getCutoffFrequency(), c.expectedHigh) << c.rate << " " << c.xoverLow;
        EXPECT_EQ (Access::lowAllpass (engine).getCutoffFrequency(), c.expectedHigh) << c.rate << " " << c.xoverLow;
    }
}

// The shelves' corners too: where 10 kHz and 4 kHz lie below Nyquist, the coefficients are JUCE's
// for those corners.
TEST (BlockEngine, aShelfCornerBelowNyquistIsTakenAsItIs)
{
    for (const double rate : { 20100.0, 22050.0, 24000.0, 44100.0, 48000.0 })
    {
        belro::BlockParameters parameters;
        parameters.air = 100.0f;
        parameters.presence = 50.0f;
        PreparedEngine prepared (2, 512, parameters, rate);
        auto& tone = Access::tone (prepared.engine);

        const std::pair<const belro::ShelfFilter*, std::pair<float, float>> shelves[] {
            { &tone.airShelf, { 10000.0f, 100.0f } },
            { &tone.presenceShelf, { 4000.0f, 50.0f } },
        };
        for (const auto& [shelf, corner] : shelves)
        {
            const auto [frequency, amount] = corner;
            const juce::dsp::IIR::Coefficients<float> expected (
                juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (rate, frequency, 1.1f, belro::dbToGain (amount * 0.1204f)));
            ASSERT_EQ (shelf->coefficients->coefficients.size(), expected.coefficients.size());
            for (int i = 0; i < expected.coefficients.size(); ++i)
                EXPECT_EQ (shelf->coefficients->coefficients[i], expected.coefficients[i]) << rate << " Hz, shelf at " << frequency << ", coefficient " << i;
        }
    }
}

// At and beyond Nyquist the corner is held just below it, where the filter still decays: a noise
// burst leaves finite samples that die away, for the crossovers at 44.1 and 48 kHz and for the
// shelves at rates that put their corners there.
TEST (BlockEngine, aCornerAtOrBeyondNyquistIsHeldJustBelowItAndStaysStable)
{
    struct StabilityCase
    {
        double rate;
        float xoverLow, xoverHigh;
        bool multiBand;
    };
    std::vector<StabilityCase> cases;
    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto nyquist = (float) (rate / 2);
        for (const float corner : { nyquist, std::nextafter (nyquist, 0.0f), nyquist + 1.0f, 1.5f * nyquist, 2.0f * nyquist })
        {
            cases.push_back ({ rate, 800.0f, corner, true });
            cases.push_back ({ rate, corner, 50.0f, true });
        }
    }
    for (const double rate : { 8000.0, 16000.0, 20000.0 })
        cases.push_back ({ rate, 800.0f, 8000.0f, false });

    for (const auto& c : cases)
    {
        belro::BlockParameters parameters;
        parameters.multiBand = c.multiBand;
        parameters.xoverLow = c.xoverLow;
        parameters.xoverHigh = c.xoverHigh;
        parameters.air = 100.0f;
        parameters.presence = 100.0f;
        // The limiter at +24 dB lets everything a sound filter gives through.
        parameters.softClip = 0;
        parameters.thresholdDb = 24.0f;
        PreparedEngine prepared (2, 512, parameters, c.rate);
        const auto name = juce::String (c.rate) + " Hz, corners " + juce::String (c.xoverLow) + " and " + juce::String (c.xoverHigh);

        const float nyquist = (float) (c.rate / 2);
        const float highest = belro::highestSoundCorner (c.rate);
        EXPECT_LT (highest, nyquist) << name;
        EXPECT_GT (highest, 0.997f * nyquist) << name;
        EXPECT_LE (Access::highSplit (prepared.engine).getCutoffFrequency(), highest) << name;
        EXPECT_LE (Access::lowSplit (prepared.engine).getCutoffFrequency(), highest) << name;

        // Held so close to Nyquist, a shelf's poles lie close to z = -1 and take a while to die away.
        const int burst = (int) c.rate / 4, total = burst + 2 * (int) c.rate;
        auto signal = noise (2, total, 0.8f, 5);
        signal.clear (burst, total - burst);
        float largest = 0.0f, tail = 0.0f;
        for (int start = 0; start < total; start += 512)
        {
            const int n = std::min (512, total - start);
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, n);
            prepared.process (block);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float y = std::abs (block.getSample (ch, i));
                    ASSERT_TRUE (std::isfinite (y)) << name << ", sample " << start + i;
                    largest = std::max (largest, y);
                    if (start + i >= total - (int) c.rate / 2)
                        tail = std::max (tail, y);
                }
        }

        // Both shelves together lift by 24 dB at most.
        EXPECT_LT (largest, 0.8f * 16.0f * 1.5f) << name;
        EXPECT_LT (tail, 1.0e-6f) << name;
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
