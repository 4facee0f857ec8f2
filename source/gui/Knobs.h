#pragma once

#include "FocusRing.h"
#include "SliderGestureAttachment.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace belro
{
/** A caption as a screen reader should say it: "TRANSIENTS 3" becomes "Transients 3". */
juce::String toSpokenTitle (const juce::String& caption);

/** The slider of a knob or a shaper. JUCE's arrow keys step it, and Home and End send it to the
    ends of its range, each press as one complete gesture; every other key, Space among them,
    goes on to the host. */
class KnobSlider : public juce::Slider,
                   public FocusRingArea
{
public:
    bool keyPressed (const juce::KeyPress&) override;
};

/** A rotary knob with its caption above and the parameter's value in a pill below. The pill
    lights while the pointer is over the knob, while it is dragged, and while the knob has the
    keyboard focus; the focus ring goes round all three. Screen readers see the slider alone,
    titled after the parameter. */
class LabeledKnob : public juce::Component
{
public:
    LabeledKnob (juce::AudioProcessorValueTreeState& state,
                 const juce::String& parameterId,
                 juce::String caption,
                 float sizeFactor);
    ~LabeledKnob() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    KnobSlider slider;

private:
    juce::String label;
    float sizeFactor;
    juce::RangedAudioParameter* parameter;
    std::unique_ptr<SliderGestureAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};

/** A tall vertical slider on a raised panel, with a value badge on top and a caption running
    along one side. It can be re-bound to another parameter while the editor is open. Screen
    readers see the slider alone, titled after the caption. */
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
    const juce::String& getLabel() const noexcept { return label; }

    void paint (juce::Graphics&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    KnobSlider slider;

private:
    juce::String label;
    bool labelOnRight;
    juce::AudioProcessorValueTreeState& apvts;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<SliderGestureAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalShaper)
};
} // namespace belro
