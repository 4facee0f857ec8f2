/*
 * Renders the drum loop and saves plug-in states to files, then reads such files back for
 * comparison. Each render, save or load works on a new instance, so no settings carry over from
 * one to the next. A state is a pair of files, the host's chunk and a text list of the parameter
 * values at saving time, and the loading side needs both. Failures come back as an empty buffer,
 * false or a line of text.
 */
#include "PlatformExchange.h"

#include "ParameterSets.h"

namespace belro::test::exchange
{
const Values renderSettings = everyStageOn;

// The IDs set here and in windowsState do not overlap apart from none being shared, so each chunk
// tests different parameters away from home. "bypass" at 0 is the bypassed side.
const Values linuxState {
    { "threshold", -17.5f },
    { "xoverLow", 320.0f },
    { "xoverHigh", 4100.0f },
    { "bandMode", 0.0f },
    { "transBand2", -0.35f },
    { "soloBand3", 1.0f },
    { "mix", 0.42f },
    { "bypass", 0.0f },
};

const Values windowsState {
    { "inputGain", -6.25f },
    { "outputGain", 3.5f },
    { "transSingle", 0.75f },
    { "lenSingle", -0.2f },
    { "muteBand1", 1.0f },
    { "clipMode", 0.0f },
    { "air", 35.0f },
    { "nyc", 0.6f },
};

juce::File renderFile (const juce::File& folder)
{
    return folder.getChildFile ("linux-render.wav");
}

juce::File stateFile (const juce::File& folder, const juce::String& platform)
{
    return folder.getChildFile (platform + "-state.bin");
}

namespace
{
    // Swaps the extension, so linux-state.bin is paired with linux-state.txt in the same folder.
    juce::File valuesFileFor (const juce::File& chunk)
    {
        return chunk.withFileExtension ("txt");
    }

    // Runs the message loop after the last value, so that asynchronous parameter reports have
    // arrived before the caller renders or saves.
    void apply (juce::AudioPluginInstance& instance, const ParameterUnits& units, const Values& values)
    {
        for (const auto& [id, value] : values)
            units.set (instance, id, value);
        pumpMessages();
    }
} // namespace

// An empty buffer means that the instance could not be created or prepared; callers recognise it
// by its zero samples.
juce::AudioBuffer<float> render (const HostedBundle& bundle, const ParameterUnits& units)
{
    auto instance = bundle.createInstance (sampleRate, blockSize);
    if (instance == nullptr || ! prepare (*instance, sampleRate, blockSize))
        return {};

    apply (*instance, units, renderSettings);
    auto audio = drumLoop();
    processInBlocks (*instance, audio, blockSize);
    return audio;
}

bool writeRender (const juce::AudioBuffer<float>& audio, const juce::File& file)
{
    // JUCE's file output stream appends to an existing file, so an earlier render has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        return false;

    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;

    // The writer owns the stream once it exists, so the unique_ptr lets go here. Released any
    // earlier, the stream would leak if no writer was made.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readRender (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

bool saveState (const HostedBundle& bundle, const ParameterUnits& units, const Values& values, const juce::File& file)
{
    auto instance = bundle.createInstance (sampleRate, blockSize);
    if (instance == nullptr)
        return false;

    apply (*instance, units, values);
    juce::MemoryBlock chunk;
    instance->getStateInformation (chunk);

    juce::StringArray lines;
    // One line per parameter in index order: the normalised value with nine decimals, a tab, then
    // the text, such as 0.250000000, tab, 0.25.
    for (auto* p : instance->getParameters())
        lines.add (juce::String (p->getValue(), 9) + "\t" + p->getCurrentValueAsText());

    return file.replaceWithData (chunk.getData(), chunk.getSize())
           && valuesFileFor (file).replaceWithText (lines.joinIntoString ("\n"));
}

// An empty result means that everything matched. Problems that prevent a comparison return a
// single line early.
juce::StringArray loadStateAndCompare (const HostedBundle& bundle, const juce::File& file)
{
    juce::MemoryBlock chunk;
    juce::StringArray expected;
    expected.addLines (valuesFileFor (file).loadFileAsString());
    if (! file.loadFileAsData (chunk) || chunk.isEmpty() || expected.isEmpty())
        return { "cannot read " + file.getFullPathName() + " and its values" };

    auto instance = bundle.createInstance (sampleRate, blockSize);
    if (instance == nullptr)
        return { "cannot create an instance" };

    instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
    pumpMessages();

    const auto& params = instance->getParameters();
    // Lines and parameters are matched by index alone, so the counts must agree before the loop.
    if (params.size() != expected.size())
        return { juce::String (params.size()) + " parameters, the chunk was saved with " + juce::String (expected.size()) };

    juce::StringArray differences;
    for (int i = 0; i < params.size(); ++i)
    {
        const auto saved = juce::StringArray::fromTokens (expected[i], "\t", {});
        const auto* p = params[i];
        // The size is tested first because saved[0] and saved[1] need both fields. The tolerance
        // of 1.0e-7 absorbs the trip through decimal text, while the displayed text must match
        // exactly.
        if (saved.size() != 2 || std::abs (p->getValue() - saved[0].getFloatValue()) > 1.0e-7f || p->getCurrentValueAsText() != saved[1])
            differences.add (p->getName (100) + ": " + juce::String (p->getValue(), 9) + " " + p->getCurrentValueAsText() + ", saved " + expected[i]);
    }
    return differences;
}
} // namespace belro::test::exchange
