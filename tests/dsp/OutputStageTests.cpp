#include "DrumMaterial.h"
#include "common/Decibels.h"
#include "dsp/OutputStage.h"
#include "dsp/ShelvesRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

using belro::OutputStage;

namespace
{
juce::dsp::ProcessSpec specFor (double sampleRate, int channels = 2, int block = 512)
{
    return { sampleRate, (juce::uint32) block, (juce::uint32) channels };
}

/** An impulse of the given height after silence, run through the stage in 512-sample blocks. */
std::vector<float> runImpulse (OutputStage& stage, float height, int length, int channels = 2)
{
    std::vector<float> out;
    for (int start = 0; start < length; start += 512)
    {
        juce::AudioBuffer<float> block (channels, 512);
        block.clear();
        if (start == 0)
            for (int ch = 0; ch < channels; ++ch)
                block.setSample (ch, 0, height);
        stage.process (block);
        for (int i = 0; i < 512; ++i)
            out.push_back (block.getSample (0, i));
    }
    return out;
}

/** The limiter's release coefficient as its formula reads: 6.7 / max (0.12, dB over) + 2 ms,
    with every step in single precision except the product of the time and the rate. */
float plainReleaseCoefficient (float ratio, double sampleRate)
{
    const float over = std::max (std::max (20.0f * std::log10 (std::max (1.0e-12f, ratio)), -120.0f), 0.0f);
    const float releaseMs = std::min (6.7f / std::max (0.12f, over) + 2.0f, 60.0f);
    return std::exp (-1.0f / (float) ((double) releaseMs * 0.001 * sampleRate));
}

/** The same without any rounding before the final one (the constants as the floats above). */
float exactlyRoundedReleaseCoefficient (float ratio, double sampleRate)
{
    const long double over = std::max (20.0L * std::log10 ((long double) std::max (1.0e-12f, ratio)), 0.0L);
    const long double releaseMs = (long double) 6.7f / std::max ((long double) 0.12f, over) + 2.0L;
    return (float) std::exp (-1.0L / (releaseMs * (long double) 0.001 * (long double) sampleRate));
}

std::int64_t ulpsBetween (float a, float b)
{
    std::int32_t bitsA, bitsB;
    std::memcpy (&bitsA, &a, sizeof (a));
    std::memcpy (&bitsB, &b, sizeof (b));
    return std::abs ((std::int64_t) bitsA - (std::int64_t) bitsB);
}

float floatWithBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

constexpr float tableTop = 65536.0f;

struct RatioSweep
{
    const char* name;
    float centre;
    std::uint32_t ulpsEachSide, stride;
    double minimumIdentical;
};

// Every float near the 0.12 dB knee and the table's top end, a stride through the whole table
// (1 ... 2^16) and the plain formula's range beyond it. The last bit of the plain formula's own
// roundings differs from the exact value's more often at fast releases (far over).
const RatioSweep ratioSweeps[] {
    { "below the threshold", 0.5f, 8388607, 4099, 1.0 },
    { "around the knee", 1.01391f, 20000, 1, 0.99 },
    { "whole table", 256.0f, 8 * 8388608, 97, 0.99 },
    { "table top", tableTop, 20000, 1, 0.98 },
    { "beyond the table", 16777216.0f, 8 * 8388608, 4099, 0.99 },
};

constexpr double sweptSampleRates[] { 44100.0, 48000.0, 96000.0 };

template <typename Check>
void sweepRatios (const RatioSweep& sweep, Check&& check)
{
    const std::uint32_t centre = bitsOf (sweep.centre);
    for (std::uint32_t bits = centre - sweep.ulpsEachSide; bits <= centre + sweep.ulpsEachSide; bits += sweep.stride)
        check (floatWithBits (bits));
}

TEST (LimiterRelease, isWithinOneUlpOfThePlainFormulaAndMostlyIdentical)
{
    for (double sampleRate : sweptSampleRates)
    {
        belro::LimiterRelease release;
        release.prepare (sampleRate);
        for (const auto& sweep : ratioSweeps)
        {
            std::int64_t identical = 0, total = 0, largestUlps = 0;
            sweepRatios (sweep,
                         [&] (float ratio)
                         {
                             const auto ulps = ulpsBetween (release.coefficientFor (ratio, 1.0), plainReleaseCoefficient (ratio, sampleRate));
                             largestUlps = std::max (largestUlps, ulps);
                             identical += ulps == 0 ? 1 : 0;
                             ++total;
                         });
            EXPECT_LE (largestUlps, 1) << sweep.name << " at " << sampleRate;
            EXPECT_GE ((double) identical / (double) total, sweep.minimumIdentical) << sweep.name << " at " << sampleRate;
        }
    }
}

TEST (LimiterRelease, givesTheExactValueRoundedToFloatInNearlyEveryCase)
{
    for (double sampleRate : sweptSampleRates)
    {
        belro::LimiterRelease release;
        release.prepare (sampleRate);
        std::int64_t misses = 0, total = 0;
        for (const auto& sweep : ratioSweeps)
            sweepRatios (sweep,
                         [&] (float ratio)
                         {
                             // Beyond the table the plain formula's own roundings apply.
                             if (ratio >= tableTop)
                                 return;
                             const auto ulps = ulpsBetween (release.coefficientFor (ratio, 1.0), exactlyRoundedReleaseCoefficient (ratio, sampleRate));
                             ASSERT_LE (ulps, 1) << ratio << " at " << sampleRate;
                             misses += ulps == 0 ? 0 : 1;
                             ++total;
                         });
        EXPECT_LE ((double) misses / (double) total, 1.0e-5) << sampleRate;
    }
}

TEST (LimiterRelease, atOrBelowTheKneeTheCoefficientIsTheRestingOne)
{
    for (double sampleRate : sweptSampleRates)
    {
        belro::LimiterRelease release;
        release.prepare (sampleRate);
        const float resting = plainReleaseCoefficient (1.0f, sampleRate);
        for (float ratio : { 0.0f, 0.25f, 1.0f, 1.005f, 1.0138f })
            EXPECT_EQ (release.coefficientFor (ratio, 1.0), resting) << ratio << " at " << sampleRate;
        EXPECT_LT (release.coefficientFor (1.0141f, 1.0), resting) << sampleRate;
    }
}

// Preparing again at the rate the table already has keeps it; another rate refits it.
TEST (LimiterRelease, givesTheTableOfTheRateLastPrepared)
{
    belro::LimiterRelease moved;
    for (double sampleRate : { 96000.0, 44100.0, 44100.0, 48000.0 })
    {
        moved.prepare (sampleRate);
        belro::LimiterRelease fresh;
        fresh.prepare (sampleRate);
        for (const auto& sweep : ratioSweeps)
            sweepRatios (sweep,
                         [&] (float ratio)
                         { ASSERT_EQ (moved.coefficientFor (ratio, 1.0), fresh.coefficientFor (ratio, 1.0)) << ratio << " at " << sampleRate; });
    }
}

TEST (LimiterRelease, takesTheRatioAsTheFloatQuotientOfEnvelopeAndThreshold)
{
    belro::LimiterRelease release;
    release.prepare (48000.0);
    juce::Random random (11);
    for (int k = 0; k < 1000000; ++k)
    {
        // Thresholds from -120 to 0 dB, envelopes from 40 dB below to 100 dB above them.
        const float threshold = std::pow (10.0f, -6.0f * random.nextFloat());
        const float envelope = threshold * std::pow (10.0f, 7.0f * random.nextFloat() - 2.0f);
        const float ratio = envelope / threshold;
        ASSERT_EQ (release.coefficientFor (envelope, 1.0 / (double) threshold), release.coefficientFor (ratio, 1.0)) << envelope << " / " << threshold;
    }
}

TEST (SoftClipper, shapesAboveSixtyPercentOfTheThresholdAfterTheLookahead)
{
    const std::pair<float, float> cases[] { { 1.0f, 0.904638f }, { -2.0f, -0.999271f }, { 0.5f, 0.5f }, { 0.6f, 0.6f } };
    for (auto [input, expected] : cases)
    {
        OutputStage stage;
        stage.prepare (specFor (44100.0));
        stage.mode = 1;
        stage.thresholdGain = belro::dbToGain (0.0f);
        const auto out = runImpulse (stage, input, 1024);
        EXPECT_NEAR (out[220], expected, 1.0e-6f) << input;
        for (size_t i = 0; i < out.size(); ++i)
            if (i != 220)
                ASSERT_EQ (out[i], 0.0f) << i;
    }
}

TEST (SoftClipper, approachesTheThresholdWithoutReachingIt)
{
    OutputStage stage;
    stage.prepare (specFor (48000.0));
    stage.mode = 1;
    stage.thresholdGain = belro::dbToGain (-12.0f);
    const auto out = runImpulse (stage, 50.0f, 1024);
    EXPECT_LE (out[240], stage.thresholdGain);
    EXPECT_GT (out[240], 0.999f * stage.thresholdGain);
}

TEST (Limiter, anIsolatedPeakLeavesTheDelaySomewhatAboveTheThreshold)
{
    OutputStage stage;
    stage.prepare (specFor (48000.0));
    stage.mode = 0;
    stage.thresholdGain = 0.5f;
    stage.threshold = 0.5f;
    const auto out = runImpulse (stage, 1.0f, 1024);

    EXPECT_NEAR (out[240], 0.6248f, 1.0e-3f);
    for (size_t i = 0; i < out.size(); ++i)
        if (i != 240)
            ASSERT_EQ (out[i], 0.0f) << i;
}

TEST (Limiter, belowTheThresholdTheOutputIsTheDelayedInput)
{
    OutputStage stage;
    stage.prepare (specFor (44100.0));
    stage.mode = 0;
    juce::Random random (5);
    std::vector<float> in, out;
    for (int b = 0; b < 8; ++b)
    {
        juce::AudioBuffer<float> block (2, 512);
        for (int i = 0; i < 512; ++i)
        {
            const float x = 0.9f * (2.0f * random.nextFloat() - 1.0f);
            in.push_back (x);
            block.setSample (0, i, x);
            block.setSample (1, i, -x);
        }
        stage.process (block);
        for (int i = 0; i < 512; ++i)
            out.push_back (block.getSample (0, i));
    }

    EXPECT_EQ (stage.gain, 1.0f);
    for (size_t i = 220; i < out.size(); ++i)
        ASSERT_EQ (out[i], in[i - 220]) << i;
}

TEST (Limiter, bothModesShareTheDelaySoSwitchingKeepsTheLatency)
{
    OutputStage stage;
    stage.prepare (specFor (48000.0));
    stage.thresholdGain = 1.0f;
    stage.threshold = 1.0f;
    for (int mode : { 0, 1, 0, 1 })
    {
        stage.mode = mode;
        const auto out = runImpulse (stage, 0.25f, 512);
        EXPECT_EQ (out[240], 0.25f) << mode;
    }
}

TEST (ParallelCompressor, aQuietSteadyInputGetsTheFullMakeUpAddedAtTheAmount)
{
    belro::ParallelCompressor compressor;
    compressor.prepare (48000.0, 2);
    constexpr float level = 0.001f; // -60 dB RMS, below the -40 dB threshold
    constexpr float amount = 0.5f;

    juce::AudioBuffer<float> block (2, 512);
    for (int b = 0; b < 200; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                block.setSample (ch, i, (i % 2 == 0 ? level : -level));
        compressor.process (block, amount);
    }

    const float makeupDb = 34.5f;
    const float expected = level * (1.0f + amount * std::pow (10.0f, makeupDb / 20.0f));
    EXPECT_NEAR (block.getSample (0, 0), expected, 1.0e-6f);
    EXPECT_NEAR (block.getSample (1, 1), -expected, 1.0e-6f);
}

TEST (ParallelCompressor, aLoudInputIsCompressedSixToOne)
{
    belro::ParallelCompressor compressor;
    compressor.prepare (48000.0, 1);
    juce::AudioBuffer<float> block (1, 512);
    for (int b = 0; b < 200; ++b)
    {
        block.clear();
        for (int i = 0; i < 512; ++i)
            block.setSample (0, i, 0.1f); // -20 dB RMS: 20 dB above the threshold
        compressor.process (block, 1.0f);
    }

    // The copy keeps a sixth of the 20 dB excess, then gets the make-up.
    const float copyDb = -40.0f + 20.0f / 6.0f + 34.5f;
    EXPECT_NEAR (juce::Decibels::gainToDecibels (block.getSample (0, 511) - 0.1f), copyDb, 0.01f);
}

TEST (StagesSwitchedOff, leaveTheBlockBitIdentical)
{
    belro::ToneShelves tone;
    tone.prepare (specFor (48000.0));
    tone.update (0.0f, 0.0f);
    belro::ParallelCompressor compressor;
    compressor.prepare (48000.0, 2);

    juce::Random random (9);
    juce::AudioBuffer<float> block (2, 512), original (2, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            block.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
    original.makeCopyOf (block);

    tone.process (block);
    compressor.process (block, 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (block.getSample (ch, i), original.getSample (ch, i));
}

TEST (ToneShelves, liftTheTopByTheirAmount)
{
    const std::pair<float, float> cases[] { { 100.0f, 0.0f }, { 0.0f, 100.0f }, { 50.0f, 50.0f } };
    for (auto [air, presence] : cases)
    {
        belro::ToneShelves tone;
        tone.prepare (specFor (48000.0, 1));
        tone.update (air, presence);
        ASSERT_FALSE (tone.bypassed);

        const double expectedDb = 0.1204 * (air + presence);
        const double topDb = juce::Decibels::gainToDecibels (tone.airShelf.coefficients->getMagnitudeForFrequency (20000.0, 48000.0)
                                                             * tone.presenceShelf.coefficients->getMagnitudeForFrequency (20000.0, 48000.0));
        const double bottomDb = juce::Decibels::gainToDecibels (tone.airShelf.coefficients->getMagnitudeForFrequency (50.0, 48000.0)
                                                                * tone.presenceShelf.coefficients->getMagnitudeForFrequency (50.0, 48000.0));
        EXPECT_NEAR (topDb, expectedDb, 0.5) << air << " " << presence;
        EXPECT_NEAR (bottomDb, 0.0, 0.05) << air << " " << presence;
    }
}

#if BELRO_SHELVES_RUN_SSE2
TEST (ShelvesRun, savesEachStateValueSnappedToZeroAsTheFilterWould)
{
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float values[] { 0.0f, -0.0f, 1.0e-9f, -1.0e-9f, 1.0e-8f, -1.0e-8f, std::nextafter (1.0e-8f, 1.0f), -std::nextafter (1.0e-8f, 1.0f), 1.1e-8f, -1.1e-8f, tiny, -tiny, 0.25f, -3.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };
    belro::ToneShelves tone;
    tone.prepare (specFor (48000.0, 2));
    tone.update (50.0f, 50.0f);

    auto bitsOf = [] (float v)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof (bits));
        return bits;
    };

    // Each value in each of the eight places the run saves, the other places holding distinct values.
    for (float value : values)
        for (int place = 0; place < 8; ++place)
        {
            float states[8];
            for (int k = 0; k < 8; ++k)
                states[k] = k == place ? value : 0.5f + (float) k;

            belro::ShelvesRun run (tone.presenceShelf, tone.airShelf, 2);
            run.firstLv1 = _mm_setr_ps (states[0], states[1], 7.0f, 7.0f);
            run.firstLv2 = _mm_setr_ps (states[2], states[3], 7.0f, 7.0f);
            run.secondLv1 = _mm_setr_ps (states[4], states[5], 7.0f, 7.0f);
            run.secondLv2 = _mm_setr_ps (states[6], states[7], 7.0f, 7.0f);
            run.save (tone.presenceShelf, tone.airShelf);

            const float saved[8] { tone.presenceShelf.lv1[0], tone.presenceShelf.lv1[1], tone.presenceShelf.lv2[0], tone.presenceShelf.lv2[1], tone.airShelf.lv1[0], tone.airShelf.lv1[1], tone.airShelf.lv2[0], tone.airShelf.lv2[1] };
            for (int k = 0; k < 8; ++k)
            {
                float expected = states[k];
                juce::dsp::util::snapToZero (expected);
                EXPECT_EQ (bitsOf (saved[k]), bitsOf (expected)) << value << " in place " << place << ", place " << k;
            }
        }
}
#endif

using BlockProcessor = std::function<void (juce::AudioBuffer<float>&)>;

struct StageCase
{
    const char* name;
    std::function<BlockProcessor (int numChannels)> make;
};

/** The limiter (mode 0) or the soft clipper (mode 1) at -12 dB, at 48 kHz. */
void prepareStage (OutputStage& stage, int numChannels, int mode)
{
    stage.prepare (specFor (48000.0, numChannels));
    stage.mode = mode;
    stage.thresholdGain = belro::dbToGain (-12.0f);
    stage.threshold = stage.thresholdGain;
}

BlockProcessor makeOutputStage (int numChannels, int mode)
{
    auto stage = std::make_shared<OutputStage>();
    prepareStage (*stage, numChannels, mode);
    return [stage] (juce::AudioBuffer<float>& block)
    { stage->process (block); };
}

const StageCase blockSizeCases[] {
    { "limiter", [] (int numChannels)
      { return makeOutputStage (numChannels, 0); } },
    { "soft clipper", [] (int numChannels)
      { return makeOutputStage (numChannels, 1); } },
    { "parallel compressor",
      [] (int numChannels)
      {
          auto compressor = std::make_shared<belro::ParallelCompressor>();
          compressor->prepare (48000.0, numChannels);
          return BlockProcessor ([compressor] (juce::AudioBuffer<float>& block)
                                 { compressor->process (block, 0.5f); });
      } },
};

/** Runs the material through in blocks of the given sizes, repeated in turn. */
juce::AudioBuffer<float> runInBlocks (const BlockProcessor& process, const juce::AudioBuffer<float>& material, const std::vector<int>& sizes)
{
    juce::AudioBuffer<float> out (material);
    for (int start = 0, k = 0; start < out.getNumSamples(); ++k)
    {
        const int size = juce::jmin (sizes[(size_t) k % sizes.size()], out.getNumSamples() - start);
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), start, size);
        process (block);
        start += size;
    }
    return out;
}

/** Drum material at the level the output stage sees with every stage on. */
juce::AudioBuffer<float> loudDrums (int numChannels, double seconds = 2.0)
{
    const auto drums = belro::test::makeDrumMaterial (seconds, 48000.0);
    juce::AudioBuffer<float> material (numChannels, drums.getNumSamples());
    for (int ch = 0; ch < numChannels; ++ch)
    {
        material.copyFrom (ch, 0, drums, ch, 0, drums.getNumSamples());
        material.applyGain (ch, 0, drums.getNumSamples(), 4.0f);
    }
    return material;
}

TEST (Limiter, aNaNSampleInOneChannelLeavesTheGainAsASilentSampleWould)
{
    // The detector takes the largest magnitude over the channels; a NaN does not enter it, in the
    // last channel as in the first, in whole groups of four and in a block's remainder.
    for (int blockSize : { 5, 32, 64, 100 })
        for (int nanChannel : { 0, 1 })
        {
            OutputStage withNaN, withZero;
            prepareStage (withNaN, 2, 0);
            prepareStage (withZero, 2, 0);
            const auto drums = loudDrums (2, 0.5);
            for (int start = 0; start + blockSize <= drums.getNumSamples(); start += blockSize)
            {
                juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const bool hole = ch == nanChannel && (start + i) % 7 == 3;
                        a.setSample (ch, i, hole ? std::numeric_limits<float>::quiet_NaN() : drums.getSample (ch, start + i));
                        b.setSample (ch, i, hole ? 0.0f : drums.getSample (ch, start + i));
                    }
                withNaN.process (a);
                withZero.process (b);
                const int other = 1 - nanChannel;
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (a.getSample (other, i), b.getSample (other, i)) << blockSize << " frames, NaN in channel " << nanChannel << ", sample " << start + i;
            }
        }
}

TEST (OutputStages, giveTheSameOutputWhateverTheBlockSizes)
{
    for (int numChannels : { 1, 2 })
    {
        const auto material = loudDrums (numChannels, 1.0);
        for (const auto& stage : blockSizeCases)
        {
            const auto whole = runInBlocks (stage.make (numChannels), material, { 512 });
            const auto ragged = runInBlocks (stage.make (numChannels), material, { 1, 3, 61, 64, 100, 7, 276 });
            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < material.getNumSamples(); ++i)
                    ASSERT_EQ (ragged.getSample (ch, i), whole.getSample (ch, i)) << stage.name << ", " << numChannels << " channels, sample " << i;
        }
    }
}

// A block the shaper has written into the lookahead delay's ring itself comes out of the soft
// clipper as the same block through process() would: the delayed samples, clipped where they lie
// above the knee, whatever the block sizes, and with the ring in the same state afterwards.
TEST (SoftClipper, aBlockAlreadyInTheLookaheadComesOutAsThroughProcess)
{
    for (int numChannels : { 1, 2 })
    {
        const auto material = loudDrums (numChannels, 1.0);
        OutputStage throughProcess, alreadyIn;
        for (auto* stage : { &throughProcess, &alreadyIn })
        {
            stage->prepare (specFor (48000.0, numChannels, 2048));
            stage->mode = 1;
            stage->thresholdGain = belro::dbToGain (-6.0f);
        }

        juce::Random random (numChannels);
        int blocksAlreadyIn = 0, samplesAboveTheKnee = 0;
        for (int start = 0; start < material.getNumSamples();)
        {
            const int n = juce::jmin (1 + random.nextInt (random.nextBool() ? 40 : 700), material.getNumSamples() - start);
            juce::AudioBuffer<float> a (numChannels, n), b (numChannels, n);
            for (int ch = 0; ch < numChannels; ++ch)
            {
                a.copyFrom (ch, 0, material, ch, start, n);
                b.copyFrom (ch, 0, material, ch, start, n);
            }
            throughProcess.process (a);

            float* slots[2] {};
            const float* delayed[2] {};
            bool inOnePiece = true;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                slots[ch] = alreadyIn.lookahead.slotsInRing (ch, n, &delayed[ch]);
                inOnePiece = inOnePiece && slots[ch] != nullptr;
            }
            if (inOnePiece)
            {
                for (int ch = 0; ch < numChannels; ++ch)
                {
                    std::copy (b.getReadPointer (ch), b.getReadPointer (ch) + n, slots[ch]);
                    alreadyIn.lookahead.advance (ch, n);
                }
                alreadyIn.processSoftClipperDelayed (b, delayed);
                ++blocksAlreadyIn;
            }
            else
            {
                alreadyIn.process (b);
            }

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << numChannels << " channels, sample " << start + i;
                    samplesAboveTheKnee += std::abs (a.getSample (ch, i)) > 0.6f * throughProcess.thresholdGain ? 1 : 0;
                }
            start += n;
        }
        EXPECT_GT (blocksAlreadyIn, 20);
        EXPECT_GT (samplesAboveTheKnee, 100);
    }
}

TEST (Limiter, followsThePlainFormulaOnDrumMaterial)
{
    constexpr double sampleRate = 48000.0;
    const auto input = loudDrums (2);
    auto stage = makeOutputStage (2, 0);
    const auto output = runInBlocks (stage, input, { 512 });

    // The formula sample by sample, with the branches as they read.
    const float threshold = belro::dbToGain (-12.0f);
    const int delay = (int) belro::lookaheadFor (sampleRate);
    float envelope = 0.0f, gain = 1.0f, largestDifference = 0.0f;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float peak = std::max (std::abs (input.getSample (0, i)), std::abs (input.getSample (1, i)));
        const float coefficient = plainReleaseCoefficient (envelope / threshold, sampleRate);
        envelope = std::max (coefficient * envelope, peak);
        const float target = envelope > threshold ? threshold / envelope : 1.0f;
        gain = gain > target ? target : (gain - target) * coefficient + target;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float delayed = i >= delay ? input.getSample (ch, i - delay) : 0.0f;
            largestDifference = std::max (largestDifference, std::abs (output.getSample (ch, i) - delayed * gain));
        }
    }

    // A few units in the last place of the output level: the table's coefficient differs from the
    // plain formula's in the last bit now and then.
    EXPECT_LE (largestDifference, 5.0e-7f);
}

TEST (ParallelCompressor, followsThePlainFormulaOnDrumMaterialWithTheSameEnvelopes)
{
    constexpr float amount = 0.5f;
    const auto input = loudDrums (2);
    belro::ParallelCompressor compressor;
    compressor.prepare (48000.0, 2);
    auto output = input;

    float largestDifference = 0.0f;
    float envelopes[2] {};
    for (int start = 0; start + 512 <= input.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 512);
        compressor.process (block, amount);
        for (int ch = 0; ch < 2; ++ch)
        {
            float& e = envelopes[ch];
            for (int i = start; i < start + 512; ++i)
            {
                const float x = input.getSample (ch, i);
                const float p = x * x;
                const float coefficient = p > e ? compressor.attackCoeff : compressor.releaseCoeff;
                e = (e - p) * coefficient + p;
                const float rms = std::sqrt (std::max (e, 0.0f));
                const float reduction = rms > compressor.threshold ? std::pow (rms / compressor.threshold, -0.8333333f) : 1.0f;
                const float expected = x + (reduction * compressor.makeup * x) * amount;
                largestDifference = std::max (largestDifference, std::abs (output.getSample (ch, i) - expected) / std::max (std::abs (expected), 1.0f));
            }
            ASSERT_EQ (compressor.envelope[(size_t) ch], e) << "after the block at " << start;
        }
    }

    // Relative to the level, a few units in the last place: the vector power differs from the C
    // library's there.
    EXPECT_LE (largestDifference, 1.0e-6f);
}

/** The shelves, the compressor and the output stage of one set-up, at 48 kHz. */
struct OutputChain
{
    belro::ToneShelves tone;
    belro::ParallelCompressor compressor;
    OutputStage stage;
    float amount;

    OutputChain (int numChannels, float air, float presence, float compressorAmount, int mode) : amount (compressorAmount)
    {
        tone.prepare (specFor (48000.0, numChannels));
        tone.update (air, presence);
        compressor.prepare (48000.0, numChannels);
        prepareStage (stage, numChannels, mode);
    }
};

TEST (OutputStages, togetherGiveBitForBitWhatTheyGiveInTurn)
{
    struct Setting
    {
        float air, presence, amount;
    };
    const Setting settings[] { { 40.0f, 0.0f, 0.0f }, { 0.0f, 0.0f, 0.6f }, { 25.0f, 60.0f, 0.0f }, { 80.0f, 30.0f, 0.8f }, { 0.0f, 0.0f, 0.0f } };

    for (int numChannels : { 1, 2 })
    {
        const auto material = loudDrums (numChannels);
        for (int mode : { 0, 1 })
            for (auto setting : settings)
            {
                OutputChain inTurn (numChannels, setting.air, setting.presence, setting.amount, mode);
                OutputChain together (numChannels, setting.air, setting.presence, setting.amount, mode);
                const std::vector<int> sizes { 512, 1, 63, 64, 65, 200, 7, 129 };
                const auto expected = runInBlocks ([&] (juce::AudioBuffer<float>& block)
                                                   {
                                                       inTurn.tone.process (block);
                                                       inTurn.compressor.process (block, inTurn.amount);
                                                       inTurn.stage.process (block); },
                                                   material,
                                                   sizes);
                const auto actual = runInBlocks ([&] (juce::AudioBuffer<float>& block)
                                                 { belro::processOutputStages (together.tone, together.compressor, together.stage, block, together.amount); },
                                                 material,
                                                 sizes);

                for (int ch = 0; ch < numChannels; ++ch)
                    for (int i = 0; i < material.getNumSamples(); ++i)
                        ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i))
                            << numChannels << " channels, mode " << mode << ", air " << setting.air << ", presence " << setting.presence
                            << ", amount " << setting.amount << ", sample " << i;
                EXPECT_EQ (together.stage.gain, inTurn.stage.gain);
            }
    }
}
} // namespace
