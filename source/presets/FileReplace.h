#pragma once

#include <juce_core/juce_core.h>

namespace belro
{
/** Puts a file written and flushed beside the target in the target's place in one step,
    replacing any file there: whenever the process or the system stops, the target is either the
    old file or the new one, never missing. False, with the target as it was, on failure. */
bool replaceFileAtomically (const juce::File& written, const juce::File& target);
} // namespace belro
