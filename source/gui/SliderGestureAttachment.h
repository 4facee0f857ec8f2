#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace belro
{
/** The tree state's slider attachment, which also ends the change gesture of a drag still under
    way when it goes away. A window closed, or a slider bound to another parameter, while the
    mouse is held down gets no mouse-up, and the host would stay in touch or latch. Made while a
    drag is under way (the slider re-bound mid-drag), it begins the gesture that the drag's end
    will close. */
class SliderGestureAttachment : private juce::Slider::Listener
{
public:
    SliderGestureAttachment (juce::AudioProcessorValueTreeState& state,
                             juce::RangedAudioParameter& parameter,
                             juce::Slider& slider,
                             bool dragUnderWay);
    ~SliderGestureAttachment() override;

    bool isDragging() const noexcept { return dragging; }

private:
    void sliderValueChanged (juce::Slider*) override {}
    void sliderDragStarted (juce::Slider*) override { dragging = true; }
    void sliderDragEnded (juce::Slider*) override { dragging = false; }

    juce::Slider& slider;
    juce::RangedAudioParameter& parameter;
    bool dragging;
    juce::AudioProcessorValueTreeState::SliderAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (SliderGestureAttachment)
};
} // namespace belro
