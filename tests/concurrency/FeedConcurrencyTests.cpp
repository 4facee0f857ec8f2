/*
 * Works one processor from three threads at once: one processes noise, one reads meters, history,
 * spectra and snapshot values, and one moves parameters while saving and restoring state. They
 * share a running flag that ends their loops and a set of atomic counters for progress and for
 * values found out of bounds. The test thread waits for enough progress or the time limit, clears
 * the flag, joins all three and then checks the counters.
 */
#include "ProcessorAccess.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using belro::test::setParameter;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int fftSize = belro::SpectrumFeed::fftSize;

// Long enough for many hand-overs and state swaps even under ThreadSanitizer's slowdown.
constexpr auto minimumRun = std::chrono::seconds (3);
// Ends a run that is too slow; the missing progress then fails the enough() check.
constexpr auto maximumRun = std::chrono::seconds (60);

// Packs XML text into the binary form that loadState reads. The text must be well formed, because
// parseXML returns null otherwise and the result is dereferenced.
juce::MemoryBlock chunkFrom (const juce::String& xmlText)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), chunk);
    return chunk;
}

// Atomic because the worker threads add to these while the test thread polls them. The workers
// only count what goes wrong, and the test judges the totals after the join.
struct Counters
{
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<int> spectraTaken { 0 };
    std::atomic<int> historyScans { 0 };
    std::atomic<int> stateCycles { 0 };
    std::atomic<int> nonFiniteOutputs { 0 };
    std::atomic<int> badColumns { 0 };
    std::atomic<int> badPeaks { 0 };
    std::atomic<int> badThresholds { 0 };
    std::atomic<int> multiBandSeen { 0 };
    std::atomic<int> singleBandSeen { 0 };

    bool enough() const
    {
        // Asks for progress from all three threads, so a starved one prolongs the run. 200 blocks
        // of 256 samples are about 1.07 seconds of audio at 48 kHz.
        return blocksProcessed.load() >= 200 && spectraTaken.load() >= 10 && historyScans.load() >= 50 && stateCycles.load() >= 50;
    }
};

// The host's audio thread: drum-like bursts of noise, block after block.
void runAudio (BelroAudioProcessor& processor, const std::atomic<bool>& running, Counters& counters)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (7);
    int sampleIndex = 0;

    while (running.load())
    {
        for (int i = 0; i < blockSize; ++i, ++sampleIndex)
        {
            // The burst restarts every 6000 samples, 125 ms at 48 kHz, and falls to 1/e after 900.
            // sampleIndex runs on from block to block, so a burst spans about 23 blocks without a
            // break.
            const float envelope = std::exp (-(float) (sampleIndex % 6000) / 900.0f);
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.8f * envelope * (2.0f * random.nextFloat() - 1.0f));
        }

        // Processing is in place: the buffer now holds the output, which is why the input is
        // written afresh on every round.
        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    counters.nonFiniteOutputs.fetch_add (1);

        counters.blocksProcessed.fetch_add (1);
    }
}

// What the editor's timers do: meters, history, analyser hand-over and the two snapshot values.
void runEditor (BelroAudioProcessor& processor, const std::atomic<bool>& running, Counters& counters)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    auto& history = processor.waveHistory;
    auto& analyzer = processor.analyzer;

    while (running.load())
    {
        // The condition is written as a negated "good" test, so a NaN, which fails every
        // comparison, counts as bad.
        for (float peak : { processor.inputPeak.load(), processor.outputPeak.load() })
            if (! (peak >= 0.0f && std::isfinite (peak)))
                counters.badPeaks.fetch_add (1);

        const int start = history.writeIndex.load (std::memory_order_acquire);
        for (int i = 0; i < belro::WaveTrace::numColumns; ++i)
        {
            // Starts at the write index and wraps, so each column is visited once: from the last
            // slot the scan goes on to slot 0.
            const int slot = (start + i) % belro::WaveTrace::numColumns;
            // Minimum and maximum are each held against zero and not against each other, so a pair
            // read halfway through an update still passes if both values are valid. A column of
            // two zeros passes too.
            for (const auto& trace : history.traces)
                if (! (trace.minima[slot].load (relaxed) <= 0.0f && trace.maxima[slot].load (relaxed) >= 0.0f))
                    counters.badColumns.fetch_add (1);
        }
        counters.historyScans.fetch_add (1);

        if (analyzer.blockReady.load (std::memory_order_acquire))
        {
            std::copy (std::begin (analyzer.block), std::end (analyzer.block), analyzer.fftData);
            // The transform works in place on 2 * fftSize floats with the input in the first half,
            // so what the last transform left in the second half is cleared.
            std::fill (analyzer.fftData + fftSize, analyzer.fftData + 2 * fftSize, 0.0f);
            // Cleared only after the copy, since this hands the block back to be refilled. The
            // windowing and the transform below use the copy and do not hold up the feed.
            analyzer.blockReady.store (false, std::memory_order_release);

            analyzer.window.multiplyWithWindowingTable (analyzer.fftData, (size_t) fftSize);
            analyzer.fft.performFrequencyOnlyForwardTransform (analyzer.fftData);

            const auto binWidth = analyzer.sampleRate.load (relaxed) / fftSize;
            // At 48 kHz, 20 kHz lies at 5/12 of fftSize, below the fftSize / 2 limit; the limit
            // takes over at sample rates under 40 kHz.
            const int audibleBins = juce::jmin (fftSize / 2, (int) (20000.0 / binWidth));
            for (int bin = 0; bin < audibleBins; ++bin)
            {
                // A full-scale sine has a magnitude of about fftSize / 2 before windowing, so the
                // factor brings it to about 1, or 0 dB. Silence stops at -100 dB.
                const float level = juce::Decibels::gainToDecibels (analyzer.fftData[bin] * (2.0f / fftSize), -100.0f);
                // Each new spectrum counts for 30 percent: a bin at -100 dB that jumps to 0 dB
                // shows -70, then -49.
                analyzer.spectrumDb[bin] = 0.7f * analyzer.spectrumDb[bin] + 0.3f * level;
            }

            counters.spectraTaken.fetch_add (1);
        }

        (processor.snapshot.multiBand.load (relaxed) ? counters.multiBandSeen : counters.singleBandSeen).fetch_add (1);
        // Loaded once, so both comparisons judge the same value. The host thread sets thresholds
        // only between -50 and 0.
        const float threshold = processor.snapshot.threshold.load (relaxed);
        if (! (threshold >= -50.0f && threshold <= 0.0f))
            counters.badThresholds.fetch_add (1);

        std::this_thread::yield();
    }
}

// The host saving and restoring projects, automation and the preset bar moving parameters.
void runHost (BelroAudioProcessor& processor, const std::atomic<bool>& running, Counters& counters)
{
    // The first chunk has no schema mark, so loadState takes it as schema 1 and converts it: mix
    // 50 becomes 0.5, transSingle -100 becomes -1 and bandMode 1 becomes 0. The second is marked 2
    // and its values are used as written.
    const juce::MemoryBlock chunks[] {
        chunkFrom (R"(<PARAMS><PARAM id="mix" value="50"/><PARAM id="transSingle" value="-100"/>
                      <PARAM id="lenBand2" value="25"/><PARAM id="bandMode" value="1"/>
                      <PARAM id="bypass" value="0"/><PARAM id="threshold" value="-12"/></PARAMS>)"),
        chunkFrom (R"(<PARAMS belroStateSchema="2" guiScale="2"><PARAM id="bandMode" value="1"/>
                      <PARAM id="threshold" value="-40"/><PARAM id="nyc" value="0.8"/>
                      <PARAM id="muteBand2" value="1"/><PARAM id="clipMode" value="0"/></PARAMS>)"),
    };

    juce::Random random (11);
    juce::MemoryBlock saved;

    for (int cycle = 0; running.load(); ++cycle)
    {
        processor.getStateInformation (saved);

        setParameter (processor, "bandMode", (float) (cycle % 2));
        setParameter (processor, "threshold", -50.0f * random.nextFloat());
        setParameter (processor, "xoverLow", 100.0f + 2000.0f * random.nextFloat());
        // The band repeats every 3 cycles and the value every 2, so in 6 cycles each band's solo
        // is set both on and off.
        setParameter (processor, "soloBand" + juce::String (1 + cycle % 3), (float) (cycle % 2));
        setParameter (processor, "transBand" + juce::String (1 + cycle % 3), 2.0f * random.nextFloat() - 1.0f);
        setParameter (processor, "bypass", cycle % 7 == 0 ? 0.0f : 1.0f);

        // Cycles 0 and 1 load the two fixed chunks; cycle 2 loads the state saved at its own
        // start, before the moves above.
        const auto& chunk = cycle % 3 == 2 ? saved : chunks[cycle % 3];
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

        counters.stateCycles.fetch_add (1);
    }
}

TEST (FeedConcurrency, editorAndHostThreadsRunAgainstTheAudioThreadWithoutRaces)
{
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    BelroAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    std::atomic<bool> running { true };
    Counters counters;

    // std::thread copies its arguments, so the shared objects go in as reference wrappers and must
    // outlive the joins below.
    std::thread audio (runAudio, std::ref (processor), std::cref (running), std::ref (counters));
    std::thread editor (runEditor, std::ref (processor), std::cref (running), std::ref (counters));
    std::thread host (runHost, std::ref (processor), std::cref (running), std::ref (counters));

    const auto started = Clock::now();
    while (Clock::now() - started < maximumRun && (Clock::now() - started < minimumRun || ! counters.enough()))
        std::this_thread::sleep_for (std::chrono::milliseconds (20));

    // Each worker finishes the round it is in before it sees the flag, so the counters are final
    // only after the joins.
    running.store (false);
    audio.join();
    editor.join();
    host.join();

    ::testing::Test::RecordProperty ("blocksProcessed", counters.blocksProcessed.load());
    ::testing::Test::RecordProperty ("spectraTaken", counters.spectraTaken.load());
    ::testing::Test::RecordProperty ("historyScans", counters.historyScans.load());
    ::testing::Test::RecordProperty ("stateCycles", counters.stateCycles.load());

    EXPECT_TRUE (counters.enough()) << counters.blocksProcessed.load() << " blocks, " << counters.spectraTaken.load()
                                    << " spectra, " << counters.historyScans.load() << " scans, "
                                    << counters.stateCycles.load() << " state cycles";
    EXPECT_EQ (counters.nonFiniteOutputs.load(), 0);
    EXPECT_EQ (counters.badColumns.load(), 0);
    EXPECT_EQ (counters.badPeaks.load(), 0);
    EXPECT_EQ (counters.badThresholds.load(), 0);
    // Both modes must have been seen, which shows that the host thread's mode changes reached the
    // snapshot the editor reads.
    EXPECT_GT (counters.multiBandSeen.load(), 0);
    EXPECT_GT (counters.singleBandSeen.load(), 0);
}
} // namespace
