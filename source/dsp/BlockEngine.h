#pragma once

#include "CrossoverFilter.h"
#include "DisplayFeed.h"
#include "FrequencyLimit.h"
#include "OutputStage.h"
#include "SampleDelay.h"
#include "TransientShaper.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace belro
{
/** What an engine is prepared for. */
struct EngineLayout
{
    double sampleRate = 44100.0;
    /** At most two channels are taken: every stage keeps per-channel state for two. */
    int numChannels = 2;
    int maximumBlockSize = 512;
};

/** One block's parameter values, in their own units (dB, Hz, amounts), as the stages take them. */
struct BlockParameters
{
    float transBand[3] {};
    float lenBand[3] {};
    /** 0 for a band that is off (muted, or not soloed while another is), else 1. */
    float bandGates[3] { 1.0f, 1.0f, 1.0f };
    float transSingle = 0.0f;
    float lenSingle = 0.0f;
    float xoverLow = 800.0f;
    float xoverHigh = 8000.0f;
    float air = 0.0f;
    float presence = 0.0f;
    float nyc = 0.0f;
    float thresholdDb = 0.0f;
    float inputGainDb = 0.0f;
    float outputGainDb = 0.0f;
    float mix = 1.0f;
    bool multiBand = false;
    bool bypassed = false;
    int softClip = 1;
};

/** Where the shaping stage feeds the display, sample by sample, as its gains come out. */
struct DisplayTargets
{
    WaveHistory& history;
    SpectrumFeed& analyzer;
};

/** A block's peaks before any gain and at the end, as AudioBuffer::getMagnitude gives them. */
struct BlockPeaks
{
    float input = 0.0f;
    float output = 0.0f;
};

/** The whole block pipeline, over plain channel pointers: input gain and the dry signal's delay,
    the shaping stage on the whole signal or in three bands, the shelves, the parallel compressor,
    the limiter or soft clipper behind the lookahead delay, the dry/wet mix with the delayed dry
    signal and the output gain. It also holds both bypasses (its own, which passes the block, and
    the host's, which delays it by the latency), the delay lines they keep fed, and the short-block
    paths.

    Any block is safe: channels beyond the prepared ones are silenced (passed as they are while
    bypassed), and a block longer than prepared grows the scratch buffers. Denormals are the
    caller's to flush.
*/
class BlockEngine
{
public:
    BlockEngine() noexcept { coefficientInputs.forget(); }

    /** Sizes every stage, delay line and scratch buffer; the smoothers jump to their targets, and
        the next setParameters computes every coefficient for the new rate. */
    void prepare (const EngineLayout& layout);
    bool isPrepared() const noexcept { return prepared; }
    /** Clears what the filters, followers, compressor, limiter and delay lines remember; sizes,
        coefficients and smoothers stay as they are. */
    void resetDsp() noexcept;

    /** Takes a block's parameter values in; a stage's coefficients are recomputed only when
        their own values changed. */
    void setParameters (const BlockParameters& parameters) noexcept;
    /** Makes the next setParameters recompute every coefficient, as for a new sample rate. */
    void forgetCoefficientInputs() noexcept;

    /** The processed signal's delay, in samples: the lookahead rounded down. */
    int getLookaheadLatency() const noexcept { return lookaheadLatency; }

    /** Runs one block in place, feeding the display on the way, or passes it while the
        parameters say bypassed. */
    void process (float* const* channels, int numChannels, int numSamples, const DisplayTargets& display);
    /** The host's bypass: the block delayed by the latency (passed as it is while the own bypass
        is on, whose latency is 0), the stages held still. */
    void processBypassed (float* const* channels, int numChannels, int numSamples) noexcept;
    /** The last block's peaks. */
    const BlockPeaks& getPeaks() const noexcept { return peaks; }

private:
    // Every stage keeps per-channel state for this many channels at most; takeChannels hands the
    // stages no more than were prepared, so nothing below it checks the count again.
    static constexpr int maxChannels = ShelfFilter::maxChannels;

    /** The channels of a block that the stages take. */
    struct Block
    {
        float* const* channels;
        int numChannels;
        int numSamples;
    };

    /** The block's channels that the stages take; those beyond are silenced unless keptAsTheyAre. */
    Block takeChannels (float* const* channels, int numChannels, int numSamples, bool keptAsTheyAre) noexcept;
    /** Measures the input, feeds the host's bypass delay, applies the input gain and runs the dry
        signal into its delay line: in one pass per channel where the gain is steady and the delay
        lines take the block in one piece, otherwise the steps in turn. Unless mono is nullptr, the
        one pass over a stereo block also writes the average of its channels there; returns
        whether it did. */
    bool takeInput (Block block, float* mono) noexcept;
    /** Clears what the filters, followers, compressor and limiter remember; the delay lines keep what they hold. */
    void resetRecursiveState() noexcept;
    /** While a bypass holds the stages still, the delay lines go on taking the input in, so that
        leaving the bypass plays what was just heard rather than audio from before it. */
    void keepDelayLinesFed (Block block) noexcept;
    /** The host's bypass delay always holds the latest input, so entering that bypass continues
        from the delayed signal rather than from silence. */
    void feedHostBypassDelay (Block block) noexcept;
    void fitScratchBuffers (int numChannels, int numSamples);

    void applyInputGain (Block block) noexcept;
    /** Runs the block, as the dry signal, through its delay line, for the mix to read afterwards. */
    void delayDry (Block block) noexcept;
    const float* delayedDrySamples (int channel) const noexcept;
    /** withShelves runs the tone shelves as the shaper's gains come out; the results go to
        destinations (one array per channel) unless it is nullptr, else into the block. monoTaken
        says the input pass has made the detector signal already. */
    void processSingleBand (Block block, bool withShelves, float* const* destinations, bool monoTaken, const DisplayTargets& display) noexcept;
    /** Whether the single band's results can go straight into the soft clipper's lookahead
        delay; if so, where each channel's go (slots) and where its delayed samples lie. */
    bool wetGoesStraightIntoLookahead (Block block, bool shelvesInShaper, float** slots, const float** delayed) noexcept;
    void processMultiBand (Block block, const DisplayTargets& display) noexcept;
    /** Returns the result's largest magnitude, as peakOf gives it. */
    float applyMixAndOutputGain (Block block) noexcept;

    /** The values the stages' coefficients were last computed from: a stage recomputes only
        when its own values change. NaN compares unequal to everything, so it marks "none yet". */
    struct CoefficientInputs
    {
        float lowCutoff, highCutoff;
        float air, presence;
        float thresholdDb, inputGainDb, outputGainDb;
        float thresholdGain, inputGain, outputGain;

        void forget() noexcept;
    };

    CrossoverFilter lowSplit, highSplit, lowAllpass;
    TransientShaper bandShapers[3];
    TransientShaper singleShaper;
    ToneShelves tone;
    ParallelCompressor parallelComp;
    OutputStage outputStage;
    // The delayed dry signal of a channel whose delayed samples do not lie in one piece in the
    // delay line.
    juce::AudioBuffer<float> dryBuffer;
    const float* delayedDry[maxChannels] {};
    // Per-sample values of the shaping stage for a whole block: the three bands of both channels,
    // then each band's mono detector signal (afterwards its display contribution) and its gains,
    // and one channel for the display sum.
    juce::AudioBuffer<float> shapingScratch;
    static constexpr int bandScratch = 0, monoScratch = 6, gainScratch = 9, displayScratch = 12, numShapingScratch = 13;
    SampleDelay dryDelay;
    // The host's own bypass keeps the reported latency, so the untouched signal is delayed to match.
    SampleDelay hostBypassDelay;
    juce::SmoothedValue<float> inputGainSmoothed, outputGainSmoothed, mixSmoothed;

    BlockParameters parameters;
    BlockPeaks peaks;
    CoefficientInputs coefficientInputs;
    double sampleRate = 44100.0;
    // Where the crossovers' corners are held at this rate.
    float highestCorner = highestSoundCorner (44100.0);
    int preparedChannels = 0;
    int lookaheadLatency = 220;
    // A block went by without the stages running (either bypass), so what they remember is stale.
    bool stagesHeldStill = false;
    bool prepared = false;

    // Lets the tests inspect the stages without widening the public interface.
    friend struct BlockEngineTestAccess;
};
} // namespace belro
