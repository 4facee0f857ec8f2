// The built LV2 bundle in Debian's MusE, on a JACK server with the dummy driver and with its
// window on the display the tests run on (Xvfb in CI). MusE has no scripting, so the test
// writes a project with the plug-in in an audio track's effect rack, has MusE load it and save
// it again through its Save key, and reads what MusE wrote: a <control> per port, by the
// port's name, with the value MusE holds for it.

#include "TestHome.h"
#include "processor/BelroAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

// Last: Xlib's macros would rename names in the headers above.
#include "RealHost.h"
#include <X11/Xlib.h>

using namespace belro::test;

namespace
{
/** The values set in the project that MusE is started on, by port name; none is a default. */
const std::map<juce::String, double> setValues { { "Mix", 0.5 }, { "Threshold", -12.0 }, { "Freq Low", 350.0 } };

juce::String projectWithPlugin (const std::map<juce::String, double>& values)
{
    juce::String controls;
    for (const auto& [name, value] : values)
        controls << "        <control name=\"" << name << "\" val=\"" << value << "\" />\n";

    return "<?xml version=\"1.0\"?>\n"
           "<muse version=\"3.3\">\n"
           "  <song>\n"
           "    <sampleRate>48000</sampleRate>\n"
           "    <AudioOutput>\n"
           "      <name>Out 1</name>\n"
           "      <channels>2</channels>\n"
           "      </AudioOutput>\n"
           "    <wavetrack>\n"
           "      <name>Track 1</name>\n"
           "      <channels>2</channels>\n"
           "      <plugin uri=\"" BELRO_LV2_URI "\" label=\"Belro LV2\" channel=\"2\">\n"
           + controls
           + "        </plugin>\n"
             "      </wavetrack>\n"
             "    </song>\n"
             "  </muse>\n";
}

/** The values of the plug-in's controls in a saved project, by port name. */
std::map<juce::String, double> savedControls (const juce::String& project)
{
    std::map<juce::String, double> values;
    const auto plugin = project.fromFirstOccurrenceOf ("<plugin uri=\"" BELRO_LV2_URI "\"", false, false)
                            .upToFirstOccurrenceOf ("</plugin>", false, false);
    for (const auto& line : juce::StringArray::fromLines (plugin))
        if (const auto trimmed = line.trim(); trimmed.startsWith ("<control name=\""))
            values[trimmed.fromFirstOccurrenceOf ("name=\"", false, false).upToFirstOccurrenceOf ("\"", false, false)] = trimmed.fromFirstOccurrenceOf ("val=\"", false, false).upToFirstOccurrenceOf ("\"", false, false).getDoubleValue();
    return values;
}

class Muse : public JackHostTest
{
protected:
    Muse()
        : JackHostTest ({ "/usr/bin/muse", "/usr/bin/jackd" }, "belro-test")
    {
    }

    /** Starts MusE on the project, has it save the project in place through its Save key, and
        quits it. False, with what went wrong, if the project was not saved again. */
    ::testing::AssertionResult loadAndSave (const juce::File& project)
    {
        const auto before = project.getLastModificationTime();
        Child muse;
        // -J: the test's server only, -F: no MIDI devices, which the test machine lacks.
        if (! muse.start ({ "muse", "-j", "-J", "-F", project.getFullPathName() }))
            return ::testing::AssertionFailure() << "MusE did not start";

        const auto title = "MusE Project: " + project.getFileNameWithoutExtension();
        const auto mainWindow = awaitWindow ([&]
                                             { return findWindow (display, [&] (const juce::String& name)
                                                                  { return name.startsWith (title); }); },
                                             400,
                                             300,
                                             std::chrono::seconds (30));
        if (mainWindow.window == 0)
            return ::testing::AssertionFailure() << "no window \"" << title << "\": " << muse.getOutput();

        // A fresh home shows the tips of the day over the main window, and they take the keys
        // until closed: their Close button is at their lower right.
        const auto findTips = [&]
        {
            return findWindow (display, [] (const juce::String& name)
                               { return name.startsWith ("Did you know?"); });
        };
        if (const auto tips = awaitWindow (findTips, 200, 100, std::chrono::seconds (10)); tips.window != 0)
            if (! waitUntil ([&]
                             {
                                 clickAt (display, tips.window, tips.width - 50, tips.height - 26);
                                 return waitUntil ([&]
                                                   { return findTips().window == 0; },
                                                   std::chrono::seconds (2)); },
                             std::chrono::seconds (20)))
                return ::testing::AssertionFailure() << "the tips of the day did not close";

        // The display has no window manager: the focus follows the pointer into the window.
        const auto saved = [&]
        {
            return project.getLastModificationTime() != before && project.loadFileAsString().trimEnd().endsWith ("</muse>");
        };
        for (int attempt = 0; attempt < 3 && ! saved(); ++attempt)
        {
            clickAt (display, mainWindow.window, mainWindow.width / 2, mainWindow.height / 2);
            pressKeys (display, { "Control_L", "s" });
            waitUntil (saved, std::chrono::seconds (5));
        }
        muse.stop (std::chrono::seconds (10));
        if (! saved())
            return ::testing::AssertionFailure() << "MusE did not save the project: " << muse.getOutput();
        return ::testing::AssertionSuccess();
    }

    void expectSavedValues (const juce::File& project, const juce::String& where)
    {
        const auto saved = savedControls (project.loadFileAsString());

        // Every parameter is a control port that MusE shows and stores.
        BelroAudioProcessor processor;
        for (const auto* parameter : processor.getParameters())
            EXPECT_EQ (saved.count (parameter->getName (100)), 1u) << where << ": no control \"" << parameter->getName (100) << "\"";

        for (const auto& [name, value] : setValues)
        {
            const auto found = saved.find (name);
            ASSERT_NE (found, saved.end()) << where << ": " << name;
            EXPECT_NEAR (found->second, value, 1.0e-4 * std::max (1.0, std::abs (value))) << where << ": " << name;
        }
    }
};

TEST_F (Muse, ValuesSetInAProjectSurviveTwoSaves)
{
    const auto project = home.getFolder().getChildFile ("belro.med");
    ASSERT_TRUE (project.replaceWithText (projectWithPlugin (setValues)));
    // Dated back, so that the file MusE writes has a time of its own even on a coarse clock.
    project.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1));

    ASSERT_TRUE (loadAndSave (project));
    expectSavedValues (project, "after the first save");

    project.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1));
    ASSERT_TRUE (loadAndSave (project));
    expectSavedValues (project, "after the reload and the second save");
}
} // namespace
