#include "LevelMeter.h"

#include "Drawing.h"
#include "Fonts.h"
#include "Palette.h"

namespace belro
{
namespace
{
    constexpr float floorDb = -60.0f;
    constexpr int numSegments = 28;
    constexpr int holdTicks = 22;
    constexpr float peakFallDb = 1.1f;
    constexpr float releaseShare = 0.25f;

    juce::Colour getZoneColour (int segment)
    {
        const auto position = (float) segment / (float) numSegments;

        if (position > 0.93f)
            return palette::red;

        if (position > 0.82f)
            return palette::amber;

        return palette::accent;
    }
} // namespace

LevelMeter::LevelMeter (const std::atomic<float>& sourceToUse, bool isInputToUse)
    : source (sourceToUse),
      isInput (isInputToUse)
{
    startTimer (33);
}

void LevelMeter::timerCallback()
{
    const auto value = source.load();
    // Zero, negative and non-finite peaks all read as the floor: an infinite level would never
    // fall again, and the marker would stay pinned at the top.
    const auto db = value > 0.0f && std::isfinite (value) ? juce::jmax (20.0f * std::log10 (value), floorDb) : floorDb;

    if (db > levelDb)
        levelDb = db;
    else
        levelDb += (db - levelDb) * releaseShare;

    if (db >= peakDb)
    {
        peakDb = db;
        peakHold = holdTicks;
    }
    else
    {
        peakHold = juce::jmax (peakHold - 1, 0);

        if (peakHold == 0)
            peakDb = juce::jmax (peakDb - peakFallDb, floorDb);
    }

    // Only the segment column changes, and only when another segment lights or the marker moves.
    const auto lit = getLitSegments();
    const auto markerY = getMarkerY (getGeometry());

    if (lit != shownSegments || markerY != shownMarkerY)
    {
        shownSegments = lit;
        shownMarkerY = markerY;
        repaint (getSegmentColumn());
    }
}

juce::Rectangle<int> LevelMeter::getOpaqueArea() const
{
    // The body as paint() places it, inside its 4-unit corners.
    const auto geometry = getGeometry();
    return juce::Rectangle<float> (geometry.bx, 0.0f, geometry.bw, (float) juce::jmax (getHeight(), 0)).reduced (5.0f).getSmallestIntegerContainer();
}

LevelMeter::Geometry LevelMeter::getGeometry() const
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto sw = juce::jmin (w, 26.0f);
    const auto bx = (isInput ? sw : 0.0f) + 1.0f;
    const auto bw = juce::jmax (w - sw - 2.0f, 0.0f);
    const auto u = juce::jmax (h - 7.0f, 0.0f);
    const auto pitch = u / (float) numSegments;

    return { isInput ? 0.0f : w - sw, sw, bx, bw, bx + 3.5f, juce::jmax (bw - 7.0f, 0.0f), u, pitch, u + 3.5f, pitch - 1.8f };
}

int LevelMeter::getLitSegments() const
{
    // Segment i is lit while the level's segment count exceeds i. Above full scale the count
    // reads one more than the segments, as no segment then holds the level and none glows.
    const auto lit = (levelDb - floorDb) * (float) numSegments / -floorDb;
    return lit <= 0.0f ? 0 : juce::jmin ((int) std::ceil (lit), numSegments + 1);
}

float LevelMeter::getMarkerY (const Geometry& geometry) const
{
    if (peakDb <= -59.5f)
        return -1.0f;

    return juce::jlimit (3.5f, geometry.y0 - 2.0f, geometry.y0 - ((peakDb - floorDb) * (float) numSegments / -floorDb) * geometry.pitch);
}

juce::Rectangle<int> LevelMeter::getSegmentColumn() const
{
    // The segments with the glow around the top one; the marker lies inside it too.
    const auto geometry = getGeometry();
    return juce::Rectangle<float> (geometry.x - 2.0f, 0.0f, geometry.cw + 4.0f, (float) getHeight()).getSmallestIntegerContainer();
}

void LevelMeter::paintPanel (juce::Graphics& g, const Geometry& geometry, bool lit) const
{
    drawInsetPanel (g, { geometry.bx, 0.0f, geometry.bw, juce::jmax ((float) getHeight(), 0.0f) }, 4.0f, palette::inset);

    for (int i = 0; i < numSegments; ++i)
    {
        const auto y = geometry.y0 - (float) (i + 1) * geometry.pitch + 0.9f;
        const auto zone = getZoneColour (i);

        if (lit)
            g.setGradientFill (juce::ColourGradient (zone.brighter (0.35f), geometry.x, y, zone.darker (0.25f), geometry.x, y + geometry.sh, false));
        else
            g.setColour (zone.withAlpha (0.06f).overlaidWith (palette::black.withAlpha (0.62f)));

        g.fillRoundedRectangle (geometry.x, y, geometry.cw, geometry.sh, 1.2f);
    }

    g.setFont (makeFont (9.0f, false));

    for (auto mark : { 0, -6, -12, -18, -24, -36, -48, -60 })
    {
        const auto my = geometry.y0 - geometry.u * ((float) mark - floorDb) / -floorDb;

        g.setColour (palette::textDim.withAlpha (mark == 0 ? 0.95f : 0.7f));
        g.drawText (juce::String (mark),
                    juce::Rectangle<float> (geometry.sx + 3.0f, my - 6.0f, juce::jmax (geometry.sw - 6.0f, 0.0f), 12.0f),
                    isInput ? juce::Justification::centredRight : juce::Justification::centredLeft,
                    true);

        g.setColour (palette::panelMid.brighter (0.3f));

        if (isInput)
            g.drawLine (geometry.bx, my, geometry.bx - 3.0f, my, 1.0f);
        else
            g.drawLine (geometry.bx + geometry.bw, my, geometry.bx + geometry.bw + 3.0f, my, 1.0f);
    }
}

void LevelMeter::renderPictures (float scale, int width, int height)
{
    const auto geometry = getGeometry();
    pictureScale = scale;

    for (auto* picture : { &darkPicture, &litPicture })
    {
        *picture = juce::Image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (*picture);
        g.addTransform (juce::AffineTransform::scale (scale));
        paintPanel (g, geometry, picture == &litPicture);
    }
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto pixels = (getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();

    if (pixels.isEmpty())
        return;

    if (scale != pictureScale || darkPicture.getWidth() != pixels.getWidth() || darkPicture.getHeight() != pixels.getHeight())
        renderPictures (scale, pixels.getWidth(), pixels.getHeight());

    const auto geometry = getGeometry();
    const auto count = getLitSegments();
    const auto lit = juce::jmin (count, numSegments);
    // Segments are 1.8 units apart, so the pixel row nearest to the middle of the gap above the
    // top lit segment touches no other segment at any size from 0.56 up.
    const auto split = juce::roundToInt ((geometry.y0 - (float) lit * geometry.pitch) * scale);

    // Each part is placed at a whole pixel, the same for both, so the two meet exactly.
    if (split > 0)
        drawPicture (g, darkPicture.getClippedImage ({ 0, 0, pixels.getWidth(), split }), {}, scale);

    if (split < pixels.getHeight())
        drawPicture (g, litPicture.getClippedImage ({ 0, split, pixels.getWidth(), pixels.getHeight() - split }), { 0, split }, scale);

    if (lit > 0 && count <= numSegments)
    {
        const auto zone = getZoneColour (lit - 1);
        const auto y = geometry.y0 - (float) lit * geometry.pitch + 0.9f;
        g.setColour (zone.withAlpha (0.28f));
        g.fillRoundedRectangle (geometry.x - 2.0f, y - 1.6f, juce::jmax (geometry.cw + 4.0f, 0.0f), juce::jmax (geometry.sh + 3.2f, 0.0f), 2.5f);
    }

    if (const auto py = getMarkerY (geometry); py >= 0.0f)
    {
        g.setColour (peakDb > -3.0f ? palette::red : (peakDb > -9.0f ? palette::amber : palette::accentLight));
        g.fillRect (geometry.x, py, geometry.cw, 2.0f);
    }
}
} // namespace belro
