#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace belro
{
/** One factory preset file carried inside the plug-in. */
struct EmbeddedPreset
{
    juce::String fileName;
    const void* data;
    int size;
};

/** The embedded factory presets in bank order; resources that are missing or empty are left out. */
const std::vector<EmbeddedPreset>& getEmbeddedFactoryPresets();
} // namespace belro
