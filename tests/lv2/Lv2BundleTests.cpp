// The built LV2 bundle as Linux hosts load it through lilv: what they discover, and that it sounds,
// reports latency and keeps its state exactly as the VST3 bundle does.

#include "HostFixture.h"
#include "Lv2Host.h"
#include "ParameterSets.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>

#include <functional>
#include <set>

using namespace belro::test;

namespace
{
// These tests load the LV2 bundle through lilv, first querying its description and then running it
// beside a VST3 instance or a processor built in the test. The fixture holds the lilv world and
// the plug-in found in it, and creates instances on demand. Parameters go to both formats in real
// units and take effect with the next block, so a test sets them, runs audio, and then reads
// sound, latency or state. Sound is compared with zero tolerance, often next to a check that the
// audio is not silent or that the setting made a difference.
constexpr int blockSize = 512;

class Lv2Test : public HostTest
{
protected:
    // Must be declared before plugin, which is looked up in it and belongs to it. Instances are
    // locals of the tests and so are gone before the world is.
    Lv2World world { BELRO_LV2_BUNDLE };
    const LilvPlugin* plugin = world.find (BELRO_LV2_URI);
    ParameterUnits units;

    void SetUp() override
    {
        HostTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use plugin
        // without checking it again.
        ASSERT_NE (plugin, nullptr) << BELRO_LV2_BUNDLE;
    }

    std::unique_ptr<Lv2Instance> createLv2 (double sampleRate = 48000.0)
    {
        auto instance = std::make_unique<Lv2Instance> (world, plugin, sampleRate, blockSize);
        // EXPECT, because ASSERT returns without a value and cannot be used in a function that
        // returns one. An invalid instance is recorded as a failure but still handed back.
        EXPECT_TRUE (instance->isValid());
        return instance;
    }

    // Keeps the order of units, so ids[i] and units.get (i) are the same parameter. The range test
    // pairs them by index.
    std::vector<juce::String> parameterIds() const
    {
        std::vector<juce::String> ids;
        for (int i = 0; i < units.getNumParameters(); ++i)
            ids.push_back (units.get (i).getParameterID());
        return ids;
    }

    // Returns the objects of the statements with this subject and predicate, the null standing for
    // any object. The caller frees the collection with lilv_nodes_free.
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
        // NaN equals nothing and lies near nothing, so a value absent from the description fails
        // the comparison instead of passing as 0.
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
    // A port must belong to both classes to be counted. The list of classes ends with the null.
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
    // The parameters are control ports; nothing is left for an atom port to carry.
    EXPECT_EQ (countPorts (plugin, world.get(), LV2_ATOM__AtomPort, LILV_URI_INPUT_PORT), 0);
    EXPECT_EQ (countPorts (plugin, world.get(), LV2_ATOM__AtomPort, LILV_URI_OUTPUT_PORT), 0);

    // Every feature it requires is one that every host provides; a bounded block length is not.
    const std::set<std::string> provided { LV2_URID__map };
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

TEST_F (Lv2Test, reportsItsLatencyOnAnOutputPortDesignatedForIt)
{
    LilvNode* latency = lilv_new_uri (world.get(), LV2_CORE__latency);
    LilvNode* output = lilv_new_uri (world.get(), LILV_URI_OUTPUT_PORT);
    // The output class narrows the search to output ports. The port returned belongs to the
    // plug-in and is not freed.
    const LilvPort* port = lilv_plugin_get_port_by_designation (plugin, output, latency);
    lilv_node_free (output);
    lilv_node_free (latency);
    ASSERT_NE (port, nullptr);

    LilvNode* reports = lilv_new_uri (world.get(), LV2_CORE__reportsLatency);
    // Checked in addition to the designation, as hosts may look for the latency port by either
    // mark.
    EXPECT_TRUE (lilv_port_has_property (plugin, port, reports));
    lilv_node_free (reports);
    LilvNode* controlClass = lilv_new_uri (world.get(), LILV_URI_CONTROL_PORT);
    EXPECT_TRUE (lilv_port_is_a (plugin, port, controlClass));
    lilv_node_free (controlClass);
}

/** A port's properties, scale points and unit as lilv reads them. */
struct PortDescription
{
    std::set<std::string> properties;
    std::map<float, std::string> scalePoints;
    std::string unit;
};

PortDescription describe (LilvWorld* world, const LilvPlugin* plugin, const LilvPort* port)
{
    PortDescription description;
    LilvNodes* properties = lilv_port_get_properties (plugin, port);
    LILV_FOREACH (nodes, i, properties)
    description.properties.insert (lilv_node_as_uri (lilv_nodes_get (properties, i)));
    lilv_nodes_free (properties);

    LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);
    LILV_FOREACH (scale_points, i, points)
    {
        const LilvScalePoint* point = lilv_scale_points_get (points, i);
        description.scalePoints[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
    }
    lilv_scale_points_free (points);

    LilvNode* unitPredicate = lilv_new_uri (world, LV2_UNITS__unit);
    LilvNodes* units = lilv_port_get_value (plugin, port, unitPredicate);
    if (units != nullptr && lilv_nodes_size (units) > 0)
        description.unit = lilv_node_as_uri (lilv_nodes_get_first (units));
    lilv_nodes_free (units);
    lilv_node_free (unitPredicate);
    return description;
}

// Hosts show, automate and store control ports; every parameter is one, in the parameter table's
// order after the audio ports, with the parameter's name and its range and default in real units.
TEST_F (Lv2Test, everyParameterIsAControlInputPortWithItsNameRangeAndDefaultInRealUnits)
{
    const auto ids = parameterIds();
    ASSERT_EQ (ids.size(), 29u);
    ASSERT_EQ (lilv_plugin_get_num_ports (plugin), 4u + 29u + 2u);

    LilvNode* controlClass = lilv_new_uri (world.get(), LILV_URI_CONTROL_PORT);
    LilvNode* inputClass = lilv_new_uri (world.get(), LILV_URI_INPUT_PORT);
    std::vector<float> minima (lilv_plugin_get_num_ports (plugin)), maxima (minima.size()), defaults (minima.size());
    lilv_plugin_get_port_ranges_float (plugin, minima.data(), maxima.data(), defaults.data());

    BelroAudioProcessor fresh;
    const auto freshValues = realParameterValues (fresh);
    for (int index = 0; index < (int) ids.size(); ++index)
    {
        const uint32_t portIndex = 4 + (uint32_t) index;
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, portIndex);
        const auto& parameter = units.get (index);
        const auto& id = ids[(size_t) index];
        EXPECT_TRUE (lilv_port_is_a (plugin, port, controlClass)) << id;
        EXPECT_TRUE (lilv_port_is_a (plugin, port, inputClass)) << id;
        EXPECT_STREQ (lilv_node_as_string (lilv_port_get_symbol (plugin, port)), id.toRawUTF8());
        LilvNode* name = lilv_port_get_name (plugin, port);
        EXPECT_EQ (juce::String (lilv_node_as_string (name)), parameter.getName (100)) << id;
        lilv_node_free (name);

        const auto& range = parameter.getNormalisableRange();
        EXPECT_EQ (minima[portIndex], range.start) << id;
        EXPECT_EQ (maxima[portIndex], range.end) << id;
        // Exactly the value a fresh processor holds, so a host's first block changes nothing.
        EXPECT_EQ (defaults[portIndex], freshValues.at (id)) << id;
    }
    lilv_node_free (inputClass);
    lilv_node_free (controlClass);
}

// Choices and switches list their texts, switches toggle, decibels and hertz carry their unit, and
// the crossovers, which no automation may move, say so.
TEST_F (Lv2Test, portsCarryTheirKindScalePointsUnitsAndWhetherTheyMayBeAutomated)
{
    const std::map<juce::String, std::string> expectedUnits {
        { "inputGain", LV2_UNITS__db }, { "outputGain", LV2_UNITS__db }, { "threshold", LV2_UNITS__db }, { "xoverLow", LV2_UNITS__hz }, { "xoverHigh", LV2_UNITS__hz }
    };
    int numChoices = 0, numSwitches = 0, numNotAutomatic = 0;
    for (int index = 0; index < units.getNumParameters(); ++index)
    {
        const auto& parameter = units.get (index);
        const auto id = parameter.getParameterID();
        const auto port = describe (world.get(), plugin, lilv_plugin_get_port_by_index (plugin, 4 + (uint32_t) index));
        const bool isChoice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr;
        const bool isSwitch = dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
        numChoices += isChoice ? 1 : 0;
        numSwitches += isSwitch ? 1 : 0;

        EXPECT_EQ (port.properties.count (LV2_CORE__enumeration), isChoice || isSwitch ? 1u : 0u) << id;
        EXPECT_EQ (port.properties.count (LV2_CORE__integer), isChoice || isSwitch ? 1u : 0u) << id;
        EXPECT_EQ (port.properties.count (LV2_CORE__toggled), isSwitch ? 1u : 0u) << id;
        EXPECT_EQ (port.properties.count (LV2_PORT_PROPS__notAutomatic), parameter.isAutomatable() ? 0u : 1u) << id;
        numNotAutomatic += port.properties.count (LV2_PORT_PROPS__notAutomatic) > 0 ? 1 : 0;

        std::map<float, std::string> expectedPoints;
        if (isChoice || isSwitch)
            for (int step = 0; step < parameter.getNumSteps(); ++step)
            {
                const float normalised = (float) step / (float) (parameter.getNumSteps() - 1);
                expectedPoints[(float) step] = parameter.getText (normalised, 100).toStdString();
            }
        EXPECT_EQ (port.scalePoints, expectedPoints) << id;

        const auto unit = expectedUnits.find (id);
        EXPECT_EQ (port.unit, unit != expectedUnits.end() ? unit->second : std::string()) << id;
    }
    EXPECT_EQ (numChoices, 2);
    EXPECT_EQ (numSwitches, 10);
    EXPECT_EQ (numNotAutomatic, 2);
    const auto low = describe (world.get(), plugin, lilv_plugin_get_port_by_index (plugin, 4 + (uint32_t) units.indexOf ("xoverLow")));
    EXPECT_EQ (low.properties.count (LV2_PORT_PROPS__notAutomatic), 1u);
}

// A parameter offered both as a port and as a patch property would show twice in a host.
TEST_F (Lv2Test, publishesNoPatchProperties)
{
    ASSERT_GE (lilv_world_load_resource (world.get(), lilv_plugin_get_uri (plugin)), 0);
    for (const char* predicate : { LV2_PATCH__writable, LV2_PATCH__readable })
    {
        LilvNodes* found = findObjects (lilv_plugin_get_uri (plugin), predicate);
        EXPECT_EQ (found != nullptr ? lilv_nodes_size (found) : 0u, 0u) << predicate;
        lilv_nodes_free (found);
    }
}

// The host's bypass and the latency report keep their designations after the parameters.
TEST_F (Lv2Test, theHostsBypassAndTheLatencyReportFollowTheParameters)
{
    LilvNode* enabled = lilv_new_uri (world.get(), LV2_CORE_PREFIX "enabled");
    LilvNode* input = lilv_new_uri (world.get(), LILV_URI_INPUT_PORT);
    const LilvPort* bypassPort = lilv_plugin_get_port_by_designation (plugin, input, enabled);
    ASSERT_NE (bypassPort, nullptr);
    EXPECT_EQ (lilv_port_get_index (plugin, bypassPort), 4u + 29u);
    lilv_node_free (input);
    lilv_node_free (enabled);

    LilvNode* latency = lilv_new_uri (world.get(), LV2_CORE__latency);
    LilvNode* output = lilv_new_uri (world.get(), LILV_URI_OUTPUT_PORT);
    const LilvPort* latencyPort = lilv_plugin_get_port_by_designation (plugin, output, latency);
    ASSERT_NE (latencyPort, nullptr);
    EXPECT_EQ (lilv_port_get_index (plugin, latencyPort), 4u + 29u + 1u);
    lilv_node_free (output);
    lilv_node_free (latency);
}

class Lv2Render : public Lv2Test, public ::testing::WithParamInterface<ParameterSet>
{
};

// Both hosts hand the values over with the first block, so both start from the same ramps.
TEST_P (Lv2Render, drumLoopThroughTheLv2EqualsTheVst3RenderBitForBit)
{
    constexpr double sampleRate = 44100.0;
    // 88200 samples make 172 blocks of 512 and a remainder of 136, so the comparison includes a
    // short last block.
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

    // Equality alone would also hold for two silent renders.
    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
    EXPECT_EQ (maxDifference (actual, expected), 0.0f);
}

std::string renderName (const ::testing::TestParamInfo<ParameterSet>& info)
{
    return juce::String (info.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz ").replaceCharacter (' ', '_').toStdString();
}

INSTANTIATE_TEST_SUITE_P (ParameterSets, Lv2Render, ::testing::ValuesIn (parameterSets), renderName);

// Port values that test the conversion to the VST3's 0 to 1: the ends of each range, values
// between the steps of skewed ranges, and values beyond the ranges, which both clamp.
const ParameterSet portValueSets[] {
    { "range ends", { { "inputGain", -40.0f }, { "outputGain", 15.0f }, { "xoverLow", 50.0f }, { "xoverHigh", 15000.0f }, { "bandMode", 0.0f }, { "threshold", -50.0f }, { "air", 100.0f }, { "presence", 0.0f }, { "nyc", 0.5f }, { "mix", 0.0f } } },
    { "skewed values between steps", { { "inputGain", -17.3f }, { "outputGain", 3.7f }, { "xoverLow", 123.4f }, { "xoverHigh", 6543.2f }, { "bandMode", 0.0f }, { "threshold", -33.3f }, { "transBand2", 0.123f }, { "lenBand3", -0.987f }, { "presence", 12.34f } } },
    { "beyond the ranges", { { "inputGain", 40.0f }, { "threshold", -80.0f }, { "mix", 2.0f }, { "air", -5.0f }, { "transSingle", 3.0f } } },
};

INSTANTIATE_TEST_SUITE_P (PortValues, Lv2Render, ::testing::ValuesIn (portValueSets), renderName);

struct Change
{
    const char* id;
    // In the parameter's own units rather than 0 to 1. For bypass, 0 is the bypassed state.
    float value;
};

// A port changed in the middle of playback, as automation changes it: the LV2 hears it in the next
// block and the same way as the VST3, and it does change the sound.
TEST_F (Lv2Test, portChangeReachesTheNextBlockAndSoundsAsTheSameVst3Change)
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
    // The figures are 5 ms at each rate with fractions dropped: 44100 * 0.005 = 220.5 gives 220.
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
        // An LV2 plug-in writes its output ports while it runs, so the latency is read after a
        // block has been processed, here and again after the bypass.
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
    // Gain and transSingle are set so that any processing left active would show as a difference
    // from the input.
    lv2->setParameter ("inputGain", 9.0f);
    lv2->setParameter ("transSingle", 1.0f);
    // This is a control port of its own, separate from the bypass parameter, which would drop the
    // latency to 0. It is set before the first block, so the whole render is bypassed.
    ASSERT_TRUE (lv2->setControl ("enabled", 0.0f));

    const auto input = drumLoop (2, 44100);
    auto audio = input;
    lv2->processInBlocks (audio, blockSize);
    const int latency = (int) lv2->getReportedLatency();
    ASSERT_EQ (latency, 220);

    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        // The first 220 samples must be silent, and from there sample i must equal input sample i
        // - 220: output 220 is input 0, and output 44099 is input 43879.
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
    // Chosen by position, so reordering the table changes which settings are tested. They must
    // sound different from the defaults, or the last check fails.
    const auto& settings = parameterSets[2].values;
    const auto input = drumLoop (2, 48000);

    std::string saved;
    {
        auto original = createLv2();
        for (const auto& [id, value] : settings)
            original->setParameter (id, value);
        auto played = input;
        // Parameters are handed over with a block, so the instance has to run before its state is
        // saved.
        original->processInBlocks (played, blockSize);
        // The original is destroyed at the end of this scope, so the saved text is the sole link
        // to the restored instance.
        saved = original->saveState();
    }
    ASSERT_FALSE (saved.empty());

    auto restored = createLv2();
    ASSERT_TRUE (restored->restoreState (saved));
    auto actual = input;
    restored->processInBlocks (actual, blockSize);

    // The reference is a fresh instance that has played nothing, like the restored one, so both
    // begin from the same state.
    auto configured = createLv2();
    for (const auto& [id, value] : settings)
        configured->setParameter (id, value);
    auto expected = input;
    configured->processInBlocks (expected, blockSize);

    // Shows that restoring had an effect: a restore that did nothing would sound like this one.
    auto defaults = createLv2();
    auto unconfigured = input;
    defaults->processInBlocks (unconfigured, blockSize);

    EXPECT_EQ (maxDifference (actual, expected), 0.0f);
    EXPECT_GT (maxDifference (actual, unconfigured), 1.0e-3f) << "the restored state changed nothing";
}

/** The plug-in's own properties in a saved state, by key, as lilv writes them into the text. */
bool stateHasProperty (const std::string& text, const juce::String& key, const juce::String& value)
{
    return juce::String (text).contains ("<" + juce::String (BELRO_LV2_URI) + key + "> " + value);
}

// The host stores the ports' values; the state adds what no port holds and no parameter value,
// whichever order the host restores the two in.
TEST_F (Lv2Test, stateKeepsTheInterfaceSizeAndPresetNameBesideThePortsInEitherRestoreOrder)
{
    const auto& settings = parameterSets[2].values;
    const auto input = drumLoop (2, 48000);

    // A state as a host wrote it: the ports of the settings, interface size 2 and a preset name.
    std::string saved;
    {
        auto original = createLv2();
        for (const auto& [id, value] : settings)
            original->setParameter (id, value);
        original->run (blockSize);
        saved = original->saveState();
    }
    ASSERT_TRUE (stateHasProperty (saved, "#presetName", "\"Init\"")) << saved;
    for (const auto& [id, value] : settings)
        ASSERT_TRUE (juce::String (saved).contains ("\"" + juce::String (id) + "\"")) << id;
    const auto edited = juce::String (saved)
                            .replace ("#presetName> \"Init\"", "#presetName> \"Add Body\" ;\n<" + juce::String (BELRO_LV2_URI) + "#interfaceSize> 2")
                            .toStdString();

    auto defaults = createLv2();
    auto unconfigured = input;
    defaults->processInBlocks (unconfigured, blockSize);

    for (const auto order : { Lv2Instance::RestoreOrder::portsFirst, Lv2Instance::RestoreOrder::propertiesFirst })
    {
        auto restored = createLv2();
        ASSERT_TRUE (restored->restoreStateInOrder (edited, order));
        for (const auto& [id, value] : settings)
            EXPECT_EQ (restored->getControl (id), value) << id;

        const auto again = restored->saveState();
        EXPECT_TRUE (stateHasProperty (again, "#presetName", "\"Add Body\"")) << again;
        EXPECT_TRUE (stateHasProperty (again, "#interfaceSize", "\"2\"^^xsd:int")) << again;
        EXPECT_FALSE (juce::String (again).containsIgnoreCase ("StateString")) << "a parameter chunk beside the ports";

        // The restore ran two blocks, the first with or without the ports' values; so does the reference.
        auto reference = createLv2();
        if (order == Lv2Instance::RestoreOrder::propertiesFirst)
            reference->run (64);
        for (const auto& [id, value] : settings)
            reference->setParameter (id, value);
        if (order == Lv2Instance::RestoreOrder::portsFirst)
            reference->run (64);
        reference->run (64);
        auto expectedAfterRestore = input;
        reference->processInBlocks (expectedAfterRestore, blockSize);
        auto actual = input;
        restored->processInBlocks (actual, blockSize);
        EXPECT_EQ (maxDifference (actual, expectedAfterRestore), 0.0f) << (int) order;
        EXPECT_GT (maxDifference (actual, unconfigured), 1.0e-3f) << "the restored state changed nothing";
    }
}

struct HostPreset
{
    std::string uri;
    std::string label;
};

std::vector<HostPreset> hostPresets (LilvWorld* world, const LilvPlugin* plugin)
{
    std::vector<HostPreset> presets;
    LilvNode* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    LilvNodes* related = lilv_plugin_get_related (plugin, presetClass);
    LILV_FOREACH (nodes, i, related)
    {
        const LilvNode* preset = lilv_nodes_get (related, i);
        lilv_world_load_resource (world, preset);
        LilvNodes* labels = lilv_world_find_nodes (world, preset, label, nullptr);
        presets.push_back ({ lilv_node_as_uri (preset), labels != nullptr && lilv_nodes_size (labels) > 0 ? lilv_node_as_string (lilv_nodes_get_first (labels)) : "" });
        lilv_nodes_free (labels);
    }
    lilv_nodes_free (related);
    lilv_node_free (label);
    lilv_node_free (presetClass);
    return presets;
}

// The factory bank in the host's preset menu: lilv lists each of the 30 presets by its name.
TEST_F (Lv2Test, offersTheFactoryBankAsHostPresets)
{
    const auto presets = hostPresets (world.get(), plugin);
    std::set<std::string> labels;
    for (const auto& preset : presets)
        labels.insert (preset.label);

    std::set<std::string> factory;
    for (const auto& name : units.getFactoryPresetNames())
        if (name != "Init")
            factory.insert (name.toStdString());
    EXPECT_EQ (presets.size(), 30u);
    EXPECT_EQ (labels, factory);
}

// Choosing a preset in the host's menu gives the values that choosing it in the editor's preset
// bar gives, so the two sound the same bit for bit, and the preset bar shows its name.
TEST_F (Lv2Test, eachHostPresetGivesThePresetBarsValuesAndItsName)
{
    const auto input = drumLoop (2, 24000);
    const auto presets = hostPresets (world.get(), plugin);
    ASSERT_EQ (presets.size(), 30u);
    for (const auto& preset : presets)
    {
        const auto presetBarValues = units.factoryPreset (preset.label);
        auto lv2 = createLv2();
        ASSERT_TRUE (lv2->loadPreset (preset.uri)) << preset.uri;

        // What a parameter holds once the plug-in takes its port's value, as the plug-in takes it.
        BelroAudioProcessor viaPorts;
        std::vector<float> portValues;
        for (int index = 0; index < units.getNumParameters(); ++index)
        {
            auto& parameter = *viaPorts.getParameters()[index];
            const auto& ranged = units.get (index);
            const float normalised = ranged.convertTo0to1 (lv2->getControl (ranged.getParameterID().toStdString()));
            portValues.push_back (normalised);
            if (normalised != parameter.getValue())
                parameter.setValueNotifyingHost (normalised);
            EXPECT_EQ (parameter.getValue(), presetBarValues[(size_t) index]) << preset.label << " " << ranged.getParameterID();
        }
        EXPECT_TRUE (stateHasProperty (lv2->saveState(), "#presetName", juce::String ("\"") + preset.label + "\"")) << preset.label;

        auto vst3 = createPrepared (48000.0, blockSize);
        ASSERT_NE (vst3, nullptr);
        ParameterUnits::setAll (*vst3, portValues);
        auto expected = input;
        processInBlocks (*vst3, expected, blockSize);
        auto actual = input;
        lv2->processInBlocks (actual, blockSize);
        EXPECT_EQ (maxDifference (actual, expected), 0.0f) << preset.label;
    }
}

struct BlockLengthCase
{
    const char* name;
    HostBlockLength host;
    /** The block size the plug-in prepares for, and splits longer blocks into. */
    int preparedSize;
};

// A host without a bounded block length, such as lv2file, may run any block length: the plug-in
// splits what exceeds its prepared size and plays exactly what the VST3 plays in blocks of that size.
TEST_F (Lv2Test, blocksLongerThanThePreparedSizeWithoutABoundedBlockLengthSoundAsTheVst3)
{
    const BlockLengthCase cases[] {
        { "announces 512, runs 4096", { 4096, 512, false }, 512 },
        { "announces 1000, runs 4096", { 4096, 1000, false }, 1000 },
        { "announces nothing, runs 4096", { 4096, 0, false }, 4096 },
    };
    const auto input = drumLoop (2, 44100);
    for (const auto& c : cases)
    {
        auto lv2 = std::make_unique<Lv2Instance> (world, plugin, 44100.0, c.host);
        ASSERT_TRUE (lv2->isValid()) << c.name;
        auto vst3 = createPrepared (44100.0, c.preparedSize);
        ASSERT_NE (vst3, nullptr);
        for (const auto& [id, value] : parameterSets[2].values)
        {
            units.set (*vst3, id, value);
            lv2->setParameter (id, value);
        }

        // The VST3 plays the blocks the LV2 splits each host block of 4096 into.
        int leftInHostBlock = 0;
        auto nextBlock = [&]
        {
            if (leftInHostBlock == 0)
                leftInHostBlock = 4096;
            const int length = std::min (leftInHostBlock, c.preparedSize);
            leftInHostBlock -= length;
            return length;
        };
        auto expected = input;
        processInBlocks (*vst3, expected, nextBlock);
        auto actual = input;
        lv2->processInBlocks (actual, 4096);
        EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f);
        EXPECT_EQ (maxDifference (actual, expected), 0.0f) << c.name;
    }
}
} // namespace
