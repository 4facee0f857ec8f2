#include "EditorContent.h"

#include "../processor/BelroAudioProcessor.h"
#include "../processor/ParameterLayout.h"
#include "CachedPicture.h"
#include "Drawing.h"
#include "Fonts.h"
#include "Palette.h"

namespace belro
{
namespace
{
    // Measures the drawn outline rather than the advance width, with the baseline at y = 0, so
    // whatever rises above the baseline has a negative top. paintHeader relies on both: the
    // negated top of "P" is the cap height and the width of "I" is the stem.
    juce::Rectangle<float> getGlyphBounds (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path.getBounds();
    }

    // The gradient is fixed to the cap top and the baseline, not to the shape being filled, so the
    // bars and the letters share one shading and a short bar shows only its middle part.
    juce::ColourGradient makeNameGradient (float capTop, float baseline)
    {
        return juce::ColourGradient (palette::textBright, 0.0f, capTop, juce::Colour (0xFF8FB2C0), 0.0f, baseline, false);
    }

    // A line one unit high that fades from nothing at both ends to the given colour at its middle.
    void fillSeparator (juce::Graphics& g, float x, float y, float width, juce::Colour middle)
    {
        juce::ColourGradient gradient (juce::Colours::transparentBlack, x, y, juce::Colours::transparentBlack, x + width, y, false);
        gradient.addColour (0.5, middle);
        g.setGradientFill (gradient);
        g.fillRect (x, y, width, 1.0f);
    }

    // The band mode chosen, which the audio thread takes over from its next block on;
    // "bandMode" index 0 is the three-band split.
    bool isMultiBand (BelroAudioProcessor& processor)
    {
        return processor.apvts.getRawParameterValue ("bandMode")->load (std::memory_order_relaxed) < 0.5f;
    }

    // Gives screen readers a fixed title and description for the panel as a group, whatever title
    // the component itself carries.
    class PanelAccessibilityHandler : public juce::AccessibilityHandler
    {
    public:
        explicit PanelAccessibilityHandler (juce::Component& panel)
            : juce::AccessibilityHandler (panel, juce::AccessibilityRole::group)
        {
        }

        juce::String getTitle() const override { return "Belro"; }
        juce::String getDescription() const override { return "MULTIBAND TRANSIENT SHAPER"; }
    };
} // namespace

EditorContent::EditorContent (BelroAudioProcessor& p, std::function<void (int)> sizeChosen)
    : processor (p),
      onSizeChosen (std::move (sizeChosen)),
      inputMeter (p.inputPeak, true),
      outputMeter (p.outputPeak, false),
      display (
          p.apvts,
          p.waveHistory,
          p.analyzer,
          [&p]
          { return p.apvts.getRawParameterValue ("threshold")->load (std::memory_order_relaxed); },
          [&p]
          { return isMultiBand (p); }),
      presetBar (p.presetManager)
{
    bypassButton.setClickingTogglesState (true);
    bypassButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (display);
    addAndMakeVisible (presetBar);
    addAndMakeVisible (settingsButton);

    processor.presetManager.addListener (this);
    settingsButton.onClick = [this]
    { openSettings(); };
    settingsPanel.onClose = [this]
    { settingsPanel.setVisible (false); };
    settingsPanel.onOpenPresetFolder = [this]
    { processor.presetManager.revealPresetFolder(); };
    settingsPanel.onRescanPresets = [this]
    { processor.presetManager.rescan(); };
    settingsPanel.onResetParameters = [this]
    { resetParameters(); };
    settingsPanel.onSizeChosen = [this] (int size)
    {
        if (onSizeChosen)
            onSizeChosen (size);
    };

    settingsPanel.runningFormat = juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType);
    settingsPanel.setVisible (false);
    addChildComponent (settingsPanel);

    auto& apvts = processor.apvts;
    transientShaper = std::make_unique<VerticalShaper> (apvts, "transSingle", "TRANSIENTS", false);
    lengthShaper = std::make_unique<VerticalShaper> (apvts, "lenSingle", "LENGTH", true);
    addAndMakeVisible (*transientShaper);
    addAndMakeVisible (*lengthShaper);
    display.onBandSelected = [this] (int band)
    { handleBandSelected (band); };

    inputGainKnob = std::make_unique<LabeledKnob> (apvts, "inputGain", "INPUT GAIN", 1.0f);
    outputGainKnob = std::make_unique<LabeledKnob> (apvts, "outputGain", "OUTPUT GAIN", 1.0f);
    nycKnob = std::make_unique<LabeledKnob> (apvts, "nyc", "NYC", 1.0f);
    mixKnob = std::make_unique<LabeledKnob> (apvts, "mix", "MIX", 1.0f);
    presenceKnob = std::make_unique<LabeledKnob> (apvts, "presence", "PRESENCE", 1.0f);
    airKnob = std::make_unique<LabeledKnob> (apvts, "air", "AIR", 1.0f);
    thresholdKnob = std::make_unique<LabeledKnob> (apvts, "threshold", "THRESHOLD", 1.0f);
    for (auto* knob : { inputGainKnob.get(), outputGainKnob.get(), nycKnob.get(), mixKnob.get(), presenceKnob.get(), airKnob.get(), thresholdKnob.get() })
        addAndMakeVisible (knob);

    bandModeSwitch = std::make_unique<ToggleSwitch> (*apvts.getParameter ("bandMode"), "MULTI", "SINGLE", false);
    clipModeSwitch = std::make_unique<ToggleSwitch> (*apvts.getParameter ("clipMode"), "LIMIT", "SOFT CLIP", false);
    addAndMakeVisible (*bandModeSwitch);
    addAndMakeVisible (*clipModeSwitch);
    addAndMakeVisible (bypassButton);

    // The parameter is on while the plug-in is active, so the button lights below 0.5.
    bypassAttachment = std::make_unique<juce::ParameterAttachment> (
        *apvts.getParameter ("bypass"),
        [this] (float value)
        { bypassButton.setToggleState (value < 0.5f, juce::dontSendNotification); },
        nullptr);
    bypassButton.onClick = [this]
    { bypassAttachment->setValueAsCompleteGesture (bypassButton.getToggleState() ? 0.0f : 1.0f); };
    bypassButton.valueText = [&bypass = *apvts.getParameter ("bypass")]
    { return bypass.getCurrentValueAsText(); };
    bypassAttachment->sendInitialUpdate();

    // Names for screen readers where the parameter's own name would read poorly, and the
    // reading order that Tab and screen readers follow.
    bandModeSwitch->setTitle ("Band mode");
    clipModeSwitch->setTitle ("Clip mode");
    bypassButton.setTitle ("Bypass");
    inputMeter.setTitle ("Input level");
    outputMeter.setTitle ("Output level");
    display.setTitle ("Band display");

    const std::pair<juce::Component*, const char*> controls[] = {
        { &presetBar, "presetBar" },
        { &settingsButton, "settingsButton" },
        { &inputMeter, "inputMeter" },
        { transientShaper.get(), "transientShaper" },
        { inputGainKnob.get(), "inputGainKnob" },
        { &display, "display" },
        { lengthShaper.get(), "lengthShaper" },
        { &outputMeter, "outputMeter" },
        { outputGainKnob.get(), "outputGainKnob" },
        { bandModeSwitch.get(), "bandModeSwitch" },
        { clipModeSwitch.get(), "clipModeSwitch" },
        { nycKnob.get(), "nycKnob" },
        { mixKnob.get(), "mixKnob" },
        { presenceKnob.get(), "presenceKnob" },
        { airKnob.get(), "airKnob" },
        { thresholdKnob.get(), "thresholdKnob" },
        { &bypassButton, "bypassButton" },
    };
    int order = 0;
    for (const auto& [control, id] : controls)
    {
        control->setComponentID (id);
        control->setExplicitFocusOrder (++order);
    }
    settingsPanel.setComponentID ("settingsPanel");
    focusRing.setComponentID ("focusRing");

    // The controls change only when touched or moved by their parameter, while the meters and
    // the display repaint thirty times a second over the background; cached pictures keep a
    // whole-window repaint to a blit of each control.
    for (auto* still : std::initializer_list<juce::Component*> { &presetBar, &settingsButton, transientShaper.get(), lengthShaper.get(), inputGainKnob.get(), outputGainKnob.get(), nycKnob.get(), mixKnob.get(), presenceKnob.get(), airKnob.get(), thresholdKnob.get(), bandModeSwitch.get(), clipModeSwitch.get(), &bypassButton })
        CachedPicture::install (*still);

    multiBandShown = isMultiBand (processor);
    selectedBand = display.getSelectedBand();
    refreshShapers();
    resized();

    // The background covers every pixel.
    setOpaque (true);
    startTimer (125);
    setSize (1000, 580);
}

EditorContent::~EditorContent()
{
    processor.presetManager.removeListener (this);
}

// The size is also kept here because openSettings passes it to the panel again each time it opens.
void EditorContent::setCurrentSize (int size)
{
    currentSize = size;
    settingsPanel.setCurrentSize (size);
}

// Bands count from 0 in the code and from 1 on the labels: with selectedBand at 2 the titles read
// "TRANSIENTS 3" and "LENGTH 3". In single-band mode the selected band has no effect.
void EditorContent::refreshShapers()
{
    if (multiBandShown)
    {
        const auto n = juce::String (selectedBand + 1);
        transientShaper->setParameter (transBandId (selectedBand));
        lengthShaper->setParameter (lenBandId (selectedBand));
        transientShaper->setLabel ("TRANSIENTS " + n);
        lengthShaper->setLabel ("LENGTH " + n);
    }
    else
    {
        transientShaper->setParameter ("transSingle");
        lengthShaper->setParameter ("lenSingle");
        transientShaper->setLabel ("TRANSIENTS");
        lengthShaper->setLabel ("LENGTH");
    }
}

void EditorContent::handlePresetChanged()
{
    presetBar.repaint();
    multiBandShown = isMultiBand (processor);
    selectedBand = display.getSelectedBand();
    refreshShapers();
    resized();
}

void EditorContent::handleBandSelected (int band)
{
    selectedBand = band;
    refreshShapers();
}

void EditorContent::timerCallback()
{
    // The parameter rather than the band mode the audio thread last processed: a host that
    // runs no audio would otherwise leave the panel on the old mode. With audio the two agree
    // within a block.
    const auto multiBand = isMultiBand (processor);

    if (multiBand == multiBandShown)
        return;

    multiBandShown = multiBand;
    selectedBand = display.getSelectedBand();
    refreshShapers();
    resized();
}

bool EditorContent::keyPressed (const juce::KeyPress& key)
{
    return ClickFocus::enterControls (*this, key);
}

std::unique_ptr<juce::ComponentTraverser> EditorContent::createKeyboardFocusTraverser()
{
    return ClickFocus::createTraverser();
}

void EditorContent::openSettings()
{
    settingsPanel.setCurrentSize (currentSize);
    // The latency is read once, as it stands when the panel opens.
    settingsPanel.latencyText = juce::String (processor.getLatencySamples()) + " samples";
    settingsPanel.repaint();
    settingsPanel.setVisible (true);
    // The panel itself takes the focus, so that Escape reaches it and no card control answers
    // a key before Tab has reached it.
    settingsPanel.toFront (true);
}

void EditorContent::resetParameters()
{
    for (auto* parameter : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
            ranged->endChangeGesture();
        }
    }

    processor.presetManager.defaultsRestored();
}

void EditorContent::resized()
{
    // paint() compares only the pixel width of the cache, so a change of height alone is noticed
    // only because the image is dropped here.
    backgroundCache = {};

    settingsPanel.setBounds (getLocalBounds());

    // At 1000 × 580 the header spans y 12 to 66, and the preset bar is centred in it at y 22 to
    // 56. paintHeader centres the name on the same line, y 39.
    auto header = getLocalBounds().reduced (18, 12).removeFromTop (54);
    settingsButton.setBounds (header.removeFromRight (34).withSizeKeepingCentre (32, 30));
    presetBar.setBounds (getWidth() / 2 - 200, header.getCentreY() - 17, 400, 34);

    // At 580 high this leaves y 96 to 562. The bottom row takes 454 to 562, and the 24 units
    // removed from the top hold the separator at 98 and the column titles at 106 to 120, which
    // paintStillParts draws at fixed positions. The columns and the display then fill 120 to 454.
    auto body = getLocalBounds().reduced (18);
    body.removeFromTop (78);
    auto bottomRow = body.removeFromBottom (108);
    body.removeFromTop (24);

    // With 964 units between the margins, the two columns leave 664 and the display gets 644 of
    // them, from x 178 to 822.
    auto left = body.removeFromLeft (150);
    auto right = body.removeFromRight (150);
    display.setBounds (body.reduced (10, 0));

    inputGainKnob->setBounds (left.removeFromBottom (78).withSizeKeepingCentre (88, 76));
    left.removeFromBottom (8);
    inputMeter.setBounds (left.removeFromLeft (66));
    left.removeFromLeft (8);
    transientShaper->setBounds (left);

    outputGainKnob->setBounds (right.removeFromBottom (78).withSizeKeepingCentre (88, 76));
    right.removeFromBottom (8);
    outputMeter.setBounds (right.removeFromRight (66));
    right.removeFromRight (8);
    lengthShaper->setBounds (right);

    // This gap holds the lower separator: at 580 high it is drawn at y 458, between the row's top
    // at 454 and the controls' area at 464.
    bottomRow.removeFromTop (10);
    // Nine equal cells in whole units: 964 / 9 gives 107 and leaves one unit unused at the right.
    // The mix knob takes cells 3 and 4, which makes room for its larger size.
    const auto cellWidth = bottomRow.getWidth() / 9;
    const auto cell = [&] (int first, int count)
    { return juce::Rectangle<int> (bottomRow.getX() + first * cellWidth, bottomRow.getY(), count * cellWidth, bottomRow.getHeight()); };

    bandModeSwitch->setBounds (cell (0, 1).withSizeKeepingCentre (78, 92));
    clipModeSwitch->setBounds (cell (1, 1).withSizeKeepingCentre (88, 92));
    nycKnob->setBounds (cell (2, 1).withSizeKeepingCentre (86, 94));
    mixKnob->setBounds (cell (3, 2).withSizeKeepingCentre (120, 100));
    presenceKnob->setBounds (cell (5, 1).withSizeKeepingCentre (86, 94));
    airKnob->setBounds (cell (6, 1).withSizeKeepingCentre (86, 94));
    thresholdKnob->setBounds (cell (7, 1).withSizeKeepingCentre (86, 94));
    bypassButton.setBounds (cell (8, 1).withSizeKeepingCentre (94, 30));
}

void EditorContent::renderBackground (int width, int height, float scale)
{
    const auto w = (float) width;
    const auto h = (float) height;

    // The background with the frame, the name, the maker line, the separators and the column
    // titles, none of which change while the size stays. It is opaque everywhere, so an RGB
    // image holds it exactly and is blitted as a plain copy instead of being blended pixel by
    // pixel. It is rendered at the pixel size the window shows, so the shell's scale does not
    // resample it on every paint.
    backgroundCache = juce::Image (juce::Image::RGB, juce::roundToInt (w * scale), juce::roundToInt (h * scale), true);
    juce::Graphics g (backgroundCache);
    // From here on everything is drawn in the component's units and lands at the physical
    // resolution.
    g.addTransform (juce::AffineTransform::scale (scale));

    g.setGradientFill (juce::ColourGradient (palette::panel.brighter (0.05f), w * 0.5f, -60.0f, palette::background, w * 0.5f, h, false));
    g.fillAll();

    // Darkens the corners: clear up to 0.55 of the radius, which reaches 90 below the bottom edge.
    juce::ColourGradient vignette (juce::Colours::transparentBlack, w * 0.5f, h * 0.5f, juce::Colour (0x9E000000), w * 0.5f, h + 90.0f, true);
    // At 580 high the radius is 290 + 90 = 380, so the first 209 units from the centre stay clear,
    // while the corners of a panel 1000 wide lie about 578 away and get the full dark colour.
    vignette.addColour (0.55, juce::Colours::transparentBlack);
    g.setGradientFill (vignette);
    g.fillAll();

    g.setTiledImageFill (getNoiseTexture(), 0, 0, 0.035f);
    g.fillAll();

    // Drawn last, so that neither the vignette nor the grain dims the frame, the name and the
    // titles.
    paintStillParts (g, w, h);
}

void EditorContent::paintStillParts (juce::Graphics& g, float w, float h)
{
    g.setColour (palette::outline.withAlpha ((juce::uint8) 0x8C));
    g.drawRoundedRectangle (5.0f, 5.0f, juce::jmax (w - 10.0f, 0.0f), juce::jmax (h - 10.0f, 0.0f), 10.0f, 1.0f);
    g.setColour (juce::Colour (0x18FFFFFF));
    // The highlight starts at 17, past the frame's rounded corner, which ends at 5 + 10 = 15.
    g.drawLine (17.0f, 5.8f, w - 17.0f, 5.8f, 1.0f);

    paintHeader (g, w, h);
    paintMakerLine (g, w);
    fillSeparator (g, 20.0f, 98.0f, w - 40.0f, palette::outline.withAlpha (0.5f));

    g.setFont (makeFont (9.5f, true));
    g.setColour (palette::textDim);
    drawSpacedText (g, "INPUT", { 18.0f, 106.0f, 120.0f, 14.0f }, 1.6f, juce::Justification::centred);
    drawSpacedText (g, "OUTPUT", { w - 138.0f, 106.0f, 120.0f, 14.0f }, 1.6f, juce::Justification::centred);

    fillSeparator (g, 40.0f, h - 122.0f, w - 80.0f, palette::outline.withAlpha ((juce::uint8) 0xCC));
}

void EditorContent::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = getHeight();

    // The scale factors below divide by the width and the height, and an image needs at least one
    // pixel each way.
    if (width <= 0 || height <= 0)
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // The scale can change without a call to resized(), for instance when the window moves to
    // another screen. The rounding must stay the same as in renderBackground; otherwise the widths
    // could differ and the image would be rendered on every paint.
    if (backgroundCache.isNull() || backgroundCache.getWidth() != juce::roundToInt ((float) width * scale))
        renderBackground (width, height, scale);

    // The display and the meters repaint thirty times a second; the display covers its bounds
    // opaquely but for its rounded corners, and each meter its body, so the background is
    // drawn only around those. Each part is copied on its own, as a copy costs in proportion to
    // the image drawn, however little of it the clip lets through.
    juce::RectangleList<int> parts (g.getClipBounds());
    // The two shrunken rectangles overlap as a cross that covers the display except for an 8 × 8
    // square at each corner, where the background shows through. The meters give their opaque area
    // in their own coordinates, so their position is added.
    for (const auto covered : { display.getBounds().reduced (8, 0),
                                display.getBounds().reduced (0, 8),
                                inputMeter.getOpaqueArea() + inputMeter.getPosition(),
                                outputMeter.getOpaqueArea() + outputMeter.getPosition() })
        parts.subtract (covered);

    // Taken from the image and not from scale, because its sides are rounded to whole pixels: 580
    // units at a scale of 1.333 are 773.14 pixels, stored as 773, so the vertical factor is about
    // 1.3328.
    const auto scaleX = (float) backgroundCache.getWidth() / (float) width;
    const auto scaleY = (float) backgroundCache.getHeight() / (float) height;

    // Each part lands on whole pixels; low quality makes a rounding error in its place a copy
    // to the nearest pixel rather than a resampled image.
    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // Cancels the scaling already in the context, so the coordinates passed to drawImageAt are
    // pixels of the cached image.
    g.addTransform (juce::AffineTransform::scale (1.0f / scaleX, 1.0f / scaleY));

    // A part's pixels may reach a pixel into what it leaves out; the display and the meters
    // paint over that afterwards.
    for (const auto part : parts)
    {
        // Rounds outwards so that no gap opens between a part and its neighbour: at a scale of
        // 1.25, x 168 to 178 becomes 210 to 222.5 and is copied as 210 to 223. The intersection
        // keeps the result inside the image.
        const auto pixels = part.toFloat().transformedBy (juce::AffineTransform::scale (scaleX, scaleY)).getSmallestIntegerContainer().getIntersection (backgroundCache.getBounds());

        if (! pixels.isEmpty())
            g.drawImageAt (backgroundCache.getClippedImage (pixels), pixels.getX(), pixels.getY());
    }
}

// Draws nine bars and the name side by side, fitted in two steps: a size is estimated from the
// width at 20 units, then reduced if the bars, gap and name measured at that size are still too
// wide.
void EditorContent::paintHeader (juce::Graphics& g, float w, float h)
{
    // Fractions of the cap height, symmetric about the fifth bar, the only one at full height.
    static constexpr float barHeights[] = { 0.38f, 0.62f, 0.88f, 0.70f, 1.0f, 0.70f, 0.88f, 0.62f, 0.38f };
    static constexpr float tracking = 2.2f;
    const juce::String name ("BELRO");

    const auto headerHeight = juce::jmin (juce::jmax (h - 24.0f, 0.0f), 54.0f);
    // At 1000 wide this is 500 - 230 - 4 = 266. Drawing starts at x 20, so it ends near 286, short
    // of the preset bar at 300.
    const auto room = juce::jmin (juce::jmax (w - 36.0f, 0.0f), w / 2.0f - 230.0f) - 4.0f;

    // The name is fitted to the room left of the preset bar, never above 34 units.
    const auto width20 = getSpacedTextWidth (getHeadingFont (20.0f), name, tracking);
    // The name gets 62 percent of the room and the rest is left for the bars and the gap.
    const auto size = juce::jmin (room * 20.0f / width20 * 0.62f, 34.0f);
    auto font = getHeadingFont (size);

    auto capHeight = -getGlyphBounds (font, "P").getY();
    auto stem = getGlyphBounds (font, "I").getWidth();
    const auto nameWidth = getSpacedTextWidth (font, name, tracking);

    // The bars are 3.8 stems apart, so the ninth starts at 8 × 3.8 = 30.4 stems and ends at 31.4.
    // The gap before the name is 0.85 of the cap height. Both terms follow the font size, so the
    // stem and cap height are measured again after the reduction.
    if (const auto total = stem * 31.4f + capHeight * 0.85f + nameWidth; room < total)
    {
        font = getHeadingFont (size * room / total);
        capHeight = -getGlyphBounds (font, "P").getY();
        stem = getGlyphBounds (font, "I").getWidth();
    }

    // Puts the middle of the capitals at 12 + 54 / 2 = 39, the middle of the header row that
    // resized() lays out.
    const auto baseline = headerHeight * 0.5f + 12.0f + capHeight * 0.5f;
    const auto capTop = baseline - capHeight;
    const auto capMiddle = capTop + capHeight * 0.5f;

    for (int i = 0; i < 9; ++i)
    {
        const auto x = 20.0f + (float) i * 3.8f * stem;
        const auto barHeight = barHeights[i] * capHeight;
        const auto y = capMiddle - barHeight * 0.5f;

        // Only the middle bar passes this test; it gets the accent colour over a slightly larger
        // translucent rectangle that serves as its glow.
        if (barHeights[i] >= 1.0f)
        {
            g.setColour (palette::accentGlow.withMultipliedAlpha (0.7f));
            g.fillRect (x - 1.0f, y - 0.8f, stem + 2.0f, barHeight + 1.6f);
            g.setColour (palette::accent);
        }
        else
        {
            g.setGradientFill (makeNameGradient (capTop, baseline));
        }

        g.fillRect (x, y, stem, barHeight);
    }

    // The box starts one ascent above the baseline and is exactly as high as the font, so
    // drawSpacedText's vertical centring has no slack and the letters stand on the baseline used
    // for the bars.
    const auto ascent = font.getHeight() * font.getAscent() / (font.getAscent() + font.getDescent());
    const juce::Rectangle<float> box (stem * 31.4f + 20.0f + capHeight * 0.85f, baseline - ascent, nameWidth + 4.0f, font.getHeight());

    g.setFont (font);
    // The shadow goes down first, 1.6 units lower, so the gradient letters cover all but its lower
    // edge.
    g.setColour (palette::black.withAlpha ((juce::uint8) 0x8C));
    drawSpacedText (g, name, box.translated (0.0f, 1.6f), tracking, juce::Justification::left);
    g.setGradientFill (makeNameGradient (capTop, baseline));
    drawSpacedText (g, name, box, tracking, juce::Justification::left);
}

void EditorContent::paintMakerLine (juce::Graphics& g, float w)
{
    static constexpr float tracking = 4.2f;
    const juce::String maker ("OSTREL WORKS");

    const auto font = makeFont (11.5f, true);
    g.setFont (font);
    g.setColour (palette::accent.withAlpha ((juce::uint8) 0xE6));
    drawSpacedText (g, maker, { 0.0f, 74.0f, w, 18.0f }, tracking, juce::Justification::centred);

    // Two rows of dots fade out on each side of the name.
    const auto distance = getSpacedTextWidth (font, maker, tracking) * 0.5f + 26.0f;
    // Both rows of dots are measured outwards from this centre, starting 26 units beyond each end
    // of the text.
    const auto centre = (float) ((int) w / 2);

    for (const auto side : { -1.0f, 1.0f })
    {
        for (int k = 0; k < 26; ++k)
        {
            // Opacity falls in equal steps from 0.42 at the dot nearest the text, through 0.21 at
            // k = 13, to about 0.016 at the last, which lies 175 units further out.
            g.setColour (palette::accentDark.withAlpha ((1.0f - (float) k / 26.0f) * 0.42f));
            const auto x = centre + side * (distance + 7.0f * (float) k);
            g.fillRect (x, 79.0f, 2.0f, 2.0f);
            g.fillRect (x, 86.0f, 2.0f, 2.0f);
        }
    }
}

std::unique_ptr<juce::AccessibilityHandler> EditorContent::createAccessibilityHandler()
{
    return std::make_unique<PanelAccessibilityHandler> (*this);
}
} // namespace belro
