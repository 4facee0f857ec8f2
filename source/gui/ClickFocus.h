#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace belro
{
/** Keeps the keyboard focus where the keyboard put it, never where a click happened to land.

    A holder is a panel that takes the focus itself and uses no key but Tab, so that Space and
    every other key it does not use pass on to the host. A press on anything that is not a
    control taking the focus from a click leaves the focus with the nearest holder around it:
    the controls of the editor take the focus only from Tab, so that a key meant for the host
    never lands on a control that was clicked or merely lies near the click.
*/
class ClickFocus : private juce::MouseListener
{
public:
    /** Makes the holder take the focus and keep Tab among its own controls, and watches every
        press inside it. */
    explicit ClickFocus (juce::Component& holder);
    ~ClickFocus() override;

    /** Tab and Shift-Tab on the holder itself go to its first or last control; true when used. */
    static bool enterControls (juce::Component& holder, const juce::KeyPress& key);

    /** The holder's traverser: Tab walks its controls as usual, while a press on a part that does
        not take the focus finds no control to give it to and leaves it with the holder. */
    static std::unique_ptr<juce::ComponentTraverser> createTraverser();

private:
    void mouseDown (const juce::MouseEvent&) override;

    juce::Component& holder;
};
} // namespace belro
