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
    const std::atomic<float>& source;
    bool isInput;
    float levelDb = -60.0f;
    float peakDb = -60.0f;
    int peakHold = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace belro
