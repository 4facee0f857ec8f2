#pragma once

#include <juce_core/juce_core.h>

namespace belro
{
/** The home trash of the freedesktop.org trash specification: $XDG_DATA_HOME/Trash, where
    XDG_DATA_HOME defaults to ~/.local/share. */
juce::File getHomeTrash();

/** Moves the file to the user's trash, from where a desktop's trash view can put it back where
    it was: on Linux the home trash, with the entry in its info folder that records the original
    path and the time of deletion; on Windows the Recycle Bin of the file's volume; elsewhere the
    system's own trash. False, with the file left where it is, when there is no trash to take it. */
bool moveToTrash (const juce::File& file);
} // namespace belro
