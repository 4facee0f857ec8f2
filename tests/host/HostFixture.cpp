#include "HostFixture.h"
#include "MessageLoop.h"

#include <cmath>
#include <limits>

namespace belro::test
{
juce::String bundleUnderTest()
{
    // The environment variable wins over the path built in at compile time, so the same test
    // binary can run against another bundle. An empty variable counts as unset.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("BELRO_VST3_BUNDLE", {});
    return fromEnvironment.isNotEmpty() ? fromEnvironment : juce::String (BELRO_VST3_BUNDLE);
}

HostedBundle::HostedBundle (const juce::String& bundlePath)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath);
    // Exactly one plug-in type must be found. With none or several, loaded and description are not
    // assigned here.
    if (found.size() == 1)
    {
        description = *found.getFirst();
        loaded = true;
    }
}

std::unique_ptr<juce::AudioPluginInstance> HostedBundle::createInstance (double sampleRate, int blockSize) const
{
    juce::String error;
    return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
}

bool setChannels (juce::AudioPluginInstance& instance, int channels)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return instance.setBusesLayout (layout);
}

// The bus layout has to be settled before prepareToPlay, which prepares processing for it. If the
// layout is refused, the instance is not prepared and the result is false.
bool prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize, int channels)
{
    if (! setChannels (instance, channels))
        return false;

    instance.prepareToPlay (sampleRate, blockSize);
    return true;
}

void processBlock (juce::AudioProcessor& processor, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
}

// Each block refers to the memory of audio, so the output replaces the input. The last block is
// cut to what remains: 1000 samples in blocks of 512 run as 512 and 488. nextBlockSize may return
// 0, but not forever, or the loop never ends.
void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, const std::function<int()>& nextBlockSize)
{
    for (int start = 0; start < audio.getNumSamples();)
    {
        const int length = juce::jmin (nextBlockSize(), audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        processBlock (processor, block);
        start += length;
    }
}

void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, int blockSize)
{
    processInBlocks (processor, audio, [blockSize]
                     { return blockSize; });
}

int awaitLatency (juce::AudioPluginInstance& instance, int expected)
{
    runMessageLoopUntil ([&]
                         { return instance.getLatencySamples() == expected; });
    return instance.getLatencySamples();
}

bool pumpMessages()
{
    return runPostedMessages();
}

ParameterUnits::ParameterUnits()
{
    for (auto* p : reference.getParameters())
        parameters.add (dynamic_cast<juce::RangedAudioParameter*> (p));
}

int ParameterUnits::indexOf (const juce::String& id) const
{
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters.getUnchecked (i)->getParameterID() == id)
            return i;
    return -1;
}

float ParameterUnits::normalised (const juce::String& id, float realValue) const
{
    const int index = indexOf (id);
    // An unknown id gives -1, which this catches in debug builds, so callers must pass ids that
    // exist.
    jassert (index >= 0);
    return get (index).convertTo0to1 (realValue);
}

void ParameterUnits::set (juce::AudioPluginInstance& instance, const juce::String& id, float realValue) const
{
    auto* param = instance.getParameters()[indexOf (id)];
    param->beginChangeGesture();
    param->setValueNotifyingHost (normalised (id, realValue));
    param->endChangeGesture();
}

std::vector<float> ParameterUnits::factoryPreset (const juce::String& name)
{
    // Loading changes the reference processor itself, which is not set back afterwards. The values
    // returned are normalised and in parameter order.
    reference.presetManager.loadPreset (name);
    std::vector<float> values;
    for (auto* p : parameters)
        values.push_back (p->getValue());
    return values;
}

void ParameterUnits::setAll (juce::AudioPluginInstance& instance, const std::vector<float>& normalisedValues)
{
    // Writes by position; parameters beyond the end of the vector are not written.
    for (size_t i = 0; i < normalisedValues.size(); ++i)
    {
        auto* param = instance.getParameters()[(int) i];
        param->beginChangeGesture();
        param->setValueNotifyingHost (normalisedValues[i]);
        param->endChangeGesture();
    }
}

juce::AudioBuffer<float> drumLoop (int channels, int maxSamples)
{
    const juce::File file (juce::String (BELRO_SOURCE_DIR) + "/resources/audio/drum-loop.wav");
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};

    int length = (int) reader->lengthInSamples;
    if (maxSamples > 0)
        length = juce::jmin (length, maxSamples);

    juce::AudioBuffer<float> stereo (2, length);
    reader->read (&stereo, 0, length, 0, true, true);
    if (channels == 2)
        return stereo;

    juce::AudioBuffer<float> mono (1, length);
    // Takes half of each channel, so equal full-scale channels stay at 1.0 instead of doubling:
    // 0.8 and 0.4 mix to 0.6.
    mono.copyFrom (0, 0, stereo.getReadPointer (0), length, 0.5f);
    mono.addFrom (0, 0, stereo, 1, 0, length, 0.5f);
    return mono;
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // A shape mismatch returns infinity, so it fails a comparison with 0 and the loops below never
    // index outside b.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();

    float largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}

std::unique_ptr<juce::AudioPluginInstance> HostTest::createPrepared (double sampleRate, int blockSize, int channels)
{
    auto instance = bundle.createInstance (sampleRate, blockSize);
    // A refused layout destroys the instance and returns null, so one null check in the test
    // covers both creation and preparation.
    if (instance != nullptr && ! prepare (*instance, sampleRate, blockSize, channels))
        return nullptr;
    return instance;
}
} // namespace belro::test
