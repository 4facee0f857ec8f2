// The built LV2 bundle as Linux hosts load it through lilv: what they discover, and that it sounds,
// reports latency and keeps its state exactly as the VST3 bundle does.

#include "HostFixture.h"
#include "Lv2Host.h"
#include "ParameterSets.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <functional>
#include <set>

using namespace belro::test;

namespace
{
constexpr int blockSize = 512;

class Lv2Test : public HostTest
{
protected:
    Lv2World world { BELRO_LV2_BUNDLE };
    const LilvPlugin* plugin = world.find (BELRO_LV2_URI);
    ParameterUnits units;

    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_NE (plugin, nullptr) << BELRO_LV2_BUNDLE;
    }

    std::unique_ptr<Lv2Instance> createLv2 (double sampleRate = 48000.0)
    {
        auto instance = std::make_unique<Lv2Instance> (world, plugin, sampleRate, blockSize);
        EXPECT_TRUE (instance->isValid());
        return instance;
    }

    std::vector<juce::String> parameterIds() const
    {
        std::vector<juce::String> ids;
        for (int i = 0; i < units.getNumParameters(); ++i)
            ids.push_back (units.get (i).getParameterID());
        return ids;
    }

    LilvNodes* findObjects (const LilvNode* subject, const char* predicate) const
    {
        LilvNode* predicateNode = lilv_new_uri (world.get(), predicate);
        LilvNodes* found = lilv_world_find_nodes (world.get(), subject, predicateNode, nullptr);
        lilv_node_free (predicateNode);
        return found;
    }

    /** A number the plug-in's description gives a parameter, such as its minimum. */
    float parameterNumber (const LilvNode* parameter, const char* predicate) const
    {
        LilvNode* predicateNode = lilv_new_uri (world.get(), predicate);
        LilvNode* value = lilv_world_get (world.get(), parameter, predicateNode, nullptr);
        const float number = value != nullptr ? lilv_node_as_float (value) : std::numeric_limits<float>::quiet_NaN();
        lilv_node_free (value);
        lilv_node_free (predicateNode);
        return number;
    }
};

int countPorts (const LilvPlugin* plugin, LilvWorld* world, const char* kind, const char* direction)
{
    LilvNode* kindNode = lilv_new_uri (world, kind);
    LilvNode* directionNode = lilv_new_uri (world, direction);
    const int count = (int) lilv_plugin_get_num_ports_of_class (plugin, kindNode, directionNode, nullptr);
    lilv_node_free (kindNode);
    lilv_node_free (directionNode);
    return count;
}

TEST_F (Lv2Test, isDiscoveredWithItsNameMakerAndStereoAudioPorts)
{
    LilvNode* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "Belro");
    lilv_node_free (name);

    LilvNode* maker = lilv_plugin_get_author_name (plugin);
    ASSERT_NE (maker, nullptr);
    EXPECT_STREQ (lilv_node_as_string (maker), "Ostrel Works");
    lilv_node_free (maker);

    EXPECT_EQ (countPorts (plugin, world.get(), LILV_URI_AUDIO_PORT, LILV_URI_INPUT_PORT), 2);
    EXPECT_EQ (countPorts (plugin, world.get(), LILV_URI_AUDIO_PORT, LILV_URI_OUTPUT_PORT), 2);
    EXPECT_EQ (countPorts (plugin, world.get(), LV2_ATOM__AtomPort, LILV_URI_INPUT_PORT), 1);

    // Every feature it requires is one an ordinary host provides.
    const std::set<std::string> provided { LV2_URID__map, LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength };
    LilvNodes* required = lilv_plugin_get_required_features (plugin);
    LILV_FOREACH (nodes, i, required)
    EXPECT_EQ (provided.count (lilv_node_as_uri (lilv_nodes_get (required, i))), 1u) << lilv_node_as_uri (lilv_nodes_get (required, i));
    lilv_nodes_free (required);
}

// Hosts file plug-ins by class; the VST3 is listed under Fx|Dynamics.
TEST_F (Lv2Test, isFiledAsADynamicsPlugin)
{
    ASSERT_GE (lilv_world_load_resource (world.get(), lilv_plugin_get_uri (plugin)), 0);
    LilvNode* rdfType = lilv_new_uri (world.get(), LILV_NS_RDF "type");
    LilvNode* dynamics = lilv_new_uri (world.get(), LV2_CORE__DynamicsPlugin);
    EXPECT_TRUE (lilv_world_ask (world.get(), lilv_plugin_get_uri (plugin), rdfType, dynamics));
    lilv_node_free (dynamics);
    lilv_node_free (rdfType);
}

// The maker has neither a web address nor an e-mail address, so the description names none,
// rather than the description file itself.
TEST_F (Lv2Test, namesNoMakerHomepageOrEmail)
{
    LilvNode* email = lilv_plugin_get_author_email (plugin);
    EXPECT_EQ (email, nullptr) << lilv_node_as_string (email);
    lilv_node_free (email);
    LilvNode* homepage = lilv_plugin_get_author_homepage (plugin);
    EXPECT_EQ (homepage, nullptr) << lilv_node_as_string (homepage);
    lilv_node_free (homepage);
}

// The one program is a placeholder that selects nothing, so it is not offered as a host preset;
// the presets live in the editor's preset bar.
TEST_F (Lv2Test, offersNoHostPresets)
{
    LilvNode* presetClass = lilv_new_uri (world.get(), LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
    EXPECT_EQ (presets != nullptr ? lilv_nodes_size (presets) : 0u, 0u);
    lilv_nodes_free (presets);
    lilv_node_free (presetClass);
}

TEST_F (Lv2Test, reportsItsLatencyOnAnOutputPortDesignatedForIt)
{
    LilvNode* latency = lilv_new_uri (world.get(), LV2_CORE__latency);
    LilvNode* output = lilv_new_uri (world.get(), LILV_URI_OUTPUT_PORT);
    const LilvPort* port = lilv_plugin_get_port_by_designation (plugin, output, latency);
    lilv_node_free (output);
    lilv_node_free (latency);
    ASSERT_NE (port, nullptr);

    LilvNode* reports = lilv_new_uri (world.get(), LV2_CORE__reportsLatency);
    EXPECT_TRUE (lilv_port_has_property (plugin, port, reports));
    lilv_node_free (reports);
    LilvNode* controlClass = lilv_new_uri (world.get(), LILV_URI_CONTROL_PORT);
    EXPECT_TRUE (lilv_port_is_a (plugin, port, controlClass));
    lilv_node_free (controlClass);
}

// Hosts list what they can automate from patch:writable; each entry is described with its range.
TEST_F (Lv2Test, publishesEveryParameterAsAWritablePropertyWithItsRealRange)
{
    // lilv reads a plug-in's description only on demand.
    ASSERT_GE (lilv_world_load_resource (world.get(), lilv_plugin_get_uri (plugin)), 0);
    LilvNodes* writable = findObjects (lilv_plugin_get_uri (plugin), LV2_PATCH__writable);
    std::set<std::string> published;
    LILV_FOREACH (nodes, i, writable)
    published.insert (lilv_node_as_uri (lilv_nodes_get (writable, i)));
    lilv_nodes_free (writable);

    const auto ids = parameterIds();
    ASSERT_EQ (ids.size(), 29u);
    EXPECT_EQ (published.size(), ids.size());

    LilvNode* parameterClass = lilv_new_uri (world.get(), LV2_CORE_PREFIX "Parameter");
    LilvNode* rdfType = lilv_new_uri (world.get(), LILV_NS_RDF "type");
    for (int index = 0; index < (int) ids.size(); ++index)
    {
        const auto uri = juce::String (BELRO_LV2_URI) + ":" + ids[(size_t) index];
        EXPECT_EQ (published.count (uri.toStdString()), 1u) << uri;

        LilvNode* parameter = lilv_new_uri (world.get(), uri.toRawUTF8());
        EXPECT_TRUE (lilv_world_ask (world.get(), parameter, rdfType, parameterClass)) << uri;
        const auto& range = units.get (index).getNormalisableRange();
        EXPECT_EQ (parameterNumber (parameter, LV2_CORE__minimum), range.start) << uri;
        EXPECT_EQ (parameterNumber (parameter, LV2_CORE__maximum), range.end) << uri;
        // The default travels normalised and back, which a skewed range rounds.
        const float defaultValue = units.get (index).convertFrom0to1 (units.get (index).getDefaultValue());
        EXPECT_NEAR (parameterNumber (parameter, LV2_CORE__default), defaultValue, 1.0e-5f * (1.0f + std::abs (defaultValue))) << uri;
        lilv_node_free (parameter);
    }
    lilv_node_free (rdfType);
    lilv_node_free (parameterClass);
}

class Lv2Render : public Lv2Test, public ::testing::WithParamInterface<ParameterSet>
{
};

// Both hosts hand the values over with the first block, so both start from the same ramps.
TEST_P (Lv2Render, drumLoopThroughTheLv2EqualsTheVst3RenderBitForBit)
{
    constexpr double sampleRate = 44100.0;
    const auto input = drumLoop (2, 88200);

    auto vst3 = createPrepared (sampleRate, blockSize);
    ASSERT_NE (vst3, nullptr);
    auto lv2 = createLv2 (sampleRate);
    for (const auto& [id, value] : GetParam().values)
    {
        units.set (*vst3, id, value);
        lv2->setParameter (id, value);
    }

    auto expected = input;
    processInBlocks (*vst3, expected, blockSize);
    auto actual = input;
    lv2->processInBlocks (actual, blockSize);

    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
    EXPECT_EQ (maxDifference (actual, expected), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (ParameterSets, Lv2Render, ::testing::ValuesIn (parameterSets), [] (const auto& info)
                          { return juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz ").replaceCharacter (' ', '_').toStdString(); });

struct Change
{
    const char* id;
    float value;
};

// A change in the middle of playback, as automation sends it: the LV2 hears it at the same block
// and the same way as the VST3, and it does change the sound.
TEST_F (Lv2Test, parameterSetThroughPatchSetSoundsAsTheSameVst3Change)
{
    const Change changes[] { { "transSingle", 0.9f }, { "lenSingle", -0.7f }, { "inputGain", -9.5f }, { "threshold", -12.0f }, { "bandMode", 0.0f }, { "nyc", 0.4f }, { "air", 80.0f }, { "bypass", 0.0f } };
    const auto input = drumLoop (2, 48000);
    constexpr int changeBlock = 40;

    // Plays the input block by block; change, if given, runs before block changeBlock.
    auto render = [&] (const std::function<void (juce::AudioBuffer<float>&)>& process, const std::function<void()>& change)
    {
        auto audio = input;
        for (int block = 0; block * blockSize < audio.getNumSamples(); ++block)
        {
            if (change && block == changeBlock)
                change();
            const int length = std::min (blockSize, audio.getNumSamples() - block * blockSize);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 2, block * blockSize, length);
            process (view);
        }
        return audio;
    };

    for (const auto& change : changes)
    {
        auto vst3 = createPrepared (48000.0, blockSize);
        ASSERT_NE (vst3, nullptr);
        auto lv2 = createLv2();
        auto unchanged = createLv2();

        const auto expected = render ([&] (auto& block)
                                      { processBlock (*vst3, block); },
                                      [&]
                                      { units.set (*vst3, change.id, change.value); });
        const auto actual = render ([&] (auto& block)
                                    { lv2->processInBlocks (block, blockSize); },
                                    [&]
                                    { lv2->setParameter (change.id, change.value); });
        const auto reference = render ([&] (auto& block)
                                       { unchanged->processInBlocks (block, blockSize); },
                                       {});

        EXPECT_EQ (maxDifference (actual, expected), 0.0f) << change.id;
        EXPECT_GT (maxDifference (actual, reference), 1.0e-3f) << change.id << " made no difference";
    }
}

TEST_F (Lv2Test, latencyPortMatchesTheVst3ReportAtEachRate)
{
    const std::pair<double, int> cases[] { { 44100.0, 220 }, { 48000.0, 240 }, { 96000.0, 480 } };
    for (auto [rate, latency] : cases)
    {
        auto vst3 = createPrepared (rate, blockSize);
        ASSERT_NE (vst3, nullptr);
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        processBlock (*vst3, block);
        const int vst3Latency = awaitLatency (*vst3, latency);

        auto lv2 = createLv2 (rate);
        lv2->run (blockSize);
        EXPECT_EQ (lv2->getReportedLatency(), (float) vst3Latency) << rate;
        EXPECT_EQ (vst3Latency, latency) << rate;

        // The plug-in's own bypass drops the report to 0 in both formats.
        lv2->setParameter ("bypass", 0.0f);
        lv2->run (blockSize);
        units.set (*vst3, "bypass", 0.0f);
        processBlock (*vst3, block);
        EXPECT_EQ (lv2->getReportedLatency(), (float) awaitLatency (*vst3, 0)) << rate;
        EXPECT_EQ (lv2->getReportedLatency(), 0.0f) << rate;
    }
}

// An LV2 host bypasses through the port designated lv2:enabled. The latency report stays, so the
// untouched audio must arrive exactly that late to stay in time with the other tracks.
TEST_F (Lv2Test, hostBypassThroughTheEnabledPortDelaysTheUntouchedAudioByTheReportedLatency)
{
    auto lv2 = createLv2 (44100.0);
    lv2->setParameter ("inputGain", 9.0f);
    lv2->setParameter ("transSingle", 1.0f);
    ASSERT_TRUE (lv2->setControl ("enabled", 0.0f));

    const auto input = drumLoop (2, 44100);
    auto audio = input;
    lv2->processInBlocks (audio, blockSize);
    const int latency = (int) lv2->getReportedLatency();
    ASSERT_EQ (latency, 220);

    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < latency; ++i)
            worst = std::max (worst, std::abs (audio.getSample (ch, i)));
        for (int i = latency; i < input.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (audio.getSample (ch, i) - input.getSample (ch, i - latency)));
    }
    EXPECT_EQ (worst, 0.0f);
    EXPECT_GT (input.getMagnitude (0, input.getNumSamples()), 0.01f);
}

// A project saved by the host and opened again: the restored instance plays what a fresh one
// given the same settings plays, sample for sample.
TEST_F (Lv2Test, stateSavedThroughLv2StateAndRestoredInAFreshInstanceGivesIdenticalAudio)
{
    const auto& settings = parameterSets[2].values;
    const auto input = drumLoop (2, 48000);

    std::string saved;
    {
        auto original = createLv2();
        for (const auto& [id, value] : settings)
            original->setParameter (id, value);
        auto played = input;
        original->processInBlocks (played, blockSize);
        saved = original->saveState();
    }
    ASSERT_FALSE (saved.empty());

    auto restored = createLv2();
    ASSERT_TRUE (restored->restoreState (saved));
    auto actual = input;
    restored->processInBlocks (actual, blockSize);

    auto configured = createLv2();
    for (const auto& [id, value] : settings)
        configured->setParameter (id, value);
    auto expected = input;
    configured->processInBlocks (expected, blockSize);

    auto defaults = createLv2();
    auto unconfigured = input;
    defaults->processInBlocks (unconfigured, blockSize);

    EXPECT_EQ (maxDifference (actual, expected), 0.0f);
    EXPECT_GT (maxDifference (actual, unconfigured), 1.0e-3f) << "the restored state changed nothing";
}

/** What a processor given these settings holds, by parameter id in real units. */
std::map<juce::String, float> valuesAfter (const ParameterValues& settings)
{
    BelroAudioProcessor direct;
    for (const auto& [id, value] : settings)
    {
        auto* parameter = direct.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    return realParameterValues (direct);
}

// A host shows the plug-in's values only when the plug-in tells it: a freshly inserted plug-in
// sends every value with its first block, then nothing more while nothing changes.
TEST_F (Lv2Test, sendsEveryParameterValueWithTheFirstBlockAfterInstantiation)
{
    auto lv2 = createLv2();
    lv2->run (blockSize);
    const auto sent = lv2->takeSentValues();
    EXPECT_EQ (sent, valuesAfter ({}));
    EXPECT_EQ (sent.size(), 29u);
    EXPECT_EQ (sent.at ("mix"), 1.0f);
    EXPECT_EQ (sent.at ("xoverLow"), 800.0f);

    lv2->run (blockSize);
    EXPECT_EQ (lv2->getNumSentMessages(), 0);
}

TEST_F (Lv2Test, answersPatchGetWithTheCurrentValueOfEveryParameter)
{
    const auto& settings = parameterSets[2].values;
    auto lv2 = createLv2();
    for (const auto& [id, value] : settings)
        lv2->setParameter (id, value);
    lv2->run (blockSize);
    lv2->takeSentValues();

    lv2->requestParameter();
    lv2->run (blockSize);
    const auto sent = lv2->takeSentValues();
    EXPECT_EQ (sent, valuesAfter (settings));
    EXPECT_EQ (lv2->getNumSentMessages(), 0) << "taking the values resets the count";
}

TEST_F (Lv2Test, answersPatchGetForOnePropertyWithThatValueAlone)
{
    auto lv2 = createLv2();
    lv2->setParameter ("outputGain", -12.0f);
    lv2->run (blockSize);
    lv2->takeSentValues();

    lv2->requestParameter ("outputGain");
    lv2->run (blockSize);
    const std::map<juce::String, float> expected { { "outputGain", -12.0f } };
    EXPECT_EQ (lv2->takeSentValues(), expected);
}

// A project opened again: the host restores the state and must see every restored value, also
// those that equal the defaults.
TEST_F (Lv2Test, sendsEveryParameterValueAfterAStateRestore)
{
    const auto& settings = parameterSets[2].values;
    std::string saved;
    {
        auto original = createLv2();
        for (const auto& [id, value] : settings)
            original->setParameter (id, value);
        original->run (blockSize);
        saved = original->saveState();
    }

    auto restored = createLv2();
    restored->run (blockSize);
    restored->takeSentValues();
    ASSERT_TRUE (restored->restoreState (saved));
    restored->run (blockSize);
    const auto sent = restored->takeSentValues();
    EXPECT_EQ (sent, valuesAfter (settings));
    EXPECT_NE (sent, valuesAfter ({})) << "the restored state changed nothing";
}

struct StoredProperty
{
    std::map<LV2_URID, std::string> values;

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
    {
        static_cast<StoredProperty*> (handle)->values[key] = std::string (static_cast<const char*> (value), size);
        return LV2_STATE_SUCCESS;
    }
};

// The LV2 stores the VST3's chunk: the same bytes that the processor writes for the same settings.
TEST_F (Lv2Test, lv2StateCarriesTheChunkThatTheProcessorWrites)
{
    auto lv2 = createLv2();
    BelroAudioProcessor direct;
    for (const auto& [id, value] : parameterSets[2].values)
    {
        lv2->setParameter (id, value);
        auto* parameter = direct.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
    lv2->run (blockSize);

    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (lv2->get(), LV2_STATE__interface));
    ASSERT_NE (state, nullptr);
    StoredProperty stored;
    ASSERT_EQ (state->save (lilv_instance_get_handle (lv2->get()), &StoredProperty::store, &stored, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr), LV2_STATE_SUCCESS);
    ASSERT_EQ (stored.values.size(), 1u);

    auto text = stored.values.begin()->second;
    text = text.substr (0, text.find ('\0'));
    juce::MemoryBlock chunk;
    ASSERT_TRUE (chunk.fromBase64Encoding (text));
    juce::MemoryBlock expected;
    direct.getStateInformation (expected);
    EXPECT_EQ (chunk, expected);
}
} // namespace
