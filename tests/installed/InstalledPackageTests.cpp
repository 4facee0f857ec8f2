// The Debian package as a user installs it: both formats found in the system folders, where
// hosts look for them, and playing alike. Run by the package stage of scripts/test.sh between
// dpkg -i and dpkg -r, so it is not among the tests ctest runs.

#include "HostFixture.h"
#include "Lv2Host.h"

using namespace belro::test;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
const juce::String systemVst3 = BELRO_VST3_BUNDLE;
const juce::String systemLv2 = BELRO_LV2_BUNDLE;

class InstalledPackage : public ::testing::Test
{
protected:
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F (InstalledPackage, vst3LoadsFromTheSystemFolderAndReportsItsLatency)
{
    HostedBundle bundle (systemVst3);
    ASSERT_TRUE (bundle.isLoaded()) << systemVst3;
    EXPECT_EQ (bundle.getDescription().name, "Belro");

    auto instance = bundle.createInstance (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (prepare (*instance, sampleRate, blockSize));
    EXPECT_EQ (awaitLatency (*instance, 220), 220);
}

// lilv searches the default LV2 path, as a DAW does; the plug-in must come from the package.
TEST_F (InstalledPackage, lv2IsFoundOnTheSystemPathAndPlaysAsTheInstalledVst3)
{
    Lv2World world;
    const LilvPlugin* plugin = world.find (BELRO_LV2_URI);
    ASSERT_NE (plugin, nullptr) << BELRO_LV2_URI;
    char* bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_plugin_get_bundle_uri (plugin)), nullptr);
    EXPECT_EQ (juce::String (bundlePath), systemLv2);
    lilv_free (bundlePath);

    HostedBundle bundle (systemVst3);
    ASSERT_TRUE (bundle.isLoaded());
    auto vst3 = bundle.createInstance (sampleRate, blockSize);
    ASSERT_NE (vst3, nullptr);
    ASSERT_TRUE (prepare (*vst3, sampleRate, blockSize));
    Lv2Instance lv2 (world, plugin, sampleRate, blockSize);
    ASSERT_TRUE (lv2.isValid());

    ParameterUnits units;
    for (const auto& [id, value] : { std::pair { "transSingle", 0.8f }, { "lenSingle", -0.5f }, { "threshold", -6.0f } })
    {
        units.set (*vst3, id, value);
        lv2.setParameter (id, value);
    }

    const auto input = drumLoop (2, 44100);
    auto expected = input;
    processInBlocks (*vst3, expected, blockSize);
    auto actual = input;
    lv2.processInBlocks (actual, blockSize);

    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
    EXPECT_EQ (maxDifference (actual, expected), 0.0f);
    EXPECT_EQ (lv2.getReportedLatency(), 220.0f);
}
} // namespace
