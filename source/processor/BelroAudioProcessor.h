#pragma once

#include "../dsp/BlockEngine.h"
#include "../dsp/DisplayFeed.h"
#include "../presets/PresetManager.h"
#include "ParameterSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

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

    /** The editor's size choice, "guiScale" in the state tree. */
    int getInterfaceSize (int fallback) const;
    void setInterfaceSize (int index);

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

    RawParameters findRawParameters();
    /** Reads every parameter once; returns false when each reads as in the previous call, and
        otherwise takes them into `values`, keeping a parameter's last finite value when the host
        hands over NaN or infinity. */
    bool readParameters() noexcept;
    static bool allFinite (const ParameterValues& reading) noexcept;
    /** Reads the parameters into the snapshot and hands the engine their values. */
    void updateParameters();
    /** Makes the next updateParameters recompute every coefficient, as for a new sample rate. */
    void forgetCoefficientInputs() noexcept;
    void updateLatency();
    /** Silences extra outputs, reads the parameters and reports the latency. */
    void beginBlock (juce::AudioBuffer<float>& buffer);
    /** Hands the meters the engine's peaks of the block. */
    void publishPeaks() noexcept;

    // The signal path: the crossovers (lowSplit, highSplit, lowAllpass), the shapers
    // (bandShapers, singleShaper), tone, parallelComp, outputStage, dryBuffer, dryDelay, the
    // three smoothers, lookaheadLatency and resetDsp live in the engine.
    belro::BlockEngine engine;
    // Where the engine feeds the display.
    const belro::DisplayTargets displayTargets { waveHistory, analyzer };

public:
    belro::ParameterSnapshot snapshot;

private:
    RawParameters raw;
    ParameterValues values;
    // The previous block's reading, bit for bit, and whether the stages have taken it in: an
    // unchanged reading leaves everything derived from the values as it is.
    ParameterValues lastReading {};
    bool readingApplied = false;

    // The host may save or replace the state from any thread while the editor reads and writes
    // its size in the same tree on the message thread. The tree-state's own lock guards only its
    // copy and swap, so the save, the load and every touch of a property outside the parameters
    // hold this one.
    juce::CriticalSection stateLock;

    // Lets the tests reach the engine without widening the public interface.
    friend struct BelroProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BelroAudioProcessor)
};
