// The host's get/set state goes through the VST3 component and controller of the bundle.

#include "HostFixture.h"

using namespace belro::test;

namespace
{
class BundleState : public HostTest
{
protected:
    ParameterUnits units;

    // Takes values in real units, which units.set converts to the host's 0 to 1 range. With
    // several parameters changed at once, a restore that only brought back defaults would be
    // noticed.
    void setSeveral (juce::AudioPluginInstance& instance)
    {
        units.set (instance, "threshold", -17.5f);
        units.set (instance, "xoverLow", 320.0f);
        units.set (instance, "xoverHigh", 4100.0f);
        units.set (instance, "bandMode", 0.0f);
        units.set (instance, "transBand2", -0.35f);
        units.set (instance, "offParam2", 1.0f);
        units.set (instance, "mix", 0.42f);
        units.set (instance, "bypass", 0.0f);
    }
};

juce::MemoryBlock hostState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

TEST_F (BundleState, hostStateRestoresEveryParameterInAnotherInstance)
{
    auto source = createPrepared();
    ASSERT_NE (source, nullptr);
    setSeveral (*source);
    ASSERT_TRUE (pumpMessages());
    const auto state = hostState (*source);

    auto target = createPrepared();
    ASSERT_NE (target, nullptr);
    target->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (pumpMessages());

    const auto& from = source->getParameters();
    const auto& to = target->getParameters();
    ASSERT_EQ (from.size(), to.size());
    for (int i = 0; i < from.size(); ++i)
    {
        EXPECT_FLOAT_EQ (to[i]->getValue(), from[i]->getValue()) << from[i]->getName (100);
        EXPECT_EQ (to[i]->getCurrentValueAsText(), from[i]->getCurrentValueAsText()) << from[i]->getName (100);
    }
    EXPECT_EQ (to[units.indexOf ("xoverLow")]->getCurrentValueAsText(), "320.0");
    EXPECT_EQ (to[units.indexOf ("threshold")]->getCurrentValueAsText(), "-17.50 dB");
}

TEST_F (BundleState, componentStateCarriesTheProcessorChunkAtTheCurrentSchema)
{
    auto instance = createPrepared();
    ASSERT_NE (instance, nullptr);
    setSeveral (*instance);
    ASSERT_TRUE (pumpMessages());
    const auto state = hostState (*instance);

    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    juce::MemoryBlock chunk;
    ASSERT_TRUE (chunk.fromBase64Encoding (component->getAllSubText()));
    auto params = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (params, nullptr);
    EXPECT_EQ (params->getTagName(), "PARAMS");
    EXPECT_EQ (params->getIntAttribute ("belroStateSchema"), 2);

    int children = 0;
    for (auto* param : params->getChildWithTagNameIterator ("PARAM"))
    {
        ++children;
        if (param->getStringAttribute ("id") == "xoverLow")
            EXPECT_FLOAT_EQ ((float) param->getDoubleAttribute ("value"), 320.0f);
    }
    EXPECT_EQ (children, 29);
}

TEST_F (BundleState, hostBypassTravelsWithTheState)
{
    auto source = createPrepared();
    ASSERT_NE (source, nullptr);
    source->getBypassParameter()->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (pumpMessages());
    const auto state = hostState (*source);

    auto target = createPrepared();
    ASSERT_NE (target, nullptr);
    target->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (pumpMessages());
    EXPECT_EQ (target->getBypassParameter()->getValue(), 1.0f);
}

TEST_F (BundleState, unreadableHostStateLeavesTheInstanceAsItWas)
{
    auto instance = createPrepared();
    ASSERT_NE (instance, nullptr);
    setSeveral (*instance);
    ASSERT_TRUE (pumpMessages());
    const auto before = hostState (*instance);

    const char garbage[] = "not a state at all";
    instance->setStateInformation (garbage, (int) sizeof (garbage));
    ASSERT_TRUE (pumpMessages());

    EXPECT_EQ (hostState (*instance), before);
}
} // namespace
