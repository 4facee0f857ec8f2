#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace belro
{
/** True for an event of the left mouse button alone. The right button belongs to the host's
    menus, so a switch leaves it, and the middle button, alone. */
inline bool isLeftButton (const juce::MouseEvent& e)
{
    return e.mods.isLeftButtonDown() && ! e.mods.isPopupMenu();
}

/** A button that only the left mouse button presses; the other buttons neither press it nor
    click it. */
class LeftButtonOnly : public juce::Button
{
public:
    using juce::Button::Button;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (isLeftButton (e))
            juce::Button::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (isLeftButton (e))
            juce::Button::mouseDrag (e);
    }

    // JUCE hands a release the buttons held before it.
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (isLeftButton (e))
            juce::Button::mouseUp (e);
    }
};
} // namespace belro
