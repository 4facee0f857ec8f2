#include "Switches.h"

#include "CachedPicture.h"
#include "Drawing.h"
#include "Fonts.h"
#include "Palette.h"

namespace belro
{
namespace
{
    /** A two-state control as a screen reader sees it: a toggle button titled after the
        component's title (or a fallback), whose value is a text the owner supplies. */
    class ToggleAccessibilityHandler : public juce::AccessibilityHandler
    {
    public:
        // isOn is called without a check and has to be set, while valueText may be empty and then
        // reads as an empty string.
        struct Behaviour
        {
            juce::String fallbackTitle;
            std::function<bool()> isOn;
            std::function<void()> toggle;
            std::function<juce::String()> valueText;
        };

        // The base class is built before the behaviour member, so its arguments copy from the
        // parameter, and the move comes afterwards. Reading the member in those arguments would
        // touch an object that doesn't exist yet.
        ToggleAccessibilityHandler (juce::Component& owner, Behaviour behaviourToUse)
            : juce::AccessibilityHandler (
                owner,
                juce::AccessibilityRole::toggleButton,
                juce::AccessibilityActions()
                    .addAction (juce::AccessibilityActionType::press, behaviourToUse.toggle)
                    .addAction (juce::AccessibilityActionType::toggle, behaviourToUse.toggle),
                { std::make_unique<Text> (behaviourToUse.valueText) }),
              behaviour (std::move (behaviourToUse))
        {
        }

        // The title is looked up at each request, so one set on the component later still replaces
        // the fallback.
        juce::String getTitle() const override
        {
            const auto title = getComponent().getTitle();
            return title.isNotEmpty() ? title : behaviour.fallbackTitle;
        }

        juce::AccessibleState getCurrentState() const override
        {
            const auto current = juce::AccessibilityHandler::getCurrentState().withCheckable();
            return behaviour.isOn() ? current.withChecked() : current;
        }

    private:
        // Assistive tools can read the text but not set it; they change the state through the
        // press and toggle actions.
        struct Text : juce::AccessibilityTextValueInterface
        {
            explicit Text (std::function<juce::String()> textToUse) : text (std::move (textToUse)) {}

            bool isReadOnly() const override { return true; }
            juce::String getCurrentValueAsString() const override { return text ? text() : juce::String(); }
            void setValueAsString (const juce::String&) override {}

            std::function<juce::String()> text;
        };

        Behaviour behaviour;
    };

    // Tab can reach the control but a click doesn't move the focus to it, so mouse use doesn't
    // bring up the focus outline.
    void makeKeyboardReachable (juce::Component& component)
    {
        component.setWantsKeyboardFocus (true);
        component.setMouseClickGrabsKeyboardFocus (false);
    }
} // namespace

// The callback keeps the address of this object and of the owner, so neither may move or go away
// while the attachment lives. No undo manager is passed.
SwitchState::SwitchState (juce::RangedAudioParameter& parameterToUse, juce::Component& owner)
    : parameter (parameterToUse),
      attachment (
          parameterToUse,
          [this, &owner] (float value)
          {
              // Exactly 0.5 counts as off.
              on = value > 0.5f;
              owner.repaint();

              // A component doesn't always have a handler, for example while it isn't in a window.
              if (auto* handler = owner.getAccessibilityHandler())
                  handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
          },
          nullptr)
{
    // Sends the parameter's present value through the callback above, so the first picture already
    // shows the right state.
    attachment.sendInitialUpdate();
}

// Writes the opposite value as one complete gesture, so the host sees a single finished edit. The
// values are in the parameter's own range, which must therefore include 0 and 1. The stored state
// stays as it is until the attachment reports back.
void SwitchState::requestToggle()
{
    attachment.setValueAsCompleteGesture (on ? 0.0f : 1.0f);
}

// The parameter's name, cut to 64 characters, is copied once as the fallback title; state and
// value text are fetched whenever they are asked for.
std::unique_ptr<juce::AccessibilityHandler> SwitchState::createAccessibilityHandler (juce::Component& owner)
{
    return std::make_unique<ToggleAccessibilityHandler> (
        owner,
        ToggleAccessibilityHandler::Behaviour {
            parameter.getName (64),
            [this]
            { return on; },
            [this]
            { requestToggle(); },
            [this]
            { return parameter.getCurrentValueAsText(); } });
}

// Comparing with a plain key code matches only without modifiers, so Ctrl+Space isn't taken.
// Returning false lets other keys travel on to the parent.
bool SwitchState::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::spaceKey && key != juce::KeyPress::returnKey)
        return false;

    requestToggle();
    return true;
}

ToggleSwitch::ToggleSwitch (juce::RangedAudioParameter& parameter,
                            juce::String top,
                            juce::String bottom,
                            bool topIsOnToUse)
    : topLabel (std::move (top)),
      bottomLabel (std::move (bottom)),
      topIsOn (topIsOnToUse),
      state (parameter, *this)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    makeKeyboardReachable (*this);
}

void ToggleSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (isLeftButton (e))
        state.requestToggle();
}

bool ToggleSwitch::keyPressed (const juce::KeyPress& key)
{
    return state.keyPressed (key);
}

std::unique_ptr<juce::AccessibilityHandler> ToggleSwitch::createAccessibilityHandler()
{
    return state.createAccessibilityHandler (*this);
}

void ToggleSwitch::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto lit = state.isOn() == topIsOn;

    const auto t = juce::jmin (h, 14.0f);
    const auto b = juce::jmin (h - t, 14.0f);
    g.setFont (makeFont (9.5f, true));
    g.setColour (lit ? palette::accentLight : palette::textDim);
    drawSpacedText (g, topLabel, { 0.0f, 0.0f, w, t }, 1.2f, juce::Justification::centred);
    g.setColour (lit ? palette::textDim : palette::accentLight);
    drawSpacedText (g, bottomLabel, { 0.0f, h - b, w, b }, 1.2f, juce::Justification::centred);

    const auto x0 = (w - 30.0f) * 0.5f;
    const auto y0 = t + (h - t - b - 50.0f) * 0.5f;
    drawInsetPanel (g, { x0, y0, 30.0f, 50.0f }, 15.0f, palette::inset);

    const auto cx = x0 + 15.0f;
    const auto cy = lit ? y0 + 15.0f : y0 + 35.0f;
    const auto tx = cx - 10.0f;
    const auto ty = cy - 10.0f;

    drawGlow (g, { cx, cy }, 10.0f, palette::accentGlow);

    g.setColour (palette::black.withAlpha (0.55f));
    g.fillEllipse (tx, ty + 1.5f, 20.0f, 20.0f);

    g.setGradientFill (
        juce::ColourGradient (juce::Colour (0xFF6D8A97), cx, ty, juce::Colour (0xFF16242C), cx, ty + 20.0f, false));
    g.fillEllipse (tx, ty, 20.0f, 20.0f);

    g.setColour (palette::white.withAlpha (0.18f));
    g.drawEllipse (tx + 0.5f, ty + 0.5f, 19.0f, 19.0f, 1.0f);

    g.setColour (palette::accentLight);
    g.fillEllipse (tx + 6.5f, ty + 6.5f, 7.0f, 7.0f);

    g.setColour (palette::accentGlow);
    g.drawEllipse (tx + 5.25f, ty + 5.25f, 9.5f, 9.5f, 2.0f);
}

// parameterId must name a parameter of the given state: getParameter() returns null for an unknown
// ID, and the result is dereferenced at once.
RoundToggle::RoundToggle (juce::AudioProcessorValueTreeState& state,
                          const juce::String& parameterId,
                          juce::String caption,
                          juce::Colour onColourToUse)
    : label (std::move (caption)),
      onColour (onColourToUse),
      switchState (*state.getParameter (parameterId), *this)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    makeKeyboardReachable (*this);
    // The band display repaints around its toggles thirty times a second; a toggle's picture
    // changes only with its parameter.
    CachedPicture::install (*this);
}

void RoundToggle::mouseDown (const juce::MouseEvent& e)
{
    if (isLeftButton (e))
        switchState.requestToggle();
}

bool RoundToggle::keyPressed (const juce::KeyPress& key)
{
    return switchState.keyPressed (key);
}

std::unique_ptr<juce::AccessibilityHandler> RoundToggle::createAccessibilityHandler()
{
    return switchState.createAccessibilityHandler (*this);
}

void RoundToggle::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> r (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));

    g.setColour (switchState.isOn() ? onColour : palette::inset);
    g.fillEllipse (r);

    g.setColour (switchState.isOn() ? onColour.brighter (0.3f) : palette::outline);
    g.drawEllipse (r, 1.0f);

    g.setColour (switchState.isOn() ? palette::background : palette::textDim);
    g.setFont (makeFont (juce::jmax (h - 2.0f, 0.0f) * 0.62f, true));
    g.drawText (label, getLocalBounds().toFloat(), juce::Justification::centred, true);
}

BypassButton::BypassButton (const juce::String& name) : LeftButtonOnly (name)
{
    setMouseClickGrabsKeyboardFocus (false);
}

// An accessibility press goes through triggerClick() and so runs the same handlers as a mouse
// click. valueText is looked up at each request and may be set after construction.
std::unique_ptr<juce::AccessibilityHandler> BypassButton::createAccessibilityHandler()
{
    return std::make_unique<ToggleAccessibilityHandler> (
        *this,
        ToggleAccessibilityHandler::Behaviour {
            getButtonText(),
            [this]
            { return getToggleState(); },
            [this]
            { triggerClick(); },
            [this]
            { return valueText ? valueText() : juce::String(); } });
}

void BypassButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) juce::jmax (getWidth() - 2, 0);
    const auto h = (float) juce::jmax (getHeight() - 2, 0);
    const auto on = getToggleState();

    auto base = shouldDrawButtonAsDown ? palette::inset : palette::panel;

    if (on)
    {
        g.setColour (palette::amber.withAlpha (0.18f));
        g.fillRoundedRectangle (-1.5f, -1.5f, w + 5.0f, h + 5.0f, h * 0.5f + 2.5f);
        base = palette::panel;
    }

    drawRaisedPanel (g, { 1.0f, 1.0f, w, h }, h * 0.5f, base);

    // The dot sits in a square of side h′ at the left; the text takes the rest.
    const auto m = juce::jmin (w, h);
    const auto dx = (m - 8.0f) * 0.5f + 1.0f;
    const auto dy = (h - 8.0f) * 0.5f + 1.0f;

    if (on)
    {
        drawGlow (g, { dx + 4.0f, dy + 4.0f }, 4.0f, palette::amber.withAlpha (0.5f));
        g.setColour (palette::amber);
    }
    else
    {
        g.setColour (palette::panelMid.brighter (0.3f));
    }

    g.fillEllipse (dx, dy, 8.0f, 8.0f);

    g.setFont (makeFont (10.5f, true));
    g.setColour (on ? palette::amber : (shouldDrawButtonAsHighlighted ? palette::text : palette::textDim));
    drawSpacedText (
        g, "BYPASS", { m + 1.0f, 1.0f, juce::jmax (w - m - h * 0.4f, 0.0f), h }, 1.6f, juce::Justification::centred);
}
} // namespace belro
