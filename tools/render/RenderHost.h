#pragma once

#include "processor/BelroAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace belro::render
{
/** Loads the one plug-in in a VST3 bundle through JUCE's hosting; on failure returns nullptr
    and says why in error. */
std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

/** Puts the same channel set on the input and output bus; false if the plug-in refuses it. */
bool setChannels (juce::AudioPluginInstance& instance, int channels);

/** The latency the plug-in itself reports now, asked through its VST3 audio processor; -1 when
    it cannot be asked. JUCE's copy in the instance follows later: without an editor open the
    plug-in sends the change from its own message thread, and the host takes it in on its own. */
int reportedLatency (juce::AudioPluginInstance& instance);

/** One "id=value" setting in the parameter's real units (dB, Hz, choice index, 0 or 1). */
struct Setting
{
    int index = -1;
    float normalised = 0.0f;
};

/** The plug-in's parameter list, linked directly, for real units and factory presets. A hosted
    VST3 parameter only knows normalised values; hosted parameter i is the plug-in's parameter i. */
class ParameterTable
{
public:
    ParameterTable();

    /** Parses "id=value"; on failure returns false and says why in error. */
    bool parse (const juce::String& text, Setting& setting, juce::String& error) const;

    /** Checks that the hosted instance publishes the same parameters in the same order. */
    bool matches (juce::AudioPluginInstance& instance) const;

    void apply (juce::AudioPluginInstance& instance, const Setting& setting) const;

    const juce::StringArray& getFactoryPresetNames() const;

    /** Every parameter of a factory preset, as the plug-in's preset manager loads it; empty for
        an unknown name. */
    std::vector<Setting> factoryPreset (const juce::String& name);

    juce::StringArray describe() const;

private:
    BelroAudioProcessor reference;
    juce::Array<juce::RangedAudioParameter*> parameters;
};

/** Peak and RMS over every channel and sample, linear. */
struct Levels
{
    float peak = 0.0f;
    float rms = 0.0f;
};

Levels measure (const juce::AudioBuffer<float>& audio);
float toDecibels (float gain);

/** Processes audio in blocks of blockSize and drops the first latency samples of the result,
    feeding silence after the end, so the output has the input's length and lines up with it. */
juce::AudioBuffer<float> renderAligned (juce::AudioProcessor& processor,
                                        const juce::AudioBuffer<float>& input,
                                        int blockSize,
                                        int latency,
                                        const std::function<void (double)>& progress);
} // namespace belro::render
