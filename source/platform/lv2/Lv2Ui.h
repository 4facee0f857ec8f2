#pragma once

#include "Lv2Plugin.h"

#include <lv2/ui/ui.h>

#include <memory>
#include <vector>

namespace belro::lv2
{
/** The editor in the host's window. Every change the editor makes goes to the host through its
    port write function, drags bracketed by the host's touch feature where it offers one, and the
    values the host sends show in the editor; the host's port stays the truth. */
class Ui : private juce::Component,
           private juce::ComponentListener,
           private juce::AudioProcessorParameter::Listener,
           private PresetManager::Listener
{
public:
    struct HostFeatures
    {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        void* parent = nullptr;
        const LV2UI_Resize* resize = nullptr;
        const LV2UI_Touch* touch = nullptr;
        float scaleFactor = 1.0f;
    };

    Ui (Plugin& plugin, const HostFeatures& host, LV2UI_Widget* widget);
    ~Ui() override;

    /** A port value from the host. */
    void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* data);
    /** The host resizes the window. */
    int resizeFromHost (int width, int height);
    /** The host's idle call on its UI thread: runs the editor's pending events. */
    int idle();

private:
    void parameterValueChanged (int index, float) override;
    void parameterGestureChanged (int index, bool starting) override;
    void onPresetChanged() override;
    bool isEditorChange() const;
    void takeRestoredPresetName();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override;
    void requestResize();

    HostDrivenLoop eventLoop;
    Plugin& plugin;
    const HostFeatures host;
    std::vector<bool> dragging;
    bool applyingHostValue = false;
    bool hostRequestedResize = false;
    int restoredNamesSeen = 0;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE (Ui)
};
} // namespace belro::lv2
