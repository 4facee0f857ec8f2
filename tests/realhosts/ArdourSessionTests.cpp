// The built LV2 bundle in an Ardour 7 session made and read back without a window or an audio
// device: ardour7-lua on Ardour's dummy backend, as Ardour's own scripts drive a session.

#include "Lv2Host.h"
#include "TestHome.h"
#include "processor/BelroAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>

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
} // namespace
