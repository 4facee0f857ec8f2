#include "ClickFocus.h"

namespace belro
{
namespace
{
    class HolderTraverser : public juce::KeyboardFocusTraverser
    {
    public:
        // JUCE asks for a default control when a part that does not take the focus is pressed
        // or asked to take it; none is offered, so the focus goes up to the holder.
        juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
    };

    juce::Component* findHolder (juce::Component* component)
    {
        for (auto* c = component; c != nullptr; c = c->getParentComponent())
            if (c->isKeyboardFocusContainer() && c->getWantsKeyboardFocus())
                return c;

        return nullptr;
    }
} // namespace

ClickFocus::ClickFocus (juce::Component& holderToUse) : holder (holderToUse)
{
    holder.setWantsKeyboardFocus (true);
    holder.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    holder.addMouseListener (this, true);
}

ClickFocus::~ClickFocus()
{
    holder.removeMouseListener (this);
}

bool ClickFocus::enterControls (juce::Component& holderToEnter, const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::tabKey || ! holderToEnter.hasKeyboardFocus (false))
        return false;

    const auto controls = juce::KeyboardFocusTraverser().getAllComponents (&holderToEnter);

    if (controls.empty())
        return false;

    (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
    return true;
}

std::unique_ptr<juce::ComponentTraverser> ClickFocus::createTraverser()
{
    return std::make_unique<HolderTraverser>();
}

void ClickFocus::mouseDown (const juce::MouseEvent& e)
{
    // Runs after JUCE has given the focus for the press: a control that took it keeps it, and a
    // control that had it from the keyboard loses it to the click elsewhere.
    auto* pressed = e.eventComponent;

    if (juce::Component::getCurrentlyFocusedComponent() == pressed)
        return;

    // A dialog open inside the holder keeps the focus it gave its own field.
    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && (modal == pressed || modal->isParentOf (pressed)))
        return;

    if (auto* nearest = findHolder (pressed); nearest != nullptr && ! nearest->hasKeyboardFocus (false))
        nearest->grabKeyboardFocus();
}
} // namespace belro
