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
    void timerCallback() override;

    /** The part of the meter it paints opaquely (the body inside its rounded corners), so its
        owner can leave out what lies underneath when the meter repaints. */
    juce::Rectangle<int> getOpaqueArea() const;

    float getLevelDb() const noexcept { return levelDb; }
    float getPeakDb() const noexcept { return peakDb; }

private:
    /** Where the segments and the marker lie, in the component's own units. */
    struct Geometry
    {
        float sx, sw, bx, bw, x, cw, u, pitch, y0, sh;
    };

    Geometry getGeometry() const;
    int getLitSegments() const;
    float getMarkerY (const Geometry&) const;
    juce::Rectangle<int> getSegmentColumn() const;
    void renderPictures (float scale, int width, int height);
    void paintPanel (juce::Graphics&, const Geometry&, bool lit) const;

    const std::atomic<float>& source;
    bool isInput;
    float levelDb = -60.0f;
    float peakDb = -60.0f;
    int peakHold = 0;

    // Everything but the glow and the marker, with every segment dark and with every segment
    // lit, drawn once per size at the screen's pixel size. A frame copies the dark picture
    // above the level and the lit one below it.
    juce::Image darkPicture, litPicture;
    float pictureScale = 0.0f;
    int shownSegments = -1;
    float shownMarkerY = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace belro
