#include "GuiTestSupport.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
// The test's own connection to the display, beside JUCE's.
Display* display = nullptr;

// One message manager for the whole run, created on the thread that runs the tests.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        createWindowManagerAtoms();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        juce.reset();

        if (display != nullptr)
            XCloseDisplay (display);

        display = nullptr;
    }

private:
    // Xvfb runs without a window manager, so the atoms a manager would create do not exist.
    // JUCE looks them up without creating them, and a window opened with a missing one ends
    // the process through X's default error handler. The connection stays open so the server
    // keeps the atoms for the whole run.
    void createWindowManagerAtoms()
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
} // namespace

namespace belro::test
{
void warpDisplayPointer (juce::Point<int> screenPosition)
{
    ASSERT_NE (display, nullptr);
    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, screenPosition.x, screenPosition.y);
    // Once the server answers, it has moved the pointer and sent its report to JUCE's connection.
    XSync (display, False);
    ASSERT_TRUE (runPostedMessages());
}

bool waitUntilOnDisplay (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr || display == nullptr)
        return false;

    const auto handle = (Window) reinterpret_cast<std::uintptr_t> (peer->getNativeHandle());
    const auto viewable = runMessageLoopUntil ([&]
                                               {
                                                   XWindowAttributes attributes {};
                                                   return XGetWindowAttributes (display, handle, &attributes) != 0 && attributes.map_state == IsViewable; });
    // The server sent its reports of the mapping (exposure, focus, the pointer's entry) before
    // it answered, so the loop takes them in with the messages posted up to here.
    return viewable && runPostedMessages();
}
} // namespace belro::test
