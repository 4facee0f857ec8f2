#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

namespace belro
{
/** Builds a "BelroPreset" tree: name, plugin, version and creation time, then one "PARAM"
    child per entry, in the order given. */
juce::ValueTree createPresetTree (const juce::String& name,
                                  const juce::String& version,
                                  const std::vector<std::pair<juce::String, float>>& values);

/** Reads one preset from the stream's current position; an invalid tree when the bytes are
    not a preset. */
juce::ValueTree readPresetStream (juce::InputStream& in);

/** Writes the preset bytes: "BLRO", version 1, then the binary tree. */
void writePresetStream (const juce::ValueTree& tree, juce::OutputStream& out);

/** Writes the preset to a temporary file beside the target and swaps it in only when every
    byte reached the disk, so a failed write leaves an existing file untouched. */
bool writePresetFile (const juce::File& file, const juce::ValueTree& tree);
} // namespace belro
