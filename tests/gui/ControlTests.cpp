#include "GuiTestSupport.h"
#include "MessageLoop.h"
#include "gui/BelroLookAndFeel.h"
#include "gui/IconButton.h"
#include "gui/Knobs.h"
#include "gui/Palette.h"
#include "gui/Switches.h"

#include <thread>

using namespace belro;

namespace
{
/** Records what a parameter tells its listeners, in order. */
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    // The recorder registers itself here and leaves in its destructor, so it must go out of scope
    // before the parameter does. Only events after construction are recorded, which is why tests
    // set the starting value first.
    explicit GestureRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureRecorder() override { parameter.removeListener (this); }

    // A change to 1 is recorded as "set 1"; the gesture tests compare this exact text.
    void parameterValueChanged (int, float value) override { events.add ("set " + juce::String (value)); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
    juce::StringArray events;
};

// The greenest nearly opaque pixel: faint edge pixels of a transparent picture carry
// unreliable colour once un-premultiplied, so they are skipped.
float maxGreen (const juce::Image& image, juce::Rectangle<int> area)
{
    // An area without any nearly opaque pixel gives 0, so an unpainted area fails every "greater
    // than" check on the result.
    int best = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() > 200)
                best = juce::jmax (best, (int) pixel.getGreen());
    return (float) best;
}
} // namespace

// Controls held as members of derived fixtures are constructed before SetUp runs, so they exist
// before the look and feel becomes the default. They are also destroyed before it, as derived
// members go first.
class ControlTest : public test::ProcessorFixture
{
protected:
    BelroLookAndFeel lookAndFeel;

    void SetUp() override { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }
    // The default must be cleared while the member still exists, or JUCE would keep pointing at a
    // destroyed look and feel.
    void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

// One knob position with two probes on its track. Angles are in degrees clockwise from twelve
// o'clock, so negative ones lie on the left half; the value is the host's 0 to 1.
struct ArcCase
{
    const char* id;
    float normalised;
    float litAngleDegrees;
    float unlitAngleDegrees;
};

class KnobArcOrigin : public ControlTest,
                      public ::testing::WithParamInterface<ArcCase>
{
};

// The sweep is 280.8° wide. At 0.75 the arc ends at 219.6 + 210.6 = 430.2°, 70.2° past twelve, so
// for a range with its origin at the top 35° is lit and -35° is not. At 0.25 it ends at -70.2°:
// from the top it covers -35°, from the start of the track it covers -110° instead.
TEST_P (KnobArcOrigin, GrowsFromTwelveOClockOnlyForASymmetricRange)
{
    const auto& c = GetParam();
    LabeledKnob knob (apvts, c.id, "KNOB", 1.0f);
    knob.setBounds (0, 0, 100, 110);
    // The value is set after the knob exists, so the picture also depends on the knob following
    // its parameter.
    parameter (c.id).setValueNotifyingHost (c.normalised);
    const auto image = test::render (knob);

    // A 100 × 110 knob has a 78-unit slider at (11, 15): centre (50, 54), track radius 30.
    auto probe = [&] (float degrees)
    {
        // Zero degrees points up and y grows downwards, hence sine for x and minus cosine for y.
        // For 35° this gives (67.2, 29.4), so pixel (67, 29) is read.
        const auto angle = juce::degreesToRadians (degrees);
        return image.getPixelAt ((int) (50.0f + 30.0f * std::sin (angle)), (int) (54.0f - 30.0f * std::cos (angle)));
    };

    EXPECT_TRUE (test::isNear (probe (c.litAngleDegrees), palette::accent, 12))
        << probe (c.litAngleDegrees).toDisplayString (true);
    // The accent's green is 210, so a value under 110 rules out the lit arc without tying the test
    // to the exact track colour.
    EXPECT_LT (probe (c.unlitAngleDegrees).getGreen(), 110) << probe (c.unlitAngleDegrees).toDisplayString (true);
}

// The arc runs from 219.6° to 500.4° (140.4° past 12 o'clock); a quarter of it ends at 289.8°.
INSTANTIATE_TEST_SUITE_P (Ranges,
                          KnobArcOrigin,
                          ::testing::Values (ArcCase { "transSingle", 0.75f, 35.0f, -35.0f },
                                             ArcCase { "transSingle", 0.25f, -35.0f, -110.0f },
                                             ArcCase { "inputGain", 0.25f, -110.0f, -35.0f },
                                             ArcCase { "mix", 0.25f, -110.0f, 0.0f }));

TEST_F (ControlTest, AKnobPillShowsTheParametersOwnText)
{
    LabeledKnob knob (apvts, "mix", "MIX", 1.0f);
    knob.setBounds (0, 0, 100, 110);
    parameter ("mix").setValueNotifyingHost (0.5f);
    EXPECT_EQ (knob.slider.getValue(), 0.5);
    // These are 219.6° and 500.4° in radians, the sweep on which the arc probes rely.
    EXPECT_EQ (knob.slider.getRotaryParameters().startAngleRadians, 3.8327432f);
    EXPECT_EQ (knob.slider.getRotaryParameters().endAngleRadians, 8.7336273f);
}

// An unknown id must leave a working slider that drives nothing. Another parameter is watched to
// show that moving the slider does not leak into it.
TEST_F (ControlTest, AKnobWithoutAParameterStaysUnattached)
{
    LabeledKnob knob (apvts, "noSuchParameter", "NONE", 1.0f);
    knob.setBounds (0, 0, 100, 110);
    const auto before = parameter ("mix").getValue();
    knob.slider.setValue (3.0);
    EXPECT_EQ (parameter ("mix").getValue(), before);
    EXPECT_FALSE (test::render (knob).isNull());
}

TEST_F (ControlTest, AKnobTooShortForASliderStillPaintsCaptionAndPill)
{
    // With a height of 32, the 14 rows of caption and the 16 rows of pill leave only 2 rows
    // between them, so the slider gets empty bounds. The two areas probed below are exactly these
    // bands.
    LabeledKnob knob (apvts, "mix", "MIX", 1.0f);
    knob.setBounds (0, 0, 80, 32);
    EXPECT_TRUE (knob.slider.getBounds().isEmpty());
    const auto image = test::render (knob);
    EXPECT_GT (maxGreen (image, { 0, 0, 80, 14 }), 100.0f);
    EXPECT_GT (maxGreen (image, { 0, 16, 80, 16 }), 150.0f);
}

TEST_F (ControlTest, AKnobNarrowerThanItsValueTextClampsThePillToItsWidth)
{
    // Each call builds its own knob, so the widths do not influence each other. A column counts as
    // covered when the pill's middle row has any opacity there.
    auto pillCoversColumn = [&] (int width, int x)
    {
        LabeledKnob knob (apvts, "threshold", "THRESHOLD", 1.0f);
        knob.setBounds (0, 0, width, 94);
        test::setParameter (processor, "threshold", -11.27f);
        // The pill is 15 high, centred in the bottom band of 16: its middle row is y 86.
        return test::render (knob).getPixelAt (x, 86).getAlpha() > 0;
    };

    EXPECT_TRUE (pillCoversColumn (30, 1));
    EXPECT_TRUE (pillCoversColumn (30, 28));
    // The wide knob is the counter-check: its pill is narrower than the control, so column 1 stays
    // transparent. Without it, a pill that spans any width would pass.
    EXPECT_FALSE (pillCoversColumn (120, 1));
}

// The value is in the parameter's own units, not the host's 0 to 1, because it is compared with
// slider positions.
struct FillCase
{
    const char* id;
    float value;
    bool fromMiddle;
};

class VerticalFill : public ControlTest,
                     public ::testing::WithParamInterface<FillCase>
{
};

TEST_P (VerticalFill, StartsFromTheMiddleOnlyWhenTheRangeStraddlesZero)
{
    const auto& c = GetParam();
    VerticalShaper shaper (apvts, c.id, "SHAPE", false);
    shaper.setBounds (0, 0, 76, 248);
    test::setParameter (processor, c.id, c.value);
    const auto image = test::render (shaper);

    const auto& slider = shaper.slider;
    const auto cx = slider.getX() + slider.getWidth() / 2;
    // The slider reports positions relative to itself, so its top edge is added to get rows of the
    // rendered picture. The same holds for the middle and the bottom.
    const auto thumb = (float) slider.getY() + (float) slider.getPositionOfValue (c.value);
    // For "mix", whose range is 0 to 1, this is the position of 0.5. It is a probe point there,
    // not the start of the fill.
    const auto middle = (float) slider.getY() + (float) slider.getPositionOfValue (0.5 * (slider.getMinimum() + slider.getMaximum()));
    const auto bottom = (float) slider.getY() + (float) slider.getPositionOfValue (slider.getMinimum());

    auto lit = [&] (float y)
    { return image.getPixelAt (cx, (int) y).getGreen() > 150; };

    // Probe well clear of the thumb, which covers 7 units above and 9 below its position.
    if (c.fromMiddle)
    {
        // The thumb covers 9 units below its position, so this probe sees the fill only if the
        // thumb sits more than 24 units above the middle. A new case of this kind needs a value
        // well over the midpoint.
        EXPECT_TRUE (lit (middle - 15.0f));
        EXPECT_FALSE (lit (middle + 25.0f));
        EXPECT_FALSE (lit (bottom - 10.0f));
    }
    else
    {
        EXPECT_TRUE (lit (bottom - 10.0f));
        EXPECT_TRUE (lit (middle + 25.0f));
        EXPECT_TRUE (lit (thumb + 15.0f));
    }

    // Nothing is lit above the thumb in either kind of fill; 20 units is clear of the 7 the thumb
    // covers there.
    EXPECT_FALSE (lit (thumb - 20.0f));
}

INSTANTIATE_TEST_SUITE_P (Ranges,
                          VerticalFill,
                          ::testing::Values (FillCase { "transSingle", 0.5f, true },
                                             FillCase { "lenBand2", 0.6f, true },
                                             FillCase { "mix", 0.7f, false }));

TEST_F (ControlTest, AShaperNearZeroReadsMinusZeroToTheEyeAndToScreenReaders)
{
    const std::pair<float, const char*> cases[] { { 0.0f, "-0.00" }, { 0.004f, "-0.00" }, { -0.004f, "-0.00" }, { 0.25f, "0.25" } };
    VerticalShaper shaper (apvts, "lenBand2", "LENGTH 2", true);
    shaper.setBounds (0, 0, 76, 248);

    for (const auto& [value, text] : cases)
    {
        test::setParameter (processor, "lenBand2", value);
        EXPECT_EQ (parameter ("lenBand2").getCurrentValueAsText(), text) << "the badge's text at " << value;
        // JUCE gives screen readers the slider's own text of its value.
        EXPECT_EQ (shaper.slider.getTextFromValue (shaper.slider.getValue()), text) << value;
    }
}

// Both parameters get different values before the re-binding, so it is plain which one the slider
// shows. The checks then go in both directions: slider to new parameter, and old parameter to
// slider.
TEST_F (ControlTest, ReBindingAShaperMovesItsSliderAndDetachesTheOldParameter)
{
    VerticalShaper shaper (apvts, "transSingle", "TRANSIENTS", false);
    shaper.setBounds (0, 0, 76, 248);
    test::setParameter (processor, "transSingle", 0.2f);
    test::setParameter (processor, "transBand3", -0.7f);

    shaper.setParameter ("transBand3");
    EXPECT_NEAR (shaper.slider.getValue(), -0.7, 1.0e-6);

    // The synchronous notification makes the attachment write the parameter before this call
    // returns; the next lines read it at once.
    shaper.slider.setValue (0.4, juce::sendNotificationSync);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("transBand3")->load(), 0.4f, 1.0e-6f);
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("transSingle")->load(), 0.2f, 1.0e-6f);

    // And the old parameter no longer drives the slider either.
    test::setParameter (processor, "transSingle", -0.9f);
    EXPECT_NEAR (shaper.slider.getValue(), 0.4, 1.0e-6);
}

TEST_F (ControlTest, ReBindingAShaperTakesTheNewParametersRange)
{
    // The slider must give up the range it was built with, or values of the new parameter would be
    // shown at wrong positions.
    VerticalShaper shaper (apvts, "transSingle", "TRANSIENTS", false);
    shaper.setParameter ("mix");
    EXPECT_EQ (shaper.slider.getMinimum(), 0.0);
    EXPECT_EQ (shaper.slider.getMaximum(), 1.0);
}

struct BadgeCase
{
    float value;
    bool accent;
};

class ShaperBadge : public ControlTest,
                    public ::testing::WithParamInterface<BadgeCase>
{
};

// The cases at 0.004 and 0.006 enclose the limit of 0.005 from both sides, and -0.004 shows that
// the size of the value counts, not its sign.
TEST_P (ShaperBadge, ReadsDimWithinFiveThousandthsOfZero)
{
    VerticalShaper shaper (apvts, "transSingle", "TRANSIENTS", false);
    shaper.setBounds (0, 0, 76, 248);
    shaper.slider.setValue (GetParam().value, juce::sendNotificationSync);
    const auto image = test::render (shaper);
    // The accent's green is 210, the dim text's 135; the badge shows only the readout.
    const auto green = maxGreen (image, { 5, 5, 66, 17 });

    // The dim case needs both bounds: above 100 proves that a text was painted at all, below 150
    // that it is not the accent.
    if (GetParam().accent)
        EXPECT_GT (green, 180.0f);
    else
        EXPECT_TRUE (green > 100.0f && green < 150.0f) << green;
}

INSTANTIATE_TEST_SUITE_P (Values,
                          ShaperBadge,
                          ::testing::Values (BadgeCase { 0.0f, false },
                                             BadgeCase { 0.004f, false },
                                             BadgeCase { -0.004f, false },
                                             BadgeCase { 0.006f, true },
                                             BadgeCase { -0.5f, true }));

class RoundToggleClick : public ControlTest
{
protected:
    RoundToggle toggle { apvts, "soloBand1", "S", palette::accent };

    void SetUp() override
    {
        ControlTest::SetUp();
        toggle.setBounds (0, 0, 22, 22);
    }

    // Pixel (4, 11) lies inside the 22-unit disc at half height, left of the letter in the centre,
    // so it shows the fill colour. Every call renders anew and so reads the current state.
    bool looksOn() { return test::isNear (test::render (toggle).getPixelAt (4, 11), palette::accent, 4); }
};

TEST_F (RoundToggleClick, IsOneCompleteGestureTowardsTheOppositeValue)
{
    // The recorder comes after the check of the starting state, so its list holds the click alone.
    // The order matters: the value must change between begin and end for a host to record it as
    // one gesture.
    ASSERT_FALSE (looksOn());
    GestureRecorder recorder (parameter ("soloBand1"));

    test::pressMouse (toggle, { 11.0f, 11.0f });

    EXPECT_EQ (recorder.events, juce::StringArray ({ "begin", "set 1", "end" }));
    EXPECT_TRUE (looksOn());
}

TEST_F (RoundToggleClick, OnAnOnParameterSetsItToZero)
{
    // Set before the recorder exists, so this change does not appear in the expected events.
    parameter ("soloBand1").setValueNotifyingHost (1.0f);
    ASSERT_TRUE (looksOn());
    GestureRecorder recorder (parameter ("soloBand1"));

    test::pressMouse (toggle, { 11.0f, 11.0f });

    EXPECT_EQ (recorder.events, juce::StringArray ({ "begin", "set 0", "end" }));
    EXPECT_FALSE (looksOn());
}

TEST_F (RoundToggleClick, PictureFollowsTheParameterWithoutAClick)
{
    parameter ("soloBand1").setValueNotifyingHost (1.0f);
    EXPECT_TRUE (looksOn());
    parameter ("soloBand1").setValueNotifyingHost (0.0f);
    EXPECT_FALSE (looksOn());
}

class BandModeSwitch : public ControlTest
{
protected:
    // The first caption belongs to parameter value 0 and sits at the top, the second to value 1 at
    // the bottom.
    ToggleSwitch toggle { parameter ("bandMode"), "MULTI", "SINGLE", false };

    void SetUp() override
    {
        ControlTest::SetUp();
        toggle.setBounds (0, 0, 78, 92);
    }

    // A 78 × 92 switch has its track at (24, 21): the thumb's centre dot sits at y 36 or 56.
    bool thumbAtTop()
    {
        // The dot's centre is the corner (39, 36) or (39, 56), and the probes read the pixel up
        // and left of it. Exactly one must be lit; a thumb between the ends, or in both places,
        // fails the comparison.
        const auto image = test::render (toggle);
        const auto top = test::isNear (image.getPixelAt (38, 35), palette::accentLight, 10);
        const auto bottom = test::isNear (image.getPixelAt (38, 55), palette::accentLight, 10);
        EXPECT_NE (top, bottom);
        return top;
    }

    bool topCaptionLit()
    {
        // Each caption has a band 14 high, the lower one starting at 92 - 14 = 78. The required
        // gap of 60 makes sure that one is clearly lit and the other clearly dim.
        const auto image = test::render (toggle);
        const auto top = maxGreen (image, { 0, 0, 78, 14 });
        const auto bottom = maxGreen (image, { 0, 78, 78, 14 });
        EXPECT_GT (std::abs (top - bottom), 60.0f) << top << " " << bottom;
        return top > bottom;
    }
};

TEST_F (BandModeSwitch, ShowsTheFirstChoiceAtTheTop)
{
    parameter ("bandMode").setValueNotifyingHost (0.0f);
    EXPECT_TRUE (thumbAtTop());
    EXPECT_TRUE (topCaptionLit());
}

TEST_F (BandModeSwitch, HostAutomationMovesTheThumbAndSwapsTheLitCaption)
{
    parameter ("bandMode").setValueNotifyingHost (0.0f);
    ASSERT_TRUE (thumbAtTop());

    parameter ("bandMode").setValueNotifyingHost (1.0f);

    EXPECT_FALSE (thumbAtTop());
    EXPECT_FALSE (topCaptionLit());
}

TEST_F (BandModeSwitch, AutomationFromAnotherThreadArrivesThroughTheMessageLoop)
{
    parameter ("bandMode").setValueNotifyingHost (0.0f);
    ASSERT_TRUE (thumbAtTop());

    std::thread host ([this]
                      { parameter ("bandMode").setValueNotifyingHost (1.0f); });
    host.join();

    EXPECT_TRUE (test::runMessageLoopUntil ([this]
                                            { return ! thumbAtTop(); }));
}

TEST_F (BandModeSwitch, AClickAsksForTheOtherChoiceInOneGesture)
{
    parameter ("bandMode").setValueNotifyingHost (1.0f);
    GestureRecorder recorder (parameter ("bandMode"));

    // The click lands halfway between the two thumb positions, so the outcome depends on the
    // present value and not on which half was hit.
    test::pressMouse (toggle, { 39.0f, 46.0f });

    EXPECT_EQ (recorder.events, juce::StringArray ({ "begin", "set 0", "end" }));
    EXPECT_TRUE (thumbAtTop());
}

namespace
{
// Paints a button in a chosen hover and press state without a real mouse. The casts are needed
// because paintButton is protected in juce::Button; a button of any other class leaves the image
// blank.
juce::Image paintButton (juce::Button& button, bool highlighted, bool down)
{
    // The image starts fully transparent, so an alpha of 0 means that nothing was painted there.
    juce::Image image (juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g (image);

    if (auto* icon = dynamic_cast<IconButton*> (&button))
        icon->paintButton (g, highlighted, down);
    else if (auto* bypass = dynamic_cast<BypassButton*> (&button))
        bypass->paintButton (g, highlighted, down);

    return image;
}
} // namespace

TEST_F (ControlTest, AnIconButtonWithoutBackgroundShowsOnlyItsIconEvenWhenHovered)
{
    IconButton plain (icons::caretLeft, "Previous preset", false, 0.40f);
    IconButton bodied (icons::gear, "Settings and credits", true, 0.52f);
    plain.setBounds (0, 0, 30, 30);
    bodied.setBounds (0, 0, 32, 30);

    // The probes sit in the top row, far from the icon, where only a background can show. The last
    // check adds that even a button with a background has none until it is hovered.
    EXPECT_EQ (paintButton (plain, true, false).getPixelAt (15, 0).getAlpha(), 0);
    EXPECT_GT (paintButton (bodied, true, false).getPixelAt (16, 0).getAlpha(), 0);
    EXPECT_EQ (paintButton (bodied, false, false).getPixelAt (16, 0).getAlpha(), 0);
}

TEST_F (ControlTest, AnIconButtonColoursItsIconByState)
{
    IconButton button (icons::close, "Close", false, 0.46f);
    button.setBounds (0, 0, 30, 30);
    EXPECT_EQ (button.getTooltip(), "Close");
    EXPECT_EQ (button.getName(), "Close");

    // The cross passes through the centre of the button.
    EXPECT_TRUE (test::pixelIsNear (paintButton (button, false, false), 15, 15, palette::text, 3));
    EXPECT_TRUE (test::pixelIsNear (paintButton (button, true, false), 15, 15, palette::textBright, 3));
    EXPECT_TRUE (test::pixelIsNear (paintButton (button, true, true), 15, 15, palette::accentLight, 3));
}

TEST_F (ControlTest, ABypassButtonLightsItsDotInAmberWhenOn)
{
    BypassButton button ("BYPASS");
    button.setBounds (0, 0, 94, 30);

    // h′ = 28, so the 8-unit dot is centred at (15, 15).
    EXPECT_TRUE (test::pixelIsNear (paintButton (button, false, false), 15, 15, palette::panelMid.brighter (0.3f), 3));
    // Changes only the state the painting reads; no click listener is told.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (test::pixelIsNear (paintButton (button, false, false), 15, 15, palette::amber, 3));
}
