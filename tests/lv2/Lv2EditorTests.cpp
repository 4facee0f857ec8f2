// The editor opened through the LV2 UI as an LV2 host embeds it: into a parent X11 window of the
// host's, with instance access to the running plug-in and idle calls from the host's UI thread.
// Needs a display (Xvfb in CI).

#include "Lv2Host.h"
#include "TestHome.h"
#include "processor/BelroAudioProcessor.h"

#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <chrono>
#include <set>
#include <thread>

// Last: Xlib's macros would rename names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
    for (int frame = 0; frame < 300 && colours <= drawnColours; ++frame)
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
} // namespace
