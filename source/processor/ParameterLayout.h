/*
 * Declares the function that builds the processor's parameter layout, those that form the ids of
 * the per-band parameters, and those that turn parameter values into text.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace belro
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

juce::String transBandId (int band);
juce::String lenBandId (int band);
juce::String soloBandId (int band);
juce::String muteBandId (int band);

juce::String gainText (float value);
juce::String thresholdText (float value);
juce::String shapeText (float value);
juce::String numberText (float value, int decimals);
juce::String frequencyText (float value);
juce::String bypassText (bool value);
} // namespace belro
