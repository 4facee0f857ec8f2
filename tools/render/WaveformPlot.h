#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

namespace belro::render
{
/** The input and the output waveform one above the other, each with its caption. */
juce::Image plotWaveforms (const juce::AudioBuffer<float>& input,
                           const juce::AudioBuffer<float>& output,
                           const juce::String& inputCaption,
                           const juce::String& outputCaption);

/** Writes the image as a PNG file, checked; the file is left as it was when that fails. */
juce::Result writePng (const juce::Image& image, const juce::File& file);
} // namespace belro::render
