// The bundle under the conditions real hosts create: any rate and block size, re-preparation,
// automation of everything, preset changes and state calls during playback, repeated creation.

#include "HostFixture.h"

#include <chrono>

using namespace belro::test;

namespace
{
using Values = std::vector<std::pair<const char*, float>>;

// Settings that run every stage of the signal path.
const Values everyStageOn {
    { "bandMode", 0.0f },
    { "transBand1", 0.9f },
    { "lenBand1", -0.4f },
    { "transBand2", 0.5f },
    { "lenBand2", 0.7f },
    { "transBand3", -0.6f },
    { "lenBand3", 0.2f },
    { "xoverLow", 180.0f },
    { "xoverHigh", 5000.0f },
    { "air", 80.0f },
    { "presence", 50.0f },
    { "nyc", 0.4f },
    { "mix", 0.8f },
    { "inputGain", 4.0f },
    { "clipMode", 0.0f },
    { "threshold", -9.0f },
};

// Whole parameter sets switched in at once, as a preset load does.
const Values presetLike[] {
    { { "transSingle", 1.0f }, { "lenSingle", -1.0f }, { "clipMode", 1.0f }, { "threshold", -4.0f } },
    everyStageOn,
    { { "bandMode", 0.0f }, { "soloBand1", 1.0f }, { "transBand1", 1.0f }, { "nyc", 0.5f }, { "outputGain", -6.0f } },
    { { "bandMode", 1.0f }, { "soloBand1", 0.0f }, { "mix", 0.3f }, { "air", 100.0f }, { "bypass", 0.0f } },
    { { "bypass", 1.0f }, { "transSingle", -0.7f }, { "inputGain", -20.0f }, { "outputGain", 12.0f } },
};

class HostConformance : public HostTest
{
protected:
    ParameterUnits units;

    void apply (juce::AudioPluginInstance& instance, const Values& values)
    {
        for (const auto& [id, value] : values)
            units.set (instance, id, value);
    }
};

int lookaheadLatency (double sampleRate)
{
    return (int) std::floor (0.005f * (float) sampleRate);
}

class AnyRate : public HostConformance, public ::testing::WithParamInterface<double>
{
};

TEST_P (AnyRate, everyBlockSizeMonoAndStereoGiveFiniteOutputAndTheLookaheadLatency)
{
    const double rate = GetParam();
    for (int channels : { 1, 2 })
    {
        for (int blockSize : { 1, 7, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (channels) + " channel(s), block " + juce::String (blockSize));
            auto instance = bundle.createInstance (rate, blockSize);
            ASSERT_NE (instance, nullptr);
            apply (*instance, everyStageOn);
            ASSERT_TRUE (prepare (*instance, rate, blockSize, channels));
            EXPECT_EQ (instance->getLatencySamples(), lookaheadLatency (rate));

            auto audio = drumLoop (channels, blockSize == 1 ? 2048 : 8192);
            processInBlocks (*instance, audio, blockSize);
            EXPECT_TRUE (allFinite (audio));
            EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.001f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (SampleRates, AnyRate, ::testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 192000.0), [] (const auto& info)
                          { return std::to_string ((int) info.param) + "Hz"; });

TEST_F (HostConformance, varyingBlockSizesGiveFiniteOutput)
{
    auto instance = createPrepared (48000.0, 4096);
    ASSERT_NE (instance, nullptr);
    apply (*instance, everyStageOn);

    juce::Random random (7);
    auto audio = drumLoop();
    processInBlocks (*instance, audio, [&]
                     { return random.nextInt (4097); });
    EXPECT_TRUE (allFinite (audio));
}

TEST_F (HostConformance, preparingAgainWithOtherSettingsMidStreamKeepsItWorking)
{
    auto instance = createPrepared (44100.0, 512, 2);
    ASSERT_NE (instance, nullptr);
    apply (*instance, everyStageOn);

    const struct
    {
        double rate;
        int block;
        int channels;
        bool releaseFirst;
    } steps[] { { 96000.0, 64, 2, false }, { 48000.0, 4096, 1, true }, { 192000.0, 333, 1, false }, { 44100.0, 512, 2, true } };

    auto audio = drumLoop (2, 8192);
    processInBlocks (*instance, audio, 512);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.rate);
        if (step.releaseFirst)
            instance->releaseResources();
        ASSERT_TRUE (prepare (*instance, step.rate, step.block, step.channels));
        EXPECT_EQ (instance->getLatencySamples(), lookaheadLatency (step.rate));

        auto more = drumLoop (step.channels, 8192);
        processInBlocks (*instance, more, step.block);
        EXPECT_TRUE (allFinite (more));
        EXPECT_GT (more.getMagnitude (0, more.getNumSamples()), 0.001f);
    }
}

TEST_F (HostConformance, randomAutomationOfEveryParameterEveryBlockStaysFiniteAndBounded)
{
    // Input gain, the compressor's make-up, the dry path and output gain at their maxima bound the level.
    constexpr float sanePeak = 64.0f;
    auto instance = createPrepared (44100.0, 256);
    ASSERT_NE (instance, nullptr);

    juce::Random random (29);
    auto audio = drumLoop();
    const auto& params = instance->getParameters();
    processInBlocks (*instance, audio, [&]
                     {
        for (int i = 0; i < units.getNumParameters(); ++i)
        {
            params[i]->beginChangeGesture();
            params[i]->setValueNotifyingHost (random.nextFloat());
            params[i]->endChangeGesture();
        }
        return 256; });

    EXPECT_TRUE (allFinite (audio));
    EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), sanePeak);
}

TEST_F (HostConformance, presetChangesWhileProcessingTakeEffectAndStayFinite)
{
    auto instance = createPrepared (48000.0, 480);
    ASSERT_NE (instance, nullptr);

    auto audio = drumLoop();
    int block = 0;
    processInBlocks (*instance, audio, [&]
                     {
        if (block++ % 20 == 0)
            apply (*instance, presetLike[(block / 20) % std::size (presetLike)]);
        return 480; });
    EXPECT_TRUE (allFinite (audio));

    for (const auto& values : presetLike)
    {
        apply (*instance, values);
        juce::AudioBuffer<float> one (2, 480);
        one.clear();
        processBlock (*instance, one);
        for (const auto& [id, value] : values)
            EXPECT_NEAR (instance->getParameters()[units.indexOf (id)]->getValue(), units.normalised (id, value), 1.0e-6f) << id;
    }
}

TEST_F (HostConformance, stateSavedAndRestoredMidPlaybackBringsTheSettingsBack)
{
    auto instance = createPrepared (44100.0, 512);
    ASSERT_NE (instance, nullptr);
    apply (*instance, everyStageOn);

    auto audio = drumLoop();
    const int half = audio.getNumSamples() / 2;
    juce::AudioBuffer<float> first (audio.getArrayOfWritePointers(), 2, 0, half);
    juce::AudioBuffer<float> second (audio.getArrayOfWritePointers(), 2, half, audio.getNumSamples() - half);

    processInBlocks (*instance, first, 512);
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    std::vector<float> before;
    for (auto* p : instance->getParameters())
        before.push_back (p->getValue());

    apply (*instance, presetLike[0]);
    processInBlocks (*instance, second, 512);
    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    pumpMessages();

    auto rest = drumLoop (2, 22050);
    processInBlocks (*instance, rest, 512);
    EXPECT_TRUE (allFinite (audio));
    EXPECT_TRUE (allFinite (rest));
    for (int i = 0; i < instance->getParameters().size(); ++i)
        EXPECT_FLOAT_EQ (instance->getParameters()[i]->getValue(), before[(size_t) i]) << instance->getParameters()[i]->getName (100);
}

TEST_F (HostConformance, chunkLoadedIntoANewInstanceReproducesTheOutputSampleForSample)
{
    auto original = bundle.createInstance (44100.0, 512);
    ASSERT_NE (original, nullptr);
    apply (*original, everyStageOn);
    pumpMessages();
    juce::MemoryBlock chunk;
    original->getStateInformation (chunk);

    auto copy = bundle.createInstance (44100.0, 512);
    ASSERT_NE (copy, nullptr);
    copy->setStateInformation (chunk.getData(), (int) chunk.getSize());
    pumpMessages();

    ASSERT_TRUE (prepare (*original, 44100.0, 512));
    ASSERT_TRUE (prepare (*copy, 44100.0, 512));
    auto fromOriginal = drumLoop();
    auto fromCopy = fromOriginal;
    processInBlocks (*original, fromOriginal, 512);
    processInBlocks (*copy, fromCopy, 512);

    EXPECT_GT (fromOriginal.getMagnitude (0, fromOriginal.getNumSamples()), 0.01f);
    EXPECT_EQ (maxDifference (fromCopy, fromOriginal), 0.0f);
}

juce::StringArray presetFolderListing (const juce::File& home)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (home));
    names.sort (false);
    return names;
}

TEST_F (HostConformance, hundredCreateDestroyCyclesStayCorrectAndQuick)
{
    // Generous for a sanitizer build on a loaded machine; a release build needs a few milliseconds.
    constexpr double maxAverageMilliseconds = 250.0;
    constexpr int cycles = 100;

    auto reference = drumLoop (2, 2048);
    {
        auto instance = createPrepared (48000.0, 512);
        ASSERT_NE (instance, nullptr);
        processInBlocks (*instance, reference, 512);
    }
    const auto folders = presetFolderListing (home.getFolder());

    const auto start = std::chrono::steady_clock::now();
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        auto instance = createPrepared (48000.0, 512);
        ASSERT_NE (instance, nullptr) << cycle;
        auto audio = drumLoop (2, 2048);
        processInBlocks (*instance, audio, 512);
        ASSERT_EQ (maxDifference (audio, reference), 0.0f) << cycle;
    }
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ (presetFolderListing (home.getFolder()), folders);
    EXPECT_LT (elapsed.count() / cycles, maxAverageMilliseconds);
    RecordProperty ("averageCycleMilliseconds", juce::String (elapsed.count() / cycles, 2).toStdString());
}
} // namespace
