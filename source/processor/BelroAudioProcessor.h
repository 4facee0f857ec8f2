#pragma once

#include "../dsp/CrossoverFilter.h"
#include "../dsp/DisplayFeed.h"
#include "../dsp/OutputStage.h"
#include "../dsp/SampleDelay.h"
#include "../dsp/TransientShaper.h"
#include "../presets/PresetManager.h"
#include "ParameterSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

class BelroAudioProcessor : public juce::AudioProcessor
{
public:
    BelroAudioProcessor();
    ~BelroAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState apvts;
    belro::PresetManager presetManager;
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    belro::WaveHistory waveHistory;
    belro::SpectrumFeed analyzer;

private:
    /** One field per parameter the audio thread reads: in RawParameters the host's atomic
        value, in ParameterValues the last finite value read from it. */
    template <typename T>
    struct PerParameter
    {
        T transBand[3];
        T lenBand[3];
        T soloBand[3];
        T muteBand[3];
        T transSingle;
        T lenSingle;
        T xoverLow;
        T xoverHigh;
        T air;
        T presence;
        T nyc;
        T threshold;
        T bandMode;
        T bypass;
        T clipMode;
        T inputGain;
        T outputGain;
        T mix;
    };
    using RawParameters = PerParameter<std::atomic<float>*>;
    using ParameterValues = PerParameter<float>;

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

    RawParameters findRawParameters();
    /** Reads every parameter once; returns false when each reads as in the previous call, and
        otherwise takes them into `values`, keeping a parameter's last finite value when the host
        hands over NaN or infinity. */
    bool readParameters() noexcept;
    static bool allFinite (const ParameterValues& reading) noexcept;
    void updateParameters();
    /** Makes the next updateParameters recompute every coefficient, as for a new sample rate. */
    void forgetCoefficientInputs() noexcept;
    void updateLatency();
    /** Silences extra outputs, reads the parameters and reports the latency. */
    void beginBlock (juce::AudioBuffer<float>& buffer);
    /** Measures the input, feeds the host's bypass delay, applies the input gain and runs the dry
        signal into its delay line: in one pass per channel where the gain is steady and the delay
        lines take the block in one piece, otherwise the steps in turn. Unless mono is nullptr, the
        one pass over a stereo block also writes the average of its channels there; returns
        whether it did. */
    bool takeInput (juce::AudioBuffer<float>& buffer, float* mono);
    void resetDsp();
    /** Clears what the filters, followers, compressor and limiter remember; the delay lines keep what they hold. */
    void resetRecursiveState();
    /** While a bypass holds the stages still, the delay lines go on taking the input in, so that
        leaving the bypass plays what was just heard rather than audio from before it. */
    void keepDelayLinesFed (const juce::AudioBuffer<float>& buffer);
    /** The host's bypass delay always holds the latest input, so entering that bypass continues
        from the delayed signal rather than from silence. */
    void feedHostBypassDelay (const juce::AudioBuffer<float>& buffer);
    void fitScratchBuffers (int numChannels, int numSamples);

    void applyInputGain (juce::AudioBuffer<float>& buffer);
    /** Runs the block, as the dry signal, through its delay line, for the mix to read afterwards. */
    void delayDry (const juce::AudioBuffer<float>& buffer) noexcept;
    const float* delayedDrySamples (int channel) const noexcept;
    /** withShelves runs the tone shelves as the shaper's gains come out; the results go to
        destinations (one array per channel) unless it is nullptr, else into the block. monoTaken
        says the input pass has made the detector signal already. */
    void processSingleBand (juce::AudioBuffer<float>& buffer, bool withShelves, float* const* destinations, bool monoTaken);
    /** Whether the single band's results can go straight into the soft clipper's lookahead
        delay; if so, where each channel's go (slots) and where its delayed samples lie. */
    bool wetGoesStraightIntoLookahead (const juce::AudioBuffer<float>& buffer, bool shelvesInShaper, float** slots, const float** delayed) noexcept;
    void processMultiBand (juce::AudioBuffer<float>& buffer);
    /** Returns the result's largest magnitude, as peakOf gives it. */
    float applyMixAndOutputGain (juce::AudioBuffer<float>& buffer);
    void feedDisplay (const float* sum, const float* low, const float* mid, const float* high, int numSamples) noexcept;

    belro::CrossoverFilter lowSplit, highSplit, lowAllpass;
    belro::TransientShaper bandShapers[3];
    belro::TransientShaper singleShaper;
    belro::ToneShelves tone;
    belro::ParallelCompressor parallelComp;
    belro::OutputStage outputStage;
    // The delayed dry signal of a channel whose delayed samples do not lie in one piece in the
    // delay line.
    juce::AudioBuffer<float> dryBuffer;
    static constexpr int maxDirectDryChannels = 2;
    const float* delayedDry[maxDirectDryChannels] {};
    // Per-sample values of the shaping stage for a whole block: the three bands of both channels,
    // then each band's mono detector signal (afterwards its display contribution) and its gains,
    // and one channel for the display sum.
    juce::AudioBuffer<float> shapingScratch;
    static constexpr int bandScratch = 0, monoScratch = 6, gainScratch = 9, displayScratch = 12, numShapingScratch = 13;
    belro::SampleDelay dryDelay;
    // The host's own bypass keeps the reported latency, so the untouched signal is delayed to match.
    belro::SampleDelay hostBypassDelay;
    // A block went by without the stages running (either bypass), so what they remember is stale.
    bool stagesHeldStill = false;
    // processBlock before prepareToPlay has no delay lines to run through.
    bool prepared = false;
    juce::SmoothedValue<float> inputGainSmoothed, outputGainSmoothed, mixSmoothed;

public:
    belro::ParameterSnapshot snapshot;

private:
    int lookaheadLatency = 220;
    RawParameters raw;
    ParameterValues values;
    // The previous block's reading, bit for bit, and whether the stages have taken it in: an
    // unchanged reading leaves everything derived from the values as it is.
    ParameterValues lastReading {};
    bool readingApplied = false;
    CoefficientInputs coefficientInputs;
    double currentSampleRate = 44100.0;

    // Lets the tests inspect DSP members without widening the public interface.
    friend struct BelroProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BelroAudioProcessor)
};

namespace belro
{
/** The processor that createPluginFilter made last on the calling thread, handed out once (null
    after that). JUCE's LV2 wrapper keeps the processor it creates to itself; our LV2 entry point
    takes it this way, to tell the host the parameters' values. */
juce::AudioProcessor* takeProcessorCreatedOnThisThread();
} // namespace belro
