#include "Display.h"

#include "../processor/ParameterLayout.h"
#include "Drawing.h"
#include "Fonts.h"
#include "Palette.h"

#include <array>
#include <utility>

namespace belro
{
namespace
{
    constexpr int timerMs = 33;
    constexpr float hitDistance = 7.0f;
    constexpr float lowestFrequency = 20.0f;
    // The spectrum spans three decades, 20 Hz to 20 kHz.
    constexpr float spectrumSpan = 1000.0f;
    constexpr float topBandEdge = 19500.0f;
    constexpr float spectrumFloorDb = -96.0f;
    constexpr float binFloorDb = -100.0f;
    constexpr float fallShare = 0.35f;
    constexpr int numBins = SpectrumFeed::fftSize / 2;
    constexpr float gridLabelSize = 9.5f;
    constexpr float crossoverLabelSize = 9.5f, crossoverLabelThickness = 13.0f, crossoverLabelPad = 3.0f;

    constexpr float thresholdTagHeight = 13.0f;

    // The threshold's tags go under the line unless that leaves them room above it.
    float thresholdTagTop (juce::Rectangle<float> wave, float lineY)
    {
        return lineY - wave.getY() < 17.0f ? lineY + 3.0f : lineY - 17.0f;
    }

    float frequencyToX (juce::Rectangle<float> spectrum, float frequency)
    {
        return spectrum.getX() + spectrum.getWidth() * std::log (juce::jmax (frequency, lowestFrequency) / lowestFrequency) / std::log (spectrumSpan);
    }

    float xToFrequency (juce::Rectangle<float> spectrum, float x)
    {
        return lowestFrequency * std::pow (spectrumSpan, (x - spectrum.getX()) / juce::jmax (spectrum.getWidth(), 1.0f));
    }

    // Maps 0 dB to 2 px below the top and -96 dB to the bottom, clamping levels beyond either. In
    // a view from 0 to 98, -48 dB lands at 50.
    float levelToY (juce::Rectangle<float> spectrum, float db)
    {
        const auto bottom = spectrum.getBottom();
        return bottom + (spectrum.getY() + 2.0f - bottom) * (juce::jlimit (spectrumFloorDb, 0.0f, db) - spectrumFloorDb) / -spectrumFloorDb;
    }

    float centreY (juce::Rectangle<float> wave) { return wave.getY() + wave.getHeight() * 0.5f; }
    // The distance from the centre line to a sample of 1. In a 200 px view it is 88 px, which
    // leaves 12 px free above and below the loudest peak.
    float fullScale (juce::Rectangle<float> wave) { return wave.getHeight() * 0.44f; }

    // The area under the spectrum curve: accent fading from the top of the view to its bottom.
    void setCurveShade (juce::Graphics& g, juce::Rectangle<float> spectrum)
    {
        const auto cx = spectrum.getX() + spectrum.getWidth() * 0.5f;
        g.setGradientFill (juce::ColourGradient (
            palette::accent.withAlpha (0.34f), cx, spectrum.getY(), palette::accent.withAlpha (0.015f), cx, spectrum.getBottom(), false));
    }

    // Copies a picture drawn at the physical resolution to the whole pixel nearest to where
    // the drawing it holds begins.
    void blitNear (juce::Graphics& g, const juce::Image& image, juce::Point<float> origin, float scale)
    {
        drawPicture (g, image, (origin * scale).roundToInt(), scale);
    }

    // Sizes are rounded up so that the last partial pixel of a label is not cut off, and kept at 1
    // or more because an image cannot have an empty side. The image starts out transparent.
    juce::Image makeLabelImage (float width, float height, float scale)
    {
        return juce::Image (juce::Image::ARGB, juce::jmax (1, (int) std::ceil (width * scale)), juce::jmax (1, (int) std::ceil (height * scale)), true);
    }

    /** Where each band's pair of toggles (M and S, 40 units together) starts. A pair sits at its
        band's centre, moved inside the band where it fits there, and the pairs are then kept at
        least a few units apart and inside the strip by moving them as little as possible (least
        squares). A band's area is where a press selects it, so crossed crossovers leave the
        middle band a point at the lower crossover. */
    std::array<int, 3> placeTogglePairs (juce::Rectangle<float> spectrum, float xoverLow, float xoverHigh)
    {
        constexpr float pairWidth = 40.0f, step = pairWidth + 4.0f;
        const float centreEdges[] { lowestFrequency, xoverLow, xoverHigh, topBandEdge };
        const float areaEdges[] { spectrum.getX(),
                                  frequencyToX (spectrum, xoverLow),
                                  frequencyToX (spectrum, juce::jmax (xoverLow, xoverHigh)),
                                  spectrum.getRight() };

        // Measured from its slot, no pair may start before the one on its left: neighbours that
        // would do so are pooled and share their mean.
        float sums[3] {}, counts[3] {};
        int pools = 0;

        for (int band = 0; band < 3; ++band)
        {
            const auto lo = areaEdges[band], hi = areaEdges[band + 1];
            auto start = (float) (int) ((frequencyToX (spectrum, centreEdges[band]) + frequencyToX (spectrum, centreEdges[band + 1])) * 0.5f) - 20.0f;

            if (std::floor (hi) - std::ceil (lo) >= pairWidth)
                start = juce::jlimit (std::ceil (lo), std::floor (hi) - pairWidth, start);
            else
                start = std::round ((lo + hi) * 0.5f) - 20.0f;

            sums[pools] = start - (float) band * step;
            counts[pools++] = 1.0f;

            while (pools > 1 && sums[pools - 2] / counts[pools - 2] > sums[pools - 1] / counts[pools - 1])
            {
                sums[pools - 2] += sums[pools - 1];
                counts[pools - 2] += counts[pools - 1];
                --pools;
            }
        }

        std::array<int, 3> starts {};
        const auto lowest = std::ceil (spectrum.getX());
        const auto highest = juce::jmax (lowest, std::floor (spectrum.getRight()) - pairWidth - 2.0f * step);

        for (int pool = 0, band = 0; pool < pools; ++pool)
            for (int k = 0; k < (int) counts[pool]; ++k, ++band)
                starts[(size_t) band] = juce::roundToInt (juce::jlimit (lowest, highest, sums[pool] / counts[pool]) + (float) band * step);

        return starts;
    }

    // A one-pixel line at a whole-pixel position, the way the grids and crossovers are drawn.
    void fillVerticalLine (juce::Graphics& g, float x, juce::Rectangle<float> area)
    {
        g.fillRect (juce::Rectangle<float> ((float) (int) x, area.getY(), 1.0f, area.getHeight()));
    }
} // namespace

Display::Display (juce::AudioProcessorValueTreeState& state,
                  const WaveHistory& waveHistory,
                  SpectrumFeed& spectrumFeed,
                  std::function<float()> thresholdDb,
                  std::function<bool()> multiBand)
    : history (&waveHistory),
      analyzer (&spectrumFeed),
      getThresholdDb (std::move (thresholdDb)),
      isMultiBand (std::move (multiBand))
{
    for (int band = 0; band < 3; ++band)
    {
        const auto n = juce::String (band + 1);
        muteToggles[band] = std::make_unique<RoundToggle> (state, "muteBand" + n, "M", juce::Colour (0xFFE8C04A));
        soloToggles[band] = std::make_unique<RoundToggle> (state, "soloBand" + n, "S", palette::accent);

        for (auto* toggle : { muteToggles[band].get(), soloToggles[band].get() })
        {
            // The display repaints 30 times a second; a toggle redraws only when its parameter changes.
            toggle->setBufferedToImage (true);
            addAndMakeVisible (*toggle);
        }
    }

    xoverLowParam = state.getParameter ("xoverLow");
    xoverHighParam = state.getParameter ("xoverHigh");
    thresholdParam = state.getParameter ("threshold");
    xoverLowValue = state.getRawParameterValue ("xoverLow");
    xoverHighValue = state.getRawParameterValue ("xoverHigh");

    // A key moves the threshold by a hundredth of its range in decibels and a crossover by a
    // hundredth of the spectrum's width.
    const auto& thresholdRange = thresholdParam->getNormalisableRange();
    thresholdHandle = std::make_unique<LineHandle> (*thresholdParam, juce::NormalisableRange<float> (thresholdRange.start, thresholdRange.end));
    thresholdHandle->setTitle ("Threshold");
    thresholdHandle->setComponentID ("thresholdHandle");

    const juce::NormalisableRange<float> frequencyTravel (
        lowestFrequency,
        lowestFrequency * spectrumSpan,
        [] (float start, float end, float proportion)
        { return start * std::pow (end / start, proportion); },
        [] (float start, float end, float frequency)
        { return std::log (frequency / start) / std::log (end / start); });
    crossoverHandles[0] = std::make_unique<LineHandle> (*xoverLowParam, frequencyTravel);
    crossoverHandles[1] = std::make_unique<LineHandle> (*xoverHighParam, frequencyTravel);
    crossoverHandles[0]->setTitle ("Low crossover");
    crossoverHandles[1]->setTitle ("High crossover");
    crossoverHandles[0]->setComponentID ("lowCrossoverHandle");
    crossoverHandles[1]->setComponentID ("highCrossoverHandle");

    // Tab reads the display from the top: the threshold, the toggles left to right, then the
    // crossovers from low to high wherever they are dragged.
    int order = 0;
    thresholdHandle->setExplicitFocusOrder (++order);
    for (int band = 0; band < 3; ++band)
    {
        muteToggles[band]->setExplicitFocusOrder (++order);
        soloToggles[band]->setExplicitFocusOrder (++order);
    }
    for (auto& handle : crossoverHandles)
        handle->setExplicitFocusOrder (++order);

    for (auto* handle : { thresholdHandle.get(), crossoverHandles[0].get(), crossoverHandles[1].get() })
        addAndMakeVisible (*handle);

    startTimer (timerMs);
}

Display::~Display()
{
    // A window closed in the middle of a drag sends no mouse-up; the host still hears the end.
    if (draggingThreshold)
        thresholdParam->endChangeGesture();
    else if (dragCrossover >= 0)
        (dragCrossover == 0 ? xoverLowParam : xoverHighParam)->endChangeGesture();
}

// Splits the component, inside a margin of 8 px, into the waveform, the toggle strip and the
// spectrum. Without multi-band the waveform takes it all, and the other two have no height and sit
// at the bottom, so hit tests on them fail.
Display::Layout Display::computeLayout() const
{
    const auto W = (float) juce::jmax (getWidth() - 16, 0);
    const auto H = (float) juce::jmax (getHeight() - 16, 0);

    if (! isMultiBand())
        return { { 8.0f, 8.0f, W, H }, { 8.0f, H + 8.0f, W, 0.0f }, { 8.0f, H + 8.0f, W, 0.0f } };

    // At a height of 316, H is 300 and e is 132: the waveform covers 8 to 140, the strip 140 to
    // 162 and the spectrum 162 to 308, which leaves the 8 px margin below.
    const auto e = juce::jmax (H * 0.44f, 0.0f);
    return { { 8.0f, 8.0f, W, e },
             { 8.0f, 8.0f + e, W, 22.0f },
             { 8.0f, 8.0f + e + 22.0f, W, juce::jmax (H + 8.0f - (e + 30.0f), 0.0f) } };
}

// Converts decibels to a linear sample level: -20 dB gives 0.1. At -100 dB or less it returns 0,
// which puts the line on the centre.
float Display::getThresholdGain() const
{
    const auto t = getThresholdDb();
    return t > -100.0f ? std::pow (10.0f, t / 20.0f) : 0.0f;
}

// The line is drawn in the upper, positive half. With a full scale of 88 px, -20 dB lies 8.8 px
// above the centre.
float Display::getThresholdY (const Layout& layout) const
{
    return centreY (layout.wave) - fullScale (layout.wave) * getThresholdGain();
}

float Display::getCrossover (int index) const
{
    return (index == 0 ? xoverLowValue : xoverHighValue)->load();
}

// The pointer must also be inside the waveform, so a line near its edge cannot be grabbed from the
// strip or the margin.
bool Display::hitThreshold (juce::Point<float> p) const
{
    const auto layout = computeLayout();
    return layout.wave.contains (p) && std::abs (p.y - getThresholdY (layout)) < hitDistance;
}

// Returns 0 for the low crossover, 1 for the high one and -1 for none. It looks at x alone, so in
// multi-band mode a crossover can be grabbed at any height. When both are within reach, the low
// one wins.
int Display::hitCrossover (float x) const
{
    if (! isMultiBand())
        return -1;

    const auto spectrum = computeLayout().spectrum;

    for (int index = 0; index < 2; ++index)
        if (std::abs (x - frequencyToX (spectrum, getCrossover (index))) < hitDistance)
            return index;

    return -1;
}

// The host expects a value from 0 to 1, so the plain value is first snapped to a legal step and
// then converted. Calls belong between the begin and end of a change gesture, which mouseDown and
// mouseUp provide.
void Display::setFromDrag (juce::RangedAudioParameter& parameter, float value)
{
    const auto& range = parameter.getNormalisableRange();
    parameter.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (value)));
}

// Tests the threshold before the crossovers, in the same order as mouseDown, so the cursor
// announces what a press would grab. A repaint is requested just when the hover state flips, not
// on each movement.
void Display::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = hitThreshold (e.position);

    if (hit != thresholdHover)
    {
        thresholdHover = hit;
        repaint();
    }

    if (hit)
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else if (hitCrossover (e.position.x) >= 0)
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void Display::mouseExit (const juce::MouseEvent&)
{
    if (thresholdHover)
    {
        thresholdHover = false;
        repaint();
    }
}

// A press grabs the threshold, else a crossover, else selects the band under the pointer. Grabbing
// opens a change gesture that mouseUp must close, so that the host sees the drag as one edit.
void Display::mouseDown (const juce::MouseEvent& e)
{
    if (hitThreshold (e.position))
    {
        draggingThreshold = true;
        thresholdParam->beginChangeGesture();
        return;
    }

    dragCrossover = hitCrossover (e.position.x);

    if (const auto spectrum = computeLayout().spectrum; dragCrossover < 0 && spectrum.contains (e.position))
    {
        const auto f = xToFrequency (spectrum, e.position.x);
        // With crossovers at 120 and 2500 Hz, a press at 500 Hz selects band 1. A frequency
        // exactly on a crossover belongs to the band above it.
        selectedBand = f < getCrossover (0) ? 0 : (f < getCrossover (1) ? 1 : 2);

        if (onBandSelected)
            onBandSelected (selectedBand);

        repaint();
    }

    if (dragCrossover >= 0)
        (dragCrossover == 0 ? xoverLowParam : xoverHighParam)->beginChangeGesture();
}

void Display::mouseDrag (const juce::MouseEvent& e)
{
    const auto layout = computeLayout();

    if (draggingThreshold)
    {
        const auto& wave = layout.wave;
        // The inverse of getThresholdY: the pointer's height above the centre as a share of full
        // scale. With a full scale of 88 px, 44 px gives 0.5, or about -6 dB. Small and negative
        // shares must be caught before the logarithm, which has no finite value for them.
        const auto c = (wave.getHeight() * 0.5f + wave.getY() - e.position.y) / fullScale (wave);
        // Below the centre line the threshold sits at the bottom of its range.
        const auto t = c < 0.001f ? -50.0f : juce::jlimit (-50.0f, 0.0f, 20.0f * std::log10 (juce::jmin (c, 1.0f)));
        setFromDrag (*thresholdParam, t);
    }
    else if (dragCrossover >= 0)
    {
        // The parameter's own range narrows this further; the two crossovers may pass each other.
        const auto f = juce::jlimit (25.0f, 19000.0f, xToFrequency (layout.spectrum, e.position.x));
        setFromDrag (dragCrossover == 0 ? *xoverLowParam : *xoverHighParam, f);
    }

    repaint();
}

// Closes the gesture that mouseDown opened, on the same parameter, and then clears the drag state
// so that the next press starts fresh.
void Display::mouseUp (const juce::MouseEvent&)
{
    if (draggingThreshold)
    {
        thresholdParam->endChangeGesture();
        draggingThreshold = false;
        repaint();
        return;
    }

    if (dragCrossover >= 0)
        (dragCrossover == 0 ? xoverLowParam : xoverHighParam)->endChangeGesture();

    dragCrossover = -1;
}

void Display::resized()
{
    placeToggles();
    placeHandles();
}

void Display::placeHandles()
{
    const auto layout = computeLayout();
    const auto& wave = layout.wave;
    const auto ty = getThresholdY (layout);
    const auto line = juce::Rectangle<float> (wave.getX(), ty - hitDistance, wave.getWidth(), hitDistance * 2.0f).getSmallestIntegerContainer();
    // The focus ring takes in the tags with the line rather than cross them.
    const auto tags = juce::Rectangle<float> (wave.getX(), thresholdTagTop (wave, ty), wave.getWidth(), thresholdTagHeight).getSmallestIntegerContainer();
    thresholdHandle->setFocusRingArea (line.getUnion (tags) - line.getPosition());
    thresholdHandle->setBounds (line);

    const auto multiBand = isMultiBand();

    for (int index = 0; index < 2; ++index)
    {
        auto& handle = *crossoverHandles[index];
        handle.setVisible (multiBand);

        if (multiBand)
        {
            const auto x = frequencyToX (layout.spectrum, getCrossover (index));
            handle.setBounds (juce::Rectangle<float> (x - hitDistance, layout.spectrum.getY(), hitDistance * 2.0f, layout.spectrum.getHeight())
                                  .getSmallestIntegerContainer());
        }
    }
}

void Display::placeToggles()
{
    const auto multiBand = isMultiBand();

    for (int band = 0; band < 3; ++band)
    {
        muteToggles[band]->setVisible (multiBand);
        soloToggles[band]->setVisible (multiBand);
    }

    if (! multiBand)
        return;

    const auto layout = computeLayout();
    const auto sy = (int) layout.strip.getY() + 3;
    const auto starts = placeTogglePairs (layout.spectrum, getCrossover (0), getCrossover (1));

    for (int band = 0; band < 3; ++band)
    {
        muteToggles[band]->setBounds (starts[(size_t) band], sy, 17, 17);
        soloToggles[band]->setBounds (starts[(size_t) band] + 23, sy, 17, 17);
    }
}

void Display::timerCallback()
{
    // Acquire pairs with the audio thread's release when it filled the block.
    const auto spectrumChanged = analyzer->blockReady.load (std::memory_order_acquire);

    if (spectrumChanged)
        updateSpectrum();

    placeToggles();
    placeHandles();
    repaintWhatChanged (spectrumChanged);
}

void Display::repaintWhatChanged (bool spectrumChanged)
{
    // Takes one snapshot of what the picture depends on and swaps it with the previous one, so a
    // change is seen once and then counts as shown.
    const Shown now { getWidth(), getHeight(), isMultiBand(), selectedBand, getCrossover (0), getCrossover (1), getThresholdDb(), history->writeIndex.load (std::memory_order_relaxed) };
    const auto before = std::exchange (shown, now);

    // These values alter the backdrop, the layout or the crossover labels, which spread over the
    // display, so a partial repaint would leave old pixels behind.
    if (now.width != before.width || now.height != before.height || now.multiBand != before.multiBand || now.selectedBand != before.selectedBand
        || now.xoverLow != before.xoverLow || now.xoverHigh != before.xoverHigh)
    {
        repaint();
        return;
    }

    // The history moves when a column has been completed, and the threshold and its tags lie in
    // its view; the last column may end a fraction of a pixel past it. The curve's strokes reach
    // up to a pixel and a half beyond the spectrum. While the transport stands nothing moves.
    const auto layout = computeLayout();

    if (now.historyColumn != before.historyColumn || now.thresholdDb != before.thresholdDb)
        repaint (layout.wave.expanded (1.0f).getSmallestIntegerContainer());

    // Without multi-band no spectrum is visible, so new levels are stored but cause no repaint.
    if (spectrumChanged && now.multiBand)
        repaint (layout.spectrum.expanded (2.0f).getSmallestIntegerContainer());
}

// Copies the waiting block, hands it back to its producer and then does the slow work on the copy.
// It must be called just when blockReady is set, since otherwise the block may still be filling.
void Display::updateSpectrum()
{
    auto& feed = *analyzer;
    std::copy (std::begin (feed.block), std::end (feed.block), feed.fftData);
    // The transform works in place and needs twice its size as room, so the half behind the
    // samples is cleared of the previous result.
    std::fill (feed.fftData + SpectrumFeed::fftSize, std::end (feed.fftData), 0.0f);
    // Release comes after the copy: once the flag is down the producer may overwrite the block,
    // and this order keeps the copy from seeing that.
    feed.blockReady.store (false, std::memory_order_release);

    feed.window.multiplyWithWindowingTable (feed.fftData, (size_t) SpectrumFeed::fftSize);
    feed.fft.performFrequencyOnlyForwardTransform (feed.fftData);

    for (int i = 0; i < numBins; ++i)
    {
        // A sine of amplitude 1 centred on a bin has a magnitude of half the transform size, which
        // is numBins, so this division puts it at 0 dB apart from the window's effect. A magnitude
        // of zero goes straight to the floor, as its logarithm is infinite.
        const auto m = feed.fftData[i] / (float) numBins;
        const auto d = m > 0.0f ? juce::jmax (20.0f * std::log10 (m), binFloorDb) : binFloorDb;
        auto& level = feed.spectrumDb[i];
        // Peaks show at once; decays are eased so the curve does not flicker.
        level = d > level ? d : level + (d - level) * fallShare;
    }
}

// Works back to front. The backdrop must be first, both because it is opaque and because
// paintCurve uses the shaded picture and the scale that paintBackdrop leaves behind.
void Display::paint (juce::Graphics& g)
{
    const auto layout = computeLayout();

    paintBackdrop (g, layout);
    paintColumns (g, layout);
    paintThreshold (g, layout);

    if (isMultiBand())
    {
        paintCurve (g, layout);
        paintCrossovers (g, layout);

        if (layout.wave.getWidth() > 0.0f)
        {
            g.setColour (palette::panelMid);
            g.fillRect (juce::Rectangle<float> (layout.wave.getX(), (float) (int) layout.strip.getY(), layout.wave.getWidth(), 1.0f));
        }
    }
}

// Text and scale are the whole key, so a caller must keep the font and colours of a given picture
// constant.
bool Display::LabelPicture::isFor (const juce::String& newText, float newScale) const noexcept
{
    return image.isValid() && text == newText && scale == newScale;
}

// Draws a small text box from a cached image and renders that image again when the text or the
// screen scale changes. The font is taken from the graphics context, so the caller has to set it
// first.
void Display::drawTag (juce::Graphics& g, LabelPicture& picture, const juce::String& text, juce::Rectangle<float> r, bool rightAligned)
{
    const auto height = juce::jmax (r.getHeight() + 2.0f, 0.0f);
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Each tag keeps its box, so its width changes only with its text.
    if (! picture.isFor (text, scale))
    {
        // The box is the text's width plus 5 px on either side, capped at the space offered: a 60
        // px text gives 70, and a 95 px text in a 100 px space gives 100.
        const auto tw = juce::jmax (juce::jmin (r.getWidth(), g.getCurrentFont().getStringWidthFloat (text) + 10.0f), 0.0f);
        picture = { text, scale, tw, makeLabelImage (tw, height, scale) };
        juce::Graphics tag (picture.image);
        tag.addTransform (juce::AffineTransform::scale (scale));
        tag.setColour (palette::background.withAlpha (0.78f));
        tag.fillRoundedRectangle (0.0f, 0.0f, tw, height, 3.0f);
        tag.setColour (palette::accent.withAlpha (0.9f));
        tag.setFont (g.getCurrentFont());
        tag.drawText (text, juce::Rectangle<float> (0.0f, 1.0f, tw, r.getHeight()), juce::Justification::centred, true);
    }

    // A right-aligned tag keeps its right edge fixed and lets the left one move, so the value does
    // not jump away from the border as its digits change.
    const auto tx = rightAligned ? r.getRight() - picture.width : r.getX();
    blitNear (g, picture.image, { tx, r.getY() - 1.0f }, scale);
}

void Display::drawCrossoverLabel (juce::Graphics& g, LabelPicture& picture, const SpectrumLabel& label)
{
    // The label reads upwards along its line, on a backing drawn over the curve.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto length = label.area.getHeight();

    if (! picture.isFor (label.text, scale) || picture.width != length)
    {
        picture = { label.text, scale, length, makeLabelImage (crossoverLabelThickness, length, scale) };
        juce::Graphics image (picture.image);
        image.addTransform (juce::AffineTransform::scale (scale));
        image.setColour (palette::background.withAlpha (0.78f));
        image.fillRoundedRectangle (0.0f, 0.0f, crossoverLabelThickness, length, 3.0f);
        image.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi).translated (0.0f, length));
        image.setFont (makeFont (crossoverLabelSize, true));
        image.setColour (palette::textBright);
        image.drawText (label.text, juce::Rectangle<float> (crossoverLabelPad, 0.0f, length - 2.0f * crossoverLabelPad, crossoverLabelThickness), juce::Justification::centredLeft, false);
    }

    blitNear (g, picture.image, label.area.getPosition(), scale);
}

std::vector<Display::SpectrumLabel> Display::getSpectrumLabels() const
{
    return computeSpectrumLabels (computeLayout());
}

std::vector<Display::SpectrumLabel> Display::computeSpectrumLabels (const Layout& layout) const
{
    if (! isMultiBand())
        return {};

    const auto& spectrum = layout.spectrum;
    const auto bottom = spectrum.getBottom();
    const auto font = makeFont (crossoverLabelSize, true);
    std::vector<SpectrumLabel> labels;

    // Each label lies along the left of its line, its text starting 4 units above the bottom;
    // the right one of two that would touch moves to the right of its line.
    for (int index = 0; index < 2; ++index)
    {
        const auto v = getCrossover (index);
        const auto text = frequencyText (v) + " Hz";
        const auto length = juce::jmin (font.getStringWidthFloat (text) + 2.0f * crossoverLabelPad, bottom - spectrum.getY());
        const auto x = frequencyToX (spectrum, v);
        labels.push_back ({ text, { x - crossoverLabelThickness, bottom - 1.0f - length, crossoverLabelThickness, length } });
    }

    if (labels[0].area.expanded (2.0f).intersects (labels[1].area))
    {
        auto& right = labels[0].area.getX() > labels[1].area.getX() ? labels[0] : labels[1];
        right.area.setX (right.area.getRight() + 1.0f);
    }

    // A grid label under a crossover label is left out rather than drawn over.
    const auto gridFont = makeFont (gridLabelSize, false);
    const std::pair<float, const char*> grid[] { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };
    for (const auto& [f, text] : grid)
    {
        const juce::Rectangle<float> area (frequencyToX (spectrum, f) + 3.0f, bottom - 12.0f, gridFont.getStringWidthFloat (text) + 1.0f, 11.0f);

        if (! labels[0].area.expanded (2.0f).intersects (area) && ! labels[1].area.expanded (2.0f).intersects (area))
            labels.push_back ({ text, area });
    }

    return labels;
}

// Must cover whatever renderBackdrop draws from; an input left out here would leave an old picture
// on screen. Comparing floats exactly is fine, because an unchanged setting reads back as the same
// number.
bool Display::BackdropKey::operator== (const BackdropKey& other) const noexcept
{
    return scale == other.scale && width == other.width && height == other.height && multiBand == other.multiBand
           && selectedBand == other.selectedBand && xoverLow == other.xoverLow && xoverHigh == other.xoverHigh;
}

void Display::paintBackdrop (juce::Graphics& g, const Layout& layout)
{
    // The panel, the grids and the band selection stay the same from frame to frame, while
    // their large gradients cost more than all the rest of a frame. The selection and the
    // spectrum grid lie apart from the history, so drawing them before the columns changes no
    // pixel.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The size is held in physical pixels, so the images match the screen one to one and are
    // copied rather than resampled.
    const BackdropKey key { scale,
                            juce::roundToInt ((float) getWidth() * scale),
                            juce::roundToInt ((float) getHeight() * scale),
                            isMultiBand(),
                            selectedBand,
                            getCrossover (0),
                            getCrossover (1) };

    if (key.width <= 0 || key.height <= 0)
        return;

    if (! (key == backdropKey))
    {
        backdropKey = key;
        renderBackdrop (layout, scale, key.width, key.height);
    }

    // The three parts are stacked by their first rows. The top and bottom parts carry transparency
    // for the corners, while the large body has none and can be copied without blending.
    drawPicture (g, backdropTop, {}, scale);
    drawPicture (g, backdropBody, { 0, backdropBodyRow }, scale);
    drawPicture (g, backdropBottom, { 0, backdropBottomRow }, scale);
}

void Display::renderBackdrop (const Layout& layout, float scale, int width, int height)
{
    // The image is reused while the size stays, as a crossover drag redraws it every frame.
    if (backdrop.getWidth() != width || backdrop.getHeight() != height)
        backdrop = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    else
        backdrop.clear (backdrop.getBounds());

    // Measuring the labels costs more than a frame can spare; they move only with the backdrop.
    spectrumLabels = computeSpectrumLabels (layout);

    {
        juce::Graphics g (backdrop);
        g.addTransform (juce::AffineTransform::scale (scale));
        drawInsetPanel (g, getLocalBounds().toFloat(), 6.0f, palette::inset);
        paintGrid (g, layout.wave);

        if (isMultiBand())
        {
            paintBandSelection (g, layout);
            paintSpectrumGrid (g, layout);
        }
    }

    // Only the rounded corners let the window show through; the rows between them are opaque.
    const juce::Image::BitmapData source (backdrop, juce::Image::BitmapData::readOnly);
    const auto pixel = [&] (int x, int y)
    { return reinterpret_cast<const juce::PixelARGB*> (source.getPixelPointer (x, y)); };
    const auto isOpaque = [&] (int y)
    {
        for (int x = 0; x < width; ++x)
            if (pixel (x, y)->getAlpha() != 0xff)
                return false;
        return true;
    };

    int top = 0;
    while (top < height && ! isOpaque (top))
        ++top;
    int bottom = top;
    while (bottom < height && isOpaque (bottom))
        ++bottom;

    const auto part = [&] (int from, int to)
    { return from < to ? backdrop.getClippedImage ({ 0, from, width, to - from }) : juce::Image(); };

    backdropTop = part (0, top);
    backdropBottom = part (bottom, height);
    backdropBodyRow = top;
    backdropBottomRow = bottom;

    backdropBody = {};
    shadedSpectrum = {};

    if (top == bottom)
        return;

    backdropBody = juce::Image (juce::Image::RGB, width, bottom - top, false, juce::SoftwareImageType());
    const juce::Image::BitmapData body (backdropBody, juce::Image::BitmapData::writeOnly);
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<juce::PixelRGB*> (body.getPixelPointer (x, y - top))->set (*pixel (x, y));

    // The spectrum with its shade already applied: copying it through the curve's outline gives
    // the pixels that filling the outline with the gradient would, without blending a gradient.
    const auto area = (layout.spectrum * scale).getSmallestIntegerContainer();

    if (isMultiBand() && ! area.isEmpty() && area.getY() >= top && area.getBottom() <= bottom && area.getRight() <= width)
    {
        shadedSpectrum = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
        shadedSpectrumOrigin = area.getPosition();

        juce::Graphics g (shadedSpectrum);
        g.drawImageAt (backdrop, -area.getX(), -area.getY());
        g.addTransform (juce::AffineTransform::scale (scale).translated (juce::Point<float> (-area.toFloat().getPosition())));
        setCurveShade (g, layout.spectrum);
        g.fillRect (layout.spectrum);
    }
}

void Display::paintGrid (juce::Graphics& g, juce::Rectangle<float> wave)
{
    if (wave.getHeight() <= 0.0f)
        return;

    g.setColour (palette::panelMid.withAlpha (0.5f));
    // Seven inner lines cut the view into eighths; the two outer edges get none.
    for (int k = 1; k <= 7; ++k)
        fillVerticalLine (g, wave.getX() + (float) k * wave.getWidth() / 8.0f, wave);
}

// Draws one bar per history column from its minimum to its maximum, and paints the parts beyond
// the threshold over it in the accent colour.
void Display::paintColumns (juce::Graphics& g, const Layout& layout)
{
    const auto& wave = layout.wave;
    constexpr auto relaxed = std::memory_order_relaxed;
    constexpr int numColumns = WaveTrace::numColumns;
    const auto& trace = history->traces[0];
    // The write index is the slot that comes next and therefore holds the oldest column. With an
    // index of 5, slot 5 is drawn at the left edge and slot 4 at the right.
    const auto oldest = history->writeIndex.load (std::memory_order_acquire);
    const auto cy = centreY (wave);
    const auto a = fullScale (wave);
    const auto threshold = getThresholdGain();
    const auto step = wave.getWidth() / (float) numColumns;
    // Columns may be narrower than a pixel; drawing them at least 1 px wide keeps gaps from
    // appearing between them.
    const auto cw = juce::jmax (step, 1.0f);
    const auto body = palette::highlight.withAlpha (0.9f);
    auto bodyIsSet = false;

    for (int i = 0; i < numColumns; ++i)
    {
        const auto slot = (oldest + i) % numColumns;
        const auto lo = juce::jlimit (-1.0f, 1.0f, trace.minima[slot].load (relaxed));
        const auto hi = juce::jlimit (-1.0f, 1.0f, trace.maxima[slot].load (relaxed));
        const auto x = wave.getX() + (float) i * step;

        // The colour changes only around columns that cross the threshold: a state change per
        // column would cost more than the rectangles.
        if (! std::exchange (bodyIsSet, true))
            g.setColour (body);

        // The minimum height of 1 px turns silence into a visible centre line instead of nothing.
        g.fillRect (juce::Rectangle<float> (x, cy - hi * a, cw, juce::jmax ((hi - lo) * a, 1.0f)));

        if (hi > threshold || -threshold > lo)
        {
            g.setColour (palette::accent);
            // Makes the next column set the body colour again; without it, quiet columns after a
            // loud one would stay in the accent colour.
            bodyIsSet = false;

            if (hi > threshold)
                g.fillRect (juce::Rectangle<float> (x, cy - hi * a, cw, juce::jmax ((hi - threshold) * a, 1.0f)));

            if (-threshold > lo)
                g.fillRect (juce::Rectangle<float> (x, cy + threshold * a, cw, juce::jmax ((-lo - threshold) * a, 1.0f)));
        }
    }
}

void Display::paintThreshold (juce::Graphics& g, const Layout& layout)
{
    const auto& wave = layout.wave;
    const auto ty = getThresholdY (layout);
    const auto highlighted = isThresholdHighlighted();

    if (highlighted)
    {
        g.setColour (palette::accentGlow);
        g.fillRect (juce::Rectangle<float> (wave.getX(), ty - 1.5f, wave.getWidth(), 3.0f));
    }

    // The dashes of a horizontal line with butt ends are plain rectangles, 3 on and 4 off; filled
    // as such they cost a fraction of one stroked path each.
    const auto thickness = highlighted ? 1.8f : 1.0f;
    const auto end = wave.getRight() - 88.0f;
    g.setColour (highlighted ? palette::accentLight : palette::accent.withAlpha (0.9f));
    for (auto x = wave.getX(); x < end; x += 7.0f)
        g.fillRect (juce::Rectangle<float> (x, ty - thickness * 0.5f, juce::jmin (3.0f, end - x), thickness));

    if (highlighted)
    {
        g.setColour (palette::accentLight);
        g.fillRoundedRectangle (wave.getX() + 3.0f, ty - 4.0f, 3.0f, 8.0f, 1.5f);
        g.fillRoundedRectangle (wave.getRight() - 6.0f, ty - 4.0f, 3.0f, 8.0f, 1.5f);
    }

    const auto ly = thresholdTagTop (wave, ty);
    g.setFont (makeFont (10.0f, true));
    const juce::String name ("THRESHOLD"), value = thresholdText (getThresholdDb());
    drawTag (g, nameTagPicture, name, { wave.getX() + 4.0f, ly, 100.0f, thresholdTagHeight }, false);
    drawTag (g, valueTagPicture, value, { wave.getRight() - 94.0f, ly, 90.0f, thresholdTagHeight }, true);
}

// Darkens what lies outside the selected band and lights the band itself. Four edges bound three
// bands, so selectedBand must be 0 to 2 for the lookup of its right edge to stay inside the array.
void Display::paintBandSelection (juce::Graphics& g, const Layout& layout)
{
    const auto& spectrum = layout.spectrum;
    const float edges[] { lowestFrequency, getCrossover (0), getCrossover (1), topBandEdge };
    const auto l = frequencyToX (spectrum, edges[selectedBand]);
    const auto r = frequencyToX (spectrum, edges[selectedBand + 1]);

    g.setColour (palette::background.withAlpha (0.42f));
    g.fillRect (juce::Rectangle<float> (spectrum.getX(), spectrum.getY(), juce::jmax (l - spectrum.getX(), 0.0f), spectrum.getHeight()));
    g.fillRect (juce::Rectangle<float> (r, spectrum.getY(), juce::jmax (spectrum.getRight() - r, 0.0f), spectrum.getHeight()));

    // Crossed crossovers leave the middle band without width: nothing to light.
    if (r <= l)
        return;

    // The fade is drawn first, then the 2 px bar along the top and the outline over it.
    const juce::Rectangle<float> band (l, spectrum.getY(), r - l, spectrum.getHeight());
    g.setGradientFill (juce::ColourGradient (
        palette::accent.withAlpha (0.16f), l, spectrum.getY(), palette::accent.withAlpha (0.02f), l, spectrum.getBottom(), false));
    g.fillRect (band);

    g.setColour (palette::accent.withAlpha (0.75f));
    g.fillRect (band.withHeight (2.0f));

    g.setColour (palette::accent.withAlpha (0.35f));
    g.drawRect (band, 1.0f);
}

void Display::paintSpectrumGrid (juce::Graphics& g, const Layout& layout)
{
    const auto& spectrum = layout.spectrum;

    for (auto f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
    {
        const auto x = frequencyToX (spectrum, f);

        if (x < spectrum.getX() + 2.0f || x > spectrum.getRight() - 2.0f)
            continue;

        const auto decade = f == 100.0f || f == 1000.0f || f == 10000.0f;
        g.setColour (palette::panelMid.withAlpha (decade ? 0.95f : 0.5f));
        fillVerticalLine (g, x, spectrum);
    }

    g.setColour (palette::panelMid.withAlpha (0.45f));
    for (auto db : { -24.0f, -48.0f, -72.0f })
        g.fillRect (juce::Rectangle<float> (spectrum.getX(), (float) (int) levelToY (spectrum, db), spectrum.getWidth(), 1.0f));

    // Over the selected band's wash the labels need more than the dim text colour to stay legible.
    g.setFont (makeFont (gridLabelSize, false));
    g.setColour (palette::text.withAlpha (0.7f));
    for (size_t i = 2; i < spectrumLabels.size(); ++i)
        g.drawText (spectrumLabels[i].text, spectrumLabels[i].area, juce::Justification::centredLeft, false);
}

// Reduces the bins to at most one point per pixel column, builds an open line from them and a
// closed copy for the shade, and strokes the line twice, wide and faint below, thin and bright
// above.
void Display::paintCurve (juce::Graphics& g, const Layout& layout)
{
    const auto& spectrum = layout.spectrum;
    const auto bottom = spectrum.getBottom();
    // Turns a frequency into a bin position. A transform of 4096 samples at 48 kHz, for example,
    // would put 1 kHz at about bin 85.3.
    const auto binsPerHz = (float) SpectrumFeed::fftSize / (float) analyzer->sampleRate.load (std::memory_order_relaxed);
    const auto* levels = analyzer->spectrumDb;
    const auto lastColumn = juce::jmax ((int) spectrum.getWidth(), 1);

    // Clearing keeps the memory, so after the first frames the points need no new allocation while
    // the width stays.
    points.clear();
    points.reserve ((size_t) lastColumn + 1);

    // Each column's right edge is the next one's left edge.
    auto leftEdge = xToFrequency (spectrum, spectrum.getX() - 0.5f);

    for (int i = 0; i <= lastColumn; ++i)
    {
        // Each pixel column shows the loudest bin under it, so narrow peaks survive at any width.
        const auto px = spectrum.getX() + (float) i;
        const auto rightEdge = xToFrequency (spectrum, px + 0.5f);
        // Rounding outwards gives even a column narrower than a bin something to show: from 100 to
        // 100.8 Hz at 0.1 bins per Hz covers bins 10 and 11. Bin 0 is left out, since it holds the
        // constant offset and not a tone.
        const auto b0 = juce::jmax ((int) std::floor (std::exchange (leftEdge, rightEdge) * binsPerHz), 1);
        const auto b1 = juce::jmin ((int) std::ceil (rightEdge * binsPerHz), numBins - 1);

        // Columns above half the sample rate have no bins. At 32 kHz, for instance, the curve has
        // no points above 16 kHz.
        if (b1 < b0)
            continue;

        const auto v = juce::jmax (-120.0f, *std::max_element (levels + b0, levels + b1 + 1));

        if (v >= -119.0f)
            points.emplace_back (px, levelToY (spectrum, v));
    }

    if (points.empty())
        return;

    // Where one bin spans many columns the points lie on a horizontal run; keeping only the run's
    // ends draws the same line with far fewer joints to stroke.
    curve.clear();
    curve.preallocateSpace (3 * (int) points.size() + 8);
    curve.startNewSubPath (points.front());
    // A point is dropped when both neighbours have its height. Heights of 10, 10, 10 and 12 keep
    // the first, third and fourth points. The last one is kept in any case, so the line reaches
    // its end.
    for (size_t k = 1; k < points.size(); ++k)
        if (k + 1 == points.size() || points[k].y != points[k - 1].y || points[k + 1].y != points[k].y)
            curve.lineTo (points[k]);

    // The copy is closed through the two bottom corners for filling. The original stays open, so
    // the strokes do not run along the bottom and the sides.
    curveFill = curve;
    curveFill.lineTo (spectrum.getRight(), bottom);
    curveFill.lineTo (spectrum.getX(), bottom);
    curveFill.closeSubPath();

    if (shadedSpectrum.isValid())
    {
        // Restores the clip region at the end of the block; without it the strokes below would be
        // cut off at the curve's own outline.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (curveFill);
        // Uses the scale the picture was rendered at, so its pixels land one to one on the screen.
        drawPicture (g, shadedSpectrum, shadedSpectrumOrigin, backdropKey.scale);
    }
    else
    {
        setCurveShade (g, spectrum);
        g.fillPath (curveFill);
    }

    g.setColour (palette::accentGlow.withMultipliedAlpha (0.5f));
    g.strokePath (curve, juce::PathStrokeType (3.0f));
    g.setColour (palette::accentLight);
    g.strokePath (curve, juce::PathStrokeType (1.3f));
}

void Display::paintCrossovers (juce::Graphics& g, const Layout& layout)
{
    const auto& spectrum = layout.spectrum;

    for (int index = 0; index < 2; ++index)
    {
        const auto x = frequencyToX (spectrum, getCrossover (index));

        if (spectrum.getHeight() > 0.0f)
        {
            g.setColour (palette::textBright.withAlpha (0.55f));
            fillVerticalLine (g, x, spectrum);
        }

        g.setColour (palette::textDim);
        g.fillRoundedRectangle (x - 3.5f, spectrum.getY() + spectrum.getHeight() * 0.5f - 13.0f, 7.0f, 26.0f, 2.0f);
    }

    // Placed with the backdrop, which is drawn again whenever a crossover moves.
    for (int index = 0; index < juce::jmin (2, (int) spectrumLabels.size()); ++index)
        drawCrossoverLabel (g, crossoverLabels[index], spectrumLabels[(size_t) index]);
}
} // namespace belro
