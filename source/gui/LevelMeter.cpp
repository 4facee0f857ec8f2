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

juce::Rectangle<int> LevelMeter::getOpaqueArea() const
{
    // The body as paint() places it, inside its 4-unit corners.
    const auto w = (float) getWidth();
    const auto sw = juce::jmin (w, 26.0f);
    const auto bx = (isInput ? sw : 0.0f) + 1.0f;
    const auto bw = juce::jmax (w - sw - 2.0f, 0.0f);
    return juce::Rectangle<float> (bx, 0.0f, bw, (float) juce::jmax (getHeight(), 0)).reduced (5.0f).getSmallestIntegerContainer();
}

void LevelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const auto sw = juce::jmin (w, 26.0f);
    const auto sx = isInput ? 0.0f : w - sw;
    const auto bx = (isInput ? sw : 0.0f) + 1.0f;
    const auto bw = juce::jmax (w - sw - 2.0f, 0.0f);

    drawInsetPanel (g, { bx, 0.0f, bw, juce::jmax (h, 0.0f) }, 4.0f, palette::inset);

    const auto x = bx + 3.5f;
    const auto cw = juce::jmax (bw - 7.0f, 0.0f);
    const auto u = juce::jmax (h - 7.0f, 0.0f);
    const auto pitch = u / (float) numSegments;
    const auto y0 = u + 3.5f;
    const auto sh = pitch - 1.8f;
    const auto lit = (levelDb - floorDb) * (float) numSegments / -floorDb;

    for (int i = 0; i < numSegments; ++i)
    {
        const auto y = y0 - (float) (i + 1) * pitch + 0.9f;
        const auto zone = getZoneColour (i);

        if (lit > (float) i)
        {
            g.setGradientFill (
                juce::ColourGradient (zone.brighter (0.35f), x, y, zone.darker (0.25f), x, y + sh, false));
            g.fillRoundedRectangle (x, y, cw, sh, 1.2f);

            if ((float) (i + 1) >= lit)
            {
                g.setColour (zone.withAlpha (0.28f));
                g.fillRoundedRectangle (
                    x - 2.0f, y - 1.6f, juce::jmax (cw + 4.0f, 0.0f), juce::jmax (sh + 3.2f, 0.0f), 2.5f);
            }
        }
        else
        {
            g.setColour (zone.withAlpha (0.06f).overlaidWith (palette::black.withAlpha (0.62f)));
            g.fillRoundedRectangle (x, y, cw, sh, 1.2f);
        }
    }

    if (peakDb > -59.5f)
    {
        const auto py = juce::jlimit (3.5f, y0 - 2.0f, y0 - ((peakDb - floorDb) * (float) numSegments / -floorDb) * pitch);
        g.setColour (peakDb > -3.0f ? palette::red : (peakDb > -9.0f ? palette::amber : palette::accentLight));
        g.fillRect (x, py, cw, 2.0f);
    }

    g.setFont (makeFont (9.0f, false));

    for (auto mark : { 0, -6, -12, -18, -24, -36, -48, -60 })
    {
        const auto my = y0 - u * ((float) mark - floorDb) / -floorDb;

        g.setColour (palette::textDim.withAlpha (mark == 0 ? 0.95f : 0.7f));
        g.drawText (juce::String (mark),
                    juce::Rectangle<float> (sx + 3.0f, my - 6.0f, juce::jmax (sw - 6.0f, 0.0f), 12.0f),
                    isInput ? juce::Justification::centredRight : juce::Justification::centredLeft,
                    true);

        g.setColour (palette::panelMid.brighter (0.3f));

        if (isInput)
            g.drawLine (bx, my, bx - 3.0f, my, 1.0f);
        else
            g.drawLine (bx + bw, my, bx + bw + 3.0f, my, 1.0f);
    }
}
} // namespace belro
