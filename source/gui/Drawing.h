#pragma once

#include <juce_graphics/juce_graphics.h>

namespace belro
{
/** Draws letter-spaced text one character at a time in the context's current font and colour,
    vertically centred in the area. Only the horizontal part of the justification is used. */
void drawSpacedText (juce::Graphics& g,
                     const juce::String& text,
                     juce::Rectangle<float> area,
                     float tracking,
                     juce::Justification justification);

/** The width drawSpacedText needs for the text, without the tracking after the last character. */
float getSpacedTextWidth (const juce::Font& font, const juce::String& text, float tracking);

/** A recessed well: dark gradient, inner top shadow, faint bottom light and an outline. */
void drawInsetPanel (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour base);

/** A raised body: lighter top gradient, a highlight on the upper half of the rim and an outline. */
void drawRaisedPanel (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour base);

/** A soft halo of three stacked discs around an active element. */
void drawGlow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour);

/** How wide the focus ring is. */
inline constexpr float focusRingThickness = 2.0f;

/** The ring that marks the control holding the keyboard focus: solid accent along the inside of
    the area, with rounded corners; the same ring for every kind of control. */
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area);

/** Copies a picture drawn at the physical resolution (scale pixels per unit) to the given
    pixel position relative to the component, one picture pixel per screen pixel. Only the part
    the clip reaches is copied, as a copy costs in proportion to the image drawn, and low quality
    places it at the nearest pixel even where the component starts between pixels. */
void drawPicture (juce::Graphics& g, const juce::Image& picture, juce::Point<int> position, float scale);

/** A shared 128 × 128 grain image, tiled over the window background. */
const juce::Image& getNoiseTexture();
} // namespace belro
