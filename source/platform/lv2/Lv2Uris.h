#pragma once

#include <juce_core/juce_core.h>

// BELRO_LV2_URI comes from the build: hosts store it in their projects, so it never changes.
namespace belro::lv2::uris
{
inline const juce::String plugin { BELRO_LV2_URI };
inline const juce::String ui = plugin + ":UI";
inline const juce::String interfaceSizeKey = plugin + "#interfaceSize";
inline const juce::String presetNameKey = plugin + "#presetName";
inline const juce::String presetPrefix = plugin + "#preset-";
} // namespace belro::lv2::uris
