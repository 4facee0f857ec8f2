/*
 * Drives a LevelMeter by hand and checks how its dB readings move, which segments it draws and
 * which area it repaints. A tick writes a linear gain into the shared atomic and runs the timer
 * callback, so a test counts callbacks instead of waiting for time to pass. The first tests read
 * the level and peak getters. The later ones lay the meter out at 66 by 248 and check sampled
 * pixels or recorded repaints.
 */
#include "GuiTestSupport.h"
#include "gui/LevelMeter.h"
#include "gui/Palette.h"

#include <limits>

using namespace belro;

namespace
{
float toDb (float gain)
{
    return 20.0f * std::log10 (gain);
}

float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}
} // namespace

class MeterTest : public ::testing::Test
{
protected:
    // The meter polls this object, so it is declared first and destroyed after the meter.
    std::atomic<float> peak { 0.0f };
    LevelMeter meter { peak, true };

    // With the timer running, the message loop could add a tick that the counts in the tests do
    // not expect.
    void SetUp() override { meter.stopTimer(); }

    void tick (float value, int times = 1)
    {
        peak.store (value);
        for (int i = 0; i < times; ++i)
            meter.timerCallback();
    }
};

TEST_F (MeterTest, StartsAtTheFloor)
{
    EXPECT_EQ (meter.getLevelDb(), -60.0f);
    EXPECT_EQ (meter.getPeakDb(), -60.0f);
}

TEST_F (MeterTest, PollsEvery33Milliseconds)
{
    LevelMeter running (peak, false);
    EXPECT_TRUE (running.isTimerRunning());
    EXPECT_EQ (running.getTimerInterval(), 33);
}

TEST_F (MeterTest, RisesInstantly)
{
    tick (0.5f);
    EXPECT_NEAR (meter.getLevelDb(), toDb (0.5f), 1.0e-4f);
    EXPECT_NEAR (meter.getPeakDb(), toDb (0.5f), 1.0e-4f);
}

TEST_F (MeterTest, FallsAQuarterOfTheRemainingDistancePerTick)
{
    tick (0.5f);
    auto expected = toDb (0.5f);

    for (int i = 0; i < 5; ++i)
    {
        tick (fromDb (-30.0f));
        // The first step from -6.02 dB towards -30 dB gives -6.02 - 23.98 * 0.25 = -12.02 dB, the
        // next one -16.51 dB.
        expected += (-30.0f - expected) * 0.25f;
        EXPECT_NEAR (meter.getLevelDb(), expected, 1.0e-3f) << "tick " << i;
    }
}

TEST_F (MeterTest, InSilenceApproachesTheFloorWithoutReachingIt)
{
    tick (1.0f);
    // Each tick leaves 0.75 of the distance, so after 40 ticks the gap of 60 dB is 60 * 0.75^40,
    // about 0.0006 dB.
    tick (0.0f, 40);
    EXPECT_GT (meter.getLevelDb(), -60.0f);
    EXPECT_LT (meter.getLevelDb(), -59.99f);
}

TEST_F (MeterTest, HoldsThePeakFor22TicksThenDrops1Point1DbPerTick)
{
    tick (fromDb (-6.0f));
    // 21 silent ticks still fall within the hold; the 22nd makes the first drop.
    tick (0.0f, 21);
    EXPECT_NEAR (meter.getPeakDb(), -6.0f, 1.0e-4f);

    tick (0.0f);
    EXPECT_NEAR (meter.getPeakDb(), -7.1f, 1.0e-4f);
    tick (0.0f);
    EXPECT_NEAR (meter.getPeakDb(), -8.2f, 1.0e-4f);
}

TEST_F (MeterTest, APeakStopsFallingAtTheFloor)
{
    tick (fromDb (-6.0f));
    // Drops start at the 22nd silent tick, so 82 ticks ask for 61 drops, or 67.1 dB, more than the
    // 54 dB down to the floor.
    tick (0.0f, 22 + 60);
    EXPECT_EQ (meter.getPeakDb(), -60.0f);
}

TEST_F (MeterTest, ANewPeakRestartsTheHold)
{
    tick (fromDb (-6.0f));
    tick (0.0f, 23);
    ASSERT_NEAR (meter.getPeakDb(), -8.2f, 1.0e-4f);

    // -10 dB lies below the held -8.2 dB, so it is no new peak and the fall goes on by another 1.1
    // dB.
    tick (fromDb (-10.0f));
    EXPECT_NEAR (meter.getPeakDb(), -8.2f - 1.1f, 1.0e-4f);

    tick (fromDb (-3.0f));
    tick (0.0f, 21);
    EXPECT_NEAR (meter.getPeakDb(), -3.0f, 1.0e-4f);
}

class UnreadableValue : public MeterTest,
                        public ::testing::WithParamInterface<float>
{
};

TEST_P (UnreadableValue, ReadsAsMinus60Db)
{
    tick (fromDb (-12.0f));
    tick (GetParam());
    // An unreadable value pulls like silence: a quarter of the 48 dB from -12 to -60 gives -24 dB.
    EXPECT_NEAR (meter.getLevelDb(), -12.0f + (-60.0f + 12.0f) * 0.25f, 1.0e-3f);

    LevelMeter fresh (peak, true);
    fresh.stopTimer();
    peak.store (GetParam());
    fresh.timerCallback();
    EXPECT_EQ (fresh.getLevelDb(), -60.0f);
    EXPECT_EQ (fresh.getPeakDb(), -60.0f);
}

INSTANTIATE_TEST_SUITE_P (Values,
                          UnreadableValue,
                          ::testing::Values (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -0.5f, 0.0f));

TEST_F (MeterTest, AfterANonFinitePeakTheMeterFollowsTheSignalAgain)
{
    for (const float odd : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        tick (fromDb (-6.0f));
        tick (odd);
        // The odd value counts as one more silent tick, so 61 ticks after -6 dB the peak has
        // dropped 40 times, to about -50 dB. A NaN or infinity kept in the meter's state would
        // never decay.
        tick (0.0f, 60);
        EXPECT_LT (meter.getLevelDb(), -50.0f);
        EXPECT_LT (meter.getPeakDb(), -30.0f);

        tick (fromDb (-20.0f));
        EXPECT_NEAR (meter.getLevelDb(), -20.0f, 1.0e-3f);
        EXPECT_NEAR (meter.getPeakDb(), -20.0f, 1.0e-3f);
    }
}

namespace
{
struct SegmentProbe
{
    juce::Image image;
    float bx, pitch, y0, sh;

    // The colour at the middle of segment i's column and height.
    juce::Colour at (int i) const
    {
        // Segments count from the bottom: at height 248, segment 0 is read at y 240 and segment 27
        // at y 7.
        const auto y = y0 - (float) (i + 1) * pitch + 0.9f + sh * 0.5f;
        return image.getPixelAt ((int) (bx + 3.5f + 10.0f), (int) y);
    }
};

SegmentProbe renderMeter (LevelMeter& meter, bool isInput)
{
    meter.setBounds (0, 0, 66, 248);
    // These numbers must match the meter's own layout. At height 248 the pitch is 241 / 28, about
    // 8.6 pixels.
    const auto u = 248.0f - 7.0f;
    return { test::render (meter), isInput ? 27.0f : 1.0f, u / 28.0f, u + 3.5f, u / 28.0f - 1.8f };
}
} // namespace

TEST_F (MeterTest, ANeverFedMeterShowsNoLitSegment)
{
    const auto probe = renderMeter (meter, true);
    for (int i = 0; i < 28; ++i)
        EXPECT_LT (probe.at (i).getGreen(), 40) << "segment " << i;
}

TEST_F (MeterTest, AFullScalePeakLightsEverySegmentInItsZoneColour)
{
    tick (1.0f);
    const auto probe = renderMeter (meter, true);

    for (int i = 0; i < 28; ++i)
    {
        // Segments 0 to 22 are expected in the accent colour, 23 to 26 in amber and 27 in red; the
        // last one is only checked for brightness.
        const auto zone = i == 27 ? palette::red : (i >= 23 ? palette::amber : palette::accent);
        // The middle of a lit segment sits halfway along its bright-to-dark gradient.
        const auto middle = zone.brighter (0.35f).interpolatedWith (zone.darker (0.25f), 0.5f);
        const auto colour = probe.at (i);
        if (i < 27)
            EXPECT_TRUE (test::isNear (colour, middle, 40)) << "segment " << i << " " << colour.toDisplayString (true);
        EXPECT_GT (colour.getRed() + colour.getGreen() + colour.getBlue(), 250) << "segment " << i;
    }
}

TEST_F (MeterTest, LightsSegmentsUpToTheLevel)
{
    tick (fromDb (-30.0f));
    const auto probe = renderMeter (meter, true);

    // -30 dB lights 14 of the 28 segments.
    EXPECT_GT (probe.at (13).getGreen(), 120);
    EXPECT_LT (probe.at (14).getGreen(), 40);
}

TEST_F (MeterTest, DrawsThePeakMarkerInRedNearFullScale)
{
    tick (1.0f);
    meter.setBounds (0, 0, 66, 248);
    const auto image = test::render (meter);
    // The marker sits at the top, y 3.5 to 5.5, across the segment column.
    EXPECT_TRUE (test::pixelIsNear (image, 40, 4, palette::red, 10));
}

TEST_F (MeterTest, RepaintsOnlyItsSegmentColumnAndOnlyWhenTheSegmentsOrTheMarkerChange)
{
    meter.setBounds (0, 0, 66, 248);
    meter.setVisible (true);
    // setCachedComponentImage takes ownership of the recorder, so the raw new needs no delete.
    auto* recorder = new test::RepaintRecorder();
    meter.setCachedComponentImage (recorder);
    recorder->clear();

    tick (fromDb (-30.0f));
    ASSERT_FALSE (recorder->areas.isEmpty());
    const auto column = recorder->areas.getBounds();
    // The column holds the segments and the glow, but not the scale on the input meter's left.
    EXPECT_GE (column.getX(), 26);
    EXPECT_LE (column.getRight(), 66);
    EXPECT_EQ (column.getHeight(), 248);
    EXPECT_EQ (recorder->wholeRepaints, 0);

    // Held at the same peak, the level and the marker stay put: nothing to repaint.
    recorder->areas.clear();
    tick (fromDb (-30.0f), 5);
    EXPECT_TRUE (recorder->areas.isEmpty());

    // A louder peak lights more segments.
    tick (fromDb (-6.0f));
    EXPECT_EQ (recorder->areas.getBounds(), column);

    // Silence: the level falls a segment at a time and, after the hold, the marker too.
    recorder->areas.clear();
    // One silent tick takes the level from -6 to -19.5 dB, enough to change the lit segments while
    // the peak is still held.
    tick (0.0f);
    EXPECT_FALSE (recorder->areas.isEmpty());
}
