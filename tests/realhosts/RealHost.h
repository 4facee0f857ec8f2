#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <sys/types.h>

// Last: Xlib's macros would rename names in the headers above.
#include <X11/Xlib.h>

namespace belro::test
{
using Clock = std::chrono::steady_clock;

/** A program of ours with its output read through a pipe. It is asked to stop with SIGTERM when
    the object goes, so that a JACK server unregisters itself, and killed if it does not. */
class Child
{
public:
    Child() = default;
    ~Child();

    bool start (const juce::StringArray& command);

    /** Reads what the program printed until done says so or the time is up. */
    bool readUntil (const std::function<bool (const juce::String&)>& done, std::chrono::seconds limit);

    const juce::String& getOutput() const { return printed; }

private:
    pid_t pid = 0;
    int output = -1;
    juce::String printed;

    JUCE_DECLARE_NON_COPYABLE (Child)
};

/** Starts a JACK server on the dummy driver under a name of its own (from namePrefix, this
    process and a count), so that parallel tests and a developer's JACK stay apart, and points
    the hosts started after it at that server and at the built LV2 bundle before the system's,
    which holds the LV2 specifications the hosts read. */
bool startDummyJackServer (Child& server, const juce::String& namePrefix);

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

/** The number of distinct colours in the window: an editor draws many, an empty one few. */
int countColours (Display* display, const Found& window);

/** A click, a double click or a turn of the wheel (buttons 4 and 5) at a point of a window,
    through the XTest extension, as a user's mouse. */
void clickAt (Display* display, Window window, int x, int y, unsigned int button = 1, int times = 1);

/** A key, with modifiers held, such as { "Alt_L", "m" }, to the window that has the focus. */
void pressKeys (Display* display, const juce::StringArray& keys);
} // namespace belro::test
