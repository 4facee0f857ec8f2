#include "DisplayFeed.h"

#include <algorithm>
#include <cmath>

namespace belro
{
void WaveHistory::prepare (double sampleRate) noexcept
{
    samplesPerColumn = std::max (1, (int) std::floor (2.0 * sampleRate / WaveTrace::numColumns));

    for (auto& trace : traces)
    {
        std::fill (std::begin (trace.minima), std::end (trace.minima), 0.0f);
        std::fill (std::begin (trace.maxima), std::end (trace.maxima), 0.0f);
        trace.runningMin = 0.0f;
        trace.runningMax = 0.0f;
    }

    sampleCounter = 0;
    writeIndex = 0;
}

void WaveHistory::push (const float (&values)[4]) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        traces[k].runningMin = std::min (values[k], traces[k].runningMin);
        traces[k].runningMax = std::max (values[k], traces[k].runningMax);
    }

    if (++sampleCounter < samplesPerColumn)
        return;

    for (auto& trace : traces)
    {
        trace.minima[writeIndex] = trace.runningMin;
        trace.maxima[writeIndex] = trace.runningMax;
        trace.runningMin = 0.0f;
        trace.runningMax = 0.0f;
    }

    writeIndex = (writeIndex + 1) % WaveTrace::numColumns;
    sampleCounter = 0;
}

void SpectrumFeed::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    std::fill (std::begin (fifo), std::end (fifo), 0.0f);
    fifoIndex = 0;
    blockReady.store (false);
    std::fill (std::begin (spectrumDb), std::end (spectrumDb), -100.0f);
}

void SpectrumFeed::push (float sample) noexcept
{
    if (fifoIndex == fftSize)
    {
        if (! blockReady.load (std::memory_order_acquire))
        {
            std::copy (std::begin (fifo), std::end (fifo), std::begin (block));
            blockReady.store (true, std::memory_order_release);
        }

        fifoIndex = 0;
    }

    fifo[fifoIndex++] = sample;
}
} // namespace belro
