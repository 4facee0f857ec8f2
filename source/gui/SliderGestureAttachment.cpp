#include "SliderGestureAttachment.h"

namespace belro
{
SliderGestureAttachment::SliderGestureAttachment (juce::AudioProcessorValueTreeState& state,
                                                  juce::RangedAudioParameter& parameterToUse,
                                                  juce::Slider& sliderToUse,
                                                  bool dragUnderWay)
    : slider (sliderToUse),
      parameter (parameterToUse),
      dragging (dragUnderWay),
      attachment (state, parameterToUse.paramID, sliderToUse)
{
    if (dragging)
        parameter.beginChangeGesture();

    slider.addListener (this);
}

SliderGestureAttachment::~SliderGestureAttachment()
{
    slider.removeListener (this);

    if (dragging)
        parameter.endChangeGesture();
}
} // namespace belro
