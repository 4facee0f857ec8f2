/*
 * Draws text, glow and icons into in-memory images and checks the pixels, and checks fonts,
 * derived colours, icon paths and the noise texture by their values. The text tests share one
 * route: a helper draws white text into a fixed area of a transparent image, and a second helper
 * reduces that image to its outermost inked columns. Positions are compared with tolerances,
 * because glyph shapes leave some space at their sides, while generator output and colours are
 * compared exactly. Nothing here needs a window or a message loop.
 */
#include "gui/Drawing.h"
#include "gui/Fonts.h"
#include "gui/Icons.h"
#include "gui/Palette.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

using namespace belro;

namespace
{
// Both columns are inclusive and stay -1 when nothing was drawn, so callers check left before they
// trust centre().
struct InkColumns
{
    int left = -1, right = -1;
    // The added 1 turns inclusive columns into edges: ink in columns 20 to 39 spans 20 to 40 and
    // gives 30.
    float centre() const { return (float) (left + right + 1) * 0.5f; }
};

InkColumns findInk (const juce::Image& image)
{
    InkColumns ink;

    // Scanning column by column makes the first hit the left edge and the last hit the right edge.
    // The alpha limit of 60 keeps faint antialiased fringes from widening the result.
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 60)
            {
                if (ink.left < 0)
                    ink.left = x;
                ink.right = x;
            }

    return ink;
}

juce::Image drawSpaced (const juce::String& text, float tracking, juce::Justification justification)
{
    // The image starts out transparent, so any alpha comes from the text. The text area runs from
    // x = 20 to x = 280, with its centre at 150, and the expectations below rest on these numbers.
    juce::Image image (juce::Image::ARGB, 300, 40, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (makeFont (20.0f, true));
    drawSpacedText (g, text, { 20.0f, 0.0f, 260.0f, 40.0f }, tracking, justification);
    return image;
}
} // namespace

TEST (SpacedTextWidth, OfAnEmptyTextIsZero)
{
    EXPECT_EQ (getSpacedTextWidth (makeFont (12.0f, true), {}, 3.0f), 0.0f);
}

class SingleCharacterWidth : public ::testing::TestWithParam<float>
{
};

TEST_P (SingleCharacterWidth, IsTheCharacterAloneWhateverTheTracking)
{
    const auto font = makeFont (14.0f, true);
    EXPECT_NEAR (getSpacedTextWidth (font, "A", GetParam()), font.getStringWidthFloat ("A"), 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Trackings, SingleCharacterWidth, ::testing::Values (0.0f, 1.1f, 4.2f, 25.0f));

TEST (SpacedTextWidth, AddsOneTrackingBetweenEachPairOfCharacters)
{
    const auto font = makeFont (14.0f, false);
    // The widths are measured one character at a time, so kerning between A, V and W doesn't
    // count. Three characters have two gaps: 2 * 3.5 = 7 units.
    const auto expected = font.getStringWidthFloat ("A") + font.getStringWidthFloat ("V")
                          + font.getStringWidthFloat ("W") + 2.0f * 3.5f;
    EXPECT_NEAR (getSpacedTextWidth (font, "AVW", 3.5f), expected, 0.01f);
}

TEST (SpacedText, CentredTextIgnoresTheTrackingAfterTheLastCharacter)
{
    const auto ink = findInk (drawSpaced ("HH", 30.0f, juce::Justification::centred));
    ASSERT_GE (ink.left, 0);
    // Counting the trailing tracking would push the ink 15 units to the left.
    EXPECT_NEAR (ink.centre(), 150.0f, 1.5f);
}

TEST (SpacedText, RightJustifiedTextEndsAtTheRightEdge)
{
    const auto ink = findInk (drawSpaced ("HH", 30.0f, juce::Justification::right));
    ASSERT_GE (ink.left, 0);
    // The last inked column is inclusive, so adding 1 gives the edge to compare with 20 + 260 =
    // 280.
    EXPECT_NEAR ((float) ink.right + 1.0f, 280.0f, 3.0f);
}

TEST (SpacedText, LeftJustifiedTextStartsAtTheLeftEdge)
{
    const auto ink = findInk (drawSpaced ("HH", 30.0f, juce::Justification::left));
    ASSERT_GE (ink.left, 0);
    EXPECT_NEAR ((float) ink.left, 20.0f, 3.0f);
}

TEST (SpacedText, AnEmptyTextDrawsNothing)
{
    // With no ink found, left keeps its starting value of -1.
    EXPECT_LT (findInk (drawSpaced ({}, 2.0f, juce::Justification::centred)).left, 0);
}

class GlowAlpha : public ::testing::TestWithParam<juce::uint32>
{
};

TEST_P (GlowAlpha, StacksThreeLayersWhoseAlphaGrowsTowardsTheOuterRing)
{
    const juce::Colour colour (GetParam());
    constexpr float zoom = 10.0f;
    juce::Image image (juce::Image::ARGB, 1000, 1000, true);
    {
        juce::Graphics g (image);
        // One drawing unit covers 10 pixels, which gives the narrow rings enough width to probe.
        // The centre (50, 50) lands on pixel (500, 500).
        g.addTransform (juce::AffineTransform::scale (zoom));
        drawGlow (g, { 50.0f, 50.0f }, 20.0f, colour);
    }

    auto layerAlpha = [&] (int n)
    {
        // Layer n gets n thirds of 14 % of the colour's alpha, rounded to a byte. An alpha of 255
        // gives 12, 24 and 36 for layers 1 to 3, and an alpha of 102 gives 5, 10 and 14.
        return juce::jmin (juce::roundToInt ((float) colour.getAlpha() * (float) n * 0.14f / 3.0f), 255) / 255.0f;
    };
    // Source-over blending of two alphas: 36/255 below and 24/255 above give about 0.222, slightly
    // less than their sum.
    auto over = [] (float below, float above)
    { return above + below * (1.0f - above); };

    // Radii of the layers are 20 + 1.6 n: probe between them, away from the antialiased edges.
    auto alphaAt = [&] (float radius)
    { return image.getPixelAt (500 + (int) (radius * zoom), 500).getFloatAlpha(); };

    // The layers end at radii 21.6, 23.2 and 24.8, so radius 24 meets the third alone, 22.4 the
    // third and second, 10 all three and 26 none. The tolerance widens with each further layer
    // because every blend may round.
    EXPECT_NEAR (alphaAt (24.0f), layerAlpha (3), 1.5f / 255.0f);
    EXPECT_NEAR (alphaAt (22.4f), over (layerAlpha (3), layerAlpha (2)), 2.5f / 255.0f);
    EXPECT_NEAR (alphaAt (10.0f), over (over (layerAlpha (3), layerAlpha (2)), layerAlpha (1)), 3.5f / 255.0f);
    EXPECT_EQ (alphaAt (26.0f), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Colours, GlowAlpha, ::testing::Values (0xFFE9C15Au, 0x6635D2E6u, 0x80E9C15Au));

TEST (NoiseTexture, IsA128SquareOfOpaqueGreyFromTheGenerator)
{
    const auto& noise = getNoiseTexture();
    ASSERT_EQ (noise.getWidth(), 128);
    ASSERT_EQ (noise.getHeight(), 128);

    // A 48-bit linear congruential sequence is recomputed here independently of the texture code.
    // The 64-bit product may wrap, but 2^48 divides 2^64, so the remainder is still exact.
    constexpr juce::uint64 modulus = juce::uint64 (1) << 48;
    const juce::uint64 first = (juce::uint64 (0x9E3779B9) * 25214903917ULL + 11) % modulus;
    const juce::uint64 second = (first * 25214903917ULL + 11) % modulus;
    const auto row1 = [&]
    {
        auto s = second;
        // The texture is filled row by row, so pixel (0, 1) takes the 129th value. Starting from
        // the second value, the loop advances 127 steps to reach it.
        for (int i = 2; i <= 128; ++i)
            s = (s * 25214903917ULL + 11) % modulus;
        return s;
    }();

    // Shifting by 40 keeps the top 8 of the 48 bits, a value from 0 to 255 that all three channels
    // share.
    EXPECT_EQ (noise.getPixelAt (0, 0).getARGB(), juce::Colour ((juce::uint8) (first >> 40), (juce::uint8) (first >> 40), (juce::uint8) (first >> 40)).getARGB());
    EXPECT_EQ (noise.getPixelAt (1, 0).getRed(), (int) (second >> 40));
    EXPECT_EQ (noise.getPixelAt (0, 1).getGreen(), (int) (row1 >> 40));
    EXPECT_EQ (noise.getPixelAt (0, 1).getAlpha(), 255);
}

TEST (NoiseTexture, IsBuiltOnceAndShared)
{
    EXPECT_EQ (&getNoiseTexture(), &getNoiseTexture());
}

struct DerivedColour
{
    const char* what;
    juce::Colour actual;
    juce::uint32 expected;
};

class PaletteDerivations : public ::testing::TestWithParam<DerivedColour>
{
};

TEST_P (PaletteDerivations, GiveTheStatedArgbValues)
{
    EXPECT_EQ (GetParam().actual.getARGB(), GetParam().expected) << GetParam().what;
}

// withAlpha replaces the alpha while withMultipliedAlpha scales the one already there. For
// example, 0.18 * 255 = 45.9 rounds to 46 (0x2E), and 0.3 * 102 = 30.6 rounds to 31 (0x1F).
INSTANTIATE_TEST_SUITE_P (
    Colours,
    PaletteDerivations,
    ::testing::Values (DerivedColour { "tick grey", palette::panelMid.brighter (0.3f), 0xFF46575F },
                       DerivedColour { "button halo", palette::accentGlow.withMultipliedAlpha (0.3f), 0x1F35D2E6 },
                       DerivedColour { "icon button halo", palette::accentGlow.withMultipliedAlpha (0.35f), 0x2435D2E6 },
                       DerivedColour { "pill outline", palette::accentGlow.withMultipliedAlpha (0.5f), 0x3335D2E6 },
                       DerivedColour { "logo glow", palette::accentGlow.withMultipliedAlpha (0.7f), 0x4735D2E6 },
                       DerivedColour { "bypass halo", palette::amber.withAlpha (0.18f), 0x2EE9C15A },
                       DerivedColour { "bypass dot glow", palette::amber.withAlpha (0.5f), 0x80E9C15A },
                       DerivedColour { "inner shadow", palette::black.withAlpha (0.55f), 0x8C000000 },
                       DerivedColour { "edge light", palette::white.withAlpha (0.05f), 0x0DFFFFFF },
                       DerivedColour { "thumb rim", palette::white.withAlpha (0.18f), 0x2EFFFFFF },
                       DerivedColour { "accent glow", palette::accent.withAlpha ((juce::uint8) 0x66), 0x6635D2E6 }));

TEST (HeadingFont, UsesTheEmbeddedTypefaceAtTheRequestedHeight)
{
    const auto font = getHeadingFont (20.0f);
    EXPECT_EQ (font.getTypefaceName(), "Michroma");
    EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
}

TEST (DefaultFont, IsTheDefaultFaceInTheAskedStyle)
{
    EXPECT_EQ (makeFont (11.0f, true).getTypefaceStyle(), "Bold");
    EXPECT_EQ (makeFont (9.0f, false).getTypefaceStyle(), "Regular");
    EXPECT_FLOAT_EQ (makeFont (9.0f, false).getHeight(), 9.0f);
    EXPECT_EQ (makeFont (9.0f, false).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (Icons, EveryGlyphIsANonEmptyShapeInsideTheViewBox)
{
    for (int i = 0; i < icons::numIcons; ++i)
    {
        const auto& path = icons::getPath ((icons::Id) i);
        ASSERT_FALSE (path.isEmpty()) << "icon " << i;
        const auto bounds = path.getBounds();
        EXPECT_GE (bounds.getX(), 0.0f) << "icon " << i;
        EXPECT_GE (bounds.getY(), 0.0f) << "icon " << i;
        EXPECT_LE (bounds.getRight(), 256.0f) << "icon " << i;
        EXPECT_LE (bounds.getBottom(), 256.0f) << "icon " << i;
        // A lower limit on the longer side catches a glyph that was parsed in part or at the wrong
        // scale, which the bounds checks above would let through.
        EXPECT_GT (juce::jmax (bounds.getWidth(), bounds.getHeight()), 140.0f) << "icon " << i;
    }
}

TEST (Icons, AnUnknownIdYieldsAnEmptyPath)
{
    // The two ids lie just past either end of the valid range.
    EXPECT_TRUE (icons::getPath ((icons::Id) icons::numIcons).isEmpty());
    EXPECT_TRUE (icons::getPath ((icons::Id) -1).isEmpty());
}

TEST (Icons, ArePathsParsedOnceAndKept)
{
    EXPECT_EQ (&icons::getPath (icons::gear), &icons::getPath (icons::gear));
}

TEST (Icons, AnOutlineGlyphLeavesItsInsideEmpty)
{
    // The gear's hole and the heart's inside stay clear: holes wind the other way.
    EXPECT_FALSE (icons::getPath (icons::gear).contains (128.0f, 128.0f));
    // This point lies on the gear's body, which shows that the empty centre is a hole and not a
    // missing shape.
    EXPECT_TRUE (icons::getPath (icons::gear).contains (128.0f, 128.0f - 70.0f));
    EXPECT_FALSE (icons::getPath (icons::heart).contains (128.0f, 130.0f));
    EXPECT_FALSE (icons::getPath (icons::save).contains (128.0f, 184.0f));
}

TEST (DrawIcon, FillsTheGlyphScaledIntoTheArea)
{
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    {
        juce::Graphics g (image);
        drawIcon (g, icons::close, { 16.0f, 16.0f, 32.0f, 32.0f }, palette::accent);
    }

    // The cross passes through the centre and stays inside its area.
    EXPECT_EQ (image.getPixelAt (32, 32).getARGB(), palette::accent.getARGB());
    // The area covers pixels 16 to 47, so both probes lie 8 or more pixels outside it.
    EXPECT_EQ (image.getPixelAt (8, 8).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (56, 56).getAlpha(), 0);
}
