#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

namespace
{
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

    Display* display = nullptr;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
} // namespace
