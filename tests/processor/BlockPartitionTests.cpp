// The drum material first: it must see JUCE's own jmin before juce_dsp declares its SIMD forms.
#include "dsp/DrumMaterial.h"

#include "ProcessorAccess.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>

using belro::test::setParameter;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double seconds = 8.0;
constexpr int largestBlock = 2048;

struct Case
{
    const char* name;
    std::map<juce::String, float> settings;
    // Parameters a host automates, one new value each in about half the blocks; empty for none.
    std::vector<const char*> automated;
    std::uint64_t renderHash;
};

const std::vector<const char*> continuous { "threshold", "xoverLow", "xoverHigh", "air", "presence", "inputGain", "outputGain", "mix", "nyc", "transSingle", "lenSingle", "transBand1", "transBand2", "transBand3", "lenBand1", "lenBand2", "lenBand3" };
const std::vector<const char*> switches { "bandMode", "clipMode", "bypass", "soloBand1", "soloBand2", "soloBand3", "muteBand1", "muteBand2", "muteBand3", "threshold", "air", "presence", "nyc" };

const std::map<juce::String, float> singleStrong { { "transSingle", 1.0f }, { "lenSingle", -0.8f }, { "threshold", -6.0f } };
// The shelves off, so the shaper hands out its gains without them.
const std::map<juce::String, float> singleToneOff { { "transSingle", 1.0f }, { "lenSingle", -0.8f }, { "threshold", -6.0f }, { "air", 0.0f }, { "presence", 0.0f } };
const std::map<juce::String, float> singleLimiter { { "transSingle", 0.8f }, { "lenSingle", 0.5f }, { "clipMode", 0.0f }, { "threshold", -9.0f }, { "nyc", 0.2f }, { "air", 40.0f }, { "mix", 0.7f } };
const std::map<juce::String, float> multiLimiter { { "bandMode", 0.0f }, { "transBand1", 0.7f }, { "transBand2", -0.5f }, { "transBand3", 0.9f }, { "lenBand1", 0.6f }, { "lenBand2", 0.4f }, { "lenBand3", -0.7f }, { "nyc", 0.3f }, { "air", 60.0f }, { "presence", 40.0f }, { "clipMode", 0.0f }, { "threshold", -12.0f } };
const std::map<juce::String, float> multiClipper { { "bandMode", 0.0f }, { "transBand1", 1.0f }, { "transBand2", 1.0f }, { "transBand3", -1.0f }, { "lenBand1", -1.0f }, { "lenBand2", 1.0f }, { "lenBand3", 1.0f }, { "nyc", 0.5f }, { "air", 100.0f }, { "presence", 100.0f }, { "threshold", -3.0f } };
const std::map<juce::String, float> multiSolo { { "bandMode", 0.0f }, { "transBand1", 0.5f }, { "lenBand3", 0.5f }, { "soloBand1", 1.0f }, { "soloBand3", 1.0f }, { "muteBand3", 1.0f }, { "xoverLow", 150.0f }, { "xoverHigh", 3000.0f } };

// The hashes are those of the renders before the per-block work was made proportional to what
// changed (rendered again once the gain law's exact targets moved to double precision and the
// bypasses began to restart the stages, and the two automated multi-band ones once a high
// crossover above 0.45 fs, which their automation reaches, was no longer held there; the
// shelves-off case was added later, rendered by the build before it): the block loop, the
// parameter reading and the coefficient updates may be reorganised, but not one bit of the output
// may move.
const Case cases[] {
    { "singleBandDefaults", {}, {}, 0xd809d51400427019ull },
    { "singleBandStrong", singleStrong, {}, 0x99279d62762cfde4ull },
    { "singleBandToneOff", singleToneOff, {}, 0x0f686e421ed34239ull },
    { "singleBandLimiter", singleLimiter, {}, 0x4877e8dd491b54a8ull },
    { "multiBandLimiter", multiLimiter, {}, 0xbe529f23a2e9b30dull },
    { "multiBandSoftClipper", multiClipper, {}, 0xcbab5c4c9e34e766ull },
    { "multiBandSoloAndMute", multiSolo, {}, 0xce9fb255e65ca54bull },
    { "bypassed", { { "bypass", 0.0f } }, {}, 0x13ddded4e828e92aull },
    { "singleBandDefaultsAutomated", {}, continuous, 0x8e95c6b37e5e957dull },
    { "singleBandStrongAutomated", singleStrong, continuous, 0x715fb3992f6efedbull },
    { "singleBandLimiterAutomated", singleLimiter, continuous, 0xf595fbc26ed823a0ull },
    { "multiBandLimiterAutomated", multiLimiter, continuous, 0x1231f06443684fd8ull },
    { "multiBandSoftClipperAutomated", multiClipper, continuous, 0x5255ab113ea0fde3ull },
    { "multiBandSoloAndMuteAutomated", multiSolo, continuous, 0x707ebd83ee33a63dull },
    { "switchesAutomated", multiLimiter, switches, 0x6a38878b6c81c038ull },
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

/** Renders the drum material in blocks of random length, 1 ... 2048 frames, the automated
    parameters moving as a host's automation would move them: just before a block. */
class PartitionedRender
{
public:
    PartitionedRender (const Case& c, int seed) : testCase (c), random (seed)
    {
        for (const auto& [id, value] : c.settings)
            setParameter (processor, id, value);
        processor.setPlayConfigDetails (2, 2, sampleRate, largestBlock);
        processor.prepareToPlay (sampleRate, largestBlock);
    }

    /** The next block of the output; false once the material is through. */
    bool next (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& block)
    {
        if (position >= input.getNumSamples())
            return false;

        const int size = juce::jmin (1 + random.nextInt (largestBlock), input.getNumSamples() - position);
        for (const char* id : testCase.automated)
            if (random.nextBool())
                processor.apvts.getParameter (id)->setValueNotifyingHost (random.nextFloat());

        if (beforeEachBlock != nullptr)
            beforeEachBlock();

        block.setSize (2, size, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, position, size);
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        position += size;
        return true;
    }

    BelroAudioProcessor processor;
    std::function<void()> beforeEachBlock;

private:
    const Case& testCase;
    juce::Random random;
    int position = 0;
};

// 64-bit FNV-1a over the bits of every sample.
std::uint64_t hashSamples (std::uint64_t hash, const juce::AudioBuffer<float>& block)
{
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            const float sample = block.getSample (ch, i);
            std::memcpy (&bits, &sample, sizeof (bits));
            hash = (hash ^ bits) * 0x100000001b3ull;
        }
    return hash;
}

class BlockPartition : public ::testing::TestWithParam<Case>
{
protected:
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::AudioBuffer<float> input = belro::test::makeDrumMaterial (seconds, sampleRate);
};

TEST_P (BlockPartition, rendersTheDrumsBitForBitAsBefore)
{
    PartitionedRender render (GetParam(), juce::String (GetParam().name).hashCode());
    juce::AudioBuffer<float> block (2, largestBlock);
    std::uint64_t hash = 0xcbf29ce484222325ull;
    while (render.next (input, block))
        hash = hashSamples (hash, block);

    EXPECT_EQ (hash, GetParam().renderHash) << "render hash " << juce::String::toHexString ((juce::int64) hash);
}

TEST_P (BlockPartition, recomputingEveryCoefficientInEveryBlockChangesNoBit)
{
    const int seed = juce::String (GetParam().name).hashCode();
    PartitionedRender cached (GetParam(), seed), recomputed (GetParam(), seed);
    recomputed.beforeEachBlock = [&]
    { BelroProcessorTestAccess::forgetCoefficientInputs (recomputed.processor); };

    juce::AudioBuffer<float> a (2, largestBlock), b (2, largestBlock);
    int differing = 0, blocks = 0;
    while (cached.next (input, a))
    {
        ASSERT_TRUE (recomputed.next (input, b));
        ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
        ++blocks;
        for (int ch = 0; ch < 2; ++ch)
            differing += std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0 ? 1 : 0;
    }

    EXPECT_GT (blocks, 100);
    EXPECT_EQ (differing, 0) << "channel blocks that differ";
}

INSTANTIATE_TEST_SUITE_P (EveryMode, BlockPartition, ::testing::ValuesIn (cases), [] (const auto& info)
                          { return std::string (info.param.name); });
} // namespace
