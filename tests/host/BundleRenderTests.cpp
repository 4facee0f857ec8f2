// The bundle must sound exactly like the processor it wraps: JUCE's wrapper adds nothing.

#include "HostFixture.h"
#include "ParameterSets.h"
#include "ProcessorAccess.h"

using namespace belro::test;

namespace
{
class BundleRender : public HostTest, public ::testing::WithParamInterface<ParameterSet>
{
};

// Both paths set the parameters before preparing and render the same input in the same 512-sample
// blocks, so the wrapper is the only difference left.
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

    // Two silent buffers would also match exactly, so the level is checked first.
    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
    EXPECT_EQ (maxDifference (actual, expected), 0.0f);
}

// GoogleTest accepts only letters, digits and underscores in a test name. Capitals and digits are
// dropped before spaces turn into underscores: "Soft clip 2" gives "oft_clip_". Names that differ
// only in dropped characters would collide.
INSTANTIATE_TEST_SUITE_P (ParameterSets, BundleRender, ::testing::ValuesIn (parameterSets), [] (const auto& info)
                          { return juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz ").replaceCharacter (' ', '_').toStdString(); });
} // namespace
