#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace belro
{
/** A vertical peak meter of 28 segments over −60 to 0 dB with a peak-hold marker and a decibel
    scale, polling the processor's published peak every 33 ms. */
class LevelMeter : public juce::Component,
                   public juce::Timer
{
public:
    LevelMeter (const std::atomic<float>& source, bool isInput);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** The part of the meter it paints opaquely (the body inside its rounded corners), so its
        owner can leave out what lies underneath when the meter repaints. */
    juce::Rectangle<int> getOpaqueArea() const;

    float getLevelDb() const noexcept { return levelDb; }
    float getPeakDb() const noexcept { return peakDb; }

private:
    struct Geometry
    {
        float sw, sx, bx, bw, h, x, cw, u, pitch, y0, sh;
    };

    Geometry getGeometry() const;
    static float getSegmentTop (const Geometry&, int segment);
    void renderLayers (float scale);
    static void paintBody (juce::Graphics&, const Geometry&);
    void paintScale (juce::Graphics&, const Geometry&) const;

    const std::atomic<float>& source;
    bool isInput;
    float levelDb = -60.0f;
    float peakDb = -60.0f;
    int peakHold = 0;
    // The meter with every segment unlit, and with every segment lit, at the pixel size shown.
    juce::Image unlitLayer, litLayer;
    float layerScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace belro
