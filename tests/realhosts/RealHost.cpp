#include "RealHost.h"

#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

bool Child::start (const juce::StringArray& command)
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

bool Child::readUntil (const std::function<bool (const juce::String&)>& done, std::chrono::seconds limit)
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

bool startDummyJackServer (Child& server, const juce::String& namePrefix)
{
    static int servers = 0;
    setenv ("JACK_DEFAULT_SERVER", (namePrefix + "-" + juce::String (getpid()) + "-" + juce::String (++servers)).toRawUTF8(), 1);
    setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
    setenv ("JACK_NO_START_SERVER", "1", 1);
    const auto bundles = juce::File (BELRO_LV2_BUNDLE).getParentDirectory().getFullPathName();
    setenv ("LV2_PATH", (bundles + ":/usr/lib/lv2").toRawUTF8(), 1);
    return server.start ({ "jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256" });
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
    XSync (display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    for (int i = 0; i < times; ++i)
    {
        XTestFakeButtonEvent (display, button, True, CurrentTime);
        XTestFakeButtonEvent (display, button, False, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (80));
    }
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
} // namespace belro::test
