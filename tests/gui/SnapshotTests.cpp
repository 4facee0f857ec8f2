#include "GuiTestSupport.h"
#include "MessageLoop.h"
#include "gui/BelroAudioProcessorEditor.h"
#include "gui/BelroLookAndFeel.h"
#include "gui/Display.h"
#include "gui/Drawing.h"
#include "gui/Fonts.h"
#include "gui/IconButton.h"
#include "gui/Knobs.h"
#include "gui/LevelMeter.h"
#include "gui/Palette.h"
#include "gui/SettingsPanel.h"
#include "gui/Switches.h"

using namespace belro;

namespace
{
/** Lays pictures out left to right on the window's background colour, with a caption under
    each, and writes the sheet at twice the size so details can be checked by eye. */
class ContactSheet
{
public:
    // Copies of a juce::Image share their pixels, so a picture that is drawn on after being added
    // would change on the sheet as well.
    void add (const juce::String& caption, const juce::Image& picture)
    {
        entries.push_back ({ caption, picture });
    }

    juce::File write (const juce::String& name) const
    {
        constexpr int gap = 12, captionHeight = 16;
        // Starting with one gap and adding one after each picture leaves a margin at both ends.
        // Six shapers of 76 by 248 give 12 + 6 x 88 = 540 units across and 248 + 16 + 24 = 288
        // down, so the image is 1080 by 576 pixels.
        int width = gap, height = 0;
        for (const auto& e : entries)
        {
            width += e.picture.getWidth() + gap;
            height = juce::jmax (height, e.picture.getHeight());
        }

        constexpr int zoom = 2;
        juce::Image sheet (juce::Image::ARGB, width * zoom, (height + captionHeight + 2 * gap) * zoom, true);
        {
            juce::Graphics g (sheet);
            g.addTransform (juce::AffineTransform::scale ((float) zoom));
            g.fillAll (palette::background);
            int x = gap;
            for (const auto& e : entries)
            {
                g.drawImageAt (e.picture, x, gap);
                g.setColour (palette::textDim);
                g.setFont (makeFont (9.0f, false));
                // The caption box reaches half a gap past the picture on both sides, so
                // neighbouring boxes touch without overlapping. Its top is measured from the
                // tallest picture, which keeps all captions on one line; text that is too long
                // ends in an ellipsis.
                g.drawText (e.caption, x - gap / 2, gap + height + 4, e.picture.getWidth() + gap, captionHeight, juce::Justification::centredTop, true);
                x += e.picture.getWidth() + gap;
            }
        }

        return test::saveSnapshot (sheet, name);
    }

private:
    struct Entry
    {
        juce::String caption;
        juce::Image picture;
    };

    std::vector<Entry> entries;
};

/** How many pixels of the area lie within the tolerance of the colour. */
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test::isNear (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return count;
}

/** How many pixels of the area show the shapers' fill, a gradient from accentLight down to accent. */
int countFill (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            for (int step = 0; step <= 20; ++step)
                if (test::isNear (image.getPixelAt (x, y), palette::accentLight.interpolatedWith (palette::accent, (float) step / 20.0f), 8))
                {
                    ++count;
                    break;
                }
    return count;
}

/** How many pixels of the area differ between two pictures. */
int countDifferent (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

// paintButton is protected in juce::Button, so the call goes through the concrete class. A button
// of another type gives a transparent image, which is why the text button is drawn with
// test::render.
juce::Image paintButton (juce::Button& button, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);

    if (auto* icon = dynamic_cast<IconButton*> (&button))
        icon->paintButton (g, highlighted, down);
    else if (auto* bypass = dynamic_cast<BypassButton*> (&button))
        bypass->paintButton (g, highlighted, down);

    return image;
}
} // namespace

// The look and feel is installed as the default, so components created inside a test pick it up by
// themselves. It is a fixture member, so TearDown takes it out before it is destroyed.
class Snapshots : public test::ProcessorFixture
{
protected:
    BelroLookAndFeel lookAndFeel;

    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

TEST_F (Snapshots, Knobs)
{
    ContactSheet sheet;
    // A negative normalised value means the parameter is left as it is, as for inputGain.
    struct State
    {
        const char* id;
        const char* caption;
        float normalised;
        int width, height;
    };

    juce::Image accentProbe;
    juce::Point<float> mixCentre;
    float mixTrackRadius = 0.0f;

    for (const auto& s : { State { "inputGain", "INPUT GAIN", -1.0f, 88, 76 },
                           State { "outputGain", "OUTPUT GAIN", 0.9f, 88, 76 },
                           State { "nyc", "NYC", 0.0f, 86, 94 },
                           State { "mix", "MIX", 1.0f, 120, 100 },
                           State { "presence", "PRESENCE", 0.35f, 86, 94 },
                           State { "threshold", "THRESHOLD", 0.6f, 86, 94 },
                           State { "transSingle", "BIPOLAR", 0.2f, 86, 94 },
                           State { "air", "NARROW", 0.5f, 44, 94 } })
    {
        LabeledKnob knob (apvts, s.id, s.caption, 1.0f);
        knob.setBounds (0, 0, s.width, s.height);
        if (s.normalised >= 0.0f)
            parameter (s.id).setValueNotifyingHost (s.normalised);

        sheet.add (juce::String (s.id) + " " + juce::String (s.normalised, 2), test::render (knob));
        test::saveSnapshot (test::render (knob), juce::String ("knob-") + s.id);

        if (juce::String (s.id) == "mix")
        {
            accentProbe = test::render (knob);
            const auto slider = knob.slider.getBounds().toFloat();
            mixCentre = slider.getCentre();
            // The arc's radius is worked out from the slider's width less 3 units: a slider 73
            // wide would give 0.8 x 70 x 0.5 = 28. Added to the centre's x, it gives the point on
            // the track at 3 o'clock that is probed below.
            mixTrackRadius = 0.8f * (slider.getWidth() - 3.0f) * 0.5f;
        }
    }

    sheet.write ("knobs");

    // The mix knob at full scale: its arc ends 140.4° past 12 o'clock, so 3 o'clock is lit.
    EXPECT_TRUE (test::pixelIsNear (accentProbe, (int) (mixCentre.x + mixTrackRadius), (int) mixCentre.y, palette::accent, 6));
}

TEST_F (Snapshots, Shapers)
{
    ContactSheet sheet;
    VerticalShaper left (apvts, "transSingle", "TRANSIENTS", false);
    VerticalShaper right (apvts, "lenSingle", "LENGTH", true);
    left.setBounds (0, 0, 76, 248);
    right.setBounds (0, 0, 76, 248);

    // A fill runs from the track's middle (y 132) up for a boost and down for a cut, or up from
    // the bottom for a range from 0; the bands keep clear of the thumb at zero. The readout is
    // lit only off zero.
    const juce::Rectangle<int> readout { 0, 0, 76, 22 }, above { 0, 24, 76, 100 }, below { 0, 140, 76, 108 };
    struct Shown
    {
        bool fillAbove, fillBelow, lit;
    };
    const auto expectShows = [&] (const juce::Image& picture, Shown shown, const char* what)
    {
        EXPECT_EQ (countFill (picture, above) > 40, shown.fillAbove) << what << ": " << countFill (picture, above) << " above";
        EXPECT_EQ (countFill (picture, above) == 0, ! shown.fillAbove) << what;
        EXPECT_EQ (countFill (picture, below) > 40, shown.fillBelow) << what << ": " << countFill (picture, below) << " below";
        EXPECT_EQ (countFill (picture, below) == 0, ! shown.fillBelow) << what;
        EXPECT_EQ (countNear (picture, readout, palette::accent, 10) > 0, shown.lit) << what;
    };

    const auto add = [&] (const char* caption, VerticalShaper& shaper, Shown shown)
    {
        const auto picture = test::render (shaper);
        sheet.add (caption, picture);
        expectShows (picture, shown, caption);
        return picture;
    };

    add ("trans 0", left, { false, false, false });
    add ("len 0", right, { false, false, false });
    test::setParameter (processor, "transSingle", 0.6f);
    test::setParameter (processor, "lenSingle", -0.4f);
    add ("trans +0.6", left, { true, false, true });
    add ("len -0.4", right, { false, true, true });

    right.setParameter ("lenBand2");
    right.setLabel ("LENGTH 2");
    test::setParameter (processor, "lenBand2", 1.0f);
    const auto rebound = add ("len band 2 = 1", right, { true, false, true });

    left.setParameter ("mix");
    left.setLabel ("MIX");
    test::setParameter (processor, "mix", 0.3f);
    add ("0..1 range", left, { false, true, true });

    sheet.write ("shapers");
    test::saveSnapshot (rebound, "shaper-rebound");
}

TEST_F (Snapshots, Switches)
{
    ContactSheet sheet;
    ToggleSwitch bandMode (parameter ("bandMode"), "MULTI", "SINGLE", false);
    ToggleSwitch clipMode (parameter ("clipMode"), "LIMIT", "SOFT CLIP", false);
    bandMode.setBounds (0, 0, 78, 92);
    clipMode.setBounds (0, 0, 88, 92);

    sheet.add ("single", test::render (bandMode));
    sheet.add ("soft clip", test::render (clipMode));
    // Value 0 selects the first label passed to the constructor, here MULTI and LIMIT.
    parameter ("bandMode").setValueNotifyingHost (0.0f);
    parameter ("clipMode").setValueNotifyingHost (0.0f);
    sheet.add ("multi", test::render (bandMode));
    sheet.add ("limit", test::render (clipMode));

    const auto trackProbe = test::render (bandMode);

    for (int band = 1; band <= 3; ++band)
    {
        RoundToggle mute (apvts, "muteBand" + juce::String (band), "M", juce::Colour (0xFFE8C04A));
        RoundToggle solo (apvts, "soloBand" + juce::String (band), "S", palette::accent);
        mute.setBounds (0, 0, 22, 22);
        solo.setBounds (0, 0, 22, 22);
        // Only band 2 is switched on, after its toggles exist, so the sheet shows them following
        // the parameter next to unlit ones.
        if (band == 2)
        {
            parameter ("muteBand2").setValueNotifyingHost (1.0f);
            parameter ("soloBand2").setValueNotifyingHost (1.0f);
        }
        sheet.add ("M" + juce::String (band), test::render (mute));
        sheet.add ("S" + juce::String (band), test::render (solo));
    }

    sheet.write ("switches");
    test::saveSnapshot (trackProbe, "switch-multi");

    // The inset well of the track, beside the thumb at the bottom half: x 26, y 60 lies inside
    // the track (24, 21, 30, 50) below the thumb's glow.
    const auto top = palette::inset.darker (0.5f);
    const auto bottom = palette::inset.brighter (0.08f);
    const auto well = top.interpolatedWith (bottom, (60.5f - 21.0f) / 50.0f);
    EXPECT_TRUE (test::pixelIsNear (trackProbe, 27, 60, well, 3));
}

TEST_F (Snapshots, Buttons)
{
    ContactSheet sheet;
    BypassButton bypass ("BYPASS");
    bypass.setBounds (0, 0, 94, 30);
    const auto off = paintButton (bypass, false, false);
    sheet.add ("bypass off", off);
    sheet.add ("off hover", paintButton (bypass, true, false));
    sheet.add ("off down", paintButton (bypass, true, true));
    bypass.setToggleState (true, juce::dontSendNotification);
    const auto bypassed = paintButton (bypass, false, false);
    sheet.add ("bypassed", bypassed);

    // The dot in the square at the left, 11 … 19 across and down, lights amber when bypassed,
    // and so does the caption.
    const juce::Rectangle<int> dot { 13, 13, 4, 4 }, caption { 30, 0, 64, 30 };
    EXPECT_EQ (countNear (bypassed, dot, palette::amber, 6), dot.getWidth() * dot.getHeight());
    EXPECT_GT (countNear (bypassed, caption, palette::amber, 6), 0);
    EXPECT_EQ (countNear (off, bypass.getLocalBounds(), palette::amber, 60), 0);
    EXPECT_GT (countNear (off, caption, palette::textDim, 6), 0);

    IconButton gear (icons::gear, "Settings and credits", true, 0.52f);
    IconButton caret (icons::caretLeft, "Previous preset", false, 0.40f);
    IconButton close (icons::close, "Close", false, 0.46f);
    gear.setBounds (0, 0, 32, 30);
    caret.setBounds (0, 0, 30, 30);
    close.setBounds (0, 0, 30, 30);

    // The icon takes the colour of the state: text, bright when hovered, the light accent when
    // pressed.
    struct State
    {
        const char* caption;
        bool highlighted, down;
        juce::Colour icon;
    };
    for (auto* button : { static_cast<juce::Button*> (&gear), static_cast<juce::Button*> (&caret), static_cast<juce::Button*> (&close) })
        for (const auto& state : { State { "normal", false, false, palette::text }, State { "hover", true, false, palette::textBright }, State { "down", true, true, palette::accentLight } })
        {
            const auto picture = paintButton (*button, state.highlighted, state.down);
            sheet.add (state.caption, picture);
            const auto area = button->getLocalBounds();
            EXPECT_GT (countNear (picture, area, state.icon, 2), 4) << button->getTooltip() << " " << state.caption;
            for (const auto other : { palette::text, palette::textBright, palette::accentLight })
                if (other != state.icon)
                    EXPECT_EQ (countNear (picture, area, other, 2), 0) << button->getTooltip() << " " << state.caption;
        }

    juce::TextButton text ("Save");
    text.setBounds (0, 0, 80, 28);
    const auto textButton = test::render (text);
    sheet.add ("text button", textButton);
    EXPECT_GT (countNear (textButton, text.getLocalBounds(), juce::Colours::transparentBlack, 0), 0) << "rounded corners";
    EXPECT_GT (countDifferent (textButton, juce::Image (juce::Image::ARGB, 80, 28, true), text.getLocalBounds()), 80 * 28 / 2) << "a filled button";

    sheet.write ("buttons");
}

TEST_F (Snapshots, Meters)
{
    ContactSheet sheet;
    // Both meters read this one value on their ticks, so it is declared first and outlives them.
    std::atomic<float> peak { 0.0f };
    LevelMeter input (peak, true);
    LevelMeter output (peak, false);
    // With the timers stopped, the meters move only through feed, and the number of ticks between
    // two pictures is exact.
    input.stopTimer();
    output.stopTimer();
    input.setBounds (0, 0, 66, 248);
    output.setBounds (0, 0, 66, 248);

    auto feed = [&] (float value, int ticks)
    {
        peak.store (value);
        for (int i = 0; i < ticks; ++i)
        {
            input.timerCallback();
            output.timerCallback();
        }
    };

    sheet.add ("never fed", test::render (input));
    feed (std::pow (10.0f, -12.0f / 20.0f), 1);
    sheet.add ("-12 dB", test::render (input));
    sheet.add ("-12 dB out", test::render (output));
    feed (1.0f, 1);
    const auto fullScale = test::render (input);
    sheet.add ("0 dB", fullScale);
    feed (2.0f, 1);
    sheet.add ("+6 dB", test::render (output));
    feed (std::pow (10.0f, -6.0f / 20.0f), 1);
    feed (0.0f, 8);
    sheet.add ("falling, held", test::render (input));
    feed (0.0f, 40);
    sheet.add ("silence", test::render (output));

    LevelMeter narrow (peak, true);
    narrow.setBounds (0, 0, 28, 248);
    sheet.add ("28 wide", test::render (narrow));

    sheet.write ("meters");
    test::saveSnapshot (fullScale, "meter-full-scale");

    // Segment 24 (amber zone) at 0 dB, probed in the middle of its gradient.
    const auto u = 248.0f - 7.0f;
    const auto pitch = u / 28.0f;
    const auto y = u + 3.5f - 25.0f * pitch + 0.9f + (pitch - 1.8f) * 0.5f;
    const auto expected = palette::amber.brighter (0.35f).interpolatedWith (palette::amber.darker (0.25f),
                                                                            ((float) (int) y + 0.5f - (y - (pitch - 1.8f) * 0.5f)) / (pitch - 1.8f));
    EXPECT_TRUE (test::pixelIsNear (fullScale, 45, (int) y, expected, 6));
}

TEST_F (Snapshots, IconsAndMenu)
{
    constexpr int cell = 72;
    juce::Image sheet (juce::Image::ARGB, cell * icons::numIcons * 2, (cell + 28) * 2, true);
    {
        juce::Graphics g (sheet);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.fillAll (palette::background);
        for (int i = 0; i < icons::numIcons; ++i)
        {
            const auto x = (float) (i * cell);
            drawIcon (g, (icons::Id) i, { x + 6.0f, 6.0f, 60.0f, 60.0f }, palette::text);
            drawIcon (g, (icons::Id) i, { x + 30.0f, 78.0f, 12.0f, 12.0f }, palette::accent);
        }
    }
    test::saveSnapshot (sheet, "icons");

    // Each icon fills its cell in the colour asked for, at both sizes, and no two look alike.
    std::vector<juce::Image> cells;
    for (int i = 0; i < icons::numIcons; ++i)
    {
        const juce::Rectangle<int> large { i * cell * 2 + 12, 12, 120, 120 }, small { i * cell * 2 + 60, 156, 24, 24 };
        EXPECT_GT (countNear (sheet, large, palette::text, 2), 400) << "icon " << i;
        EXPECT_GT (countNear (sheet, small, palette::accent, 2), 4) << "icon " << i;
        cells.push_back (sheet.getClippedImage (large).createCopy());
        for (int j = 0; j < i; ++j)
            EXPECT_GT (countDifferent (cells[(size_t) j], cells[(size_t) i], cells[(size_t) i].getBounds()), 400) << "icons " << j << " and " << i;
    }

    juce::Image menu (juce::Image::ARGB, 220 * 2, 190 * 2, true);
    {
        juce::Graphics g (menu);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        lookAndFeel.drawPopupMenuBackground (g, 220, 190);
        lookAndFeel.drawPopupMenuSectionHeader (g, { 0, 8, 220, 22 }, "Factory");
        lookAndFeel.drawPopupMenuItem (g, { 0, 30, 220, 25 }, false, true, false, true, false, "Punchy Kick", {}, nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, { 0, 55, 220, 25 }, false, true, true, false, true, "Snare Designer", {}, nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, { 0, 80, 220, 25 }, false, true, false, false, false, "Room Tamer", "Ctrl+R", nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, { 0, 105, 220, 12 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
        lookAndFeel.drawPopupMenuItem (g, { 0, 117, 220, 25 }, false, false, false, false, false, "Delete preset", {}, nullptr, nullptr);
        g.setColour (palette::textBright);
        g.setFont (getHeadingFont (22.0f));
        drawSpacedText (g, "BELRO", { 0.0f, 146.0f, 220.0f, 36.0f }, 2.2f, juce::Justification::centred);
    }
    test::saveSnapshot (menu, "menu");

    // At twice the size: the ticked item's check in the accent, the highlighted item on its tint
    // (probed left of its text, against the same place of the plain item below it), the title.
    EXPECT_GT (countNear (menu, { 24, 64, 34, 46 }, palette::accent, 2), 20) << "the check";
    const auto plain = menu.getPixelAt (40, 2 * 80 + 25);
    EXPECT_TRUE (test::pixelIsNear (menu, 40, 2 * 55 + 25, plain.overlaidWith (juce::Colour (0x2635D2E6)), 2));
    EXPECT_GT (countNear (menu, { 0, 2 * 146, 440, 72 }, palette::textBright, 2), 100) << "the title";
}

TEST_F (Snapshots, Editor)
{
    BelroAudioProcessorEditor editor (processor);
    // As levels, 0.5 is about -6 dB and 0.25 about -12 dB.
    processor.inputPeak.store (0.5f);
    processor.outputPeak.store (0.25f);
    test::saveSnapshot (test::render (editor), "editor");
}

namespace
{
/** Plays the drum loop through the processor, ticking the display after each block, as the
    editor sees it while the host plays. */
void playDrumLoop (BelroAudioProcessor& processor, Display& display, double seconds)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (juce::File (BELRO_SOURCE_DIR).getChildFile ("resources/audio/drum-loop.wav")));
    ASSERT_NE (reader, nullptr);

    constexpr int blockSize = 256;
    processor.setPlayConfigDetails (2, 2, reader->sampleRate, blockSize);
    processor.prepareToPlay (reader->sampleRate, blockSize);
    juce::AudioBuffer<float> loop (2, (int) (reader->sampleRate * seconds));
    reader->read (&loop, 0, loop.getNumSamples(), 0, true, true);

    juce::MidiBuffer midi;
    for (int start = 0; start + blockSize <= loop.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, loop, ch, start, blockSize);
        processor.processBlock (block, midi);
        display.timerCallback();
    }
}
} // namespace

TEST_F (Snapshots, EditorAtEverySize)
{
    test::setParameter (processor, "bandMode", 0.0f);
    test::setParameter (processor, "threshold", -9.0f);
    BelroAudioProcessorEditor editor (processor);
    auto& content = test::mainPanel (editor);
    auto& display = dynamic_cast<Display&> (*content.findChildWithID ("display"));
    playDrumLoop (processor, display, 2.2);
    processor.inputPeak.store (0.5f);
    processor.outputPeak.store (0.25f);

    const char* names[] { "small", "medium", "large" };
    for (int size = 0; size < 3; ++size)
    {
        editor.setInterfaceSize (size);
        display.timerCallback();
        // The whole panel at the size's scale, and the scaled panel drawn to the window's edges.
        const auto scale = BelroAudioProcessorEditor::interfaceScales[size];
        EXPECT_EQ (editor.getWidth(), juce::roundToInt (1000.0f * scale)) << names[size];
        EXPECT_EQ (editor.getHeight(), juce::roundToInt (580.0f * scale)) << names[size];
        const auto whole = test::render (editor);
        test::saveSnapshot (whole, juce::String ("editor-") + names[size]);
        EXPECT_EQ (editor.getLocalArea (&content, content.getLocalBounds()), editor.getLocalBounds()) << names[size];
        EXPECT_EQ (countNear (whole, editor.getLocalBounds(), juce::Colours::transparentBlack, 0), 0) << names[size] << ": every pixel painted";

        // Crossovers that crowd the labels and the toggles: close together at the top, at the
        // bottom, and crossed.
        struct Crossovers
        {
            float low, high;
            const char* name;
        };
        auto before = whole;
        for (const auto& x : { Crossovers { 10000.0f, 15000.0f, "-10k-15k" }, Crossovers { 50.0f, 60.0f, "-50-60" }, Crossovers { 8000.0f, 1000.0f, "-crossed" } })
        {
            test::setParameter (processor, "xoverLow", x.low);
            test::setParameter (processor, "xoverHigh", x.high);
            display.timerCallback();
            const auto picture = test::render (editor);
            // The display moves its lines and labels.
            const auto shown = (display.getBounds().toFloat() * scale).getSmallestIntegerContainer();
            EXPECT_GT (countDifferent (picture, before, shown), 200) << names[size] << x.name;
            before = picture;
            test::saveSnapshot (picture, juce::String ("editor-") + names[size] + x.name);
            // The bottom of the display as the window shows it, for a close look at its labels.
            test::saveSnapshot (picture.getClippedImage ((display.getBounds().withTrimmedTop (130).toFloat() * scale).getSmallestIntegerContainer()),
                                juce::String ("spectrum-labels-") + names[size] + x.name);
        }
        test::setParameter (processor, "xoverLow", 800.0f);
        test::setParameter (processor, "xoverHigh", 8000.0f);

        auto& panel = dynamic_cast<SettingsPanel&> (*content.findChildWithID ("settingsPanel"));
        dynamic_cast<juce::Button&> (*content.findChildWithID ("settingsButton")).triggerClick();
        ASSERT_TRUE (test::runMessageLoopUntil ([&]
                                                { return panel.isVisible(); }))
            << names[size];
        for (int tick = 0; tick < 8; ++tick)
            panel.timerCallback();
        EXPECT_EQ (panel.getBounds(), content.getLocalBounds()) << "the panel covers the main panel";
        test::saveSnapshot (test::render (editor), juce::String ("editor-") + names[size] + "-settings");
        panel.setVisible (false);
    }
}
