#pragma once

#include "Lv2MessageLoop.h"
#include "Lv2Ports.h"
#include "processor/BelroAudioProcessor.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <memory>
#include <vector>

namespace belro::lv2
{
/** One instance of the LV2 plug-in: the processor behind the ports. The host's control ports are
    the parameters' truth; the state keeps what no port holds, the interface size and the name
    of the preset last chosen. */
class Plugin
{
public:
    Plugin (double sampleRate, int maximumBlockSize, const LV2_URID_Map& map);
    ~Plugin();

    void connect (uint32_t port, void* data);
    void run (uint32_t numFrames);

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    BelroAudioProcessor& getProcessor() { return *processor; }
    const Ports& getPorts() const { return ports; }

    /** True on the thread of a run() while it hands port values to the parameters, so that
        the editor does not send them back to the host as its own changes. */
    static bool isTakingPortValues();

    /** The preset name the state keeps; the editor tells it each change of its preset. */
    juce::String getPresetName() const;
    void setPresetName (const juce::String& name);
    /** Counts the restores that brought a preset name, for the editor to take it up. */
    int getNumRestoredNames() const { return numRestoredNames.load(); }

private:
    void takePortValues() noexcept;
    void process (uint32_t start, uint32_t length, bool enabled) noexcept;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    MessageThreadUse messageThread;
    std::unique_ptr<BelroAudioProcessor> processor;
    const Ports ports;
    const int blockSize;

    const float* audioInputs[Ports::numAudioInputs] {};
    float* audioOutputs[Ports::numAudioOutputs] {};
    std::vector<const float*> parameterInputs;
    // The bits of the value each port carried at the last run: a port value that differs from
    // it is new from the host, however the parameter has moved meanwhile.
    std::vector<uint32_t> lastPortBits;
    const float* enabledInput = nullptr;
    float* latencyOutput = nullptr;

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    const LV2_URID atomInt, atomString, interfaceSizeKey, presetNameKey;

    mutable juce::CriticalSection presetNameLock;
    juce::String presetName;
    std::atomic<int> numRestoredNames { 0 };

    JUCE_DECLARE_NON_COPYABLE (Plugin)
};
} // namespace belro::lv2
