#include "GuiTestSupport.h"
#include "ProcessorDisplay.h"
#include "gui/BelroLookAndFeel.h"
#include "gui/Display.h"
#include "gui/Fonts.h"
#include "gui/Palette.h"
#include "gui/Switches.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace belro;
using belro::test::makeMouseEvent;

namespace
{
// With the margin of 8 on each side this leaves an area of 628 × 318, the basis of the positions
// in these tests.
constexpr int displayWidth = 644, displayHeight = 334;

/** Where the display puts its views at a given size, from the layout rules. */
struct Geometry
{
    juce::Rectangle<float> wave, spectrum;

    // At 644 × 334 in multi-band mode the history is 139.92 high and ends at y 147.92; after a gap
    // of 22 the spectrum runs from 169.92 to 326. In single-band mode the spectrum has no height
    // but keeps its width, so xOf still works.
    Geometry (int width, int height, bool multiBand)
    {
        const auto w = (float) juce::jmax (width - 16, 0);
        const auto h = (float) juce::jmax (height - 16, 0);
        const auto e = multiBand ? h * 0.44f : h;
        wave = { 8.0f, 8.0f, w, e };
        spectrum = multiBand ? juce::Rectangle<float> (8.0f, 8.0f + e + 22.0f, w, h + 8.0f - (e + 30.0f))
                             : juce::Rectangle<float> (8.0f, h + 8.0f, w, 0.0f);
    }

    float centreY() const { return wave.getCentreY(); }
    float fullScale() const { return wave.getHeight() * 0.44f; }
    // A level in dB becomes an amplitude and is measured upwards from the centre line. In the
    // default multi-band layout the centre is at 77.96 and full scale is 61.56, so 0 dB lies at
    // 16.4 and -12 dB, an amplitude of 0.251, at 62.5.
    float thresholdY (float db) const { return centreY() - fullScale() * std::pow (10.0f, db / 20.0f); }

    // The scale is logarithmic over three decades, with 20 Hz at the left edge and 20 kHz at the
    // right. 800 Hz is 53.4 % of the way, x 343.4 at the default width. The frequency must be
    // above zero.
    float xOf (float frequency) const
    {
        return spectrum.getX() + spectrum.getWidth() * std::log (frequency / 20.0f) / std::log (1000.0f);
    }
};

/** A press, moves and a release, delivered to the component as JUCE would deliver a drag. */
class MouseGesture
{
public:
    // The pointer first moves to the place and then presses there, so hover handling has run
    // before the press. Nothing is released on destruction: the caller must call release(), or the
    // component stays in its drag.
    MouseGesture (juce::Component& target, juce::Point<float> start) : component (target), down (start), last (start)
    {
        component.mouseMove (makeMouseEvent (component, start, start, false));
        component.mouseDown (makeMouseEvent (component, start, start, true));
    }

    void dragTo (juce::Point<float> position)
    {
        last = position;
        // The event carries the place of the press as well as the current one, as a real drag
        // does.
        component.mouseDrag (makeMouseEvent (component, position, down, true));
    }

    void release() { component.mouseUp (makeMouseEvent (component, last, down, false)); }

private:
    juce::Component& component;
    juce::Point<float> down, last;
};

void moveMouse (juce::Component& component, juce::Point<float> position)
{
    component.mouseMove (makeMouseEvent (component, position, position, false));
}

void click (juce::Component& component, juce::Point<float> position)
{
    MouseGesture (component, position).release();
}

// Unlike a listener that manages itself, this one must be added and removed by the test, before it
// goes out of scope.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0;

    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

/** The core of the spectrum curve's bright stroke, told apart from the white labels and lines by
    its cyan tint. */
bool isCurvePixel (juce::Colour c)
{
    // Red must be clearly weaker than green: white has 255 against a limit of 204 and is rejected,
    // while red 150 with green 200 passes with a limit of 160.
    return c.getRed() > 60 && c.getGreen() > 140 && c.getBlue() > 140 && (float) c.getRed() < 0.8f * (float) c.getGreen();
}

/** The topmost curve pixel of each column of the area, or -1 where the column has none. */
std::vector<int> curveTops (const juce::Image& image, juce::Rectangle<int> area)
{
    // Entry i belongs to column area.getX() + i, so callers must add the left edge to get a
    // picture position.
    std::vector<int> tops;
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        int top = -1;
        // The search of a column ends at its first match, which is the topmost one because it runs
        // downwards.
        for (int y = area.getY(); y < area.getBottom() && top < 0; ++y)
            if (isCurvePixel (image.getPixelAt (x, y)))
                top = y;
        tops.push_back (top);
    }
    return tops;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += matches (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

juce::AudioBuffer<float> sine (float frequency, float amplitude, double sampleRate, double seconds)
{
    juce::AudioBuffer<float> buffer (2, (int) (sampleRate * seconds));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // The phase is computed in double from the sample index, so no error builds up over a long
        // signal. Both channels get the same samples.
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
    return buffer;
}

/** Half a second of silence, a 60 ms noise burst decaying from the given peak, then silence. */
juce::AudioBuffer<float> drumHit (float peak, double sampleRate)
{
    juce::AudioBuffer<float> buffer (2, (int) sampleRate);
    buffer.clear();
    // The fixed seed makes the burst identical in every run, so pixel counts can be compared with
    // fixed limits.
    juce::Random random (7);
    const int start = (int) (sampleRate * 0.5);
    for (int i = 0; i < (int) (sampleRate * 0.06); ++i)
    {
        // Only the sign is random; the size follows the envelope exactly. From a peak of 0.9 it
        // falls under -12 dB after about 21 ms and has reached about 0.025 at the end of the
        // burst.
        const auto v = peak * std::exp (-60.0f * (float) i / (float) sampleRate) * (random.nextBool() ? 1.0f : -1.0f);
        buffer.setSample (0, start + i, v);
        buffer.setSample (1, start + i, v);
    }
    return buffer;
}

} // namespace

// Sizes and prepares the display, then offers helpers that play audio and tick in step. Mouse and
// picture tests build on the state these helpers leave behind.
class DisplayTest : public test::ProcessorFixture
{
protected:
    static constexpr int blockSize = 512;
    test::ProcessorDisplay display { processor };

    void SetUp() override
    {
        // The tests tick the display themselves, once per processed block.
        display.stopTimer();
        display.setSize (displayWidth, displayHeight);
        // A test may prepare again at another rate; the helpers that take seconds ask the
        // processor for its current rate.
        prepare (48000.0);
    }

    void prepare (double sampleRate)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    /** Plays the audio through the processor block by block, ticking the display after each. */
    void play (const juce::AudioBuffer<float>& audio)
    {
        juce::MidiBuffer midi;
        // The last block may be shorter than the others. 14400 samples give 28 blocks of 512 and
        // one of 64, so the display is ticked 29 times.
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            // Each block is a copy, because processBlock writes its output into the buffer it is
            // given. The channel index wraps round, so mono audio would feed both sides.
            const int n = juce::jmin (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> block (2, n);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, audio, ch % audio.getNumChannels(), start, n);
            processor.processBlock (block, midi);
            // Ticking after every block lets the display take up each new analyser block before
            // the next one can arrive.
            display.timerCallback();
        }
    }

    void playSilence (double seconds)
    {
        juce::AudioBuffer<float> silence (2, (int) (processor.getSampleRate() * seconds));
        silence.clear();
        play (silence);
    }

    /** Sets a parameter and lets the audio thread read it, as the display only follows what was processed. */
    void setAndProcess (const juce::String& id, float value)
    {
        test::setParameter (processor, id, value);
        // At 48 kHz this is 960 samples, two blocks and so two ticks.
        playSilence (0.02);
    }

    // The parameter counts the other way round from the flag: 0 is multi-band, 1 is single-band.
    void useMultiBand (bool multiBand) { setAndProcess ("bandMode", multiBand ? 0.0f : 1.0f); }

    float raw (const juce::String& id) { return apvts.getRawParameterValue (id)->load(); }

    // Uses the mode last processed, not the parameter. A Geometry is a plain copy, so fetch it
    // again after a change of mode or size.
    Geometry geometry() { return { display.getWidth(), display.getHeight(), processor.snapshot.multiBand.load() }; }

    // The order is that of the children: mute and then solo for each band in turn. Tests rely on
    // it when they take index 2 × band for mute and the next one for solo.
    std::vector<RoundToggle*> toggles()
    {
        std::vector<RoundToggle*> found;
        for (auto* child : display.getChildren())
            if (auto* toggle = dynamic_cast<RoundToggle*> (child))
                found.push_back (toggle);
        return found;
    }
};

//==============================================================================
TEST_F (DisplayTest, RepaintsEvery33Milliseconds)
{
    // A Display of its own is needed here, because SetUp has stopped the timer of the fixture's
    // display.
    Display running (
        apvts, processor.waveHistory, processor.analyzer, []
        { return 0.0f; },
        []
        { return true; });
    EXPECT_TRUE (running.isTimerRunning());
    EXPECT_EQ (running.getTimerInterval(), 33);
}

TEST_F (DisplayTest, ATickRepaintsOnlyTheViewsWhoseContentChanged)
{
    useMultiBand (true);
    // A hidden JUCE component does not pass repaint requests on, so the recorder would see none.
    display.setVisible (true);
    auto* recorder = new test::RepaintRecorder();
    // The component takes ownership of the recorder, hence the plain new and no delete; the
    // pointer is valid as long as the display keeps it.
    display.setCachedComponentImage (recorder);
    const auto views = geometry();
    // The areas are a little larger than the views, as strokes along the edges reach beyond them.
    const auto waveArea = views.wave.expanded (1.0f).getSmallestIntegerContainer();
    const auto spectrumArea = views.spectrum.expanded (2.0f).getSmallestIntegerContainer();

    // The first tick takes up whatever the mode change left pending; only after it does an empty
    // record mean anything.
    display.timerCallback();
    recorder->clear();

    // The transport stands: nothing has moved, so nothing is repainted.
    display.timerCallback();
    EXPECT_TRUE (recorder->areas.isEmpty());
    EXPECT_EQ (recorder->wholeRepaints, 0);

    // One history column per tick, and now and then a new analyser block.
    const auto hit = drumHit (0.9f, 48000.0);
    const auto perColumn = processor.waveHistory.samplesPerColumn.load();
    juce::MidiBuffer midi;
    int spectrumTicks = 0;
    // Each tick plays one history column, so the wave area must be repainted every time. The start
    // position wraps before the end of the hit, which keeps each copy inside the buffer.
    for (int tick = 0; tick < 80; ++tick)
    {
        juce::AudioBuffer<float> column (2, perColumn);
        for (int ch = 0; ch < 2; ++ch)
            column.copyFrom (ch, 0, hit, ch % hit.getNumChannels(), (perColumn * tick) % (hit.getNumSamples() - perColumn), perColumn);
        processor.processBlock (column, midi);

        // Must be read before the tick, because the tick consumes the block and clears the flag.
        const auto newBlock = processor.analyzer.blockReady.load();
        recorder->clear();
        display.timerCallback();

        EXPECT_EQ (recorder->wholeRepaints, 0) << "tick " << tick;
        EXPECT_TRUE (recorder->areas.containsRectangle (waveArea)) << "tick " << tick;
        // Compares in both directions: the spectrum is repainted with a new block and left alone
        // without one.
        EXPECT_EQ (recorder->areas.containsRectangle (spectrumArea), newBlock) << "tick " << tick;
        // Whatever remains after taking away both views was repainted needlessly.
        juce::RectangleList<int> outside (recorder->areas);
        outside.subtract (waveArea);
        outside.subtract (spectrumArea);
        EXPECT_TRUE (outside.isEmpty()) << "tick " << tick;
        spectrumTicks += newBlock ? 1 : 0;
    }
    // Makes sure the case with a new block has really occurred among the 80 ticks.
    EXPECT_GE (spectrumTicks, 2);

    // A crossover moved by automation moves the band caps, the lines and the toggles; the
    // processing ticks the display.
    recorder->clear();
    setAndProcess ("xoverLow", 300.0f);
    // Two ticks follow the change but only one repaints everything, so the second must see that
    // nothing moved again.
    EXPECT_EQ (recorder->wholeRepaints, 1);
}

TEST_F (DisplayTest, ThresholdDragGoesToZeroDbAboveTheTopAndMinus50BelowTheCentreInOneGesture)
{
    for (bool multiBand : { false, true })
    {
        SCOPED_TRACE (multiBand ? "multi-band" : "single-band");
        useMultiBand (multiBand);
        setAndProcess ("threshold", -12.0f);
        // Fetched anew in each round, since the history is much taller in single-band mode and the
        // line lies elsewhere.
        const auto geo = geometry();

        GestureCounter gestures;
        parameter ("threshold").addListener (&gestures);

        // The press is 5 units below the line and must still catch it.
        MouseGesture drag (display, { 300.0f, geo.thresholdY (-12.0f) + 5.0f });
        drag.dragTo ({ 300.0f, geo.wave.getY() - 30.0f });
        EXPECT_EQ (raw ("threshold"), 0.0f);
        drag.dragTo ({ 300.0f, geo.centreY() + 40.0f });
        EXPECT_EQ (raw ("threshold"), -50.0f);
        drag.dragTo ({ 300.0f, geo.thresholdY (-6.0f) });
        // The value follows the pointer itself: if the 5 units between press and line were kept
        // during the drag, the result would miss this narrow tolerance.
        EXPECT_NEAR (raw ("threshold"), -6.0f, 0.05f);
        drag.release();

        parameter ("threshold").removeListener (&gestures);
        // Three moves, two of them beyond the limits, still make up one gesture from press to
        // release.
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
    }
}

// The two crossovers may pass each other. Each parameter keeps the value its own drag gave it,
// with no swapping and no clamping at the other.
TEST_F (DisplayTest, ACrossoverDraggedPastTheOtherIsStoredAsDragged)
{
    useMultiBand (true);
    const auto geo = geometry();
    const auto y = geo.spectrum.getCentreY();

    GestureCounter gestures;
    parameter ("xoverLow").addListener (&gestures);
    MouseGesture drag (display, { geo.xOf (800.0f), y });
    drag.dragTo ({ geo.xOf (12000.0f), y });
    drag.release();
    parameter ("xoverLow").removeListener (&gestures);

    // The tolerance of 120 Hz is less than one unit of movement, which is about 1.1 % in frequency
    // at this width.
    EXPECT_NEAR (raw ("xoverLow"), 12000.0f, 12000.0f * 0.01f);
    EXPECT_NEAR (raw ("xoverHigh"), 8000.0f, 0.01f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    // The high crossover is now the left one of the two and is still dragged on its own.
    MouseGesture second (display, { geo.xOf (8000.0f), y });
    second.dragTo ({ geo.xOf (100.0f), y });
    second.release();
    EXPECT_NEAR (raw ("xoverHigh"), 100.0f, 1.0f);
    EXPECT_NEAR (raw ("xoverLow"), 12000.0f, 12000.0f * 0.01f);
}

TEST_F (DisplayTest, APressWithinSevenPixelsOfACrossoverDragsItAndKeepsTheSelectedBand)
{
    useMultiBand (true);
    const auto geo = geometry();
    const auto y = geo.spectrum.getCentreY();
    // Selects the last band first, so a press that wrongly selected a band beside the line would
    // be noticed.
    click (display, { geo.xOf (15000.0f), y });
    ASSERT_EQ (display.getSelectedBand(), 2);

    int calls = 0;
    display.onBandSelected = [&] (int)
    { ++calls; };

    for (auto offset : { -6.5f, 6.5f })
    {
        SCOPED_TRACE (offset);
        // Puts the line back for each round, as the previous drag has left it at 400 Hz.
        test::setParameter (processor, "xoverLow", 800.0f);
        MouseGesture drag (display, { geo.xOf (800.0f) + offset, y });
        drag.dragTo ({ geo.xOf (400.0f), y });
        drag.release();
        // Had the drag kept the offset of 6.5 units, the result would be about 7 % off, near 29
        // Hz, far outside these 4 Hz.
        EXPECT_NEAR (raw ("xoverLow"), 400.0f, 4.0f);
        EXPECT_EQ (display.getSelectedBand(), 2);
    }
    EXPECT_EQ (calls, 0);

    // Half a pixel further out is a click in the band beside the line.
    test::setParameter (processor, "xoverLow", 800.0f);
    // Read back instead of assuming 800, so that rounding in the parameter cannot disturb the
    // exact comparison below.
    const auto before = raw ("xoverLow");
    // 7.5 units to the right is about 869 Hz, which lies in the middle band between 800 and 8000
    // Hz.
    click (display, { geo.xOf (800.0f) + 7.5f, y });
    EXPECT_EQ (display.getSelectedBand(), 1);
    EXPECT_EQ (raw ("xoverLow"), before);
    EXPECT_EQ (calls, 1);
}

TEST_F (DisplayTest, APressInsideABandSelectsItAndReportsItOnce)
{
    useMultiBand (true);
    const auto geo = geometry();

    const struct
    {
        float frequency;
        int band;
    } cases[] { { 100.0f, 0 }, { 2000.0f, 1 }, { 14000.0f, 2 }, { 30.0f, 0 } };

    // Band 0 is selected from the start, so the first case also shows that a press in the already
    // selected band is reported.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.frequency);
        std::vector<int> reported;
        display.onBandSelected = [&] (int band)
        { reported.push_back (band); };

        click (display, { geo.xOf (c.frequency), geo.spectrum.getY() + 20.0f });

        EXPECT_EQ (display.getSelectedBand(), c.band);
        EXPECT_EQ (reported, std::vector<int> { c.band });
    }
}

TEST_F (DisplayTest, APressInTheHistoryAwayFromTheLineChangesNothing)
{
    useMultiBand (true);
    const auto geo = geometry();
    int calls = 0;
    display.onBandSelected = [&] (int)
    { ++calls; };

    // At this x a press in the spectrum would choose band 1; in the history it must not.
    click (display, { geo.xOf (2000.0f), geo.centreY() });
    EXPECT_EQ (display.getSelectedBand(), 0);
    EXPECT_EQ (calls, 0);
}

TEST_F (DisplayTest, SingleBandModeHidesTheTogglesAndIgnoresPressesOffTheLine)
{
    useMultiBand (false);
    display.timerCallback();
    for (auto* toggle : toggles())
        EXPECT_FALSE (toggle->isVisible());

    // Built by hand, because geometry() would now describe the single-band layout, while the
    // presses must go where the crossovers used to be.
    const Geometry multi (displayWidth, displayHeight, true);
    const auto low = raw ("xoverLow"), high = raw ("xoverHigh"), threshold = raw ("threshold");
    int calls = 0;
    display.onBandSelected = [&] (int)
    { ++calls; };
    GestureCounter gestures;
    for (auto* id : { "xoverLow", "xoverHigh", "threshold" })
        parameter (id).addListener (&gestures);

    // Where the crossovers and bands would be in multi-band mode, and the history's middle.
    for (const auto& p : { juce::Point<float> (multi.xOf (800.0f), 250.0f),
                           juce::Point<float> (multi.xOf (8000.0f), 250.0f),
                           juce::Point<float> (multi.xOf (8000.0f), 100.0f),
                           juce::Point<float> (multi.xOf (15000.0f), 300.0f) })
    {
        MouseGesture drag (display, p);
        EXPECT_FALSE (display.getMouseCursor() == juce::MouseCursor::LeftRightResizeCursor);
        // A long move to the left would shift a crossover visibly if the press had caught one.
        drag.dragTo (p + juce::Point<float> (-200.0f, 0.0f));
        drag.release();
    }

    for (auto* id : { "xoverLow", "xoverHigh", "threshold" })
        parameter (id).removeListener (&gestures);
    EXPECT_EQ (raw ("xoverLow"), low);
    EXPECT_EQ (raw ("xoverHigh"), high);
    EXPECT_EQ (raw ("threshold"), threshold);
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (display.getSelectedBand(), 0);
    EXPECT_EQ (calls, 0);
}

TEST_F (DisplayTest, SingleBandModeDrawsNoSpectrum)
{
    for (bool multiBand : { true, false })
    {
        SCOPED_TRACE (multiBand ? "multi-band" : "single-band");
        useMultiBand (multiBand);
        play (sine (1000.0f, 0.5f, 48000.0, 0.3));

        const auto curvePixels = countPixels (test::render (display), display.getLocalBounds(), isCurvePixel);
        // A curve across the view colours more than one pixel for every two columns; without a
        // spectrum not a single pixel may pass.
        if (multiBand)
            EXPECT_GT (curvePixels, displayWidth / 2);
        else
            EXPECT_EQ (curvePixels, 0);
    }
}

TEST_F (DisplayTest, TheCursorShowsWhatAPressWouldDrag)
{
    useMultiBand (true);
    setAndProcess ("threshold", -6.0f);
    const auto geo = geometry();

    // Each position is 3 units off its line, so the cursor has to use a reach like that of the
    // press instead of an exact hit.
    moveMouse (display, { 300.0f, geo.thresholdY (-6.0f) + 3.0f });
    EXPECT_TRUE (display.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor);
    moveMouse (display, { geo.xOf (8000.0f) + 3.0f, geo.spectrum.getCentreY() });
    EXPECT_TRUE (display.getMouseCursor() == juce::MouseCursor::LeftRightResizeCursor);
    moveMouse (display, { geo.xOf (2000.0f), geo.spectrum.getCentreY() });
    EXPECT_TRUE (display.getMouseCursor() == juce::MouseCursor::NormalCursor);
}

TEST_F (DisplayTest, LeavingTheComponentClearsTheHover)
{
    setAndProcess ("threshold", -6.0f);
    const auto geo = geometry();
    const auto ty = geo.thresholdY (-6.0f);
    // The left grip appears only while the line is highlighted.
    const auto gripIsLit = [&]
    { return test::isNear (test::render (display).getPixelAt ((int) geo.wave.getX() + 4, (int) ty), palette::accentLight, 40); };

    EXPECT_FALSE (gripIsLit());
    // Hovering 4 units above the line is enough. Flag and picture are both checked, as the grip
    // must follow the flag.
    moveMouse (display, { 300.0f, ty - 4.0f });
    EXPECT_TRUE (display.isThresholdHighlighted());
    EXPECT_TRUE (gripIsLit());

    // No further move arrives once the pointer has left, so the exit alone has to clear the
    // highlight.
    display.mouseExit (makeMouseEvent (display, { 300.0f, -5.0f }, { 300.0f, -5.0f }, false));
    EXPECT_FALSE (display.isThresholdHighlighted());
    EXPECT_FALSE (gripIsLit());
}

//==============================================================================
TEST_F (DisplayTest, ASineAt1kHzPeaksAtThe1kGridLineAtEveryRate)
{
    // The bins lie at different frequencies at each rate, so a mapping that assumed one rate would
    // shift the peak in the others.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        prepare (rate);
        useMultiBand (true);
        play (sine (1000.0f, 0.5f, rate, 0.3));

        const auto geo = geometry();
        const auto area = geo.spectrum.reduced (2.0f).toNearestInt();
        const auto tops = curveTops (test::render (display), area);
        // Starts at the bottom, so a picture without any curve fails the check below.
        int highest = area.getBottom();
        for (auto top : tops)
            if (top >= 0)
                highest = juce::jmin (highest, top);

        ASSERT_LT (highest, (int) geo.spectrum.getCentreY());
        // Finds the outermost columns whose top is in the highest row; the grid line must lie
        // between them, give or take one pixel.
        int first = -1, last = -1;
        for (int i = 0; i < (int) tops.size(); ++i)
            if (tops[(size_t) i] >= 0 && tops[(size_t) i] <= highest)
            {
                last = area.getX() + i;
                first = first < 0 ? last : first;
            }

        // Every column over the loudest bin shares the top, so the top is about a bin wide.
        const auto gridX = (int) geo.xOf (1000.0f);
        const auto binWidth = (float) rate / (float) SpectrumFeed::fftSize;
        EXPECT_LE (first - 1, gridX);
        EXPECT_GE (last + 1, gridX);
        // Allows a peak three bins wide plus two pixels for rounding. In pixels this depends on
        // the rate, as a bin covers more hertz at a higher one.
        EXPECT_LE ((float) (last - first), geo.xOf (1000.0f + 1.5f * binWidth) - geo.xOf (1000.0f - 1.5f * binWidth) + 2.0f);
    }
}

TEST_F (DisplayTest, SilenceDrawsTheCurveAlongTheBottomEdge)
{
    useMultiBand (true);
    playSilence (0.3);

    const auto geo = geometry();
    const auto bottom = (int) geo.spectrum.getBottom();
    // The stroke straddles the bottom edge, so the rows just below it count too.
    const auto area = geo.spectrum.reduced (2.0f, 0.0f).toNearestInt().withTrimmedTop (3).withBottom (bottom + 2);
    const auto tops = curveTops (test::render (display), area);

    int alongTheBottom = 0;
    for (auto top : tops)
    {
        // A column may lack a curve pixel, for instance where something else is drawn over it, but
        // no curve may appear higher up.
        EXPECT_TRUE (top < 0 || top >= bottom - 2) << top;
        alongTheBottom += top >= bottom - 2 ? 1 : 0;
    }
    // Guards against an empty picture, which would pass the check in the loop: nine columns in ten
    // must show the curve.
    EXPECT_GT (alongTheBottom, (int) tops.size() * 9 / 10);
}

TEST_F (DisplayTest, WithoutANewBlockTheSpectrumStaysAsItWas)
{
    useMultiBand (true);
    play (sine (1000.0f, 0.5f, 48000.0, 0.3));
    // The last tick has used up the last block, so the ticks below find nothing new.
    ASSERT_FALSE (processor.analyzer.blockReady.load());

    // A copy is needed, since the display changes this array in place when a block arrives.
    const std::vector<float> before (std::begin (processor.analyzer.spectrumDb), std::end (processor.analyzer.spectrumDb));
    const auto picture = test::render (display);
    for (int tick = 0; tick < 10; ++tick)
        display.timerCallback();

    EXPECT_EQ (std::vector<float> (std::begin (processor.analyzer.spectrumDb), std::end (processor.analyzer.spectrumDb)), before);
    const auto area = geometry().spectrum.toNearestInt();
    const auto after = test::render (display);
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += picture.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST_F (DisplayTest, BinsRiseAtOnceAndFallByAThirdOfTheDistancePerBlock)
{
    useMultiBand (true);
    playSilence (0.2);
    // The bin nearest to 1 kHz: its index is the frequency divided by the bin width, 48000 /
    // fftSize.
    const auto bin = (int) std::round (1000.0 * SpectrumFeed::fftSize / 48000.0);
    ASSERT_EQ (processor.analyzer.spectrumDb[bin], -100.0f);

    // One block of a sine lifts its bin all the way within one tick.
    play (sine (1000.0f, 0.5f, 48000.0, 0.1));
    const auto peak = processor.analyzer.spectrumDb[bin];
    EXPECT_GT (peak, -20.0f);

    // Once the blocks are silent, every bin moves 0.35 of the way to the floor per new block.
    playSilence (0.1);
    const std::vector<float> before (std::begin (processor.analyzer.spectrumDb), std::end (processor.analyzer.spectrumDb));
    ASSERT_GT (before[(size_t) bin], -99.0f);
    // Processes without ticking until a block is ready, so that exactly one update happens in the
    // tick below.
    while (! processor.analyzer.blockReady.load())
    {
        juce::AudioBuffer<float> block (2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
    }
    display.timerCallback();

    // With the factor 0.35 a bin at -40 dB moves 21 dB towards the floor of -100 and lands at -61.
    for (size_t i = 1; i < before.size(); ++i)
        ASSERT_NEAR (processor.analyzer.spectrumDb[i], before[i] + (-100.0f - before[i]) * 0.35f, 1.0e-3f) << i;
}

TEST_F (DisplayTest, ADrumHitAboveTheThresholdShowsAccentColouredColumnParts)
{
    useMultiBand (true);
    const auto geo = geometry();
    // Neighbouring columns overlap by a fraction of a pixel, so the parts show as a cyan tint
    // rather than the pure accent colour; the white body has almost none.
    const auto isTinted = [] (juce::Colour c)
    { return c.getBlue() - c.getRed() > 100 && c.getGreen() > 120; };

    // The hit peaks at 0.9, about -0.9 dB. It rises well above a threshold of -12 dB but never
    // reaches 0 dB, so the second case must show no coloured parts.
    const struct
    {
        float thresholdDb;
        bool showsParts;
    } cases[] { { -12.0f, true }, { 0.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.thresholdDb);
        setAndProcess ("threshold", c.thresholdDb);
        play (drumHit (0.9f, 48000.0));
        const auto picture = test::render (display);

        // Leave out the dashed line and its tags, which are accent-coloured too.
        const auto ty = geo.thresholdY (c.thresholdDb);
        // The tag lies above the line, or below it when fewer than 17 units are free at the top.
        // At -12 dB the rows from 43 to 65 are left out; at 0 dB the line is at 16.4, the tag
        // flips, and rows 14 to 35 are left out.
        const auto ly = ty - geo.wave.getY() < 17.0f ? ty + 3.0f : ty - 17.0f;
        const auto lineTop = (int) juce::jmin (ty, ly) - 2, lineBottom = (int) juce::jmax (ty, ly + 13.0f) + 3;
        const auto wave = geo.wave.toNearestInt();
        // Counts the rows over the excluded strip and those between it and the centre line, so the
        // whole upper half but the strip is covered.
        const auto above = countPixels (picture, wave.withBottom (lineTop), isTinted)
                           + countPixels (picture, wave.withTop (lineBottom).withBottom ((int) geo.centreY() - 1), isTinted);
        const auto below = countPixels (picture, wave.withTop ((int) geo.centreY() + 2), isTinted);

        if (c.showsParts)
        {
            EXPECT_GT (above, 20);
            EXPECT_GT (below, 20);
        }
        else
        {
            EXPECT_EQ (above, 0);
            EXPECT_EQ (below, 0);
        }
    }
}

TEST_F (DisplayTest, TheSelectedBandsCapFollowsTheSelectionTheCrossoversAndTheScale)
{
    useMultiBand (true);
    const auto geo = geometry();
    const auto capAt = [&] (float frequency, float scale)
    {
        const auto picture = test::render (display, scale);
        // Reads just inside the top edge of the spectrum, where the cap lies. Both coordinates
        // grow with the scale, so the same place is read at each resolution.
        const auto colour = picture.getPixelAt ((int) (geo.xOf (frequency) * scale), (int) ((geo.spectrum.getY() + 1.0f) * scale));
        return colour.getGreen() > 120;
    };

    EXPECT_TRUE (capAt (300.0f, 1.0f));
    EXPECT_FALSE (capAt (3000.0f, 1.0f));

    click (display, { geo.xOf (3000.0f), geo.spectrum.getCentreY() });
    EXPECT_FALSE (capAt (300.0f, 1.0f));
    EXPECT_TRUE (capAt (3000.0f, 1.0f));
    EXPECT_TRUE (capAt (3000.0f, 2.0f));
    EXPECT_FALSE (capAt (300.0f, 2.0f));

    // The middle band now ends at 2000 Hz, so its cap leaves 3000 Hz and still covers 1500 Hz. No
    // tick comes between, so the rendering itself must use the new crossover.
    test::setParameter (processor, "xoverHigh", 2000.0f);
    EXPECT_FALSE (capAt (3000.0f, 1.0f));
    EXPECT_TRUE (capAt (1500.0f, 1.0f));
}

//==============================================================================
TEST_F (DisplayTest, TheTogglesSitAtTheBandCentresWithinOneTickOfACrossoverMove)
{
    useMultiBand (true);
    const auto geo = geometry();
    const auto sy = (int) (geo.wave.getBottom()) + 3;

    const auto expectAtCentres = [&]
    {
        // The last band ends at 19500 Hz here, not at the 20 kHz of the scale, which puts the
        // centre of that band slightly to the left.
        const float edges[] { 20.0f, raw ("xoverLow"), raw ("xoverHigh"), 19500.0f };
        const auto all = toggles();
        ASSERT_EQ (all.size(), 6u);
        for (int band = 0; band < 3; ++band)
        {
            // Band 0 reaches from x 8 to 343.4, so its centre is 175. Its mute toggle starts at
            // 155 and its solo toggle at 178, which leaves a gap of 6 around the centre.
            const auto c = (int) ((geo.xOf (edges[band]) + geo.xOf (edges[band + 1])) * 0.5f);
            EXPECT_EQ (all[(size_t) band * 2]->getBounds(), juce::Rectangle<int> (c - 20, sy, 17, 17)) << band;
            EXPECT_EQ (all[(size_t) band * 2 + 1]->getBounds(), juce::Rectangle<int> (c + 3, sy, 17, 17)) << band;
        }
    };

    expectAtCentres();

    test::setParameter (processor, "xoverHigh", 3000.0f);
    // One tick must be enough to move the toggles, whether automation or a drag has changed the
    // crossover.
    display.timerCallback();
    expectAtCentres();

    MouseGesture drag (display, { geo.xOf (800.0f), geo.spectrum.getCentreY() });
    drag.dragTo ({ geo.xOf (150.0f), geo.spectrum.getCentreY() });
    drag.release();
    display.timerCallback();
    expectAtCentres();
}

TEST_F (DisplayTest, TheTogglesStayInsideTheirBandsAndApartAtEveryLegalCrossoverSetting)
{
    useMultiBand (true);
    const auto geo = geometry();
    const auto left = geo.spectrum.getX(), right = geo.spectrum.getRight();
    constexpr int pairWidth = 40, minimumGap = 3;

    struct Setting
    {
        float low, high;
    };

    for (const auto& setting : { Setting { 800.0f, 8000.0f }, Setting { 10000.0f, 15000.0f }, Setting { 50.0f, 60.0f }, Setting { 50.0f, 50.0f }, Setting { 15000.0f, 15000.0f }, Setting { 8000.0f, 1000.0f }, Setting { 15000.0f, 50.0f } })
    {
        test::setParameter (processor, "xoverLow", setting.low);
        test::setParameter (processor, "xoverHigh", setting.high);
        display.timerCallback();
        const auto name = juce::String (setting.low) + " / " + juce::String (setting.high) + ": ";

        // A band's area is where a press selects it; crossed crossovers leave the middle band none.
        const float edges[] { left, geo.xOf (setting.low), geo.xOf (juce::jmax (setting.low, setting.high)), right };
        const auto all = toggles();
        ASSERT_EQ (all.size(), 6u);

        for (size_t i = 0; i < all.size(); ++i)
        {
            const auto a = all[i]->getBounds();
            EXPECT_GE ((float) a.getX(), left) << name << i;
            EXPECT_LE ((float) a.getRight(), right) << name << i;

            for (size_t j = i + 1; j < all.size(); ++j)
                EXPECT_FALSE (a.expanded (1, 0).intersects (all[j]->getBounds())) << name << i << " and " << j << " touch";
        }

        for (int band = 0; band < 3; ++band)
        {
            const auto mute = all[(size_t) band * 2]->getBounds();
            const auto solo = all[(size_t) band * 2 + 1]->getBounds();
            EXPECT_EQ (solo.getX() - mute.getX(), 23) << name << band << ": M and S stay a pair";
            EXPECT_EQ (mute.getY(), solo.getY());

            const auto lo = edges[band], hi = edges[band + 1];
            const auto pairLeft = (float) mute.getX(), pairRight = (float) solo.getRight();

            if (std::floor (hi) - std::ceil (lo) >= (float) pairWidth)
            {
                EXPECT_GE (pairLeft, lo) << name << band << " inside its band";
                EXPECT_LE (pairRight, hi) << name << band << " inside its band";
                continue;
            }

            // Too narrow: the pair covers the band's centre, unless a neighbour or the edge of the
            // strip holds it off, in which case it touches that limit.
            const auto centre = (lo + hi) * 0.5f;
            const auto coversCentre = pairLeft <= centre + 1.0f && centre - 1.0f <= pairRight;
            const auto atLimit = [&]
            {
                if (pairLeft - left < 1.0f || right - pairRight < 1.0f)
                    return true;
                for (int other : { band - 1, band + 1 })
                {
                    if (other < 0 || other > 2)
                        continue;
                    const auto o = all[(size_t) other * 2]->getBounds().getUnion (all[(size_t) other * 2 + 1]->getBounds());
                    const auto gap = other < band ? mute.getX() - o.getRight() : o.getX() - solo.getRight();
                    if (gap <= minimumGap + 2)
                        return true;
                }
                return false;
            };
            EXPECT_TRUE (coversCentre || atLimit()) << name << band << " moved more than needed: " << mute.toString() << " for " << lo << " .. " << hi;
        }
    }
}

namespace
{
struct CrossoverSetting
{
    float low, high;
};

const CrossoverSetting labelSettings[] { { 800.0f, 8000.0f }, { 10000.0f, 15000.0f }, { 50.0f, 60.0f }, { 50.0f, 50.0f }, { 15000.0f, 15000.0f }, { 8000.0f, 1000.0f }, { 1000.0f, 1100.0f }, { 95.0f, 8000.0f } };
} // namespace

TEST_F (DisplayTest, NoSpectrumLabelOverlapsAnotherAndEachCrossoverLabelHoldsItsText)
{
    useMultiBand (true);
    const auto spectrum = geometry().spectrum;

    for (const auto& setting : labelSettings)
    {
        test::setParameter (processor, "xoverLow", setting.low);
        test::setParameter (processor, "xoverHigh", setting.high);
        const auto name = juce::String (setting.low) + " / " + juce::String (setting.high) + ": ";
        const auto labels = display.getSpectrumLabels();
        ASSERT_GE (labels.size(), 2u) << name;
        EXPECT_EQ (labels[0].text, juce::String (setting.low, 1) + " Hz");
        EXPECT_EQ (labels[1].text, juce::String (setting.high, 1) + " Hz");

        for (size_t i = 0; i < labels.size(); ++i)
        {
            EXPECT_TRUE (spectrum.contains (labels[i].area)) << name << labels[i].text << " " << labels[i].area.toString();

            for (size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE (labels[i].area.intersects (labels[j].area)) << name << labels[i].text << " meets " << labels[j].text;
        }

        // Turned upwards, a crossover label runs along its box's height.
        for (size_t i = 0; i < 2; ++i)
            EXPECT_GE (labels[i].area.getHeight(), makeFont (9.5f, true).getStringWidthFloat (labels[i].text)) << name << labels[i].text;
    }

    // The grid labels all show where no crossover label lies near them.
    test::setParameter (processor, "xoverLow", 300.0f);
    test::setParameter (processor, "xoverHigh", 3000.0f);
    EXPECT_EQ (display.getSpectrumLabels().size(), 5u);
}

TEST_F (DisplayTest, TheCurveNeverCrossesACrossoverLabel)
{
    useMultiBand (true);
    const auto spectrum = geometry().spectrum;

    for (const auto& setting : labelSettings)
    {
        test::setParameter (processor, "xoverLow", setting.low);
        test::setParameter (processor, "xoverHigh", setting.high);

        for (const auto& label : { display.getSpectrumLabels()[0], display.getSpectrumLabels()[1] })
        {
            // A flat spectrum whose curve runs straight through the middle of the label.
            const auto y = label.area.getCentreY();
            const auto db = 96.0f * (spectrum.getBottom() - y) / (spectrum.getBottom() - spectrum.getY() - 2.0f) - 96.0f;
            std::fill (std::begin (processor.analyzer.spectrumDb), std::end (processor.analyzer.spectrumDb), db);

            // The text is near-white and the curve cyan: a pixel of the curve has far less red.
            const auto image = test::render (display);
            const auto inside = label.area.reduced (1.0f).getSmallestIntegerContainer();
            int curvePixels = 0;
            for (int py = inside.getY(); py < inside.getBottom(); ++py)
                for (int px = inside.getX(); px < inside.getRight(); ++px)
                    curvePixels += test::isNear (image.getPixelAt (px, py), palette::accentLight, 24) ? 1 : 0;

            EXPECT_EQ (curvePixels, 0) << setting.low << " / " << setting.high << ": " << label.text;
        }
    }
}

TEST_F (DisplayTest, TheTogglesFollowTheProcessedBandMode)
{
    const auto visible = [this]
    {
        int n = 0;
        for (auto* toggle : toggles())
            n += toggle->isVisible() ? 1 : 0;
        return n;
    };

    useMultiBand (false);
    EXPECT_EQ (visible(), 0);
    useMultiBand (true);
    EXPECT_EQ (visible(), 6);

    // Until the audio thread has run a block in the new mode, the display keeps the old one.
    test::setParameter (processor, "bandMode", 1.0f);
    // This tick alone must change nothing, although the parameter already says single-band.
    display.timerCallback();
    EXPECT_EQ (visible(), 6);
    playSilence (0.02);
    EXPECT_EQ (visible(), 0);
}

TEST_F (DisplayTest, EachToggleSwitchesItsOwnBandsMuteOrSolo)
{
    useMultiBand (true);
    const auto all = toggles();
    ASSERT_EQ (all.size(), 6u);

    for (size_t i = 0; i < all.size(); ++i)
    {
        // Even places are mute and odd ones solo: index 3 gives "soloBand2".
        const auto id = juce::String (i % 2 == 0 ? "muteBand" : "soloBand") + juce::String ((int) i / 2 + 1);
        SCOPED_TRACE (id);
        // Inside the disc, left of the letter: lit in the toggle's colour only while on.
        const auto probe = all[i]->getBounds().getPosition() + juce::Point<int> (3, 8);
        const auto lit = i % 2 == 0 ? juce::Colour (0xFFE8C04A) : palette::accent;

        test::pressMouse (*all[i], all[i]->getLocalBounds().getCentre().toFloat());
        EXPECT_EQ (raw (id), 1.0f);
        EXPECT_TRUE (test::pixelIsNear (test::render (display), probe.x, probe.y, lit, 30));
        // The second press switches the toggle off again, so each round starts with all of them
        // off.
        test::pressMouse (*all[i], all[i]->getLocalBounds().getCentre().toFloat());
        EXPECT_EQ (raw (id), 0.0f);
        EXPECT_FALSE (test::pixelIsNear (test::render (display), probe.x, probe.y, lit, 30));
    }
}

//==============================================================================
class DisplayPictures : public DisplayTest
{
protected:
    BelroLookAndFeel lookAndFeel;

    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        DisplayTest::SetUp();
    }

    // The look and feel is destroyed before the display, which belongs to the base fixture, so the
    // default has to be cleared while both still exist.
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    void playDrumLoop (double seconds)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (juce::File (BELRO_SOURCE_DIR).getChildFile ("resources/audio/drum-loop.wav")));
        ASSERT_NE (reader, nullptr);

        // The processor takes on the rate of the file, so the loop plays at its true speed and
        // pitch.
        prepare (reader->sampleRate);
        juce::AudioBuffer<float> loop (2, (int) (reader->sampleRate * seconds));
        reader->read (&loop, 0, loop.getNumSamples(), 0, true, true);
        play (loop);
    }
};

TEST_F (DisplayPictures, MultiBandWithTheDrumLoop)
{
    // Set before any audio: the first block played below carries both values to the display, so no
    // extra silence is needed.
    test::setParameter (processor, "threshold", -9.0f);
    test::setParameter (processor, "bandMode", 0.0f);
    playDrumLoop (2.2);
    ASSERT_TRUE (test::saveSnapshot (test::render (display), "display-multi-band").existsAsFile());
    test::saveSnapshot (test::render (display, 2.0f), "display-multi-band-x2");
    test::saveSnapshot (test::render (display, 1.25f), "display-multi-band-x1.25");
}

TEST_F (DisplayPictures, SingleBand)
{
    test::setParameter (processor, "threshold", -9.0f);
    test::setParameter (processor, "bandMode", 1.0f);
    playDrumLoop (2.2);
    ASSERT_TRUE (test::saveSnapshot (test::render (display), "display-single-band").existsAsFile());
}

TEST_F (DisplayPictures, HoveringTheThresholdLine)
{
    test::setParameter (processor, "threshold", -9.0f);
    test::setParameter (processor, "bandMode", 0.0f);
    playDrumLoop (2.2);
    // The loop has been processed by now, so geometry() describes the multi-band layout. The
    // pointer rests 2 units off the line, near enough to highlight it.
    moveMouse (display, { 320.0f, geometry().thresholdY (-9.0f) + 2.0f });
    ASSERT_TRUE (display.isThresholdHighlighted());
    ASSERT_TRUE (test::saveSnapshot (test::render (display), "display-threshold-hover").existsAsFile());
    test::saveSnapshot (test::render (display, 2.0f), "display-threshold-hover-x2");
}

TEST_F (DisplayPictures, BandThreeSelectedWhileACrossoverIsDragged)
{
    test::setParameter (processor, "threshold", -9.0f);
    test::setParameter (processor, "bandMode", 0.0f);
    playDrumLoop (2.2);
    const auto geo = geometry();
    click (display, { geo.xOf (14000.0f), geo.spectrum.getCentreY() });
    ASSERT_EQ (display.getSelectedBand(), 2);

    MouseGesture drag (display, { geo.xOf (8000.0f), geo.spectrum.getCentreY() });
    // The vertical movement of 10 units comes along as in a real drag; the crossover follows the
    // horizontal position.
    drag.dragTo ({ geo.xOf (4500.0f), geo.spectrum.getCentreY() + 10.0f });
    // The tick puts the toggles at their new places, and the picture is taken before the release
    // so that it shows the drag in progress.
    display.timerCallback();
    ASSERT_TRUE (test::saveSnapshot (test::render (display), "display-band3-crossover-drag").existsAsFile());
    test::saveSnapshot (test::render (display, 2.0f), "display-band3-crossover-drag-x2");
    drag.release();
}
