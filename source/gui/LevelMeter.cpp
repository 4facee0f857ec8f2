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

    repaint();
}

LevelMeter::Geometry LevelMeter::getGeometry() const
{
    Geometry m;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    m.sw = juce::jmin (w, 26.0f);
    m.sx = isInput ? 0.0f : w - m.sw;
    m.bx = (isInput ? m.sw : 0.0f) + 1.0f;
    m.bw = juce::jmax (w - m.sw - 2.0f, 0.0f);
    m.h = juce::jmax (h, 0.0f);
    m.x = m.bx + 3.5f;
    m.cw = juce::jmax (m.bw - 7.0f, 0.0f);
    m.u = juce::jmax (h - 7.0f, 0.0f);
    m.pitch = m.u / (float) numSegments;
    m.y0 = m.u + 3.5f;
    m.sh = m.pitch - 1.8f;
    return m;
}

float LevelMeter::getSegmentTop (const Geometry& m, int segment)
{
    return m.y0 - (float) (segment + 1) * m.pitch + 0.9f;
}

void LevelMeter::renderLayers (float scale)
{
    const auto m = getGeometry();
    const auto pixels = (getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
    const auto width = juce::jmax (1, pixels.getWidth());
    const auto height = juce::jmax (1, pixels.getHeight());

    unlitLayer = juce::Image (juce::Image::ARGB, width, height, true);
    litLayer = juce::Image (juce::Image::ARGB, width, height, true);
    layerScale = scale;

    {
        juce::Graphics g (unlitLayer);
        g.addTransform (juce::AffineTransform::scale (scale));
        paintBody (g, m);

        for (int i = 0; i < numSegments; ++i)
        {
            g.setColour (getZoneColour (i).withAlpha (0.06f).overlaidWith (palette::black.withAlpha (0.62f)));
            g.fillRoundedRectangle (m.x, getSegmentTop (m, i), m.cw, m.sh, 1.2f);
        }

        paintScale (g, m);
    }

    juce::Graphics g (litLayer);
    g.addTransform (juce::AffineTransform::scale (scale));
    paintBody (g, m);

    for (int i = 0; i < numSegments; ++i)
    {
        const auto y = getSegmentTop (m, i);
        const auto zone = getZoneColour (i);
        g.setGradientFill (juce::ColourGradient (zone.brighter (0.35f), m.x, y, zone.darker (0.25f), m.x, y + m.sh, false));
        g.fillRoundedRectangle (m.x, y, m.cw, m.sh, 1.2f);
    }
}

void LevelMeter::paintBody (juce::Graphics& g, const Geometry& m)
{
    drawInsetPanel (g, { m.bx, 0.0f, m.bw, m.h }, 4.0f, palette::inset);
}

void LevelMeter::paintScale (juce::Graphics& g, const Geometry& m) const
{
    g.setFont (makeFont (9.0f, false));

    for (auto mark : { 0, -6, -12, -18, -24, -36, -48, -60 })
    {
        const auto my = m.y0 - m.u * ((float) mark - floorDb) / -floorDb;

        g.setColour (palette::textDim.withAlpha (mark == 0 ? 0.95f : 0.7f));
        g.drawText (juce::String (mark),
                    juce::Rectangle<float> (m.sx + 3.0f, my - 6.0f, juce::jmax (m.sw - 6.0f, 0.0f), 12.0f),
                    isInput ? juce::Justification::centredRight : juce::Justification::centredLeft,
                    true);

        g.setColour (palette::panelMid.brighter (0.3f));

        if (isInput)
            g.drawLine (m.bx, my, m.bx - 3.0f, my, 1.0f);
        else
            g.drawLine (m.bx + m.bw, my, m.bx + m.bw + 3.0f, my, 1.0f);
    }
}

juce::Rectangle<int> LevelMeter::getOpaqueArea() const
{
    const auto m = getGeometry();
    return juce::Rectangle<float> (m.bx, 0.0f, m.bw, m.h).reduced (5.0f).getSmallestIntegerContainer();
}

void LevelMeter::resized()
{
    unlitLayer = {};
    litLayer = {};
}

void LevelMeter::paint (juce::Graphics& g)
{
    // The body, the scale and the segments in both states are kept as two pictures at the
    // pixel size shown; a tick draws the unlit one, the lit one up to the level, the highlight
    // and the marker.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (unlitLayer.isNull() || scale != layerScale)
        renderLayers (scale);

    const auto m = getGeometry();
    const auto lit = (levelDb - floorDb) * (float) numSegments / -floorDb;
    const auto litCount = lit > 0.0f ? juce::jmin ((int) std::ceil (lit), numSegments) : 0;
    const auto toComponent = juce::AffineTransform::scale (1.0f / layerScale);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (unlitLayer, toComponent);

        if (litCount > 0)
        {
            // The lit picture shows from the middle of the gap above the topmost lit segment,
            // where both pictures hold only the body.
            juce::Path litArea;
            const auto top = m.y0 - (float) litCount * m.pitch;
            litArea.addRectangle (0.0f, top, (float) getWidth(), m.h - top);
            g.reduceClipRegion (litArea);
            g.drawImageTransformed (litLayer, toComponent);
        }
    }

    // The topmost lit segment glows, unless the level runs above the top.
    if (litCount > 0 && (float) litCount >= lit)
    {
        const auto zone = getZoneColour (litCount - 1);
        const auto y = getSegmentTop (m, litCount - 1);
        g.setColour (zone.withAlpha (0.28f));
        g.fillRoundedRectangle (m.x - 2.0f, y - 1.6f, juce::jmax (m.cw + 4.0f, 0.0f), juce::jmax (m.sh + 3.2f, 0.0f), 2.5f);
    }

    if (peakDb > -59.5f)
    {
        const auto py = juce::jlimit (3.5f, m.y0 - 2.0f, m.y0 - ((peakDb - floorDb) * (float) numSegments / -floorDb) * m.pitch);
        g.setColour (peakDb > -3.0f ? palette::red : (peakDb > -9.0f ? palette::amber : palette::accentLight));
        g.fillRect (m.x, py, m.cw, 2.0f);
    }
}
} // namespace belro
