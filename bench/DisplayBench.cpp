#include "ProcessorDisplay.h"
#include "TestHome.h"
#include "gui/BelroLookAndFeel.h"
#include "gui/Display.h"
#include "processor/BelroAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr int displayWidth = 644, displayHeight = 334;
constexpr int blockSize = 512;

/** A multi-band processor that has played the bundled drum loop long enough to fill the
    display's history, with a display that has taken the analyser's blocks along the way. */
struct PlayedDisplay
{
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    belro::BelroLookAndFeel lookAndFeel;
    BelroAudioProcessor processor;
    belro::test::ProcessorDisplay display { processor };

    PlayedDisplay()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        display.stopTimer();
        display.setSize (displayWidth, displayHeight);

        auto set = [this] (const char* id, float value)
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        };
        set ("bandMode", 0.0f);
        set ("threshold", -9.0f);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (
            formats.createReaderFor (juce::File (BELRO_SOURCE_DIR).getChildFile ("resources/audio/drum-loop.wav")));
        const auto rate = reader != nullptr ? reader->sampleRate : 44100.0;
        juce::AudioBuffer<float> loop (2, (int) (rate * 2.2));
        loop.clear();
        if (reader != nullptr)
            reader->read (&loop, 0, loop.getNumSamples(), 0, true, true);

        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start + blockSize <= loop.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (loop.getArrayOfWritePointers(), 2, start, blockSize);
            processor.processBlock (block, midi);
            display.timerCallback();
        }
    }

    ~PlayedDisplay() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
};

// One whole repaint of the display and its toggles with JUCE's software renderer into an image
// with alpha, as a Linux window's back buffer is, at the interface scale given in percent. A 30 Hz
// refresh costs 30 times this per second.
void BM_DisplayPaint (benchmark::State& state)
{
    PlayedDisplay played;
    const auto scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::ARGB,
                       juce::roundToInt ((float) displayWidth * scale),
                       juce::roundToInt ((float) displayHeight * scale),
                       true,
                       juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        played.display.paintEntireComponent (g, false);
    }

    benchmark::DoNotOptimize (image.getPixelAt (100, 100));
}

// A repaint while a crossover is dragged: the crossover moves every frame, so the backdrop with
// the band selection is drawn again each time.
void BM_DisplayPaintWhileDraggingACrossover (benchmark::State& state)
{
    PlayedDisplay played;
    juce::Image image (juce::Image::ARGB, displayWidth, displayHeight, true, juce::SoftwareImageType());
    auto& crossover = *played.processor.apvts.getParameter ("xoverLow");
    int frame = 0;

    for (auto _ : state)
    {
        crossover.setValueNotifyingHost (crossover.convertTo0to1 (600.0f + (float) (frame++ % 400)));
        juce::Graphics g (image);
        played.display.paintEntireComponent (g, false);
    }

    benchmark::DoNotOptimize (image.getPixelAt (100, 100));
}

// One timer tick that finds a new analyser block: window, transform, smoothing, toggle placement.
void BM_DisplayTickWithNewBlock (benchmark::State& state)
{
    PlayedDisplay played;

    for (auto _ : state)
    {
        // Stands in for the audio thread handing over the block it last filled.
        played.processor.analyzer.blockReady.store (true, std::memory_order_release);
        played.display.timerCallback();
    }

    benchmark::DoNotOptimize (played.processor.analyzer.spectrumDb[40]);
}
} // namespace

BENCHMARK (BM_DisplayPaint)->Arg (100)->Arg (125)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DisplayPaintWhileDraggingACrossover)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DisplayTickWithNewBlock)->Unit (benchmark::kMicrosecond);
