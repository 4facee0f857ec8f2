#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <lilv/lilv.h>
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

/** How a host starts the plug-in: the block length it announces, and whether it promises never
    to run a longer block (bufsz:boundedBlockLength). */
struct HostBlockLength
{
    /** The buffer size of the ports; run() takes at most this many frames. */
    int bufferSize = 512;
    /** What the host announces as maxBlockLength and nominalBlockLength; 0 announces none. */
    int announced = 512;
    bool bounded = true;
};

/** One running plug-in, driven like an LV2 host's block loop: audio in and out, control input
    ports by symbol and the latency output port; atom ports get empty sequences. Stereo in and
    out; any further audio input stays silent. */
class Lv2Instance
{
public:
    Lv2Instance (Lv2World& world, const LilvPlugin* plugin, double sampleRate, int maxBlockSize);
    Lv2Instance (Lv2World& world, const LilvPlugin* plugin, double sampleRate, const HostBlockLength& blockLength);
    ~Lv2Instance();

    bool isValid() const { return instance != nullptr && inputs.size() >= 2 && outputs.size() >= 2; }

    const LilvPlugin* getPlugin() const { return plugin; }
    LilvInstance* get() const { return instance; }

    /** A control input port by symbol; false when the plug-in has none of that name. */
    bool setControl (const std::string& symbol, float value);
    /** A control input port's value by symbol; NaN when there is none. */
    float getControl (const std::string& symbol) const;
    /** The index of a port by symbol; -1 when there is none. */
    int portIndex (const std::string& symbol) const;

    /** Sets the parameter's control port, which carries its value in real units. */
    void setParameter (const juce::String& id, float realValue);

    /** The two input channels and the two output channels the next run reads and writes. */
    float* getInput (int channel) { return inputs[(size_t) channel]; }
    const float* getOutput (int channel) const { return outputs[(size_t) channel]; }

    /** One block of at most the buffer size from the input channels to the outputs. */
    void run (int numSamples);

    /** Processes a whole stereo buffer in place, block by block. */
    void processInBlocks (juce::AudioBuffer<float>& audio, int blockSize);

    /** The value on the output control port that reports latency; -1 when there is none. */
    float getReportedLatency() const;

    /** The plug-in's state with its port values, as the text a host writes into its project;
        empty if lilv cannot make one. */
    std::string saveState();

    /** Restores a state from saveState's text, the ports' values and the plug-in's own properties;
        false when lilv cannot read it. */
    bool restoreState (const std::string& text);

    /** The two halves of a restore, in the order hosts differ on. */
    enum class RestoreOrder
    {
        portsFirst,
        propertiesFirst
    };
    /** Restores the ports and the properties of a state one after the other, with a block run
        after each, as a host whose restore and playback interleave. */
    bool restoreStateInOrder (const std::string& text, RestoreOrder order);

    /** Hands the plug-in one property of its own through the LV2 state interface, as a restore
        of a state holding nothing else does; false when the plug-in refuses it. */
    bool restoreProperty (const juce::String& keyUri, int32_t value);
    bool restoreProperty (const juce::String& keyUri, const juce::String& text);

    /** Applies one of the plug-in's host presets by URI, ports and properties, as a host's
        preset menu does; false when lilv knows no such preset. */
    bool loadPreset (const std::string& presetUri);

    /** Saves the state into a folder as state.ttl, as LV2 hosts save a project's plug-in. */
    bool saveStateTo (const juce::File& folder);

    UridMap& getUrids() { return urids; }

private:
    void prepareAtomPorts();
    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type);
    static const void* getPortValue (const char* symbol, void* self, uint32_t* size, uint32_t* type);
    void applyPorts (const LilvState* state);

    Lv2World& world;
    const LilvPlugin* plugin;
    UridMap urids;
    int32_t announcedBlockLength;
    int bufferSize;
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

    JUCE_DECLARE_NON_COPYABLE (Lv2Instance)
};

/** Every parameter's value by id in real units, as the plug-in sends it to an LV2 host: a float
    parameter's exactly as stored, the others' through their range. */
std::map<juce::String, float> realParameterValues (const juce::AudioProcessor& processor);
} // namespace belro::test
