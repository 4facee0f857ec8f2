#pragma once

#include "LimiterRelease.h"
#include "SampleDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>
#include <vector>

namespace belro
{
/** One high shelf: shared coefficients and the two-value state of juce::dsp::IIR::Filter (transposed
    direct form II) for each of at most two channels. */
struct ShelfFilter
{
    static constexpr int maxChannels = 2;

    juce::dsp::IIR::Coefficients<float>::Ptr coefficients;
    float lv1[maxChannels] {};
    float lv2[maxChannels] {};

    void reset() noexcept;
    /** Makes the coefficients those of a high shelf; they are recomputed only when the rate, the
        frequency or the gain differs from the last call's. */
    void setHighShelf (double sampleRate, float frequency, float gainDb) noexcept;
    /** Makes the next setHighShelf recompute whatever it is given. */
    void forgetCoefficientInputs() noexcept;

private:
    double shelfRate = std::numeric_limits<double>::quiet_NaN();
    float shelfFrequency = std::numeric_limits<float>::quiet_NaN();
    float shelfGainDb = std::numeric_limits<float>::quiet_NaN();
};

/** Presence (4 kHz) and air (10 kHz) high shelves, each 0 ... +12.04 dB.

    They compute exactly what two JUCE IIR filters per channel would, presence first, but both
    shelves and both channels advance in one pass over the block so their recursions overlap.
*/
struct ToneShelves
{
    double sampleRate = 44100.0;
    bool bypassed = true;
    ShelfFilter airShelf;
    ShelfFilter presenceShelf;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void update (float air, float presence) noexcept;
    void forgetCoefficientInputs() noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept { process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples()); }
};

/** 6:1 RMS compressor above -40 dB with +34.5 dB make-up, added on top of the signal. */
struct ParallelCompressor
{
    std::vector<float> envelope;
    double sampleRate = 44100.0;
    float threshold = 0.01f;
    float makeup = 1.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;

    void prepare (double newSampleRate, int numChannels);
    void reset() noexcept;
    /** Whether an amount adds anything: at or below 0.0001 the stage is off. */
    static bool isOnAt (float amount) noexcept { return amount > 0.0001f; }
    /** Adds amount · the compressed copy of the block to the block. */
    void process (float* const* channels, int numChannels, int numSamples, float amount) noexcept;
    void process (juce::AudioBuffer<float>& buffer, float amount) noexcept { process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), amount); }
};

/** Lookahead limiter or soft clipper; both run through the same delay so latency never jumps. */
struct OutputStage
{
    double sampleRate = 44100.0;
    float threshold = 1.0f;
    float envelope = 0.0f;
    float gain = 1.0f;
    SampleDelay lookahead;
    /** The detector's input: the largest magnitude over the channels of the undelayed block. */
    juce::AudioBuffer<float> sidechain;
    int mode = 1;
    float lookaheadSamples = 220.5f;
    float thresholdGain = 1.0f;
    LimiterRelease release;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    /** The limiter's envelope and gain back to rest; the lookahead delay keeps what it holds. */
    void resetDetector() noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept { process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples()); }

    /** The soft clipper's process() for a block whose samples the lookahead delay has taken in
        already, written to the slots SampleDelay::slotsInRing gave: delayed[ch] is where the ring
        holds each channel's delayed samples. */
    void processSoftClipperDelayed (float* const* channels, int numChannels, int numSamples, const float* const* delayed) noexcept;
    void processSoftClipperDelayed (juce::AudioBuffer<float>& buffer, const float* const* delayed) noexcept
    {
        processSoftClipperDelayed (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), delayed);
    }

private:
    void processLimiter (float* const* channels, int numChannels, int numSamples) noexcept;
    void processSoftClipper (float* const* channels, int numChannels, int numSamples) noexcept;
    void clipAboveKnee (float* samples, int numSamples) const noexcept;
    /** The soft clipper leaves every sample within ±kneeGain() as it is. */
    float kneeGain() const noexcept { return 0.6f * thresholdGain; }
};

/** The shelves, the parallel compressor (amount · its copy) and the limiter or soft clipper over
    the block, exactly as their process() in turn; with the limiter the three run as one pipeline
    whose recursions overlap. shelvesApplied leaves the shelves out, for a block that has been
    through them already. */
void processOutputStages (ToneShelves& tone, ParallelCompressor& compressor, OutputStage& stage, float* const* channels, int numChannels, int numSamples, float compressorAmount, bool shelvesApplied = false) noexcept;

inline void processOutputStages (ToneShelves& tone, ParallelCompressor& compressor, OutputStage& stage, juce::AudioBuffer<float>& buffer, float compressorAmount, bool shelvesApplied = false) noexcept
{
    processOutputStages (tone, compressor, stage, buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples(), compressorAmount, shelvesApplied);
}

/** The lookahead delay lines' longest delay for a lookahead of L samples. */
inline int maximumLookaheadDelay (float lookahead) noexcept
{
    return (int) std::ceil (lookahead) + 4;
}

/** Lookahead time: 5 ms in samples, kept as a float as the delay lines use it. */
inline float lookaheadFor (double sampleRate) noexcept
{
    return 0.005f * (float) sampleRate;
}

/** Resizes a scratch buffer to the block without giving memory back. */
inline void fitToBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != numSamples)
        buffer.setSize (numChannels, numSamples, false, false, true);
}
} // namespace belro
