// The built LV2 bundle in Debian's jalv, a real LV2 host with its own GTK window, run against a
// JACK server with the dummy driver on the display the tests run on (Xvfb in CI). jalv's dump of
// what passes between plug-in and UI tells what the host learns.

#include "Lv2Host.h"
#include "TestHome.h"
#include "processor/BelroAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>

// Last: Xlib's macros would rename names in the headers above.
#include "RealHost.h"
#include <X11/Xlib.h>

using namespace belro::test;

namespace
{
/** The patch:Set messages in jalv's dump after its own patch:Get, by parameter id. */
std::map<juce::String, float> valuesSentAfterGet (const juce::String& dump)
{
    const auto uriPrefix = juce::String (BELRO_LV2_URI) + ":";
    std::map<juce::String, float> values;
    const auto afterGet = dump.fromFirstOccurrenceOf ("a patch:Get", false, false);
    auto rest = afterGet;
    // A message still being printed has no closing line yet and is left for the next reading.
    while (rest.contains ("a patch:Set"))
    {
        rest = rest.fromFirstOccurrenceOf ("a patch:Set", false, false);
        const auto message = rest.upToFirstOccurrenceOf ("^^xsd:float .", false, false);
        if (message.length() == rest.length())
            break;
        const auto id = message.fromFirstOccurrenceOf ("patch:property <" + uriPrefix, false, false).upToFirstOccurrenceOf (">", false, false);
        values[id] = message.fromFirstOccurrenceOf ("patch:value \"", false, false).upToFirstOccurrenceOf ("\"", false, false).getFloatValue();
    }
    return values;
}

std::map<juce::String, float> defaultValues()
{
    BelroAudioProcessor processor;
    return realParameterValues (processor);
}

class Jalv : public ::testing::Test
{
protected:
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    DummyJackServer jackServer;
    Display* display = nullptr;

    void SetUp() override
    {
        for (const char* program : { "/usr/bin/jalv.gtk3", "/usr/bin/jackd", "/usr/bin/stdbuf" })
            ASSERT_TRUE (juce::File (program).existsAsFile()) << program << " is missing: run scripts/install-deps.sh";

        display = openDisplay();
        ASSERT_NE (display, nullptr) << "no X display";

        ASSERT_TRUE (jackServer.start ("belro-test")) << jackServer.getOutput();
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
        const auto server = jackServer.getName();
        jackServer.stop();
        const auto leftovers = jackLeftovers (server);
        EXPECT_TRUE (leftovers.isEmpty()) << leftovers.joinIntoString (" ");
    }

    /** Starts jalv with its dump on and waits until it has joined the JACK server. */
    std::unique_ptr<Child> startJalv (const juce::StringArray& extraArguments = {})
    {
        juce::StringArray command { "stdbuf", "-oL", "-eL", "jalv.gtk3", "-d" };
        command.addArray (extraArguments);
        command.add (BELRO_LV2_URI);
        auto jalv = std::make_unique<Child>();
        if (! jalv->start (command))
            return nullptr;
        if (jalv->readUntil ([] (const juce::String& out)
                             { return out.contains ("a patch:Get"); },
                             std::chrono::seconds (30)))
            return jalv;
        ADD_FAILURE() << "jalv did not come up: " << jalv->getOutput() << "\njackd: " << jackServer.getOutput();
        return nullptr;
    }

    /** jalv's editor window, once it is mapped at a size of at least the smallest editor's and
        the editor has painted in it. */
    Found awaitEditor()
    {
        return awaitPaintedEditor (display, [] (const juce::String& name)
                                   { return name == "Belro"; });
    }
};

bool hasEveryValueAfterGet (const juce::String& dump)
{
    return valuesSentAfterGet (dump).size() >= 29;
}

TEST_F (Jalv, getsTheValueOfEveryParameterInAnswerToItsPatchGet)
{
    auto jalv = startJalv();
    ASSERT_NE (jalv, nullptr);
    jalv->readUntil (hasEveryValueAfterGet, std::chrono::seconds (10));

    const auto sent = valuesSentAfterGet (jalv->getOutput());
    EXPECT_EQ (sent, defaultValues()) << jalv->getOutput().getLastCharacters (2000);
    EXPECT_EQ (sent.size(), 29u);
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
    ASSERT_TRUE (instance.restoreProperty (juce::String (BELRO_LV2_URI) + "#interfaceSize", 2));
    const auto stateFolder = home.getFolder().getChildFile ("large-state");
    ASSERT_TRUE (instance.saveStateTo (stateFolder));

    auto jalv = startJalv ({ "-l", stateFolder.getFullPathName() });
    ASSERT_NE (jalv, nullptr);
    const auto editor = awaitEditor();
    EXPECT_EQ (editor.width, 1250);
    EXPECT_EQ (editor.height, 725);
}

// A turn of the mouse wheel over MIX in the editor lowers the mix, and jalv hears of it.
TEST_F (Jalv, aControlTurnedInTheEditorReachesTheHost)
{
    auto jalv = startJalv();
    ASSERT_NE (jalv, nullptr);
    jalv->readUntil (hasEveryValueAfterGet, std::chrono::seconds (10));
    const auto editor = awaitEditor();
    ASSERT_EQ (editor.width, 1000);
    const auto before = jalv->getOutput().length();

    clickAt (display, editor.window, 446, 515, 5, 3);

    // The values jalv was sent on start may still be arriving, so the test waits for a mix
    // below its default rather than for any message about the mix.
    const auto mixLoweredAfterTurn = [before] (const juce::String& out)
    {
        auto later = out.substring (before);
        for (auto at = later.indexOf ("belro:mix>"); at >= 0; at = later.indexOf ("belro:mix>"))
        {
            later = later.substring (at + 1);
            const auto value = later.fromFirstOccurrenceOf ("patch:value \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
            if (value.isNotEmpty() && value.getFloatValue() < 1.0f)
                return true;
        }
        return false;
    };
    EXPECT_TRUE (jalv->readUntil (mixLoweredAfterTurn, std::chrono::seconds (10))) << jalv->getOutput().getLastCharacters (2000);
}
} // namespace
