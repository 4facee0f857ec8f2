#include "Lv2Ui.h"

#include <cmath>

namespace belro::lv2
{
Ui::Ui (Plugin& pluginIn, const HostFeatures& hostIn, LV2UI_Widget* widget)
    : plugin (pluginIn),
      host (hostIn),
      dragging ((size_t) plugin.getPorts().getNumParameters(), false)
{
    // A preset name restored while no editor was open reaches the preset bar before it opens.
    takeRestoredPresetName();

    auto& processor = plugin.getProcessor();
    editor.reset (processor.createEditorIfNeeded());
    jassert (editor != nullptr);

    const auto& ports = plugin.getPorts();
    for (int i = 0; i < ports.getNumParameters(); ++i)
        ports.getParameter (i).addListener (this);
    processor.presetManager.addListener (this);

    setSize (editor->getWidth(), editor->getHeight());
    addAndMakeVisible (*editor);
    setOpaque (true);
    setVisible (false);
    removeFromDesktop();
    addToDesktop (0, host.parent);
    editor->addComponentListener (this);
    *widget = getWindowHandle();
    setVisible (true);

    editor->setScaleFactor (host.scaleFactor);
    requestResize();
}

Ui::~Ui()
{
    auto& processor = plugin.getProcessor();
    processor.presetManager.removeListener (this);
    const auto& ports = plugin.getPorts();
    for (int i = 0; i < ports.getNumParameters(); ++i)
        ports.getParameter (i).removeListener (this);

    editor->removeComponentListener (this);
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

bool Ui::isEditorChange() const
{
    // The thread first: the flag of a port_event is the UI thread's own. run() may share the UI
    // thread in a host that plays offline; its values came from the host.
    return juce::MessageManager::existsAndIsCurrentThread() && ! Plugin::isTakingPortValues() && ! applyingHostValue;
}

void Ui::parameterValueChanged (int index, float)
{
    if (! isEditorChange())
        return;
    const float value = plugin.getPorts().realValue (index);
    host.write (host.controller, Ports::parameterPort (index), sizeof (float), 0, &value);
}

void Ui::parameterGestureChanged (int index, bool starting)
{
    if (! isEditorChange())
        return;
    dragging[(size_t) index] = starting;
    if (host.touch != nullptr)
        host.touch->touch (host.touch->handle, Ports::parameterPort (index), starting);
}

void Ui::portEvent (uint32_t port, uint32_t size, uint32_t format, const void* data)
{
    const auto& ports = plugin.getPorts();
    const int index = ports.parameterIndex (port);
    if (index < 0 || format != 0 || size != sizeof (float) || data == nullptr)
        return;
    // While the editor drags a control, the host echoes the values the drag has left behind.
    if (dragging[(size_t) index])
        return;
    const float value = juce::readUnaligned<float> (data);
    if (! std::isfinite (value))
        return;

    const juce::ScopedValueSetter<bool> fromHost (applyingHostValue, true);
    ports.setRealValue (index, value);
}

void Ui::onPresetChanged()
{
    plugin.setPresetName (plugin.getProcessor().presetManager.getCurrentPresetName());
}

void Ui::takeRestoredPresetName()
{
    const int restored = plugin.getNumRestoredNames();
    if (restored == restoredNamesSeen)
        return;
    restoredNamesSeen = restored;
    plugin.getProcessor().presetManager.setCurrentPresetName (plugin.getPresetName());
}

int Ui::idle()
{
    eventLoop.processPendingEvents();
    takeRestoredPresetName();
    return 0;
}

int Ui::resizeFromHost (int width, int height)
{
    const juce::ScopedValueSetter<bool> scope (hostRequestedResize, true);
    setSize (width, height);
    return 0;
}

void Ui::resized()
{
    const juce::ScopedValueSetter<bool> scope (hostRequestedResize, true);
    if (editor != nullptr)
    {
        const auto area = editor->getLocalArea (this, getLocalBounds());
        editor->setBoundsConstrained ({ area.getWidth(), area.getHeight() });
    }
}

void Ui::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void Ui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! hostRequestedResize && wasResized)
        requestResize();
}

void Ui::requestResize()
{
    const auto bounds = getLocalArea (editor.get(), editor->getLocalBounds());
    if (host.resize != nullptr && host.resize->ui_resize != nullptr)
        host.resize->ui_resize (host.resize->handle, bounds.getWidth(), bounds.getHeight());
    setSize (bounds.getWidth(), bounds.getHeight());
    repaint();
}
} // namespace belro::lv2
