// The built LV2 bundle in Debian's jalv, a real LV2 host, run against a JACK server with the
// dummy driver: its console (jalv), which lists and sets the control ports and loads presets,
// and its GTK window (jalv.gtk3) with the editor on the display the tests run on (Xvfb in CI).
// A click track from jack_metro goes in and jack_rec records what comes out.

#include "Lv2Host.h"
#include "TestHome.h"
#include "presets/PresetManager.h"
#include "processor/BelroAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <unistd.h>

// Last: Xlib's macros would rename names in the headers above.
#include "RealHost.h"
#include <X11/Xlib.h>

using namespace belro::test;

namespace
{
constexpr int numParameters = 29;

/** The "symbol = value" lines that jalv prints for its controls, the last of each symbol. */
std::map<juce::String, float> printedControls (const juce::String& text)
{
    std::map<juce::String, float> values;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const auto withoutPrompt = line.trimCharactersAtStart ("> ");
        const auto symbol = withoutPrompt.upToFirstOccurrenceOf (" = ", false, false);
        if (symbol.isNotEmpty() && symbol != withoutPrompt && symbol.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"))
            values[symbol] = withoutPrompt.fromFirstOccurrenceOf (" = ", false, false).getFloatValue();
    }
    return values;
}

/** jalv prints six decimals. */
bool isPrintedValue (float shown, float value)
{
    return std::abs (shown - value) <= 1.0e-6f * std::max (1000.0f, std::abs (value));
}

bool showsValues (const std::map<juce::String, float>& shown, const std::map<juce::String, float>& expected)
{
    if (shown.size() != expected.size())
        return false;
    for (const auto& [id, value] : expected)
        if (const auto found = shown.find (id); found == shown.end() || ! isPrintedValue (found->second, value))
            return false;
    return true;
}

void expectSameValues (const std::map<juce::String, float>& shown, const std::map<juce::String, float>& expected, const juce::String& where)
{
    EXPECT_EQ (shown.size(), expected.size()) << where;
    for (const auto& [id, value] : expected)
    {
        const auto found = shown.find (id);
        ASSERT_NE (found, shown.end()) << where << ": " << id;
        EXPECT_TRUE (isPrintedValue (found->second, value)) << where << ": " << id << " shows " << found->second << ", not " << value;
    }
}

std::map<juce::String, float> defaultValues()
{
    BelroAudioProcessor processor;
    return realParameterValues (processor);
}

class Jalv : public JackHostTest
{
protected:
    Jalv()
        : JackHostTest ({ "/usr/bin/jalv", "/usr/bin/jalv.gtk3", "/usr/bin/jackd", "/usr/bin/jack_metro", "/usr/bin/jack_rec", "/usr/bin/stdbuf" }, "belro-test")
    {
    }

    /** Starts jalv's GTK host and waits until it has joined the JACK server. */
    std::unique_ptr<Child> startJalv (const juce::StringArray& extraArguments = {})
    {
        juce::StringArray command { "stdbuf", "-oL", "-eL", "jalv.gtk3" };
        command.addArray (extraArguments);
        command.add (BELRO_LV2_URI);
        return startHost (command, [] (const juce::String& out)
                          { return out.contains ("Block length:"); });
    }

    /** Starts jalv's console and waits until it has listed every control. */
    std::unique_ptr<Child> startConsole (const juce::StringArray& extraArguments = {})
    {
        juce::StringArray command { "stdbuf", "-oL", "-eL", "jalv" };
        command.addArray (extraArguments);
        command.add (BELRO_LV2_URI);
        return startHost (command, [] (const juce::String& out)
                          { return printedControls (out).size() >= (size_t) numParameters; });
    }

    std::unique_ptr<Child> startHost (const juce::StringArray& command, const std::function<bool (const juce::String&)>& isUp)
    {
        auto jalv = std::make_unique<Child>();
        if (! jalv->start (command))
            return nullptr;
        if (jalv->readUntil (isUp, std::chrono::seconds (30)))
            return jalv;
        ADD_FAILURE() << "jalv did not come up: " << jalv->getOutput() << "\njackd: " << jackServer.getOutput();
        return nullptr;
    }

    /** Types a command at jalv's console and gives what it printed until done says so. */
    juce::String command (Child& console, const juce::String& line, const std::function<bool (const juce::String&)>& done)
    {
        const auto before = console.getOutput().length();
        EXPECT_TRUE (console.send (line + "\n"));
        EXPECT_TRUE (console.readUntil ([&] (const juce::String& out)
                                        { return done (out.substring (before)); },
                                        std::chrono::seconds (20)))
            << line << ": " << console.getOutput().substring (before);
        return console.getOutput().substring (before);
    }

    std::map<juce::String, float> listControls (Child& console)
    {
        return printedControls (command (console, "controls", [] (const juce::String& out)
                                         { return printedControls (out).size() >= (size_t) numParameters; }));
    }

    /** What the console lists once it lists the expected values, or when the time is up: jalv
        hands a value set at its console or by a preset to the running plug-in through its audio
        thread, and lists it from then on. */
    std::map<juce::String, float> listControlsOnce (Child& console, const std::map<juce::String, float>& expected)
    {
        std::map<juce::String, float> shown;
        waitUntil ([&]
                   {
                       shown = listControls (console);
                       return showsValues (shown, expected); },
                   std::chrono::seconds (20));
        return shown;
    }

    /** A click track from jack_metro into the plug-in's first input. */
    std::unique_ptr<Child> startClicks()
    {
        auto clicks = std::make_unique<Child>();
        if (! clicks->start ({ "jack_metro", "--bpm", "600", "--amplitude", "0.5", "--frequency", "440", "--duration", "80", "--name", "clicks" }))
            return nullptr;
        juce::String output;
        const bool connected = waitUntil ([&]
                                          { return runToEnd ({ "jack_connect", "clicks:600_bpm", "Belro:audio_in_1" }, std::chrono::seconds (10), output); },
                                          std::chrono::seconds (20));
        return connected ? std::move (clicks) : nullptr;
    }

    /** The peak of a second of the plug-in's first output. */
    float recordPeak()
    {
        const auto file = home.getFolder().getNonexistentChildFile ("recording", ".wav");
        juce::String output;
        if (! runToEnd ({ "jack_rec", "-f", file.getFullPathName(), "-d", "1", "-b", "32", "Belro:audio_out_1" }, std::chrono::seconds (20), output))
            return -1.0f;
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return -1.0f;
        juce::Range<float> levels;
        reader->readMaxLevels (0, reader->lengthInSamples, &levels, 1);
        return std::max (-levels.getStart(), levels.getEnd());
    }

    /** jalv's editor window, once it is mapped at a size of at least the smallest editor's and
        the editor has painted in it. */
    Found awaitEditor()
    {
        return awaitPaintedEditor (display, [] (const juce::String& name)
                                   { return name == "Belro"; });
    }
};

TEST_F (Jalv, consoleListsEveryControlAtThePluginsDefault)
{
    auto console = startConsole();
    ASSERT_NE (console, nullptr);
    expectSameValues (listControls (*console), defaultValues(), "controls");
}

// With the limiter at -30 dB the processed clicks are quiet; half of the dry clicks come back
// with the mix at one half.
TEST_F (Jalv, setMixOnTheConsoleChangesTheOutput)
{
    auto console = startConsole ({ "-c", "threshold=-30" });
    ASSERT_NE (console, nullptr);
    auto clicks = startClicks();
    ASSERT_NE (clicks, nullptr);
    const auto processed = recordPeak();
    ASSERT_GT (processed, 0.0f);

    command (*console, "set mix 0.5", [] (const juce::String& out)
             { return out.contains ("mix = 0.5"); });
    auto halfMix = defaultValues();
    halfMix["threshold"] = -30.0f;
    halfMix["mix"] = 0.5f;
    expectSameValues (listControlsOnce (*console, halfMix), halfMix, "after set mix 0.5");
    const auto halfDry = recordPeak();
    EXPECT_GT (halfDry, processed + 0.15f) << processed;
}

// The console's preset command is the host's preset menu: each of the 30 gives the values that
// choosing it in the editor's preset bar gives.
TEST_F (Jalv, eachFactoryPresetChosenInTheHostGivesThePresetBarsValues)
{
    auto console = startConsole();
    ASSERT_NE (console, nullptr);
    const auto listing = command (*console, "presets", [] (const juce::String& out)
                                  { return out.retainCharacters ("\n").length() >= 30 && out.endsWith ("\n"); });
    juce::StringArray uris, labels;
    for (const auto& line : juce::StringArray::fromLines (listing))
        if (line.trimCharactersAtStart ("> ").startsWith (BELRO_LV2_URI))
        {
            uris.add (line.trimCharactersAtStart ("> ").upToFirstOccurrenceOf (" (", false, false));
            labels.add (line.fromFirstOccurrenceOf (" (", false, false).dropLastCharacters (1));
        }

    BelroAudioProcessor processor;
    EXPECT_EQ (labels.size(), 30) << listing;
    for (int i = 0; i < uris.size(); ++i)
    {
        ASSERT_TRUE (processor.presetManager.getFactoryNames().contains (labels[i])) << labels[i];
        processor.presetManager.loadPreset (labels[i]);
        console->send ("preset " + uris[i] + "\n");
        const auto presetBarValues = realParameterValues (processor);
        expectSameValues (listControlsOnce (*console, presetBarValues), presetBarValues, labels[i]);
    }
}

TEST_F (Jalv, showsTheEditorInItsWindowAtTheMediumSizeAndItDraws)
{
    auto jalv = startJalv();
    ASSERT_NE (jalv, nullptr);
    const auto editor = awaitEditor();
    EXPECT_EQ (editor.width, 1000);
    EXPECT_EQ (editor.height, 580);
    EXPECT_GT (countColours (display, editor), 200);
}

// The size chosen is part of the state that the host saves; jalv opens a saved state with -l.
TEST_F (Jalv, opensTheEditorAtTheSizeStoredInTheStateItLoads)
{
    Lv2World world { BELRO_LV2_BUNDLE };
    Lv2Instance instance (world, world.find (BELRO_LV2_URI), 48000.0, 512);
    ASSERT_TRUE (instance.isValid());
    ASSERT_TRUE (instance.restoreProperty (juce::String (BELRO_LV2_URI) + "#interfaceSize", (int32_t) 2));
    const auto stateFolder = home.getFolder().getChildFile ("large-state");
    ASSERT_TRUE (instance.saveStateTo (stateFolder));

    auto jalv = startJalv ({ "-l", stateFolder.getFullPathName() });
    ASSERT_NE (jalv, nullptr);
    const auto editor = awaitEditor();
    EXPECT_EQ (editor.width, 1250);
    EXPECT_EQ (editor.height, 725);
}

// A turn of the mouse wheel over MIX in the editor lowers jalv's mix control, which jalv then
// hands to the plug-in: with the limiter at -30 dB, some of the dry clicks come through.
TEST_F (Jalv, aControlTurnedInTheEditorReachesTheHostsControl)
{
    auto jalv = startJalv ({ "-c", "threshold=-30" });
    ASSERT_NE (jalv, nullptr);
    const auto editor = awaitEditor();
    ASSERT_EQ (editor.width, 1000);
    auto clicks = startClicks();
    ASSERT_NE (clicks, nullptr);
    const auto processed = recordPeak();
    ASSERT_GT (processed, 0.0f);

    // A notch at a time, as a user turns until it is heard: each notch lowers the mix by a
    // hundredth or so, and a few of them let through a fifth more peak. On a busy machine one
    // notch can take longer to be heard than the next is given.
    EXPECT_TRUE (waitUntil ([&]
                            {
                                clickAt (display, editor.window, 446, 515, 5, 1);
                                return recordPeak() > processed * 1.2f; },
                            std::chrono::seconds (20)))
        << processed;
}

// The save dialog opens inside jalv's editor window and takes what is typed there: Return
// saves under the typed name, Escape closes it without saving.
TEST_F (Jalv, theSaveDialogInTheEditorSavesTheTypedNameOnReturnAndNothingOnEscape)
{
    auto jalv = startJalv();
    ASSERT_NE (jalv, nullptr);
    const auto editor = awaitEditor();
    ASSERT_EQ (editor.width, 1000);
    EXPECT_EQ (saveOnReturnAndNothingOnEscape (display, editor, belro::getUserFolder()), juce::String());
}
} // namespace
