#include "FocusRing.h"

#include "Drawing.h"

namespace belro
{
namespace
{
    // A click focuses only a control that one types into; every other control takes the focus
    // from the keyboard alone, and only those get the ring.
    bool takesFocusFromKeyboardOnly (const juce::Component& c)
    {
        return c.getWantsKeyboardFocus() && ! c.getMouseClickGrabsKeyboardFocus();
    }
} // namespace

class FocusRing::Watcher : public juce::ComponentMovementWatcher
{
public:
    Watcher (juce::Component& control, FocusRing& ringToMove) : juce::ComponentMovementWatcher (&control), ring (ringToMove) {}

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override { ring.place(); }
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override { ring.place(); }

private:
    FocusRing& ring;
};

FocusRing::FocusRing (juce::Component& panelToUse) : panel (panelToUse)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAlwaysOnTop (true);
    panel.addChildComponent (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusRing::globalFocusChanged (juce::Component* focused)
{
    const auto wanted = focused != nullptr && panel.isParentOf (focused) && takesFocusFromKeyboardOnly (*focused);
    auto* next = wanted ? focused : nullptr;

    if (next != control.getComponent() || next == nullptr)
    {
        watcher.reset();
        control = next;

        if (next != nullptr)
            watcher = std::make_unique<Watcher> (*next, *this);
    }

    place();
}

void FocusRing::place()
{
    auto* c = control.getComponent();

    if (c == nullptr || ! c->isShowing())
    {
        setVisible (false);
        return;
    }

    auto area = c->getLocalBounds();

    if (auto* chosen = dynamic_cast<FocusRingArea*> (c); chosen != nullptr && ! chosen->getFocusRingArea().isEmpty())
        area = chosen->getFocusRingArea();

    setBounds (panel.getLocalArea (c, area).expanded (gap + (int) focusRingThickness));
    setVisible (true);
}

void FocusRing::paint (juce::Graphics& g)
{
    drawFocusRing (g, getLocalBounds().toFloat());
}

std::unique_ptr<juce::AccessibilityHandler> FocusRing::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}
} // namespace belro
