// The bundle must sound exactly like the processor it wraps: JUCE's wrapper adds nothing.

#include "HostFixture.h"
#include "ProcessorAccess.h"

using namespace belro::test;

namespace
{
struct ParameterSet
{
    const char* name;
    std::vector<std::pair<const char*, float>> values;
};

const ParameterSet parameterSets[] {
    { "defaults", {} },
    { "single band punch into the limiter",
      { { "transSingle", 1.0f }, { "lenSingle", -0.6f }, { "inputGain", 6.0f }, { "clipMode", 0.0f }, { "threshold", -6.0f } } },
    { "multi band with every stage on",
      { { "bandMode", 0.0f }, { "transBand1", 0.8f }, { "lenBand1", 0.3f }, { "transBand2", -0.4f }, { "lenBand2", -0.5f }, { "transBand3", 0.4f }, { "lenBand3", 0.6f }, { "xoverLow", 200.0f }, { "xoverHigh", 3000.0f }, { "air", 60.0f }, { "presence", 40.0f }, { "nyc", 0.3f }, { "mix", 0.7f }, { "outputGain", -3.0f }, { "threshold", -3.0f } } },
    { "solo and mute", { { "bandMode", 0.0f }, { "soloBand2", 1.0f }, { "soloBand3", 1.0f }, { "muteBand3", 1.0f }, { "lenBand2", 1.0f } } },
};

void PrintTo (const ParameterSet& set, std::ostream* os)
{
    *os << set.name;
}

class BundleRender : public HostTest, public ::testing::WithParamInterface<ParameterSet>
{
};

TEST_P (BundleRender, bundleGivesTheSameSamplesAsTheProcessorLinkedDirectly)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    const auto input = drumLoop (2, 88200);

    BelroAudioProcessor direct;
    for (const auto& [id, value] : GetParam().values)
        setParameter (direct, id, value);
    direct.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    direct.prepareToPlay (sampleRate, blockSize);
    auto expected = input;
    processInBlocks (direct, expected, blockSize);

    ParameterUnits units;
    auto hosted = bundle.createInstance (sampleRate, blockSize);
    ASSERT_NE (hosted, nullptr);
    for (const auto& [id, value] : GetParam().values)
        units.set (*hosted, id, value);
    ASSERT_TRUE (prepare (*hosted, sampleRate, blockSize));
    auto actual = input;
    processInBlocks (*hosted, actual, blockSize);

    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
    EXPECT_EQ (maxDifference (actual, expected), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (ParameterSets, BundleRender, ::testing::ValuesIn (parameterSets), [] (const auto& info)
                          { return juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz ").replaceCharacter (' ', '_').toStdString(); });
} // namespace
