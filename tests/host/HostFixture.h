#pragma once

#include "TestHome.h"
#include "processor/BelroAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace belro::test
{
/** The bundle under test: the one this build made, or the one BELRO_VST3_BUNDLE names in the
    environment (a bundle unpacked from a release archive). */
juce::String bundleUnderTest();

/** The built VST3 bundle, loaded through JUCE's VST3 hosting as a DAW loads it. */
class HostedBundle
{
public:
    explicit HostedBundle (const juce::String& bundlePath = bundleUnderTest());

    bool isLoaded() const { return loaded; }
    const juce::PluginDescription& getDescription() const { return description; }

    /** Creates an instance on the calling (message) thread; nullptr if the bundle refuses. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512) const;

private:
    mutable juce::VST3PluginFormat format;
    juce::PluginDescription description;
    bool loaded = false;
};

/** Mono or stereo on both buses, as the plug-in accepts them; false if the instance refuses. */
bool setChannels (juce::AudioPluginInstance& instance, int channels);

/** What a host does before playback: the channel layout, then prepareToPlay. */
bool prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int channels = 2);

void processBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& block);

/** Processes a whole buffer in place, block by block; nextBlockSize gives each block's length. */
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, const std::function<int()>& nextBlockSize);
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize);

/** The plug-in reports a new latency to the host asynchronously (a component restart after
    activation or after a block that changed it); this runs the message loop until the report
    equals the expected one or a generous time has passed, and returns the latency then. */
int awaitLatency (juce::AudioPluginInstance& instance, int expected);

/** Runs the message loop until every message posted before the call has been delivered, so the
    asynchronous reports sent so far (latency, parameters) have arrived; false at the deadline. */
bool pumpMessages();

/** The plug-in's own parameter list, linked directly, to convert real units for a hosted instance
    whose parameters only know normalised values. Hosted index i is the plug-in's parameter i. */
class ParameterUnits
{
public:
    ParameterUnits();

    int getNumParameters() const { return parameters.size(); }
    int indexOf (const juce::String& id) const;
    const juce::RangedAudioParameter& get (int index) const { return *parameters.getUnchecked (index); }
    float normalised (const juce::String& id, float realValue) const;

    /** Sets a hosted instance's parameter in real units, as a host's automation would. */
    void set (juce::AudioPluginInstance& instance, const juce::String& id, float realValue) const;

    const juce::StringArray& getFactoryPresetNames() const { return reference.presetManager.getFactoryNames(); }

    /** Every parameter's normalised value in a factory preset, as the preset manager loads it. */
    std::vector<float> factoryPreset (const juce::String& name);

    /** Sets every parameter of a hosted instance at once, as a preset load does. */
    static void setAll (juce::AudioPluginInstance& instance, const std::vector<float>& normalisedValues);

private:
    BelroAudioProcessor reference;
    juce::Array<juce::RangedAudioParameter*> parameters;
};

/** Two bars of real drums (the committed loop), optionally cut short and folded to mono. */
juce::AudioBuffer<float> drumLoop (int channels = 2, int maxSamples = 0);

bool allFinite (const juce::AudioBuffer<float>& buffer);

/** Largest absolute sample difference; infinite when the buffers differ in shape. */
float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

/** A temporary home, JUCE's message manager and the loaded bundle for each test. */
class HostTest : public ::testing::Test
{
protected:
    ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    HostedBundle bundle;

    void SetUp() override { ASSERT_TRUE (bundle.isLoaded()) << bundleUnderTest(); }

    std::unique_ptr<juce::AudioPluginInstance> createPrepared (double sampleRate = 48000.0, int blockSize = 512, int channels = 2);
};
} // namespace belro::test
