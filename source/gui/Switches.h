#pragma once

#include "LeftButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace belro
{
/** A switch's position as its parameter last reported it. A click asks for the other position as
    one complete gesture; the owner repaints only when the parameter reports back. */
class SwitchState
{
public:
    SwitchState (juce::RangedAudioParameter& parameter, juce::Component& owner);

    bool isOn() const noexcept { return on; }
    void requestToggle();
    juce::RangedAudioParameter& getParameter() const noexcept { return parameter; }

    /** What a screen reader sees of the owner: a toggle button titled after the owner's title,
        or the parameter's name without one, whose value is the parameter's own text. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler (juce::Component& owner);

    /** Space and Return ask for the other position, as a click does. */
    bool keyPressed (const juce::KeyPress& key);

private:
    juce::RangedAudioParameter& parameter;
    bool on = false;
    juce::ParameterAttachment attachment;
};

/** A two-position vertical switch with a caption above and below. A left click asks the
    parameter for the other position; the thumb moves when the parameter reports back. */
class ToggleSwitch : public juce::Component
{
public:
    ToggleSwitch (juce::RangedAudioParameter& parameter,
                  juce::String topLabel,
                  juce::String bottomLabel,
                  bool topIsOn);

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::String topLabel, bottomLabel;
    bool topIsOn;
    SwitchState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitch)
};

/** A small round push toggle with a one-letter caption, for a boolean parameter; a left click
    toggles it. */
class RoundToggle : public juce::Component
{
public:
    RoundToggle (juce::AudioProcessorValueTreeState& state,
                 const juce::String& parameterId,
                 juce::String caption,
                 juce::Colour onColour);

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::String label;
    juce::Colour onColour;
    SwitchState switchState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoundToggle)
};

/** The pill reading "BYPASS" with an indicator dot; toggle state on means bypassed. */
class BypassButton : public LeftButtonOnly
{
public:
    explicit BypassButton (const juce::String& name);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** A toggle button for screen readers, whose value is what valueText returns. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The text a screen reader reads as the button's value; set by the owner. */
    std::function<juce::String()> valueText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassButton)
};
} // namespace belro
