#pragma once

#include <juce_core/juce_core.h>

namespace belro::render
{
/** Writes the bytes to a hidden file beside the target, checks every write and the final flush,
    and only then moves it into place. On any failure the target is left as it was, the hidden
    file is removed and the result says why. */
juce::Result replaceFileWith (const juce::File& target, const juce::MemoryBlock& bytes);
} // namespace belro::render
