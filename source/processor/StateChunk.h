#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace belro
{
/** The schema this version writes; older chunks are converted when loaded. */
constexpr int currentStateSchema = 2;

/** Schema-1 stored values in percent and with opposite senses for two switches. */
float convertLegacyValue (const juce::String& id, float value);

/** The host chunk: JUCE's XML-in-binary form of the parameter tree, schema marked. */
void saveState (juce::AudioProcessorValueTreeState& apvts, juce::MemoryBlock& destData);

/** Replaces the parameter tree from a chunk; anything unreadable leaves the state untouched. */
void loadState (juce::AudioProcessorValueTreeState& apvts, const void* data, int sizeInBytes);
} // namespace belro
