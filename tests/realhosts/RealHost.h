#pragma once

#include "TestHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

// Last: Xlib's macros would rename names in the headers above.
#include <X11/Xlib.h>

namespace belro::test
{
using Clock = std::chrono::steady_clock;

/** A program of ours with its output read through a pipe, all the time so that a program
    that prints much never blocks on a full pipe, and its input written through another. It is asked to stop with SIGTERM when the object goes, so that a JACK server
    unregisters itself, and killed if it does not; it gets SIGTERM too when the test process
    dies first, so that no server or host outlives a crashed or timed-out test. */
class Child
{
public:
    Child() = default;
    ~Child();

    bool start (const juce::StringArray& command);

    /** Reads what the program printed until done says so or the time is up. */
    bool readUntil (const std::function<bool (const juce::String&)>& done, std::chrono::seconds limit);

    /** Writes text to the program's input, as a user types at its console. */
    bool send (const juce::String& text);

    /** Asks the program to stop and waits for it until the time is up, then kills it. True when
        it stopped when asked, or was not running. */
    bool stop (std::chrono::seconds limit);

    pid_t getProcessId() const { return pid; }
    juce::String getOutput() const;

private:
    void read();
    void closePipes();

    pid_t pid = 0;
    int output = -1, input = -1;
    std::thread reader;
    std::atomic<bool> reading { false };
    mutable std::mutex lock;
    std::condition_variable arrived;
    juce::String printed;
    bool ended = false;

    JUCE_DECLARE_NON_COPYABLE (Child)
};

/** What a JACK server of the given name holds in /dev/shm: its files, the semaphores of its
    clients, and its entry in JACK's registry of servers (listed as "registry"). */
juce::StringArray jackLeftovers (const juce::String& serverName);

/** A JACK server on the dummy driver under a name of its own (from a prefix, this process and a
    count), so that parallel tests and a developer's JACK stay apart. Starting it points the
    hosts started after it at that server and at the built LV2 bundle before the system's, which
    holds the LV2 specifications the hosts read.

    JACK's registry holds eight servers, and it frees the entry of a server that died without
    unregistering only when a server of the same name registers again, which a name of its own
    never does; so stopping also clears what a killed server or client left behind. */
class DummyJackServer
{
public:
    DummyJackServer() = default;
    ~DummyJackServer() { stop(); }

    /** Starts the server and waits until it takes clients. */
    bool start (const juce::String& namePrefix);

    /** Stops the server, and clears its registry entry and its files if it left them. */
    void stop();

    const juce::String& getName() const { return name; }
    pid_t getProcessId() const { return server.getProcessId(); }
    juce::String getOutput() const { return server.getOutput(); }

private:
    bool launch();

    Child server;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE (DummyJackServer)
};

/** A host's test: a temporary home, the display the tests run on (Xvfb in CI) and a JACK server
    of its own, which must leave nothing in /dev/shm when the test ends. A fixture that adds its
    own SetUp calls this one first and stops if it did not get through. */
class JackHostTest : public ::testing::Test
{
protected:
    /** The programs the host's tests run; a missing one skips the tests, or fails them when the
        programs are required. */
    JackHostTest (std::initializer_list<const char*> programsToRun, const char* serverPrefix, bool programsRequired = false);

    void SetUp() override;
    void TearDown() override;

    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    DummyJackServer jackServer;
    Display* display = nullptr;

private:
    std::vector<const char*> programs;
    const char* prefix;
    bool required;
};

/** Lets Ardour find the built VST3 in the home folder: Ardour knows a VST3 once its scanner has
    described the bundle in the cache there. False, with the scanner's output, if it could not. */
bool describeVst3ToArdour (const juce::File& home, juce::String& output);

/** Runs a program to its end and tells whether it succeeded; its output goes to output. */
bool runToEnd (const juce::StringArray& command, std::chrono::seconds limit, juce::String& output);

/** Xlib's default handler ends the process on errors that JUCE's and GTK's windows cause
    harmlessly on a bare Xvfb; the tests ignore them. */
Display* openDisplay();

struct Found
{
    Window window = 0;
    int width = 0, height = 0;
};

/** A viewable window whose name matches. */
Found findWindow (Display* display, const std::function<bool (const juce::String&)>& isWanted);

/** The largest viewable window inside a window whose name matches: where a host embeds the
    editor. */
Found findLargestInside (Display* display, const std::function<bool (const juce::String&)>& isHostWindow);

/** Polls find until it gives a window of at least the given size. */
Found awaitWindow (const std::function<Found()>& find, int minimumWidth, int minimumHeight, std::chrono::seconds limit);

/** Polls a condition until it holds or the time is up; tells whether it held. */
bool waitUntil (const std::function<bool()>& condition, std::chrono::seconds limit);

/** The editor inside a host's window, once it is at least the smallest editor's size and has
    painted: an editor draws many colours, an empty window few. */
Found awaitPaintedEditor (Display* display, const std::function<bool (const juce::String&)>& isHostWindow, std::chrono::seconds limit = std::chrono::seconds (30));

/** The pixels of a part of a window; empty if it cannot be read. */
std::vector<unsigned long> pixels (Display* display, Window window, int x, int y, int width, int height);

/** Waits until the window's picture, below the given height, has stopped changing: the same in
    three readings a quarter of a second apart. The part above is left out where a host shows a
    clock or its load there. */
bool awaitSettled (Display* display, Window window, std::chrono::seconds limit, int fromY = 0);

/** The viewable windows at the top: a menu that pops up adds one. */
std::vector<Window> topWindows (Display* display);

/** The number of distinct colours in the window: an editor draws many, an empty one few. */
int countColours (Display* display, const Found& window);

/** A click, a double click or a turn of the wheel (buttons 4 and 5) at a point of a window,
    through the XTest extension, as a user's mouse. */
void clickAt (Display* display, Window window, int x, int y, unsigned int button = 1, int times = 1);

/** A drag with the left button, through the XTest extension: pressed at a point of a window,
    moved by the offset in the given number of steps, and released. After each step, moved waits
    for what the step should change, as a hand waits to see a control follow it. */
void dragAt (Display* display, Window window, int x, int y, int dx, int dy, int steps, const std::function<void()>& moved);

/** A key, with modifiers held, such as { "Alt_L", "m" }, to the window that has the focus. */
void pressKeys (Display* display, const juce::StringArray& keys);

/** The pixels where the save dialog shows, in the middle of an editor at the medium size. */
std::vector<unsigned long> saveDialogArea (Display* display, const Found& editor);

/** Chooses "Save As..." in the preset menu of an editor at the medium size, by the mouse and the
    keys, as a user does, and waits until the menu has gone and the dialog shows. */
bool openSaveDialog (Display* display, const Found& editor);

/** Answers the editor's save dialog twice, as a user would: types "gone" and presses Escape,
    then types "kept" and presses Return. Tells what went wrong, or nothing when the dialog
    closed on Escape and only "kept" came into the folder of user presets. */
juce::String saveOnReturnAndNothingOnEscape (Display* display, const Found& editor, const juce::File& userFolder);

/** Types the text, a key at a time, to the window that has the focus. */
void typeText (Display* display, const juce::String& text);
} // namespace belro::test
