#pragma once

#include "../dsp/DisplayFeed.h"
#include "Switches.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace belro
{
/** The band display: about two seconds of the shaped signal with the threshold as a draggable
    dashed line and, in multi-band mode, a strip of mute and solo toggles and a live spectrum
    from 20 Hz to 20 kHz with the two crossovers as draggable lines. A click inside a band of
    the spectrum selects it.

    It reads the processor's feed without locks and the threshold and band mode through the
    functions it is given (the audio thread's last reading, not the parameters). A 33 ms timer
    transforms each new analyser block and repaints.
*/
class Display : public juce::Component,
                public juce::Timer
{
public:
    Display (juce::AudioProcessorValueTreeState& state,
             const WaveHistory& waveHistory,
             SpectrumFeed& spectrumFeed,
             std::function<float()> thresholdDb,
             std::function<bool()> multiBand);

    /** Called with the band index 0, 1 or 2 after a click inside the spectrum selects it. */
    std::function<void (int)> onBandSelected;

    int getSelectedBand() const noexcept { return selectedBand; }
    bool isThresholdHighlighted() const noexcept { return thresholdHover || draggingThreshold; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

private:
    struct Layout
    {
        juce::Rectangle<float> wave, strip, spectrum;
    };

    Layout computeLayout() const;
    float getThresholdGain() const;
    float getThresholdY (const Layout&) const;
    float getCrossover (int index) const;
    bool hitThreshold (juce::Point<float>) const;
    int hitCrossover (float x) const;
    void setFromDrag (juce::RangedAudioParameter&, float value);
    void placeToggles();
    void updateSpectrum();

    void paintHistory (juce::Graphics&, const Layout&);
    void paintThreshold (juce::Graphics&, const Layout&);
    void paintSpectrum (juce::Graphics&, const Layout&);
    void paintBandSelection (juce::Graphics&, const Layout&);
    void paintSpectrumGrid (juce::Graphics&, const Layout&);
    void paintCurve (juce::Graphics&, const Layout&);
    void paintCrossovers (juce::Graphics&, const Layout&);

    juce::AudioProcessorValueTreeState& apvts;
    const WaveHistory* history;
    SpectrumFeed* analyzer;
    std::function<float()> getThresholdDb;
    std::function<bool()> isMultiBand;
    juce::RangedAudioParameter* xoverLowParam;
    juce::RangedAudioParameter* xoverHighParam;
    juce::RangedAudioParameter* thresholdParam;
    std::atomic<float>* xoverLowValue;
    std::atomic<float>* xoverHighValue;
    bool draggingThreshold = false;
    bool thresholdHover = false;
    std::unique_ptr<RoundToggle> muteToggles[3], soloToggles[3];
    int dragCrossover = -1;
    int selectedBand = 0;

    // Kept between paints so that building the curve does not allocate every frame.
    juce::Path curve, curveFill;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Display)
};
} // namespace belro
