#include "RealHost.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace belro::test
{
namespace
{
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }

    juce::String nameOf (Display* display, Window window)
    {
        char* name = nullptr;
        if (! XFetchName (display, window, &name) || name == nullptr)
            return {};
        juce::String result (name);
        XFree (name);
        return result;
    }

    template <typename Visit>
    void forEachWindow (Display* display, Window window, bool inside, const Visit& visit)
    {
        inside = visit (window, inside);
        Window root, parent;
        Window* children = nullptr;
        unsigned int count = 0;
        if (! XQueryTree (display, window, &root, &parent, &children, &count))
            return;
        for (unsigned int i = 0; i < count; ++i)
            forEachWindow (display, children[i], inside, visit);
        if (children != nullptr)
            XFree (children);
    }

    bool isViewable (Display* display, Window window, XWindowAttributes& attributes)
    {
        return XGetWindowAttributes (display, window, &attributes) && attributes.map_state == IsViewable;
    }
} // namespace

Child::~Child()
{
    stop (std::chrono::seconds (10));
    closePipes();
}

void Child::closePipes()
{
    reading = false;
    if (reader.joinable())
        reader.join();
    for (auto* end : { &output, &input })
        if (*end >= 0)
            close (std::exchange (*end, -1));
}

bool Child::start (const juce::StringArray& command)
{
    // A program that has ended must not end the test when it is written to.
    signal (SIGPIPE, SIG_IGN);
    closePipes();
    {
        const std::scoped_lock locked (lock);
        printed.clear();
        ended = false;
    }
    // Close-on-exec, so that no other program started later holds these pipes open.
    int outputEnds[2], inputEnds[2];
    if (pipe2 (outputEnds, O_CLOEXEC) != 0)
        return false;
    if (pipe2 (inputEnds, O_CLOEXEC) != 0)
    {
        close (outputEnds[0]);
        close (outputEnds[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, outputEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, outputEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, inputEnds[0], STDIN_FILENO);
    // setpriv hands the program the signal for its parent's death and then becomes it.
    std::vector<std::string> words { "setpriv", "--pdeathsig", "TERM", "--" };
    for (const auto& word : command)
        words.push_back (word.toStdString());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back (word.data());
    argv.push_back (nullptr);
    const bool started = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    close (outputEnds[1]);
    close (inputEnds[0]);
    output = outputEnds[0];
    input = inputEnds[1];
    if (! started)
    {
        pid = 0;
        return false;
    }
    reading = true;
    reader = std::thread ([this]
                          { read(); });
    return true;
}

void Child::read()
{
    char buffer[4096];
    while (reading)
    {
        pollfd waiting { output, POLLIN, 0 };
        if (poll (&waiting, 1, 50) <= 0)
            continue;
        const auto count = ::read (output, buffer, sizeof (buffer));
        const std::scoped_lock locked (lock);
        if (count <= 0)
        {
            ended = true;
            arrived.notify_all();
            return;
        }
        printed += juce::String::fromUTF8 (buffer, (int) count);
        arrived.notify_all();
    }
}

juce::String Child::getOutput() const
{
    const std::scoped_lock locked (lock);
    return printed;
}

bool Child::readUntil (const std::function<bool (const juce::String&)>& done, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    std::unique_lock locked (lock);
    while (! done (printed))
    {
        if (ended || Clock::now() >= deadline)
            return done (printed);
        arrived.wait_for (locked, std::chrono::milliseconds (50));
    }
    return true;
}

bool Child::send (const juce::String& text)
{
    const auto bytes = text.toStdString();
    return input >= 0 && write (input, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
}

bool Child::stop (std::chrono::seconds limit)
{
    if (pid <= 0)
        return true;
    kill (pid, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + limit;
    bool stoppedWhenAsked = true;
    while (waitpid (pid, &status, WNOHANG) == 0)
    {
        if (Clock::now() > deadline)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            stoppedWhenAsked = false;
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }
    pid = 0;
    return stoppedWhenAsked;
}

juce::StringArray jackLeftovers (const juce::String& serverName)
{
    juce::StringArray found;
    for (const auto& file : juce::File ("/dev/shm").findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        const auto fileName = file.getFileName();
        if (fileName.startsWith ("jack_" + serverName + "_") || (fileName.startsWith ("jack_sem.") && fileName.contains ("_" + serverName + "_")))
            found.add (fileName);
    }
    juce::MemoryBlock registry;
    // The registry's table of servers holds each one's name as "/jack-<user>:<name>:".
    if (juce::File ("/dev/shm/jack-shm-registry").loadFileAsData (registry)
        && std::string ((const char*) registry.getData(), registry.getSize()).find (":" + serverName.toStdString() + ":") != std::string::npos)
        found.add ("registry");
    return found;
}

bool DummyJackServer::start (const juce::String& namePrefix)
{
    static int servers = 0;
    name = namePrefix + "-" + juce::String (getpid()) + "-" + juce::String (++servers);
    setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
    setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
    const auto bundles = juce::File (BELRO_LV2_BUNDLE).getParentDirectory().getFullPathName();
    setenv ("LV2_PATH", (bundles + ":/usr/lib/lv2").toRawUTF8(), 1);
    return launch();
}

bool DummyJackServer::launch()
{
    if (! server.start ({ "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256" }))
        return false;
    juce::String output;
    return runToEnd ({ "jack_wait", "--server", name, "--wait", "--timeout", "60" }, std::chrono::seconds (70), output);
}

void DummyJackServer::stop()
{
    if (name.isEmpty())
        return;
    server.stop (std::chrono::seconds (20));
    const auto removeFiles = [this]
    {
        for (const auto& leftover : jackLeftovers (name))
            juce::File ("/dev/shm").getChildFile (leftover).deleteRecursively();
    };
    if (jackLeftovers (name).contains ("registry"))
    {
        // A server of the same name takes over the dead one's entry, and gives it up as it stops.
        removeFiles();
        if (launch())
            server.stop (std::chrono::seconds (20));
    }
    removeFiles();
    name = {};
}

JackHostTest::JackHostTest (std::initializer_list<const char*> programsToRun, const char* serverPrefix, bool programsRequired)
    : programs (programsToRun), prefix (serverPrefix), required (programsRequired)
{
}

void JackHostTest::SetUp()
{
    for (const char* program : programs)
        if (! juce::File (program).existsAsFile())
        {
            if (required)
                FAIL() << program << " is missing: run scripts/install-deps.sh";
            GTEST_SKIP() << program << " is missing: run scripts/install-deps.sh";
        }

    display = openDisplay();
    ASSERT_NE (display, nullptr) << "no X display";
    ASSERT_TRUE (jackServer.start (prefix)) << jackServer.getOutput();
}

void JackHostTest::TearDown()
{
    if (display != nullptr)
        XCloseDisplay (display);
    const auto server = jackServer.getName();
    jackServer.stop();
    const auto leftovers = jackLeftovers (server);
    EXPECT_TRUE (leftovers.isEmpty()) << leftovers.joinIntoString (" ");
}

bool describeVst3ToArdour (const juce::File& home, juce::String& output)
{
    const auto vst3 = home.getChildFile (".vst3/Belro.vst3");
    if (! juce::File (BELRO_VST3_BUNDLE).copyDirectoryTo (vst3))
        return false;
    // Ardour takes a cache entry only when it is newer than the bundle, to the second.
    const auto earlier = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (1);
    for (auto& file : vst3.findChildFiles (juce::File::findFilesAndDirectories, true))
        file.setLastModificationTime (earlier);
    vst3.setLastModificationTime (earlier);
    return runToEnd ({ "env", "LD_LIBRARY_PATH=/usr/lib/ardour7", "/usr/lib/ardour7/ardour-vst3-scanner", vst3.getFullPathName() }, std::chrono::seconds (120), output);
}

bool runToEnd (const juce::StringArray& command, std::chrono::seconds limit, juce::String& output)
{
    juce::StringArray bounded { "timeout", juce::String ((int) limit.count()) };
    bounded.addArray (command);
    juce::ChildProcess process;
    if (! process.start (bounded))
        return false;
    output = process.readAllProcessOutput();
    return process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

Display* openDisplay()
{
    XSetErrorHandler (ignoreXError);
    return XOpenDisplay (nullptr);
}

Found findWindow (Display* display, const std::function<bool (const juce::String&)>& isWanted)
{
    Found found;
    forEachWindow (display, DefaultRootWindow (display), false, [&] (Window window, bool)
                   {
                       XWindowAttributes attributes;
                       if (found.window == 0 && isWanted (nameOf (display, window)) && isViewable (display, window, attributes))
                           found = { window, attributes.width, attributes.height };
                       return false; });
    return found;
}

Found findLargestInside (Display* display, const std::function<bool (const juce::String&)>& isHostWindow)
{
    Found found;
    forEachWindow (display, DefaultRootWindow (display), false, [&] (Window window, bool inside)
                   {
                       XWindowAttributes attributes;
                       if (inside && isViewable (display, window, attributes) && attributes.width * attributes.height > found.width * found.height)
                           found = { window, attributes.width, attributes.height };
                       return inside || isHostWindow (nameOf (display, window)); });
    return found;
}

Found awaitWindow (const std::function<Found()>& find, int minimumWidth, int minimumHeight, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    Found found;
    while (Clock::now() < deadline)
    {
        found = find();
        if (found.width >= minimumWidth && found.height >= minimumHeight)
            return found;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    return found;
}

bool waitUntil (const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (! condition())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return true;
}

Found awaitPaintedEditor (Display* display, const std::function<bool (const juce::String&)>& isHostWindow, std::chrono::seconds limit)
{
    Found editor;
    waitUntil ([&]
               {
                   editor = findLargestInside (display, isHostWindow);
                   return editor.width >= 850 && editor.height >= 493 && countColours (display, editor) > 200; },
               limit);
    return editor;
}

std::vector<unsigned long> pixels (Display* display, Window window, int x, int y, int width, int height)
{
    std::vector<unsigned long> result;
    XImage* image = XGetImage (display, window, x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return result;
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            result.push_back (XGetPixel (image, column, row));
    XDestroyImage (image);
    return result;
}

bool awaitSettled (Display* display, Window window, std::chrono::seconds limit, int fromY)
{
    const auto picture = [&]
    {
        XWindowAttributes attributes;
        if (! XGetWindowAttributes (display, window, &attributes) || attributes.height <= fromY)
            return std::vector<unsigned long>();
        return pixels (display, window, 0, fromY, attributes.width, attributes.height - fromY);
    };
    const auto deadline = Clock::now() + limit;
    auto last = picture();
    int sameReadings = 1;
    while (Clock::now() < deadline)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (250));
        auto now = picture();
        sameReadings = (! now.empty() && now == last) ? sameReadings + 1 : 1;
        if (sameReadings >= 3)
            return true;
        last = std::move (now);
    }
    return false;
}

std::vector<Window> topWindows (Display* display)
{
    std::vector<Window> found;
    Window root, parent;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    if (! XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &numChildren))
        return found;
    for (unsigned int i = 0; i < numChildren; ++i)
    {
        XWindowAttributes attributes;
        if (isViewable (display, children[i], attributes))
            found.push_back (children[i]);
    }
    if (children != nullptr)
        XFree (children);
    return found;
}

int countColours (Display* display, const Found& window)
{
    XImage* image = XGetImage (display, window.window, 0, 0, (unsigned) window.width, (unsigned) window.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    std::set<unsigned long> colours;
    for (int y = 0; y < window.height; y += 2)
        for (int x = 0; x < window.width; x += 2)
            colours.insert (XGetPixel (image, x, y));
    XDestroyImage (image);
    return (int) colours.size();
}

void clickAt (Display* display, Window window, int x, int y, unsigned int button, int times)
{
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
    for (int i = 0; i < times; ++i)
    {
        XTestFakeButtonEvent (display, button, True, CurrentTime);
        XTestFakeButtonEvent (display, button, False, CurrentTime);
    }
    XSync (display, False);
}

void dragAt (Display* display, Window window, int x, int y, int dx, int dy, int steps, const std::function<void()>& moved)
{
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (display, -1, rootX, rootY, CurrentTime);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
    for (int step = 1; step <= steps; ++step)
    {
        XTestFakeMotionEvent (display, -1, rootX + dx * step / steps, rootY + dy * step / steps, CurrentTime);
        XSync (display, False);
        moved();
    }
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
}

void pressKeys (Display* display, const juce::StringArray& keys)
{
    std::vector<KeyCode> codes;
    for (const auto& key : keys)
        codes.push_back (XKeysymToKeycode (display, XStringToKeysym (key.toRawUTF8())));
    for (auto code : codes)
        XTestFakeKeyEvent (display, code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent (display, *it, False, CurrentTime);
    XSync (display, False);
}

std::vector<unsigned long> saveDialogArea (Display* display, const Found& editor)
{
    return pixels (display, editor.window, 350, 220, 300, 140);
}

bool openSaveDialog (Display* display, const Found& editor)
{
    const auto closed = saveDialogArea (display, editor);
    const auto limit = std::chrono::seconds (20);
    const auto dialogShows = [&]
    { return saveDialogArea (display, editor) != closed; };

    // A busy host can lose the click or the keys, and then no dialog comes; the menu is shut
    // and asked for again, unless the dialog has come after all.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const auto before = topWindows (display);
        // The menu is the new top window taller than a tooltip, which the pointer resting on
        // the preset field can bring up too on a slow machine.
        Window menu = 0;
        const auto menuHasCome = [&]
        {
            for (auto window : topWindows (display))
            {
                XWindowAttributes attributes;
                if (std::find (before.begin(), before.end(), window) == before.end()
                    && XGetWindowAttributes (display, window, &attributes) && attributes.height >= 100)
                {
                    menu = window;
                    return true;
                }
            }
            return false;
        };
        const auto menuShows = [&]
        {
            const auto shown = topWindows (display);
            return menu != 0 && std::find (shown.begin(), shown.end(), menu) != shown.end();
        };

        // The preset field opens the menu; from its end, Up passes "Show Preset Folder" and the
        // disabled "Delete Preset" to "Save As...". The menu takes the keys once it has drawn
        // itself.
        clickAt (display, editor.window, 500, 39);
        if (waitUntil (menuHasCome, limit) && awaitSettled (display, menu, limit))
        {
            for (const auto* key : { "Up", "Up", "Return" })
                pressKeys (display, { key });

            // The dialog opens with the focus in its field, so the keys typed after this reach it.
            if (waitUntil ([&]
                           { return ! menuShows() && dialogShows(); },
                           limit))
                return true;
        }
        if (dialogShows())
            return ! menuShows();
        if (menuShows())
        {
            pressKeys (display, { "Escape" });
            waitUntil ([&]
                       { return ! menuShows(); },
                       limit);
        }
    }
    return false;
}

juce::String saveOnReturnAndNothingOnEscape (Display* display, const Found& editor, const juce::File& userFolder)
{
    const auto closed = saveDialogArea (display, editor);
    const auto limit = std::chrono::seconds (20);

    if (! openSaveDialog (display, editor))
        return "the save dialog did not open";
    typeText (display, "gone");
    pressKeys (display, { "Escape" });
    if (! waitUntil ([&]
                     { return saveDialogArea (display, editor) == closed; },
                     limit))
        return "Escape did not close the dialog";

    if (! openSaveDialog (display, editor))
        return "the save dialog did not open again";
    typeText (display, "kept");
    pressKeys (display, { "Return" });

    const auto kept = userFolder.getChildFile ("kept.blro");
    if (! waitUntil ([&]
                     { return kept.existsAsFile(); },
                     limit))
        return "Return saved nothing";
    if (userFolder.getChildFile ("gone.blro").exists())
        return "Escape saved the preset";
    return {};
}

void typeText (Display* display, const juce::String& text)
{
    for (auto c : text)
        pressKeys (display, { juce::String::charToString (c) });
}
} // namespace belro::test
