#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace belro
{
/** A rotary knob with its caption above and the parameter's value in a pill below. */
class LabeledKnob : public juce::Component
{
public:
    LabeledKnob (juce::AudioProcessorValueTreeState& state,
                 const juce::String& parameterId,
                 juce::String caption,
                 float sizeFactor);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider slider;

private:
    juce::String label;
    float sizeFactor;
    juce::RangedAudioParameter* parameter;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};

/** A tall vertical slider on a raised panel, with a value badge on top and a caption running
    along one side. It can be re-bound to another parameter while the editor is open. */
class VerticalShaper : public juce::Component
{
public:
    VerticalShaper (juce::AudioProcessorValueTreeState& state,
                    const juce::String& parameterId,
                    juce::String caption,
                    bool labelOnRight);

    /** Moves the slider to another parameter; the old one stops following it. */
    void setParameter (const juce::String& parameterId);
    void setLabel (const juce::String& newLabel);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Slider slider;

private:
    juce::String label;
    bool labelOnRight;
    juce::AudioProcessorValueTreeState& apvts;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalShaper)
};
} // namespace belro
