// Both bundles in Ardour 7's own windows, as a user meets them: Ardour on a dummy JACK server on
// the display the tests run on (Xvfb in CI), a session made headless by ardour7-lua with the VST3
// and the LV2 on one track, and the plug-in window opened from the mixer strip with the mouse.
// Where the windows and controls are is Ardour's default layout at Ardour's default scale.

#include "TestHome.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros would rename names in the headers above.
#include "RealHost.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace belro::test;

namespace
{
constexpr const char* sessionName = "belro-session";

/** The mixer strip of the one track lists the VST3 first, then the LV2. */
struct PluginSlot
{
    const char* format;
    int x, y;
};

/** The height of Ardour's toolbar at the top of its main window. */
constexpr int toolbarHeight = 100;

constexpr PluginSlot vst3Slot { "[VST3]", 330, 206 };
constexpr PluginSlot lv2Slot { "[LV2]", 330, 228 };

class Ardour : public JackHostTest
{
protected:
    juce::File sessionFile;

    Ardour()
        : JackHostTest ({ "/usr/bin/ardour", "/usr/bin/ardour7-lua", "/usr/lib/ardour7/ardour-vst3-scanner", "/usr/bin/jackd" }, "belro-ardour", true)
    {
    }

    void SetUp() override
    {
        JackHostTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;

        // Ardour's welcome dialog comes only on the first run, which this marker ends.
        const auto config = home.getFolder().getChildFile (".config/ardour7");
        ASSERT_TRUE (config.createDirectory());
        ASSERT_TRUE (config.getChildFile (".a7").create());

        juce::String output;
        ASSERT_TRUE (describeVst3ToArdour (home.getFolder(), output)) << output;

        const auto folder = home.getFolder().getChildFile (sessionName);
        const auto script = home.getFolder().getChildFile ("make-session.lua");
        ASSERT_TRUE (script.replaceWithText (juce::String (R"(
            AudioEngine:set_backend ("Dummy", "", "")
            AudioEngine:start (false)
            create_session (")") + folder.getFullPathName()
                                             + "\", \"" + sessionName + R"(", 48000)
            local tracks = Session:new_audio_track (2, 2, nil, 1, "T", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
            local vst3 = ARDOUR.LuaAPI.new_plugin (Session, "Belro", ARDOUR.PluginType.VST3, "")
            local lv2 = ARDOUR.LuaAPI.new_plugin (Session, ")"
                                             + juce::String (BELRO_LV2_URI) + R"(", ARDOUR.PluginType.LV2, "")
            assert (not vst3:isnil () and not lv2:isnil ())
            tracks:front ():add_processor_by_index (vst3, 0, nil, true)
            tracks:front ():add_processor_by_index (lv2, 1, nil, true)
            -- Each plug-in's AIR rises from 0 to 100 over the first two seconds as the host plays.
            -- An LV2's parameter is known by its port's index, which counts the audio ports too.
            local function control (processor, name)
                local plugin = processor:to_plugininsert ():plugin (0)
                for i = 0, plugin:parameter_count () - 1 do
                    local _, points, descriptor = ARDOUR.LuaAPI.plugin_automation (processor, i)
                    if descriptor.label == name then
                        local parameter = Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, plugin:nth_parameter (i, true))
                        return processor:to_plugininsert ():to_automatable ():automation_control (parameter, false), points
                    end
                end
                error ("no parameter " .. name)
            end
            for _, processor in ipairs ({ vst3, lv2 }) do
                local air, points = control (processor, "Air")
                points:add (Temporal.timepos_t (0), 0, false, true)
                points:add (Temporal.timepos_t (96000), 100, false, true)
                air:set_automation_state (ARDOUR.AutoState.Play)
            end
            -- The LV2's MIX records what the editor does while it is touched and the host plays.
            control (lv2, "Mix"):set_automation_state (ARDOUR.AutoState.Touch)
            Session:save_state ("", false, false, false, false, false)
            close_session ()
        )"));
        // ardour7-lua may end with a failing status while it tears down; the saved session tells.
        runToEnd ({ "ardour7-lua", script.getFullPathName() }, std::chrono::seconds (120), output);
        sessionFile = folder.getChildFile (juce::String (sessionName) + ".ardour");
        const auto saved = sessionFile.loadFileAsString();
        ASSERT_TRUE (saved.contains ("type=\"vst3\"") && saved.contains ("type=\"lv2\"")) << output;
    }

    Found findMainWindow() const
    {
        return findWindow (display, [] (const juce::String& name)
                           { return name.endsWith (" - Ardour"); });
    }

    /** The Ardour that startArdour started last, for the failure messages. */
    Child* ardourProcess = nullptr;

    /** Starts Ardour on the session and connects it to the JACK server through its
        Audio/MIDI Setup dialog.

        On a busy machine JACK's server can lose its place in the requests Ardour sends it
        while Ardour connects its ports ("CheckRead error", then "Unknown request ..." in the
        server's output); the server then drops Ardour, which prints "JACK HALTED" and takes no
        more double clicks on its strips. That exchange is JACK's and Ardour's alone, so Ardour
        is started again on a new server. */
    std::unique_ptr<Child> startArdour()
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            auto ardour = launchArdour();
            if (ardour == nullptr || ! isHalted (*ardour))
                return ardour;
            ardour->stop (std::chrono::seconds (20));
            ardourProcess = nullptr;
            jackServer.stop();
            if (! jackServer.start ("belro-ardour"))
                break;
        }
        ADD_FAILURE() << "JACK dropped Ardour at every start: " << jackServer.getOutput();
        return nullptr;
    }

    static bool isHalted (const Child& ardour)
    {
        return ardour.getOutput().contains ("JACK HALTED");
    }

    std::unique_ptr<Child> launchArdour()
    {
        auto ardour = std::make_unique<Child>();
        ardourProcess = ardour.get();
        if (! ardour->start ({ "ardour", "-n", "-a", sessionFile.getFullPathName() }))
            return nullptr;

        const auto findSetup = [this]
        {
            return findWindow (display, [] (const juce::String& name)
                               { return name == "Audio/MIDI Setup"; });
        };
        const auto setupOrMain = awaitWindow ([&]
                                              {
                                                  const auto setup = findSetup();
                                                  return setup.window != 0 ? setup : findMainWindow(); },
                                              300,
                                              200,
                                              std::chrono::seconds (90));
        if (setupOrMain.window == findSetup().window && setupOrMain.window != 0)
        {
            awaitSettled (display, setupOrMain.window, std::chrono::seconds (30));
            chooseJack (setupOrMain.window);
            auto setup = findSetup();
            awaitSettled (display, setup.window, std::chrono::seconds (30));
            setup = findSetup();
            clickAt (display, setup.window, setup.width - 69, setup.height - 31);
        }
        waitUntil ([&]
                   {
                       const auto main = findMainWindow();
                       return isHalted (*ardour) || (main.width >= 800 && main.height >= 400); },
                   std::chrono::seconds (90));
        if (isHalted (*ardour))
            return ardour;
        const auto main = findMainWindow();
        if (main.window == 0)
        {
            ADD_FAILURE() << "Ardour's session window did not come: " << ardour->getOutput();
            return nullptr;
        }
        // The session loads a while after its window appears, and more slowly on a busy machine.
        // The toolbar, with the clocks and the DSP load, changes all the time on a busy machine.
        awaitSettled (display, main.window, std::chrono::seconds (60), toolbarHeight);
        focus (main.window);
        const auto editorPage = pixels (display, main.window, 0, toolbarHeight, main.width, main.height - toolbarHeight);
        pressKeys (display, { "Alt_L", "m" });
        waitUntil ([&]
                   { return pixels (display, main.window, 0, toolbarHeight, main.width, main.height - toolbarHeight) != editorPage; },
                   std::chrono::seconds (30));
        awaitSettled (display, main.window, std::chrono::seconds (30), toolbarHeight);
        return ardour;
    }

    /** Chooses JACK in the audio system list of the Audio/MIDI Setup dialog (ALSA, then JACK),
        again if a key went by before the list had the keyboard. */
    void chooseJack (Window setup)
    {
        const auto systemName = [&]
        { return pixels (display, setup, 230, 40, 110, 20); };
        const auto first = systemName();
        for (int attempt = 0; attempt < 3 && systemName() == first; ++attempt)
        {
            const auto before = topWindows (display);
            clickAt (display, setup, 283, 49);
            Window list = 0;
            waitUntil ([&]
                       {
                           for (auto window : topWindows (display))
                               if (std::find (before.begin(), before.end(), window) == before.end())
                                   list = window;
                           return list != 0; },
                       std::chrono::seconds (20));
            if (list != 0)
                awaitSettled (display, list, std::chrono::seconds (10));
            pressKeys (display, { "Down" });
            pressKeys (display, { "Return" });
            waitUntil ([&]
                       { return systemName() != first; },
                       std::chrono::seconds (5));
        }
    }

    /** Opens the plug-in window with a double click in the mixer strip; the editor inside it. */
    Found openEditor (const PluginSlot& slot)
    {
        const auto main = findMainWindow();
        const auto isPluginWindow = [&slot] (const juce::String& name)
        { return name.startsWith ("T: Belro") && name.endsWith (slot.format); };
        // On a busy machine Ardour can take the double click before it has laid out the strip
        // and ignore it; it is given again while no window of the plug-in has come.
        const auto deadline = Clock::now() + std::chrono::seconds (60);
        while (findWindow (display, isPluginWindow).window == 0 && Clock::now() < deadline)
        {
            clickAt (display, main.window, slot.x, slot.y, 1, 2);
            waitUntil ([&]
                       { return findWindow (display, isPluginWindow).window != 0; },
                       std::chrono::seconds (10));
        }
        if (findWindow (display, isPluginWindow).window == 0)
            ADD_FAILURE() << "no window of the plug-in came.\nArdour: " << (ardourProcess != nullptr ? ardourProcess->getOutput() : juce::String())
                          << "\njackd: " << jackServer.getOutput();
        awaitWindow ([&]
                     { return findWindow (display, isPluginWindow); },
                     800,
                     400,
                     std::chrono::seconds (30));
        return awaitPaintedEditor (display, isPluginWindow);
    }

    /** Gives a window the keyboard and waits until it has it. */
    void focus (Window window)
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        waitUntil ([&]
                   {
                       Window focused = 0;
                       int revert = 0;
                       XGetInputFocus (display, &focused, &revert);
                       return focused == window; },
                   std::chrono::seconds (10));
    }

    /** Ardour marks a session with changes not yet saved with a star before its name. */
    bool awaitModified()
    {
        return waitUntil ([this]
                          {
                              juce::String name;
                              findWindow (display, [&name] (const juce::String& title)
                                          {
                                              if (title.endsWith (" - Ardour"))
                                                  name = title;
                                              return title.endsWith (" - Ardour"); });
                              return name.startsWith ("*"); },
                          std::chrono::seconds (20));
    }

    /** Saves the session with Ctrl+S in Ardour's window and waits until the file is written. */
    bool save()
    {
        const auto before = sessionFile.getLastModificationTime();
        const auto saved = [&]
        { return sessionFile.getLastModificationTime() != before && juce::parseXML (sessionFile) != nullptr; };
        // A busy Ardour can get the keys before it has taken in the focus, and drop them; the
        // save is asked for again until the file shows it.
        for (int attempt = 0; attempt < 3 && ! saved(); ++attempt)
        {
            focus (findMainWindow().window);
            pressKeys (display, { "Control_L", "s" });
            waitUntil (saved, std::chrono::seconds (10));
        }
        return saved();
    }

    /** The value Ardour saved for one of the LV2's control ports. */
    float savedPortValue (const juce::String& symbol) const
    {
        const auto text = sessionFile.loadFileAsString();
        const auto port = text.fromFirstOccurrenceOf ("<Port symbol=\"" + symbol + "\"", false, false).upToFirstOccurrenceOf (">", false, false);
        return port.fromFirstOccurrenceOf ("value=\"", false, false).upToFirstOccurrenceOf ("\"", false, false).getFloatValue();
    }

    /** The values in the automation lane of the LV2's MIX in the saved session: the one lane
        in Touch mode. Ardour gives a lane in Touch mode two points at the control's value, at
        the start and far beyond the end. */
    std::vector<float> savedMixAutomation() const
    {
        std::vector<float> values;
        const auto session = juce::parseXML (sessionFile);
        const auto* routes = session == nullptr ? nullptr : session->getChildByName ("Routes");
        if (routes == nullptr)
            return values;
        for (const auto* route : routes->getChildIterator())
            for (const auto* processor : route->getChildWithTagNameIterator ("Processor"))
                if (processor->getStringAttribute ("type") == "lv2")
                    for (const auto* automation : processor->getChildWithTagNameIterator ("Automation"))
                        for (const auto* list : automation->getChildWithTagNameIterator ("AutomationList"))
                            if (const auto* events = list->getChildByName ("events"); events != nullptr && list->getStringAttribute ("state") == "Touch")
                                for (const auto& line : juce::StringArray::fromLines (events->getAllSubText().trim()))
                                    values.push_back (line.fromFirstOccurrenceOf (" ", false, false).getFloatValue());
        return values;
    }

    /** The value Ardour saved for a VST3 parameter's control. */
    float savedControlValue (const juce::String& name) const
    {
        const auto text = sessionFile.loadFileAsString();
        const auto control = text.fromFirstOccurrenceOf ("<Controllable name=\"" + name + "\"", false, false).upToFirstOccurrenceOf (">", false, false);
        return control.fromFirstOccurrenceOf ("value=\"", false, false).upToFirstOccurrenceOf ("\"", false, false).getFloatValue();
    }
};

TEST_F (Ardour, vst3EditorOpensAtItsSizeMovesArdoursControlAndKeepsTheChosenSizeThroughASaveAndReload)
{
    {
        auto ardour = startArdour();
        ASSERT_NE (ardour, nullptr);
        const auto editor = openEditor (vst3Slot);
        EXPECT_EQ (editor.width, 1000);
        EXPECT_EQ (editor.height, 580);
        EXPECT_GT (countColours (display, editor), 200);
        ASSERT_EQ (editor.width, 1000);

        // Three notches of the wheel down over MIX lower Ardour's control of it.
        EXPECT_EQ (savedControlValue ("Mix"), 1.0f);
        clickAt (display, editor.window, 446, 515, 5, 3);
        ASSERT_TRUE (awaitModified());
        ASSERT_TRUE (save());
        const float turned = savedControlValue ("Mix");
        EXPECT_LT (turned, 1.0f);
        EXPECT_GT (turned, 0.5f);

        // The gear, then the largest of the three sizes.
        clickAt (display, editor.window, 964, 38);
        awaitSettled (display, editor.window, std::chrono::seconds (10));
        clickAt (display, editor.window, 473, 171);
        const auto large = awaitWindow ([&]
                                        { return findLargestInside (display, [] (const juce::String& name)
                                                                    { return name.startsWith ("T: Belro") && name.endsWith ("[VST3]"); }); },
                                        1250,
                                        725,
                                        std::chrono::seconds (10));
        EXPECT_EQ (large.width, 1250);
        EXPECT_EQ (large.height, 725);
        ASSERT_TRUE (save());
    }

    auto ardour = startArdour();
    ASSERT_NE (ardour, nullptr);
    const auto reopened = openEditor (vst3Slot);
    EXPECT_EQ (reopened.width, 1250);
    EXPECT_EQ (reopened.height, 725);
}

void PrintTo (const PluginSlot& slot, std::ostream* stream)
{
    *stream << slot.format;
}

class ArdourFormat : public Ardour,
                     public ::testing::WithParamInterface<PluginSlot>
{
};

// Ardour's automation of AIR plays as the transport runs, and the editor's knob follows it.
TEST_P (ArdourFormat, editorsKnobFollowsArdoursAutomationAsThePlayheadMoves)
{
    auto ardour = startArdour();
    ASSERT_NE (ardour, nullptr);
    const auto editor = openEditor (GetParam());
    ASSERT_EQ (editor.width, 1000);
    // The AIR knob and its value below it.
    const auto knob = [&]
    { return pixels (display, editor.window, 672, 490, 80, 70); };
    const auto atRest = knob();
    ASSERT_FALSE (atRest.empty());
    // A second of watching: the knob must not move with nothing playing.
    EXPECT_FALSE (waitUntil ([&]
                             { return knob() != atRest; },
                             std::chrono::seconds (1)))
        << "the knob moved with nothing playing";

    focus (findMainWindow().window);
    pressKeys (display, { "space" });
    EXPECT_TRUE (waitUntil ([&]
                            { return knob() != atRest; },
                            std::chrono::seconds (10)));
    pressKeys (display, { "space" });
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          ArdourFormat,
                          ::testing::Values (vst3Slot, lv2Slot),
                          [] (const auto& info)
                          { return std::string (info.param.format).substr (1, std::string (info.param.format).size() - 2); });

TEST_F (Ardour, lv2EditorOpensInArdoursWindowAtItsSizeAndDraws)
{
    auto ardour = startArdour();
    ASSERT_NE (ardour, nullptr);
    const auto editor = openEditor (lv2Slot);
    EXPECT_EQ (editor.width, 1000);
    EXPECT_EQ (editor.height, 580);
    EXPECT_GT (countColours (display, editor), 200);
}
// The VST3's save dialog opens inside Ardour's plug-in window and takes what is typed there:
// Escape closes it without saving, Return saves under the typed name.
TEST_F (Ardour, vst3SaveDialogInThePluginWindowSavesTheTypedNameOnReturnAndNothingOnEscape)
{
    auto ardour = startArdour();
    ASSERT_NE (ardour, nullptr);
    const auto editor = openEditor (vst3Slot);
    ASSERT_EQ (editor.width, 1000);
    EXPECT_EQ (saveOnReturnAndNothingOnEscape (display, editor, belro::getUserFolder()), juce::String());
}

// The LV2 editor writes through Ardour's port: three notches down over MIX move Ardour's control,
// mark the session as modified, and the saved session holds the lower mix.
TEST_F (Ardour, lv2EditorsTurnMovesArdoursControlAndMarksTheSessionAsModified)
{
    auto ardour = startArdour();
    ASSERT_NE (ardour, nullptr);
    const auto editor = openEditor (lv2Slot);
    ASSERT_EQ (editor.width, 1000);
    EXPECT_EQ (savedPortValue ("mix"), 1.0f);

    clickAt (display, editor.window, 446, 515, 5, 3);
    ASSERT_TRUE (awaitModified());
    ASSERT_TRUE (save());
    const float turned = savedPortValue ("mix");
    EXPECT_LT (turned, 1.0f);
    EXPECT_GT (turned, 0.5f);
}

// A drag on MIX in the LV2 editor while the transport plays, with MIX in Touch mode, is recorded
// by Ardour as automation on the MIX port: the editor brackets the drag with the host's touch,
// and writes each step through the port.
TEST_F (Ardour, lv2EditorsDragOnAKnobInTouchModeRecordsAutomationWhileThePlayheadMoves)
{
    auto ardour = startArdour();
    ASSERT_NE (ardour, nullptr);
    const auto editor = openEditor (lv2Slot);
    ASSERT_EQ (editor.width, 1000);
    const auto lowered = [] (const std::vector<float>& values)
    { return std::count_if (values.begin(), values.end(), [] (float value)
                            { return value < 0.99f; }); };
    const auto before = savedMixAutomation();
    EXPECT_EQ (before.size(), 2u);
    EXPECT_EQ (lowered (before), 0);

    // AIR's automation turns its knob once the transport rolls.
    const auto air = [&]
    { return pixels (display, editor.window, 672, 490, 80, 70); };
    const auto airAtRest = air();
    focus (findMainWindow().window);
    pressKeys (display, { "space" });
    ASSERT_TRUE (waitUntil ([&]
                            { return air() != airAtRest; },
                            std::chrono::seconds (10)));

    // Down from the top of MIX's knob, a step at a time once the knob has followed the last.
    const auto mix = [&]
    { return pixels (display, editor.window, 406, 490, 80, 70); };
    dragAt (display, editor.window, 446, 505, 0, 120, 12, [&]
            {
                const auto before = mix();
                waitUntil ([&]
                           { return mix() != before; },
                           std::chrono::seconds (2)); });

    focus (findMainWindow().window);
    pressKeys (display, { "space" });
    ASSERT_TRUE (awaitModified());
    ASSERT_TRUE (save());
    // The lane holds the values of at least three of the drag's steps.
    EXPECT_GE (lowered (savedMixAutomation()), 3);
}
} // namespace
