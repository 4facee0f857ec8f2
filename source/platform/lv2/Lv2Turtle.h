#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace belro::lv2
{
/** Writes the bundle's description beside the module: manifest.ttl, dsp.ttl (the plug-in and its
    ports, from the processor's parameters), ui.ttl and presets.ttl (the embedded factory bank as
    LV2 presets). False when a file could not be written. */
bool writeBundleDescription (const juce::File& bundle, juce::AudioProcessor& processor, const juce::String& binaryName);
} // namespace belro::lv2
