#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace belro::test
{
/** The URIs a host gives numbers to, mapped both ways as LV2 hosts must. */
class UridMap
{
public:
    UridMap();

    LV2_URID map (const char* uri);
    LV2_URID_Map* getMap() { return &mapFeatureData; }
    LV2_URID_Unmap* getUnmap() { return &unmapFeatureData; }

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
    LV2_URID_Map mapFeatureData;
    LV2_URID_Unmap unmapFeatureData;
};

/** Debian's lilv with the bundles a host would see. */
class Lv2World
{
public:
    /** Every installed bundle on the LV2 path, as a DAW sees them. */
    Lv2World();
    /** Only the one bundle, so an installed copy of the same plug-in cannot stand in for it. */
    explicit Lv2World (const juce::String& bundlePath);
    ~Lv2World();

    void addBundle (const juce::String& bundlePath);

    LilvWorld* get() const { return world; }
    const LilvPlugin* find (const char* uri) const;

private:
    LilvWorld* world = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Lv2World)
};

/** One running plug-in, driven like an LV2 host's block loop: audio in and out, control input
    ports by symbol, parameters as patch:Set messages on the control atom input, and the
    latency output port. Stereo in and out; any further audio input stays silent. */
class Lv2Instance
{
public:
    Lv2Instance (Lv2World& world, const LilvPlugin* plugin, double sampleRate, int maxBlockSize);
    ~Lv2Instance();

    bool isValid() const { return instance != nullptr && inputs.size() >= 2 && outputs.size() >= 2; }

    const LilvPlugin* getPlugin() const { return plugin; }
    LilvInstance* get() const { return instance; }

    /** A control input port by symbol; false when the plug-in has none of that name. */
    bool setControl (const std::string& symbol, float value);

    /** Sends "<plug-in URI>:<id>" = value in real units with the next block, as a host's
        automation does through patch:Set. */
    void setParameter (const juce::String& id, float realValue);

    /** Sends patch:Get with the next block: for the one parameter id, or for every property
        when id is empty. */
    void requestParameter (const juce::String& id = {});

    /** The values the plug-in sent on its notify output as patch:Set since the last call, by
        parameter id, in real units; a value sent twice counts once, the later. */
    std::map<juce::String, float> takeSentValues();

    /** How many patch:Set messages the plug-in sent since the last takeSentValues. */
    int getNumSentMessages() const { return numSentMessages; }

    /** The two input channels and the two output channels the next run reads and writes. */
    float* getInput (int channel) { return inputs[(size_t) channel]; }
    const float* getOutput (int channel) const { return outputs[(size_t) channel]; }

    /** One block of at most the maximum block size from the input channels to the outputs. */
    void run (int numSamples);

    /** Processes a whole stereo buffer in place, block by block. */
    void processInBlocks (juce::AudioBuffer<float>& audio, int blockSize);

    /** The value on the output control port that reports latency; -1 when there is none. */
    float getReportedLatency() const;

    /** The plug-in's state through the LV2 state interface, as the text a host writes into
        its project; empty if the plug-in stores nothing. */
    std::string saveState();

    /** Restores a state from saveState's text; false when lilv cannot read it. */
    bool restoreState (const std::string& text);

    /** Hands the plug-in a state chunk as the processor writes it, through the LV2 state
        interface; false when the plug-in refuses it. */
    bool restoreChunk (const juce::MemoryBlock& chunk);

    /** Saves the state into a folder as state.ttl, as LV2 hosts save a project's plug-in. */
    bool saveStateTo (const juce::File& folder);

    UridMap& getUrids() { return urids; }

private:
    void writePendingParameters();
    void readSentValues();

    Lv2World& world;
    const LilvPlugin* plugin;
    UridMap urids;
    int32_t blockLength;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStore;
    std::vector<const LV2_Feature*> features;
    LilvInstance* instance = nullptr;

    std::vector<std::vector<float>> audio;
    std::vector<float*> inputs, outputs;
    std::vector<float> controls;
    std::map<std::string, uint32_t> controlPorts;
    int latencyPort = -1;
    std::vector<std::vector<uint8_t>> atomInputs, atomOutputs;
    LV2_Atom_Forge forge;
    std::vector<std::pair<LV2_URID, float>> pendingParameters;
    std::vector<LV2_URID> pendingRequests;
    std::map<juce::String, float> sentValues;
    int numSentMessages = 0;

    JUCE_DECLARE_NON_COPYABLE (Lv2Instance)
};

/** Every parameter's value by id in real units, as the plug-in sends it to an LV2 host: a float
    parameter's exactly as stored, the others' through their range. */
std::map<juce::String, float> realParameterValues (const juce::AudioProcessor& processor);
} // namespace belro::test
