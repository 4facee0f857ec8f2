#pragma once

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

private:
    bool on = false;
    juce::ParameterAttachment attachment;
};

/** A two-position vertical switch with a caption above and below. A click asks the parameter
    for the other position; the thumb moves when the parameter reports back. */
class ToggleSwitch : public juce::Component
{
public:
    ToggleSwitch (juce::RangedAudioParameter& parameter,
                  juce::String topLabel,
                  juce::String bottomLabel,
                  bool topIsOn);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    juce::String topLabel, bottomLabel;
    bool topIsOn;
    SwitchState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSwitch)
};

/** A small round push toggle with a one-letter caption, for a boolean parameter. */
class RoundToggle : public juce::Component
{
public:
    RoundToggle (juce::AudioProcessorValueTreeState& state,
                 const juce::String& parameterId,
                 juce::String caption,
                 juce::Colour onColour);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    juce::String label;
    juce::Colour onColour;
    SwitchState switchState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoundToggle)
};

/** The pill reading "BYPASS" with an indicator dot; toggle state on means bypassed. */
class BypassButton : public juce::Button
{
public:
    explicit BypassButton (const juce::String& name) : juce::Button (name) {}

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BypassButton)
};
} // namespace belro
