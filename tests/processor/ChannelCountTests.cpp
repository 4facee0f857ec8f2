#include "ProcessorAccess.h"
#include "TestHome.h"
#include "TestNoise.h"

#include <gtest/gtest.h>

#include <map>

using belro::test::setParameter;

namespace
{
enum class Bypass
{
    none,
    own,
    host
};

/** One way through the pipeline: its settings, whether the input gain keeps moving (so the
    input pass cannot take the block in place), which bypass is engaged in every third block,
    and the block size (16 and 32 frames take the short-block paths; 700 is more than prepared). */
struct Path
{
    const char* name;
    std::map<juce::String, float> settings;
    bool movingInputGain;
    Bypass bypass;
    int blockSize;
};

const std::map<juce::String, float> singleClipper { { "transSingle", 1.0f }, { "lenSingle", -0.8f }, { "threshold", -6.0f } };
const std::map<juce::String, float> singleLimiter { { "transSingle", 0.8f }, { "clipMode", 0.0f }, { "threshold", -9.0f }, { "nyc", 0.2f }, { "air", 40.0f }, { "mix", 0.7f } };
const std::map<juce::String, float> multiLimiter { { "bandMode", 0.0f }, { "transBand1", 0.7f }, { "lenBand3", -0.7f }, { "nyc", 0.3f }, { "presence", 40.0f }, { "clipMode", 0.0f }, { "threshold", -12.0f } };
const std::map<juce::String, float> multiClipper { { "bandMode", 0.0f }, { "transBand2", 1.0f }, { "lenBand1", -1.0f }, { "air", 100.0f }, { "threshold", -3.0f } };

const Path paths[] {
    { "singleClipperSteadyShort", singleClipper, false, Bypass::none, 16 },
    { "singleClipperMovingShort", singleClipper, true, Bypass::none, 16 },
    { "singleClipperMovingLong", singleClipper, true, Bypass::none, 700 },
    { "singleLimiterSteady", singleLimiter, false, Bypass::none, 512 },
    { "singleLimiterMovingShort", singleLimiter, true, Bypass::none, 32 },
    { "multiLimiterSteadyShort", multiLimiter, false, Bypass::none, 16 },
    { "multiLimiterMoving", multiLimiter, true, Bypass::none, 512 },
    { "multiClipperSteady", multiClipper, false, Bypass::none, 512 },
    { "multiClipperMovingShort", multiClipper, true, Bypass::none, 32 },
    { "ownBypassMovingShort", singleClipper, true, Bypass::own, 16 },
    { "ownBypassSteady", multiLimiter, false, Bypass::own, 512 },
    { "hostBypassMovingShort", singleClipper, true, Bypass::host, 16 },
    { "hostBypassMoving", multiClipper, true, Bypass::host, 512 },
};

struct Layout
{
    int prepared;
    int delivered;
};

const Layout layouts[] { { 1, 2 }, { 2, 1 }, { 2, 3 }, { 2, 8 } };

using belro::test::noise;

/** A processor prepared for some channels and fed blocks of some channels along one path. */
class PathRun
{
public:
    PathRun (const Path& p, int preparedChannels) : path (p)
    {
        for (const auto& [id, value] : path.settings)
            setParameter (processor, id, value);
        processor.setPlayConfigDetails (preparedChannels, preparedChannels, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    void process (juce::AudioBuffer<float>& block, int index)
    {
        if (path.movingInputGain)
            setParameter (processor, "inputGain", index % 2 == 0 ? -6.0f : 3.0f);
        const bool bypassed = path.bypass != Bypass::none && index % 3 == 2;
        if (path.bypass == Bypass::own)
            setParameter (processor, "bypass", bypassed ? 0.0f : 1.0f);

        juce::MidiBuffer midi;
        if (bypassed && path.bypass == Bypass::host)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
    }

    belro::test::ScopedTemporaryHome home;
    BelroAudioProcessor processor;

private:
    const Path& path;
};

class ChannelCount : public ::testing::TestWithParam<Path>
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

// A host may hand over more or fewer channels than the layout it prepared: the prepared channels
// sound exactly as a processor prepared for the channels it is given, and any beyond the prepared
// ones come out silent, on every path through the stages.
TEST_P (ChannelCount, channelsBeyondThePreparedLayoutAreSilentAndTheOthersSoundAsPrepared)
{
    const Path& path = GetParam();
    for (const auto& layout : layouts)
    {
        const int common = juce::jmin (layout.prepared, layout.delivered);
        PathRun run (path, layout.prepared), reference (path, common);
        const int numBlocks = 3000 / path.blockSize + 4;
        const auto input = noise (layout.delivered, numBlocks * path.blockSize, 0.8f, layout.delivered);

        for (int index = 0; index < numBlocks; ++index)
        {
            const int start = index * path.blockSize;
            juce::AudioBuffer<float> block (layout.delivered, path.blockSize), expected (common, path.blockSize);
            for (int ch = 0; ch < layout.delivered; ++ch)
                block.copyFrom (ch, 0, input, ch, start, path.blockSize);
            for (int ch = 0; ch < common; ++ch)
                expected.copyFrom (ch, 0, input, ch, start, path.blockSize);

            run.process (block, index);
            reference.process (expected, index);

            const auto where = [&]
            { return testing::Message() << layout.prepared << " prepared, " << layout.delivered << " delivered, block " << index; };
            for (int ch = 0; ch < common; ++ch)
                for (int i = 0; i < path.blockSize; ++i)
                    ASSERT_EQ (block.getSample (ch, i), expected.getSample (ch, i)) << where() << ", channel " << ch << ", sample " << i;
            for (int ch = common; ch < layout.delivered; ++ch)
                ASSERT_EQ (block.getMagnitude (ch, 0, path.blockSize), 0.0f) << where() << ", channel " << ch;
            ASSERT_EQ (run.processor.outputPeak.load(), reference.processor.outputPeak.load()) << where();
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryPath, ChannelCount, ::testing::ValuesIn (paths), [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace
