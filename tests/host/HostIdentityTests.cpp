// What a DAW sees when it loads the built bundle: identity, parameters, buses, latency, bypass.

#include "HostFixture.h"

using namespace belro::test;

namespace
{
// Adds nothing to HostTest; the separate type gives these tests their own suite name.
class HostIdentity : public HostTest
{
};

// One bus each way, because a layout for checkBusesLayoutSupported lists a channel set per bus and
// these cases differ in their main buses alone.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

TEST_F (HostIdentity, bundlePublishesTheProductIdentity)
{
    const auto& d = bundle.getDescription();
    EXPECT_EQ (d.name, "Belro");
    EXPECT_EQ (d.manufacturerName, "Ostrel Works");
    EXPECT_EQ (d.version, BELRO_PROJECT_VERSION);
    EXPECT_EQ (d.category, "Fx|Dynamics");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

// JUCE's host lists programs only behind a program-change parameter, which JUCE's wrapper
// publishes for more than one program; the single program stays out of the host's list.
TEST_F (HostIdentity, instanceIsAnEffectWithAnEditorAndNoProgramList)
{
    auto instance = createPrepared();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Belro");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (instance->hasEditor());
    EXPECT_EQ (instance->getNumPrograms(), 0);
}

// One expected row of the host's list. A row's position in the table is the parameter index it is
// checked against, so inserting or moving a row shifts every check after it.
struct ParameterRow
{
    const char* name;
    // Compared with the text for the default value, so it includes the unit, the number of
    // decimals and the sign, as in "-0.00".
    const char* defaultText;
    bool automatable;
};

// The table order the host shows, and what each parameter reads at its default.
const ParameterRow parameterTable[] {
    { "Air", "0", true },
    { "Mix", "1.00", true },
    { "NYC", "0.00", true },
    { "L/SC", "Soft Clipper", true },
    { "Off Param 1", "Off", true },
    { "Off Param 2", "Off", true },
    { "Off Param 3", "Off", true },
    { "Threshold", "0.00 dB", true },
    { "Transient SB", "-0.00", true },
    { "Freq Low", "800.0", false },
    { "Output Gain", "0.00 dB", true },
    { "Solo Button 1", "Off", true },
    { "Solo Button 2", "Off", true },
    { "Solo Button 3", "Off", true },
    { "Single/Multi", "Single Band", true },
    { "Presence", "0", true },
    { "Tail MB 1", "-0.00", true },
    { "Tail MB 2", "-0.00", true },
    { "Tail MB 3", "-0.00", true },
    { "Transient MB 1", "-0.00", true },
    { "Transient MB 2", "-0.00", true },
    { "Transient MB 3", "-0.00", true },
    { "Input Gain", "0.00 dB", true },
    { "Mute Button 1", "Off", true },
    { "Mute Button 2", "Off", true },
    { "Mute Button 3", "Off", true },
    { "Freq High", "8000.0", false },
    { "Tail SB", "-0.00", true },
    { "Bypass", "Off", true },
};

// Names, texts and automation flags are checked against the table, the numeric defaults against a
// directly linked processor. Together they show that the wrapper keeps the order and the values
// that ParameterUnits relies on when it uses one index for both lists.
TEST_F (HostIdentity, hostSeesTheTwentyNineParametersInTableOrderThenTheWrapperBypass)
{
    auto instance = createPrepared();
    ASSERT_NE (instance, nullptr);
    ParameterUnits units;

    // An ASSERT rather than an EXPECT: the loop and the bypass checks below index up to 29, so a
    // shorter list must end the test here.
    const auto& params = instance->getParameters();
    ASSERT_EQ (params.size(), 30);

    // 29 is the number of table rows; index 29, the thirtieth parameter, has no row and is checked
    // after the loop.
    for (int i = 0; i < 29; ++i)
    {
        const auto& row = parameterTable[i];
        auto* p = params[i];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_FLOAT_EQ (p->getDefaultValue(), units.get (i).getDefaultValue());
        // Holds because the instance is new and nothing has set a parameter yet.
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue());
        EXPECT_EQ (p->getText (p->getDefaultValue(), 100), row.defaultText);
        EXPECT_EQ (p->isAutomatable(), row.automatable);
    }

    // JUCE's VST3 wrapper adds the host bypass that VST3 requires, since the processor names none.
    auto* hostBypass = params[29];
    EXPECT_EQ (instance->getBypassParameter(), hostBypass);
    EXPECT_EQ (hostBypass->getName (100), "Bypass");
    EXPECT_EQ (hostBypass->getDefaultValue(), 0.0f);
    EXPECT_TRUE (hostBypass->isAutomatable());
    // Index 28 is the plug-in's own parameter, also called "Bypass". The two names are equal, so
    // the check compares the pointers.
    EXPECT_NE (instance->getBypassParameter(), params[28]);
}

// Each real value is turned into a normalised one by the linked parameter and passed to the hosted
// getText. No parameter is set, so the cases cannot influence each other.
TEST_F (HostIdentity, parameterTextsFollowTheValueThroughTheWrapper)
{
    auto instance = createPrepared();
    ASSERT_NE (instance, nullptr);
    ParameterUnits units;

    // The pairs cover rounding (37.6 reads "38"), fixed decimals (-12.5 reads "-12.50 dB"), the
    // gain's "-inf" at -40, and switches whose zero is the less obvious side: "bypass" at 0 reads
    // "On", so 0 means bypassed in the tests below.
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] {
        { "inputGain", -40.0f, "-inf" },
        { "outputGain", -12.5f, "-12.50 dB" },
        { "threshold", -14.64f, "-14.64 dB" },
        { "transSingle", 0.25f, "0.25" },
        { "air", 37.6f, "38" },
        { "xoverHigh", 2500.0f, "2500.0" },
        { "bandMode", 0.0f, "Multi Band" },
        { "clipMode", 0.0f, "Limiter" },
        { "bypass", 0.0f, "On" },
    };

    for (const auto& c : cases)
    {
        auto* p = instance->getParameters()[units.indexOf (c.id)];
        EXPECT_EQ (p->getText (units.normalised (c.id, c.value), 100), c.text) << c.id;
    }
}

// Uses createInstance without prepare, since prepare would choose a channel layout first. The
// check is a query and leaves the instance's layout as it was, so one instance serves all six
// cases.
TEST_F (HostIdentity, acceptsMatchingMonoOrStereoBusesAndRefusesTheRest)
{
    auto instance = bundle.createInstance();
    ASSERT_NE (instance, nullptr);
    using Set = juce::AudioChannelSet;

    const struct
    {
        Set in, out;
        bool accepted;
    } cases[] {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::mono(), false },
        { Set::mono(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in.getDescription() + " -> " + c.out.getDescription());
        EXPECT_EQ (instance->checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted);
    }
}

TEST_F (HostIdentity, monoLayoutIsAppliedAndProcesses)
{
    auto instance = createPrepared (48000.0, 512, 1);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);

    // 4800 samples are twenty times the 240 samples of latency at 48 kHz, which leaves plenty of
    // room for delayed sound to reach the magnitude check.
    auto audio = drumLoop (1, 4800);
    processInBlocks (*instance, audio, 512);
    EXPECT_TRUE (allFinite (audio));
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.0f);
}

TEST_F (HostIdentity, reportsTheLatencyOfTheLookaheadAtEachRate)
{
    // Each figure is 5 ms in whole samples: 48000 * 0.005 = 240, 96000 * 0.005 = 480, and 44100 *
    // 0.005 = 220.5, reported as 220.
    const std::pair<double, int> cases[] { { 44100.0, 220 }, { 48000.0, 240 }, { 96000.0, 480 } };
    for (auto [rate, latency] : cases)
    {
        auto instance = createPrepared (rate);
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (awaitLatency (*instance, latency), latency) << rate;
    }
}

// JUCE's host reads the latency before it activates the component, and the plug-in sets it while
// being activated, so the first report reaches the host a moment later as a component restart.
TEST_F (HostIdentity, firstLatencyReportArrivesAsARestartAfterActivation)
{
    auto instance = bundle.createInstance (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    // Called directly and followed at once by the read, with no message loop in between. The
    // restart is therefore still waiting and the host reads 0; awaitLatency then runs the loop
    // that delivers 220.
    instance->prepareToPlay (44100.0, 512);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_EQ (awaitLatency (*instance, 220), 220);
}

TEST_F (HostIdentity, ownBypassDropsTheReportedLatencyToZeroAndBack)
{
    auto instance = createPrepared (44100.0);
    ASSERT_NE (instance, nullptr);
    ParameterUnits units;
    juce::AudioBuffer<float> block (2, 512);

    units.set (*instance, "bypass", 0.0f);
    block.clear();
    processBlock (*instance, block);
    ASSERT_TRUE (pumpMessages());
    EXPECT_EQ (awaitLatency (*instance, 0), 0);

    units.set (*instance, "bypass", 1.0f);
    block.clear();
    processBlock (*instance, block);
    ASSERT_TRUE (pumpMessages());
    EXPECT_EQ (awaitLatency (*instance, 220), 220);
}

// Compared without any offset: with the own bypass on, the reported latency is 0, so output sample
// i must equal input sample i from the first block onwards.
TEST_F (HostIdentity, ownBypassPassesTheAudioSampleForSample)
{
    auto instance = createPrepared (44100.0);
    ASSERT_NE (instance, nullptr);
    ParameterUnits units;
    // The 9 dB of gain and the full transient setting would change the drums plainly, so an exact
    // match cannot come from settings that happen to be neutral.
    units.set (*instance, "inputGain", 9.0f);
    units.set (*instance, "transSingle", 1.0f);
    units.set (*instance, "bypass", 0.0f);

    const auto input = drumLoop();
    auto audio = input;
    processInBlocks (*instance, audio, 512);
    EXPECT_EQ (maxDifference (audio, input), 0.0f);
}

// A DAW's own bypass button drives the wrapper's parameter. The latency report stays, so the
// untouched audio must arrive exactly that late to stay in time with the other tracks.
TEST_F (HostIdentity, hostBypassDelaysTheUntouchedAudioByTheReportedLatency)
{
    auto instance = createPrepared (44100.0);
    ASSERT_NE (instance, nullptr);
    ParameterUnits units;
    units.set (*instance, "inputGain", 9.0f);
    units.set (*instance, "transSingle", 1.0f);
    instance->getBypassParameter()->setValueNotifyingHost (1.0f);

    const auto input = drumLoop();
    auto audio = input;
    processInBlocks (*instance, audio, 512);
    ASSERT_TRUE (pumpMessages());
    const int latency = awaitLatency (*instance, 220);
    ASSERT_EQ (latency, 220);

    float worst = 0.0f;
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        for (int i = 0; i < latency; ++i)
            worst = std::max (worst, std::abs (audio.getSample (ch, i)));
        for (int i = latency; i < input.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (audio.getSample (ch, i) - input.getSample (ch, i - latency)));
    }
    EXPECT_EQ (worst, 0.0f);
}

TEST_F (HostIdentity, hostBypassOverTheOwnBypassPassesTheAudioUndelayed)
{
    auto instance = createPrepared (44100.0);
    ASSERT_NE (instance, nullptr);
    ParameterUnits units;
    units.set (*instance, "bypass", 0.0f);
    instance->getBypassParameter()->setValueNotifyingHost (1.0f);

    const auto input = drumLoop();
    auto audio = input;
    processInBlocks (*instance, audio, 512);
    ASSERT_TRUE (pumpMessages());
    EXPECT_EQ (maxDifference (audio, input), 0.0f);
    EXPECT_EQ (awaitLatency (*instance, 0), 0);
}

TEST_F (HostIdentity, blocksOfAnySizeUpToThePreparedOneGiveTheSameOutput)
{
    const auto input = drumLoop (2, 44100);
    auto steady = input;
    auto varied = input;

    // Both instances are prepared for 2048 samples, so the sizes of the blocks passed in are the
    // one thing that differs between the two runs.
    auto reference = createPrepared (44100.0, 2048);
    ASSERT_NE (reference, nullptr);
    processInBlocks (*reference, steady, 512);

    auto instance = createPrepared (44100.0, 2048);
    ASSERT_NE (instance, nullptr);
    // Mixes empty blocks, single samples, odd lengths and the full prepared 2048. One round adds
    // up to 5012 samples, so the 44100 samples go through the list more than eight times and the
    // sizes fall at different positions.
    const int sizes[] { 0, 1, 7, 0, 333, 2048, 1, 0, 511, 2047, 64 };
    int next = 0;
    processInBlocks (*instance, varied, [&]
                     { return sizes[next++ % std::size (sizes)]; });

    // Work done per block (JUCE's IIR filters flush tiny states at block ends, block-wise maths)
    // moves samples by float rounding only: equal within -120 dB.
    constexpr float blockRoundingTolerance = 1.0e-6f;
    EXPECT_TRUE (allFinite (varied));
    EXPECT_LT (maxDifference (varied, steady), blockRoundingTolerance);
}

// Ten empty blocks go in first, then the result is compared with an instance that never had them.
// Any state they advanced would show as a difference.
TEST_F (HostIdentity, emptyBlockChangesNothing)
{
    auto instance = createPrepared (44100.0);
    ASSERT_NE (instance, nullptr);
    juce::AudioBuffer<float> empty (2, 0);
    for (int i = 0; i < 10; ++i)
        processBlock (*instance, empty);

    auto audio = drumLoop (2, 4410);
    // Copied before processing overwrites the audio, so that the second instance gets the same
    // input.
    const auto input = audio;
    processInBlocks (*instance, audio, 441);
    EXPECT_TRUE (allFinite (audio));

    auto fresh = createPrepared (44100.0);
    ASSERT_NE (fresh, nullptr);
    auto expected = input;
    processInBlocks (*fresh, expected, 441);
    // Exactly zero is required, unlike in the test of varied sizes, because both runs use the same
    // 441-sample blocks and so round alike.
    EXPECT_EQ (maxDifference (audio, expected), 0.0f);
}
} // namespace
