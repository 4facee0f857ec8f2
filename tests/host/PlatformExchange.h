#pragma once

#include "HostFixture.h"

namespace belro::test::exchange
{
/** What one platform's build hands the other's through a shared folder: a render of the drum
    loop, and a state chunk with the parameter values it was saved with. */
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

using Values = std::vector<std::pair<const char*, float>>;

/** Settings for the render, running every stage of the signal path. */
extern const Values renderSettings;

/** What each platform sets before saving the chunk it hands over. */
extern const Values linuxState;
extern const Values windowsState;

juce::File renderFile (const juce::File& folder);
juce::File stateFile (const juce::File& folder, const juce::String& platform);

/** The drum loop through a new instance of the bundle with the render settings. */
juce::AudioBuffer<float> render (const HostedBundle& bundle, const ParameterUnits& units);

/** 32-bit float WAV, so nothing is lost on the way. */
bool writeRender (const juce::AudioBuffer<float>& audio, const juce::File& file);
juce::AudioBuffer<float> readRender (const juce::File& file);

/** Saves the chunk of an instance with these values, and next to it every parameter's
    normalised value and text; false if it could not be written. */
bool saveState (const HostedBundle& bundle, const ParameterUnits& units, const Values& values, const juce::File& file);

/** Loads a chunk saved by saveState into a new instance; returns one line per parameter whose
    value or text differs from those saved with it, or a line saying why nothing could be read. */
juce::StringArray loadStateAndCompare (const HostedBundle& bundle, const juce::File& file);
} // namespace belro::test::exchange
