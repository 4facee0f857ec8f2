#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace belro
{
/** Keeps a component's last picture, rendered at the pixel size it is shown at, and blits it
    until the component repaints. Unlike JUCE's own buffering it blits without resampling when
    the shell's scale puts the component at a fractional pixel position, so a scaled window
    costs a copy per control rather than a filtered transform. */
class CachedPicture : public juce::CachedComponentImage
{
public:
    explicit CachedPicture (juce::Component& owner);

    /** Installs a cache on the component, which owns it from then on. */
    static void install (juce::Component& component);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

private:
    juce::Component& owner;
    juce::Image image;
    float pictureScale = 1.0f;
    juce::RectangleList<int> validArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CachedPicture)
};
} // namespace belro
