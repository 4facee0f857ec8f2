#pragma once

#include <juce_graphics/juce_graphics.h>

namespace belro::icons
{
/** The editor's glyphs, outline artwork in a 256 × 256 view box. */
enum Id : int
{
    gear,
    folderOpen,
    refresh,
    reset,
    file,
    caretLeft,
    caretRight,
    caretDown,
    close,
    save,
    trash,
    check,
    profile,
    heart,
    externalLink
};

constexpr int numIcons = 15;

/** The glyph's path, parsed on first use; an empty path for an unknown id. */
const juce::Path& getPath (Id id);
} // namespace belro::icons

namespace belro
{
/** Fills the glyph, scaled to fit the area with its proportions kept and centred. */
void drawIcon (juce::Graphics& g, icons::Id id, juce::Rectangle<float> area, juce::Colour colour);
} // namespace belro
