/*
 * Checks a gain computer that raises or lowers the attacks and decays of a detector signal.
 * Followers turn samples into envelopes, the shaper compares the envelopes, and a short ramp leads
 * to one gain per sample. The gains can be had sample by sample, by block, for several shapers
 * together or applied to the channels in the same loop. The tests run these routes from copies of
 * one prepared state and compare them, because envelopes and ramp carry over from call to call. A
 * shaper has to be prepared before it processes, and copied before its first sample.
 */
#include "dsp/OutputStage.h"
#include "dsp/TransientShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using belro::EnvelopeFollower;
using belro::TransientShaper;

namespace
{
// One row gives the times of a follower and the coefficients they lead to. The values follow exp
// (-1 / (rate · time in seconds)): 0.1 ms at 48 kHz is 4.8 samples, and exp (-1 / 4.8) = 0.811936.
struct CoefficientCase
{
    double sampleRate;
    float attackMs, releaseMs;
    float attack, release;
};

// Single-precision reference values of the four followers' coefficients.
const CoefficientCase coefficientCases[] {
    { 44100.0, 0.1f, 110.0f, 0.797114f, 0.999794f },
    { 44100.0, 75.0f, 13.0f, 0.999698f, 0.998257f },
    { 44100.0, 0.1f, 60.0f, 0.797114f, 0.999622f },
    { 44100.0, 0.1f, 450.0f, 0.797114f, 0.999950f },
    { 48000.0, 0.1f, 110.0f, 0.811936f, 0.999811f },
    { 48000.0, 75.0f, 13.0f, 0.999722f, 0.998399f },
    { 48000.0, 0.1f, 60.0f, 0.811936f, 0.999653f },
    { 48000.0, 0.1f, 450.0f, 0.811936f, 0.999954f },
};

TEST (EnvelopeFollower, coefficientsMatchTheirTimeConstants)
{
    for (const auto& c : coefficientCases)
    {
        EnvelopeFollower follower;
        // A non-zero envelope beforehand gives the last check its meaning: prepare must clear the
        // state as well as set the coefficients.
        follower.envelope = 0.5f;
        follower.prepare (c.sampleRate, c.attackMs, c.releaseMs);
        EXPECT_NEAR (follower.attackCoeff, c.attack, 1.0e-6f) << c.sampleRate << " " << c.attackMs;
        EXPECT_NEAR (follower.releaseCoeff, c.release, 1.0e-6f) << c.sampleRate << " " << c.releaseMs;
        EXPECT_EQ (follower.envelope, 0.0f);
    }
}

TEST (EnvelopeFollower, aZeroTimeGivesAZeroCoefficient)
{
    EnvelopeFollower follower;
    // At 0 ms the exponent would divide by zero, so the coefficient is expected to be exactly 0,
    // and the envelope then takes over a rising input whole: 0.3 in, 0.3 out.
    follower.prepare (48000.0, 0.0f, 10.0f);
    EXPECT_EQ (follower.attackCoeff, 0.0f);
    EXPECT_EQ (follower.process (0.3f), 0.3f);
}

// Gives a shaper at rest with its amounts set. It is returned by value, so a test can copy it and
// start several runs from one state.
TransientShaper preparedShaper (double sampleRate, float transientAmount, float lengthAmount)
{
    TransientShaper shaper;
    shaper.prepare (sampleRate);
    shaper.transientAmount = transientAmount;
    shaper.lengthAmount = lengthAmount;
    return shaper;
}

TEST (TransientShaper, aFullScaleClickMovesTheGainAQuarterOfTheWayToTheLimit)
{
    // With the length amount at 0 only the attack moves the gain. On the click the fast envelope
    // rises to 1 - 0.811936 = 0.188 and the slow one to 1 - 0.999722 = 0.000278, a ratio of about
    // 676.
    auto shaper = preparedShaper (48000.0, 1.0f, 0.0f);
    // The silent lead-in must hold the gain at 1, so the ramp starts from there: the first of 4
    // steps towards 10 gives 1 + 9 / 4 = 3.25.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (shaper.processSample (0.0f), 1.0f);

    // transientDb is about 56.6 dB, far beyond the +20 dB limit: target 10, ramp of 4 samples.
    EXPECT_NEAR (shaper.processSample (1.0f), 3.25f, 1.0e-5f);
}

TEST (TransientShaper, withoutARampTheGainFollowsTheTargetAtOnce)
{
    // The ramp that takes 4 samples at 48 kHz has no whole sample left at 8 kHz, so the first gain
    // is already the target.
    auto shaper = preparedShaper (8000.0, 1.0f, 0.0f);
    EXPECT_NEAR (shaper.processSample (1.0f), 10.0f, 1.0e-5f);
}

TEST (TransientShaper, silenceGivesExactlyUnityWhateverTheAmounts)
{
    // The signs are mixed so that a stray difference between the envelopes cannot be hidden by the
    // two amounts cancelling each other.
    const std::pair<float, float> amounts[] { { 1.0f, 1.0f }, { -1.0f, -1.0f }, { 1.0f, -1.0f }, { 0.3f, 0.7f } };
    for (auto [transient, length] : amounts)
    {
        auto shaper = preparedShaper (44100.0, transient, length);
        for (int i = 0; i < 44100; ++i)
            ASSERT_EQ (shaper.processSample (0.0f), 1.0f) << transient << " " << length;
    }
}

TEST (TransientShaper, zeroAmountsGiveExactlyUnityForAnyInput)
{
    auto shaper = preparedShaper (48000.0, 0.0f, 0.0f);
    juce::Random random (3);
    for (int i = 0; i < 48000; ++i)
    {
        // Bursts of 50 samples in 4800 are up to 20 times louder than the noise between them,
        // which keeps the envelopes apart; amounts of 0 must still give exactly 1.
        const float x = (i % 4800 < 50 ? 1.0f : 0.05f) * (2.0f * random.nextFloat() - 1.0f);
        ASSERT_EQ (shaper.processSample (x), 1.0f);
    }
}

TEST (TransientShaper, negativeLengthLowersTheDecayButNeverBelowMinusTwentyDecibels)
{
    auto shaper = preparedShaper (48000.0, 0.0f, -1.0f);
    float lowest = 1.0f;
    float gainAfterHalfASecond = 1.0f;
    for (int i = 0; i < 96000; ++i)
    {
        const float t = (float) i / 48000.0f;
        // The note falls as exp (-6t): after half a second it is down to 0.05, while an envelope
        // released over 450 ms is still near exp (-0.5 / 0.45) = 0.33. A negative length turns
        // that gap into attenuation.
        const float note = std::exp (-6.0f * t) * std::sin (juce::MathConstants<float>::twoPi * 110.0f * t);
        const float g = shaper.processSample (note);
        lowest = std::min (lowest, g);
        if (i == 24000)
            gainAfterHalfASecond = g;
    }

    EXPECT_LT (gainAfterHalfASecond, 0.5f);
    // The limit of -20 dB is a gain of 0.1, and the factor allows for rounding in the last bits.
    // The next check makes sure the limit was reached, since a gain that stayed well above it
    // would pass this one.
    EXPECT_GE (lowest, 0.1f * (1.0f - 1.0e-6f));
    EXPECT_NEAR (lowest, 0.1f, 1.0e-3f);
}

TEST (TransientShaper, aBlockGivesTheSameGainsAsSampleBySample)
{
    auto bySample = preparedShaper (44100.0, 0.8f, -0.6f);
    // Copied before any sample has run, so both start from the same envelopes and ramp.
    auto byBlock = bySample;
    juce::Random random (11);
    std::vector<float> input (5000), gains (5000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = (i % 1200 < 30 ? 0.9f : 0.02f) * (2.0f * random.nextFloat() - 1.0f);

    // The uneven split, 700 and 4300 samples, makes the second call go on from the state the first
    // one left behind.
    byBlock.process (input.data(), gains.data(), 700);
    byBlock.process (input.data() + 700, gains.data() + 700, (int) input.size() - 700);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ (bySample.processSample (input[i]), gains[i]) << i;
}

// Applying the gains in the shaper's loop, with the shelves or without, leaves every channel as
// the separate passes leave it, bit for bit, for mono and stereo and blocks of any length; also
// with both amounts at 0, where the gains rest at 1 once the ramp has run out, and when the amounts
// leave 0 again after a while there, which finds the followers where the separate passes left them.
// Written to destinations of their own, the results are the same and the channels stay as they are.
TEST (TransientShaper, applyingTheGainsInItsLoopEqualsTheSeparatePasses)
{
    struct Amounts
    {
        float transient, length;
    };
    struct Schedule
    {
        const char* name;
        // The amounts for a block, in turn, four blocks each.
        std::vector<Amounts> amounts;
    };
    const Schedule schedules[] {
        { "shaping", { { 0.9f, -0.7f } } },
        { "neutral", { { 0.0f, 0.0f } } },
        { "neutral in between", { { 0.0f, 0.0f }, { 0.9f, -0.7f }, { 0.0f, 0.0f }, { 0.0f, 0.3f }, { 0.0f, 0.0f }, { -0.4f, 0.0f } } },
    };

    for (const auto& schedule : schedules)
        for (const int numChannels : { 1, 2 })
            for (const bool withShelves : { false, true })
                for (const bool toDestinations : { false, true })
                {
                    // These amounts are overwritten before the first block; what counts is that
                    // both shapers begin as copies.
                    auto inLoop = preparedShaper (48000.0, 0.9f, -0.7f);
                    auto separate = inLoop;
                    belro::ToneShelves shelvesInLoop, shelvesSeparate;
                    // Each route has shelves of its own with the same settings, so neither run can
                    // disturb the other.
                    shelvesInLoop.prepare ({ 48000.0, 2048, (juce::uint32) numChannels });
                    shelvesInLoop.update (70.0f, 35.0f);
                    shelvesSeparate.prepare ({ 48000.0, 2048, (juce::uint32) numChannels });
                    shelvesSeparate.update (70.0f, 35.0f);

                    // The seed leaves out toDestinations, so writing to destinations is tried on
                    // the same noise as working in place.
                    juce::Random random (numChannels + (withShelves ? 10 : 0));
                    int unityBlocks = 0;
                    for (int block = 0; block < 60; ++block)
                    {
                        // Each entry holds for four blocks: with six entries, blocks 0 to 3 take
                        // the first, 4 to 7 the second, and block 24 starts over.
                        const auto amounts = schedule.amounts[(size_t) (block / 4) % schedule.amounts.size()];
                        for (auto* shaper : { &inLoop, &separate })
                        {
                            shaper->transientAmount = amounts.transient;
                            shaper->lengthAmount = amounts.length;
                        }
                        const int length = 1 + random.nextInt (block % 3 == 0 ? 600 : 40);
                        juce::AudioBuffer<float> a (numChannels, length);
                        for (int ch = 0; ch < numChannels; ++ch)
                            for (int i = 0; i < length; ++i)
                                a.setSample (ch, i, (i % 300 < 10 ? 0.9f : 0.05f) * (2.0f * random.nextFloat() - 1.0f));
                        // The separate passes need the samples as they were, so the copies are
                        // taken before processAndApply can overwrite a.
                        juce::AudioBuffer<float> b (a);
                        const juce::AudioBuffer<float> input (a);
                        juce::AudioBuffer<float> destinations (numChannels, length);
                        destinations.clear();
                        // The detector is a buffer of its own, because channel 0 may be
                        // overwritten in place and the separate pass has to read the same detector
                        // afterwards.
                        std::vector<float> detector ((size_t) length), gainsA ((size_t) length), gainsB ((size_t) length);
                        for (int i = 0; i < length; ++i)
                            detector[(size_t) i] = a.getSample (0, i);

                        // Null shelves leave the filtering out, and null destinations write the
                        // result back into a. A return value of true claims that the gains of the
                        // block are 1.
                        const bool unity = inLoop.processAndApply (detector.data(), gainsA.data(), length, a.getArrayOfWritePointers(), numChannels, withShelves ? &shelvesInLoop : nullptr, toDestinations ? destinations.getArrayOfWritePointers() : nullptr);
                        if (toDestinations)
                        {
                            for (int ch = 0; ch < numChannels; ++ch)
                                ASSERT_EQ (std::memcmp (a.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * (size_t) length), 0) << schedule.name << ", block " << block << ", channel " << ch;
                            // Moving the destinations into a lets the comparison below serve both
                            // cases.
                            a.makeCopyOf (destinations);
                        }
                        if (unity)
                        {
                            EXPECT_TRUE (std::all_of (gainsA.begin(), gainsA.end(), [] (float g)
                                                      { return g == 1.0f; }))
                                << schedule.name << ", block " << block;
                            // In the schedule with neutral stretches, 8 of the 15 groups of four
                            // blocks have both amounts at 0, so 32 blocks can count here, and more
                            // than 10 have to.
                            ++unityBlocks;
                        }

                        // Runs for each block, unity or not, so these followers and this ramp see
                        // the same history as those of inLoop.
                        separate.process (detector.data(), gainsB.data(), length);
                        // Gains come first and shelves second, which is the order the combined
                        // loop has to reproduce.
                        for (int ch = 0; ch < numChannels; ++ch)
                            for (int i = 0; i < length; ++i)
                                b.getWritePointer (ch)[i] *= gainsB[(size_t) i];
                        if (withShelves)
                            shelvesSeparate.process (b);

                        // Comparing the vectors compares values; the memcmp below is stricter and
                        // also tells 0 from -0.
                        ASSERT_EQ (gainsA, gainsB) << schedule.name << ", block " << block;
                        for (int ch = 0; ch < numChannels; ++ch)
                            ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) length), 0)
                                << schedule.name << ", " << numChannels << " channels, shelves " << withShelves << ", to destinations " << toDestinations << ", block " << block << ", channel " << ch;
                    }

                    // Once the ramp has run out at 0 amounts, the gains are known to be 1.
                    if (schedule.amounts.front().transient == 0.0f)
                        EXPECT_GT (unityBlocks, 10) << schedule.name;
                }
}

// Shapers processed together share their loops and the blocks are cut into chunks internally:
// each shaper must give exactly the gains it gives alone on the same blocks, and those may differ
// from sample-by-sample processing only in the last bits of the vectorised gain law.
TEST (TransientShaper, shapersProcessedTogetherEachGiveTheirOwnGains)
{
    // Each row is a transient and a length amount. The rows differ, so gains computed with another
    // shaper's amounts would not match.
    const float amounts[3][2] { { 0.8f, -0.6f }, { -0.5f, 0.9f }, { 1.0f, 1.0f } };
    constexpr int length = 3000;
    for (int count = 1; count <= 3; ++count)
        for (int blockSize : { 1, 17, 32, 63, 64, 65, 200, 512 })
        {
            TransientShaper together[3], alone[3], bySample[3];
            // Every array exists, so pointers to the unused ones are valid too.
            std::vector<float> inputs[3] { std::vector<float> (length), std::vector<float> (length), std::vector<float> (length) };
            juce::Random random (count * 100 + blockSize);
            for (int k = 0; k < count; ++k)
            {
                together[k] = preparedShaper (48000.0, amounts[k][0], amounts[k][1]);
                alone[k] = bySample[k] = together[k];
                // The bursts come 700, 800 or 900 samples apart depending on k, so the shapers
                // meet their attacks at different times.
                for (size_t i = 0; i < inputs[k].size(); ++i)
                    inputs[k][i] = ((int) i % (700 + 100 * k) < 40 ? 0.9f : 0.03f) * (2.0f * random.nextFloat() - 1.0f);
            }

            std::vector<float> gains[3], gainsAlone (length);
            for (auto& g : gains)
                g.resize (length);

            for (int start = 0; start < length; start += blockSize)
            {
                // The last block is cut short where the size does not divide 3000: blocks of 512
                // end with one of 440.
                const int n = std::min (blockSize, length - start);
                TransientShaper* shapers[3] { &together[0], &together[1], &together[2] };
                const float* detectors[3] { inputs[0].data() + start, inputs[1].data() + start, inputs[2].data() + start };
                float* out[3] { gains[0].data() + start, gains[1].data() + start, gains[2].data() + start };
                TransientShaper::processTogether (shapers, detectors, out, count, n);
            }

            for (int k = 0; k < count; ++k)
            {
                // The input is cut exactly as it was above, so the exact comparison sets like
                // against like.
                for (int start = 0; start < length; start += blockSize)
                    alone[k].process (inputs[k].data() + start, gainsAlone.data() + start, std::min (blockSize, length - start));

                for (size_t i = 0; i < length; ++i)
                {
                    ASSERT_EQ (gainsAlone[i], gains[k][i]) << count << " shapers, blocks of " << blockSize << ", shaper " << k << ", sample " << i;
                    const float expected = bySample[k].processSample (inputs[k][i]);
                    // The tolerance is relative: a gain of 0.1 may be off by 1.0e-6 and one of 10
                    // by 1.0e-4.
                    ASSERT_NEAR (gains[k][i], expected, 1.0e-5f * expected) << count << " shapers, blocks of " << blockSize << ", shaper " << k << ", sample " << i;
                }
            }
        }
}

TEST (TransientShaper, resetReturnsToSilenceState)
{
    auto shaper = preparedShaper (48000.0, 1.0f, 1.0f);
    for (int i = 0; i < 100; ++i)
        shaper.processSample (0.8f);
    shaper.reset();
    EXPECT_EQ (shaper.transientFast.envelope, 0.0f);
    EXPECT_EQ (shaper.sustainLong.envelope, 0.0f);
    // Silence straight after reset must neither move the gain nor start a ramp, so isSmoothing is
    // asked after this sample.
    EXPECT_EQ (shaper.processSample (0.0f), 1.0f);
    EXPECT_FALSE (shaper.shaperGain.isSmoothing());
}
} // namespace
