// The built LV2 bundle in an Ardour 7 session made and read back without a window or an audio
// device: ardour7-lua on Ardour's dummy backend, as Ardour's own scripts drive a session.

#include "Lv2Host.h"
#include "TestHome.h"
#include "processor/BelroAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <vector>

// Last: Xlib's macros would rename names in the headers above.
#include "RealHost.h"

using namespace belro::test;

namespace
{
constexpr const char* sessionName = "belro-session";

/** The "<tag> <index> <value>" lines a script printed, by the parameter's id. */
std::map<juce::String, float> printedValues (const juce::String& output, const juce::String& tag, const juce::StringArray& ids)
{
    std::map<juce::String, float> values;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (tag + " "))
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "");
            const auto index = words[1].getIntValue();
            if (words.size() == 3 && juce::isPositiveAndBelow (index, ids.size()))
                values[ids[index]] = words[2].getFloatValue();
        }
    return values;
}

class ArdourSession : public ::testing::Test
{
protected:
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    BelroAudioProcessor processor;
    juce::StringArray ids;

    void SetUp() override
    {
        if (! juce::File ("/usr/bin/ardour7-lua").existsAsFile())
            GTEST_SKIP() << "ardour7-lua is missing: run scripts/install-deps.sh";
        const auto bundles = juce::File (BELRO_LV2_BUNDLE).getParentDirectory().getFullPathName();
        setenv ("LV2_PATH", (bundles + ":/usr/lib/lv2").toRawUTF8(), 1);
        for (auto* parameter : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
                ids.add (withId->paramID);
    }

    /** Lua that makes a track "name" whose input is ACE Noise at -18 dBFS, the plug-in after it,
        and gives the track and the plug-in. */
    static juce::String noiseTrackFunction()
    {
        return R"(
            local function noiseTrack (name, uri, kind)
                local track = Session:new_audio_track (1, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
                local noise = ARDOUR.LuaAPI.new_plugin (Session, "ACE Noise", ARDOUR.PluginType.Lua, "")
                local plugin = ARDOUR.LuaAPI.new_plugin (Session, uri, kind, "")
                assert (not noise:isnil () and not plugin:isnil ())
                track:add_processor_by_index (noise, 0, nil, true)
                track:add_processor_by_index (plugin, 1, nil, true)
                return track, plugin
            end
            -- Plays until the playhead passes a sample, or for at most 30 seconds of the clock.
            local deadline = os.time () + 30
            local function playUntil (position)
                while Session:transport_sample () < position and os.time () < deadline do
                    ARDOUR.LuaAPI.usleep (10000)
                end
            end
            -- The meter falls back from a peak by 13.3 dB a second unless told otherwise; here it
            -- follows the sound within a few blocks, so that a reading tells what plays now.
            ARDOUR.config ():set_meter_falloff (1000)
            local function peak (track)
                return string.format ("%.3f", track:peak_meter ():meter_level (0, ARDOUR.MeterType.MeterPeak))
            end
        )";
    }

    juce::File folder() const { return home.getFolder().getChildFile (sessionName); }

    /** Runs a script on the dummy backend with the plug-in's controls printed by a function
        "show (tag)" that it may call; gives what it printed. */
    juce::String runScript (const juce::String& body)
    {
        const auto script = home.getFolder().getNonexistentChildFile ("script", ".lua");
        EXPECT_TRUE (script.replaceWithText (R"(
            AudioEngine:set_backend ("Dummy", "", "")
            AudioEngine:start (false)
            local function show (tag, plugin)
                for i = 0, )" + juce::String (ids.size() - 1)
                                             + R"( do
                    print (tag .. " " .. i .. " " .. string.format ("%.9g", ARDOUR.LuaAPI.get_processor_param (plugin, i, true)))
                end
            end
            )" + body));
        juce::String output;
        // ardour7-lua may end with a failing status while it tears down; what it printed tells.
        runToEnd ({ "ardour7-lua", script.getFullPathName() }, std::chrono::seconds (120), output);
        return output;
    }
};

void expectValues (const std::map<juce::String, float>& shown, const std::map<juce::String, float>& expected, const juce::String& output)
{
    ASSERT_EQ (shown.size(), expected.size()) << output.getLastCharacters (3000);
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (shown.at (id), value, 1.0e-6f * std::max (1.0f, std::abs (value))) << id;
}

// Ardour keeps the values of control ports in the session (<Port symbol=... value=...>) and
// hands them back to the plug-in when it reads the session.
TEST_F (ArdourSession, readsEveryDefaultAfterInsertAndTheValuesSetAfterASaveAndReload)
{
    const std::map<juce::String, float> chosen { { "air", 30.0f }, { "mix", 0.5f }, { "threshold", -6.0f }, { "transSingle", 0.4f }, { "xoverLow", 250.0f }, { "clipMode", 0.0f }, { "bandMode", 0.0f }, { "muteBand2", 1.0f } };
    juce::String setting;
    for (const auto& [id, value] : chosen)
        setting << "ARDOUR.LuaAPI.set_processor_param (lv2, " << ids.indexOf (id) << ", " << value << ")\n";

    const auto made = runScript ("create_session (\"" + folder().getFullPathName() + "\", \"" + sessionName + R"(", 48000)
        local tracks = Session:new_audio_track (2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
        local lv2 = ARDOUR.LuaAPI.new_plugin (Session, ")"
                                 + juce::String (BELRO_LV2_URI) + R"(", ARDOUR.PluginType.LV2, "")
        assert (not lv2:isnil ())
        tracks:front ():add_processor_by_index (lv2, 0, nil, true)
        show ("INSERTED", lv2)
        )" + setting + R"(
        Session:save_state ("", false, false, false, false, false)
        close_session ()
        )");
    expectValues (printedValues (made, "INSERTED", ids), realParameterValues (processor), made);

    const auto saved = folder().getChildFile (juce::String (sessionName) + ".ardour").loadFileAsString();
    EXPECT_TRUE (saved.contains ("<Port symbol=\"mix\" value=\"0.5\"")) << made.getLastCharacters (3000);

    const auto read = runScript ("load_session (\"" + folder().getFullPathName() + "\", \"" + sessionName + R"(")
        show ("RELOADED", Session:route_by_name ("T"):nth_plugin (0))
        close_session ()
        )");
    auto expected = realParameterValues (processor);
    for (const auto& [id, value] : chosen)
        expected[id] = value;
    expectValues (printedValues (read, "RELOADED", ids), expected, read);
}

/** The "<tag> <number> <number>..." line a script printed, as its numbers. */
std::vector<float> printedNumbers (const juce::String& output, const juce::String& tag)
{
    std::vector<float> numbers;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (tag + " "))
            for (const auto& word : juce::StringArray::fromTokens (line.fromFirstOccurrenceOf (" ", false, false), " ", ""))
                numbers.push_back (word.getFloatValue());
    return numbers;
}

// An automation lane on the LV2's OUTPUT GAIN port plays as the same lane on the VST3's
// parameter: held at its lowest for the first second, then rising to its highest by the second
// second, on two tracks that play the same noise. Each plug-in's level follows the lane, and the
// two agree where the lane rests.
TEST_F (ArdourSession, automationOnAnLv2PortChangesTheSoundAsTheSameAutomationOnTheVst3)
{
    juce::String scanned;
    ASSERT_TRUE (describeVst3ToArdour (home.getFolder(), scanned)) << scanned;
    const auto played = runScript ("create_session (\"" + folder().getFullPathName() + "\", \"" + sessionName + "\", 48000)" + noiseTrackFunction() + R"(
        local function automate (plugin, name)
            local inner = plugin:to_plugininsert ():plugin (0)
            for i = 0, inner:parameter_count () - 1 do
                local _, points, descriptor = ARDOUR.LuaAPI.plugin_automation (plugin, i)
                if descriptor.label == name then
                    points:add (Temporal.timepos_t (0), descriptor.lower, false, true)
                    points:add (Temporal.timepos_t (48000), descriptor.lower, false, true)
                    points:add (Temporal.timepos_t (96000), descriptor.upper, false, true)
                    -- An LV2's parameter is known by its port's index, which counts the audio ports too.
                    local parameter = Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, inner:nth_parameter (i, true))
                    plugin:to_plugininsert ():to_automatable ():automation_control (parameter, false):set_automation_state (ARDOUR.AutoState.Play)
                    return
                end
            end
            error ("no parameter " .. name)
        end
        local vst3Track, vst3 = noiseTrack ("V", "Belro", ARDOUR.PluginType.VST3)
        local lv2Track, lv2 = noiseTrack ("L", ")"
                                   + juce::String (BELRO_LV2_URI) + R"(", ARDOUR.PluginType.LV2)
        automate (vst3, "Output Gain")
        automate (lv2, "Output Gain")
        Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
        playUntil (40000)
        print ("LOWEST " .. peak (vst3Track) .. " " .. peak (lv2Track))
        playUntil (110000)
        print ("HIGHEST " .. peak (vst3Track) .. " " .. peak (lv2Track))
        close_session ()
        )");
    const auto lowest = printedNumbers (played, "LOWEST");
    const auto highest = printedNumbers (played, "HIGHEST");
    ASSERT_EQ (lowest.size(), 2u) << played.getLastCharacters (3000);
    ASSERT_EQ (highest.size(), 2u) << played.getLastCharacters (3000);
    // The noise peaks at -18 dBFS; OUTPUT GAIN goes from -40 dB to +15 dB.
    for (size_t format = 0; format < 2; ++format)
    {
        EXPECT_NEAR (lowest[format], -58.0f, 1.0f) << (format == 0 ? "VST3" : "LV2");
        EXPECT_NEAR (highest[format], -3.0f, 1.0f) << (format == 0 ? "VST3" : "LV2");
    }
    EXPECT_NEAR (lowest[1], lowest[0], 0.1f);
    EXPECT_NEAR (highest[1], highest[0], 0.1f);
}

// After a reload the sound follows the stored port values, not only the controls: of two
// tracks that play the same noise, the one whose THRESHOLD was saved at -30 dB plays lower.
TEST_F (ArdourSession, soundFollowsTheValueSetBeforeASaveAndReload)
{
    const auto threshold = ids.indexOf ("threshold");
    const auto made = runScript ("create_session (\"" + folder().getFullPathName() + "\", \"" + sessionName + "\", 48000)" + noiseTrackFunction() + R"(
        local _, lowered = noiseTrack ("A", ")"
                                 + juce::String (BELRO_LV2_URI) + R"(", ARDOUR.PluginType.LV2)
        noiseTrack ("B", ")" + juce::String (BELRO_LV2_URI)
                                 + R"(", ARDOUR.PluginType.LV2)
        ARDOUR.LuaAPI.set_processor_param (lowered, )"
                                 + juce::String (threshold) + R"(, -30)
        Session:save_state ("", false, false, false, false, false)
        close_session ()
        )");
    const auto saved = folder().getChildFile (juce::String (sessionName) + ".ardour").loadFileAsString();
    ASSERT_TRUE (saved.contains ("<Port symbol=\"threshold\" value=\"-30\"")) << made.getLastCharacters (3000);

    const auto played = runScript ("load_session (\"" + folder().getFullPathName() + "\", \"" + sessionName + "\")" + noiseTrackFunction() + R"(
        Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
        playUntil (24000)
        print ("LEVELS " .. peak (Session:route_by_name ("A")) .. " " .. peak (Session:route_by_name ("B")))
        show ("RELOADED", Session:route_by_name ("A"):nth_plugin (1))
        close_session ()
        )");
    const auto levels = printedNumbers (played, "LEVELS");
    ASSERT_EQ (levels.size(), 2u) << played.getLastCharacters (3000);
    EXPECT_NEAR (printedValues (played, "RELOADED", ids)["threshold"], -30.0f, 1.0e-4f);
    // The noise peaks at -18 dBFS, which a threshold at 0 dB leaves as it is.
    EXPECT_NEAR (levels[1], -18.0f, 0.5f);
    EXPECT_LT (levels[0], -28.0f);
}
} // namespace
