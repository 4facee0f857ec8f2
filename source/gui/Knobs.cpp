#include "Knobs.h"

#include "Drawing.h"
#include "Fonts.h"
#include "Palette.h"

#include <optional>

namespace belro
{
namespace
{
    std::unique_ptr<SliderGestureAttachment> attach (
        juce::AudioProcessorValueTreeState& state,
        const juce::String& parameterId,
        juce::Slider& slider,
        bool dragUnderWay = false)
    {
        // Without a parameter the slider simply stays unattached.
        auto* parameter = state.getParameter (parameterId);
        if (parameter == nullptr)
            return nullptr;

        return std::make_unique<SliderGestureAttachment> (state, *parameter, slider, dragUnderWay);
    }

    // Tab reaches the slider; a click does not take the focus, so a knob that was dragged does
    // not stay lit as focused once the pointer has gone.
    void makeKeyboardReachable (juce::Slider& slider)
    {
        slider.setWantsKeyboardFocus (true);
        slider.setMouseClickGrabsKeyboardFocus (false);
    }
} // namespace

bool KnobSlider::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::homeKey || key == juce::KeyPress::endKey)
    {
        const ScopedDragNotification gesture (*this);
        setValue (key == juce::KeyPress::homeKey ? getMinimum() : getMaximum(), juce::sendNotificationSync);
        return true;
    }

    // JUCE steps the value on an arrow key without a gesture; the host records a step as it
    // records a drag only inside one. At an end the step moves nothing and the host hears nothing.
    const auto up = key == juce::KeyPress::upKey || key == juce::KeyPress::rightKey;
    const auto down = key == juce::KeyPress::downKey || key == juce::KeyPress::leftKey;

    std::optional<ScopedDragNotification> gesture;

    if ((up && getValue() < getMaximum()) || (down && getValue() > getMinimum()))
        gesture.emplace (*this);

    return juce::Slider::keyPressed (key);
}

// Only the first character of the whole caption stays upper case, so "MID GAIN" becomes "Mid
// gain". An empty caption stays empty.
juce::String toSpokenTitle (const juce::String& caption)
{
    return caption.substring (0, 1).toUpperCase() + caption.substring (1).toLowerCase();
}

// The caption is moved into label, so the body must read label, not caption. The attachment comes
// after the style and range of rotation are set, and gives the slider the parameter's range and
// current value.
LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& state,
                          const juce::String& parameterId,
                          juce::String caption,
                          float sizeFactorToUse)
    : label (std::move (caption)),
      sizeFactor (sizeFactorToUse),
      parameter (state.getParameter (parameterId))
{
    slider.onValueChange = [this]
    { repaint(); };
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // 1.22π to 2.78π: 280.8° with the gap centred at the bottom.
    slider.setRotaryParameters (3.8327432f, 8.7336273f, true);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    addAndMakeVisible (slider);
    attachment = attach (state, parameterId, slider);

    makeKeyboardReachable (slider);
    slider.setTitle (parameter != nullptr ? parameter->getName (64) : toSpokenTitle (label));
    // The pill lies outside the slider, so the knob repaints itself when the pointer enters or
    // leaves the slider.
    slider.addMouseListener (this, false);
}

LabeledKnob::~LabeledKnob()
{
    // The slider is a member and outlives this body, so it must drop its pointer to the knob
    // first.
    slider.removeMouseListener (this);
}

void LabeledKnob::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void LabeledKnob::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

// Releasing the button can end the dragging state that paint() tests, with the pointer already
// outside the slider.
void LabeledKnob::mouseUp (const juce::MouseEvent&)
{
    repaint();
}

void LabeledKnob::focusOfChildComponentChanged (FocusChangeType)
{
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> LabeledKnob::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

void LabeledKnob::resized()
{
    const auto width = juce::jmax (getWidth(), 0);
    auto height = juce::jmax (getHeight() - 2, 0);
    const auto top = juce::jmin (height, 14);
    height -= top;
    const auto bottom = juce::jmin (height, 16);
    height -= bottom;
    const auto side = (int) ((float) juce::jmin (width, height) * sizeFactor);

    const juce::Rectangle<int> knob ((width - side) / 2, top + 1 + (height - side) / 2, side, side);
    // A ring round the slider alone would cross the pill just under it.
    slider.setFocusRingArea (getLocalBounds() - knob.getPosition());
    slider.setBounds (knob);
}

void LabeledKnob::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setColour (palette::textDim);
    g.setFont (makeFont (9.5f, true));
    drawSpacedText (g, label, { 0.0f, 0.0f, w, juce::jmin (h, 14.0f) }, 1.1f, juce::Justification::centred);

    const auto valueText =
        parameter != nullptr ? parameter->getCurrentValueAsText() : slider.getTextFromValue (slider.getValue());

    const auto font = makeFont (11.0f, true);
    // The text gets 8 units on each side, but the pill never grows wider than the knob. The band
    // below is the strip resized() kept free: at a height of 100 it starts at 84, and the 15 unit
    // pill sits centred in it at 84.5.
    const auto pillWidth = juce::jmin (w, font.getStringWidthFloat (valueText) + 16.0f);
    const auto band = juce::jmin (h - juce::jmin (h, 14.0f), 16.0f);
    const auto x = (w - pillWidth) * 0.5f;
    const auto y = (h - band) + (band - 15.0f) * 0.5f;

    g.setColour (palette::black.withAlpha (0.35f));
    g.fillRoundedRectangle (x, y, pillWidth, 15.0f, 7.5f);

    if (slider.isMouseOverOrDragging() || slider.hasKeyboardFocus (false))
    {
        g.setColour (palette::accentGlow.withMultipliedAlpha (0.5f));
        // Half a unit of inset keeps the one unit stroke inside the pill's edge.
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (pillWidth - 1.0f, 0.0f), 14.0f, 7.5f, 1.0f);
        g.setColour (palette::accentLight);
    }
    else
    {
        g.setColour (palette::accent);
    }

    g.setFont (font);
    g.drawText (valueText, juce::Rectangle<float> (x, y, pillWidth, 15.0f), juce::Justification::centred, true);
}

// The callback and title are in place before setParameter() runs, because binding can change the
// slider's value at once.
VerticalShaper::VerticalShaper (juce::AudioProcessorValueTreeState& state,
                                const juce::String& parameterId,
                                juce::String caption,
                                bool labelOnRightToUse)
    : label (std::move (caption)),
      labelOnRight (labelOnRightToUse),
      apvts (state)
{
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.onValueChange = [this]
    { repaint(); };
    addAndMakeVisible (slider);
    makeKeyboardReachable (slider);
    slider.setTitle (toSpokenTitle (label));
    setParameter (parameterId);
}

std::unique_ptr<juce::AccessibilityHandler> VerticalShaper::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}

void VerticalShaper::setParameter (const juce::String& parameterId)
{
    // The old attachment must go first, or it would follow the slider to the new range. A drag
    // under way goes on as a gesture on the new parameter.
    const bool dragging = attachment != nullptr && attachment->isDragging();
    attachment.reset();
    parameter = apvts.getParameter (parameterId);
    attachment = attach (apvts, parameterId, slider, dragging);
    repaint();
}

void VerticalShaper::setLabel (const juce::String& newLabel)
{
    label = newLabel;
    slider.setTitle (toSpokenTitle (label));
    repaint();
}

// Keeps 5 units free all round, 23 above for the badge and 15 beside the slider for the caption.
// At 60 × 200 with the caption on the left, the slider lies at (20, 28) and measures 35 × 161.
void VerticalShaper::resized()
{
    const auto width = juce::jmax (getWidth() - 10, 0);
    const auto height = juce::jmax (getHeight() - 10, 0);
    const auto top = juce::jmin (height, 23);
    const auto side = juce::jmin (width, 15);
    const auto bottom = juce::jmin (height - top, 6);

    slider.setBounds (labelOnRight ? 5 : 5 + side, 5 + top, width - side, height - top - bottom);
}

void VerticalShaper::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    drawRaisedPanel (g, { 0.0f, 0.0f, w, h }, 6.0f, palette::panel);

    const juce::Rectangle<float> badge (
        5.0f, 5.0f, juce::jmax (w - 10.0f, 0.0f), juce::jmin (juce::jmax (h - 10.0f, 0.0f), 17.0f));
    g.setColour (palette::black.withAlpha (0.35f));
    g.fillRoundedRectangle (badge, 4.0f);

    // A shaper at zero reads dim; any boost or cut lights its readout.
    const auto valueText = parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();
    g.setFont (makeFont (11.0f, true));
    g.setColour (std::abs ((float) slider.getValue()) > 0.005f ? palette::accent : palette::textDim);
    g.drawText (valueText, badge, juce::Justification::centred, true);

    g.setColour (palette::textDim);
    g.setFont (makeFont (9.5f, true));

    juce::Graphics::ScopedSaveState state (g);
    const auto py = h * 0.5f + 8.0f;
    const auto px = labelOnRight ? w - 10.0f : 10.0f;
    const auto angle = labelOnRight ? juce::MathConstants<float>::halfPi : -juce::MathConstants<float>::halfPi;
    g.addTransform (juce::AffineTransform::rotation (angle, px, py));
    drawSpacedText (g, label, { px - 60.0f, py - 7.0f, 120.0f, 14.0f }, 1.4f, juce::Justification::centred);
}
} // namespace belro
