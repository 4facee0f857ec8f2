#pragma once

#include "../dsp/DisplayFeed.h"
#include "LineHandle.h"
#include "Switches.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace belro
{
/** The band display: about two seconds of the shaped signal with the threshold as a draggable
    dashed line and, in multi-band mode, a strip of mute and solo toggles and a live spectrum
    from 20 Hz to 20 kHz with the two crossovers as draggable lines. A click inside a band of
    the spectrum selects it.

    Tab reaches the threshold, the toggles and the crossovers in that order; the lines' keys are
    their handles' (LineHandle).

    It reads the processor's feed without locks and the threshold and band mode through the
    functions it is given. A 33 ms timer transforms each new analyser block and repaints.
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
    ~Display() override;

    /** Called with the band index 0, 1 or 2 after a click inside the spectrum selects it. */
    std::function<void (int)> onBandSelected;

    int getSelectedBand() const noexcept { return selectedBand; }

    /** A label of the spectrum view and the area it is drawn in, in the component's coordinates;
        a crossover label's area is its backing, which the curve does not cross. */
    struct SpectrumLabel
    {
        juce::String text;
        juce::Rectangle<float> area;
    };

    /** The two crossover labels ("xoverLow" first), then the grid labels that are shown: a grid
        label that a crossover label would cover is left out. Empty in single-band mode. */
    std::vector<SpectrumLabel> getSpectrumLabels() const;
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
    void placeHandles();
    void updateSpectrum();

    void paintBackdrop (juce::Graphics&, const Layout&);
    void renderBackdrop (const Layout&, float scale, int width, int height);
    void paintGrid (juce::Graphics&, juce::Rectangle<float> wave);
    void paintColumns (juce::Graphics&, const Layout&);
    void paintThreshold (juce::Graphics&, const Layout&);
    void paintBandSelection (juce::Graphics&, const Layout&);
    void paintSpectrumGrid (juce::Graphics&, const Layout&);
    void paintCurve (juce::Graphics&, const Layout&);
    void paintCrossovers (juce::Graphics&, const Layout&);

    /** A label drawn once at the screen's pixel size and copied on every frame while its text
        stays: measuring and drawing the text is what costs most in the threshold's and the
        crossovers' drawing. width is the picture's width in the component's units. */
    struct LabelPicture
    {
        juce::String text;
        float scale = 0.0f, width = 0.0f;
        juce::Image image;

        bool isFor (const juce::String& newText, float newScale) const noexcept;
    };

    void drawTag (juce::Graphics&, LabelPicture&, const juce::String& text, juce::Rectangle<float>, bool rightAligned);
    void drawCrossoverLabel (juce::Graphics&, LabelPicture&, const SpectrumLabel&);
    std::vector<SpectrumLabel> computeSpectrumLabels (const Layout&) const;

    /** What the backdrop image was drawn for; it is drawn again when any of this changes. */
    struct BackdropKey
    {
        float scale = 0.0f;
        int width = 0, height = 0;
        bool multiBand = false;
        int selectedBand = 0;
        float xoverLow = 0.0f, xoverHigh = 0.0f;

        bool operator== (const BackdropKey&) const noexcept;
    };

    /** What the last tick showed: a tick repaints only the parts whose content has changed. */
    struct Shown
    {
        int width = -1, height = -1;
        bool multiBand = false;
        int selectedBand = -1;
        float xoverLow = 0.0f, xoverHigh = 0.0f, thresholdDb = 0.0f;
        int historyColumn = -1;
    };

    void repaintWhatChanged (bool spectrumChanged);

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
    // The threshold and the two crossovers as Tab stops.
    std::unique_ptr<LineHandle> thresholdHandle, crossoverHandles[2];
    int dragCrossover = -1;
    int selectedBand = 0;

    // Kept between paints: the backdrop at the physical resolution, its fully opaque rows in a
    // format without alpha so that copying them needs no blending, the spectrum part of it with
    // the curve's shade applied, the labels' pictures and the curve's storage.
    BackdropKey backdropKey;
    juce::Image backdrop, backdropTop, backdropBody, backdropBottom;
    int backdropBodyRow = 0, backdropBottomRow = 0;
    juce::Image shadedSpectrum;
    juce::Point<int> shadedSpectrumOrigin;
    LabelPicture nameTagPicture, valueTagPicture, crossoverLabels[2];
    std::vector<SpectrumLabel> spectrumLabels;
    Shown shown;
    std::vector<juce::Point<float>> points;
    juce::Path curve, curveFill;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Display)
};
} // namespace belro
