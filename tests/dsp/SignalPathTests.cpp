#include "ProcessorAccess.h"
#include "TestHome.h"
#include "common/Decibels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using belro::test::setParameter;

namespace
{
using Settings = std::map<juce::String, float>;

class SignalPath : public ::testing::Test
{
protected:
    // Declared before the JUCE initialiser, so it is constructed first and destroyed last.
    // Swapping the two would start JUCE before the temporary home is set up.
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;

    // The settings go in before prepareToPlay, so preparation already sees them as the starting
    // values. Parameters missing from the map keep their defaults, so a test must name each one
    // its result depends on.
    static std::unique_ptr<BelroAudioProcessor> makeProcessor (const Settings& settings, double sampleRate, int channels = 2, int blockSize = 512)
    {
        auto processor = std::make_unique<BelroAudioProcessor>();
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            processor->setBusesLayout (mono);
        }
        for (const auto& [id, value] : settings)
            setParameter (*processor, id, value);
        processor->setPlayConfigDetails (channels, channels, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    /** Runs the whole signal through in blocks; returns the output. */
    static juce::AudioBuffer<float> run (BelroAudioProcessor& processor, const juce::AudioBuffer<float>& input, int blockSize = 512)
    {
        juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());
        juce::MidiBuffer midi;
        for (int start = 0; start < input.getNumSamples(); start += blockSize)
        {
            const int n = std::min (blockSize, input.getNumSamples() - start);
            // Processing works in place, so each stretch is copied into its own block and the
            // input stays intact for the later comparison. The last block may be shorter: 48000
            // samples in blocks of 512 make 93 full blocks and one of 384.
            juce::AudioBuffer<float> block (input.getNumChannels(), n);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                block.copyFrom (ch, 0, input, ch, start, n);
            processor.processBlock (block, midi);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                output.copyFrom (ch, start, block, ch, 0, n);
        }
        return output;
    }
};

juce::AudioBuffer<float> sine (float frequency, float amplitude, double sampleRate, int length, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, length);
    // The phase is computed afresh from i in double precision, so no rounding error builds up
    // along the signal. The channels are all equal.
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    return buffer;
}

// Every 6000 samples comes a hit of exactly 1.0 on all channels, followed by noise of at most half
// the envelope, which falls to about 0.37 after 500 samples. The fixed seed makes the signal
// repeatable. The channels draw their noise in turn from one generator, so they differ from each
// other, and a different channel count gives different noise.
juce::AudioBuffer<float> drumLikeNoise (int channels, int length, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int i = 0; i < length; ++i)
    {
        const float envelope = std::exp (-0.002f * (float) (i % 6000));
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, (i % 6000 == 0 ? 1.0f : envelope * 0.5f * (2.0f * random.nextFloat() - 1.0f)));
    }
    return buffer;
}

// Measures channel 0 from start to the end. The tones here have whole periods in the 24000 samples
// measured, for example 20 at 40 Hz and 48 kHz, so a delay or phase shift does not alter the
// result.
float rmsOver (const juce::AudioBuffer<float>& buffer, int start)
{
    return buffer.getRMSLevel (0, start, buffer.getNumSamples() - start);
}

// The gain smoothers start at 0 and ramp to their first targets over 10 ms after preparation.
int gainsSettled (double sampleRate)
{
    // The cast rounds down, so one sample is added to be past the end of the ramp: 481 at 48 kHz,
    // 442 at 44.1 kHz.
    return (int) (0.01 * sampleRate) + 1;
}

const Settings flatMultiBand { { "bandMode", 0.0f }, { "presence", 0.0f } };

// Recombined bands may differ from the input in phase, so levels are compared and not samples. The
// tolerance of 0.01 dB is about 0.12 % in amplitude.
TEST_F (SignalPath, theThreeBandsSumToAFlatMagnitudeWithZeroAmounts)
{
    constexpr double rate = 48000.0;
    for (float frequency : { 40.0f, 300.0f, 800.0f, 1000.0f, 3000.0f, 8000.0f, 15000.0f })
    {
        auto processor = makeProcessor (flatMultiBand, rate);
        const auto input = sine (frequency, 0.25f, rate, 48000);
        const auto output = run (*processor, input);
        const float gainDb = juce::Decibels::gainToDecibels (rmsOver (output, 24000) / rmsOver (input, 24000));
        EXPECT_NEAR (gainDb, 0.0f, 0.01f) << frequency;
    }
}

TEST_F (SignalPath, mutingTheMidBandRemovesWhatLiesBetweenTheCrossovers)
{
    constexpr double rate = 48000.0;
    // With the crossovers at 200 and 2000 Hz, 50 Hz and 10 kHz lie more than an octave outside the
    // muted band, where its absence should cost less than 0.1 dB. 700 Hz lies inside it and must
    // drop by over 30 dB.
    const std::pair<float, bool> cases[] { { 50.0f, true }, { 700.0f, false }, { 10000.0f, true } };
    for (auto [frequency, passes] : cases)
    {
        auto processor = makeProcessor ({ { "bandMode", 0.0f }, { "presence", 0.0f }, { "xoverLow", 200.0f }, { "xoverHigh", 2000.0f }, { "muteBand2", 1.0f } }, rate);
        const auto input = sine (frequency, 0.25f, rate, 48000);
        const float gainDb = juce::Decibels::gainToDecibels (rmsOver (run (*processor, input), 24000) / rmsOver (input, 24000));
        if (passes)
            EXPECT_NEAR (gainDb, 0.0f, 0.1f) << frequency;
        else
            EXPECT_LT (gainDb, -30.0f) << frequency;
    }
}

TEST_F (SignalPath, muteWinsOverSoloAndASoloSilencesTheOtherBands)
{
    constexpr double rate = 48000.0;
    const Settings base { { "bandMode", 0.0f }, { "presence", 0.0f }, { "xoverLow", 200.0f }, { "xoverHigh", 2000.0f } };
    struct Case
    {
        Settings switches;
        float frequency;
        bool passes;
    };
    // In the first two cases band 2 is both soloed and muted. Its own tone is silenced by the
    // mute, yet the 50 Hz tone in band 1 is silenced too, because the solo still counts for the
    // other bands. The last two show that several solos add up.
    const Case cases[] {
        { { { "soloBand2", 1.0f }, { "muteBand2", 1.0f } }, 700.0f, false },
        { { { "soloBand2", 1.0f }, { "muteBand2", 1.0f } }, 50.0f, false },
        { { { "soloBand3", 1.0f } }, 10000.0f, true },
        { { { "soloBand3", 1.0f } }, 50.0f, false },
        { { { "soloBand1", 1.0f }, { "soloBand3", 1.0f } }, 50.0f, true },
        { { { "soloBand1", 1.0f }, { "soloBand3", 1.0f } }, 700.0f, false },
    };
    for (const auto& c : cases)
    {
        auto settings = base;
        // insert() leaves keys that are already there unchanged, so a case can add switches to the
        // base settings but not override them.
        settings.insert (c.switches.begin(), c.switches.end());
        auto processor = makeProcessor (settings, rate);
        const auto input = sine (c.frequency, 0.25f, rate, 48000);
        // The tiny offset keeps the ratio above zero when a band is completely silent. It is far
        // too small to affect either bound.
        const float gainDb = juce::Decibels::gainToDecibels (rmsOver (run (*processor, input), 24000) / rmsOver (input, 24000) + 1.0e-9f);
        if (c.passes)
            EXPECT_NEAR (gainDb, 0.0f, 0.1f) << c.frequency;
        else
            EXPECT_LT (gainDb, -30.0f) << c.frequency;
    }
}

TEST_F (SignalPath, mixAtZeroGivesTheDelayedDrySignalTimesTheOutputGain)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        // The other stages are turned up on purpose: with the mix at 0 none of their effect may
        // reach the output.
        auto processor = makeProcessor ({ { "mix", 0.0f }, { "outputGain", -6.0f }, { "transSingle", 1.0f }, { "nyc", 0.5f }, { "air", 80.0f } }, rate);
        const int latency = processor->getLatencySamples();
        const auto input = drumLikeNoise (2, 20000, 1);
        const auto output = run (*processor, input);
        const float outputGain = belro::dbToGain (-6.0f);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (output.getSample (ch, i), 0.0f);
        // Samples between the latency and the end of the gain ramp are left out, as they are
        // scaled by a gain still on its way. After that, equality is exact, so the dry path may do
        // no more than delay and one multiplication by the gain.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency + gainsSettled (rate); i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency) * outputGain) << rate << " " << i;
    }
}

TEST_F (SignalPath, withEveryStageNeutralTheOutputIsTheInputDelayedBitForBit)
{
    // The first set sends the signal through stages that must do nothing. The second mutes all
    // three bands, so only the delayed dry signal can produce the expected output.
    const Settings neutral[] {
        { { "presence", 0.0f }, { "clipMode", 0.0f } },
        { { "presence", 0.0f }, { "clipMode", 0.0f }, { "bandMode", 0.0f }, { "muteBand1", 1.0f }, { "muteBand2", 1.0f }, { "muteBand3", 1.0f }, { "mix", 0.0f } },
    };
    for (const auto& settings : neutral)
    {
        auto processor = makeProcessor (settings, 44100.0);
        const int latency = processor->getLatencySamples();
        ASSERT_EQ (latency, 220);
        auto input = drumLikeNoise (2, 20000, 2);
        input.applyGain (0.9f);
        const auto output = run (*processor, input);
        // With a latency of 220 and 442 samples of settling, the first comparison is output sample
        // 662 against input sample 442.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency + gainsSettled (44100.0); i < output.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i - latency)) << i;
    }
}

TEST_F (SignalPath, switchingTheClipModeChangesTheSoundButNotTheLatency)
{
    auto processor = makeProcessor ({ { "threshold", -6.0f }, { "presence", 0.0f } }, 48000.0);
    const int latency = processor->getLatencySamples();
    ASSERT_EQ (latency, 240);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, 512);
    // One silent block of 512 samples outlasts the 480-sample gain ramp, so the impulses that
    // follow meet settled gains.
    block.clear();
    processor->processBlock (block, midi);

    for (int b = 0; b < 8; ++b)
    {
        setParameter (*processor, "clipMode", (float) (b % 2));
        block.clear();
        block.setSample (0, 100, 0.25f);
        block.setSample (1, 100, 0.25f);
        processor->processBlock (block, midi);
        EXPECT_EQ (processor->getLatencySamples(), latency);
        // The impulse at 100 must come out at 340, still within the same block, and the sample
        // before it must be silent, so a shift by one sample fails. At 0.25, about -12 dB, it
        // stays under the threshold and should keep its height in both modes.
        EXPECT_NEAR (block.getSample (0, 100 + latency), 0.25f, 1.0e-6f) << b;
        EXPECT_LT (std::abs (block.getSample (0, 99 + latency)), 1.0e-6f) << b;
    }
}

// Equality is exact, so any step that combines the channels must give for two equal channels
// precisely what it gives for one.
TEST_F (SignalPath, aMonoBusIsProcessedLikeTwoEqualChannels)
{
    const Settings modes[] {
        { { "transSingle", 0.9f }, { "lenSingle", -0.6f }, { "nyc", 0.3f }, { "air", 40.0f } },
        { { "bandMode", 0.0f }, { "transBand1", 0.8f }, { "lenBand2", 0.7f }, { "transBand3", -0.5f }, { "clipMode", 0.0f }, { "threshold", -9.0f } },
    };
    for (const auto& settings : modes)
    {
        auto mono = makeProcessor (settings, 48000.0, 1);
        auto stereo = makeProcessor (settings, 48000.0, 2);
        const auto monoInput = drumLikeNoise (1, 30000, 3);
        juce::AudioBuffer<float> stereoInput (2, monoInput.getNumSamples());
        stereoInput.copyFrom (0, 0, monoInput, 0, 0, monoInput.getNumSamples());
        stereoInput.copyFrom (1, 0, monoInput, 0, 0, monoInput.getNumSamples());

        const auto monoOutput = run (*mono, monoInput);
        const auto stereoOutput = run (*stereo, stereoInput);
        for (int i = 0; i < monoOutput.getNumSamples(); ++i)
            ASSERT_EQ (monoOutput.getSample (0, i), stereoOutput.getSample (0, i)) << i;
    }
}

TEST_F (SignalPath, randomAutomationOfEveryParameterStaysFiniteAndBounded)
{
    auto processor = makeProcessor ({}, 44100.0);
    auto& parameters = processor->getParameters();
    // Pins the number of parameters, so adding or removing one calls for a look at this test.
    ASSERT_EQ (parameters.size(), 29);

    juce::Random random (2024);
    const auto input = drumLikeNoise (2, 44100 * 4, 4);
    juce::MidiBuffer midi;
    float largest = 0.0f;

    for (int start = 0; start + 512 <= input.getNumSamples(); start += 512)
    {
        for (auto* parameter : parameters)
        {
            // A third of the moves go to an end of the range, where the crossovers are most delicate.
            const float r = random.nextFloat();
            // For example, r = 0.1 gives the lower end, r = 0.2 the upper end, and r = 0.5 draws a
            // fresh value in between.
            const float normalised = r < 0.15f ? 0.0f : (r < 0.33f ? 1.0f : random.nextFloat());
            parameter->setValueNotifyingHost (normalised);
        }

        // Block lengths vary from 1 to the prepared maximum of 512. The start still advances by
        // 512, so the input jumps between blocks, which adds further discontinuities.
        const int n = 1 + random.nextInt (512);
        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);
        processor->processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float y = block.getSample (ch, i);
                // Must come before the maximum: std::max (largest, y) returns largest when y is a
                // NaN, so the bound below would not notice it.
                ASSERT_TRUE (std::isfinite (y)) << start + i;
                largest = std::max (largest, std::abs (y));
            }
    }

    // Both gains can add 15 dB around the dry signal, and the limiter lets part of an isolated
    // peak through (its release speeds up with the overshoot), so the bound is generous; an
    // unstable filter would leave it far behind within a block.
    EXPECT_LT (largest, 256.0f);
}
// Below about 20 kHz the air shelf's 10 kHz is held just below Nyquist, below 8 kHz the presence shelf's 4 kHz.
class LowSampleRate : public SignalPath, public ::testing::WithParamInterface<double>
{
};

TEST_P (LowSampleRate, everyStageAtFullAmountGivesOnlyFiniteSamplesInBothOutputModes)
{
    const double sampleRate = GetParam();
    for (const float clipMode : { 0.0f, 1.0f })
        for (const float bandMode : { 0.0f, 1.0f })
        {
            // Amounts are set for both the single-band and the three-band mode, so either value of
            // bandMode runs at full amounts. The upper crossover of 15 kHz lies above half the
            // sample rate at all the rates but 32 kHz.
            const Settings full { { "bandMode", bandMode }, { "clipMode", clipMode }, { "air", 100.0f }, { "presence", 100.0f }, { "nyc", 0.5f }, { "transSingle", 1.0f }, { "lenSingle", 1.0f }, { "transBand1", 1.0f }, { "transBand2", 1.0f }, { "transBand3", 1.0f }, { "lenBand1", 1.0f }, { "lenBand2", 1.0f }, { "lenBand3", 1.0f }, { "xoverHigh", 15000.0f }, { "inputGain", 15.0f }, { "outputGain", 15.0f } };
            auto processor = makeProcessor (full, sampleRate);
            const auto output = run (*processor, drumLikeNoise (2, (int) sampleRate, 9));

            // Counts from the very first sample, start-up included, and reports once per
            // combination of modes.
            int nonFinite = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    nonFinite += std::isfinite (output.getSample (ch, i)) ? 0 : 1;
            EXPECT_EQ (nonFinite, 0) << "clipMode " << clipMode << ", bandMode " << bandMode;
        }
}

// Test names may hold only letters, digits and underscores. The cast to int drops the decimal
// point, giving for example 8000Hz.
INSTANTIATE_TEST_SUITE_P (Rates, LowSampleRate, ::testing::Values (8000.0, 11025.0, 16000.0, 22050.0, 32000.0), [] (const auto& info)
                          { return std::to_string ((int) info.param) + "Hz"; });
} // namespace
