#include "Fonts.h"

#include <BelroBinaryData.h>

namespace belro
{
juce::Font makeFont (float height, bool bold)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font getHeadingFont (float height)
{
    // Shared by every editor of the process and kept until the library unloads.
    static const juce::Typeface::Ptr typeface = juce::Typeface::createSystemTypefaceFor (
        BelroBinaryData::Michroma_400Regular_ttf, (size_t) BelroBinaryData::Michroma_400Regular_ttfSize);

    if (typeface == nullptr)
        return makeFont (height, true);

    return juce::Font (typeface).withHeight (height);
}
} // namespace belro
