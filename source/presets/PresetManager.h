#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace belro
{
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& state);

    std::function<void()> onPresetChanged;

    const juce::String& getCurrentPresetName() const { return currentPresetName; }

private:
    juce::AudioProcessorValueTreeState& apvts;
    juce::String currentPresetName { "Init" };
};
} // namespace belro
