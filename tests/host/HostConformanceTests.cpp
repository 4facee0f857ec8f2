// The bundle under the conditions real hosts create: any rate and block size, re-preparation,
// automation of everything, preset changes and state calls during playback, repeated creation.

#include "HostFixture.h"
#include "ParameterSets.h"
#include "presets/FactoryBank.h"
#include "presets/PresetManager.h"

#include <chrono>

using namespace belro::test;

namespace
{
using Values = std::vector<std::pair<const char*, float>>;

// Used to move the parameters away from everyStageOn, so that a later restore has something to
// undo.
const Values singleBandSquash { { "transSingle", 1.0f }, { "lenSingle", -1.0f }, { "clipMode", 1.0f }, { "threshold", -4.0f } };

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

// Five milliseconds in samples, rounded down: 44100 Hz gives 220.5, so 220; 96000 Hz gives 480.
// The product is computed in float.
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
            EXPECT_EQ (awaitLatency (*instance, lookaheadLatency (rate)), lookaheadLatency (rate));

            // One-sample blocks need a processBlock call per sample, so that case uses at most a
            // quarter of the audio: 2048 samples instead of 8192.
            auto audio = drumLoop (channels, blockSize == 1 ? 2048 : 8192);
            processInBlocks (*instance, audio, blockSize);
            EXPECT_TRUE (allFinite (audio));
            EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.001f);
        }
    }
}

// The cast to int drops the decimal point, which a test name may not contain: 44100.0 becomes
// "44100Hz".
INSTANTIATE_TEST_SUITE_P (SampleRates, AnyRate, ::testing::Values (44100.0, 48000.0, 88200.0, 96000.0, 192000.0), [] (const auto& info)
                          { return std::to_string ((int) info.param) + "Hz"; });

TEST_F (HostConformance, varyingBlockSizesGiveFiniteOutput)
{
    auto instance = createPrepared (48000.0, 4096);
    ASSERT_NE (instance, nullptr);
    apply (*instance, everyStageOn);

    juce::Random random (7);
    auto audio = drumLoop();
    // nextInt (4097) yields 0 to 4096, so empty blocks can occur as well and no block exceeds the
    // size the instance was prepared for. An empty block leaves the position in processInBlocks
    // unchanged, and the next draw goes on from there.
    processInBlocks (*instance, audio, [&]
                     { return random.nextInt (4097); });
    EXPECT_TRUE (allFinite (audio));
}

TEST_F (HostConformance, preparingAgainWithOtherSettingsMidStreamKeepsItWorking)
{
    auto instance = createPrepared (44100.0, 512, 2);
    ASSERT_NE (instance, nullptr);
    apply (*instance, everyStageOn);

    // The steps change rate, block size and channel count, some with releaseResources first and
    // some without, and the last returns to the initial configuration.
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
        // The expected latency moves with each rate, from 480 samples at 96000 Hz to 240, 960 and
        // finally 220, so a value left over from the previous step fails.
        EXPECT_EQ (awaitLatency (*instance, lookaheadLatency (step.rate)), lookaheadLatency (step.rate));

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
    // The block size callback serves as a hook: processInBlocks calls it before each block, so the
    // parameters get new random values and the callback then returns the fixed size of 256.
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
    // A peak of 64 is about 36 dB above full scale, so this catches runaway levels, not ordinary
    // overshoot.
    EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), sanePeak);
}

TEST_F (HostConformance, factoryPresetChangesWhileProcessingTakeEffectAndStayFinite)
{
    constexpr int blocksPerPreset = 8;
    const auto& names = units.getFactoryPresetNames();
    ASSERT_GT (names.size(), 1);
    // The presets are read out first because factoryPreset loads each one into the reference
    // processor. The playback loop below then only writes plain values.
    std::vector<std::vector<float>> presets;
    for (const auto& name : names)
        presets.push_back (units.factoryPreset (name));

    auto instance = createPrepared (48000.0, 480);
    ASSERT_NE (instance, nullptr);
    juce::AudioBuffer<float> block (2, 480);
    const auto loop = drumLoop();
    int position = 0;

    for (size_t preset = 0; preset < presets.size(); ++preset)
    {
        SCOPED_TRACE (names[(int) preset]);
        ParameterUnits::setAll (*instance, presets[preset]);
        // The position runs on across presets, so the audio continues without a restart at each
        // change. Eight blocks of 480 samples at 48000 Hz give each preset 80 ms.
        for (int b = 0; b < blocksPerPreset; ++b, position = (position + 480) % (loop.getNumSamples() - 480))
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, loop, ch, position, 480);
            processBlock (*instance, block);
            ASSERT_TRUE (allFinite (block));
        }

        for (size_t i = 0; i < presets[preset].size(); ++i)
            EXPECT_NEAR (instance->getParameters()[(int) i]->getValue(), presets[preset][i], 1.0e-6f) << units.get ((int) i).getParameterID();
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

    apply (*instance, singleBandSquash);
    processInBlocks (*instance, second, 512);
    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (pumpMessages());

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
    ASSERT_TRUE (pumpMessages());
    juce::MemoryBlock chunk;
    original->getStateInformation (chunk);

    auto copy = bundle.createInstance (44100.0, 512);
    ASSERT_NE (copy, nullptr);
    copy->setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (pumpMessages());

    ASSERT_TRUE (prepare (*original, 44100.0, 512));
    ASSERT_TRUE (prepare (*copy, 44100.0, 512));
    auto fromOriginal = drumLoop();
    auto fromCopy = fromOriginal;
    processInBlocks (*original, fromOriginal, 512);
    processInBlocks (*copy, fromCopy, 512);

    EXPECT_GT (fromOriginal.getMagnitude (0, fromOriginal.getNumSamples()), 0.01f);
    EXPECT_EQ (maxDifference (fromCopy, fromOriginal), 0.0f);
}

// Only the preset root: fontconfig and the window system create their caches elsewhere in the
// home at their own pace, which says nothing about the preset manager.
juce::StringArray presetFolderListing()
{
    const auto root = belro::getPresetRoot();
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (root));
    // Directory iteration has no guaranteed order, so the names are sorted to make two listings
    // comparable.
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
    // Listed only after one instance has come and gone, so files written on first use are already
    // in it. An empty listing is rejected, since two empty ones would match and prove nothing.
    const auto folders = presetFolderListing();
    ASSERT_FALSE (folders.isEmpty());
    const auto factoryFiles = belro::getFactoryFolder().findChildFiles (juce::File::findFiles, false, "*.blro");
    EXPECT_EQ (factoryFiles.size(), (int) belro::getEmbeddedFactoryPresets().size());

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

    EXPECT_EQ (presetFolderListing(), folders);
    // The limit applies to the average, so one slow cycle can pass; 100 cycles may take just under
    // 25 seconds in total. Loading the drum loop and rendering it count towards the time.
    EXPECT_LT (elapsed.count() / cycles, maxAverageMilliseconds);
    RecordProperty ("averageCycleMilliseconds", juce::String (elapsed.count() / cycles, 2).toStdString());
}
} // namespace
