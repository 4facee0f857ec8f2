#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace belro::test
{
/** A stereo drum performance built from the acoustic kit of Debian's hydrogen-drumkits package:
    kick, snare, hi-hat and toms in a two-bar pattern with varying velocity. Where the kit is not
    installed, synthesised hits (decaying sines and noise bursts) take its place. */
inline juce::AudioBuffer<float> makeDrumMaterial (double seconds, double sampleRate = 48000.0)
{
    const juce::File kit ("/usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit");
    const char* names[] { "bassdrum-4mics-br-stereo-normal3.flac",
                          "snare-opaque-normal-mic-normal_shot2.flac",
                          "hihat-closed-1.flac",
                          "tom-mid-1.flac",
                          "hihat-open-4.flac" };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::Random random (42);

    juce::AudioBuffer<float> hits[5];
    for (int k = 0; k < 5; ++k)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (kit.getChildFile (names[k])));
        if (reader != nullptr)
        {
            const int length = (int) juce::jmin<juce::int64> (reader->lengthInSamples, (juce::int64) sampleRate);
            hits[k].setSize (2, length);
            reader->read (&hits[k], 0, length, 0, true, true);
            continue;
        }

        const int length = (int) (sampleRate * 0.5);
        hits[k].setSize (2, length);
        const float pitch[] { 50.0f, 180.0f, 0.0f, 120.0f, 0.0f };
        const float decay[] { 9.0f, 25.0f, 60.0f, 12.0f, 8.0f };
        const float noiseLevel[] { 0.1f, 0.5f, 0.4f, 0.1f, 0.3f };
        for (int i = 0; i < length; ++i)
        {
            const float t = (float) i / (float) sampleRate;
            const float envelope = std::exp (-decay[k] * t);
            const float tone = std::sin (juce::MathConstants<float>::twoPi * pitch[k] * t * (1.0f + 0.5f * envelope));
            for (int ch = 0; ch < 2; ++ch)
                hits[k].setSample (ch, i, envelope * (0.9f * tone + noiseLevel[k] * (2.0f * random.nextFloat() - 1.0f)));
        }
    }

    // Sixteenth-note steps at 110 bpm; each row gives the velocity of one instrument per step.
    const float pattern[5][16] {
        { 1.0f, 0, 0, 0, 0, 0, 0, 0.6f, 0.9f, 0, 0.5f, 0, 0, 0, 0, 0 },
        { 0, 0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0.95f, 0, 0, 0.3f },
        { 0.7f, 0, 0.4f, 0, 0.7f, 0, 0.4f, 0, 0.7f, 0, 0.4f, 0, 0.7f, 0, 0, 0 },
        { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.8f, 0.7f, 0 },
        { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 0 },
    };
    const int step = (int) (sampleRate * 60.0 / 110.0 / 4.0);
    const int total = (int) (seconds * sampleRate);

    juce::AudioBuffer<float> out (2, total);
    out.clear();
    for (int s = 0; s * step < total; ++s)
        for (int k = 0; k < 5; ++k)
        {
            const float velocity = pattern[k][s % 16] * (0.8f + 0.2f * random.nextFloat());
            if (velocity <= 0.0f)
                continue;
            const int at = s * step;
            const int length = juce::jmin (hits[k].getNumSamples(), total - at);
            for (int ch = 0; ch < 2; ++ch)
                out.addFrom (ch, at, hits[k], ch % hits[k].getNumChannels(), 0, length, velocity);
        }
    return out;
}
} // namespace belro::test
