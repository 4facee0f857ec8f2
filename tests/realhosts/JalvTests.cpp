// The built LV2 bundle in Debian's jalv, a real LV2 host with its own GTK window, run against a
// JACK server with the dummy driver on the display the tests run on (Xvfb in CI). jalv's dump of
// what passes between plug-in and UI tells what the host learns.

#include "Lv2Host.h"
#include "TestHome.h"
#include "processor/BelroAudioProcessor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Last: Xlib's macros would rename names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

using namespace belro::test;

namespace
{
using Clock = std::chrono::steady_clock;

int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

/** A process of ours with its output read through a pipe. It is asked to stop with SIGTERM when
    the object goes, so that a JACK server unregisters itself, and killed if it does not. */
class Child
{
public:
    bool start (const juce::StringArray& command)
    {
        int pipeEnds[2];
        if (pipe (pipeEnds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose (&actions, pipeEnds[0]);
        std::vector<std::string> words;
        for (const auto& word : command)
            words.push_back (word.toStdString());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);
        const bool started = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        close (pipeEnds[1]);
        output = pipeEnds[0];
        if (! started)
            pid = 0;
        return started;
    }

    /** Reads what the process printed until done says so or the time is up. */
    bool readUntil (const std::function<bool (const juce::String&)>& done, std::chrono::seconds limit)
    {
        const auto deadline = Clock::now() + limit;
        char buffer[4096];
        while (Clock::now() < deadline)
        {
            if (done (printed))
                return true;
            pollfd waiting { output, POLLIN, 0 };
            if (poll (&waiting, 1, 50) <= 0)
                continue;
            const auto count = read (output, buffer, sizeof (buffer));
            if (count <= 0)
                return done (printed);
            printed += juce::String::fromUTF8 (buffer, (int) count);
        }
        return done (printed);
    }

    const juce::String& getOutput() const { return printed; }

    ~Child()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            int status = 0;
            const auto deadline = Clock::now() + std::chrono::seconds (5);
            while (waitpid (pid, &status, WNOHANG) == 0)
            {
                if (Clock::now() > deadline)
                {
                    kill (pid, SIGKILL);
                    waitpid (pid, &status, 0);
                    break;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        }
        if (output >= 0)
            close (output);
    }

private:
    pid_t pid = 0;
    int output = -1;
    juce::String printed;
};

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
    std::map<juce::String, float> values;
    for (auto* parameter : processor.getParameters())
        if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
            values[floatParameter->getParameterID()] = floatParameter->get();
        else if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

struct Found
{
    Window window = 0;
    int width = 0, height = 0;
};

/** The child of jalv's top-level "Belro" window that holds the editor: the largest one. */
Found findEditorWindow (Display* display)
{
    Found found;
    std::function<void (Window, bool)> visit = [&] (Window window, bool insideJalv)
    {
        char* name = nullptr;
        if (XFetchName (display, window, &name) && name != nullptr)
        {
            insideJalv = insideJalv || juce::String (name) == "Belro";
            XFree (name);
        }
        XWindowAttributes attributes;
        if (insideJalv && XGetWindowAttributes (display, window, &attributes) && attributes.map_state == IsViewable)
        {
            char* childName = nullptr;
            const bool named = XFetchName (display, window, &childName) && childName != nullptr;
            const bool isTopLevel = named && juce::String (childName) == "Belro";
            if (named)
                XFree (childName);
            if (! isTopLevel && attributes.width * attributes.height > found.width * found.height)
                found = { window, attributes.width, attributes.height };
        }
        Window root, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &children, &count))
        {
            for (unsigned int i = 0; i < count; ++i)
                visit (children[i], insideJalv);
            if (children != nullptr)
                XFree (children);
        }
    };
    visit (DefaultRootWindow (display), false);
    return found;
}

int countColours (Display* display, const Found& editor)
{
    XImage* image = XGetImage (display, editor.window, 0, 0, (unsigned) editor.width, (unsigned) editor.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    std::set<unsigned long> colours;
    for (int y = 0; y < editor.height; y += 2)
        for (int x = 0; x < editor.width; x += 2)
            colours.insert (XGetPixel (image, x, y));
    XDestroyImage (image);
    return (int) colours.size();
}

class Jalv : public ::testing::Test
{
protected:
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Child jackServer;
    Display* display = nullptr;

    void SetUp() override
    {
        for (const char* program : { "/usr/bin/jalv.gtk3", "/usr/bin/jackd", "/usr/bin/stdbuf" })
            ASSERT_TRUE (juce::File (program).existsAsFile()) << program << " is missing: run scripts/install-deps.sh";

        XSetErrorHandler (ignoreXError);
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "no X display";

        // A server of our own name, so that parallel tests and a developer's JACK stay apart.
        static int servers = 0;
        setenv ("JACK_DEFAULT_SERVER", ("belro-test-" + juce::String (getpid()) + "-" + juce::String (++servers)).toRawUTF8(), 1);
        setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        setenv ("JACK_NO_START_SERVER", "1", 1);
        // The built bundle first; the system folder holds the LV2 specifications jalv reads.
        const auto bundles = juce::File (BELRO_LV2_BUNDLE).getParentDirectory().getFullPathName();
        setenv ("LV2_PATH", (bundles + ":/usr/lib/lv2").toRawUTF8(), 1);
        ASSERT_TRUE (jackServer.start ({ "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256" }));
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** Starts jalv with its dump on, retrying while the JACK server is still coming up. */
    std::unique_ptr<Child> startJalv (const juce::StringArray& extraArguments = {})
    {
        const auto deadline = Clock::now() + std::chrono::seconds (15);
        juce::String lastOutput;
        while (Clock::now() < deadline)
        {
            juce::StringArray command { "stdbuf", "-oL", "-eL", "jalv.gtk3", "-d" };
            command.addArray (extraArguments);
            command.add (BELRO_LV2_URI);
            auto jalv = std::make_unique<Child>();
            if (! jalv->start (command))
                return nullptr;
            if (jalv->readUntil ([] (const juce::String& out)
                                 { return out.contains ("a patch:Get"); },
                                 std::chrono::seconds (10)))
                return jalv;
            if (! jalv->getOutput().containsIgnoreCase ("jack"))
            {
                ADD_FAILURE() << jalv->getOutput();
                return nullptr;
            }
            lastOutput = jalv->getOutput();
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
        }
        jackServer.readUntil ([] (const juce::String&)
                              { return false; },
                              std::chrono::seconds (1));
        ADD_FAILURE() << "jalv did not come up: " << lastOutput << "\njackd: " << jackServer.getOutput();
        return nullptr;
    }

    /** jalv's editor window, once it is mapped at a size of at least the smallest editor's. */
    Found awaitEditor()
    {
        const auto deadline = Clock::now() + std::chrono::seconds (10);
        Found editor;
        while (Clock::now() < deadline)
        {
            editor = findEditorWindow (display);
            if (editor.width >= 850 && editor.height >= 493)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        // The editor paints a moment after its window appears.
        std::this_thread::sleep_for (std::chrono::milliseconds (1500));
        return editor;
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
    juce::MemoryBlock chunk;
    {
        BelroAudioProcessor processor;
        processor.apvts.state.setProperty ("guiScale", 2, nullptr);
        processor.getStateInformation (chunk);
    }
    Lv2World world { BELRO_LV2_BUNDLE };
    Lv2Instance instance (world, world.find (BELRO_LV2_URI), 48000.0, 512);
    ASSERT_TRUE (instance.isValid());
    ASSERT_TRUE (instance.restoreChunk (chunk));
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

    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates (display, editor.window, DefaultRootWindow (display), 446, 515, &x, &y, &child);
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    for (int i = 0; i < 3; ++i)
    {
        XTestFakeButtonEvent (display, 5, True, CurrentTime);
        XTestFakeButtonEvent (display, 5, False, CurrentTime);
    }
    XFlush (display);

    const auto mixAfterTurn = [before] (const juce::String& out)
    {
        const auto later = out.substring (before);
        return later.contains ("belro:mix>");
    };
    ASSERT_TRUE (jalv->readUntil (mixAfterTurn, std::chrono::seconds (10))) << jalv->getOutput().getLastCharacters (2000);
    const auto later = jalv->getOutput().substring (before);
    const auto value = later.fromLastOccurrenceOf ("belro:mix>", false, false).fromFirstOccurrenceOf ("patch:value \"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    EXPECT_LT (value.getFloatValue(), 1.0f);
}
} // namespace
