#pragma once

#include "FocusRing.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace belro
{
/** A draggable line of the band display as the keyboard and screen readers reach it: a Tab stop
    lying over the line that draws nothing and leaves every click to the display. The arrow keys
    move the line by one step, Home and End send it to the ends of its parameter's range, each
    press as one complete gesture; every other key goes on to the host. Screen readers see a
    slider with the component's title whose value is the parameter's text, as a host shows it.
*/
class LineHandle : public juce::Component,
                   public FocusRingArea
{
public:
    /** travel maps the parameter's value to the line's place along the display, from 0 to 1;
        one step is a hundredth of that way. */
    LineHandle (juce::RangedAudioParameter& parameter, juce::NormalisableRange<float> travel);

    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    static constexpr float stepsAlongTravel = 100.0f;

private:
    float getValue() const;
    /** The value one step up (+1) or down (−1) from the current one, within the range. */
    float getValueAfterStep (int direction) const;
    void setValue (float value);

    juce::RangedAudioParameter& parameter;
    juce::NormalisableRange<float> travel;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LineHandle)
};
} // namespace belro
