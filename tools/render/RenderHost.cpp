#include "RenderHost.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>

namespace belro::render
{
std::unique_ptr<juce::AudioPluginInstance> loadBundle (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no VST3 bundle at " + bundle.getFullPathName();
        return nullptr;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = "no VST3 plug-in could be loaded from " + bundle.getFullPathName();
        return nullptr;
    }

    // If the bundle describes several plug-ins, the first one is taken.
    auto instance = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in in " + bundle.getFullPathName() + " refused to create an instance";
    return instance;
}

int reportedLatency (juce::AudioPluginInstance& instance)
{
    // A hosted VST3 hands out its component; the audio processor is the same object's other face.
    struct Latency : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            Steinberg::Vst::IAudioProcessor* processor = nullptr;
            if (component == nullptr || component->queryInterface (Steinberg::Vst::IAudioProcessor_iid, (void**) &processor) != Steinberg::kResultOk || processor == nullptr)
                return;

            samples = (int) processor->getLatencySamples();
            processor->release();
        }

        int samples = -1;
    } latency;

    instance.getExtensions (latency);
    return latency.samples;
}

bool setChannels (juce::AudioPluginInstance& instance, int channels)
{
    const auto set = juce::AudioChannelSet::canonicalChannelSet (channels);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // An empty channel set would mean a disabled bus, so it is turned down before the plug-in is
    // asked.
    return ! set.isDisabled() && instance.setBusesLayout (layout);
}

ParameterTable::ParameterTable()
{
    for (auto* p : reference.getParameters())
        parameters.add (dynamic_cast<juce::RangedAudioParameter*> (p));
}

bool ParameterTable::parse (const juce::String& text, Setting& setting, juce::String& error) const
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf ("=", false, false).trim();

    // Cleared first, as the caller may pass in a Setting that was used before.
    setting.index = -1;
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters.getUnchecked (i)->getParameterID() == id)
            setting.index = i;

    if (setting.index < 0)
    {
        error = "unknown parameter '" + id + "' (--list-parameters shows them)";
        return false;
    }

    // Text without "=" gets this far if it is a known id. Letters must be stopped here because
    // getFloatValue reads a word as 0, which could pass the range check.
    if (! text.contains ("=") || valueText.isEmpty() || ! valueText.containsOnly ("0123456789+-.eE"))
    {
        error = "'" + text + "' is not id=value with a number in the parameter's units";
        return false;
    }

    const auto& param = *parameters.getUnchecked (setting.index);
    const auto& range = param.getNormalisableRange();
    const float value = valueText.getFloatValue();
    if (value < range.start || value > range.end)
    {
        error = id + " must lie between " + juce::String (range.start) + " and " + juce::String (range.end);
        return false;
    }

    setting.normalised = param.convertTo0to1 (value);
    return true;
}

// Further hosted parameters after the known ones are accepted. The size check also keeps the loop
// within the hosted list.
bool ParameterTable::matches (juce::AudioPluginInstance& instance) const
{
    const auto& hosted = instance.getParameters();
    if (hosted.size() < parameters.size())
        return false;

    for (int i = 0; i < parameters.size(); ++i)
        if (hosted[i]->getName (100) != parameters.getUnchecked (i)->getName (100))
            return false;
    return true;
}

// The setting must come from a successful parse or from factoryPreset, since the default index of
// -1 names no parameter.
void ParameterTable::apply (juce::AudioPluginInstance& instance, const Setting& setting) const
{
    auto* param = instance.getParameters()[setting.index];
    param->beginChangeGesture();
    param->setValueNotifyingHost (setting.normalised);
    param->endChangeGesture();
}

const juce::StringArray& ParameterTable::getFactoryPresetNames() const
{
    return reference.presetManager.getFactoryNames();
}

std::vector<Setting> ParameterTable::factoryPreset (const juce::String& name)
{
    std::vector<Setting> settings;
    if (! getFactoryPresetNames().contains (name))
        return settings;

    // Loads the preset into the linked processor itself, which keeps those values afterwards. That
    // is why this method is not const.
    reference.presetManager.loadPreset (name);
    for (int i = 0; i < parameters.size(); ++i)
        settings.push_back ({ i, parameters.getUnchecked (i)->getValue() });
    return settings;
}

juce::StringArray ParameterTable::describe() const
{
    juce::StringArray lines;
    for (auto* p : parameters)
    {
        const auto& range = p->getNormalisableRange();
        lines.add (p->getParameterID().paddedRight (' ', 12) + " " + p->getName (100).paddedRight (' ', 22)
                   + juce::String (range.start) + " .. " + juce::String (range.end)
                   + ", default " + juce::String (p->convertFrom0to1 (p->getDefaultValue())));
    }
    return lines;
}

Levels measure (const juce::AudioBuffer<float>& audio)
{
    Levels levels;
    double sumOfSquares = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const auto* samples = audio.getReadPointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            levels.peak = juce::jmax (levels.peak, std::abs (samples[i]));
            // Widened to double before multiplying, so that long files don't lose small squares to
            // rounding.
            sumOfSquares += (double) samples[i] * samples[i];
        }
    }

    // Channels share one mean: a constant 1.0 on the left with silence on the right gives an RMS
    // of about 0.707. An empty buffer gives 0.
    const auto count = (double) audio.getNumChannels() * audio.getNumSamples();
    levels.rms = count > 0 ? (float) std::sqrt (sumOfSquares / count) : 0.0f;
    return levels;
}

float toDecibels (float gain)
{
    // Silence comes out as -200 dB instead of minus infinity.
    return juce::Decibels::gainToDecibels (gain, -200.0f);
}

juce::AudioBuffer<float> renderAligned (juce::AudioProcessor& processor,
                                        const juce::AudioBuffer<float>& input,
                                        int blockSize,
                                        int latency,
                                        const std::function<void (double)>& progress)
{
    const int channels = input.getNumChannels();
    const int length = input.getNumSamples();
    // The extra samples push the delayed tail out. With length 1000, latency 64 and blocks of 512,
    // the total is 1064 and the blocks hold 512, 512 and 40 samples. They fill output positions 0
    // to 447, 448 to 959 and 960 to 999. The caller must have prepared the processor, and
    // blockSize must be above zero.
    const int total = length + latency;

    juce::AudioBuffer<float> output (channels, length);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const int count = juce::jmin (blockSize, total - start);
        block.setSize (channels, count, false, false, true);
        // The block still holds the previous output, since processing is done in place. Clearing
        // it supplies the silence after the input's end.
        block.clear();

        // Negative once start is past the input's end, hence the lower limit of 0.
        const int fromInput = juce::jlimit (0, count, length - start);
        for (int ch = 0; ch < channels; ++ch)
            if (fromInput > 0)
                block.copyFrom (ch, 0, input, ch, start, fromInput);

        midi.clear();
        processor.processBlock (block, midi);

        // Block sample i belongs at output position start + i - latency.
        const int first = juce::jmax (0, latency - start);
        const int last = juce::jmin (count, length + latency - start);
        for (int ch = 0; ch < channels; ++ch)
            if (last > first)
                output.copyFrom (ch, start + first - latency, block, ch, first, last - first);

        if (progress)
            progress ((double) (start + count) / total);
    }

    return output;
}
} // namespace belro::render
