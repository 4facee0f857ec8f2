// Mixes the two-bar drum loop that the demo renders from the Colombo acoustic kit of Debian's
// hydrogen-drumkits package. Run by resources/audio/make-drum-loop.sh, not at build time.

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr double tempo = 120.0;
constexpr int stepsPerBeat = 4;
constexpr int numSteps = 32;
constexpr float peakTarget = 0.7079f; // -3 dBFS leaves the plug-in's gains some headroom

struct Hit
{
    int step;
    const char* file;
    float gain;
};

// Two bars of sixteenth notes: kick and snare with a ghost note, eighth-note hats with an
// open hat before the bar line, a crash on the one and a two-tom fill at the end.
const Hit pattern[] {
    { 0, "crash16i__crash1.flac", 0.45f },
    { 0, "bassdrum-4mics-br-stereo-normal3.flac", 1.0f },
    { 6, "bassdrum-4mics-br-stereo-soft2.flac", 0.8f },
    { 10, "bassdrum-4mics-br-stereo-normal3.flac", 0.95f },
    { 16, "bassdrum-4mics-br-stereo-normal3.flac", 1.0f },
    { 22, "bassdrum-4mics-br-stereo-soft4.flac", 0.8f },
    { 25, "bassdrum-4mics-br-stereo-soft2.flac", 0.7f },
    { 4, "snare-opaque-normal-mic-normal_shot2.flac", 0.9f },
    { 12, "snare-opaque-normal-mic-normal_shot3.flac", 0.9f },
    { 15, "snare-opaque-2mics_normal-shot1.flac", 0.25f },
    { 20, "snare-opaque-normal-mic-rimshot2.flac", 0.9f },
    { 28, "tom-mid-1.flac", 0.75f },
    { 29, "tom-mid-1.flac", 0.6f },
    { 30, "tom-low-1.flac", 0.8f },
    { 31, "tom-low-1.flac", 0.7f },
    { 2, "hihat-closed-1.flac", 0.55f },
    { 4, "hihat-closed-4.flac", 0.35f },
    { 6, "hihat-closed-6.flac", 0.55f },
    { 8, "hihat-closed-1.flac", 0.4f },
    { 10, "hihat-closed-4.flac", 0.55f },
    { 12, "hihat-closed-6.flac", 0.35f },
    { 14, "hihat-open-1.flac", 0.5f },
    { 18, "hihat-closed-1.flac", 0.55f },
    { 20, "hihat-closed-4.flac", 0.35f },
    { 22, "hihat-closed-6.flac", 0.55f },
    { 24, "hihat-semi-open-1.flac", 0.45f },
    { 26, "hihat-closed-4.flac", 0.55f },
};

int stepStart (int step)
{
    return juce::roundToInt (step * sampleRate * 60.0 / (tempo * stepsPerBeat));
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: belro-make-drum-loop <kit folder> <output.wav>\n";
        return 2;
    }

    const juce::File kit (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const int length = stepStart (numSteps);
    juce::AudioBuffer<float> mix (2, length);
    mix.clear();

    for (const auto& hit : pattern)
    {
        const auto file = kit.getChildFile (hit.file);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || reader->sampleRate != sampleRate)
        {
            std::cerr << "cannot read " << file.getFullPathName() << " at 44.1 kHz\n";
            return 1;
        }

        juce::AudioBuffer<float> sample (2, (int) reader->lengthInSamples);
        reader->read (&sample, 0, sample.getNumSamples(), 0, true, true);

        // Tails that run past the end wrap to the start, so the loop repeats seamlessly.
        const int start = stepStart (hit.step);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < sample.getNumSamples(); ++i)
                mix.addSample (ch, (start + i) % length, hit.gain * sample.getSample (ch, i));
    }

    mix.applyGain (peakTarget / mix.getMagnitude (0, length));

    output.deleteFile();
    std::unique_ptr<juce::FileOutputStream> stream (output.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, 2, 16, {}, 0) : nullptr);
    if (writer == nullptr)
    {
        std::cerr << "cannot write " << output.getFullPathName() << "\n";
        return 1;
    }
    stream.release();

    if (! writer->writeFromAudioSampleBuffer (mix, 0, length))
    {
        std::cerr << "writing " << output.getFullPathName() << " failed\n";
        return 1;
    }

    std::cout << "wrote " << output.getFullPathName() << " (" << length << " samples)\n";
    return 0;
}
