#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace belro
{
/** A control whose focus ring surrounds an area of its choosing instead of its bounds, so that
    the ring can take in what belongs to the control and keep clear of what it draws nearby. */
class FocusRingArea
{
public:
    virtual ~FocusRingArea() = default;

    /** The area in the control's own coordinates; an empty one leaves the ring on the bounds.
        Set it before the bounds that go with it: the ring moves when the control moves. */
    void setFocusRingArea (juce::Rectangle<int> areaInControl) noexcept { focusRingArea = areaInControl; }
    juce::Rectangle<int> getFocusRingArea() const noexcept { return focusRingArea; }

private:
    juce::Rectangle<int> focusRingArea;
};

/** The one ring that shows which control holds the keyboard focus, drawn on top of a panel
    around the focused control with a small gap, and following it as it moves.

    Only a control that takes the focus from the keyboard alone gets the ring: a control that a
    click would focus, such as a text field, and a panel that holds the focus for its controls
    get none. The ring takes no clicks and no keys, and screen readers do not see it.
*/
class FocusRing : public juce::Component,
                  private juce::FocusChangeListener
{
public:
    /** Makes the ring a child of the panel, in front of everything in it. */
    explicit FocusRing (juce::Component& panel);
    ~FocusRing() override;

    /** The control the ring surrounds, or nullptr while it is hidden. */
    juce::Component* getControl() const noexcept { return control.getComponent(); }

    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Space between a control's edge and the ring. */
    static constexpr int gap = 1;

private:
    class Watcher;

    // JUCE reports focus changes from the message loop, just after they happen.
    void globalFocusChanged (juce::Component* focused) override;

    void place();

    juce::Component& panel;
    SafePointer<juce::Component> control;
    // Hears the control and its parents move, show and hide.
    std::unique_ptr<Watcher> watcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusRing)
};
} // namespace belro
