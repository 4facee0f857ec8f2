/*
 * Returns both display feeds to silence for a new sample rate; the plain counters and running
 * values mean neither prepare may overlap a push.
 */
#include "DisplayFeed.h"

#include <cmath>

namespace belro
{
void WaveHistory::prepare (double sampleRate) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // At 48000 Hz, 96000 / 1024 = 93.75 gives 93 samples; the minimum of 1 covers rates below 512
    // Hz.
    samplesPerColumn.store (std::max (1, (int) std::floor (2.0 * sampleRate / WaveTrace::numColumns)), relaxed);

    for (auto& trace : traces)
    {
        for (int i = 0; i < WaveTrace::numColumns; ++i)
        {
            trace.minima[i].store (0.0f, relaxed);
            trace.maxima[i].store (0.0f, relaxed);
        }

        trace.runningMin = 0.0f;
        trace.runningMax = 0.0f;
    }

    sampleCounter = 0;
    // Stored last, so a reader acquiring this 0 also sees the cleared columns.
    writeIndex.store (0, std::memory_order_release);
}

void SpectrumFeed::prepare (double newSampleRate) noexcept
{
    sampleRate.store (newSampleRate, std::memory_order_relaxed);
    std::fill (std::begin (fifo), std::end (fifo), 0.0f);
    fifoIndex = 0;
    // Drops any block still pending, letting push fill block again.
    blockReady.store (false);
    std::fill (std::begin (spectrumDb), std::end (spectrumDb), -100.0f);
}
} // namespace belro
