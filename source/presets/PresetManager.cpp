#include "PresetManager.h"

namespace belro
{
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& state)
    : apvts (state)
{
}
} // namespace belro
