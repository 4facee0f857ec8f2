#include "ProcessorAccess.h"
#include "TestHome.h"
#include "TestNoise.h"
#include "common/Decibels.h"
#include "dsp/FrequencyLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

using belro::test::setParameter;

namespace
{
// Members are built in this order and destroyed in reverse, so the temporary home and JUCE's
// initialiser are there before the processor and outlast it. GoogleTest makes a new fixture for
// each test, so no processor state carries over.
class ProcessorTest : public ::testing::Test
{
protected:
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    BelroAudioProcessor processor;

    void prepare (double sampleRate, int blockSize = 512)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }
};

using belro::test::noise;

TEST_F (ProcessorTest, identityTowardsTheHost)
{
    EXPECT_EQ (processor.getName(), "Belro");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
}

#if defined(__SSE2__) || defined(_M_X64)
// Denormal input comes out as silence whether or not the host flushes denormals on its audio
// thread (flush to zero and denormals are zero), and the thread's status is left as the host had it.
TEST_F (ProcessorTest, flushesDenormalsInEveryBlockAndLeavesTheHostsStatusAlone)
{
    // The register belongs to the thread, which the later tests share, so its value is kept here
    // and put back at the end.
    const unsigned int original = _mm_getcsr();
    for (const bool hostFlushes : { false, true })
    {
        // 0x8000 is the flush-to-zero bit and 0x0040 the denormals-are-zero bit. Both are set or
        // both cleared, and the other bits stay as the thread had them.
        const unsigned int hostStatus = hostFlushes ? original | 0x8040u : original & ~0x8040u;
        _mm_setcsr (hostStatus);

        prepare (48000.0);
        // About 1.4e-42, far below the smallest normal float of about 1.2e-38.
        const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
        for (int block = 0; block < 3; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            for (int ch = 0; ch < 2; ++ch)
                std::fill (buffer.getWritePointer (ch), buffer.getWritePointer (ch) + 512, denormal);
            process (buffer);
            EXPECT_EQ (_mm_getcsr(), hostStatus) << hostFlushes;
            // The first block is checked for the thread's status only; silence is asked of the two
            // that follow.
            if (block > 0)
                EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << hostFlushes;
        }
    }
    _mm_setcsr (original);
}
#endif

TEST_F (ProcessorTest, acceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    // One input bus and one output bus, each with the given channel set.
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    // Input and output match here, yet the layout is refused: equal sets are not enough, they must
    // be mono or stereo too.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
}

TEST_F (ProcessorTest, reportsTheLatencyTheSignalHas)
{
    // Each latency is 5 ms in whole samples: 48000 * 0.005 = 240, and 44100 * 0.005 = 220.5 is
    // reported as 220.
    const std::pair<double, int> cases[] { { 44100.0, 220 }, { 48000.0, 240 }, { 96000.0, 480 } };
    for (auto [rate, latency] : cases)
    {
        prepare (rate);
        EXPECT_EQ (processor.getLatencySamples(), latency) << rate;
    }
}

TEST_F (ProcessorTest, processedImpulseArrivesExactlyAtTheReportedLatency)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        prepare (rate);
        setParameter (processor, "clipMode", 0.0f);
        // A silent block first, so the 10 ms gain ramps are over before the impulse comes. At 96
        // kHz they take 960 samples, which 1024 still covers.
        juce::AudioBuffer<float> warm (2, 1024);
        warm.clear();
        process (warm);

        // The block is longer than the largest latency, 480 samples, so the impulse goes in and
        // comes out within this one call.
        juce::AudioBuffer<float> buffer (2, 1024);
        buffer.clear();
        buffer.setSample (0, 0, 0.5f);
        buffer.setSample (1, 0, 0.5f);
        process (buffer);

        int peakIndex = 0;
        // The strict comparison keeps the earliest of equally large samples, so the index is that
        // of the first peak.
        for (int i = 1; i < buffer.getNumSamples(); ++i)
            if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, peakIndex)))
                peakIndex = i;

        EXPECT_EQ (peakIndex, processor.getLatencySamples()) << rate;
    }
}

TEST_F (ProcessorTest, bypassPassesAudioUntouchedWithZeroLatency)
{
    prepare (48000.0);
    setParameter (processor, "bypass", 0.0f);
    // A gain other than 1 shows that the bypass skips the input gain as well; at 0 dB a gain still
    // applied would go unnoticed.
    setParameter (processor, "inputGain", -12.0f);

    auto input = noise (2, 512, 0.7f);
    auto buffer = input;
    process (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));

    // Read after a block has run with the switch on; the return to 240 below is likewise read
    // after a block with the switch off.
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.outputPeak.load(), processor.inputPeak.load());
    EXPECT_FLOAT_EQ (processor.inputPeak.load(), input.getMagnitude (0, 512));

    setParameter (processor, "bypass", 1.0f);
    process (buffer);
    EXPECT_EQ (processor.getLatencySamples(), 240);
}

TEST_F (ProcessorTest, emptyBlockRefreshesTheSnapshotAndZeroesThePeaks)
{
    prepare (48000.0);
    auto buffer = noise (2, 512, 0.5f);
    process (buffer);
    ASSERT_GT (processor.inputPeak.load(), 0.0f);

    setParameter (processor, "bandMode", 0.0f);
    setParameter (processor, "threshold", -6.0f);
    // Kept to show that the empty block leaves the smoother where it is: a ramp advances with
    // samples, and there are none.
    const float gainBefore = BelroProcessorTestAccess::inputGainSmoothed (processor).getCurrentValue();

    juce::AudioBuffer<float> empty (2, 0);
    process (empty);

    EXPECT_TRUE (processor.snapshot.multiBand.load());
    EXPECT_FLOAT_EQ (processor.snapshot.threshold.load(), -6.0f);
    EXPECT_EQ (processor.inputPeak.load(), 0.0f);
    EXPECT_EQ (processor.outputPeak.load(), 0.0f);
    EXPECT_EQ (BelroProcessorTestAccess::inputGainSmoothed (processor).getCurrentValue(), gainBefore);
}

TEST_F (ProcessorTest, extraOutputChannelsAreSilenced)
{
    // The processor is set up for one channel but is handed a buffer of two, so the second has no
    // input of its own and must not let its old content through to the output.
    processor.setPlayConfigDetails (1, 1, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    // Bypassed, channel 0 passes at once and unchanged, so it is certain to hold sound in the very
    // first block.
    setParameter (processor, "bypass", 0.0f);

    auto buffer = noise (2, 256, 0.5f);
    process (buffer);

    EXPECT_EQ (buffer.getMagnitude (1, 0, 256), 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.0f);
}

TEST_F (ProcessorTest, inputGainRampsLinearlyOverTenMilliseconds)
{
    prepare (48000.0, 1024);
    juce::AudioBuffer<float> settle (2, 1024);
    settle.clear();
    process (settle);

    // Preparing at -40 dB and then asking for 0 dB makes the gain travel. The 1024 samples that
    // follow are more than the 480 of the ramp, so it arrives at exactly 1.
    setParameter (processor, "inputGain", -40.0f);
    processor.prepareToPlay (48000.0, 1024);
    setParameter (processor, "inputGain", 0.0f);
    juce::AudioBuffer<float> buffer (2, 1024);
    buffer.clear();
    process (buffer);

    setParameter (processor, "inputGain", -40.0f);
    auto& smoother = BelroProcessorTestAccess::inputGainSmoothed (processor);
    // Hands the new target to the smoother without using up any of its steps, so the loop below
    // sees the ramp from its first one.
    juce::AudioBuffer<float> empty (2, 0);
    process (empty);

    const float start = smoother.getCurrentValue();
    const float target = belro::dbToGain (-40.0f);
    ASSERT_FLOAT_EQ (start, 1.0f);
    // 10 ms at 48 kHz are 480 samples, and a linear ramp covers the same distance in each of them.
    const float step = (target - start) / 480.0f;

    float previous = start;
    for (int i = 1; i <= 480; ++i)
    {
        // This moves the processor's own smoother, standing in for the block that would otherwise
        // do it.
        const float value = smoother.getNextValue();
        EXPECT_NEAR (value - previous, step, 1e-5f) << i;
        previous = value;
    }
    // The last step must land on the target itself, not merely near it, and end the ramp.
    EXPECT_FLOAT_EQ (previous, target);
    EXPECT_FALSE (smoother.isSmoothing());
}

// For each band the solo and mute switches as set, and the gate expected from them: 1 lets the
// band through, 0 silences it.
struct GateCase
{
    bool solo[3];
    bool mute[3];
    float gates[3];
};

TEST_F (ProcessorTest, bandGatesLetMuteWinOverSolo)
{
    // In the second row band 2 is both soloed and muted: the solo shuts bands 1 and 3, the mute
    // shuts band 2, and nothing is left. In the fourth row, with no solo, a mute shuts its own
    // band only.
    const GateCase cases[] {
        { { false, false, false }, { false, false, false }, { 1, 1, 1 } },
        { { false, true, false }, { false, true, false }, { 0, 0, 0 } },
        { { true, false, true }, { false, false, false }, { 1, 0, 1 } },
        { { false, false, false }, { false, true, false }, { 1, 0, 1 } },
        { { false, false, true }, { false, false, false }, { 0, 0, 1 } },
    };

    prepare (48000.0);
    for (const auto& c : cases)
    {
        // All six switches are written for every case, so none is left over from the row before.
        for (int k = 0; k < 3; ++k)
        {
            setParameter (processor, "soloBand" + juce::String (k + 1), c.solo[k] ? 1.0f : 0.0f);
            setParameter (processor, "muteBand" + juce::String (k + 1), c.mute[k] ? 1.0f : 0.0f);
        }
        juce::AudioBuffer<float> empty (2, 0);
        process (empty);

        EXPECT_EQ (processor.snapshot.anySolo, c.solo[0] || c.solo[1] || c.solo[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (processor.snapshot.bandGate (k), c.gates[k]) << k;
    }
}

// The rate and the two crossovers as the user sets them, in Hz, then the cutoffs the filters
// should end up with. Used by the crossover test further down.
struct CrossoverCase
{
    double rate;
    float low, high;
    float expectedLow, expectedHigh;
};

TEST_F (ProcessorTest, highCrossoverSitsAtLeastHalfAnOctaveAboveTheLowOneAndBelowNyquist)
{
    const CrossoverCase cases[] {
        { 48000.0, 800.0f, 8000.0f, 800.0f, 8000.0f },
        { 48000.0, 800.0f, 1000.0f, 800.0f, 1200.0f },
        { 48000.0, 14800.0f, 50.0f, 14800.0f, 22200.0f },
        { 44100.0, 14000.0f, 50.0f, 14000.0f, 21000.0f },
        { 44100.0, 15000.0f, 15000.0f, 15000.0f, belro::highestSoundCorner (44100.0) },
        { 44100.0, 15000.0f, 50.0f, 15000.0f, belro::highestSoundCorner (44100.0) },
        { 22050.0, 15000.0f, 15000.0f, belro::highestSoundCorner (22050.0), belro::highestSoundCorner (22050.0) },
    };

    for (const auto& c : cases)
    {
        prepare (c.rate);
        setParameter (processor, "xoverLow", c.low);
        setParameter (processor, "xoverHigh", c.high);
        juce::AudioBuffer<float> empty (2, 0);
        process (empty);

        EXPECT_NEAR (BelroProcessorTestAccess::lowSplit (processor).getCutoffFrequency(), c.expectedLow, 0.05f);
        EXPECT_NEAR (BelroProcessorTestAccess::highSplit (processor).getCutoffFrequency(), c.expectedHigh, 0.05f);
        EXPECT_NEAR (BelroProcessorTestAccess::lowAllpass (processor).getCutoffFrequency(), c.expectedHigh, 0.05f);
        EXPECT_NEAR (processor.apvts.getRawParameterValue ("xoverHigh")->load(), c.high, 0.05f);
    }
}

// Both bypasses: the plug-in's own switch and the host's, which JUCE routes to processBlockBypassed.
enum class Bypass
{
    own,
    host
};

// Runs each test below once per kind of bypass. engage() chooses the state and run() sends audio
// through in that state, so a test reads the same for both kinds.
class BypassEdges : public ProcessorTest, public ::testing::WithParamInterface<Bypass>
{
protected:
    static constexpr int block = 512;
    static constexpr int latency = 240;

    // Every stage that remembers audio is on, so that any stale memory would be heard.
    void prepareEveryStage()
    {
        prepare (48000.0, block);
        for (const auto& [id, value] : { std::pair { "bandMode", 0.0f }, { "air", 100.0f }, { "presence", 100.0f }, { "nyc", 0.5f }, { "transBand1", 1.0f }, { "lenBand2", 1.0f }, { "lenBand3", -1.0f }, { "clipMode", 0.0f }, { "threshold", -6.0f } })
            setParameter (processor, id, value);
    }

    // The own bypass is a parameter and is written here, where 0 means bypassed. The host's has no
    // state in the processor: it exists only as the choice of function in run(), which reads the
    // flag.
    void engage (bool engaged)
    {
        if (GetParam() == Bypass::own)
            setParameter (processor, "bypass", engaged ? 0.0f : 1.0f);
        bypassEngaged = engaged;
    }

    // Runs the signal through in blocks, bypassed or not as engage() last said; returns the output.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input)
    {
        auto output = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += block)
        {
            // Refers to the samples in output without copying them, so processing a part changes
            // output directly. The last part may be shorter: 48000 samples make 93 blocks of 512
            // and one of 384.
            juce::AudioBuffer<float> part (output.getArrayOfWritePointers(), 2, start, juce::jmin (block, output.getNumSamples() - start));
            // With the own bypass the call stays processBlock, which finds the switch in the
            // parameters.
            if (bypassEngaged && GetParam() == Bypass::host)
                processor.processBlockBypassed (part, midi);
            else
                processor.processBlock (part, midi);
        }
        return output;
    }

    static juce::AudioBuffer<float> silence (int length)
    {
        juce::AudioBuffer<float> buffer (2, length);
        // A new AudioBuffer holds undefined samples until it is cleared.
        buffer.clear();
        return buffer;
    }

    // Kept between calls of run(), so the first block after engage() is the one at the edge.
    bool bypassEngaged = false;
};

TEST_P (BypassEdges, leavingAfterLoudThenSilentInputPlaysNothingFromBeforeTheBypass)
{
    prepareEveryStage();
    // Fills the delays, envelopes and filters with loud material, which must not come back later.
    run (noise (2, 48000, 0.9f));
    engage (true);
    run (silence (5 * 48000));

    engage (false);
    // 2048 samples are far more than the latency of 240, so anything still waiting in a delay
    // would come out here. The comparison with exactly 0 also catches a filter tail too quiet to
    // hear.
    const auto after = run (silence (4 * block));
    EXPECT_EQ (after.getMagnitude (0, after.getNumSamples()), 0.0f);
}

TEST_P (BypassEdges, enteringDuringLoudInputContinuesTheSignalWithoutAGap)
{
    prepareEveryStage();
    // One continuous signal, cut at 48000: the first part is processed, the last 512 samples are
    // bypassed. Only a continuous source can show a gap or a jump at the cut.
    const auto input = noise (2, 48000 + block, 0.9f, 3);
    juce::AudioBuffer<float> before (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
        before.copyFrom (ch, 0, input, ch, 0, 48000);
    run (before);

    engage (true);
    juce::AudioBuffer<float> next (2, block);
    for (int ch = 0; ch < 2; ++ch)
        next.copyFrom (ch, 0, input, ch, 48000, block);
    const auto output = run (next);

    // The own bypass drops the latency to 0 and passes the input as it is; the host's keeps the
    // latency, so its output is the input of a latency earlier, from before the bypass too.
    const int delay = GetParam() == Bypass::own ? 0 : latency;
    // For i = 0 the own bypass must give sample 48000 and the host's sample 47760. The latter went
    // in during normal processing, so the bypass delay has to be fed then too, with the input
    // before its gain.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, 48000 + i - delay)) << ch << ", " << i;
}

TEST_P (BypassEdges, enteringAfterLoudThenSilentInputGivesOnlyTheDelayedInput)
{
    prepareEveryStage();
    run (noise (2, 48000, 0.9f));
    // Enough silence to push the loud input out of the 240-sample delay. What the stages still
    // remember must not be heard once the bypass takes over.
    run (silence (4 * block));

    engage (true);
    const auto output = run (silence (4 * block));
    EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
}

TEST_P (BypassEdges, leavingWhileTheInputPlaysFirstGivesWhatWasJustHeardThenTheProcessedSignal)
{
    prepareEveryStage();
    // Fully dry, the output can be predicted sample by sample although every stage is running.
    setParameter (processor, "mix", 0.0f);
    const auto input = noise (2, 3 * 48000, 0.5f, 5);
    juce::AudioBuffer<float> first (2, 2 * 48000);
    juce::AudioBuffer<float> rest (2, 48000);
    for (int ch = 0; ch < 2; ++ch)
    {
        first.copyFrom (ch, 0, input, ch, 0, first.getNumSamples());
        rest.copyFrom (ch, 0, input, ch, first.getNumSamples(), rest.getNumSamples());
    }

    // Lets the mix settle on fully dry before the bypass holds its smoother still.
    run (noise (2, 48000, 0.5f, 6));
    engage (true);
    run (first);
    engage (false);
    // The first 240 samples out belong to the end of the bypassed part: for i = 0 the expected
    // index is 96000 - 240 = 95760. The dry delay must therefore go on receiving input during the
    // bypass, or a gap would open here.
    const auto output = run (rest);

    // With the mix fully dry the output is the delayed dry signal: continuous across the edge.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4 * block; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, first.getNumSamples() + i - latency)) << ch << ", " << i;
}

// The lambda turns each value into the ending of the test's name, which GoogleTest allows to hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Both, BypassEdges, ::testing::Values (Bypass::own, Bypass::host), [] (const auto& info)
                          { return info.param == Bypass::own ? std::string ("ownBypass") : std::string ("hostBypass"); });

TEST_F (ProcessorTest, processingBeforePrepareGivesSilenceAndTouchesNothing)
{
    juce::MidiBuffer midi;
    for (const int channels : { 1, 2 })
    {
        auto buffer = noise (channels, 512, 0.5f);
        processor.processBlock (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);

        // Filled with noise again, since the first call has just silenced it and the second would
        // otherwise have nothing to prove.
        buffer = noise (channels, 512, 0.5f);
        processor.processBlockBypassed (buffer, midi);
        EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    }
    EXPECT_EQ (processor.inputPeak.load(), 0.0f);

    // The early calls must leave no lasting mark: once prepared, the same processor plays. The
    // block of 512 is longer than the latency, so sound appears within it.
    prepare (48000.0);
    auto buffer = noise (2, 512, 0.5f);
    process (buffer);
    EXPECT_GT (buffer.getMagnitude (0, 512), 0.0f);
}

TEST_F (ProcessorTest, typedTextThatReadsAsNoNumberLeavesAContinuousParameterAsItWas)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Switches and choices are left out, as their texts are names and not numbers.
        if (ranged == nullptr || ranged->isDiscrete())
            continue;

        // A value away from both ends, so keeping it cannot be confused with falling back to 0 or
        // 1.
        parameter->setValueNotifyingHost (0.37f);
        // Read back instead of reusing 0.37, because the parameter may snap a value to its nearest
        // legal step.
        const float before = parameter->getValue();
        // getValueForText only translates and sets nothing, so the answer for a NaN must be the
        // normalised value the parameter has now.
        for (const char* text : { "nan", "NAN", "-nan", "nan dB" })
            EXPECT_EQ (parameter->getValueForText (text), before) << ranged->paramID << " " << text;
        // Infinity does read as a number and goes to the end of the range on its side: 1 is the
        // top and 0 the bottom in normalised terms.
        EXPECT_EQ (parameter->getValueForText ("inf"), 1.0f) << ranged->paramID;
        EXPECT_EQ (parameter->getValueForText ("-inf"), 0.0f) << ranged->paramID;
    }
}

TEST_F (ProcessorTest, aNonFiniteParameterValueKeepsTheLastFiniteOne)
{
    // Each parameter steers a different stage; a host that hands over NaN or infinity for it must
    // leave the sound exactly as the last finite value made it.
    const std::pair<const char*, float> cases[] {
        { "threshold", -12.0f },
        { "xoverLow", 300.0f },
        { "xoverHigh", 4000.0f },
        { "air", 50.0f },
        { "presence", 30.0f },
        { "inputGain", -6.0f },
        { "outputGain", 3.0f },
        { "mix", 0.6f },
        { "nyc", 0.3f },
        { "transBand2", 0.8f },
        { "lenSingle", -0.7f },
        { "bandMode", 0.0f },
        { "clipMode", 0.0f },
        { "muteBand1", 1.0f },
    };
    // A NaN passes through the parameter (its range cannot clamp it); infinities are stored into
    // the value the audio thread reads, as a state or a host that bypasses the range could leave them.
    const struct
    {
        float value;
        // True sends the value through the parameter as a host does; false writes it straight into
        // the atomic that the audio thread reads.
        bool throughParameter;
    } hostile[] { { std::numeric_limits<float>::quiet_NaN(), true }, { std::numeric_limits<float>::quiet_NaN(), false }, { std::numeric_limits<float>::infinity(), false }, { -std::numeric_limits<float>::infinity(), false } };

    for (const auto& [id, value] : cases)
        for (const auto& [bad, throughParameter] : hostile)
        {
            belro::test::ScopedTemporaryHome otherHome;
            // Both processors get the same settings and the same audio. Only the disturbed one
            // receives the bad value, so the steady one shows what the last finite value sounds
            // like.
            BelroAudioProcessor steady, disturbed;
            for (auto* p : { &steady, &disturbed })
            {
                setParameter (*p, "bandMode", 0.0f);
                setParameter (*p, "transBand1", 0.5f);
                // Written last, so that in the bandMode row it is the value of the case that
                // stands.
                setParameter (*p, id, value);
                p->setPlayConfigDetails (2, 2, 48000.0, 256);
                p->prepareToPlay (48000.0, 256);
            }

            juce::MidiBuffer midi;
            for (int block = 0; block < 8; ++block)
            {
                // Two blocks run undisturbed first, so a finite value has been taken in before the
                // bad one arrives. The bad one then stays for the six remaining blocks, each of
                // which must still match.
                if (block == 2 && throughParameter)
                    disturbed.apvts.getParameter (id)->setValueNotifyingHost (bad);
                else if (block == 2)
                    disturbed.apvts.getRawParameterValue (id)->store (bad);

                auto a = noise (2, 256, 0.5f, block + 1);
                auto b = a;
                steady.processBlock (a, midi);
                disturbed.processBlock (b, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << id << " = " << bad << ", block " << block;
            }
            // The snapshot must hold the finite value as well, since an output that matches does
            // not show what was stored.
            EXPECT_EQ (disturbed.snapshot.threshold.load(), steady.snapshot.threshold.load()) << id;
            EXPECT_EQ (disturbed.snapshot.xoverLow, steady.snapshot.xoverLow) << id;
        }
}
TEST_F (ProcessorTest, aChangeOfAnyOneParameterIsTakenInByTheNextBlock)
{
    // Every value the audio thread reads, each alone, at the start, the middle and the end of the
    // reading, as a host's automation stores it between two blocks.
    using Access = BelroProcessorTestAccess;
    const struct
    {
        const char* id;
        float value;
        // Tells whether the processor now works with the value of its case. For the smoothed gains
        // and the mix it looks at the target, because the current value is still on its way after
        // one block.
        std::function<bool (BelroAudioProcessor&)> takenIn;
    } cases[] {
        { "transBand1", 0.4f, [] (BelroAudioProcessor& p)
          { return p.snapshot.transBand[0] == 0.4f; } },
        { "lenBand1", -0.3f, [] (BelroAudioProcessor& p)
          { return p.snapshot.lenBand[0] == -0.3f; } },
        { "soloBand1", 1.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.soloBand[0]; } },
        { "muteBand1", 1.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.muteBand[0]; } },
        { "transBand2", 0.6f, [] (BelroAudioProcessor& p)
          { return p.snapshot.transBand[1] == 0.6f; } },
        { "lenBand2", 0.2f, [] (BelroAudioProcessor& p)
          { return p.snapshot.lenBand[1] == 0.2f; } },
        { "soloBand2", 1.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.soloBand[1]; } },
        { "muteBand2", 1.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.muteBand[1]; } },
        { "transBand3", -0.9f, [] (BelroAudioProcessor& p)
          { return p.snapshot.transBand[2] == -0.9f; } },
        { "lenBand3", 0.7f, [] (BelroAudioProcessor& p)
          { return p.snapshot.lenBand[2] == 0.7f; } },
        { "soloBand3", 1.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.soloBand[2]; } },
        { "muteBand3", 1.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.muteBand[2]; } },
        { "transSingle", 0.8f, [] (BelroAudioProcessor& p)
          { return p.snapshot.transSingle == 0.8f && Access::singleShaper (p).transientAmount == 0.8f; } },
        { "lenSingle", -0.6f, [] (BelroAudioProcessor& p)
          { return p.snapshot.lenSingle == -0.6f && Access::singleShaper (p).lengthAmount == -0.6f; } },
        { "xoverLow", 300.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.xoverLow == 300.0f; } },
        { "xoverHigh", 5000.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.xoverHigh == 5000.0f; } },
        { "air", 40.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.air == 40.0f; } },
        { "presence", 25.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.presence == 25.0f; } },
        { "nyc", 0.5f, [] (BelroAudioProcessor& p)
          { return p.snapshot.nyc == 0.5f; } },
        { "threshold", -9.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.threshold.load() == -9.0f; } },
        { "bandMode", 0.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.multiBand.load(); } },
        { "bypass", 0.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.bypassed; } },
        { "clipMode", 0.0f, [] (BelroAudioProcessor& p)
          { return p.snapshot.softClip == 0; } },
        { "inputGain", -5.0f, [] (BelroAudioProcessor& p)
          { return Access::inputGainSmoothed (p).getTargetValue() == belro::dbToGain (-5.0f); } },
        { "outputGain", 4.0f, [] (BelroAudioProcessor& p)
          { return Access::outputGainSmoothed (p).getTargetValue() == belro::dbToGain (4.0f); } },
        { "mix", 0.3f, [] (BelroAudioProcessor& p)
          { return Access::mixSmoothed (p).getTargetValue() == 0.3f; } },
    };

    for (const auto& c : cases)
    {
        belro::test::ScopedTemporaryHome otherHome;
        BelroAudioProcessor p;
        p.setPlayConfigDetails (2, 2, 48000.0, 64);
        p.prepareToPlay (48000.0, 64);
        juce::MidiBuffer midi;
        // These blocks take in the defaults, so the change below meets a processor that has
        // already read its parameters and has to notice the new value.
        for (int block = 0; block < 3; ++block)
        {
            auto buffer = noise (2, 32, 0.5f, block + 1);
            p.processBlock (buffer, midi);
        }
        // The check must fail beforehand; if the default already met it, passing later would prove
        // nothing.
        ASSERT_FALSE (c.takenIn (p)) << c.id;

        // Stored in real units and past the normalised form, so no rounding on the way there and
        // back disturbs the exact comparisons above.
        p.apvts.getRawParameterValue (c.id)->store (c.value);
        auto buffer = noise (2, 32, 0.5f, 7);
        p.processBlock (buffer, midi);
        EXPECT_TRUE (c.takenIn (p)) << c.id;
    }
}

TEST_F (ProcessorTest, theInputPeakLeavesANaNSampleOutWhereverItLies)
{
    // A large sample before or after a NaN, in the same group of four or not, counts all the same.
    prepare (48000.0, 64);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The sizes lie below four, on multiples of four and between them. The two inner loops try
    // each pair of places for the large sample and the NaN, in both orders.
    for (int blockSize : { 1, 3, 4, 7, 8, 12, 16, 32 })
        for (int largeAt = 0; largeAt < blockSize; ++largeAt)
            for (int nanAt = 0; nanAt < blockSize; ++nanAt)
            {
                if (nanAt == largeAt)
                    continue;

                juce::AudioBuffer<float> buffer (2, blockSize);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, 0.01f * (float) (i + 1) * (ch == 0 ? 1.0f : -1.0f));
                // Negative and on the second channel, so the peak has to use magnitudes and look
                // at both channels.
                buffer.setSample (1, largeAt, -0.75f);
                buffer.setSample (1, nanAt, nan);
                buffer.setSample (0, nanAt, nan);
                // One processor serves all the combinations, so the peak of each block must be
                // free of the NaN and of the peak before it.
                process (buffer);
                ASSERT_EQ (processor.inputPeak.load(), 0.75f) << blockSize << " frames, large at " << largeAt << ", NaN at " << nanAt;
            }
}

TEST_F (ProcessorTest, preparingAtANewRateSoundsAsPreparingAgainAtThatRate)
{
    // The coefficients follow the rate even though no parameter changed in between. The other
    // processor is prepared twice too, so both smoothers start at their targets.
    const std::pair<const char*, float> settings[] { { "bandMode", 0.0f }, { "transBand1", 0.6f }, { "lenBand3", -0.5f }, { "xoverLow", 12000.0f }, { "air", 70.0f }, { "presence", 20.0f }, { "nyc", 0.2f }, { "clipMode", 0.0f }, { "threshold", -10.0f }, { "inputGain", 4.0f } };
    belro::test::ScopedTemporaryHome otherHome;
    BelroAudioProcessor onlyThere;
    for (auto* p : { &processor, &onlyThere })
        for (const auto& [id, value] : settings)
            setParameter (*p, id, value);

    // Four blocks at the first rate fill the delays and settle the filters there, which gives the
    // second preparation something to clear and recompute.
    prepare (44100.0, 256);
    for (int block = 0; block < 4; ++block)
    {
        auto audio = noise (2, 256, 0.5f, block + 1);
        process (audio);
    }

    // The low crossover of 12000 Hz lifts the high one above its default of 8000, and 1.5 * 12000
    // = 18000 stays under the ceiling at both rates. The cutoffs in Hz are thus the same before
    // and after, and only the rate tells that the coefficients are out of date.
    prepare (96000.0, 256);
    onlyThere.setPlayConfigDetails (2, 2, 96000.0, 256);
    onlyThere.prepareToPlay (96000.0, 256);
    onlyThere.prepareToPlay (96000.0, 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        // Seeds 10 to 17 differ from the 1 to 4 used at the first rate, so audio left over from
        // there would not blend in unnoticed. Eight blocks are 2048 samples, more than the 480 of
        // latency at 96 kHz, so processed sound is compared and not only the opening silence.
        auto a = noise (2, 256, 0.5f, block + 10);
        auto b = a;
        process (a);
        onlyThere.processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block << ", sample " << i;
    }
}
} // namespace
