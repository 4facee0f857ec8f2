#include "Drawing.h"

#include "Palette.h"

namespace belro
{
namespace
{
    // Lays the character out alone, so kerning with its neighbours plays no part. The true
    // argument counts whitespace, without which a space would have no width.
    float getCharacterWidth (const juce::Font& font, juce::juce_wchar character)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, juce::String::charToString (character), 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    // Adds the tracking after every character, the last one included, so callers take one tracking
    // off. Widths 6 and 8 with tracking 2 give 18 here and 16 for the visible text.
    float getTrackedWidth (const juce::Font& font, const juce::String& text, float tracking)
    {
        float sum = 0.0f;

        for (auto c : text)
            sum += getCharacterWidth (font, c) + tracking;

        return sum;
    }
} // namespace

void drawSpacedText (juce::Graphics& g,
                     const juce::String& text,
                     juce::Rectangle<float> area,
                     float tracking,
                     juce::Justification justification)
{
    if (text.isEmpty())
        return;

    const auto font = g.getCurrentFont();
    const auto textWidth = getTrackedWidth (font, text, tracking) - tracking;

    auto x = area.getX();

    // Only the horizontal flags matter; anything else starts at the left edge. For an area from 10
    // to 110 and text 16 wide, x is 52 when centred and 94 when right-aligned. Text wider than the
    // area is not shortened and runs past it.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getX() + area.getWidth() * 0.5f - textWidth * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - textWidth;

    for (auto c : text)
    {
        const auto width = getCharacterWidth (font, c);
        // The extra 2 units keep a glyph from being cut by its own box.
        g.drawText (juce::String::charToString (c),
                    juce::Rectangle<float> (x, area.getY(), width + 2.0f, area.getHeight()),
                    juce::Justification::centredLeft,
                    true);
        // Advances by the measured width, not by the padded box, so the extra 2 units do not
        // spread the letters.
        x += width + tracking;
    }
}

float getSpacedTextWidth (const juce::Font& font, const juce::String& text, float tracking)
{
    // Empty text would give minus one tracking, hence the floor at zero.
    return juce::jmax (getTrackedWidth (font, text, tracking) - tracking, 0.0f);
}

// Looks sunken because the fill runs from dark at the top to light at the bottom, with a shadow
// under the top edge. The outline comes last so that it lies over the other layers.
void drawInsetPanel (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour base)
{
    g.setGradientFill (juce::ColourGradient (
        base.darker (0.5f), r.getX(), r.getY(), base.brighter (0.08f), r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, radius);

    {
        juce::Graphics::ScopedSaveState state (g);
        juce::Path clip;
        clip.addRoundedRectangle (r, radius);
        // Keeps the square-cornered shadow strip inside the rounded corners, and inside panels
        // lower than the strip.
        g.reduceClipRegion (clip);
        g.setGradientFill (juce::ColourGradient (palette::black.withAlpha (0.55f),
                                                 r.getX(),
                                                 r.getY(),
                                                 juce::Colours::transparentBlack,
                                                 r.getX(),
                                                 r.getY() + 7.0f,
                                                 false));
        // The shadow has faded out after 7 units, so the 8-unit strip ends without a visible edge.
        g.fillRect (r.withHeight (8.0f));
    }

    g.setColour (palette::white.withAlpha (0.05f));
    g.drawLine (r.getX() + radius, r.getBottom() - 0.5f, r.getRight() - radius, r.getBottom() - 0.5f, 1.0f);

    g.setColour (palette::outline);
    // Half a unit of inset keeps the 1-unit stroke inside r: a panel from 10 to 110 is stroked
    // along 10.5 and 109.5. The floors stop a panel narrower than 1 unit from getting a negative
    // size.
    g.drawRoundedRectangle (r.getX() + 0.5f,
                            r.getY() + 0.5f,
                            juce::jmax (r.getWidth() - 1.0f, 0.0f),
                            juce::jmax (r.getHeight() - 1.0f, 0.0f),
                            radius,
                            1.0f);
}

void drawRaisedPanel (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour base)
{
    g.setGradientFill (juce::ColourGradient (base.interpolatedWith (palette::panelLight, 0.3f),
                                             r.getX(),
                                             r.getY(),
                                             base.darker (0.42f),
                                             r.getX(),
                                             r.getBottom(),
                                             false));
    g.fillRoundedRectangle (r, radius);

    const juce::Rectangle<float> rim (r.getX() + 0.5f,
                                      r.getY() + 0.5f,
                                      juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                      juce::jmax (r.getHeight() - 1.0f, 0.0f));

    {
        // Only the upper half of the rim catches the light.
        juce::Graphics::ScopedSaveState state (g);
        // The saved state ends with this block, so the outline below is again drawn all the way
        // round.
        g.reduceClipRegion (juce::roundToInt (r.getX()),
                            juce::roundToInt (r.getY()),
                            juce::roundToInt (r.getWidth()),
                            juce::roundToInt (juce::jmax (r.getHeight() * 0.5f, 0.0f)));
        juce::Path path;
        path.addRoundedRectangle (rim, radius);
        g.setColour (juce::Colour (0x18FFFFFF));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }

    g.setColour (palette::outline);
    g.drawRoundedRectangle (rim, radius, 1.0f);
}

// The discs are filled, so the centre is covered by all three and anything meant to stand clear of
// the glow must be drawn afterwards. With radius 10 and full alpha they have radii 14.8, 13.2 and
// 11.6 and alphas 36, 24 and 12.
void drawGlow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour)
{
    // Widest ring first with the strongest alpha; the layers pile up towards the centre.
    for (int n = 3; n >= 1; --n)
    {
        const auto alpha = juce::jmin (juce::roundToInt ((float) colour.getAlpha() * (float) n * 0.14f / 3.0f), 255);
        const auto r = radius + 1.6f * (float) n;
        g.setColour (colour.withAlpha ((juce::uint8) alpha));
        g.fillEllipse (centre.x - r, centre.y - r, r * 2.0f, r * 2.0f);
    }
}

void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area)
{
    constexpr auto thickness = focusRingThickness;
    const auto radius = juce::jmin (6.0f, area.getWidth() * 0.5f, area.getHeight() * 0.5f);
    g.setColour (palette::accent);
    g.drawRoundedRectangle (area.reduced (thickness * 0.5f), juce::jmax (radius - thickness * 0.5f, 0.0f), thickness);
}

// Position is in physical pixels and scale is pixels per unit, which must not be zero. The
// transform divides by scale, so the picture lands one to one on the screen when scale matches
// that of the context.
void drawPicture (juce::Graphics& g, const juce::Image& picture, juce::Point<int> position, float scale)
{
    // The clip in the picture's own pixels, rounded outwards so partly covered pixels are
    // included. At scale 2, a clip from 10 to 30 becomes 20 to 60, and with position 15 it reaches
    // picture columns 5 to 45.
    const auto reached = (g.getClipBounds().toFloat() * scale).getSmallestIntegerContainer() - position;
    const auto part = picture.getBounds().getIntersection (reached);

    if (part.isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Images are drawn with the current opacity, so a translucent colour set earlier would fade
    // the picture.
    g.setOpacity (1.0f);
    g.drawImageTransformed (part == picture.getBounds() ? picture : picture.getClippedImage (part),
                            juce::AffineTransform::translation ((position + part.getPosition()).toFloat()).scaled (1.0f / scale));
}

const juce::Image& getNoiseTexture()
{
    static const juce::Image noise = []
    {
        constexpr int size = 128;
        juce::Image image (juce::Image::ARGB, size, size, true);

        // A 48-bit linear congruential generator, so the grain is the same on every machine.
        juce::uint64 state = 0x9E3779B9;
        constexpr juce::uint64 mask = (juce::uint64 (1) << 48) - 1;

        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                state = (state * 25214903917ULL + 11) & mask;
                // Takes the top 8 of the 48 bits, since the low bits of such a generator repeat
                // after short periods.
                const auto grey = (juce::uint8) (state >> 40);
                image.setPixelAt (x, y, juce::Colour (grey, grey, grey));
            }
        }

        return image;
    }();

    return noise;
}
} // namespace belro
