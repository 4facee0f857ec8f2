#include "dsp/SampleDelay.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
std::vector<float> ramp (int length, float start)
{
    std::vector<float> values ((size_t) length);
    for (int i = 0; i < length; ++i)
        values[(size_t) i] = start + (float) i;
    return values;
}

// Pushing a block leaves the line exactly as delaying it would, also for blocks longer than the
// ring, so what comes out afterwards is the same.
TEST (SampleDelay, pushingABlockLeavesTheLineAsDelayingItWould)
{
    for (const int pushed : { 0, 1, 100, 240, 511, 1024, 5000 })
        for (const int delay : { 0, 1, 240, 244 })
        {
            belro::SampleDelay delayed, fed;
            for (auto* line : { &delayed, &fed })
            {
                line->prepare (1, 244);
                line->setDelay ((float) delay);
                auto warmUp = ramp (300, 1000.0f);
                line->process (0, warmUp.data(), (int) warmUp.size());
            }

            auto block = ramp (pushed, 1.0f);
            fed.push (0, block.data(), pushed);
            delayed.process (0, block.data(), pushed);

            auto fromDelayed = ramp (700, -700.0f);
            auto fromFed = fromDelayed;
            delayed.process (0, fromDelayed.data(), (int) fromDelayed.size());
            fed.process (0, fromFed.data(), (int) fromFed.size());
            EXPECT_EQ (fromFed, fromDelayed) << pushed << " pushed, delay " << delay;
        }
}

// Read back from the ring, a block gives what delaying it in place gives, and the line goes on as
// after process(); where the delayed samples do not lie in one piece, nothing is taken in.
TEST (SampleDelay, delayingInTheRingGivesWhatDelayingInPlaceGives)
{
    for (const int delay : { 0, 1, 240, 244 })
    {
        belro::SampleDelay inPlace, inRing;
        for (auto* line : { &inPlace, &inRing })
        {
            line->prepare (1, 244);
            line->setDelay ((float) delay);
        }

        juce::Random random (delay);
        int readInRing = 0, refused = 0;
        float next = 1.0f;
        for (int block = 0; block < 400; ++block)
        {
            const int length = block % 50 == 49 ? 700 + random.nextInt (600) : random.nextInt (300);
            auto expected = ramp (length, next);
            next += (float) length;
            const auto input = expected;
            inPlace.process (0, expected.data(), length);

            if (const float* delayed = inRing.delayInRing (0, input.data(), length))
            {
                EXPECT_EQ (std::vector<float> (delayed, delayed + length), expected) << "block " << block << ", delay " << delay;
                ++readInRing;
            }
            else
            {
                auto fallback = input;
                inRing.process (0, fallback.data(), length);
                EXPECT_EQ (fallback, expected) << "block " << block << ", delay " << delay;
                ++refused;
            }
        }

        EXPECT_GT (readInRing, 300) << delay;
        EXPECT_GT (refused, 0) << delay;
    }
}
// Written straight into the slots the ring hands out, a block gives what delaying it in place
// gives, with or without its delayed samples read back, and the line goes on as after process();
// where the slots or the delayed samples do not lie in one piece, none are handed out.
TEST (SampleDelay, writingIntoTheRingsSlotsGivesWhatDelayingInPlaceGives)
{
    for (const bool readBack : { false, true })
        for (const int delay : { 0, 1, 240, 244 })
        {
            belro::SampleDelay inPlace, inSlots;
            for (auto* line : { &inPlace, &inSlots })
            {
                line->prepare (1, 244);
                line->setDelay ((float) delay);
            }

            juce::Random random (delay);
            int written = 0, refused = 0;
            float next = 1.0f;
            for (int block = 0; block < 400; ++block)
            {
                const int length = block % 50 == 49 ? 700 + random.nextInt (600) : 1 + random.nextInt (300);
                auto expected = ramp (length, next);
                next += (float) length;
                const auto input = expected;
                inPlace.process (0, expected.data(), length);

                const float* delayed = nullptr;
                if (float* slots = inSlots.slotsInRing (0, length, readBack ? &delayed : nullptr))
                {
                    std::copy (input.begin(), input.end(), slots);
                    inSlots.advance (0, length);
                    if (readBack)
                        EXPECT_EQ (std::vector<float> (delayed, delayed + length), expected) << "block " << block << ", delay " << delay;
                    ++written;
                }
                else
                {
                    auto fallback = input;
                    inSlots.process (0, fallback.data(), length);
                    EXPECT_EQ (fallback, expected) << "block " << block << ", delay " << delay;
                    ++refused;
                }
            }

            auto fromInPlace = ramp (700, -700.0f);
            auto fromSlots = fromInPlace;
            inPlace.process (0, fromInPlace.data(), (int) fromInPlace.size());
            inSlots.process (0, fromSlots.data(), (int) fromSlots.size());
            EXPECT_EQ (fromSlots, fromInPlace) << "delay " << delay;
            EXPECT_GT (written, 250) << delay;
            EXPECT_GT (refused, 0) << delay;
        }
}
// Processing within a level gives what process() gives, and says within exactly where it measures
// the block and no sample it gives out lies beyond the level (a NaN counting as within); the
// short blocks in one piece are measured.
TEST (SampleDelay, processingWithinALevelGivesWhatProcessGivesAndTellsTrulyWhetherItIsWithin)
{
    for (const int delay : { 0, 1, 240, 244 })
        for (const float level : { 0.0f, 0.5f, 2.0f })
        {
            belro::SampleDelay plain, measured;
            for (auto* line : { &plain, &measured })
            {
                line->prepare (2, 244);
                line->setDelay ((float) delay);
            }

            juce::Random random (delay);
            int within = 0;
            for (int block = 0; block < 400; ++block)
            {
                const int length = block % 50 == 49 ? 700 + random.nextInt (600) : 1 + random.nextInt (64);
                const int channel = block % 2;
                std::vector<float> expected ((size_t) length);
                for (auto& x : expected)
                    x = random.nextInt (40) == 0 ? std::numeric_limits<float>::quiet_NaN() : (block % 3 == 0 ? 1.0f : 0.4f) * (2.0f * random.nextFloat() - 1.0f);
                auto samples = expected;
                // The blocks it measures: no longer than the delay, in one piece in the ring.
                const float* delayed = nullptr;
                const bool measurable = length <= delay && measured.slotsInRing (channel, length, &delayed) != nullptr;
                plain.process (channel, expected.data(), length);
                const bool isWithin = measured.processWithin (channel, samples.data(), length, level);

                EXPECT_EQ (std::memcmp (samples.data(), expected.data(), sizeof (float) * (size_t) length), 0) << "block " << block << ", delay " << delay;
                const bool anyBeyond = std::any_of (expected.begin(), expected.end(), [level] (float x)
                                                    { return std::abs (x) > level; });
                EXPECT_EQ (isWithin, measurable && ! anyBeyond) << "block " << block << ", delay " << delay << ", level " << level;
                if (isWithin)
                    ++within;
            }

            if (delay >= 240 && level >= 0.5f)
                EXPECT_GT (within, 50) << delay << ", level " << level;
        }
}

// A sample beyond the level counts wherever it lies, before or after a NaN in the block.
TEST (SampleDelay, processingWithinALevelFindsASampleBeyondItBesideANaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int length = 1; length <= 16; ++length)
        for (int beyondAt = -1; beyondAt < length; ++beyondAt)
            for (int nanAt = -1; nanAt < length; ++nanAt)
            {
                if (nanAt >= 0 && nanAt == beyondAt)
                    continue;

                std::vector<float> block ((size_t) length, -0.1f);
                if (beyondAt >= 0)
                    block[(size_t) beyondAt] = -0.9f;
                if (nanAt >= 0)
                    block[(size_t) nanAt] = nan;

                // The block goes in, then comes out as the next one goes in.
                belro::SampleDelay line;
                line.prepare (1, 16);
                line.setDelay ((float) length);
                auto first = block;
                EXPECT_TRUE (line.processWithin (0, first.data(), length, 0.5f));
                std::vector<float> next ((size_t) length, 0.0f);
                EXPECT_EQ (line.processWithin (0, next.data(), length, 0.5f), beyondAt < 0) << length << " " << beyondAt << " " << nanAt;
            }
}
} // namespace
