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

#include <cmath>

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
    /** A parameter's atomic value as the audio thread reads it: a value that is not finite (a host
        can send one) is skipped, and the last finite one stays in force. */
    struct RawParameter
    {
        std::atomic<float>* value = nullptr;
        float lastFinite = 0.0f;

        float read() noexcept
        {
            const float v = value->load (std::memory_order_relaxed);
            if (std::isfinite (v))
                lastFinite = v;
            return lastFinite;
        }
    };

    struct RawParameters
    {
        RawParameter transBand[3];
        RawParameter lenBand[3];
        RawParameter soloBand[3];
        RawParameter muteBand[3];
        RawParameter transSingle;
        RawParameter lenSingle;
        RawParameter xoverLow;
        RawParameter xoverHigh;
        RawParameter air;
        RawParameter presence;
        RawParameter nyc;
        RawParameter threshold;
        RawParameter bandMode;
        RawParameter bypass;
        RawParameter clipMode;
        RawParameter inputGain;
        RawParameter outputGain;
        RawParameter mix;
    };

    RawParameters findRawParameters();
    void updateParameters();
    void updateLatency();
    /** Silences extra outputs, reads the parameters, reports the latency and measures the input. */
    void beginBlock (juce::AudioBuffer<float>& buffer);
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
    void processSingleBand (juce::AudioBuffer<float>& buffer);
    void processMultiBand (juce::AudioBuffer<float>& buffer);
    void applyMixAndOutputGain (juce::AudioBuffer<float>& buffer);
    void feedDisplay (const float* sum, const float* low, const float* mid, const float* high, int numSamples) noexcept;

    belro::CrossoverFilter lowSplit, highSplit, lowAllpass;
    belro::TransientShaper bandShapers[3];
    belro::TransientShaper singleShaper;
    belro::ToneShelves tone;
    belro::ParallelCompressor parallelComp;
    belro::OutputStage outputStage;
    juce::AudioBuffer<float> dryBuffer;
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
    double currentSampleRate = 44100.0;

    // Lets the tests inspect DSP members without widening the public interface.
    friend struct BelroProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BelroAudioProcessor)
};
