#pragma once

#include <juce_graphics/juce_graphics.h>

namespace belro
{
/** The platform's default sans-serif face at the given height, bold or regular. */
juce::Font makeFont (float height, bool bold);

/** The embedded Michroma face for the product name and card titles; the default bold face
    if the embedded font cannot be loaded. */
juce::Font getHeadingFont (float height);
} // namespace belro
