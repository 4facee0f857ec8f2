// The editor opened through the LV2 UI as an LV2 host embeds it: into a parent X11 window of the
// host's, with instance access to the running plug-in and idle calls from the host's UI thread.
// Needs a display (Xvfb in CI).

#include "Lv2Host.h"
#include "TestHome.h"
#include "processor/BelroAudioProcessor.h"

#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <thread>

// Last: Xlib's macros would rename names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <dlfcn.h>

using namespace belro::test;

namespace
{
// JUCE asks for atoms that only a window manager creates; on a bare Xvfb such requests fail, and
// Xlib's default handler would end the host.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

struct RequestedSize
{
    int width = 0, height = 0;

    static int resize (LV2UI_Feature_Handle handle, int width, int height)
    {
        auto* size = static_cast<RequestedSize*> (handle);
        size->width = width;
        size->height = height;
        return 0;
    }
};

/** The largest number of distinct colours in the window: an editor draws many, an empty one few. */
int countColours (Display* display, Window window, int width, int height)
{
    XImage* image = XGetImage (display, window, 0, 0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;

    std::set<unsigned long> colours;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2)
            colours.insert (XGetPixel (image, x, y));
    XDestroyImage (image);
    return (int) colours.size();
}

/** What the UI sent the host: port writes and touch brackets, in order. */
struct HostRecord
{
    struct Event
    {
        uint32_t port;
        enum Kind
        {
            write,
            grab,
            release
        } kind;
        float value;
    };
    std::vector<Event> events;
    std::thread::id uiThread = std::this_thread::get_id();
    std::atomic<int> writesOffTheUiThread { 0 };

    static void write (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t protocol, const void* data)
    {
        auto& record = *static_cast<HostRecord*> (controller);
        if (std::this_thread::get_id() != record.uiThread)
            ++record.writesOffTheUiThread;
        else if (size == sizeof (float) && protocol == 0)
            record.events.push_back ({ port, Event::write, *static_cast<const float*> (data) });
    }

    static void touch (LV2UI_Feature_Handle handle, uint32_t port, bool grabbed)
    {
        auto& record = *static_cast<HostRecord*> (handle);
        if (std::this_thread::get_id() != record.uiThread)
            ++record.writesOffTheUiThread;
        else
            record.events.push_back ({ port, grabbed ? Event::grab : Event::release, 0.0f });
    }

    std::vector<Event> eventsFor (uint32_t port) const
    {
        std::vector<Event> found;
        for (const auto& event : events)
            if (event.port == port)
                found.push_back (event);
        return found;
    }
};

/** The pixels of a rectangle of the window, row by row. */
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

/** A click of the left mouse button at a point of the window, sent to the window itself: other
    tests' windows on the same display may lie above it, where a click of the pointer would land. */
void clickAt (Display* display, Window window, int x, int y)
{
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);

    auto send = [&] (int type, long mask, unsigned int state)
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (display);
        event.xbutton.time = CurrentTime;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.x_root = rootX;
        event.xbutton.y_root = rootY;
        event.xbutton.button = Button1;
        event.xbutton.state = state;
        event.xbutton.same_screen = True;
        XSendEvent (display, window, True, mask, &event);
    };
    send (ButtonPress, ButtonPressMask, 0);
    send (ButtonRelease, ButtonReleaseMask, Button1Mask);
    XSync (display, False);
}

class Lv2Editor : public ::testing::Test
{
protected:
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    Lv2World world { BELRO_LV2_BUNDLE };
    const LilvPlugin* plugin = world.find (BELRO_LV2_URI);
    Display* display = nullptr;

    void SetUp() override
    {
        ASSERT_NE (plugin, nullptr);
        XSetErrorHandler (ignoreXError);
        display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr) << "no X display";
    }

    void TearDown() override
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

TEST_F (Lv2Editor, opensInTheHostsWindowAtTheEditorsSizeAndDraws)
{
    Lv2Instance instance (world, plugin, 48000.0, 512);
    ASSERT_TRUE (instance.isValid());
    instance.run (512);

    // The UI the plug-in's description names, from the binary lilv loaded the plug-in from.
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    ASSERT_EQ (lilv_uis_size (uis), 1u);
    const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
    LilvNode* x11Class = lilv_new_uri (world.get(), LV2_UI__X11UI);
    EXPECT_TRUE (lilv_ui_is_a (ui, x11Class));
    lilv_node_free (x11Class);
    char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (ui));
    lilv_uis_free (uis);

    void* library = dlopen (binary, RTLD_NOW);
    ASSERT_NE (library, nullptr) << dlerror();
    auto* descriptorFunction = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (descriptorFunction, nullptr);
    const LV2UI_Descriptor* descriptor = descriptorFunction (0);
    ASSERT_NE (descriptor, nullptr);
    EXPECT_EQ (uiUri, descriptor->URI);

    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1400, 900, 0, 0, 0);
    XCompositeRedirectWindow (display, parent, CompositeRedirectAutomatic);
    XMapWindow (display, parent);
    XSync (display, False);

    RequestedSize requested;
    LV2UI_Resize resize { &requested, &RequestedSize::resize };
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    const LV2_Feature mapFeature { LV2_URID__map, instance.getUrids().getMap() };
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.get()) };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    const LV2_Feature* features[] { &parentFeature, &mapFeature, &instanceFeature, &idleFeature, &resizeFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    auto write = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    LV2UI_Handle handle = descriptor->instantiate (descriptor, BELRO_LV2_URI, bundle, write, nullptr, &widget, features);
    ASSERT_NE (handle, nullptr);
    ASSERT_NE (widget, nullptr);

    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);
    const auto editorWindow = (Window) reinterpret_cast<uintptr_t> (widget);
    Window root = 0, windowParent = 0;
    Window* children = nullptr;
    unsigned int numChildren = 0;
    ASSERT_NE (XQueryTree (display, editorWindow, &root, &windowParent, &children, &numChildren), 0);
    if (children != nullptr)
        XFree (children);
    EXPECT_EQ (windowParent, parent);

    // A host calls idle about 30 times a second while audio keeps running. The first paint can
    // take a while on a loaded machine (or under ThreadSanitizer), so the host waits for it.
    constexpr int drawnColours = 50;
    XWindowAttributes attributes {};
    int colours = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (colours <= drawnColours && std::chrono::steady_clock::now() < deadline)
    {
        instance.run (512);
        EXPECT_EQ (idle->idle (handle), 0);
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
        ASSERT_NE (XGetWindowAttributes (display, editorWindow, &attributes), 0);
        if (attributes.map_state == IsViewable)
            colours = countColours (display, editorWindow, attributes.width, attributes.height);
    }
    EXPECT_EQ (attributes.map_state, IsViewable);
    EXPECT_GT (colours, drawnColours);

    // The size the editor has when a host creates it directly.
    BelroAudioProcessor direct;
    std::unique_ptr<juce::AudioProcessorEditor> reference (direct.createEditor());
    EXPECT_EQ (attributes.width, reference->getWidth());
    EXPECT_EQ (attributes.height, reference->getHeight());
    EXPECT_EQ (requested.width, reference->getWidth());
    EXPECT_EQ (requested.height, reference->getHeight());
    reference.reset();

    descriptor->cleanup (handle);
    instance.run (512);
    XDestroyWindow (display, parent);
    XSync (display, False);
    dlclose (library);
    lilv_free (binary);
    lilv_free (bundle);
}

/** The plug-in's UI opened in a host window of ours, with the host features Linux hosts give. */
class OpenUi
{
public:
    OpenUi (Lv2World& world, const LilvPlugin* plugin, Display* displayIn, Lv2Instance& instance, HostRecord& record)
        : display (displayIn)
    {
        LilvUIs* uis = lilv_plugin_get_uis (plugin);
        const LilvUI* ui = lilv_uis_get (uis, lilv_uis_begin (uis));
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
        char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
        lilv_uis_free (uis);
        juce::ignoreUnused (world);

        library = dlopen (binary, RTLD_NOW);
        if (library != nullptr)
            if (auto* descriptorFunction = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor")))
                descriptor = descriptorFunction (0);

        parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1400, 900, 0, 0, 0);
        // Off-screen storage of its own, so that the editor's pixels read back as drawn even where
        // another test's window on the same display lies above it.
        XCompositeRedirectWindow (display, parent, CompositeRedirectAutomatic);
        XMapWindow (display, parent);
        XSync (display, False);

        touch = { &record, &HostRecord::touch };
        const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
        const LV2_Feature mapFeature { LV2_URID__map, instance.getUrids().getMap() };
        const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance.get()) };
        const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature touchFeature { LV2_UI__touch, &touch };
        const LV2_Feature* features[] { &parentFeature, &mapFeature, &instanceFeature, &idleFeature, &touchFeature, nullptr };
        if (descriptor != nullptr)
        {
            handle = descriptor->instantiate (descriptor, BELRO_LV2_URI, bundle, &HostRecord::write, &record, &widget, features);
            idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
        }
        lilv_free (binary);
        lilv_free (bundle);
    }

    ~OpenUi()
    {
        if (handle != nullptr)
            descriptor->cleanup (handle);
        XDestroyWindow (display, parent);
        XSync (display, False);
        if (library != nullptr)
            dlclose (library);
    }

    bool isOpen() const { return handle != nullptr && widget != nullptr && idle != nullptr; }
    Window getWindow() const { return (Window) reinterpret_cast<uintptr_t> (widget); }

    void portEvent (uint32_t port, float value) { descriptor->port_event (handle, port, sizeof (float), 0, &value); }
    void runIdle() { idle->idle (handle); }

private:
    Display* display;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    Window parent = 0;
    LV2UI_Touch touch {};
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
};

/** Runs the host's loop, a block and an idle call at a time, until done() or a deadline. */
bool runHostUntil (Lv2Instance& instance, OpenUi& ui, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        instance.run (512);
        ui.runIdle();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}

/** Runs the host until the editor's window is on the display and has painted; leaves the
    window's attributes in attributes. */
bool runHostUntilPainted (Lv2Instance& instance, OpenUi& ui, Display* display, XWindowAttributes& attributes)
{
    return runHostUntil (instance, ui, [&]
                         { return XGetWindowAttributes (display, ui.getWindow(), &attributes) != 0 && attributes.map_state == IsViewable
                                  && countColours (display, ui.getWindow(), attributes.width, attributes.height) > 50; });
}

// The power button in the editor's bottom row, at the medium interface size.
constexpr int bypassButtonX = 927, bypassButtonY = 513;

// The editor's bypass switch, clicked: the change goes to the host as a port write inside a touch
// bracket, and the next blocks keep it although the host's port still carries the old value,
// which is what a host's port holds until it takes the write. A port change of the host's own
// then does reach the plug-in, and the host's echo of it goes to the editor without a write back.
TEST_F (Lv2Editor, anEditorChangeGoesToTheHostInsideATouchAndTheStalePortDoesNotUndoIt)
{
    Lv2Instance instance (world, plugin, 48000.0, 512);
    ASSERT_TRUE (instance.isValid());
    instance.run (512);
    ASSERT_EQ (instance.getReportedLatency(), 240.0f);
    const auto bypassPort = (uint32_t) instance.portIndex ("bypass");

    HostRecord record;
    OpenUi ui (world, plugin, display, instance, record);
    ASSERT_TRUE (ui.isOpen());
    XWindowAttributes attributes {};
    ASSERT_TRUE (runHostUntilPainted (instance, ui, display, attributes));
    ASSERT_EQ (attributes.width, 1000);

    clickAt (display, ui.getWindow(), bypassButtonX, bypassButtonY);
    ASSERT_TRUE (runHostUntil (instance, ui, [&]
                               { return record.eventsFor (bypassPort).size() >= 3; }))
        << "no write for the bypass port";

    const auto events = record.eventsFor (bypassPort);
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].kind, HostRecord::Event::grab);
    EXPECT_EQ (events[1].kind, HostRecord::Event::write);
    EXPECT_EQ (events[1].value, 0.0f);
    EXPECT_EQ (events[2].kind, HostRecord::Event::release);
    EXPECT_EQ (record.events.size(), 3u) << "writes for other ports";

    // The host has not taken the write yet: its port still says 1.
    ASSERT_EQ (instance.getControl ("bypass"), 1.0f);
    for (int block = 0; block < 20; ++block)
    {
        instance.run (512);
        ui.runIdle();
    }
    EXPECT_EQ (instance.getReportedLatency(), 0.0f) << "the stale port value undid the editor's change";

    // The host takes the write, then its automation sets the port back and echoes it to the UI.
    instance.setControl ("bypass", 0.0f);
    instance.run (512);
    EXPECT_EQ (instance.getReportedLatency(), 0.0f);
    instance.setControl ("bypass", 1.0f);
    ui.portEvent (bypassPort, 1.0f);
    instance.run (512);
    ui.runIdle();
    EXPECT_EQ (instance.getReportedLatency(), 240.0f);
    EXPECT_EQ (record.events.size(), 3u) << "the host's own value went back to it as a write";
}

// A value the host sends with port_event shows in the editor: the bypass switch redraws, and the
// parameter behind it takes the value although no block brought it through the port.
TEST_F (Lv2Editor, aValueTheHostSendsShowsInTheEditor)
{
    Lv2Instance instance (world, plugin, 48000.0, 512);
    ASSERT_TRUE (instance.isValid());
    instance.run (512);
    const auto bypassPort = (uint32_t) instance.portIndex ("bypass");

    HostRecord record;
    OpenUi ui (world, plugin, display, instance, record);
    ASSERT_TRUE (ui.isOpen());
    XWindowAttributes attributes {};
    ASSERT_TRUE (runHostUntilPainted (instance, ui, display, attributes));
    const auto button = [&]
    { return pixels (display, ui.getWindow(), bypassButtonX - 45, bypassButtonY - 14, 90, 28); };
    const auto before = button();
    ASSERT_FALSE (before.empty());

    ui.portEvent (bypassPort, 0.0f);
    EXPECT_TRUE (runHostUntil (instance, ui, [&]
                               { return button() != before; }))
        << "the bypass switch did not change";
    EXPECT_EQ (instance.getReportedLatency(), 0.0f);
    EXPECT_TRUE (record.events.empty()) << "the host's value went back to it";
}

// A session reopened with the editor open: the preset name its state restores shows in the
// preset bar, the one thing in the state that the ports do not carry and the bar shows.
TEST_F (Lv2Editor, aRestoredPresetNameShowsInThePresetBar)
{
    Lv2Instance instance (world, plugin, 48000.0, 512);
    ASSERT_TRUE (instance.isValid());
    instance.run (512);

    HostRecord record;
    OpenUi ui (world, plugin, display, instance, record);
    ASSERT_TRUE (ui.isOpen());
    XWindowAttributes attributes {};
    ASSERT_TRUE (runHostUntilPainted (instance, ui, display, attributes));
    const auto presetBar = [&]
    { return pixels (display, ui.getWindow(), 300, 22, 400, 34); };
    const auto before = presetBar();
    ASSERT_FALSE (before.empty());

    ASSERT_TRUE (instance.restoreProperty (juce::String (BELRO_LV2_URI) + "#presetName", juce::String ("Add Body")));
    EXPECT_TRUE (runHostUntil (instance, ui, [&]
                               { return presetBar() != before; }))
        << "the preset bar did not change";
    EXPECT_TRUE (record.events.empty()) << "a restore sent the host values";
}

// A host's audio thread runs the blocks, with automation moving a port in each, while its UI
// thread idles, echoes values and takes a click: the host hears from the UI on the UI thread
// alone, hears nothing back of its own automation, and still gets the click's change.
TEST_F (Lv2Editor, automationOnTheAudioThreadNeverComesBackFromTheUiAndTheEditorStillWrites)
{
    Lv2Instance instance (world, plugin, 48000.0, 512);
    ASSERT_TRUE (instance.isValid());
    instance.run (512);
    const auto mixPort = (uint32_t) instance.portIndex ("mix");
    const auto bypassPort = (uint32_t) instance.portIndex ("bypass");

    HostRecord record;
    OpenUi ui (world, plugin, display, instance, record);
    ASSERT_TRUE (ui.isOpen());
    XWindowAttributes attributes {};
    ASSERT_TRUE (runHostUntilPainted (instance, ui, display, attributes));

    std::atomic<bool> playing { true };
    std::atomic<float> lastMix { 1.0f };
    std::thread audio ([&]
                       {
                           for (int block = 0; playing; ++block)
                           {
                               const float mix = 0.5f + 0.4f * std::sin ((float) block * 0.05f);
                               instance.setControl ("mix", mix);
                               lastMix = mix;
                               instance.run (512);
                               std::this_thread::sleep_for (std::chrono::milliseconds (2));
                           } });

    // The click comes once the audio thread has played a while.
    const auto start = std::chrono::steady_clock::now();
    bool clicked = false;
    while (record.eventsFor (bypassPort).size() < 3 && std::chrono::steady_clock::now() < start + std::chrono::seconds (20))
    {
        ui.portEvent (mixPort, lastMix);
        ui.runIdle();
        if (! clicked && std::chrono::steady_clock::now() > start + std::chrono::seconds (1))
        {
            clickAt (display, ui.getWindow(), bypassButtonX, bypassButtonY);
            clicked = true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    playing = false;
    audio.join();

    EXPECT_EQ (record.writesOffTheUiThread.load(), 0);
    EXPECT_TRUE (record.eventsFor (mixPort).empty()) << record.eventsFor (mixPort).size() << " automation values went back to the host";
    ASSERT_EQ (record.eventsFor (bypassPort).size(), 3u);
    EXPECT_EQ (record.eventsFor (bypassPort)[1].value, 0.0f);
}
} // namespace
