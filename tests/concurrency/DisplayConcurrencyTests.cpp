/*
 * Drives the band display by hand on the test's thread while a second thread pushes noise through
 * the same processor. The main loop ticks and paints, moves parameters on every tenth frame and
 * counts its progress. The audio thread is stopped and joined before the counts are checked.
 */
#include "ProcessorAccess.h"
#include "ProcessorDisplay.h"
#include "TestHome.h"
#include "gui/Display.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
} // namespace

// The real display on the message thread, ticking and painting while the audio thread feeds it
// and the band mode, threshold and crossovers change under it.
TEST (DisplayConcurrency, theDisplayTicksAndPaintsAgainstTheAudioThreadWithoutRaces)
{
    // Declared before the processor, so HOME is already redirected when it is built and restored
    // only after it is destroyed.
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    BelroAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    belro::test::ProcessorDisplay display (processor);
    display.stopTimer();
    display.setSize (644, 334);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            juce::Random random (3);
            for (int n = 0; running.load(); ++n)
            {
                // The first 4 of every 40 blocks are loud (0.9) and the other 36 quiet (0.05): 21
                // ms bursts every 213 ms of signal.
                for (int i = 0; i < blockSize; ++i)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, (n % 40 < 4 ? 0.9f : 0.05f) * (2.0f * random.nextFloat() - 1.0f));
                processor.processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });

    juce::Image image (juce::Image::ARGB, 644, 334, true);
    juce::Random random (5);
    int frames = 0, spectra = 0;
    const auto started = Clock::now();
    // Runs for at least 3 seconds, then on until 60 frames and 10 spectra are reached, with 60
    // seconds as the limit.
    while (Clock::now() - started < std::chrono::seconds (60)
           && (Clock::now() - started < std::chrono::seconds (3) || frames < 60 || spectra < 10))
    {
        if (frames % 10 == 0)
        {
            belro::test::setParameter (processor, "bandMode", (float) ((frames / 10) % 2));
            belro::test::setParameter (processor, "threshold", -50.0f * random.nextFloat());
            belro::test::setParameter (processor, "xoverLow", 100.0f + 2000.0f * random.nextFloat());
        }

        // Read ahead of the tick, so a block already waiting for the display is counted.
        spectra += processor.analyzer.blockReady.load() ? 1 : 0;
        display.timerCallback();
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
        ++frames;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    running.store (false);
    audio.join();

    EXPECT_GE (frames, 60);
    EXPECT_GE (spectra, 10);
    EXPECT_GT (blocks.load(), 100);
}
