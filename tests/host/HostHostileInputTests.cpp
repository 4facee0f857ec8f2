// Hostile and unusual input through the built bundle, as a DAW would pass it on from a project
// file or from a user's typing.

#include "HostFixture.h"

#include <string>

using namespace belro::test;

namespace
{
// A project's state for the plug-in as JUCE's hosting keeps it: the component's chunk, here one
// holding the given XML text, in base64 inside the host's own XML wrapper.
juce::MemoryBlock hostStateHolding (const std::string& text)
{
    juce::MemoryOutputStream chunk;
    chunk.writeInt (0x21324356);
    chunk.writeInt ((int) text.size());
    chunk.write (text.data(), text.size());
    chunk.writeByte (0);

    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (chunk.getMemoryBlock().toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (state, result);
    return result;
}

std::string deeplyNested (int depth)
{
    std::string text ("<PARAMS belroStateSchema=\"2\">");
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</PARAMS>";
}

class HostileInput : public HostTest
{
protected:
    ParameterUnits units;

    std::vector<float> values (juce::AudioPluginInstance& instance) const
    {
        std::vector<float> result;
        for (auto* p : instance.getParameters())
            result.push_back (p->getValue());
        return result;
    }
};

TEST_F (HostileInput, projectChunksThatWouldCrashTheXmlReaderChangeNothing)
{
    auto instance = createPrepared (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    units.set (*instance, "mix", 0.3f);
    ASSERT_TRUE (pumpMessages());
    const auto before = values (*instance);

    for (const auto& text : { std::string (R"(<!DOCTYPE PARAMS [<!ENTITY a "&&a;">]><PARAMS v="&a;"/>)"), deeplyNested (3000), deeplyNested (100000) })
    {
        const auto chunk = hostStateHolding (text);
        instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
        ASSERT_TRUE (pumpMessages());
        EXPECT_EQ (values (*instance), before);
    }

    auto audio = drumLoop (2, 48000);
    processInBlocks (*instance, audio, 512);
    EXPECT_TRUE (allFinite (audio));
}

TEST_F (HostileInput, typingNanIntoAContinuousParameterLeavesItsValueAndTheOutputFinite)
{
    auto instance = createPrepared (48000.0, 512);
    ASSERT_NE (instance, nullptr);

    // The plug-in's own parameters; JUCE's hosting adds the host's bypass after them.
    for (int i = 0; i < units.getNumParameters(); ++i)
    {
        // Choices and switches read text as names or words, never as a number.
        if (units.get (i).isDiscrete())
            continue;

        auto* parameter = instance->getParameters()[i];
        const float before = parameter->getValue();
        for (const char* text : { "nan", "NaN", "-nan" })
        {
            const float typed = parameter->getValueForText (text);
            EXPECT_FALSE (std::isnan (typed)) << parameter->getName (100) << " " << text;
            parameter->setValueNotifyingHost (typed);
        }
        EXPECT_EQ (parameter->getValue(), before) << parameter->getName (100);
    }

    auto audio = drumLoop (2, 48000);
    processInBlocks (*instance, audio, 512);
    EXPECT_TRUE (allFinite (audio));
    EXPECT_GT (audio.getMagnitude (0, audio.getNumSamples()), 0.01f);
}

TEST_F (HostileInput, minusInfinityTypedIntoAGainGivesItsMinimum)
{
    auto instance = createPrepared (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    auto* gain = instance->getParameters()[units.indexOf ("outputGain")];
    EXPECT_EQ (gain->getValueForText ("-inf"), 0.0f);
    EXPECT_EQ (gain->getValueForText ("-6"), units.normalised ("outputGain", -6.0f));
}

class ExactRestoreThroughTheBundle : public HostileInput, public ::testing::WithParamInterface<int>
{
};

// As a validator tries it: random normalised values, off the step grid for switches too, saved,
// replaced by others, restored and read back.
TEST_P (ExactRestoreThroughTheBundle, everyParameterReadsBackWhatTheStateHolds)
{
    auto instance = createPrepared (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    juce::Random random (GetParam());
    auto& parameters = instance->getParameters();

    for (auto* p : parameters)
        p->setValueNotifyingHost (random.nextFloat());
    ASSERT_TRUE (pumpMessages());
    juce::MemoryBlock chunk;
    instance->getStateInformation (chunk);

    std::vector<float> expected;
    for (int i = 0; i < units.getNumParameters(); ++i)
    {
        const auto& own = units.get (i);
        expected.push_back (own.convertTo0to1 (own.convertFrom0to1 (parameters[i]->getValue())));
    }

    for (auto* p : parameters)
        p->setValueNotifyingHost (random.nextFloat());
    ASSERT_TRUE (pumpMessages());
    instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (pumpMessages());

    for (int i = 0; i < units.getNumParameters(); ++i)
        EXPECT_FLOAT_EQ (parameters[i]->getValue(), expected[(size_t) i]) << parameters[i]->getName (100);
}

INSTANTIATE_TEST_SUITE_P (Seeds, ExactRestoreThroughTheBundle, ::testing::Values (3, 11, 2027, 31337));
} // namespace
